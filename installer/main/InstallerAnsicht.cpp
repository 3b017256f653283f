/*
 * Shows one installer step at a time above a shared background and animates the change from one to
 * the next. A step change only swaps the widgets and notes the start time; the visible motion
 * comes from bild(), which works out every position, opacity and scale from the time it is given.
 * A timer drives bild() while the widget is shown, and a resize or a step change calls it
 * directly. During a transition two step widgets exist, the current one and the leaving one, and
 * the leaving one is deleted when the time is up.
 */
#include "installer/main/InstallerAnsicht.h"

#include "installer/main/FertigSchritt.h"
#include "installer/main/Fortschrittspunkte.h"
#include "installer/main/Hintergrund.h"
#include "installer/main/IZeit.h"
#include "installer/main/InstallierenSchritt.h"
#include "installer/main/Willkommen.h"

#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <cmath>

namespace {

// Fades a whole step and scales it about its centre while it comes or goes.
class Uebergang : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    // Returns early on unchanged values, so a frame that changes nothing asks for no repaint of
    // the step.
    void setze(double deckkraft, double skala) {
        if (deckkraft == deckkraft_ && skala == skala_) return;
        deckkraft_ = deckkraft;
        skala_ = skala;
        update();
    }

protected:
    void draw(QPainter* p) override {
        QPoint versatz;
        const QPixmap bild = sourcePixmap(Qt::LogicalCoordinates, &versatz);
        p->save();
        p->setOpacity(deckkraft_);
        const QRectF ort(versatz, bild.deviceIndependentSize());
        // Moving the origin to the centre and back makes the scaling keep the middle of the
        // picture in place instead of its top left corner.
        p->translate(ort.center());
        p->scale(skala_, skala_);
        p->translate(-ort.center());
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        p->drawPixmap(versatz, bild);
        p->restore();
    }

private:
    double deckkraft_ = 1, skala_ = 1;
};

constexpr double wechselDauer = 1.2; // the spring has come to rest by then

} // namespace

InstallerAnsicht::InstallerAnsicht(InstallerAblauf& a, std::function<void()> beenden, QWidget* eltern)
    : QWidget(eltern), a_(a), beenden_(std::move(beenden)), stufeArt_(a.schritt()) {
    resize(760, 500);
    hintergrund_ = new Hintergrund(this);
    // Built before the dots exist, so baue() has to cope with a null punkte_ on this first call.
    stufe_ = baue(stufeArt_);
    punkte_ = new Fortschrittspunkte(int(stufeArt_), this);
    connect(&a_, &InstallerAblauf::schrittGeaendert, this,
            [this](ISchritt s, bool animiert) { wechsel(s, animiert); });
    // About 60 frames a second; the timer only starts in showEvent().
    bildTakt_.setInterval(16);
    connect(&bildTakt_, &QTimer::timeout, this, [this] {
        bild(IZeit::jetzt());
        update();
    });
}

QWidget* InstallerAnsicht::baue(ISchritt s) {
    QWidget* w = nullptr;
    switch (s) {
    case ISchritt::willkommen:
        w = new Willkommen(a_, this);
        break;
    case ISchritt::installieren:
        w = new InstallierenSchritt(a_, this);
        break;
    case ISchritt::fertig:
        w = new FertigSchritt(a_, beenden_, this);
        break;
    }
    w->setGeometry(rect());
    // A new child is stacked above its siblings, so the dots would vanish behind each new step
    // without this.
    if (punkte_) punkte_->raise();
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    w->show();
    return w;
}

void InstallerAnsicht::wechsel(ISchritt s, bool animiert) {
    if (s == stufeArt_ && stufe_) return;
    // A change that arrives during a running transition drops the older leaving step at once, so
    // there are never more than two step widgets. The QPointer turns null by itself after the
    // delete.
    if (gehend_) delete gehend_.data();
    gehend_ = stufe_;
    gehendArt_ = stufeArt_;
    stufeArt_ = s;
    stufe_ = baue(s);
    punkte_->setzeAktiv(int(s));
    if (!animiert) {
        delete gehend_.data();
        wechselSeit_ = -1;
    } else {
        wechselSeit_ = IZeit::jetzt();
    }
    // Lays out the new step right away, so it does not appear at its resting place until the next
    // timer tick.
    bild(IZeit::jetzt());
}

// The effect belongs to its widget, and setting a null effect deletes it. At full opacity and
// scale 1 it is removed, so a resting step paints directly and not through a pixmap.
void InstallerAnsicht::setzeUebergang(QWidget* w, double deckkraft, double skala) {
    if (!w) return;
    auto* effekt = dynamic_cast<Uebergang*>(w->graphicsEffect());
    if (deckkraft >= 1 && skala == 1) {
        if (effekt) w->setGraphicsEffect(nullptr);
        return;
    }
    if (!effekt) {
        effekt = new Uebergang(w);
        w->setGraphicsEffect(effekt);
    }
    effekt->setze(std::max(0.0, deckkraft), skala);
}

void InstallerAnsicht::bild(double t) {
    hintergrund_->setGeometry(rect());
    punkte_->move((width() - punkte_->width()) / 2, height() - 16 - punkte_->height());

    // 1 means arrived: without a transition the current step lies at x = 0, opaque and unscaled.
    double f = 1;
    if (wechselSeit_ >= 0) {
        const double seit = t - wechselSeit_;
        if (seit >= wechselDauer) {
            wechselSeit_ = -1;
            if (gehend_) delete gehend_.data();
        } else {
            f = IZeit::feder(seit, 0.6, 0.85);
        }
    }
    // Opacity must stay within 0 to 1, while position and scale use f as it is, so a spring that
    // overshoots shows in them only.
    const double sicht = std::clamp(f, 0.0, 1.0);
    if (stufe_) {
        // The install step comes in from the trailing edge; the others fade.
        const double x = stufeArt_ == ISchritt::installieren ? (1 - f) * width() : 0;
        // At a width of 760 and f = 0.25, an incoming install step lies at x = 570 and a leaving
        // welcome step at x = -190.
        stufe_->setGeometry(int(std::lround(x)), 0, width(), height());
        // The final step grows from 95 %.
        setzeUebergang(stufe_, sicht, stufeArt_ == ISchritt::fertig ? 0.95 + 0.05 * f : 1);
    }
    if (gehend_) {
        // The welcome step leaves past the leading edge.
        const double x = gehendArt_ == ISchritt::willkommen ? -f * width() : 0;
        gehend_->setGeometry(int(std::lround(x)), 0, width(), height());
        setzeUebergang(gehend_, 1 - sicht, gehendArt_ == ISchritt::fertig ? 1 - 0.05 * f : 1);
    }
    // Only the current step receives the frame time; a leaving one is just moved and faded. At
    // most one of these three casts succeeds.
    if (auto* w = dynamic_cast<Willkommen*>(stufe_.data())) w->bild(t);
    if (auto* w = dynamic_cast<InstallierenSchritt*>(stufe_.data())) w->bild(t);
    if (auto* w = dynamic_cast<FertigSchritt*>(stufe_.data())) w->bild(t);
}

void InstallerAnsicht::resizeEvent(QResizeEvent*) {
    bild(IZeit::jetzt());
}

void InstallerAnsicht::showEvent(QShowEvent*) {
    bildTakt_.start();
}

void InstallerAnsicht::hideEvent(QHideEvent*) {
    bildTakt_.stop();
}

void InstallerAnsicht::mousePressEvent(QMouseEvent* e) {
    // The native window handle is null until the window has been created on the platform, hence
    // the check.
    if (e->button() == Qt::LeftButton && window()->windowHandle())
        window()->windowHandle()->startSystemMove();
}
