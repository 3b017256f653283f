/*
 * Shows the queued tracks as capsules and, after them, a preview of what the automatic DJ plays
 * next. Clicks and menu actions only call the model; the display changes when the model emits
 * geaendert, which runs folgen(). That compares the queue and its names with the copies kept from
 * the last rebuild and makes new chips only when they differ. A chip knows its track by queue
 * position alone, so the chips, chipListe_, stand_ and namen_ have to be renewed together.
 */
#include "main/djfenster/DJSetlisteLeiste.h"

#include "main/djfenster/SDJFensterSymbol.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/djwidgets/SDJFarbe.h"
#include "main/panel/SFokus.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SZeichnung.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The remove button of a chip: the symbol only.
class Weg : public QWidget {
public:
    explicit Weg(std::function<void()> aktion) : aktion_(std::move(aktion)) {
        setFixedSize(12, 12);
        setCursor(Qt::PointingHandCursor);
        sTastenKnopf(this, [this] { tippe(); });
    }
    void tippe() {
        // An empty std::function would throw when called, hence the test.
        if (aktion_) aktion_();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(QRectF(1, 1, 10, 10),
                    SDJFensterSymbol::bild(QStringLiteral("xmark.circle.fill"), 10, SDJFarbe::weiss(0.5)));
        if (sFokusSichtbar(*this)) {
            QPainterPath ring;
            ring.addEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
            sFokusRing(p, ring);
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Qt sends the release to the widget that was pressed even when the pointer has left it;
        // the test against rect() lets the user cancel by letting go elsewhere.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tippe();
    }

private:
    std::function<void()> aktion_;
};

} // namespace

// One queued track: its name and a remove button on an orange capsule.
class DJSetlisteLeiste::Chip : public QWidget {
public:
    // The position is fixed for the chip's lifetime. It is right only as long as the queue keeps
    // its order, which is why folgen() replaces the chips as soon as the queue changes.
    Chip(DJSetlisteLeiste& l, int position, const QString& name) : l_(l), position_(position) {
        auto* r = new QHBoxLayout(this);
        r->setContentsMargins(8, 3, 8, 3);
        r->setSpacing(4);
        r->addWidget(new SText(name, 11, QFont::DemiBold));
        weg_ = new Weg([this] { l_.m_.vormerkungEntfernen(position_); });
        r->addWidget(weg_);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    Weg* weg() const { return weg_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(sKapsel(QRectF(rect())), SDJFarbe::mit(SDJFarbe::orange(), 0.25));
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        QMenu menue;
        l_.baueMenue(position_, menue);
        menue.exec(e->globalPos());
    }

private:
    DJSetlisteLeiste& l_;
    int position_;
    Weg* weg_;
};

DJSetlisteLeiste::DJSetlisteLeiste(SoundDJPlayer& m, QWidget* eltern) : QWidget(eltern), m_(m) {
    auto* reihe = new QHBoxLayout(this);
    reihe->setContentsMargins(4, 0, 4, 0);
    reihe->setSpacing(6);
    auto* kopf = new SText(tq("Als Nächstes"), 10, QFont::Black, SDJFarbe::orange());
    kopf->setzeSymbol(QStringLiteral("pin.fill"));
    // The pin comes from the DJ window's own symbols.
    SDJFensterSymbol::bild(QStringLiteral("pin.fill"), 1, Qt::white);
    kopfText_ = kopf;
    reihe->addWidget(kopf);
    chips_ = new QHBoxLayout;
    chips_->setSpacing(6);
    reihe->addLayout(chips_);
    // A literal, the same in every language.
    punkt_ = new SText(QStringLiteral("·"), 11, QFont::Normal, SDJFarbe::weiss(0.4));
    reihe->addWidget(punkt_);
    danachTitel_ = new SText(tq("Danach"), 10, QFont::Black, SDJFarbe::weiss(0.55));
    reihe->addWidget(danachTitel_);
    danach_ = new SText({}, 11, QFont::Normal, SDJFarbe::weiss(0.75));
    // With the Ignored policy a long preview does not widen the bar: the label takes whatever
    // width the stretch factor 1 leaves it.
    danach_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    reihe->addWidget(danach_, 1);
    // Takes up the free width while the preview is hidden.
    reihe->addStretch(0);
    connect(&m_, &SoundDJPlayer::geaendert, this, [this] { folgen(); });
    folgen();
}

bool DJSetlisteLeiste::da() const {
    return m_.kiDJ() || !m_.vorgemerkt().empty();
}

void DJSetlisteLeiste::folgen() {
    const auto& schlange = m_.vorgemerkt();
    std::vector<QString> namen;
    for (const auto& p : schlange)
        namen.push_back(QString::fromStdString(m_.name(p, p.stem().string())));
    // Names are compared too, since a track's name can change while its path stays. Skipping equal
    // states keeps the chips alive through unrelated model changes.
    if (schlange != stand_ || namen != namen_) {
        stand_ = schlange;
        namen_ = namen;
        sLeeren(chips_);
        // These pointers belong to the chips just cleared from the layout, so the list must not
        // outlive them.
        chipListe_.clear();
        for (int i = 0; i < int(namen.size()); ++i) {
            auto* c = new Chip(*this, i, namen[std::size_t(i)]);
            chipListe_.push_back(c);
            chips_->addWidget(c);
        }
    }
    kopfText_->setVisible(!schlange.empty());

    // The preview: the set list without the queued tracks it begins with.
    const bool ki = m_.kiDJ();
    std::vector<std::string> folge;
    // Asked for only while the automatic DJ runs; otherwise the sequence stays empty and the whole
    // preview disappears.
    if (ki) folge = m_.setliste(6);
    // With 2 queued tracks and 6 names the preview starts at index 2 and shows four. With 8 queued
    // tracks the start is capped at 6, so nothing is left to show.
    const std::size_t schon = std::min(folge.size(), schlange.size());
    // The dot separates chips from preview, so it needs both: at least one queued track and a
    // sequence longer than the queue.
    punkt_->setVisible(ki && !schlange.empty() && folge.size() > schlange.size());
    QStringList rest;
    for (std::size_t i = schon; i < folge.size(); ++i)
        rest << QString::fromStdString(folge[i]);
    const QString text = rest.join(QStringLiteral("  →  "));
    danachTitel_->setVisible(!rest.isEmpty());
    danach_->setVisible(!rest.isEmpty());
    if (danach_->text() != text) danach_->setzeText(text);
    danach_->setToolTip(text);
    // The signal connection also works while the bar is hidden, so it can bring itself back.
    setVisible(da());
}

void DJSetlisteLeiste::baueMenue(int position, QMenu& menue) {
    // The first chip is already at the front and gets no such action.
    if (position > 0)
        menue.addAction(tq("Ganz nach vorn"), this, [this, position] { m_.vormerkungNachVorn(position); });
    menue.addAction(tq("Aus der Vormerkung entfernen"), this,
                    [this, position] { m_.vormerkungEntfernen(position); });
}

std::vector<QString> DJSetlisteLeiste::chips() const {
    return namen_;
}

bool DJSetlisteLeiste::punkt() const {
    // isHidden() reads the label's own state; isVisible() would also be false whenever the bar or
    // its window is not shown.
    return !punkt_->isHidden();
}

QString DJSetlisteLeiste::danach() const {
    return danach_->isHidden() ? QString() : danach_->text();
}

QWidget* DJSetlisteLeiste::entfernenKnopf(int position) const {
    if (position < 0 || position >= int(chipListe_.size())) return nullptr;
    return chipListe_[std::size_t(position)]->weg();
}
