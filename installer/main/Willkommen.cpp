/*
 * Builds the welcome step and brings its pieces in with a spring. The first show event records the
 * time, auftritt turns the time since then into the spring's value, and bild hands that value to
 * the pieces and lays out the column again. The checkbox and the flow object keep each other's AI
 * choice in step through signals, and the start button sends the flow on to the install step.
 */
#include "installer/main/Willkommen.h"

#include "installer/main/GrosserKnopf.h"
#include "installer/main/IFarbe.h"
#include "installer/main/InstallerAblauf.h"
#include "installer/main/LogoGross.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <cmath>

namespace {

// The macro only marks the texts for translation and leaves them as they are; iText is applied at
// each use, both for measuring and for painting.
const char* kopfText = QT_TRANSLATE_NOOP("Installer", "KI-Stimmentrennung mitladen (optional, ca. 80 MB)");
const char* hinweisText = QT_TRANSLATE_NOOP(
    "Installer",
    "Für saubere „Stimme weg“-, „Nur Stimme“- und Hall-Funktionen im DJ-Pult. Ohne KI bleibt Kalvero "
    "voll nutzbar, diese Funktionen sind dann nur Näherungen. Später in den Einstellungen ladbar und "
    "entfernbar.");

constexpr int kaestchenBreite = 440;

} // namespace

KiKaestchen::KiKaestchen(InstallerAblauf& a, QWidget* eltern) : QAbstractButton(eltern), a_(a) {
    setCheckable(true);
    // Set before toggled is connected, so taking over the flow's value does not write it back.
    setChecked(a_.kiMitladen());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // The two connections cannot chase each other: toggled is emitted only when the state really
    // changes, and the one below acts only when the two sides differ.
    connect(this, &QAbstractButton::toggled, this, [this](bool an) { a_.setzeKiMitladen(an); });
    connect(&a_, &InstallerAblauf::zustandGeaendert, this, [this] {
        if (isChecked() != a_.kiMitladen()) setChecked(a_.kiMitladen());
    });
    messen();
}

// Works out the two text rectangles that paintEvent draws into. The fonts and wrap flag here must
// match those used there, or the text would no longer fit its rectangles.
void KiKaestchen::messen() {
    const int marke = style()->pixelMetric(QStyle::PM_IndicatorWidth);
    const double links = marke + 8;
    // The texts wrap in what the indicator and its gap of 8 leave over: an indicator 16 wide
    // leaves 440 - 24 = 416. The height of 1000 below is just ample room for measuring.
    const double breite = kaestchenBreite - links;
    const QFontMetricsF k(iSchrift(12, QFont::DemiBold));
    const QFontMetricsF h(iSchrift(10.5, QFont::Normal));
    const QRectF kopf = k.boundingRect(QRectF(0, 0, breite, 1000), Qt::TextWordWrap, iText(kopfText));
    const QRectF text = h.boundingRect(QRectF(0, 0, breite, 1000), Qt::TextWordWrap, iText(hinweisText));
    kopf_ = QRectF(links, 0, breite, kopf.height());
    text_ = QRectF(links, kopf.height() + 2, breite, text.height());
    const double inhaltBreite = links + std::max(kopf.width(), text.width());
    // Shrinks to the wider of the two texts, so the clickable area does not reach far past them,
    // but never exceeds kaestchenBreite.
    resize(int(std::ceil(std::min<double>(kaestchenBreite, inhaltBreite))), int(std::ceil(text_.bottom())));
}

void KiKaestchen::setzeDeckkraft(double d) {
    if (d == deckkraft_) return;
    deckkraft_ = d;
    // While practically invisible the checkbox lets clicks through, so it cannot be toggled before
    // it is seen.
    setAttribute(Qt::WA_TransparentForMouseEvents, d <= 0.01);
    update();
}

void KiKaestchen::paintEvent(QPaintEvent*) {
    if (deckkraft_ <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(deckkraft_);
    QStyleOptionButton o;
    o.initFrom(this);
    const int marke = style()->pixelMetric(QStyle::PM_IndicatorWidth);
    const int markeHoehe = style()->pixelMetric(QStyle::PM_IndicatorHeight);
    // Centred on the heading, not on the whole widget: a heading 16 high and an indicator 14 high
    // give y = 1.
    o.rect = QRect(0, int(kopf_.center().y() - markeHoehe / 2.0), marke, markeHoehe);
    o.state |= isChecked() ? QStyle::State_On : QStyle::State_Off;
    if (isDown()) o.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &o, &p, this);
    p.setFont(iSchrift(12, QFont::DemiBold));
    p.setPen(IFarbe::mit(Qt::white, 0.9));
    p.drawText(kopf_, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, iText(kopfText));
    p.setFont(iSchrift(10.5, QFont::Normal));
    p.setPen(IFarbe::mit(Qt::white, 0.5));
    p.drawText(text_, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, iText(hinweisText));
}

Willkommen::Willkommen(InstallerAblauf& a, QWidget* eltern) : QWidget(eltern), a_(a) {
    logo_ = new LogoGross(120, this);
    titel_ = new Titel(QStringLiteral("KALVERO"), this);
    zeile1_ = new IText(iText("Dein Klang. Jedes Programm. Feuer und Eis."), iSchrift(16, QFont::Medium),
                        IFarbe::mit(Qt::white, 0.8), 0, this);
    zeile2_ =
        new IText(iText("Lautstärke, Equalizer, Effekte und Ausgabegerät – für jedes Programm einzeln."),
                  iSchrift(13, QFont::Normal), IFarbe::mit(Qt::white, 0.55), 0, this);
    kaestchen_ = new KiKaestchen(a_, this);
    start_ = new GrosserKnopf(
        QStringLiteral("Los geht’s"), QStringLiteral("arrow.right"), false,
        [this] { a_.weiter(ISchritt::installieren); }, this);
    fuss_ = new IText(iText("Gebaut mit Qt, PipeWire, libsodium und viel freier Software."),
                      iSchrift(11, QFont::Normal), IFarbe::mit(Qt::white, 0.4), 0, this);
    // Not shown yet, so auftritt gives 0 and the pieces start out transparent.
    bild(IZeit::jetzt());
}

void Willkommen::showEvent(QShowEvent*) {
    // Only the first show starts the entrance; coming back to this step does not replay it.
    if (da_ < 0) da_ = IZeit::jetzt();
    bild(IZeit::jetzt());
}

void Willkommen::resizeEvent(QResizeEvent*) {
    bild(IZeit::jetzt());
}

double Willkommen::auftritt(double t) const {
    if (da_ < 0) return 0;
    // The entrance begins 0.1 s after the first show.
    const double seit = t - da_ - 0.1;
    // From here on the value is exactly 1, so the layout comes to rest without a remainder of the
    // spring.
    if (seit >= 4.0) return 1;
    return IZeit::feder(seit, 1.0, 0.7);
}

void Willkommen::bild(double t) {
    const double f = auftritt(t);
    // Opacity has to stay within 0…1, while the logo's second value and the title's offset use the
    // raw spring value and may overshoot. An f of 1.1 gives 1.07 for the logo and -2 for the
    // title, with opacity held at 1.
    const double sicht = std::clamp(f, 0.0, 1.0);
    logo_->setzeAuftritt(sicht, 0.3 + 0.7 * f);
    titel_->setzeAuftritt(sicht, 1);
    zeile1_->setzeAuftritt(sicht, 1);
    zeile2_->setzeAuftritt(sicht, 1);
    kaestchen_->setzeDeckkraft(sicht);
    start_->setzeDeckkraft(sicht);
    // Text and button heights come from their content at each call, whereas the checkbox brings
    // the height that messen gave it.
    ISpalte::anordnen(
        {
            {nullptr, 20},
            {logo_, 140},
            {titel_, double(titel_->inhalt().height()), 0, 20 * (1 - f)},
            {zeile1_, double(zeile1_->inhalt().height())},
            {zeile2_, double(zeile2_->inhalt().height())},
            {kaestchen_, double(kaestchen_->height()), 8},
            {start_, double(start_->inhalt().height()), 10},
            {nullptr, 8},
            {fuss_, double(fuss_->inhalt().height())},
            {nullptr, 40, -14, 0, false}, // the footer's space below
        },
        QRectF(rect()), 14);
}
