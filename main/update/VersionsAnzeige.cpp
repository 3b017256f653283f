/*
 * Shows the installed version as a quiet line that becomes a pulsing red badge once there is an
 * offer, and builds the settings card for updates and settings backups. Both follow the updater's
 * `geaendert`: the line changes its look in place, while the card is emptied and built again. The
 * card therefore keeps what must survive a rebuild in members: the list of backups, the open
 * question and the last messages. A restore runs from a row's button through the question to the
 * answer, which does the work and rebuilds the card.
 */
#include "main/update/VersionsAnzeige.h"

#include "main/panel/SFarbe.h"
#include "main/panel/SGlas.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SZeichnung.h"
#include "main/update/SUpdateFenster.h"
#include "main/update/SoundUpdate.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#ifndef KALVERO_VERSION
#define KALVERO_VERSION ""
#endif

namespace {

const QColor rot(255, 59, 48);
const QColor gelb(255, 204, 0);

QColor weiss(double a) {
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(a));
}

} // namespace

// ---- VersionsAnzeige ------------------------------------------------------------

VersionsAnzeige::VersionsAnzeige(SoundUpdate* u, std::optional<QString> meine, QWidget* eltern)
    : QWidget(eltern), u_(u ? *u : SoundUpdate::gemeinsam()) {
    SUpdateFenster::symboleLaden();
    // A version given by the caller is taken as it is. Otherwise "?" counts as unknown and becomes
    // empty, which leaves nothing to show until there is an offer.
    if (meine) {
        meine_ = *meine;
    } else {
        const auto& v = u_.meineVersion();
        meine_ = v == "?" ? QString() : qs(v);
    }
    setCursor(Qt::PointingHandCursor);
    connect(&u_, &SoundUpdate::geaendert, this, [this] { folgen(); });
    folgen();
}

bool VersionsAnzeige::abzeichen() const {
    return u_.info().has_value();
}

// The offer comes before the installed version. An empty result is the sign for hidden:
// visibility, size, painting and clicks all go by it.
QString VersionsAnzeige::text() const {
    if (const auto& i = u_.info()) return tq("Neues Update") + ' ' + qs(i->version);
    if (!meine_.isEmpty()) return tq("Version") + ' ' + meine_;
    return {};
}

// Measuring and painting both take this font, so the heavier badge type cannot outgrow the size
// asked for.
QFont VersionsAnzeige::schrift() const {
    QFont f = font();
    f.setPointSizeF(11);
    f.setWeight(abzeichen() ? QFont::Black : QFont::DemiBold);
    return f;
}

void VersionsAnzeige::folgen() {
    if (abzeichen()) {
        setToolTip(tq("Eine neue Version von Kalvero ist da – deine Einstellungen bleiben unverändert."));
        // The pulse swings between its two looks for as long as the badge shows.
        if (!puls_) {
            // Made only when none exists, so repeated signals do not restart the swing. It goes
            // from 0 to 1 and back within 1800 ms; start and end are equal, so the endless loop
            // has no jump.
            puls_ = new QVariantAnimation(this);
            puls_->setDuration(1800);
            puls_->setKeyValueAt(0, 0.0);
            puls_->setKeyValueAt(0.5, 1.0);
            puls_->setKeyValueAt(1, 0.0);
            puls_->setEasingCurve(QEasingCurve::InOutSine);
            puls_->setLoopCount(-1);
            connect(puls_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
                pulsWert_ = v.toDouble();
                update();
            });
            puls_->start();
        }
    } else {
        setToolTip(meine_.isEmpty() ? QString() : u_.standText());
        if (puls_) {
            // An endless animation would go on repainting. The pointer is cleared at once, as the
            // object is deleted later and the next offer has to make its own.
            puls_->stop();
            puls_->deleteLater();
            puls_ = nullptr;
        }
    }
    setVisible(!text().isEmpty());
    updateGeometry();
    update();
}

QSize VersionsAnzeige::sizeHint() const {
    const QString t = text();
    if (t.isEmpty()) return {0, 0};
    const QFontMetricsF m(schrift());
    if (!abzeichen())
        return QSize(static_cast<int>(std::ceil(m.horizontalAdvance(t))) + 2, static_cast<int>(m.height()));
    // Must match paintEvent: 9 at each end, the symbol, a gap of 5 and the text, then 12 more for
    // 6 pixels of glow on each side. With a text of 100 × 16 that is 9 + 16 + 5 + 100 + 9 + 12 =
    // 151 wide and 16 + 8 + 12 = 36 high.
    const double s = m.height();
    return QSize(static_cast<int>(std::ceil(9 + s + 5 + m.horizontalAdvance(t) + 9)) + 12,
                 static_cast<int>(std::ceil(m.height() + 8)) + 12);
}

void VersionsAnzeige::paintEvent(QPaintEvent*) {
    const QString t = text();
    if (t.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(schrift());
    if (!abzeichen()) {
        p.setPen(weiss(0.55));
        p.drawText(rect(), Qt::AlignCenter, t);
        return;
    }
    const QRectF kapsel = QRectF(rect()).adjusted(6, 6, -6, -6);
    // Glow: red at 30 % with radius 3 … 90 % with radius 10.
    const double radius = 3 + 7 * pulsWert_;
    const double glanz = 0.3 + 0.6 * pulsWert_;
    for (int i = 4; i >= 1; --i) {
        QColor g = rot;
        // Layers from the outside in, each grown by w / 2 per side. At the peak `radius` is 10:
        // the outermost reaches 5 pixels out with alpha 0.9 / 10 = 0.09, the innermost 1.25 with
        // 0.9 / 2.5 = 0.36. All of it stays within the 6 pixels kept free around the capsule.
        g.setAlphaF(static_cast<float>(glanz / (i * 2.5)));
        const double w = radius * i / 4.0;
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(kapsel.adjusted(-w / 2, -w / 2, w / 2, w / 2), kapsel.height() / 2 + w / 2,
                          kapsel.height() / 2 + w / 2);
    }
    QColor f = rot;
    f.setAlphaF(static_cast<float>(0.7 + 0.25 * pulsWert_));
    p.setBrush(f);
    p.drawRoundedRect(kapsel, kapsel.height() / 2, kapsel.height() / 2);
    const double s = QFontMetricsF(schrift()).height();
    const QRectF symbol(kapsel.left() + 9, kapsel.center().y() - s / 2, s, s);
    p.drawImage(symbol,
                sSymbol(QStringLiteral("arrow.down.circle.fill"), s, QBrush(Qt::white), devicePixelRatioF()));
    p.setPen(Qt::white);
    p.drawText(kapsel.adjusted(9 + s + 5, 0, -9, 0), Qt::AlignVCenter | Qt::AlignLeft, t);
}

void VersionsAnzeige::mouseReleaseEvent(QMouseEvent* e) {
    if (!text().isEmpty() && rect().contains(e->position().toPoint())) SUpdateFenster::zeigeUpdate();
}

// ---- UpdateKarte ----------------------------------------------------------------

namespace {

// The settings window's card: a column, spacing 6, inset 14, on the glass.
QVBoxLayout* karte(QVBoxLayout* ziel) {
    auto* innen = new QWidget;
    auto* l = new QVBoxLayout(innen);
    l->setContentsMargins(14, 14, 14, 14);
    l->setSpacing(6);
    ziel->addWidget(sGlas(innen));
    return l;
}

SText* text(const QString& t, double punkte, QFont::Weight g, QColor farbe, bool umbruch = false) {
    auto* s = new SText(t, punkte, g, farbe);
    s->setzeUmbruch(umbruch);
    return s;
}

SKapsel* knopf(const QString& t, std::function<void()> tippen, std::optional<QColor> farbe = std::nullopt) {
    SKapsel::Stil stil;
    stil.punkte = 12;
    stil.gewicht = QFont::Medium;
    if (farbe) {
        QColor c = *farbe;
        c.setAlphaF(0.35f);
        stil.fuellung = c;
        stil.rand = *farbe;
    }
    return new SKapsel(t, {}, stil, std::move(tippen));
}

} // namespace

// Members are initialised in the order the class declares them, so `orte_` has to be declared
// before `sicherungen_`, which is read from it. The list is read here and again after a successful
// restore, not on each rebuild.
UpdateKarte::UpdateKarte(SoundUpdate* u, SoundSicherung::Orte orte, QWidget* eltern)
    : QWidget(eltern), u_(u ? *u : SoundUpdate::gemeinsam()), orte_(std::move(orte)),
      sicherungen_(SoundSicherung::liste(orte_)) {
    spalte_ = new QVBoxLayout(this);
    spalte_->setContentsMargins(0, 0, 0, 0);
    spalte_->setSpacing(12);
    // Rebuilt after the event that changed the updater, so a button never
    // goes away under its own click.
    connect(
        &u_, &SoundUpdate::geaendert, this, [this] { aufbauen(); }, Qt::QueuedConnection);
    aufbauen();
}

// Date and time in local time and the system's short format, then the reason with its hyphens as
// spaces: "vor-update" becomes "vor update".
QString UpdateKarte::zeilenText(const SoundSicherung::Eintrag& e) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(e.zeit.time_since_epoch()).count();
    const QDateTime zeit = QDateTime::fromMSecsSinceEpoch(ms);
    const QLocale ort = QLocale::system();
    QString grund = qs(e.grund);
    grund.replace('-', ' ');
    return ort.toString(zeit.date(), QLocale::ShortFormat) + ' ' +
           ort.toString(zeit.time(), QLocale::ShortFormat) + QStringLiteral(" · ") + grund;
}

void UpdateKarte::aufbauen() {
    sLeeren(spalte_);

    auto* k1 = karte(spalte_);
    k1->addWidget(text(tq("Updates"), 13, QFont::Bold, Qt::white));
    auto* zeile = new QHBoxLayout;
    if (u_.info()) {
        auto* ansehen = knopf(
            tq("Update ansehen"), [] { SUpdateFenster::zeigeUpdate(); }, rot);
        ansehen->setObjectName(QStringLiteral("updateAnsehen"));
        zeile->addWidget(ansehen);
    } else {
        auto* stand = text(u_.standText(), 12, QFont::Normal, u_.suchFehler() ? gelb : weiss(0.7), true);
        stand->setObjectName(QStringLiteral("stand"));
        zeile->addWidget(stand);
    }
    zeile->addStretch(1);
    zeile->addWidget(knopf(tq("Nach Updates suchen"), [this] { u_.suchen(); }));
    k1->addLayout(zeile);
    k1->addWidget(
        text(tq("Updates tauschen nur das Programm aus. Deine Einstellungen, Profile und Bilder bleiben "
                "unverändert; vorher wird eine Sicherung angelegt."),
             11, QFont::Normal, weiss(0.55), true));
    if (u_.vorigeVersionDa()) {
        auto* zurueck = knopf(tq("Zur vorigen Programmversion zurückkehren"), [this] {
            // A refusal is said here, where the user asked; the card is
            // rebuilt after the click has ended.
            rueckkehrMeldung_ = u_.zurueckZurVorigenVersion();
            QMetaObject::invokeMethod(
                this, [this] { aufbauen(); }, Qt::QueuedConnection);
        });
        zurueck->setObjectName(QStringLiteral("zurueck"));
        k1->addWidget(zurueck, 0, Qt::AlignLeft);
    }
    if (rueckkehrMeldung_) {
        auto* m = text(*rueckkehrMeldung_, 12, QFont::Medium, SFarbe::glut(), true);
        m->setObjectName(QStringLiteral("rueckkehrMeldung"));
        k1->addWidget(m);
    }

    auto* k2 = karte(spalte_);
    k2->addWidget(text(tq("Sicherungen deiner Einstellungen"), 13, QFont::Bold, Qt::white));
    if (sicherungen_.empty())
        k2->addWidget(text(tq("Noch keine Sicherung – die erste entsteht vor dem nächsten Update."), 12,
                           QFont::Normal, weiss(0.6), true));
    for (const auto& e : sicherungen_) {
        auto* r = new QHBoxLayout;
        r->addWidget(text(zeilenText(e), 12, QFont::Normal, Qt::white));
        r->addStretch(1);
        // The button keeps a copy of the entry, since the list it came from is replaced after a
        // restore.
        r->addWidget(knopf(tq("Wiederherstellen"), [this, e] { fragen(e); }));
        k2->addLayout(r);
    }
    if (meldung_) {
        auto* m = text(*meldung_, 12, QFont::Medium, SFarbe::glut(), true);
        m->setObjectName(QStringLiteral("meldung"));
        k2->addWidget(m);
    }
}

// Returns without an answer, as open() does not wait for one. The entry is kept in `frage_` until
// `antworten` takes it.
void UpdateKarte::fragen(const SoundSicherung::Eintrag& e) {
    frage_ = e;
    auto* box = new QMessageBox(QMessageBox::Warning, tq("Diese Sicherung wiederherstellen?"),
                                tq("Diese Sicherung wiederherstellen?"), QMessageBox::NoButton, this);
    box->setInformativeText(tq("Dein jetziger Stand wird vorher selbst gesichert."));
    auto* ja = box->addButton(tq("Ja, wiederherstellen"), QMessageBox::DestructiveRole);
    box->addButton(tq("Abbrechen"), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    dialog_ = box;
    // Whatever closes the dialog ends the question.
    connect(box, &QMessageBox::finished, this, [this, box, ja] {
        // Cleared first, so `antworten` finds no open dialog and does not close this one a second
        // time. An end without a click on `ja` counts as no.
        dialog_ = nullptr;
        antworten(box->clickedButton() == ja);
    });
    box->open();
}

void UpdateKarte::antworten(bool ja) {
    if (dialog_) {
        auto* d = dialog_;
        dialog_ = nullptr;
        // Cut before closing, otherwise the dialog's end would answer the question again with no.
        d->disconnect(this);
        d->close();
    }
    // Taken out before any work, so one question is answered once; a further call finds no entry
    // and restores nothing.
    const auto e = frage_;
    frage_.reset();
    if (ja && e) {
        // A returned text is the reason for a failure and leaves the list alone. After a success
        // the list is read again, because the question promises a backup of the present state,
        // which then belongs in it.
        if (auto fehler = SoundSicherung::wiederherstellen(*e, orte_)) {
            meldung_ = qs(*fehler);
        } else {
            meldung_ = tq("Wiederhergestellt. Bitte Kalvero einmal beenden und neu öffnen.");
            sicherungen_ = SoundSicherung::liste(orte_);
        }
    }
    aufbauen();
}
