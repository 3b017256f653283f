/*
 * Fills the settings page for rules and the card that composes a new one. Stored rules,
 * suggestions and the empty-list note sit in sections that are rebuilt only when a key text
 * computed from the current state changes. The card edits the form owned by the page: its controls
 * write straight into that form, stand() refreshes percentages and the button, and changes of
 * structure request a rebuild through the event loop. Switching, deleting and appending all go
 * through regelnAendern, and name() on the page turns stored targets into readable text.
 */
#include "main/einstellfenster/RegelnSeite.h"

#include "main/einstellfenster/ProgrammeSeite.h"
#include "main/einstellfenster/SEinstellUmgebung.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SSchalter.h"
#include "main/panel/SSchieber.h"
#include "main/steuerung/SArbeitsplatz.h"
#include "main/steuerung/SProgrammDatei.h"
#include "main/steuerung/SRegelMaschine.h"
#include "main/steuerung/SoundGeraete.h"
#include "main/steuerung/VozurOrude.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

namespace {

// Pairs a trigger kind with its German text, which continues the word "Wenn" in the card and goes
// through tt() when the picker is filled.
struct ArtText {
    SAusloeser::Art art;
    const char* text;
};
// The picker lists the kinds in this order. The kind itself travels as item data, so rows can be
// moved without changing what a choice means.
constexpr ArtText kAusloeser[] = {
    {SAusloeser::Art::programmLaeuft, "ein Programm läuft"},
    {SAusloeser::Art::programmSpielt, "ein Programm Ton ausgibt"},
    {SAusloeser::Art::geraetDa, "ein Gerät angeschlossen ist"},
    {SAusloeser::Art::uhrzeit, "es eine bestimmte Uhrzeit ist"},
};

struct AktionText {
    SRegelAktion::Art art;
    const char* text;
};
// Sets the order of the add menu. The menu is filled from this table alone, so a kind without a
// row here cannot be added in the card.
constexpr AktionText kAktionen[] = {
    {SRegelAktion::Art::ausgang, "Ausgabegerät umstellen"},
    {SRegelAktion::Art::eingang, "Mikrofon umstellen"},
    {SRegelAktion::Art::programmLautstaerke, "Programm leiser/lauter"},
    {SRegelAktion::Art::programmStumm, "Programm stumm/hörbar"},
    {SRegelAktion::Art::obergrenze, "Lautstärke begrenzen (Ohren-Schutz)"},
};

// Holds what a rule's card is built from: a rule that restores gives "id, tab, z, tab,
// description", one that does not leaves the middle empty. The on/off state is left out on
// purpose: switching a rule then keeps the key, so the card and its switch stay in place instead
// of being rebuilt.
QString regelSchluessel(const SRegel& r, const std::string& beschreibung) {
    return qt(r.id.text()) + '\t' + (r.zurueck ? "z" : "") + '\t' + qt(beschreibung) + '\n';
}

// The id is stored as item data and the name is what the user sees. The first entry stands for "no
// target" and carries an empty string, which the handlers write back to the form like any other
// choice.
QComboBox* wahlFeld(const QString& leer, const std::vector<std::pair<std::string, std::string>>& eintraege,
                    const std::string& aktuell) {
    auto* w = new QComboBox;
    w->addItem(leer, QString());
    for (const auto& [id, name] : eintraege)
        w->addItem(qt(name), qt(id));
    // A target that has left the list stays chosen in the form; the picker shows nothing then.
    w->setCurrentIndex(w->findData(qt(aktuell)));
    return w;
}

// Puts the uid first because that is what a rule stores; two devices with the same name stay
// distinct.
std::vector<std::pair<std::string, std::string>> geraeteWahl(const std::vector<SGeraet>& liste) {
    std::vector<std::pair<std::string, std::string>> w;
    for (const auto& g : liste)
        w.emplace_back(g.uid, g.name);
    return w;
}

} // namespace

// ---- page ---------------------------------------------------------------------

std::string RegelnSeite::programmName(const std::string& id) const {
    // The name of a running program is looked up first. The desktop entry is consulted only if the
    // id is not running, which spares the lookup in the common case; the form's programmName then
    // decides between the two and the bare id.
    VozurOrude& regie = *umgebung().regie;
    std::optional<std::string> laufend, anzeige;
    for (const auto& p : regie.programme())
        if (p.id == id) {
            laufend = p.name;
            break;
        }
    if (!laufend)
        if (const auto ort = regie.arbeitsplatz().ort(id)) anzeige = SProgrammDatei::anzeigeName(*ort);
    return SRegelFormular::programmName(id, laufend, anzeige);
}

std::string RegelnSeite::name(const std::string& ziel) const {
    // Devices are asked first, so an id known as a device uid is never treated as a program.
    if (const SGeraet* g = umgebung().regie->geraete().geraet(ziel)) return g->name;
    return programmName(ziel);
}

// Collects the ids of installed and running programs in one set, lets the recipes pick from it and
// drops those already among the stored rules. Running programs are added because one may run
// without being in the installed list.
std::vector<SRegel> RegelnSeite::vorschlaege() const {
    VozurOrude& regie = *umgebung().regie;
    std::set<std::string> installiert;
    // If the environment supplies its own list of installed programs, that one replaces the search
    // of the system.
    const auto liste = umgebung().installiert ? umgebung().installiert() : SProgrammSuche::alle();
    for (const auto& p : liste)
        installiert.insert(p.id);
    for (const auto& p : regie.programme())
        installiert.insert(p.id);
    std::vector<SRegel> uebrig;
    for (auto& r : SRegelRezepte::vorschlaege(installiert))
        if (!SRegelRezepte::schonDa(r, regie.speicher().regeln)) uebrig.push_back(std::move(r));
    return uebrig;
}

// Gathers ids from three sources, running, stored and favourite programs, so that a rule can also
// name a program that is not running now. Names are resolved by programmName() through the
// callback.
SRegelFormular::Wahl RegelnSeite::programmWahl() const {
    VozurOrude& regie = *umgebung().regie;
    std::vector<std::string> laufend, gespeichert;
    for (const auto& p : regie.programme())
        laufend.push_back(p.id);
    for (const auto& [id, e] : regie.speicher().programme)
        gespeichert.push_back(id);
    return SRegelFormular::programmWahl(laufend, gespeichert, regie.speicher().favoriten,
                                        [this](const std::string& id) { return programmName(id); });
}

// Looks the rule up by id inside the callback, since positions may have shifted since the card was
// built. An id that is gone leaves the list as it was.
void RegelnSeite::schalten(const SUUID& id, bool an) {
    umgebung().regie->regelnAendern([&](std::vector<SRegel>& regeln) {
        const auto it =
            std::find_if(regeln.begin(), regeln.end(), [&](const SRegel& r) { return r.id == id; });
        if (it != regeln.end()) it->an = an;
    });
}

// Removes by id for the same reason as schalten(); an unknown id removes nothing.
void RegelnSeite::loeschen(const SUUID& id) {
    umgebung().regie->regelnAendern([&](std::vector<SRegel>& regeln) {
        std::erase_if(regeln, [&](const SRegel& r) { return r.id == id; });
    });
}

// Appends a copy at the end of the list. It serves the suggestion chips as well as the card's own
// button, and does not check for duplicates.
void RegelnSeite::vorschlagAnnehmen(const SRegel& regel) {
    umgebung().regie->regelnAendern([&](std::vector<SRegel>& regeln) { regeln.push_back(regel); });
}

RegelnSeite::RegelnSeite(SEinstellUmgebung& u, QWidget* eltern) : SEinstellSeitenAnsicht(u, eltern) {
    VozurOrude& regie = *u.regie;
    // Resolves the name at each call, so descriptions, and the keys built from them, follow a
    // renamed device or program.
    auto namen = [this](const std::string& z) { return name(z); };

    spalte()->addWidget(
        sSeitenText(tt("Regeln erledigen Umschalten für dich: „Wenn Teams läuft, nimm die Kopfhörer "
                       "und mach die Musik leiser.“ Sobald der Auslöser endet, geht alles wieder "
                       "zurück, wie es vorher war."),
                    12, QFont::Normal, 0.6, true));

    // One card per stored rule; a switch follows its rule in place.
    spalte()->addWidget(abschnitt(
        [&regie, namen] {
            QString k;
            for (const auto& r : regie.speicher().regeln)
                k += regelSchluessel(r, SRegelMaschine::beschreibung(r, namen));
            return k;
        },
        [this, &regie, namen](QVBoxLayout* l) {
            for (const auto& r : regie.speicher().regeln) {
                // The handlers below keep this copy of the id, not the reference r, because the
                // stored list can change while the card is still on screen.
                const SUUID id = r.id;
                auto* karte = new Karte;
                karte->setObjectName(qt("regel:" + id.text()));
                auto* reihe = new QWidget;
                auto* h = new QHBoxLayout(reihe);
                h->setContentsMargins(0, 0, 0, 0);
                h->setSpacing(12);
                // Reads the state from the stored list each time and shows "off" once the rule is
                // gone. That is how the switch follows a change made elsewhere although the card
                // is not rebuilt.
                SBindung<bool> an{[&regie, id] {
                                      for (const auto& x : regie.speicher().regeln)
                                          if (x.id == id) return x.an;
                                      return false;
                                  },
                                  [this, id](const bool& w) { schalten(id, w); }};
                h->addWidget(new SSchalter(an));
                auto* texte = new QVBoxLayout;
                texte->setSpacing(2);
                auto* beschreibung =
                    sSeitenText(qt(SRegelMaschine::beschreibung(r, namen)), 13, QFont::DemiBold, 1.0, true);
                beschreibung->setObjectName(QStringLiteral("beschreibung"));
                texte->addWidget(beschreibung);
                if (!r.zurueck) {
                    auto* bleibt = sSeitenText(tt("bleibt nach dem Auslösen so"), 11, QFont::Normal, 0.5);
                    bleibt->setObjectName(QStringLiteral("bleibt"));
                    texte->addWidget(bleibt);
                }
                h->addLayout(texte, 1);
                auto* weg = new SymbolKnopf(QStringLiteral("trash"), QColor::fromRgbF(1, 1, 1, 0.6f),
                                            [this, id] { loeschen(id); });
                weg->setObjectName(QStringLiteral("loeschen"));
                weg->setToolTip(tt("Regel löschen"));
                h->addWidget(weg);
                karte->dazu(reihe);
                l->addWidget(karte);
            }
        }));

    // The suggestions, worked out afresh on every refresh.
    auto vorschlagsListe = std::make_shared<std::vector<SRegel>>();
    spalte()->addWidget(abschnitt(
        [this, vorschlagsListe, namen] {
            *vorschlagsListe = vorschlaege();
            QString k;
            for (const auto& r : *vorschlagsListe)
                k += qt(r.name) + '\t' + qt(SRegelMaschine::beschreibung(r, namen)) + '\n';
            return k;
        },
        [this, vorschlagsListe, namen](QVBoxLayout* l) {
            if (vorschlagsListe->empty()) return;
            auto* karte = new Karte;
            karte->setObjectName(QStringLiteral("vorschlaege"));
            karte->dazu(sSeitenText(tt("Vorschläge mit einem Klick"), 15, QFont::Bold));
            karte->dazu(sSeitenText(tt("Fertige Regeln für das, was auf deinem Rechner installiert ist."), 11,
                                    QFont::Normal, 0.6, true));
            auto* fluss = new QWidget;
            auto* f = new SFluss(8, fluss);
            for (const auto& r : *vorschlagsListe) {
                SKapsel::Stil stil;
                stil.punkte = 12;
                stil.innenH = 12;
                stil.innenV = 6;
                stil.fuellung = QColor::fromRgbF(1, 1, 1, 0.12f);
                // The chip needs its own copy, since the shared list is replaced on the next
                // refresh.
                const SRegel regel = r;
                auto* chip = new SKapsel(qt(r.name), QStringLiteral("plus.circle.fill"), stil,
                                         [this, regel] { vorschlagAnnehmen(regel); });
                chip->setObjectName(qt("vorschlag:" + r.name));
                chip->setToolTip(qt(SRegelMaschine::beschreibung(r, namen)));
                f->addWidget(chip);
            }
            karte->dazu(fluss);
            l->addWidget(karte);
        }));

    // The key knows just two states, so going from one rule to two does not rebuild. With rules
    // present nothing is added, and a section without content hides itself.
    spalte()->addWidget(
        abschnitt([&regie] { return regie.speicher().regeln.empty() ? QString("0") : QString("1"); },
                  [&regie](QVBoxLayout* l) {
                      if (!regie.speicher().regeln.empty()) return;
                      auto* leer = sSeitenText(tt("Noch keine Regel angelegt."), 12, QFont::Normal, 0.5);
                      leer->setObjectName(QStringLiteral("keineRegel"));
                      l->addWidget(leer);
                  }));

    // The card builds itself in its constructor and already asks this page for its form,
    // candidates and names, so it is created from the body, when the form member exists.
    neu_ = new NeueRegelKarte(*this);
    spalte()->addWidget(neu_);
    // Compares the candidates on offer now with those noted at the last build. Unrelated changes,
    // such as a switched rule, therefore leave the card alone and do not disturb a time being
    // typed.
    beiAenderung([this] {
        if (neu_->kandidatenSchluessel() != neu_->property("kandidaten").toString()) neu_->neuBauen();
    });
}

// ---- new-rule card ------------------------------------------------------------

NeueRegelKarte::NeueRegelKarte(RegelnSeite& seite, QWidget* eltern) : Karte(eltern), seite_(seite) {
    setObjectName(QStringLiteral("neueRegel"));
    auto* rumpf = new QWidget;
    rumpf_ = new QVBoxLayout(rumpf);
    rumpf_->setContentsMargins(0, 0, 0, 0);
    rumpf_->setSpacing(6);
    dazu(rumpf);
    neuBauen();
}

// Joins ids and names of programs and devices into one comparable text. A device "x" named "Box"
// gives "x, tab, BoxA" with output alone and "x, tab, BoxAE" once it has input too, so a change of
// direction also counts as a change.
QString NeueRegelKarte::kandidatenSchluessel() const {
    QString k;
    for (const auto& [id, name] : seite_.programmWahl())
        k += qt(id) + '\t' + qt(name) + '\n';
    const SoundGeraete& g = seite_.umgebung().regie->geraete();
    for (const auto& d : g.geraete())
        k += qt(d.uid) + '\t' + qt(d.name) + (d.ausgang ? "A" : "") + (d.eingang ? "E" : "") + '\n';
    return k;
}

// Gives null for a negative index or one past the last row.
QWidget* NeueRegelKarte::aktionsZeile(int i) const {
    return i >= 0 && i < int(aktionen_.size()) ? aktionen_[std::size_t(i)] : nullptr;
}

// Delays the rebuild until the event loop runs again. The callers are handlers of combo boxes,
// buttons and menu entries which neuBauen() itself clears away, so rebuilding at once would pull
// the widget from under its running handler. The flag merges several requests into one.
void NeueRegelKarte::spaeterNeuBauen() {
    if (bauVorgemerkt_) return;
    bauVorgemerkt_ = true;
    QPointer<NeueRegelKarte> selbst(this);
    QMetaObject::invokeMethod(
        this,
        [selbst] {
            if (selbst) selbst->neuBauen();
        },
        Qt::QueuedConnection);
}

// Changes the existing widgets in place, so a slider being dragged or a field being typed in keeps
// its focus. The index check covers the time after an action was removed, when its label lives on
// until the delayed rebuild.
void NeueRegelKarte::stand() {
    const SRegelFormular& f = seite_.formular();
    for (auto& [text, i] : prozente_)
        if (i < f.aktionen.size()) text->setzeText(qt(SRegelFormular::prozentText(f.aktionen[i].wert)));
    if (anlegen_) anlegen_->setEnabled(f.gueltig());
}

// The form gives no rule if it cannot make one, and then nothing is stored. Otherwise the rule
// joins the list and the card is rebuilt from the state the form holds afterwards.
void NeueRegelKarte::anlegen() {
    SRegelFormular& f = seite_.formular();
    const auto regel = f.anlegen([this](const std::string& z) { return seite_.name(z); });
    if (!regel) return;
    seite_.vorschlagAnnehmen(*regel);
    spaeterNeuBauen();
}

// Builds the row for action i. The handlers keep the form and the index, not the reference a,
// because adding or removing actions can move the elements of the list. Rows that get a slider
// also register their percentage label for stand().
QWidget* NeueRegelKarte::baueAktion(std::size_t i) {
    using A = SRegelAktion::Art;
    SRegelFormular& f = seite_.formular();
    const SRegelAktion& a = f.aktionen[i];
    SoundGeraete& geraete = seite_.umgebung().regie->geraete();
    auto* zeile = new QWidget;
    zeile->setObjectName(QStringLiteral("aktion") + QString::number(i));
    auto* h = new QHBoxLayout(zeile);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto schieber = [this, &f, i, h](int breite) {
        // Falls back to 0 once the action is gone, as the slider may still be painted before the
        // rebuild.
        SBindung<double> wert{[&f, i] { return i < f.aktionen.size() ? double(f.aktionen[i].wert) : 0.0; },
                              [this, &f, i](const double& v) {
                                  f.setzeWert(i, v);
                                  stand();
                              }};
        auto* s = new SSchieber(wert);
        s->setObjectName(QStringLiteral("schieber"));
        s->setFixedWidth(breite);
        h->addWidget(s);
        // Created empty; the stand() at the end of neuBauen() writes the first percentage.
        auto* p = sSeitenText(QString(), 12);
        p->setObjectName(QStringLiteral("prozent"));
        p->setzeAusrichtung(Qt::AlignRight | Qt::AlignVCenter);
        p->setFixedWidth(44);
        h->addWidget(p);
        prozente_.emplace_back(p, i);
    };
    auto zielWahl = [this, &f, i](QComboBox* w) {
        w->setObjectName(QStringLiteral("ziel"));
        // activated fires for choices by the user, not for setCurrentIndex, so filling the picker
        // does not write to the form.
        QObject::connect(w, &QComboBox::activated, w, [this, &f, i, w](int k) {
            f.setzeAktionsZiel(i, w->itemData(k).toString().toStdString());
            stand();
        });
    };
    switch (a.art) {
    case A::ausgang:
    case A::eingang: {
        auto* t = sSeitenText(tt(a.art == A::ausgang ? "Ausgabe auf" : "Mikrofon auf"), 12);
        t->setFixedWidth(90);
        h->addWidget(t);
        // Offers just the devices that fit the direction: outputs for one kind, inputs for the
        // other.
        auto* w =
            wahlFeld(tt("– auswählen –"),
                     geraeteWahl(a.art == A::ausgang ? geraete.ausgaenge() : geraete.eingaenge()), a.ziel);
        w->setMinimumWidth(180);
        zielWahl(w);
        h->addWidget(w);
        break;
    }
    case A::programmLautstaerke:
    case A::programmStumm: {
        auto* w = wahlFeld(tt("– Programm –"), seite_.programmWahl(), a.ziel);
        w->setFixedWidth(180);
        zielWahl(w);
        h->addWidget(w);
        if (a.art == A::programmLautstaerke) {
            schieber(130);
        } else {
            auto* stumm = new QComboBox;
            stumm->setObjectName(QStringLiteral("stumm"));
            stumm->addItem(tt("stumm"));
            stumm->addItem(tt("hörbar"));
            stumm->setFixedWidth(100);
            stumm->setCurrentIndex(a.wert > 0.5f ? 0 : 1);
            QObject::connect(stumm, &QComboBox::activated, stumm, [this, &f, i](int k) {
                f.setzeStumm(i, k == 0);
                stand();
            });
            h->addWidget(stumm);
        }
        break;
    }
    case A::obergrenze: {
        // Muting is kept as a number: 1.0 is above 0.5 and selects entry 0, "stumm", while 0.0
        // selects entry 1, "hörbar". The handler below goes the other way, with k == 0 meaning
        // muted.
        auto* t = sSeitenText(tt("Lautstärke höchstens"), 12);
        t->setFixedWidth(130);
        h->addWidget(t);
        schieber(150);
        break;
    }
    }
    h->addStretch(1);
    auto* weg =
        new SymbolKnopf(QStringLiteral("xmark.circle.fill"), QColor::fromRgbF(1, 1, 1, 0.5f), [this, &f, i] {
            f.aktionEntfernen(i);
            spaeterNeuBauen();
        });
    weg->setObjectName(QStringLiteral("entfernen"));
    h->addWidget(weg);
    return zeile;
}

// Empties the card and builds it from the form, so whatever must survive has to be in the form,
// not in a widget. The remembered pointers are reset together with the widgets they point to.
void NeueRegelKarte::neuBauen() {
    bauVorgemerkt_ = false;
    SRegelFormular& f = seite_.formular();
    SoundGeraete& geraete = seite_.umgebung().regie->geraete();
    sLeeren(rumpf_);
    aktionen_.clear();
    prozente_.clear();
    // Just one of the two groups is made below: the time fields for a time trigger, the target
    // picker for the others. The accessors return null for the missing one.
    von_ = bis_ = nullptr;
    ziel_ = nullptr;
    // Notes the candidates this build is based on; the page compares against it at each refresh.
    setProperty("kandidaten", kandidatenSchluessel());

    rumpf_->addWidget(sSeitenText(tt("Neue Regel"), 15, QFont::Bold));

    auto* ausloeser = new QWidget;
    auto* h = new QHBoxLayout(ausloeser);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    h->addWidget(sSeitenText(tt("Wenn"), 13));
    art_ = new QComboBox;
    art_->setObjectName(QStringLiteral("art"));
    art_->setFixedWidth(220);
    for (const auto& a : kAusloeser) {
        art_->addItem(tt(a.text), int(a.art));
        // The entry just added is the last, so count() - 1 is its index.
        if (a.art == f.art) art_->setCurrentIndex(art_->count() - 1);
    }
    QObject::connect(art_, &QComboBox::activated, art_, [this, &f](int k) {
        f.setzeArt(SAusloeser::Art(art_->itemData(k).toInt()));
        // A time trigger needs two text fields and the others a picker, so stand() alone would not
        // do.
        spaeterNeuBauen();
    });
    h->addWidget(art_);
    if (f.art == SAusloeser::Art::uhrzeit) {
        auto zeitFeld = [this, &f, h](const QString& platzhalter, std::string& text) {
            auto* feld = new QLineEdit(qt(text));
            feld->setPlaceholderText(platzhalter);
            feld->setFixedWidth(64);
            // The captured reference leads to the form's own string, so each keystroke lands there
            // as raw text and stand() enables or disables the button. No rebuild follows, which
            // keeps the cursor in the field.
            QObject::connect(feld, &QLineEdit::textChanged, feld, [this, &text](const QString& t) {
                text = t.toStdString();
                stand();
            });
            h->addWidget(feld);
            return feld;
        };
        von_ = zeitFeld(QStringLiteral("22:00"), f.zeitVon);
        von_->setObjectName(QStringLiteral("von"));
        h->addWidget(sSeitenText(tt("bis"), 13));
        bis_ = zeitFeld(QStringLiteral("06:30"), f.zeitBis);
        bis_->setObjectName(QStringLiteral("bis"));
        h->addWidget(sSeitenText(tt("Uhr"), 13));
    } else {
        // A device trigger offers inputs and outputs alike, unlike the actions, which filter by
        // direction.
        const auto kandidaten =
            f.art == SAusloeser::Art::geraetDa ? geraeteWahl(geraete.geraete()) : seite_.programmWahl();
        ziel_ = wahlFeld(tt("– auswählen –"), kandidaten, f.ziel);
        ziel_->setObjectName(QStringLiteral("ausloeserZiel"));
        ziel_->setMinimumWidth(160);
        QObject::connect(ziel_, &QComboBox::activated, ziel_, [this, &f](int k) {
            f.ziel = ziel_->itemData(k).toString().toStdString();
            stand();
        });
        h->addWidget(ziel_);
    }
    h->addStretch(1);
    rumpf_->addWidget(ausloeser);

    auto* dann = sSeitenText(tt("dann:"), 13);
    dann->setContentsMargins(0, 4, 0, 0);
    rumpf_->addWidget(dann);

    // Rows are added in form order, so position i in aktionen_ is action i; aktionsZeile() relies
    // on this.
    for (std::size_t i = 0; i < f.aktionen.size(); ++i) {
        aktionen_.push_back(baueAktion(i));
        rumpf_->addWidget(aktionen_.back());
    }

    auto* plus = new QPushButton(tt("+ Aktion hinzufügen"));
    plus->setObjectName(QStringLiteral("aktionPlus"));
    // The menu belongs to the button and goes with it when the card is emptied, hence the delayed
    // rebuild in its entries.
    menue_ = new QMenu(plus);
    for (const auto& a : kAktionen) {
        const auto art = a.art;
        menue_->addAction(tt(a.text), this, [this, &f, art] {
            f.aktionHinzufuegen(art);
            spaeterNeuBauen();
        });
    }
    plus->setMenu(menue_);
    rumpf_->addWidget(plus, 0, Qt::AlignLeft);

    auto* unten = new QWidget;
    auto* u = new QHBoxLayout(unten);
    u->setContentsMargins(0, 0, 0, 0);
    zurueck_ = new QCheckBox(tt("Danach wieder zurück, wenn der Auslöser endet"));
    zurueck_->setFont(sSchrift(12));
    // Set before the connection is made, because toggled also fires for changes made by code.
    zurueck_->setChecked(f.zurueck);
    QObject::connect(zurueck_, &QCheckBox::toggled, zurueck_, [&f](bool an) { f.zurueck = an; });
    u->addWidget(zurueck_);
    u->addStretch(1);
    anlegen_ = new QPushButton(tt("Regel anlegen"));
    anlegen_->setObjectName(QStringLiteral("anlegen"));
    const QColor feuer = SFarbe::feuer();
    // name() yields the colour as #rrggbb, a form the style sheet accepts.
    anlegen_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px;"
                                           " padding: 5px 14px; font-weight: 600; }"
                                           "QPushButton:disabled { background: rgba(255,255,255,30);"
                                           " color: rgba(255,255,255,90); }")
                                .arg(feuer.name()));
    QObject::connect(anlegen_, &QPushButton::clicked, anlegen_, [this] { anlegen(); });
    u->addWidget(anlegen_);
    rumpf_->addWidget(unten);
    // Has to come last: it fills the labels created above and sets the state of the button, which
    // exists only from here on.
    stand();
}
