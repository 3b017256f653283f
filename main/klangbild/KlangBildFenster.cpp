/*
 * Opens and closes the frameless visualiser window and keeps its stored state in step with it.
 * zeigen() builds window and content, restores frame and level, shows the result and then signs it
 * on; schliessen() undoes that, and a close from the window manager is routed there through the
 * callback handed to the window. A non-null fenster_ is what counts as open, so it is cleared
 * before the sign-off callbacks run.
 */
#include "main/klangbild/KlangBildFenster.h"

#include "plattform/desktop/X11Fenster.h"

#include "main/klangbild/KlangBildInhalt.h"
#include "main/panel/SPanelTeile.h"
#include "main/steuerung/VozurOrude.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

KlangFenster::KlangFenster(std::function<void()> schliessen) : schliessen_(std::move(schliessen)) {
    // Its window-manager states are its own (every workspace, no taskbar entry).
    setProperty("ohneTaskleiste", true);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    // Escape and Ctrl+W close it, as every window but the main one.
    sSchliesstMitTasten(this);
}

void KlangFenster::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (QWindow* w = windowHandle()) X11Fenster::ueberallOhneWechsel(*w);
}

void KlangFenster::closeEvent(QCloseEvent* e) {
    // While the program ends the window stays "open", so it comes back at
    // the next start.
    if (QCoreApplication::closingDown()) return;
    // Otherwise the controller hides and drops the window itself.
    e->ignore();
    // The event is already ignored, so without a callback the window stays open.
    if (schliessen_) schliessen_();
}

void KlangFenster::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    if (isVisible() && rahmenGeaendert) rahmenGeaendert();
}

void KlangFenster::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (isVisible() && rahmenGeaendert) rahmenGeaendert();
}

KlangBildFenster::KlangBildFenster(Umgebung u, QObject* eltern) : QObject(eltern), u_(std::move(u)) {
    // Fills the gaps with the shared instances; the other callbacks may stay empty and are tested
    // before each call.
    if (!u_.vorgaben) u_.vorgaben = &SPanelVorgaben::gemeinsam();
    if (!u_.visualAnmelden) u_.visualAnmelden = [](bool an) { VozurOrude::gemeinsam().visualAnmelden(an); };
}

KlangBildFenster::~KlangBildFenster() {
    // Deletes directly instead of through schliessen(), so "klangbildOffen" keeps its value and no
    // sign-off runs.
    delete fenster_.data();
}

KlangBildFenster& KlangBildFenster::gemeinsam() {
    static auto* f = new KlangBildFenster(Umgebung{});
    return *f;
}

// Takes effect from the next opening or closing; a window already open is not announced
// afterwards.
void KlangBildFenster::setzeAuslagern(std::function<void(QWidget*)> angemeldet,
                                      std::function<void()> abgemeldet) {
    u_.angemeldet = std::move(angemeldet);
    u_.abgemeldet = std::move(abgemeldet);
}

// zeigen() passes the window in because fenster_ is not set yet at that point; null means the
// current window, if there is one.
void KlangBildFenster::niveauAnwenden(QWidget* fenster) {
    QWidget* f = fenster ? fenster : fenster_.data();
    if (!f) return;
    Qt::WindowFlags flaggen = f->windowFlags() & ~(Qt::WindowStaysOnTopHint | Qt::WindowStaysOnBottomHint);
    flaggen |=
        u_.vorgaben->wahr("klangbildVorn", false) ? Qt::WindowStaysOnTopHint : Qt::WindowStaysOnBottomHint;
    // Changed on the native window in place, so a shown window stays shown.
    f->overrideWindowFlags(flaggen);
    // Before the first show there is no native window; it is created later with the flags recorded
    // above.
    if (QWindow* w = f->windowHandle()) w->setFlags(flaggen);
}

void KlangBildFenster::rahmenMerken() {
    if (!fenster_) return;
    const QRect r = fenster_->geometry();
    u_.vorgaben->setzeText(rahmenSchluessel,
                           QString("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
}

// Expects "x y width height". A missing or malformed text leaves the frame set by the caller.
// Sizes are raised to the minimum, so "0 0 100 50" opens at 220 × 120.
void KlangBildFenster::rahmenHolen(QWidget& f) {
    const QStringList teile = u_.vorgaben->text(rahmenSchluessel, {}).split(' ', Qt::SkipEmptyParts);
    if (teile.size() != 4) return;
    int z[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        z[i] = teile[i].toInt(&ok);
        if (!ok) return;
    }
    const QRect r(z[0], z[1], std::max(z[2], kleinste.width()), std::max(z[3], kleinste.height()));
    // A frame left on a screen that is gone would open the window out of sight.
    bool sichtbar = QGuiApplication::screens().isEmpty();
    // One shared pixel with a screen is enough.
    for (const QScreen* s : QGuiApplication::screens())
        sichtbar = sichtbar || s->geometry().intersects(r);
    if (sichtbar) f.setGeometry(r);
}

void KlangBildFenster::zeigen() {
    if (fenster_) {
        fenster_->show();
        fenster_->raise();
        fenster_->activateWindow();
        return;
    }
    auto* f = new KlangFenster([this] { schliessen(); });
    f->setGeometry(startRahmen);
    sTitelFolgtSprache(*f, [] { return QString::fromUtf8("Kalvero – ") + tq("Klang-Anzeige"); });
    f->setMinimumSize(kleinste);
    auto* l = new QVBoxLayout(f);
    l->setContentsMargins(0, 0, 0, 0);
    inhalt_ = new KlangBildInhalt(*this, *f);
    l->addWidget(inhalt_);
    rahmenHolen(*f);
    niveauAnwenden(f);
    f->show();
    f->raise();
    f->activateWindow();
    // Hooked up only after show(), so the content's first fit to its picture does not overwrite
    // the stored frame.
    f->rahmenGeaendert = [this] { rahmenMerken(); };
    fenster_ = f;
    u_.vorgaben->setzeWahr("klangbildOffen", true);
    u_.visualAnmelden(true);
    if (u_.angemeldet) u_.angemeldet(f);
}

// Does nothing when already closed, so each sign-on gets one sign-off. The window is freed with
// deleteLater() because the call can come from its own closeEvent or one of its buttons, still on
// the stack.
void KlangBildFenster::schliessen() {
    if (!fenster_) return;
    KlangFenster* f = fenster_;
    f->rahmenGeaendert = nullptr;
    f->hide();
    fenster_ = nullptr;
    inhalt_ = nullptr;
    f->deleteLater();
    u_.vorgaben->setzeWahr("klangbildOffen", false);
    u_.visualAnmelden(false);
    if (u_.abgemeldet) u_.abgemeldet();
}

// Unlike schliessen(), leaves "klangbildOffen" set, which wiederherstellen() reads at the next
// start.
void KlangBildFenster::beimBeenden() {
    if (!fenster_) return;
    KlangFenster* f = fenster_;
    f->rahmenGeaendert = nullptr;
    fenster_ = nullptr;
    inhalt_ = nullptr;
    f->hide();
    f->deleteLater();
}

void KlangBildFenster::umschalten() {
    if (fenster_)
        schliessen();
    else
        zeigen();
}

void KlangBildFenster::wiederherstellen() {
    if (u_.vorgaben->wahr("klangbildOffen", false)) zeigen();
}
