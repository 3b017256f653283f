/*
 * Builds the settings page for sound devices from bindings whose getters read the stored state and
 * whose setters write it at once. Names and hidden entries live in the options and are keyed by
 * uid; the switching state lives in the central control object, which also supplies the device
 * list. After a name or visibility edit the device list is read again. Two parts of the page are
 * sections made of a key text and a builder: what goes into the key decides which changes call for
 * new widgets. Whatever is left out of the device key is refreshed in place by a callback on each
 * card.
 */
#include "main/einstellfenster/GeraeteSeite.h"

#include "main/einstellfenster/SEinstellUmgebung.h"
#include "main/einstellungen/SoundOptionen.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SSchalter.h"
#include "main/steuerung/SoundGeraete.h"
#include "main/steuerung/VozurOrude.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

// The case with both flags has to come first, otherwise a headset would be reported as plain
// output. A device with neither flag falls through to "Eingabe". The texts are German keys; the
// device card passes them through tt() for display.
const char* GeraeteSeite::richtung(const SGeraet& g) {
    if (g.ausgang && g.eingang) return "Ein- und Ausgabe";
    if (g.ausgang) return "Ausgabe";
    return "Eingabe";
}

// Either condition is enough. A Bluetooth output qualifies without any stored entry, while another
// device, such as a USB output, qualifies only if its uid is in autoGeraete. A Bluetooth
// microphone without output therefore gets no switch unless it has an entry.
bool GeraeteSeite::hatAuto(const SGeraet& g) const {
    return (g.ausgang && g.art == "Bluetooth") || umgebung().regie->speicher().autoGeraete.count(g.uid) > 0;
}

// Works on a copy of the map and stores it whole through the setter. Clearing the field stores an
// empty text under the uid instead of removing the entry. The card calls this for every edit, so
// each typed character leads to one store and one new reading of the device list.
void GeraeteSeite::nameGeaendert(const std::string& uid, const std::string& text) {
    SoundOptionen& o = *umgebung().optionen;
    auto alias = o.geraeteAlias();
    alias[uid] = text;
    o.setzeGeraeteAlias(std::move(alias));
    umgebung().regie->geraete().neuLesen();
}

void GeraeteSeite::zeigen(const std::string& uid, bool an) {
    SoundOptionen& o = *umgebung().optionen;
    auto versteckt = o.geraeteVersteckt();
    // Erasing first keeps a uid in the list at most once, however often it is hidden, and makes
    // showing a visible device harmless. With {a, b}, hiding a again gives {b, a}; showing a gives
    // {b}.
    std::erase(versteckt, uid);
    if (!an) versteckt.push_back(uid);
    o.setzeGeraeteVersteckt(std::move(versteckt));
    umgebung().regie->geraete().neuLesen();
}

namespace {

// 150 points wide where the row has room; narrower (down to what the
// placeholder needs) where a device's kind and direction need the room.
class NamensFeld final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    QSize sizeHint() const override { return {150, QLineEdit::sizeHint().height()}; }
};

// A text field on a faint capsule, without a frame of its own.
QLineEdit* namensFeld(QWidget* eltern) {
    auto* feld = new NamensFeld(eltern);
    feld->setFrame(false);
    feld->setFont(sSchrift(12));
    feld->setTextMargins(9, 5, 9, 5);
    feld->setMinimumWidth(112);
    feld->setMaximumWidth(150);
    // Preferred lets the row squeeze the field from its hinted 150 down to the minimum of 112,
    // while Fixed holds the height at the hint.
    feld->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    feld->setStyleSheet(QStringLiteral("QLineEdit { background: rgba(255,255,255,23); border-radius: 13px;"
                                       " color: white; }"));
    return feld;
}

QLabel* symbolBild(const std::string& symbol) {
    auto* l = new QLabel;
    l->setPixmap(QPixmap::fromImage(sSymbolMarke(qt(symbol), 18)));
    // A fixed column wider than the 18 point symbol makes the texts of all cards start at the same
    // x position, whatever the symbol's own width.
    l->setFixedWidth(22);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

} // namespace

GeraeteSeite::GeraeteSeite(SEinstellUmgebung& u, QWidget* eltern) : SEinstellSeitenAnsicht(u, eltern) {
    SoundOptionen& o = *u.optionen;
    VozurOrude& regie = *u.regie;
    SoundGeraete& geraete = regie.geraete();

    auto* karte1 = new Karte;
    // The lambdas hold a reference to the control object, not a copy of its state, so each read
    // sees the current value. That object has to outlive the page.
    SBindung<bool> auto1{[&regie] { return regie.speicher().autoUmschalten; },
                         [&regie](const bool& an) { regie.setzeAutoUmschalten(an); }};
    SBindung<bool> auto2{[&regie] { return regie.speicher().autoMikrofon; },
                         [&regie](const bool& an) { regie.setzeAutoMikrofon(an); }};
    karte1->zeilen(
        {sZeile(tt("Neue Kopfhörer automatisch verwenden"),
                tt("AirPods, AirPods Max und andere Bluetooth-Kopfhörer: Beim Verbinden schaltet Kalvero "
                   "sofort um, beim Trennen zurück."),
                new SSchalter(auto1)),
         sZeile(tt("Dabei auch das Mikrofon des Geräts verwenden"), {}, new SSchalter(auto2))});
    spalte()->addWidget(karte1);

    // The start output: every output of the full list (hidden ones too) that is not virtual.
    auto startKandidaten = [&geraete] {
        // The pointers refer to entries of the device list, which is read again after edits. Both
        // users below therefore call this anew and drop the result at once instead of keeping it.
        std::vector<const SGeraet*> liste;
        for (const auto& g : geraete.alle())
            if (g.ausgang && g.art != "Virtuell") liste.push_back(&g);
        return liste;
    };
    spalte()->addWidget(abschnitt(
        [startKandidaten, &o] {
            // The key holds the stored choice plus uid and name of each candidate. A renamed
            // output, a new device or a choice changed elsewhere thus gives a different text, and
            // the box is filled again.
            QString k = qt(o.startAusgabe()) + '\n';
            for (const auto* g : startKandidaten())
                k += qt(g->uid) + '\t' + qt(g->name) + '\n';
            return k;
        },
        [startKandidaten, &o](QVBoxLayout* l) {
            auto* karte = new Karte;
            auto* wahl = new QComboBox;
            wahl->setObjectName(QStringLiteral("startAusgabe"));
            wahl->setFixedWidth(220);
            // This entry carries an empty text as its data, so picking it stores an empty uid,
            // which stands for leaving the output alone.
            wahl->addItem(tt("— nichts ändern —"), QString());
            for (const auto* g : startKandidaten())
                wahl->addItem(qt(g->name), qt(g->uid));
            // If the stored device is not among the candidates, for example because it is
            // unplugged, findData gives -1 and the box shows no selection. The stored uid stays as
            // it is until the user picks something.
            wahl->setCurrentIndex(wahl->findData(qt(o.startAusgabe())));
            // The activated signal comes only from the user's own choice, so setting the index in
            // code never writes the option.
            QObject::connect(wahl, &QComboBox::activated, wahl, [wahl, &o](int i) {
                o.setzeStartAusgabe(wahl->itemData(i).toString().toStdString());
            });
            karte->dazu(sZeile(tt("Beim Start Ausgabe festlegen auf"), tt("Leer = nichts ändern."), wahl));
            l->addWidget(karte);
        }));

    auto* kopf = sSeitenText(tt("Deine Geräte"), 14, QFont::Bold);
    kopf->setContentsMargins(0, 4, 0, 0);
    spalte()->addWidget(kopf);

    // One card per device, hidden ones included; built again when the set of
    // devices or the presence of an "Auto" switch changes. Names, fields and
    // switches follow changes in place, so typing keeps the field.
    spalte()->addWidget(abschnitt(
        [this, &geraete] {
            // One line per device: a Bluetooth headset with id 42, uid x and both directions gives
            // "42", "x" and "BluetoothAE*", separated by tabs. The name is left out on purpose:
            // with it in the key, each typed character could replace the field being typed in.
            QString k;
            for (const auto& g : geraete.alle())
                k += QString::number(g.id) + '\t' + qt(g.uid) + '\t' + qt(g.art) + (g.ausgang ? "A" : "") +
                     (g.eingang ? "E" : "") + (hatAuto(g) ? "*" : "") + '\n';
            return k;
        },
        [this, &geraete, &o, &regie](QVBoxLayout* l) {
            for (const auto& g : geraete.alle()) {
                // A copy, because the lambdas below live as long as the card, while g belongs to a
                // list that can be read again in the meantime.
                const std::string uid = g.uid;
                auto* karte = new Karte;
                karte->setObjectName(qt("geraet:" + uid));
                auto* reihe = new QWidget;
                auto* r = new QHBoxLayout(reihe);
                r->setContentsMargins(0, 0, 0, 0);
                r->setSpacing(10);
                r->addWidget(symbolBild(g.symbol()));
                auto* texte = new QVBoxLayout;
                texte->setSpacing(1);
                auto* name = sSeitenText(qt(g.name), 13, QFont::DemiBold);
                name->setObjectName(QStringLiteral("name"));
                // Long names give way to the field and the switches.
                name->setMinimumWidth(40);
                texte->addWidget(name);
                auto* art =
                    sSeitenText(tt(g.art) + QStringLiteral(" · ") + tt(richtung(g)), 11, QFont::Normal, 0.5);
                // Taking the hint as minimum keeps kind and direction from being cut off; in a
                // tight row the name above shrinks instead.
                art->setMinimumWidth(art->sizeHint().width());
                texte->addWidget(art);
                r->addLayout(texte);
                r->addStretch(1);
                auto* feld = namensFeld(reihe);
                feld->setPlaceholderText(tt("eigener Name"));
                // Looks the name up afresh on each call, because every edit replaces the stored
                // map. A uid without an entry gives an empty text, which lets the placeholder
                // show.
                auto aliasText = [&o, uid] {
                    const auto& a = o.geraeteAlias();
                    const auto it = a.find(uid);
                    return it == a.end() ? QString() : qt(it->second);
                };
                feld->setText(aliasText());
                // textEdited is sent for typing but not for setText, so the refresh further down
                // cannot store a name again.
                QObject::connect(feld, &QLineEdit::textEdited, feld,
                                 [this, uid](const QString& t) { nameGeaendert(uid, t.toStdString()); });
                r->addWidget(feld);
                // The option lists hidden devices, so the switch is its inverse: on as long as the
                // uid is not found.
                SBindung<bool> sichtbar{[&o, uid] {
                                            const auto& v = o.geraeteVersteckt();
                                            return std::find(v.begin(), v.end(), uid) == v.end();
                                        },
                                        [this, uid](const bool& an) { zeigen(uid, an); }};
                r->addWidget(new SSchalter(sichtbar, tt("zeigen")));
                if (hatAuto(g)) {
                    // The device is looked up by uid at each use rather than held by pointer. Once
                    // it has gone, the switch reads as off and a tap changes nothing.
                    SBindung<bool> automatik{[&regie, &geraete, uid] {
                                                 const SGeraet* d = geraete.geraet(uid);
                                                 return d && regie.autoGeraet(*d);
                                             },
                                             [&regie, &geraete, uid](const bool& an) {
                                                 if (const SGeraet* d = geraete.geraet(uid))
                                                     regie.setzeAutoGeraet(*d, an);
                                             }};
                    r->addWidget(new SSchalter(automatik, tt("Auto")));
                }
                karte->dazu(reihe);
                l->addWidget(karte);
                beiAenderung(
                    [name, feld, aliasText, &geraete, uid] {
                        if (const SGeraet* d = geraete.geraet(uid)) name->setzeText(qt(d->name));
                        // A focused field is left alone so that text being typed is not
                        // overwritten. The comparison avoids a needless setText, which would move
                        // the cursor and clear the undo history.
                        if (!feld->hasFocus() && feld->text() != aliasText()) feld->setText(aliasText());
                    },
                    karte);
            }
        }));
}
