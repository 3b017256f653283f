/*
 * Builds the DJ window's top row and keeps it in step with the player model. Clicks and sliders
 * write straight to the model or call it; its change signal leads to folgen(), which reads the
 * state back and sets looks, visibility and recording time. folgen() ends in passen(), which fits
 * the row to the current width and also runs on every resize. The pin is the exception: its state
 * is held here and passed on to the window. The model is kept by reference and must outlive the
 * header.
 */
#include "main/djfenster/DJPlayerKopf.h"

#include "main/djfenster/SDJFensterSymbol.h"
#include "main/djfenster/SDJPlayerFenster.h"
#include "main/djfenster/SDJShowKnopf.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/djwidgets/SDJAnsageKnopf.h"
#include "main/djwidgets/SDJAusgaengeKopf.h"
#include "main/djwidgets/SDJFarbe.h"
#include "main/djwidgets/SDJKnopf.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SFokus.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SSchieber.h"
#include "main/panel/SZeichnung.h"
#include "plattform/desktop/Dateimanager.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The picture is fixed once made, so this suits only symbols whose shape and colour don't depend
// on the model. The label starts without a parent; adding it to a layout gives it one.
QLabel* symbolBild(const QImage& bild) {
    auto* l = new QLabel;
    l->setPixmap(QPixmap::fromImage(bild));
    return l;
}

} // namespace

// A plain button that shows only a symbol.
class DJPlayerKopf::SymbolKnopf : public QWidget {
public:
    explicit SymbolKnopf(std::function<void()> aktion) : aktion_(std::move(aktion)) {
        setFixedSize(20, 20);
        setCursor(Qt::PointingHandCursor);
        sTastenKnopf(this, [this] {
            if (aktion_) aktion_();
        });
    }
    // folgen() calls this on every model change, so an unchanged symbol and colour must not cost a
    // repaint.
    void setze(const QString& symbol, const QColor& farbe) {
        if (symbol == symbol_ && farbe == farbe_) return;
        symbol_ = symbol;
        farbe_ = farbe;
        update();
    }
    const QString& symbol() const { return symbol_; }
    const QColor& farbe() const { return farbe_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The 13-point symbol sits centred in the fixed 20-point square: 3.5 + 13 + 3.5 = 20.
        p.drawImage(QRectF(3.5, 3.5, 13, 13), SDJFensterSymbol::bild(symbol_, 13, farbe_));
        if (sFokusSichtbar(*this)) sFokusRing(p, sKontinuierlich(QRectF(rect()).adjusted(1, 1, -1, -1), 5));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The action runs on release and only inside the button, so a press can still be cancelled
        // by dragging off it.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && aktion_) aktion_();
    }

private:
    std::function<void()> aktion_;
    QString symbol_;
    QColor farbe_;
};

// The button of a running recording: a red dot, the time so far and
// "Aufnahme beenden", bordered and tinted red.
class DJPlayerKopf::LaufKnopf : public QWidget {
public:
    explicit LaufKnopf(std::function<void()> aktion) : aktion_(std::move(aktion)) {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        sTastenKnopf(this, [this] { tippe(); });
    }
    // The text decides the button's width, so a new time has to announce a changed size hint as
    // well as repaint. An unchanged second does neither.
    void setzeZeit(const QString& zeit) {
        if (zeit == zeit_) return;
        zeit_ = zeit;
        updateGeometry();
        update();
    }
    const QString& zeit() const { return zeit_; }
    QSize sizeHint() const override {
        // These terms mirror the steps of paintEvent() and must change together with them: margin
        // 10, dot 8, gap 5, time, gap 5, label, margin 10. With a time 30 wide, the time starts at
        // 23 and the label at 23 + 30 + 5 = 58.
        const double b = 10 + 8 + 5 + QFontMetricsF(zeitSchrift()).horizontalAdvance(zeit_) + 5 +
                         QFontMetricsF(sSchrift(11, QFont::Bold)).horizontalAdvance(tq("Aufnahme beenden")) +
                         10;
        return {int(std::ceil(b)), 24};
    }
    void tippe() {
        if (aktion_) aktion_();
    }

protected:
    // With digits of equal width the button keeps its size from second to second and grows only
    // when a digit is added, as from 9:59 to 10:00.
    static QFont zeitSchrift() {
        QFont f = sSchrift(11, QFont::DemiBold);
        f.setFamily(QStringLiteral("monospace"));
        f.setStyleHint(QFont::Monospace);
        return f;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-point inset keeps the 1-point border, which is drawn centred on the path,
        // wholly inside the widget.
        const QPainterPath form = sKontinuierlich(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6);
        p.fillPath(form, SDJFarbe::mit(SDJFarbe::rot(), 0.22));
        p.strokePath(form, QPen(SDJFarbe::mit(SDJFarbe::rot(), 0.6), 1));
        double x = 10;
        const double mitte = height() / 2.0;
        p.setPen(Qt::NoPen);
        p.setBrush(SDJFarbe::rot());
        p.drawEllipse(QRectF(x, mitte - 4, 8, 8));
        x += 8 + 5;
        p.setPen(Qt::white);
        p.setFont(zeitSchrift());
        const double zb = QFontMetricsF(zeitSchrift()).horizontalAdvance(zeit_);
        // The extra point leaves room for rounding, so that a fractional text width doesn't clip
        // the last digit.
        p.drawText(QRectF(x, 0, zb + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, zeit_);
        x += zb + 5;
        p.setFont(sSchrift(11, QFont::Bold));
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   tq("Aufnahme beenden"));
        if (sFokusSichtbar(*this)) sFokusRing(p, sKontinuierlich(QRectF(rect()).adjusted(1, 1, -1, -1), 6));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tippe();
    }

private:
    std::function<void()> aktion_;
    QString zeit_;
};

// One replaceable function shared by all headers. It is looked up at each click, so a replacement
// also takes effect for headers already built; an empty function makes the click do nothing.
std::function<void(const QString&)>& DJPlayerKopf::dateiZeigen() {
    static std::function<void(const QString&)> f = [](const QString& pfad) { Dateimanager::zeigen(pfad); };
    return f;
}

// Minutes are not folded into hours: 75 gives "1:15" and 3725 gives "62:05". Negative input counts
// as 0 and gives "0:00".
QString DJPlayerKopf::dauer(long long sekunden) {
    if (sekunden < 0) sekunden = 0;
    return QString::asprintf("%lld:%02lld", sekunden / 60, sekunden % 60);
}

DJPlayerKopf::DJPlayerKopf(SoundDJPlayer& m, QWidget* eltern) : QWidget(eltern), m_(m) {
    // A missing setting counts as not pinned. The value read here only sets the pin's look; the
    // window is told when the pin is toggled.
    immerOben_ = VorgabenSpeicher::standard().wahrheit("djPlayerOben").value_or(false);
    auto* reihe = new QHBoxLayout(this);
    reihe->setContentsMargins(12, 8, 12, 8);
    reihe->setSpacing(14);

    reihe->addWidget(symbolBild(SDJFensterSymbol::marke(QStringLiteral("opticaldisc.fill"), 20)));
    auto* titel = new SText(tq("DJ-Player"), 17, QFont::Black);
    titel->setzeVerlauf(&SFarbe::marke());
    reihe->addWidget(titel);
    titel_ = titel;

    // Created with an empty look, because colour and glow depend on the state; folgen() fills it
    // in before the constructor ends. The click only changes the model and leaves the look to
    // folgen().
    ki_ = new SDJKnopf({}, [this] { m_.kiDJ = !m_.kiDJ(); });
    ki_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ki_->setToolTip(tq("Der KI-DJ übernimmt: Er legt die Titel der Playlisten auf, erkennt, wann ein Lied "
                       "ausläuft, mixt früh und spielt Effekte wie ein echter DJ ein."));
    // With no offset the shadow becomes an even glow on all sides. The button owns the effect, and
    // folgen() merely switches it on and off.
    auto* schein = new QGraphicsDropShadowEffect(ki_);
    schein->setOffset(0, 0);
    schein->setBlurRadius(20);
    schein->setColor(SDJFarbe::mit(SDJFarbe::orange(), 0.6));
    ki_->setGraphicsEffect(schein);
    reihe->addWidget(ki_);

    auto* eifer = new QVBoxLayout;
    eifer->setSpacing(1);
    eifer->addWidget(new SText(tq("Eifer"), 9, QFont::DemiBold, SDJFarbe::weiss(0.55)));
    auto* eiferReihe = new QHBoxLayout;
    eiferReihe->setSpacing(4);
    eiferReihe->addWidget(new SText(tq("ruhig"), 9, QFont::Normal, SDJFarbe::weiss(0.5)));
    // The slider keeps no value for the header: it reads from and writes to the model through the
    // binding, in the range 0 to 1.
    auto* eiferRegler = new SSchieber(
        SBindung<double>{[this] { return m_.eifer(); }, [this](const double& v) { m_.eifer = v; }},
        SBereich{0, 1}, std::nullopt, SFarbe::markeKurz(), 4);
    // Narrow windows take room from the sliders before the buttons lose their words.
    eiferRegler->setMaximumWidth(110);
    eiferRegler->setMinimumWidth(30);
    eiferReihe->addWidget(eiferRegler);
    eiferReihe->addWidget(new SText(tq("wild"), 9, QFont::Normal, SDJFarbe::weiss(0.5)));
    eifer->addLayout(eiferReihe);
    reihe->addLayout(eifer);

    show_ = new SDJShowKnopf(m_);
    reihe->addWidget(show_);
    reihe->addWidget(new SDJAnsageKnopf(m_));
    // Flexible spaces of at least 6 points.
    reihe->addSpacerItem(new QSpacerItem(6, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));

    reihe->addWidget(new SDJAusgaengeKopf(m_));

    auto* laut = new QWidget;
    laut->setToolTip(tq("Gesamtlautstärke für alle"));
    auto* lautReihe = new QHBoxLayout(laut);
    lautReihe->setContentsMargins(0, 0, 0, 0);
    lautReihe->setSpacing(4);
    lautReihe->addWidget(
        symbolBild(SDJFensterSymbol::bild(QStringLiteral("speaker.wave.2.fill"), 11, SDJFarbe::weiss(0.6))));
    auto* lautRegler = new SSchieber(
        SBindung<double>{[this] { return m_.master(); }, [this](const double& v) { m_.master = v; }},
        SBereich{0, 1}, std::nullopt, SFarbe::markeKurz(), 4);
    lautRegler->setMaximumWidth(70);
    lautRegler->setMinimumWidth(30);
    lautReihe->addWidget(lautRegler);
    reihe->addWidget(laut);
    reihe->addSpacerItem(new QSpacerItem(6, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));

    stopp_ = new SDJKnopf({}, [this] { m_.alleAnhalten(); });
    stopp_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    stopp_->setToolTip(tq("Hält beide Plattenteller an und schaltet den KI-DJ aus."));
    reihe->addWidget(stopp_);

    nadel_ = new SymbolKnopf([this] { nadelUmschalten(); });
    nadel_->setToolTip(tq("Fenster immer im Vordergrund halten (bleibt sichtbar, auch wenn du in anderen "
                          "Programmen arbeitest)"));
    reihe->addWidget(nadel_);

    // Unlike the automatic DJ and stop buttons, this one looks the same in every state, so its
    // look is set once here and folgen() only shows or hides it.
    SDJKnopf::Aussehen auf;
    auf.symbol = QStringLiteral("record.circle");
    auf.text = tq("Mix aufnehmen");
    auf.symbolPunkte = 11;
    auf.textPunkte = 11;
    auf.gewicht = QFont::Bold;
    auf.hoehe = 24;
    auf.innen = 9;
    auf.radius = 6;
    auf.fuellung = SDJFarbe::weiss(0.10);
    auf.rand = SDJFarbe::weiss(0.22);
    aufnehmen_ = new SDJKnopf(auf, [this] { m_.aufnahmeStarten(); });
    aufnehmen_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    aufnehmen_->setToolTip(
        tq("Nimmt den Ton des Players als WAV-Datei auf (Ordner Musik → Kalvero-Mitschnitte)."));
    reihe->addWidget(aufnehmen_);
    SDJKnopf::Aussehen zeig;
    zeig.text = tq("Im Dateimanager zeigen");
    zeig.textPunkte = 10.5;
    zeig.gewicht = QFont::Normal;
    zeig.hoehe = 20;
    zeig.innen = 2;
    zeig.fuellung = Qt::transparent;
    zeig.schrift = SDJFarbe::weiss(0.7);
    // The last recording is asked for at the click, not remembered here, so the button leads to
    // the newest file.
    zeigen_ = new SDJKnopf(zeig, [this] {
        if (const auto& datei = m_.letzteAufnahme(); datei && dateiZeigen())
            dateiZeigen()(QString::fromStdString(datei->string()));
    });
    zeigen_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    reihe->addWidget(zeigen_);
    lauf_ = new LaufKnopf([this] { m_.aufnahmeStoppen(); });
    reihe->addWidget(lauf_);

    // This must stay at the end: folgen() and passen() use the buttons, the title and the layout
    // without null checks, so all of them have to exist before the first call.
    connect(&m_, &SoundDJPlayer::geaendert, this, [this] { folgen(); });
    folgen();
}

QWidget* DJPlayerKopf::nadel() const {
    return nadel_;
}

QWidget* DJPlayerKopf::laufKnopf() const {
    return lauf_;
}

QString DJPlayerKopf::laufZeit() const {
    return lauf_->zeit();
}

// The pin is no part of the model, so no model signal can be relied on to redraw it; folgen() is
// called directly.
void DJPlayerKopf::nadelUmschalten() {
    immerOben_ = !immerOben_;
    SDJPlayerFenster::immerOben(immerOben_);
    folgen();
}

// Rebuilds the complete state from the model on each call instead of tracking what changed, so it
// can be called at any time after construction and in any number.
void DJPlayerKopf::folgen() {
    const bool ki = m_.kiDJ();
    SDJKnopf::Aussehen k;
    k.symbol = QStringLiteral("sparkles");
    k.text = tq("KI-DJ");
    k.symbolPunkte = 13;
    k.textPunkte = 13;
    k.hoehe = 26;
    k.innen = 11;
    k.radius = 6;
    k.fuellung = ki ? SDJFarbe::orange() : SDJFarbe::mit(SDJFarbe::orange(), 0.2);
    k.schrift = ki ? QColor(Qt::white) : SDJFarbe::orange();
    ki_->setze(k);
    ki_->graphicsEffect()->setEnabled(ki);

    SDJKnopf::Aussehen s;
    s.symbol = QStringLiteral("stop.circle.fill");
    s.text = tq("Alles STOPP");
    s.symbolPunkte = 11;
    s.textPunkte = 11;
    s.hoehe = 24;
    s.innen = 9;
    s.radius = 6;
    s.fuellung = SDJFarbe::rot();
    // Still works when dimmed: nothing plays and the automatic DJ is off.
    s.schrift = (m_.spieltIrgendwas() || ki) ? QColor(Qt::white) : SDJFarbe::weiss(0.45);
    stopp_->setze(s);

    nadel_->setze(immerOben_ ? QStringLiteral("pin.fill") : QStringLiteral("pin"),
                  immerOben_ ? SDJFarbe::orange() : SDJFarbe::weiss(0.7));

    // Start and stop buttons exclude each other. The file button needs both an idle recorder and
    // an earlier recording, so it is hidden before the first one.
    const bool laeuft = m_.aufnahmeLaeuft();
    aufnehmen_->setVisible(!laeuft);
    zeigen_->setVisible(!laeuft && m_.letzteAufnahme().has_value());
    lauf_->setVisible(laeuft);
    lauf_->setzeZeit(dauer(m_.aufnahmeSekunden()));
    // Has to come last, since it measures the visibility and size hints that the lines above have
    // just set.
    passen();
}

void DJPlayerKopf::passen() {
    // Buttons keep the width of their words. When the row does not fit (a
    // 1280 px screen, a running recording) the gaps narrow first, then the
    // title gives way to the logo; only a still narrower window shortens the
    // buttons rather than cutting off the row's end.
    const std::initializer_list<QWidget*> knoepfe{ki_, show_->knopf(), stopp_, aufnehmen_, zeigen_};
    // The model refreshes the header many times a second; the row is fitted
    // anew only when a width it depends on has changed.
    std::vector<int> stand{width(), lauf_->isVisibleTo(this)};
    for (QWidget* b : knoepfe) {
        stand.push_back(b->isVisibleTo(this));
        stand.push_back(b->sizeHint().width());
    }
    // While hidden, the time button's width has no bearing on the row and must not cause a new
    // fit.
    if (lauf_->isVisibleTo(this)) stand.push_back(lauf_->sizeHint().width());
    if (stand == gepasst_) return;
    // Stored before the layout is touched, so a further call with the same widths returns at once.
    gepasst_ = std::move(stand);
    for (QWidget* b : knoepfe)
        b->setMinimumWidth(b->sizeHint().width());
    auto* reihe = static_cast<QBoxLayout*>(layout());
    // Each fit starts from the roomiest state, with wide gaps and the title shown. Without this
    // reset a window that grows again would keep the narrow look.
    reihe->setSpacing(14);
    titel_->setVisible(true);
    // The layout caches its minimum size, so it is invalidated before each measurement; otherwise
    // the later tests could miss the step just taken.
    const auto zuBreit = [this, reihe] {
        reihe->invalidate();
        return reihe->minimumSize().width() > width();
    };
    // Each test measures the result of the step before, so the fitting stops as soon as the row
    // fits. If it needs 1050 in a width of 1000 and ten gaps give up 7 each, it needs 980 and the
    // title stays.
    if (zuBreit()) reihe->setSpacing(7);
    if (zuBreit()) titel_->setVisible(false);
    if (zuBreit())
        for (QWidget* b : knoepfe)
            b->setMinimumWidth(0);
}

// A change of height alone costs little, because passen() compares the width and finds nothing
// new.
void DJPlayerKopf::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    passen();
}

void DJPlayerKopf::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(sKontinuierlich(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10), SDJFarbe::weiss(0.06));
}
