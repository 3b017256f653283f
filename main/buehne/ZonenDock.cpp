/*
 * Shows two values that arrive by different routes. The bar's clock samples the programs' level
 * and compares it with what was last painted. The device volume is pulled by lesen, which stores
 * it in wert_ and lets folgen bring the widgets in line; moving the slider goes the other way,
 * from wert_ to the device. The one-second tick exists only between showEvent and hideEvent.
 */
#include "main/buehne/ZonenDock.h"

#include "main/buehne/BuehneRechnung.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SSchieber.h"
#include "main/panel/SZeichnung.h"
#include "main/steuerung/SoundGeraete.h"
#include "main/steuerung/VozurOrude.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

// The level bar: a track and a fill that follows the loudest program. Its
// clock reads the level up to 30 times a second while there is one and
// repaints only when the fill's width changes by a pixel.
class ZonenDock::Balken : public QWidget {
public:
    explicit Balken(ZonenDock& dock)
        : QWidget(&dock), dock_(dock),
          takt_(new SAnzeigeTakt(this, [this] { return lesen(dock_.pegel()); })) {
        setFixedHeight(5);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    SAnzeigeTakt& takt() const { return *takt_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF spur(0, 0, width(), height());
        p.fillPath(sKapsel(spur), QColor::fromRgbF(1, 1, 1, 0.1f));
        // Remembers the level being painted, because lesen decides against it whether another
        // repaint is due.
        gezeichnet_ = dock_.pegel();
        const QRectF fuell(0, 0, BuehneRechnung::pegelBreite(gezeichnet_, width()), height());
        QPainterPath f = sKapsel(fuell);
        sLeuchten(
            p, f,
            QColor::fromRgbF(SFarbe::glut().redF(), SFarbe::glut().greenF(), SFarbe::glut().blueF(), 0.6f),
            4);
        p.fillPath(f, SFarbe::markeKurz().waagrecht(fuell));
    }

private:
    // The first field tells whether the rounded fill widths differ: 40.2 and 40.4 both round to 40
    // and count as equal, while 40.4 and 40.6 give 40 and 41. The second is true only when the
    // level is zero and zero was also the last level painted, so a bar still showing a fill does
    // not count as empty.
    SAnzeigeTakt::Lesung lesen(float pegel) const {
        const auto px = [this](float v) { return std::lround(BuehneRechnung::pegelBreite(v, width())); };
        return {px(pegel) != px(gezeichnet_), pegel == 0 && gezeichnet_ == 0};
    }
    ZonenDock& dock_;
    SAnzeigeTakt* takt_;
    float gezeichnet_ = 0;
};

ZonenDock::ZonenDock(VozurOrude& regie, ZoneDaten zone, QWidget* eltern)
    : QWidget(eltern), regie_(regie), zone_(std::move(zone)) {
    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(5);
    balken_ = new Balken(*this);
    spalte->addWidget(balken_);

    reihe_ = new QWidget(this);
    auto* r = new QHBoxLayout(reihe_);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(6);
    auto* symbol = new SText({}, 10, QFont::Normal, QColor::fromRgbF(1, 1, 1, 0.5f));
    symbol->setzeSymbol("speaker.wave.2.fill");
    symbol->setFixedWidth(12);
    r->addWidget(symbol);
    // The slider works in 0 to 1 while wert_ holds percent, hence the factor 100 in both
    // directions.
    schieber_ = new SSchieber({[this] { return wert_ / 100; },
                               [this](const double& v) {
                                   // Updates wert_ first so that zahlText below already gives the
                                   // new number; the device receives the unscaled v.
                                   wert_ = 100 * v;
                                   if (zone_.geraet)
                                       regie_.geraete().setzeLautstaerke(*zone_.geraet, true, float(v));
                                   zahl_->setzeText(zahlText());
                               }},
                              {0, 1}, 1.0);
    r->addWidget(schieber_, 1);
    zahl_ = new SText({}, 10, QFont::DemiBold, QColor::fromRgbF(1, 1, 1, 0.7f));
    zahl_->setzeAusrichtung(Qt::AlignRight | Qt::AlignVCenter);
    zahl_->setFixedWidth(24);
    r->addWidget(zahl_);
    spalte->addWidget(reihe_);

    notiz_ = new SText(tq("Lautstärke regelt das Gerät selbst"), 9, QFont::Normal,
                       QColor::fromRgbF(1, 1, 1, 0.45f));
    notiz_->setzeAusrichtung(Qt::AlignCenter);
    spalte->addWidget(notiz_, 0, Qt::AlignHCenter);
    // Must come after all child widgets exist, since folgen uses the row, the note, the number and
    // the slider without null checks.
    lesen();
    // Levels are published while routes run; a new route can set them moving.
    connect(&regie_, &VozurOrude::pegelGeaendert, balken_, [this] { balken_->takt().wecken(); });
    connect(&regie_, &VozurOrude::aktiveWegeGeaendert, balken_, [this] { balken_->takt().wecken(); });
}

// The repeating callback captures this, so it has to be cancelled before the dock is gone. The
// handle is empty if the dock was hidden or never shown.
ZonenDock::~ZonenDock() {
    if (takt_) takt_->abbrechen();
}

void ZonenDock::setzeZone(const ZoneDaten& zone) {
    // Compared before zone_ is overwritten. A change of programs alone needs no new volume
    // reading.
    const bool anderesGeraet = zone.geraet != zone_.geraet;
    zone_ = zone;
    if (anderesGeraet) lesen();
    // The new zone may hold other programs with another level, so the bar's clock is woken in
    // either case.
    balken_->takt().wecken();
}

float ZonenDock::pegel() const {
    float m = 0;
    for (const auto& p : zone_.programme)
        m = std::max(m, regie_.pegelLive(p.id));
    return m;
}

QString ZonenDock::zahlText() const {
    // Cuts off the fraction instead of rounding: 37.9 shows as 37.
    return QString::number(int(wert_));
}

void ZonenDock::lesen() {
    std::optional<float> v;
    if (zone_.geraet) v = regie_.geraete().lautstaerke(*zone_.geraet, true);
    hat_ = v.has_value();
    // Without a readable volume wert_ keeps its last value; the row that shows it is hidden by
    // folgen.
    if (v) wert_ = BuehneRechnung::dockProzent(*v);
    folgen();
}

void ZonenDock::folgen() {
    reihe_->setVisible(hat_);
    notiz_->setVisible(!hat_);
    zahl_->setzeText(zahlText());
    // Read once a second: the slider repaints only when the volume moved.
    if (wert_ != gezeigterWert_) {
        // gezeigterWert_ starts at -1, below the slider's range, so the first volume read normally
        // causes a repaint.
        gezeigterWert_ = wert_;
        schieber_->update();
    }
}

void ZonenDock::showEvent(QShowEvent*) {
    lesen();
    // Starts a tick only if none is running, so repeated show events do not stack up several.
    if (!takt_) takt_ = regie_.zeit().wiederholt(1.0, [this] { lesen(); });
}

void ZonenDock::hideEvent(QHideEvent*) {
    if (takt_) takt_->abbrechen();
    // Emptying the handle is what lets the next showEvent start a new tick.
    takt_.reset();
}
