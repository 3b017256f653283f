/*
 * Holds the window hooks and paints the small symbols, bars and rings of the update and tip views.
 * The shell assigns a function through the reference a hook returns, and the zeige functions call
 * it later. The animated widgets share one pattern: a timer advances a step counter and requests a
 * repaint, and paintEvent works out the position from that counter alone.
 */
#include "main/update/SUpdateTeile.h"

#include "main/panel/SFarbe.h"
#include "main/panel/SZeichnung.h"
#include "main/update/SUpdateFenster.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTime>
#include <QTimer>

// Stays outside any namespace because Q_INIT_RESOURCE declares a global function and cannot be
// used inside one.
void updateSymboleEinbinden() {
    Q_INIT_RESOURCE(update);
}

// The static inside the function is built on first use, so the hook exists however early it is
// asked for.
std::function<void()>& SUpdateFenster::update() {
    static std::function<void()> f;
    return f;
}

std::function<void()>& SUpdateFenster::kaffee() {
    static std::function<void()> f;
    return f;
}

void SUpdateFenster::zeigeUpdate() {
    // Calling an empty std::function would throw, hence the test.
    if (update()) update()();
}

void SUpdateFenster::zeigeKaffee() {
    if (kaffee()) kaffee()();
}

void SUpdateFenster::symboleLaden() {
    // The initialiser of a static local runs once, so each symbol may call this.
    static const bool geladen = [] {
        updateSymboleEinbinden();
        return true;
    }();
    (void)geladen;
}

SUpdateSymbol::SUpdateSymbol(QString name, double punkte, std::optional<QColor> farbe, QWidget* eltern)
    : QWidget(eltern), name_(std::move(name)), punkte_(punkte), farbe_(farbe) {
    SUpdateFenster::symboleLaden();
    setFixedSize(sizeHint());
    // Clicks go to the widget beneath, so a symbol on a button does not block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize SUpdateSymbol::sizeHint() const {
    // A fifth larger than the point size and rounded up: 16 gives 19.2, so 20 pixels.
    const int s = static_cast<int>(std::ceil(punkte_ * 1.2));
    return {s, s};
}

void SUpdateSymbol::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r(0, 0, width(), height());
    const QBrush pinsel =
        farbe_ ? QBrush(*farbe_) : QBrush(SFarbe::marke().zwischen(r.topLeft(), r.topRight()));
    const QImage bild = sSymbol(name_, r.width(), pinsel, devicePixelRatioF());
    p.drawImage(r, bild);
}

SLadebalken::SLadebalken(std::optional<double> anteil, QColor farbe, QWidget* eltern)
    : QWidget(eltern), anteil_(anteil), farbe_(farbe) {
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Only the bar without a fraction needs a timer. The fraction is fixed at construction, so
    // showing another one takes a new bar.
    if (!anteil_) {
        takt_ = new QTimer(this);
        takt_->setInterval(30);
        connect(takt_, &QTimer::timeout, this, [this] {
            schritt_ = (schritt_ + 1) % 100;
            update();
        });
        takt_->start();
    }
}

void SLadebalken::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 1, width(), 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(1, 1, 1, 0.12f));
    p.drawRoundedRect(r, 2, 2);
    p.setBrush(farbe_);
    if (anteil_) {
        p.drawRoundedRect(QRectF(r.x(), r.y(), r.width() * std::clamp(*anteil_, 0.0, 1.0), r.height()), 2, 2);
    } else {
        const double breite = r.width() * 0.3;
        // Runs from just outside the left edge to the right one: at width 200 the stripe is 60
        // wide, and x goes from -60 through 70 at step 50 to 197.4 at step 99.
        const double x = (r.width() + breite) * schritt_ / 100.0 - breite;
        p.setClipRect(r);
        p.drawRoundedRect(QRectF(x, r.y(), breite, r.height()), 2, 2);
    }
}

SKreisel::SKreisel(int groesse, QWidget* eltern) : QWidget(eltern), groesse_(groesse) {
    setFixedSize(groesse, groesse);
    auto* takt = new QTimer(this);
    takt->setInterval(40);
    connect(takt, &QTimer::timeout, this, [this] {
        // 36 steps of 10 degrees make a full turn, so the jump back to 0 is not visible.
        schritt_ = (schritt_ + 1) % 36;
        update();
    });
    takt->start();
}

void SKreisel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.2f), 2));
    p.drawEllipse(r);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.85f), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles in sixteenths of a degree, anticlockwise, so the negative start turns the
    // 100 degree arc clockwise.
    p.drawArc(r, -schritt_ * 10 * 16, 100 * 16);
}

QString SUpdateTexte::groesse(long long bytes) {
    return QString::asprintf("%.1f MB", static_cast<double>(bytes) / 1048576.0);
}

int SUpdateTexte::prozent(double anteil) {
    // 0.29 * 100.0 is slightly below 29 in binary, so the cast gives 28.
    return static_cast<int>(anteil * 100.0);
}

QString SUpdateTexte::uhrzeit(const QTime& zeit) {
    const QLocale ort = QLocale::system();
    QString format = ort.timeFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("ss"))) {
        const int m = format.indexOf(QLatin1String("mm"));
        // Seconds go right behind the minutes, so a day-half marker stays last: "h:mm AP" becomes
        // "h:mm:ss AP".
        if (m >= 0) format.insert(m + 2, QLatin1String(":ss"));
    }
    return ort.toString(zeit, format);
}
