/*
 * Builds and runs the main panel: a header, banners for problems and hints, a scrolling column of
 * sections and a footer for profiles. State flows one way: the controller, the settings and the
 * options report a change, and the panel reads the current values again and adjusts its widgets,
 * while buttons and menus only call back into those objects. Switching a section on or off
 * rebuilds the whole column. A slow glow behind everything is driven by a single-shot timer that
 * sleeps until the next visible step, and the painted background is kept as a picture between
 * steps.
 */
#include "main/panel/SoundPanel.h"

#include "main/einstellungen/SoundOptionen.h"
#include "main/panel/GesamtKlangKarte.h"
#include "main/panel/KlangKarte.h"
#include "main/panel/ProgrammeKarte.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SPanelUmgebung.h"
#include "main/panel/SRollBalken.h"
#include "main/panel/SZeichnung.h"
#include "main/steuerung/SoundGeraete.h"
#include "main/steuerung/VozurOrude.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Seconds for one sweep of the glow in one direction; there and back takes 14.
constexpr double glimmerDauer = 7.0;
// Steps of the glow per sweep: a step moves the background's gradient
// centres by about 16 points, which changes no pixel by more than two
// levels of 255; the eye sees a smooth drift at a few pictures a second.
constexpr double glimmerStufen = 24;

// One section that can be switched on and off: the settings key, whether it shows when nothing is
// stored, and its title in the menu.
struct Bereich {
    const char* schluessel;
    bool standard;
    const char* titel;
};
// Fills the menu and decides whether the hint about hidden sections appears. The defaults are
// repeated in baueBereiche() and, for the first entry, in laborOffen(), and must agree with them,
// or a menu tick and the column would differ.
constexpr Bereich bereichsListe[] = {
    {"zeigeBuehne", true, "Klangbühne (Programme)"},
    {"zeigeDJ", true, "DJ-Pult"},
    {"zeigePads", true, "Sound-Pads"},
    {"zeigeGesamt", true, "Gesamt-Equalizer"},
    {"zeigeEingabe", false, "Eingabe (Mikrofon)"},
    {"zeigeKlang", false, "Klang-Anzeige"},
};

} // namespace

// Trims spaces and tabs from both ends but keeps line breaks, which QString::trimmed() would
// remove too. With two blanks before and two after "Rock", a stops at 2 and b at 6, so mid(2, 4)
// gives "Rock". For text of blanks alone a reaches the end and the result is empty.
QString sOhneRandLeerzeichen(const QString& text) {
    auto horizontal = [](QChar c) {
        return c == '\t' || (c.isSpace() && c != '\n' && c != '\r' && c != QChar(0x0B) && c != QChar(0x0C) &&
                             c != QChar(0x85) && c != QChar(0x2028) && c != QChar(0x2029));
    };
    qsizetype a = 0, b = text.size();
    while (a < b && horizontal(text[a]))
        ++a;
    while (b > a && horizontal(text[b - 1]))
        --b;
    return text.mid(a, b - a);
}

namespace {
// The scrolling column: never squeezed below what its sections need at the
// current width, so the area scrolls instead.
class Flaeche : public QWidget {
public:
    // Wrapped text needs more height the narrower the column is, so the height is asked for the
    // current width and never falls below the layout's own hint. The width of 0 lets the scroll
    // area make the column as narrow as its viewport.
    QSize minimumSizeHint() const override {
        if (!layout()) return {};
        const int h = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                    : layout()->totalSizeHint().height();
        return {0, std::max(h, layout()->totalSizeHint().height())};
    }
    QSize sizeHint() const override { return minimumSizeHint(); }
};
} // namespace

// The program's icon with its halo.
class SoundPanel::Kopfsymbol : public QWidget {
public:
    // The icon is 38 points square; 12 points at each side and 2 above and below leave room for
    // the halo, which is cut off at the widget's edge. The header's margins are reduced by the
    // same 12 and 2, so the icon itself still sits at 16 and 10.
    explicit Kopfsymbol(SoundPanel& p) : QWidget(&p), p_(p) { setFixedSize(38 + 24, 38 + 4); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(12, 2, 38, 38);
        const bool aktiv = p_.u_.regie->aktiveWege() > 0;
        QColor glanz = SFarbe::glut();
        glanz.setAlphaF(aktiv ? 0.8f : 0.25f);
        QPainterPath kreis;
        kreis.addEllipse(r.adjusted(4, 4, -4, -4));
        // sLeuchten() draws just the glow, so it comes first and the icon covers its middle. The
        // circle is 4 points smaller than the icon on each side, which hides its edge.
        sLeuchten(p, kreis, glanz, p_.halo());
        const QIcon icon = QApplication::windowIcon();
        if (!icon.isNull())
            icon.paint(&p, r.toRect());
        else {
            // Without a window icon a drawn mark of the same size takes its place, and if that is
            // missing too the halo stands alone.
            const QImage b = sSymbolMarke("waveform.circle.fill", 38);
            if (!b.isNull()) p.drawImage(r, b);
        }
    }

private:
    SoundPanel& p_;
};

// A banner row on a tinted fill.
class SoundPanel::Banner : public QWidget {
public:
    Banner(QColor fuellung, QWidget* eltern) : QWidget(eltern), fuellung_(fuellung) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), fuellung_);
    }

private:
    QColor fuellung_;
};

// The panel comes without a parent, so the caller owns it or gives it one.
QWidget* SoundPanel::bauen() {
    return new SoundPanel(SPanelUmgebung::gemeinsam());
}

// The panel's size at a scale factor, rounded to whole points: 1.25 gives 725 × 975.
QSize SoundPanel::groesseFuer(double faktor) {
    return {int(std::lround(580 * faktor)), int(std::lround(780 * faktor))};
}

SoundPanel::SoundPanel(const SPanelUmgebung& u, QWidget* eltern) : QWidget(eltern), u_(u) {
    // paintEvent() covers every pixel it is asked for from an opaque picture, so Qt need not clear
    // the area first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Child widgets inherit this palette, which gives text fields and labels light text on the
    // dark ground.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Text, Qt::white);
    pal.setColor(QPalette::Window, QColor(15, 20, 43));
    pal.setColor(QPalette::Base, QColor(25, 28, 40));
    pal.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 110));
    setPalette(pal);

    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(0);

    // Header.
    kopf_ = new QWidget(this);
    auto* k = new QHBoxLayout(kopf_);
    // Less by the margin the icon widget keeps around itself for its halo.
    k->setContentsMargins(16 - 12, 10 - 2, 16, 10 - 2);
    k->setSpacing(10);
    symbol_ = new Kopfsymbol(*this);
    k->addWidget(symbol_);
    auto* titel = new SText("KALVERO", 22, QFont::Black);
    titel->setzeVerlauf(&SFarbe::marke());
    titel->setzeZeichenAbstand(3);
    titel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    k->addWidget(titel);
    // The environment may leave a builder out, and a builder may return nothing; the header then
    // simply closes the gap. The same holds for the coffee widget below.
    if (u_.version)
        if (QWidget* v = u_.version(kopf_)) k->addWidget(v);
    k->addStretch(1);
    wege_ = new SText({}, 12, QFont::DemiBold, SFarbe::glut());
    wege_->setzeSymbol("waveform");
    wege_->setToolTip(tq("Programme, die Kalvero gerade bearbeitet"));
    // A widget that is transparent to the mouse gets no tool tip, so this label has to take mouse
    // events.
    wege_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    k->addWidget(wege_);
    if (u_.kaffee)
        if (QWidget* w = u_.kaffee(kopf_)) k->addWidget(w);
    auto* auge = new SMenueKnopf("eye", 15, QColor::fromRgbF(1, 1, 1, 0.85f), {},
                                 [this](QMenu& m) { bereichsMenue(m); });
    auge->setToolTip(tq("Bereiche ein- und ausblenden"));
    k->addWidget(auge);
    k->addWidget(new SMenueKnopf("slider.horizontal.3", 16, QColor::fromRgbF(1, 1, 1, 0.85f), {},
                                 [this](QMenu& m) { programmMenue(m); }));
    spalte->addWidget(kopf_);

    // Permission banner.
    freigabe_ = new Banner(QColor::fromRgbF(1, 1, 0, 0.16f), this);
    {
        auto* z = new QHBoxLayout(freigabe_);
        z->setContentsMargins(10, 10, 10, 10);
        z->setSpacing(10);
        auto* s = new SText({}, 14, QFont::Normal, QColor(255, 214, 10));
        s->setzeSymbol("exclamationmark.triangle.fill");
        z->addWidget(s);
        // PipeWire asks no permission; silence at a route means the program
        // plays silence or its sound is led past Kalvero. The button opens
        // the manual's help on that.
        auto* t = new SText(tq("Es kommt nur Stille an: Ein bearbeitetes Programm spielt, aber bei Kalvero "
                               "kommt nichts an."),
                            11);
        t->setzeUmbruch(true);
        z->addWidget(t, 1);
        SKapsel::Stil ks;
        ks.punkte = 11;
        ks.gewicht = QFont::DemiBold;
        ks.fuellung = QColor::fromRgbF(1, 1, 1, 0.14f);
        auto* knopf = new SKapsel(tq("Hilfe öffnen"), QStringLiteral("book.closed"), ks, [this] {
            if (u_.freigabeOeffnen) u_.freigabeOeffnen();
        });
        knopf->setObjectName(QStringLiteral("freigabeHilfe"));
        z->addWidget(knopf, 0, Qt::AlignVCenter);
    }
    spalte->addWidget(freigabe_);

    // Connection banner: shown while the audio system reconnects.
    verbindung_ = new Banner(QColor::fromRgbF(1, 1, 0, 0.16f), this);
    {
        auto* z = new QHBoxLayout(verbindung_);
        z->setContentsMargins(10, 10, 10, 10);
        z->setSpacing(10);
        auto* s = new SText({}, 14, QFont::Normal, QColor(255, 214, 10));
        s->setzeSymbol("exclamationmark.triangle.fill");
        z->addWidget(s);
        auto* t =
            new SText(tq("Keine Verbindung zu PipeWire – Kalvero verbindet sich gleich wieder. Bis dahin "
                         "klingen alle Programme unbearbeitet."),
                      11);
        t->setzeUmbruch(true);
        z->addWidget(t, 1);
    }
    spalte->addWidget(verbindung_);

    // Hint banner.
    hinweis_ = new Banner(QColor::fromRgbF(1, 1, 1, 0.09f), this);
    {
        auto* z = new QHBoxLayout(hinweis_);
        z->setContentsMargins(10, 10, 10, 10);
        z->setSpacing(8);
        auto* s = new SText({}, 13);
        s->setzeSymbol("sparkles", true);
        z->addWidget(s);
        auto* t = new SText({}, 12, QFont::Medium);
        t->setzeUmbruch(true);
        // folgeRegie() and hinweisText() find the label by this name, so it must stay the same in
        // all three places.
        t->setObjectName("hinweisText");
        z->addWidget(t, 1);
        // A lasting hint stays until it is closed here.
        auto* schliessen = new SKapsel({}, "xmark.circle.fill", SKapsel::blank(0.5f, 14),
                                       [this] { u_.regie->dauerHinweisSchliessen(); });
        schliessen->setObjectName(QStringLiteral("hinweisSchliessen"));
        schliessen->setToolTip(tq("Hinweis schließen"));
        z->addWidget(schliessen, 0, Qt::AlignTop);
    }
    spalte->addWidget(hinweis_);

    // Sections.
    rolle_ = new QScrollArea(this);
    rolle_->setFrameShape(QFrame::NoFrame);
    rolle_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The sections scroll as a whole, with a visible bar once they overflow.
    rolle_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    rolle_->verticalScrollBar()->setStyleSheet(sRollBalkenStil());
    rolle_->setFocusPolicy(Qt::NoFocus);
    // The area fits the column to its viewport but not below the column's minimumSizeHint(), and
    // that is the point where scrolling starts.
    rolle_->setWidgetResizable(true);
    rolle_->viewport()->setAutoFillBackground(false);
    flaeche_ = new Flaeche;
    flaeche_->setAutoFillBackground(false);
    spalte_ = new QVBoxLayout(flaeche_);
    spalte_->setContentsMargins(14, 12, 14, 12);
    spalte_->setSpacing(14);
    // The scroll area takes ownership of the column here.
    rolle_->setWidget(flaeche_);
    spalte->addWidget(rolle_, 1);

    // Footer.
    auto* fuss = new Banner(QColor::fromRgbF(0, 0, 0, 0.25f), this);
    {
        auto* z = new QHBoxLayout(fuss);
        z->setContentsMargins(16, 9, 16, 9);
        z->setSpacing(10);
        z->addWidget(new SMenueKnopf("square.stack.3d.up.fill", 12, Qt::white, tq("Profile"),
                                     [this](QMenu& m) { profilMenue(m); }));
        profilFeld_ = new QLineEdit;
        profilFeld_->setPlaceholderText(tq("Aktuellen Zustand als Profil speichern …"));
        profilFeld_->setFont(sSchrift(12));
        profilFeld_->setFrame(false);
        profilFeld_->setTextMargins(10, 6, 10, 6);
        profilFeld_->setStyleSheet(
            "QLineEdit { background: rgba(255,255,255,20); border-radius: 13px; color: white; }");
        connect(profilFeld_, &QLineEdit::returnPressed, this, [this] { profilSpeichern(); });
        z->addWidget(profilFeld_, 1);
    }
    spalte->addWidget(fuss);

    // Single shot because the waits differ in length: glimmerSchritt() works out each one and
    // starts the timer again.
    glimmerUhr_.setSingleShot(true);
    connect(&glimmerUhr_, &QTimer::timeout, this, [this] { glimmerSchritt(); });

    // All four signals lead to the same method, which reads the controller's whole state, so their
    // order and number do not matter.
    connect(u_.regie, &VozurOrude::aktiveWegeGeaendert, this, [this] { folgeRegie(); });
    connect(u_.regie, &VozurOrude::freigabeFehltGeaendert, this, [this] { folgeRegie(); });
    connect(u_.regie, &VozurOrude::verbindungFehltGeaendert, this, [this] { folgeRegie(); });
    connect(u_.regie, &VozurOrude::hinweisGeaendert, this, [this] { folgeRegie(); });
    connect(&u_.regie->geraete(), &SoundGeraete::geraeteGeaendert, this, [this] { update(); });
    // Every key of a section switch begins with "zeige"; other settings leave the column alone.
    connect(u_.vorgaben, &SPanelVorgaben::geaendert, this, [this](const QString& s) {
        if (s.startsWith("zeige")) baueBereiche();
    });
    beobachter_ = u_.optionen->beobachte([this](SoundOptionen::Feld f) {
        if (f == SoundOptionen::Feld::groesse || f == SoundOptionen::Feld::hintergrund) folgeOptionen();
    });
    // Brings a new panel to the current state. These calls use the widgets made above, so they
    // come last.
    folgeOptionen();
    folgeRegie();
    baueBereiche();
}

SoundPanel::~SoundPanel() {
    // The callback captures the panel and must not outlive it.
    if (beobachter_ >= 0) u_.optionen->vergiss(beobachter_);
}

// Fixes the panel at the size for the chosen scale, cut to the height limit if there is one; 0
// means no limit. At 1.25 with a limit of 900 the panel becomes 725 × 900, and the column scrolls
// in what is left. The repaint also picks up a new background colour.
void SoundPanel::folgeOptionen() {
    QSize g = groesseFuer(u_.optionen->faktor());
    if (hoehenGrenze_ > 0) g.setHeight(std::min(g.height(), hoehenGrenze_));
    setFixedSize(g);
    update();
}

// The limit is kept, so it also holds for scale changes that come later.
void SoundPanel::setzeHoehenGrenze(int hoehe) {
    hoehenGrenze_ = hoehe;
    folgeOptionen();
}

// Brings header, banners and glow in line with the controller. It may be called at any time and as
// often as wanted, since it sets everything from current values and keeps only symbolAktiv_ to
// notice a change.
void SoundPanel::folgeRegie() {
    const int n = u_.regie->aktiveWege();
    wege_->setVisible(n > 0);
    wege_->setzeText(tq("%d bearbeitet").replace("%d", QString::number(n)));
    glimmerFolgen();
    freigabe_->setVisible(u_.regie->freigabeFehlt());
    verbindung_->setVisible(u_.regie->verbindungFehlt());
    // A passing hint shows over a lasting one, which comes back after it.
    const auto& h = u_.regie->hinweis() ? u_.regie->hinweis() : u_.regie->dauerHinweis();
    hinweis_->setVisible(h.has_value());
    if (auto* t = hinweis_->findChild<SText*>("hinweisText")) t->setzeText(h ? qs(*h) : QString());
    // The button closes the lasting hint, so it is hidden while a passing one covers it.
    if (auto* k = hinweis_->findChild<SKapsel*>("hinweisSchliessen"))
        k->setVisible(!u_.regie->hinweis() && u_.regie->dauerHinweis());
    // The controller reports its routes every second; the halo changes only
    // when they start or end.
    if ((n > 0) != symbolAktiv_) {
        symbolAktiv_ = n > 0;
        symbol_->update();
    }
}

// Position of the glow at t seconds, from 0 to 1 and back, rounded to 1/24. It is 0 at t = 0,
// 12/24 at 3.5 and 1 at 7, and returns to 0 at 14. At t = 1 the curve gives about 0.05, times 24
// about 1.19, so step 1.
double SoundPanel::glimmerStufe(double t) {
    const double g = 0.5 - 0.5 * std::cos(M_PI * t / glimmerDauer); // ease in and out, back and forth
    return std::round(g * glimmerStufen) / glimmerStufen;
}

// Seconds from t until glimmerStufe() gives another value. At t = 0 the step is 0, and the next
// begins where g reaches 0.5/24, after about 0.65 s. Both functions must use the same curve and
// the same rounding, or the timer would wake too early or miss steps.
double SoundPanel::glimmerWarten(double t) {
    // g rises over the first glimmerDauer seconds of each period and falls
    // over the second; a step changes where g crosses a half step.
    const double D = glimmerDauer, S = glimmerStufen;
    // The inverse of the rising half of the curve: the second at which g is reached. The falling
    // half mirrors it, hence 2 * D minus this time below.
    const auto zeitAuf = [D](double g) { return D / M_PI * std::acos(1 - 2 * g); };
    const double phase = std::fmod(t, 2 * D);
    const double n = std::round((0.5 - 0.5 * std::cos(M_PI * phase / D)) * S);
    double ziel;
    // Rising, the next change lies half a step above n, falling, half a step below. At the top
    // step there is nothing above, so the target is the moment the falling half leaves it, about
    // 7.65 s. At the bottom it is the same moment in the next period, about 14.65 s.
    if (phase < D)
        ziel = n + 0.5 < S ? zeitAuf((n + 0.5) / S) : 2 * D - zeitAuf((S - 0.5) / S);
    else
        ziel = n - 0.5 > 0 ? 2 * D - zeitAuf((n - 0.5) / S) : 2 * D + zeitAuf(0.5 / S);
    // One millisecond past the crossing, so that rounding surely lands on the new step, and never
    // 0, which would make the timer spin.
    return std::max(0.001, ziel - phase + 0.001);
}

void SoundPanel::glimmerFolgen() {
    // The glow drifts only while a route works and the panel is shown; it
    // goes on from where it stood.
    const bool soll = isVisible() && u_.regie->aktiveWege() > 0;
    // The controller's reports arrive here again and again; without this return each would restart
    // the clock and lose the time already run.
    if (soll == glimmerLaeuft_) return;
    glimmerLaeuft_ = soll;
    if (soll) {
        glimmerZeit_.start();
        glimmerSchritt();
    } else {
        // Adds the stretch just finished, so glimmerSeit_ holds the running time of all earlier
        // stretches and pauses do not count.
        glimmerSeit_ += glimmerZeit_.elapsed() / 1000.0;
        glimmerUhr_.stop();
    }
}

// Repaints only if the step changed, then sleeps until the next. The repaint of the panel includes
// the header icon, whose halo follows the same value.
void SoundPanel::glimmerSchritt() {
    const double t = glimmerSeit_ + glimmerZeit_.elapsed() / 1000.0;
    const double g = glimmerStufe(t);
    if (g != glimmer_) {
        glimmer_ = g;
        update();
    }
    // Rounded up to whole milliseconds, so the timer is not set to fire before the crossing.
    glimmerUhr_.start(int(std::ceil(glimmerWarten(t) * 1000)));
}

// These queries ask isVisibleTo(this), which tells whether a part would show within the panel.
// They therefore answer the same while the panel itself is hidden.
QString SoundPanel::wegeText() const {
    return wege_->isVisibleTo(this) ? wege_->text() : QString();
}
bool SoundPanel::freigabeSichtbar() const {
    return freigabe_->isVisibleTo(this);
}
bool SoundPanel::verbindungSichtbar() const {
    return verbindung_->isVisibleTo(this);
}
bool SoundPanel::hinweisSichtbar() const {
    return hinweis_->isVisibleTo(this);
}
QString SoundPanel::hinweisText() const {
    auto* t = hinweis_->findChild<SText*>("hinweisText");
    return t ? t->text() : QString();
}
// Blur radius of the icon's halo: 5 at rest, and between 5 and 12 as the glow drifts while a route
// works.
double SoundPanel::halo() const {
    return u_.regie->aktiveWege() > 0 ? 5 + 7 * glimmer_ : 5;
}

// Starts the controller, lets the glow run and schedules the launch switches afresh, after
// dropping timers left from an earlier showing.
void SoundPanel::showEvent(QShowEvent*) {
    u_.regie->starten();
    glimmerFolgen();
    // Launch switches act anew each time the sections are shown.
    for (auto& t : geplant_)
        if (t) t->deleteLater();
    geplant_.clear();
    schalterAnwenden(u_.argumente);
}

// Sets one single-shot timer for each planned step. The timers are children of the panel and go
// with it if it is destroyed before they fire.
void SoundPanel::schalterAnwenden(const QStringList& schalter) {
    for (const auto& [verzug, ziel] : startSchalterPlan(schalter)) {
        auto* t = new QTimer(this);
        t->setSingleShot(true);
        // The handler runs long after the loop has ended, so it needs its own copy of the target.
        const QString z = ziel;
        connect(t, &QTimer::timeout, this, [this, z, t] {
            if (z == "pult:an") {
                if (u_.pultSchalten) u_.pultSchalten(true);
            } else {
                rolleZu(z);
            }
            t->deleteLater();
        });
        // The plan counts in seconds, the timer in milliseconds: 1.6 becomes 1600.
        t->start(int(verzug * 1000));
        geplant_.emplace_back(t);
    }
}

void SoundPanel::hideEvent(QHideEvent*) {
    // After hide(), isVisible() is already false when this event arrives, so the glow stops here
    // and its running time is kept.
    glimmerFolgen();
}

// Turns launch switches into pairs of delay in seconds and target. The first match wins, so
// "--mischpultkarte" without "--mischpultdateien" plans nothing, whatever else is given. Arguments
// are compared whole, so "--djaus" is not taken for "--dj".
std::vector<std::pair<double, QString>> SoundPanel::startSchalterPlan(const QStringList& a) {
    if (a.contains("--mischpultkarte")) {
        if (a.contains("--mischpultdateien")) return {{1.0, "kalveroPlayer"}};
        return {};
    }
    if (a.contains("--djaus")) return {{1.0, "kalveroDJ"}};
    if (a.contains("--pads")) return {{1.0, "kalveroPads"}};
    // The desk is switched on first, and the scroll follows 0.6 s later.
    if (a.contains("--dj")) return {{1.0, "pult:an"}, {1.6, "kalveroDJ"}};
    if (a.contains("--gesamt")) return {{0.6, "kalveroGesamt"}};
    return {};
}

// Scrolls until the named part is at the top, or as far as the column allows. Sections are looked
// up by their id first, then any widget within the column by its object name. The result is false,
// and nothing moves, if the target does not exist or is hidden.
bool SoundPanel::rolleZu(const QString& kennung, bool animiert) {
    QWidget* ziel = nullptr;
    if (auto it = bereiche_.find(kennung); it != bereiche_.end()) ziel = it->second;
    if (!ziel) ziel = flaeche_->findChild<QWidget*>(kennung);
    if (!ziel || !ziel->isVisibleTo(flaeche_)) return false;
    // Brings the column to its needed size before the target's position is read from it.
    flaeche_->adjustSize();
    const int y = ziel->mapTo(flaeche_, QPoint(0, 0)).y();
    QScrollBar* leiste = rolle_->verticalScrollBar();
    if (!animiert) {
        leiste->setValue(y);
        return true;
    }
    auto* a = new QPropertyAnimation(leiste, "value", this);
    a->setDuration(450);
    a->setEasingCurve(QEasingCurve::InOutQuad);
    // With an end beyond the maximum the bar would reach the bottom early and stand still for the
    // rest of the 450 ms. No start value is set, so the animation begins at the present position.
    a->setEndValue(std::min(y, leiste->maximum()));
    a->start(QAbstractAnimation::DeleteWhenStopped);
    return true;
}

void SoundPanel::laborOffen() {
    // The target lies in a section that may be switched off, and then there is nothing to scroll
    // to.
    if (!u_.vorgaben->wahr("zeigeBuehne", true)) return;
    rolleZu("kalveroLabor", true);
}

bool SoundPanel::leerHinweisSichtbar() const {
    return leer_ && leer_->isVisibleTo(this);
}

// Throws the column away and builds it again from the switches. The order of the setze() calls is
// the order from top to bottom. The scroll position is read before anything is removed and set
// again at the end.
void SoundPanel::baueBereiche() {
    const int stand = rolle_->verticalScrollBar()->value();
    for (auto& [k, w] : bereiche_)
        if (w) {
            spalte_->removeWidget(w);
            // deleteLater() keeps the old section alive until the event loop runs again, so it is
            // hidden now and does not show beside the new one.
            w->hide();
            w->deleteLater();
        }
    bereiche_.clear();
    if (leer_) {
        leer_->hide();
        leer_->deleteLater();
        leer_ = nullptr;
    }
    // What is left is the stretch and perhaps the frame of the hint. takeAt() hands over the item,
    // so it has to be deleted here.
    while (spalte_->count())
        delete spalte_->takeAt(0);

    auto an = [this](const char* s, bool standard) { return u_.vorgaben->wahr(s, standard); };
    // Adds a section under its id, which rolleZu() uses to find it. A builder that returns nothing
    // leaves no gap.
    auto setze = [this](const QString& kennung, QWidget* w) {
        if (!w) return;
        w->setObjectName(kennung);
        spalte_->addWidget(w);
        w->show();
        bereiche_[kennung] = w;
    };
    // Lets the environment put a wrapper around a card. Without a wrapper function the card stays
    // as it is, and a null card is passed on for setze() to skip.
    auto huelle = [this](const QString& karte, QWidget* inhalt) -> QWidget* {
        if (!inhalt || !u_.huelle) return inhalt;
        return u_.huelle(karte, inhalt, flaeche_);
    };
    if (an("zeigeBuehne", true))
        setze("buehne", u_.buehne ? u_.buehne(flaeche_) : new ProgrammeKarte(u_, flaeche_));
    // One switch governs two sections, the player and the desk, and each appears only if the
    // environment can build it.
    if (an("zeigeDJ", true)) {
        if (u_.djPlayer) setze("kalveroPlayer", huelle("player", u_.djPlayer(flaeche_)));
        if (u_.djPult) setze("kalveroDJ", huelle("pult", u_.djPult(flaeche_)));
    }
    if (an("zeigePads", true) && u_.pads) setze("kalveroPads", huelle("pads", u_.pads(flaeche_)));
    if (an("zeigeGesamt", true)) setze("kalveroGesamt", new GesamtKlangKarte(u_, flaeche_));
    if (an("zeigeEingabe", false) && u_.eingabe) setze("eingabe", u_.eingabe(flaeche_));
    if (an("zeigeKlang", false)) setze("klang", huelle("klang", new KlangKarte(u_, flaeche_)));
    // Goes by the switches, as the hint speaks of sections that were hidden and can be shown
    // again.
    bool irgendeiner = false;
    for (const auto& b : bereichsListe)
        irgendeiner = irgendeiner || an(b.schluessel, b.standard);
    if (!irgendeiner) {
        leer_ =
            new SText(tq("Alle Bereiche sind ausgeblendet – über das Auge-Symbol oben wieder einblenden."),
                      12, QFont::Normal, QColor::fromRgbF(1, 1, 1, 0.6f));
        leer_->setzeUmbruch(true);
        leer_->setContentsMargins(30, 30, 30, 30);
        auto* rahmen = new QVBoxLayout;
        rahmen->setContentsMargins(30, 30, 30, 30);
        rahmen->addWidget(leer_);
        // The hint has no parent until its frame joins the column's layout, which gives it to the
        // column widget.
        spalte_->addLayout(rahmen);
        leer_->show();
    }
    // Takes up spare height, so that few sections stay at the top instead of spreading out.
    spalte_->addStretch(1);
    rolle_->verticalScrollBar()->setValue(stand);
}

void SoundPanel::bereichsMenue(QMenu& m) {
    m.addSection(tq("Anzeigen"));
    for (const auto& b : bereichsListe) {
        QAction* a = m.addAction(tq(b.titel));
        a->setCheckable(true);
        a->setChecked(u_.vorgaben->wahr(b.schluessel, b.standard));
        const QString s = b.schluessel;
        // Connected after setChecked(), so filling the menu writes no setting. A click stores the
        // switch, and the column is rebuilt once the settings report the change.
        connect(a, &QAction::toggled, this, [this, s](bool w) { u_.vorgaben->setzeWahr(s, w); });
    }
}

void SoundPanel::programmMenue(QMenu& m) {
    auto eintrag = [&](const char* titel, const std::function<void()>& f) {
        QAction* a = m.addAction(tq(titel));
        // The function is copied into the handler, because the reference ends with this call. An
        // entry without a function stays in the menu and does nothing.
        connect(a, &QAction::triggered, this, [f] {
            if (f) f();
        });
    };
    eintrag("Einstellungen …", u_.einstellungen);
    eintrag("Eigenes Fenster öffnen", u_.eigenesFenster);
    eintrag("Handbuch", u_.handbuch);
    eintrag("Über Kalvero", u_.ueber);
    m.addSeparator();
    eintrag("Kalvero neu starten", u_.neustarten);
    // Quitting has a fallback, so this entry works even if the environment sets no function.
    eintrag("Kalvero beenden", u_.beenden ? u_.beenden : std::function<void()>([] { QApplication::quit(); }));
}

// Lists the profiles for loading and again in a submenu for deleting. Each action holds its own
// copy of the profile, so it does not depend on the list staying unchanged while the menu is open.
void SoundPanel::profilMenue(QMenu& m) {
    const auto profile = u_.regie->speicher().profile;
    if (profile.empty()) {
        m.addAction(tq("Noch keine Profile"))->setEnabled(false);
        return;
    }
    for (const auto& p : profile)
        connect(m.addAction(qs(p.name)), &QAction::triggered, this, [this, p] { u_.regie->profilLaden(p); });
    QMenu* loeschen = m.addMenu(tq("Profil löschen"));
    for (const auto& p : profile)
        connect(loeschen->addAction(qs(p.name)), &QAction::triggered, this,
                [this, p] { u_.regie->profilLoeschen(p); });
}

// Saves under the trimmed name and then empties the field. A name of blanks alone saves nothing
// and leaves the field as it is.
void SoundPanel::profilSpeichern() {
    const QString name = sOhneRandLeerzeichen(profilFeld_->text());
    if (name.isEmpty()) return;
    u_.regie->profilSpeichern(name.toStdString());
    profilFeld_->clear();
}

// Paints the option's colour and over it two soft lights. With g from 0 to 1 the left one moves
// from the middle of its edge up to the corner, the right one down to its corner. At 580 × 780
// that is 390 points, about 16 for each of the 24 steps.
void SoundPanel::zeichneHintergrund(QPainter& p, double g) const {
    const SoundOptionen::Farbe f = u_.optionen->hintergrundFarbe();
    const QRectF r = rect();
    p.fillRect(r, QColor::fromRgbF(float(f.rot), float(f.gruen), float(f.blau)));
    auto radial = [&](QPointF mitte, const QColor& farbe, double alpha, double radius) {
        QRadialGradient v(mitte, radius);
        // Both ends keep the same colour and differ in alpha alone, so the light fades out without
        // changing its hue. Beyond the radius the gradient continues with alpha 0.
        QColor a = farbe, b = farbe;
        a.setAlphaF(float(alpha));
        b.setAlphaF(0);
        // Start radius 10: the first 10 points are the full colour.
        v.setColorAt(0, a);
        v.setColorAt(10.0 / radius, a);
        v.setColorAt(1, b);
        p.fillRect(r, v);
    };
    const QPointF links(0, r.height() / 2), obenLinks(0, 0);
    const QPointF rechts(r.width(), r.height() / 2), untenRechts(r.width(), r.height());
    radial(links + (obenLinks - links) * g, SFarbe::feuer(), 0.22, 420);
    radial(rechts + (untenRechts - rechts) * g, SFarbe::eis(), 0.2, 460);
}

void SoundPanel::paintEvent(QPaintEvent* e) {
    // The background changes only with the glow's phase, the size and the
    // colour option; other repaints (a slider, a spectrum) reuse the picture.
    const SoundOptionen::Farbe f = u_.optionen->hintergrundFarbe();
    // Whatever zeichneHintergrund() draws from must be in this key, apart from the size, which is
    // compared below; otherwise an old picture would stay.
    const QString schluessel = QString("%1|%2|%3|%4").arg(glimmer_).arg(f.rot).arg(f.gruen).arg(f.blau);
    const double dpr = devicePixelRatioF();
    if (hintergrund_.size() != size() * dpr || schluessel != hintergrundFuer_) {
        hintergrund_ = QImage(size() * dpr, QImage::Format_RGB32);
        hintergrund_.setDevicePixelRatio(dpr);
        QPainter b(&hintergrund_);
        zeichneHintergrund(b, glimmer_);
        hintergrundFuer_ = schluessel;
    }
    QPainter p(this);
    // Copies just the area asked for. The source rectangle counts in the picture's pixels, the
    // target in points: at a ratio of 2, an area of 100 × 50 at (10, 20) comes from 200 × 100 at
    // (20, 40).
    p.drawImage(e->rect(), hintergrund_,
                QRectF(QPointF(e->rect().topLeft()) * dpr, QSizeF(e->rect().size()) * dpr));
}
