/*
 * Builds a two-column grid of self-painted buttons that start mix techniques and mirror how far
 * the running one has got. A click goes to the mix show that SDJBedienung finds for the model, or
 * to SDJBedienung::fehlt when there is none; it does not light the button itself. The look comes
 * back the other way: geaendert leads to folgen, which builds a fresh Zustand for each button, and
 * a button repaints only if its own differs.
 */
#include "main/djwidgets/SDJTechnikFeld.h"

#include "main/autodj/SDJMixShow.h"
#include "main/autodj/SDJTechnik.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/djwidgets/SDJBedienung.h"
#include "main/djwidgets/SDJFarbe.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SFokus.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SZeichnung.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>

// Carries a fixed technique, or none for the random button, and shows the Zustand pushed in by
// folgen. Only the pressed look is its own.
class SDJTechnikFeld::Knopf : public QWidget {
public:
    Knopf(std::optional<SDJTechnik> t, std::function<void()> aktion)
        : technik(t), aktion_(std::move(aktion)) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Lets the columns get narrower than the titles; paintEvent then shrinks or cuts the text.
        setMinimumWidth(10);
        setFixedHeight(36);
        setCursor(Qt::PointingHandCursor);
        sTastenKnopf(this, [this] {
            if (aktion_) aktion_();
        });
    }
    void setze(const Zustand& z) {
        // folgen sets every button on each mix show change, so an unchanged one must return before
        // it asks for a repaint.
        if (z == z_) return;
        z_ = z;
        setToolTip(z_.hilfe);
        update();
    }
    const Zustand& zustand() const { return z_; }
    // setFixedHeight also sets the minimum height, so the hint follows setzeKnopfHoehe.
    QSize sizeHint() const override { return {100, minimumHeight()}; }

    const std::optional<SDJTechnik> technik;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Dims all that is drawn from here on, up to the focus ring.
        p.setOpacity(z_.deckkraft);
        // The inset is half the widest outline (1.5), so the stroke is not clipped at the widget's
        // edge.
        const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        const QPainterPath form = sKontinuierlich(r, 7);
        p.fillPath(form, SDJFarbe::weiss(0.1));
        if (z_.an) {
            // The bar's least width of 8 could stick out of a very narrow button, hence the min.
            // The gradient is given r, not the bar, so that it does not depend on the progress.
            const QRectF balken(r.left(), r.top(),
                                std::min(r.width(), balkenBreite(r.width(), z_.fortschritt)), r.height());
            p.fillPath(sKontinuierlich(balken, 7), SFarbe::markeKurz().waagrecht(r));
        }
        p.strokePath(form, z_.an ? QPen(SDJFarbe::weiss(0.9), 1.5) : QPen(SDJFarbe::weiss(0.2), 1));
        if (gedrueckt_) p.fillPath(form, SDJFarbe::weiss(0.12));

        // Symbol over title, centred; the title shrinks to 75 % before it is cut.
        const double symbolSeite = 13;
        const QImage bild = SDJFarbe::symbol(z_.symbol, symbolSeite, Qt::white);
        QFont f = sSchrift(9.5, QFont::Black);
        const double platz = r.width() - 6;
        // While the title is too wide, this tries 9, 8.5, 8, 7.5 and last 7.125, which is 75 % of
        // 9.5; what still does not fit is elided below.
        for (double s = 9.5; s > 9.5 * 0.75 && QFontMetricsF(f).horizontalAdvance(z_.titel) > platz; s -= 0.5)
            f = sSchrift(std::max(s - 0.5, 9.5 * 0.75), QFont::Black);
        const QFontMetricsF fm(f);
        const double hoehe = symbolSeite + 2 + fm.height();
        const double oben = r.center().y() - hoehe / 2;
        if (!bild.isNull())
            p.drawImage(QRectF(r.center().x() - symbolSeite / 2, oben, symbolSeite, symbolSeite), bild);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(r.left() + 3, oben + symbolSeite + 2, platz, fm.height()), Qt::AlignCenter,
                   fm.elidedText(z_.titel, Qt::ElideRight, platz));
        if (sFokusSichtbar(*this)) {
            // The ring stays at full strength even on a faint button, which can still be focused
            // and clicked.
            p.setOpacity(1);
            sFokusRing(p, sKontinuierlich(r.adjusted(1, 1, -1, -1), 7));
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
        gedrueckt_ = true;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Only a press that began on this button counts. Letting go outside it ends the pressed
        // look without running the action.
        if (e->button() != Qt::LeftButton || !gedrueckt_) return QWidget::mouseReleaseEvent(e);
        gedrueckt_ = false;
        update();
        if (rect().contains(e->position().toPoint()) && aktion_) aktion_();
    }

private:
    Zustand z_;
    std::function<void()> aktion_;
    bool gedrueckt_ = false;
};

namespace {

// "(%d Schläge)" with the beat count as a whole number.
QString schlaegeText(double schlaege) {
    return QString::fromStdString(T("(%d Schläge)"))
        .replace(QStringLiteral("%d"), QString::number(std::lround(schlaege)));
}

} // namespace

SDJTechnikFeld::SDJTechnikFeld(SoundDJPlayer& m, QWidget* eltern) : QWidget(eltern), m_(m) {
    auto* stapel = new QVBoxLayout(this);
    stapel->setContentsMargins(0, 0, 0, 0);
    stapel->setSpacing(5);
    stapel->addWidget(new SText(tq("MISCH-TECHNIK"), 10, QFont::Black, SDJFarbe::weiss(0.6)), 0,
                      Qt::AlignHCenter);
    auto* gitter = new QGridLayout;
    gitter->setHorizontalSpacing(5);
    gitter->setVerticalSpacing(5);
    gitter->setColumnStretch(0, 1);
    gitter->setColumnStretch(1, 1);
    stapel->addLayout(gitter);

    auto ohneSchicht = [this] { SDJBedienung::fehlt(m_); };
    // The mix show is looked up at each click, not kept, so the buttons follow whatever is there
    // at that moment.
    for (SDJTechnik t : SDJTechniken::allCases())
        knoepfe_.push_back(new Knopf(t, [this, t, ohneSchicht] {
            if (auto* show = SDJBedienung::mixShow(m_))
                show->mixShowUmschalten(t);
            else
                ohneSchicht();
        }));
    knoepfe_.push_back(new Knopf(std::nullopt, [this, ohneSchicht] {
        if (auto* show = SDJBedienung::mixShow(m_))
            show->mixShowZufall();
        else
            ohneSchicht();
    }));
    // Fills the grid row by row: button 5 lands in row 2, column 1. The buttons were made without
    // a parent; the grid already belongs to this widget's layout, so addWidget makes the field
    // their owner.
    for (std::size_t i = 0; i < knoepfe_.size(); ++i)
        gitter->addWidget(knoepfe_[i], int(i / 2), int(i % 2));

    connect(&m_, &SoundDJPlayer::geaendert, this, [this](SoundDJPlayer::Feld f) {
        if (f == SoundDJPlayer::Feld::mixShow || f == SoundDJPlayer::Feld::stemsBereit) folgen();
    });
    folgen();
}

void SDJTechnikFeld::setzeKnopfHoehe(int hoehe) {
    if (hoehe == knopfHoehe_) return;
    knopfHoehe_ = hoehe;
    for (Knopf* k : knoepfe_)
        k->setFixedHeight(hoehe);
    // The owner's layout sees the new height at once.
    layout()->activate();
}

// A button 100 wide shows 50 at half way, but 8 instead of 3 at 0.03, so a technique that has just
// begun is visible.
double SDJTechnikFeld::balkenBreite(double breite, double fortschritt) {
    return std::max(breite * fortschritt, 8.0);
}

// The index is not checked here or in the two methods below: i must lie between 0 and anzahl() -
// 1.
QWidget* SDJTechnikFeld::knopf(int i) const {
    return knoepfe_[std::size_t(i)];
}

const SDJTechnikFeld::Zustand& SDJTechnikFeld::zustand(int i) const {
    return knoepfe_[std::size_t(i)]->zustand();
}

std::optional<SDJTechnik> SDJTechnikFeld::technik(int i) const {
    return knoepfe_[std::size_t(i)]->technik;
}

void SDJTechnikFeld::folgen() {
    const auto& show = m_.mixShow();
    const auto bereit = m_.stemsBereit();
    // One deck with its stems ready is not enough; both must be.
    const bool spuren = bereit[0] && bereit[1];
    for (Knopf* k : knoepfe_) {
        Zustand z;
        if (const auto t = k->technik) {
            z.symbol = QString::fromUtf8(SDJTechniken::symbol(*t).data(),
                                         qsizetype(SDJTechniken::symbol(*t).size()));
            z.titel = QString::fromStdString(SDJTechniken::titel(*t));
            z.hilfe = QString::fromStdString(SDJTechniken::hilfe(*t)) + QStringLiteral(" ") +
                      schlaegeText(SDJTechniken::schlaege(*t));
            z.an = show && show->technik == *t;
            // z.an is true only if show holds a value, so it also guards the access to
            // fortschritt.
            z.fortschritt = z.an ? std::clamp(show->fortschritt, 0.0, 1.0) : 0;
            z.deckkraft = SDJTechniken::brauchtSpuren(*t) && !spuren ? 0.4 : 1;
        } else {
            // The random button keeps the defaults for the rest: not lit, no progress, full
            // opacity.
            z.symbol = QStringLiteral("dice.fill");
            z.titel = tq("Überrasch mich");
            z.hilfe = tq("Nimmt eine Technik, die zuletzt nicht dran war.");
        }
        k->setze(z);
    }
}
