/*
 * Keeps the install step's picture in line with the flow object. Both signals from the flow end in
 * uebernehmen, which reads error, share and phase afresh, sets texts and visibility and then has
 * bild stack the pieces in a column. The share signal also feeds the ring directly, because only
 * that signal carries the duration for easing the arc. The first show event starts the run, the
 * retry button starts another.
 */
#include "installer/main/InstallierenSchritt.h"

#include "installer/main/GrosserKnopf.h"
#include "installer/main/IFarbe.h"
#include "installer/main/IZeit.h"
#include "installer/main/InstallerAblauf.h"
#include "installer/main/Ring.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace {

constexpr double zeilenAbstand = 6;
constexpr double symbolGroesse = 15;

// A row is as high as the taller of symbol and text line. Both inhalt and malen use this value; if
// they measured differently, the last rows would run out of the widget.
double zeilenHoehe() {
    return std::max(symbolGroesse, QFontMetricsF(iSchrift(13, QFont::Normal)).height());
}

} // namespace

PhasenListe::PhasenListe(InstallerAblauf& a, QWidget* eltern) : IStueck(eltern), a_(a) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(inhalt());
}

QSize PhasenListe::inhalt() const {
    // Converted to double before the subtraction below, since an unsigned size of 0 minus 1 would
    // wrap round.
    const auto n = double(a_.phasen().size());
    // n rows have n - 1 gaps, and the max keeps an empty list at height 0 instead of -6. Four rows
    // of 17 give 4 * 17 + 3 * 6 = 86.
    return QSize(260, int(std::ceil(n * zeilenHoehe() + std::max(0.0, n - 1) * zeilenAbstand)));
}

void PhasenListe::malen(QPainter& p, const QRectF& r) {
    const double h = zeilenHoehe();
    double y = r.top();
    p.setFont(iSchrift(13, QFont::Normal));
    for (const auto& phase : a_.phasen()) {
        const QRectF symbol(r.left(), y + (h - symbolGroesse) / 2, symbolGroesse, symbolGroesse);
        if (phase.erledigt)
            ISymbol::malen(p, QStringLiteral("checkmark.circle.fill"), symbol, IFarbe::marke(symbol));
        else
            ISymbol::malen(p, QStringLiteral("circle.dotted"), symbol, IFarbe::mit(Qt::white, 0.4));
        p.setPen(IFarbe::mit(Qt::white, phase.erledigt ? 0.9 : 0.55));
        p.drawText(QRectF(symbol.right() + 8, y, r.right() - symbol.right() - 8, h),
                   Qt::AlignLeft | Qt::AlignVCenter, phase.text);
        y += h + zeilenAbstand;
    }
}

InstallierenSchritt::InstallierenSchritt(InstallerAblauf& a, QWidget* eltern) : QWidget(eltern), a_(a) {
    ring_ = new Ring(a_.anteil(), this);
    balken_ = new Pegelbalken(this);
    ueberschrift_ = new IText(QString(), iSchrift(24, QFont::ExtraBold), QColor(Qt::white), 0, this);
    zeile_ = new IText(QString(), iSchrift(14, QFont::DemiBold), IFarbe::mit(Qt::white, 0.75), 0, this);
    liste_ = new PhasenListe(a_, this);
    fehler_ = new IText(QString(), iSchrift(12, QFont::Normal), QColor(Qt::yellow), 520, this);
    // A press while a run is under way changes nothing: the flow starts no
    // second run beside the first.
    nochmal_ = new GrosserKnopf(
        QStringLiteral("Noch einmal versuchen"), QStringLiteral("arrow.clockwise"), false,
        [this] { QTimer::singleShot(0, this, [this] { a_.installieren(); }); }, this);
    connect(&a_, &InstallerAblauf::zustandGeaendert, this, [this] { uebernehmen(); });
    connect(&a_, &InstallerAblauf::anteilGeaendert, this, [this](double x, int ms) {
        ring_->setzeAnteil(x, ms);
        uebernehmen();
    });
    // The texts were created empty, so this first call fills them and hides the error and the
    // retry button unless the flow already holds a failure.
    uebernehmen();
}

QString InstallierenSchritt::fortschrittsZeile(double anteil, const QString& phase) {
    // Cut off, not rounded: 0.999 shows 99, so 100 appears only once the share has reached 1.
    const long prozent = long(std::trunc(anteil * 100));
    return QString::number(prozent) + QStringLiteral(" %  ·  ") + phase;
}

void InstallierenSchritt::showEvent(QShowEvent*) {
    // Started once for as long as this view lives, on a later turn of the
    // event loop, like a task of its own.
    if (gestartet_) return;
    // Set before the timer fires, so a second show event in between queues no second start.
    gestartet_ = true;
    QTimer::singleShot(0, this, [this] { a_.installieren(); });
}

void InstallierenSchritt::resizeEvent(QResizeEvent*) {
    bild(IZeit::jetzt());
}

void InstallierenSchritt::uebernehmen() {
    const bool fehler = a_.fehler().has_value();
    ueberschrift_->setzeText(fehler ? iText("Das hat nicht geklappt") : iText("Kalvero wird installiert"));
    zeile_->setzeText(fortschrittsZeile(a_.anteil(), a_.phase()));
    fehler_->setzeText(a_.fehler().value_or(QString()));
    fehler_->setVisible(fehler);
    nochmal_->setVisible(fehler);
    balken_->setzeRuhig(fehler);
    liste_->resize(liste_->inhalt());
    // Must follow the texts: the column takes its row heights from their current content.
    bild(IZeit::jetzt());
    update();
}

// The time is ignored, as nothing in this layout depends on it; the ring and the bars read the
// clock themselves when they paint.
void InstallierenSchritt::bild(double) {
    std::vector<ISpalte::Eintrag> e = {
        {nullptr, 24},
        {ring_, 190},
        {ueberschrift_, double(ueberschrift_->inhalt().height())},
        {zeile_, double(zeile_->inhalt().height())},
        {liste_, double(liste_->inhalt().height())},
    };
    // Tested on the same condition that makes the two visible in uebernehmen, so while hidden they
    // take no room in the column.
    if (a_.fehler()) {
        e.push_back({fehler_, double(fehler_->inhalt().height())});
        e.push_back({nochmal_, double(nochmal_->inhalt().height())});
    }
    e.push_back({nullptr, 0});
    ISpalte::anordnen(e, QRectF(rect()), 16);
    // The bars sit in the ring's centre.
    const QRect ring = ring_->geometry();
    // QRect::center() rounds down for even sizes, which the + 1 makes up for. A ring 190 wide at x
    // = 0 has its centre at 94, and bars 84 wide land at 94 - 42 + 1 = 53, with 53 free on either
    // side.
    balken_->move(ring.center().x() - balken_->width() / 2 + 1,
                  ring.center().y() - balken_->height() / 2 + 1);
}
