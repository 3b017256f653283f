/*
 * Draws the installer's closing page: a badge, headline, hint and start button over a shower of
 * sparks. Everything that moves is computed from the current time rather than stepped, so a
 * skipped frame changes no path. The sparks count from their own construction, while the page's
 * entrance counts from its first showing. Construction, showing and resizing all go through bild,
 * which sets both the look and the placement of the pieces.
 */
#include "installer/main/FertigSchritt.h"

#include "installer/main/GrosserKnopf.h"
#include "installer/main/IFarbe.h"
#include "installer/main/IZeit.h"
#include "installer/main/InstallerAblauf.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>
#include <numbers>

Funkenregen::Funkenregen(QWidget* eltern) : QWidget(eltern), start_(IZeit::jetzt()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Draws the shower at age t in seconds and nothing outside 0 to 3.5. Sparks start at 40 % of the
// height, fly outwards and fall with t²: 260 px after 1 s, 1040 px after 2 s. They fade linearly,
// to half at 1.75 s.
void Funkenregen::malen(QPainter& p, double w, double h, double t) {
    if (t < 0 || t >= 3.5) return;
    const double cx = w * 0.5, cy = h * 0.4;
    const double fall = 260 * t * t;
    const double blass = std::max(0.0, 1 - t / 3.5);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 110; ++i) {
        const double a = i * 7.31;
        // Pseudo-random values in [0, 1) that depend on i alone, so each spark keeps its path from
        // frame to frame without stored state.
        const double r1 = std::fmod(std::abs(std::sin(a) * 1357.17), 1.0);
        const double r2 = std::fmod(std::abs(std::sin(a * 2.1) * 977.7), 1.0);
        // r2 sets both speed (220 to 600 px/s) and size (3 to 7 px), so faster sparks are also
        // larger.
        const double v = r2 * 380 + 220;
        // Straight up is -π/2 because y grows downwards; the spread is 1.2 rad to either side.
        const double winkel = (r1 - 0.5) * 2.4 - std::numbers::pi / 2;
        const double d = r2 * 4 + 3;
        const double x = std::cos(winkel) * v * t + cx;
        const double y = std::sin(winkel) * v * t + cy + fall;
        p.setBrush(IFarbe::mit(i % 2 == 1 ? IFarbe::eis() : IFarbe::glut(), blass));
        p.drawEllipse(QRectF(x, y, d, d));
    }
    p.restore();
}

void Funkenregen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    malen(p, width(), height(), IZeit::jetzt() - start_);
}

Abzeichen::Abzeichen(QWidget* eltern) : IStueck(eltern, 30) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(inhalt() + QSize(2 * rand(), 2 * rand()));
}

void Abzeichen::malen(QPainter& p, const QRectF& r) {
    QPainterPath kreis;
    kreis.addEllipse(r);
    // The glow goes first so that the disc covers its inner part.
    iGlanz(p, kreis, IFarbe::mit(IFarbe::glut(), 0.7), 24);
    p.fillPath(kreis, IFarbe::marke(r));
    const double s = 54;
    ISymbol::malen(p, QStringLiteral("checkmark"),
                   QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s), QColor(Qt::black));
}

FertigSchritt::FertigSchritt(InstallerAblauf& a, std::function<void()> beenden, QWidget* eltern)
    : QWidget(eltern), a_(a) {
    funken_ = new Funkenregen(this);
    abzeichen_ = new Abzeichen(this);
    ueberschrift_ =
        new IText(iText("Kalvero ist da!"), iSchrift(32, QFont::Black), QColor(Qt::white), 0, this);
    // Set after construction because the fill spans the headline's own measured size.
    ueberschrift_->setzeFarbe(IFarbe::marke(QRectF(QPointF(0, 0), QSizeF(ueberschrift_->inhalt()))));
    // No permission has to be granted for PipeWire, so the hint says what
    // the program needs and where it lives instead.
    hinweis_ =
        new IText(iText("Kalvero bearbeitet den Ton der Programme über PipeWire, den Tondienst deines "
                        "Linux-Desktops – eine eigene Freigabe braucht es dafür nicht. Kalvero startet nach "
                        "dem ersten Öffnen bei jeder Anmeldung von selbst und sitzt im Infobereich der "
                        "Kontrollleiste."),
                  iSchrift(13, QFont::Normal), IFarbe::mit(Qt::white, 0.7), 540, this);
    oeffnen_ = new GrosserKnopf(
        QStringLiteral("Kalvero öffnen"), QStringLiteral("play.fill"), false,
        [this, beenden = std::move(beenden)] {
            a_.starten();
            // With this as context, the timer is dropped if the page is destroyed before the 1.5 s
            // are over.
            QTimer::singleShot(1500, this, beenden);
        },
        this);
    bild(IZeit::jetzt());
}

void FertigSchritt::showEvent(QShowEvent*) {
    // Only the first showing starts the entrance; later ones don't replay it.
    if (da_ < 0) da_ = IZeit::jetzt();
    bild(IZeit::jetzt());
}

void FertigSchritt::resizeEvent(QResizeEvent*) {
    funken_->setGeometry(rect());
    funken_->lower();
    bild(IZeit::jetzt());
}

double FertigSchritt::auftritt(double t) const {
    if (da_ < 0) return 0;
    const double seit = t - da_;
    // Pins the spring to exactly 1 once 3.2 s have passed.
    if (seit >= 3.2) return 1;
    return IZeit::feder(seit, 0.8, 0.55);
}

void FertigSchritt::bild(double t) {
    const double f = auftritt(t);
    // Clamped for the values that must stay within 0 to 1. The badge takes f unclamped, so any
    // overshoot of the spring shows in it: f = 0 gives 0.1, f = 1.1 gives 1.09.
    const double sicht = std::clamp(f, 0.0, 1.0);
    abzeichen_->setzeAuftritt(1, 0.1 + 0.9 * f);
    ueberschrift_->setzeAuftritt(sicht, 1);
    hinweis_->setzeAuftritt(sicht, 1);
    oeffnen_->setzeDeckkraft(sicht);
    ISpalte::anordnen(
        {
            {nullptr, 24},
            {abzeichen_, 110},
            {ueberschrift_, double(ueberschrift_->inhalt().height())},
            {hinweis_, double(hinweis_->inhalt().height())},
            {oeffnen_, double(oeffnen_->inhalt().height()), 6},
            {nullptr, 0},
        },
        QRectF(rect()), 14);
}
