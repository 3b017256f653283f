/*
 * Draws the tray icon from two observed values, the number of active routes and the icon style,
 * plus a text colour and the path of an SVG. A setter stores its value and emits geaendert(), and
 * whoever shows the icon then asks for it again. SRechnung::menue::waehle decides what to show,
 * from the style, the route count and whether a colour image could be loaded. The picture is then
 * either that image at the chosen opacity or a named symbol in the foreground colour.
 */
#include "main/panel/SoundMenueSymbol.h"

#include "main/einstellungen/SoundOptionen.h"
#include "main/panel/SZeichnung.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

static constexpr double punkte = 18;
static constexpr double dichte = 2;

SoundMenueSymbol::SoundMenueSymbol(QObject* eltern)
    : QObject(eltern), vordergrund_(QGuiApplication::palette().color(QPalette::WindowText)),
      ressource_(standardRessource()) {}

// The observer's callback captures this object, so it has to be withdrawn here; the options must
// therefore outlive this object.
SoundMenueSymbol::~SoundMenueSymbol() {
    if (optionen_) optionen_->vergiss(beobachter_);
}

void SoundMenueSymbol::folge(SoundOptionen& optionen) {
    // A second call drops the earlier observer first, so one subscription exists at a time.
    if (optionen_) optionen_->vergiss(beobachter_);
    optionen_ = &optionen;
    setzeSymbolStil(QString::fromStdString(optionen.symbolStil()));
    beobachter_ = optionen.beobachte([this](SoundOptionen::Feld feld) {
        if (feld == SoundOptionen::Feld::symbolStil)
            setzeSymbolStil(QString::fromStdString(optionen_->symbolStil()));
    });
}

QString SoundMenueSymbol::standardRessource() {
    sSymbolVorhanden(QString()); // makes the compiled-in icons available
    return QStringLiteral(":/symbole/menueleiste.svg");
}

void SoundMenueSymbol::setzeAktiveWege(int anzahl) {
    if (anzahl == aktiveWege_) return;
    aktiveWege_ = anzahl;
    emit geaendert();
}

void SoundMenueSymbol::setzeSymbolStil(const QString& stil) {
    if (stil == symbolStil_) return;
    symbolStil_ = stil;
    emit geaendert();
}

void SoundMenueSymbol::setzeVordergrund(const QColor& farbe) {
    vordergrund_ = farbe;
    emit geaendert();
}

void SoundMenueSymbol::setzeRessource(const QString& pfad) {
    ressource_ = pfad;
    emit geaendert();
}

std::optional<QImage> SoundMenueSymbol::laden(const QString& pfad) {
    if (pfad.isEmpty() || !QFile::exists(pfad)) return std::nullopt;
    QSvgRenderer zeichner(pfad);
    if (!zeichner.isValid()) return std::nullopt;
    const int seite = int(punkte * dichte);
    QImage bild(seite, seite, QImage::Format_ARGB32_Premultiplied);
    bild.fill(Qt::transparent);
    QPainter p(&bild);
    p.setRenderHint(QPainter::Antialiasing);
    zeichner.render(&p, QRectF(0, 0, seite, seite));
    p.end();
    // Set only after painting: until here the painter counts in pixels, 0 to 36. From now on the
    // image measures 18 points.
    bild.setDevicePixelRatio(dichte);
    return bild;
}

SRechnung::menue::Wahl SoundMenueSymbol::wahl() const {
    return SRechnung::menue::waehle(symbolStil_.toStdString(), aktiveWege_, laden(ressource_).has_value());
}

QImage SoundMenueSymbol::bild() const {
    const int seite = int(punkte * dichte);
    QImage ergebnis(seite, seite, QImage::Format_ARGB32_Premultiplied);
    ergebnis.fill(Qt::transparent);
    // Set before the painter opens, unlike in laden(), so the drawing below counts in points.
    ergebnis.setDevicePixelRatio(dichte);
    // Loaded anew on every drawing, as the choice itself.
    const auto farbig = symbolStil_ == QStringLiteral("einfarbig") ? std::nullopt : laden(ressource_);
    const auto w = SRechnung::menue::waehle(symbolStil_.toStdString(), aktiveWege_, farbig.has_value());
    QPainter p(&ergebnis);
    // An empty symbol name stands for the colour image.
    if (w.symbol.empty() && farbig) {
        p.setOpacity(w.deckkraft);
        p.drawImage(QRectF(0, 0, punkte, punkte), *farbig);
    } else {
        p.drawImage(QRectF(0, 0, punkte, punkte),
                    sSymbol(QString::fromStdString(w.symbol), punkte, vordergrund_, dichte));
    }
    return ergebnis;
}

QIcon SoundMenueSymbol::symbol() const {
    QIcon icon(QPixmap::fromImage(bild()));
    // The monochrome symbols follow the tray's colours where it recolours.
    icon.setIsMask(wahl().symbol.size() > 0);
    return icon;
}
