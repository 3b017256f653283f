/*
 * Builds one row per program that the controller lists and places the chosen program's details
 * under its row. Rows keep no settings of their own: controls write through the controller's
 * aendere, and the controller's signals lead back to aktualisieren, which reads the stored values
 * again. A click on a row goes to waehle, which flips the selection and then runs the same
 * aktualisieren. That method compares the listed ids and the open details with what is shown, and
 * either refreshes the existing rows or discards them and builds the list anew.
 */
#include "main/panel/ProgrammeKarte.h"

#include "main/einstellungen/SoundSprache.h"
#include "main/panel/ProgrammAuswahl.h"
#include "main/panel/ProgrammDetails.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SPanelUmgebung.h"
#include "main/panel/SSchieber.h"
#include "main/panel/SSpektrum.h"
#include "main/steuerung/SoundGeraete.h"
#include "main/steuerung/VozurOrude.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <regex>

namespace {

// A route's status as the controller words it, in the interface language;
// a status code is kept as it is.
QString meldungText(const std::string& meldung) {
    // Matches a number in the exact form "(Status -50)", minus sign optional. Being static, the
    // pattern is compiled once and not for every message.
    static const std::regex status(R"(\(Status (-?[0-9]+)\))");
    std::smatch treffer;
    if (!std::regex_search(meldung, treffer, status)) return tq(meldung);
    std::string format = meldung;
    // Swapping the number for "%@" gives a text that is the same for every code, so one
    // translation entry serves them all: "(Status -50)" is looked up as "(Status %@)" and -50 is
    // put back afterwards. Only group 1 is replaced, so the brackets and the word stay part of the
    // key.
    format.replace(std::size_t(treffer.position(1)), std::size_t(treffer.length(1)), "%@");
    return QString::fromStdString(mitWert(T(format), treffer.str(1)));
}

} // namespace

// One program: initial or symbol, name, volume, mute, output and its level
// (and why it is not processed, when it is not).
class ProgrammeKarte::Reihe : public QWidget {
public:
    // Creates all child controls first and calls aktualisieren last, because that reads and
    // changes stumm_, ausgabe_, meldung_ and schieber_ without null checks. Name and symbol are
    // taken from p here and stay fixed for the life of the row.
    Reihe(ProgrammeKarte& k, const SProgramm& p) : QWidget(&k), k_(k), id_(p.id), name_(qs(p.name)) {
        symbol_ = p.demoSymbol ? qs(*p.demoSymbol) : QString();
        auto* aussen = new QVBoxLayout(this);
        aussen->setContentsMargins(8, 6, 8, 6);
        aussen->setSpacing(2);
        auto* z = new QHBoxLayout;
        aussen->addLayout(z);
        z->setContentsMargins(0, 0, 0, 0);
        z->setSpacing(8);
        // Keeps room for the circle that zeichne paints straight onto the row. It spans x = 8 to
        // 34, and the left margin of 8 plus these 28 ends at 36.
        z->addSpacing(28);
        auto* spalte = new QVBoxLayout;
        spalte->setSpacing(2);
        titel_ = new SText(name_, 13, QFont::DemiBold);
        spalte->addWidget(titel_);
        // The source is asked for fresh values by id; no value means that the controller has no
        // spectrum for this program. Capturing the row is possible because the widget is its child
        // and goes when the row goes.
        auto* pegel = new SSpektrum([this]() -> std::optional<std::vector<float>> {
            const auto s = k_.u_.regie->spektrum(id_);
            if (!s) return std::nullopt;
            return std::vector<float>(s->begin(), s->end());
        });
        pegel->setFixedHeight(10);
        // The signals only wake the display, which then fetches its data through the source above.
        // With pegel as the context object, Qt drops both connections when it is destroyed.
        connect(k_.u_.regie, &VozurOrude::pegelGeaendert, pegel, [pegel] { pegel->wecken(); });
        connect(k_.u_.regie, &VozurOrude::aktiveWegeGeaendert, pegel, [pegel] { pegel->wecken(); });
        spalte->addWidget(pegel);
        z->addLayout(spalte, 2);
        VozurOrude* regie = k_.u_.regie;
        // The callbacks below hold copies of the controller pointer and the id, so they do not
        // reach through the row.
        const std::string id = id_;
        schieber_ = new SSchieber({[regie, id] { return double(regie->einstellung(id).lautstaerke); },
                                   [regie, id](const double& v) {
                                       const float f = float(v);
                                       regie->aendere(id, [f](SEinstellung& e) { e.lautstaerke = f; });
                                   }},
                                  {0, 1}, 1.0);
        schieber_->setMinimumWidth(90);
        z->addWidget(schieber_, 3);
        SKapsel::Stil st;
        st.kapsel = false;
        st.punkte = 13;
        st.innenH = 2;
        st.innenV = 2;
        stumm_ = new SKapsel({}, "speaker.wave.2", st, [regie, id] {
            // Flips the value found in the stored entry, not the one shown on the button, so an
            // outdated display cannot cause the wrong change.
            regie->aendere(id, [](SEinstellung& e) { e.stumm = !e.stumm; });
        });
        stumm_->setToolTip(tq("Programm stumm/hörbar"));
        z->addWidget(stumm_);
        SKapsel::Stil as;
        as.punkte = 11;
        as.innenH = 9;
        as.innenV = 4;
        as.fuellung = QColor::fromRgbF(1, 1, 1, 0.09f);
        // The menu lives on the stack and exec blocks until it closes, so the entries are built
        // from the current device list at every click.
        ausgabe_ = new SKapsel({}, {}, as, [this] {
            QMenu m(this);
            ausgabeMenue(m);
            m.exec(ausgabe_->mapToGlobal(QPoint(0, ausgabe_->height())));
        });
        ausgabe_->setToolTip(tq("Ausgabe"));
        z->addWidget(ausgabe_);
        // Why the program is not processed (a route that could not start,
        // the route limit), under the row beside the initial.
        meldung_ = new SText({}, 10, QFont::Normal, QColor(255, 200, 120));
        meldung_->setzeUmbruch(true);
        meldung_->setzeAusrichtung(Qt::AlignLeft | Qt::AlignTop);
        meldung_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        meldung_->hide();
        auto* unten = new QHBoxLayout;
        unten->addSpacing(36);
        unten->addWidget(meldung_, 1);
        aussen->addLayout(unten);
        setCursor(Qt::PointingHandCursor);
        aktualisieren();
    }

    void ausgabeMenue(QMenu& m) {
        // An empty UID stands for the default output. It is stored as no value rather than as an
        // empty string, and the check mark maps it back with value_or, so the first entry is
        // ticked when no device is set.
        for (const auto& [titel, uid] : k_.ausgaben()) {
            const std::string id = id_;
            VozurOrude* regie = k_.u_.regie;
            QAction* a = m.addAction(titel, this, [regie, id, uid] {
                regie->aendere(id, [uid](SEinstellung& e) {
                    e.ausgabeUID = uid.empty() ? std::nullopt : std::optional<std::string>(uid);
                });
            });
            a->setCheckable(true);
            a->setChecked(k_.u_.regie->einstellung(id_).ausgabeUID.value_or("") == uid);
        }
    }

    // Brings the row in line with the stored setting, the device list and the controller's
    // messages. It changes only the display and writes nothing back, so it can run on any signal.
    void aktualisieren() {
        const SEinstellung s = k_.u_.regie->einstellung(id_);
        SKapsel::Stil st = stumm_->stil();
        st.text = s.stumm ? QColor(255, 90, 90) : QColor::fromRgbF(1, 1, 1, 0.75f);
        stumm_->setzeStil(st);
        // The property holds the mute state as last shown. stumm() reads it for the cache key and
        // for the strike-through line, so it has to be set before the repaint requested below.
        stumm_->setProperty("stumm", s.stumm);
        QString ziel = tq("Standard-Ausgabe");
        if (s.ausgabeUID) {
            // A chosen device that is not in the current list is shown by its UID, so the row
            // still tells that a specific output is stored.
            if (const SGeraet* g = k_.u_.regie->geraete().geraet(s.ausgabeUID))
                ziel = qs(g->name);
            else
                ziel = qs(*s.ausgabeUID);
        }
        ausgabe_->setzeText(ziel);
        const auto& meldungen = k_.u_.regie->meldungen();
        const auto m = meldungen.find(id_);
        const QString text = m == meldungen.end() ? QString() : meldungText(m->second);
        // The message label is touched only when its text differs, which spares the row a new
        // layout on every refresh. An empty text hides the label, so a row without a message takes
        // no extra height.
        if (text != meldung_->text()) {
            meldung_->setzeText(text);
            meldung_->setVisible(!text.isEmpty());
        }
        schieber_->update();
        update();
    }
    const std::string& id() const { return id_; }
    bool stumm() const { return stumm_->property("stumm").toBool(); }
    SSchieber* schieber() const { return schieber_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter aussen(this);
        const bool offen = k_.gewaehlt_ == id_;
        SBildCache::Schluessel k;
        // The key lists the changing state that zeichne draws from: open or shut, muted, and where
        // the mute button sits, since circle and line are placed by it. Whatever else zeichne
        // comes to depend on belongs in here too, or an old picture may be shown.
        k << offen << stumm() << stumm_->x() << stumm_->y();
        cache_.male(aussen, *this, k, [this, offen](QPainter& p) { zeichne(p, offen); });
    }
    void zeichne(QPainter& p, bool offen) {
        p.fillPath(sKontinuierlich(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12),
                   QColor::fromRgbF(1, 1, 1, offen ? 0.1f : 0.04f));
        // The circle is centred on the mute button and not on the row, so it stays level with the
        // controls when a message makes the row taller.
        const QRectF kreis(8, stumm_->geometry().center().y() - 13.0, 26, 26);
        QPainterPath form;
        form.addEllipse(kreis);
        p.fillPath(form, SFarbe::markeKurz().waagrecht(kreis));
        // A program without a symbol, or with one that yields no image, gets the first letter of
        // its name instead.
        const QImage b = symbol_.isEmpty() ? QImage() : sSymbolBild(symbol_, 16, Qt::black);
        if (!b.isNull())
            p.drawImage(QRectF(kreis.center().x() - 8, kreis.center().y() - 8, 16, 16), b);
        else {
            p.setPen(Qt::black);
            p.setFont(sSchrift(13, QFont::Black));
            p.drawText(kreis, Qt::AlignCenter, name_.left(1).toUpper());
        }
        // Qt paints a parent before its children, so this line lies beneath the button's own
        // symbol.
        if (stumm()) {
            p.setPen(QPen(QColor(255, 90, 90), 2));
            p.drawLine(stumm_->geometry().topRight() + QPointF(-2, 3),
                       stumm_->geometry().bottomLeft() + QPointF(2, -3));
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // This can lead to the row itself being discarded while its handler is still running;
        // aktualisieren therefore uses deleteLater.
        if (e->button() == Qt::LeftButton) k_.waehle(id_);
    }

private:
    ProgrammeKarte& k_;
    std::string id_;
    QString name_, symbol_;
    SText* titel_ = nullptr;
    SText* meldung_ = nullptr;
    SSchieber* schieber_ = nullptr;
    SKapsel* stumm_ = nullptr;
    SKapsel* ausgabe_ = nullptr;
    SBildCache cache_;
};

// The list layout has to exist before the first aktualisieren, which fills it. Changes to the set
// of programs or to stored settings run the full comparison, while new messages and device changes
// only refresh the existing rows.
ProgrammeKarte::ProgrammeKarte(const SPanelUmgebung& u, QWidget* eltern) : QWidget(eltern), u_(u) {
    auto* aussen = new QVBoxLayout(this);
    aussen->setContentsMargins(0, 0, 0, 0);
    karte_ = new SPanelKarte(u_.vorgaben->bindung("buehneEingeklappt", false), this);
    aussen->addWidget(karte_);
    auto* t = new SText(tq("Programme"), 15, QFont::Black);
    t->setzeVerlauf(&SFarbe::marke());
    karte_->kopf()->addWidget(t);
    karte_->kopf()->addStretch(1);
    karte_->kopf()->addWidget(new ProgrammPlusKnopf([this] { auswahlZeigen(); }));
    liste_ = new QVBoxLayout;
    liste_->setSpacing(6);
    karte_->inhalt()->addLayout(liste_);
    connect(u_.regie, &VozurOrude::programmeGeaendert, this, [this] { aktualisieren(); });
    connect(u_.regie, &VozurOrude::meldungenGeaendert, this, [this] {
        for (auto* r : reihen_)
            r->aktualisieren();
    });
    // Favourites and stored settings change which programs are listed.
    connect(u_.regie, &VozurOrude::speicherGeaendert, this, [this] { aktualisieren(); });
    connect(&u_.regie->geraete(), &SoundGeraete::geraeteGeaendert, this, [this] {
        for (auto* r : reihen_)
            r->aktualisieren();
    });
    // The signal reports any preference key, so the other ones are filtered out before the card
    // follows its collapsed state.
    connect(u_.vorgaben, &SPanelVorgaben::geaendert, this, [this](const QString& k) {
        if (k == "buehneEingeklappt") karte_->folgen();
    });
    aktualisieren();
}

void ProgrammeKarte::auswahlZeigen() {
    // auswahl_ is a QPointer and the dialog deletes itself on closing, so it turns null by then. A
    // second call while the picker is open brings it forward instead of opening another.
    if (auswahl_) {
        auswahl_->raise();
        return;
    }
    auto* fenster = new QDialog(window());
    fenster->setAttribute(Qt::WA_DeleteOnClose);
    fenster->setWindowTitle(tq("Programm hinzufügen"));
    auto* l = new QVBoxLayout(fenster);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new ProgrammAuswahl(
        *u_.regie,
        [this](const SInstalliertesProgramm& p) {
            // The host adds it; the new favourite is then chosen in the list.
            u_.regie->programmHinzufuegen(p.url);
            // Chosen only if the program really became a favourite. The second condition is needed
            // because waehle toggles: calling it for the program already chosen would close its
            // details.
            if (u_.regie->favorit(p.id) && gewaehlt_ != p.id) waehle(p.id);
        },
        [fenster] { fenster->close(); }));
    auswahl_ = fenster;
    // Unlike exec, open returns at once, so the dialog has to live on the heap.
    fenster->open();
}

std::vector<std::string> ProgrammeKarte::ids() const {
    std::vector<std::string> r;
    for (auto* z : reihen_)
        r.push_back(z->id());
    return r;
}

std::vector<std::pair<QString, std::string>> ProgrammeKarte::ausgaben() const {
    std::vector<std::pair<QString, std::string>> r{{tq("Standard-Ausgabe"), {}}};
    for (const auto& g : u_.regie->geraete().ausgaenge())
        r.emplace_back(qs(g.name), g.uid);
    return r;
}

// Choosing the current program again clears the selection. An id that is not listed does not stay
// chosen, because aktualisieren drops it.
void ProgrammeKarte::waehle(const std::string& id) {
    gewaehlt_ = gewaehlt_ == id ? std::string() : id;
    aktualisieren();
}

void ProgrammeKarte::aktualisieren() {
    const auto programme = u_.regie->sichtbar();
    std::vector<std::string> jetzt;
    for (const auto& p : programme)
        jetzt.push_back(p.id);
    // A program that has left the list takes its selection with it, and the comparison below then
    // sees details without a matching choice and rebuilds.
    if (std::find(jetzt.begin(), jetzt.end(), gewaehlt_) == jetzt.end()) gewaehlt_.clear();
    // The order of the ids counts as well, so a mere reordering rebuilds the list. When nothing
    // differs, the rows stay in place and a slider being dragged is not replaced under the
    // pointer.
    const bool gleich = jetzt == ids() && (details_ ? details_->id() == gewaehlt_ : gewaehlt_.empty());
    if (gleich) {
        for (auto* r : reihen_)
            r->aktualisieren();
        return;
    }
    // Rows are hidden at once but destroyed later, since this may run from inside a row's own
    // mouse handler and a direct delete would pull the object away from under it.
    for (auto* r : reihen_) {
        r->hide();
        r->deleteLater();
    }
    reihen_.clear();
    if (details_) {
        details_->hide();
        details_->deleteLater();
        details_ = nullptr;
    }
    // Deleting a layout item does not delete its widget; the widgets were already handed to
    // deleteLater above.
    while (liste_->count())
        delete liste_->takeAt(0);
    for (const auto& p : programme) {
        auto* r = new Reihe(*this, p);
        reihen_.push_back(r);
        liste_->addWidget(r);
        if (p.id == gewaehlt_) {
            // The tab choice is bound to reiter_ of this card, so the open tab outlasts the
            // details widget and carries over to the next program chosen.
            details_ = new ProgrammDetails(u_, p.id, SBindung<int>::auf(reiter_), this);
            details_->setContentsMargins(4, 4, 4, 8);
            liste_->addWidget(details_);
        }
    }
}
