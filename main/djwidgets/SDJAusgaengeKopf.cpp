/*
 * Draws two rows that show the current outputs and opens a menu on each to change them. A click on
 * a row builds its menu through baueMenue; the chosen action calls the routing object aus_, or
 * sets the headphone level on the model directly. The model then reports the changed field, the
 * rows repaint, and painting asks wert for the text again. The widget keeps no copy of a device or
 * level, so changes made elsewhere show up the same way.
 */
#include "main/djwidgets/SDJAusgaengeKopf.h"

#include "main/djplayer/SoundDJPlayer.h"
#include "main/djwidgets/SDJAusgangsRegel.h"
#include "main/djwidgets/SDJFarbe.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/panel/SFokus.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SZeichnung.h"
#include "main/player/SPlayerAusgabe.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>
#include <vector>

namespace {

// The tick is part of the item's text, since the actions are not checkable; the text of a marked
// item therefore differs from the device name.
const QString haken = QString(QChar(0x2713)) + QLatin1Char(' ');

// The title column fits the longer of the two titles in the interface's language.
double titelBreite() {
    const QFontMetricsF f(sSchrift(9.5, QFont::Black));
    return std::ceil(
        std::max({82.0, f.horizontalAdvance(tq("ALLE HÖREN")), f.horizontalAdvance(tq("DJ-KOPFHÖRER"))}));
}

// One row: symbol, title, and the value that opens the menu.
class Zeile : public QWidget {
public:
    Zeile(QString symbol, QString titel, QColor farbe, std::function<QString()> wert,
          std::function<void(QMenu&)> menue)
        : symbol_(std::move(symbol)), titel_(std::move(titel)), farbe_(farbe), wert_(std::move(wert)),
          menue_(std::move(menue)) {
        // The value column gives way in a narrow header (its text is elided).
        setFixedHeight(20);
        // With the title column at its minimum of 82, a row is 156 to 291 pixels wide, and the
        // value column takes 30 to 165 of them. paintEvent and oeffnen use the same offsets, so a
        // change here has to be made there too.
        setMinimumWidth(int(8 + 16 + 6 + titelBreite() + 6 + 30 + 8));
        setMaximumWidth(int(8 + 16 + 6 + titelBreite() + 6 + 165 + 8));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        sTastenKnopf(this, [this] { oeffnen(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(0.5, 0.5, width() - 1, height() - 1);
        const QPainterPath form = sKontinuierlich(r, 5);
        p.fillPath(form, SDJFarbe::mit(farbe_, 0.14));
        p.strokePath(form, QPen(SDJFarbe::mit(farbe_, 0.55), 1));
        double x = 8;
        p.drawImage(QRectF(x + 2.5, 4.5, 11, 11), SDJFarbe::symbol(symbol_, 11, farbe_));
        x += 16 + 6;
        const QFont titel = sSchrift(9.5, QFont::Black);
        p.setFont(titel);
        p.setPen(farbe_);
        const double tb = titelBreite();
        p.drawText(QRectF(x, 0, tb, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(titel).elidedText(titel_, Qt::ElideRight, tb));
        x += tb + 6;
        const QFont wert = sSchrift(11, QFont::DemiBold);
        p.setFont(wert);
        p.setPen(Qt::white);
        const double breite = std::max(0.0, width() - x - 8);
        // The value is fetched on every paint, so a plain update() is enough to show a change.
        p.drawText(QRectF(x, 0, breite, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(wert).elidedText(wert_(), Qt::ElideRight, breite));
        if (sFokusSichtbar(*this)) sFokusRing(p, sKontinuierlich(r.adjusted(1, 1, -1, -1), 5));
    }
    QSize sizeHint() const override { return {maximumWidth(), 20}; }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
        oeffnen();
    }

private:
    void oeffnen() {
        // The menu lives on the stack: exec blocks until it closes, and its actions are destroyed
        // with it.
        QMenu menue(this);
        menue_(menue);
        // The menu opens below the row at the left edge of the value column, x = 118 for a title
        // column of 82.
        menue.exec(mapToGlobal(QPoint(int(8 + 16 + 6 + titelBreite() + 6), height())));
        update();
    }

    QString symbol_, titel_;
    QColor farbe_;
    std::function<QString()> wert_;
    std::function<void(QMenu&)> menue_;
};

QString qs8(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

const std::array<std::pair<const char*, double>, 3>& SDJAusgaengeKopf::stufen() {
    // The titles stay in the source language here; baueMenue translates them each time a menu is
    // filled.
    static const std::array<std::pair<const char*, double>, 3> s{
        {{"Kopfhörer leise", 0.35}, {"Kopfhörer mittel", 0.7}, {"Kopfhörer laut", 1.0}}};
    return s;
}

SDJAusgaengeKopf::SDJAusgaengeKopf(SoundDJPlayer& m, QWidget* eltern) : QWidget(eltern), m_(m), aus_(m) {
    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(3);
    zeilen_[0] = new Zeile(
        QStringLiteral("hifispeaker.2.fill"), tq("ALLE HÖREN"), SDJFarbe::orange(),
        [this] { return wert(0); }, [this](QMenu& menue) { baueMenue(0, menue); });
    zeilen_[0]->setToolTip(tq("Hierüber hört das Publikum die Musik."));
    zeilen_[1] = new Zeile(
        QStringLiteral("headphones"), tq("DJ-KOPFHÖRER"), SDJFarbe::gruen(), [this] { return wert(1); },
        [this](QMenu& menue) { baueMenue(1, menue); });
    zeilen_[1]->setToolTip(tq("Hierüber hört nur der DJ."));
    // The rows are created without a parent; adding them to this widget's layout makes the widget
    // their owner.
    for (auto* z : zeilen_)
        spalte->addWidget(z);
    connect(&m_, &SoundDJPlayer::geaendert, this, [this](SoundDJPlayer::Feld f) {
        using F = SoundDJPlayer::Feld;
        // Other fields do not repaint the rows, so a field that wert comes to depend on has to be
        // added to this list.
        if (f == F::geraete || f == F::geraetUID || f == F::vorhoerUID || f == F::vorhoerLaut ||
            f == F::mixerAlle || f == F::vorhoerDeck)
            for (auto* z : zeilen_)
                z->update();
    });
}

void SDJAusgaengeKopf::showEvent(QShowEvent*) {
    // A device plugged in while the window was closed is offered at once.
    aus_.geraeteAuffrischen();
}

QString SDJAusgaengeKopf::wert(int zeile) const {
    if (zeile == 0) return qs8(aus_.alleName());
    if (m_.demo()) return tq("Externe Kopfhörer");
    // A clash is shown before any device name, so the DJ sees the warning rather than the name of
    // a device everybody hears.
    if (aus_.ausgaengeGleich()) return tq("⚠ gleich wie „Alle“ – anderes wählen");
    // The name of the device pre-listening would use now: the remembered one
    // unless it is the main output, else the first headphone-like name.
    const auto& geraete = m_.geraete();
    const auto haupt = aus_.hauptGeraetUID();
    const auto& gemerkt = m_.vorhoerUID();
    if (!(gemerkt && haupt && *gemerkt == *haupt)) {
        std::vector<const SoundDJPlayer::Geraet*> kandidaten;
        for (const auto& g : geraete)
            if (!haupt || g.uid != *haupt) kandidaten.push_back(&g);
        // A remembered device that is unplugged is not among the candidates; the search by name
        // below then takes over.
        if (gemerkt)
            for (const auto* g : kandidaten)
                if (g->uid == *gemerkt) return qs8(g->name);
        static const std::array<std::string_view, 7> woerter{
            "airpods", "kopfh\xC3\xB6rer", "headphone", "headset", "earbuds", "beats", "ipods"};
        // The outer loop runs over the devices, so the first device in the list that holds any of
        // the words wins, whatever the word's place in the table.
        for (const auto* g : kandidaten)
            for (auto w : woerter)
                if (SDJAusgangsRegel::haelt(g->name, w)) return qs8(g->name);
    }
    return tq("bitte wählen");
}

void SDJAusgaengeKopf::baueMenue(int zeile, QMenu& menue) {
    // The first entry is a disabled action that serves as the menu's heading.
    menue
        .addAction(zeile == 0 ? tq("Alle hören auf (gilt nur im DJ-Player, bis du ihn schließt):")
                              : tq("Nur der DJ hört auf:"))
        ->setEnabled(false);
    // When empty this equals no device's uid, so no device gets the tick; in the first row the
    // system entry is ticked instead.
    const std::optional<std::string> markiert = zeile == 0 ? m_.geraetUID() : m_.vorhoerUID();
    for (const auto& g : m_.geraete()) {
        if (SDJAusgangsRegel::virtuell(g.name)) continue;
        const QString name = qs8(g.name);
        auto* a = menue.addAction(markiert == g.uid ? haken + name : name);
        // The uid identifies the item even when two devices share a name or the text carries a
        // tick.
        a->setData(qs8(g.uid));
        // The action keeps its own copy, because choosing a headphone device refreshes the model's
        // device list while the handler still needs the uid.
        const std::string uid = g.uid;
        if (zeile == 0)
            QObject::connect(a, &QAction::triggered, this, [this, uid] { aus_.alleGeraetWaehlen(uid); });
        else
            QObject::connect(a, &QAction::triggered, this, [this, uid] { aus_.djGeraetWaehlen(uid); });
    }
    menue.addSeparator();
    if (zeile == 0) {
        const auto standard = SPlayerAusgabe::standardGeraet();
        const QString text =
            qs8(mitWert(T("Wie das System (jetzt: %@)"), standard ? standard->name : T("kein Gerät")));
        auto* a = menue.addAction(m_.geraetUID() ? text : haken + text);
        QObject::connect(a, &QAction::triggered, this, [this] { aus_.alleGeraetWaehlen(std::nullopt); });
        return;
    }
    for (const auto& [titel, stufe] : stufen()) {
        const QString text = tq(titel);
        // Levels are floating-point numbers, so they match within 0.01. A level between the steps,
        // such as 0.5, leaves all three without a tick.
        auto* a = menue.addAction(std::fabs(m_.vorhoerLaut() - stufe) < 0.01 ? haken + text : text);
        const double wert = stufe;
        QObject::connect(a, &QAction::triggered, this, [this, wert] { m_.vorhoerLaut = wert; });
    }
}
