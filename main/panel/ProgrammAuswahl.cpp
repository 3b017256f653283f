/*
 * Lets the user pick programs from a list of installed ones or from desktop files, and hands each
 * pick to a callback. The scan runs on a pool thread and its result comes back through geladen;
 * until then zeigeListe does nothing and a spinner stands in for the list. After that the rows are
 * rebuilt from liste_ whenever the search text or the controller's store changes, so a new
 * favourite gets its mark without further work. Row taps and chosen files both go through waehle.
 * A separate button at the end draws itself with a hover animation and runs one action.
 */
#include "main/panel/ProgrammAuswahl.h"

#include "main/panel/SFarbe.h"
#include "main/panel/SFokus.h"
#include "main/panel/SPanelTeile.h"
#include "main/steuerung/SProgrammDatei.h"
#include "main/steuerung/VozurOrude.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QThreadPool>
#include <QVBoxLayout>

namespace {

// One row: initial, name, and the "added" mark.
class Zeile : public QWidget {
public:
    // The row owns its copy of the program and does not follow later changes. The mark is fixed as
    // well; a change of favourites shows because the list builds new rows.
    Zeile(SInstalliertesProgramm p, bool markiert, std::function<void()> tippen)
        : p_(std::move(p)), markiert_(markiert), tippen_(std::move(tippen)) {
        setFixedHeight(34);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF kreis(8, 5, 24, 24);
        QPainterPath f;
        f.addEllipse(kreis);
        p.fillPath(f, SFarbe::markeKurz().waagrecht(kreis));
        p.setPen(Qt::black);
        p.setFont(sSchrift(12, QFont::Black));
        const QString name = qs(p_.name);
        p.drawText(kreis, Qt::AlignCenter, name.left(1).toUpper());
        p.setFont(sSchrift(13));
        p.setPen(Qt::white);
        // Right edge of the space left for the name. With a width of 400 it starts at 392; a mark
        // text 60 wide takes 332 to 392, its symbol starts at 315, and the name then ends at 308.
        double rechts = width() - 8;
        if (markiert_) {
            const QString t = tq("hinzugefügt");
            p.setFont(sSchrift(11));
            const double b = QFontMetricsF(p.font()).horizontalAdvance(t);
            const QColor gruen(52, 199, 89);
            p.setPen(gruen);
            p.drawText(QRectF(rechts - b, 0, b, height()), Qt::AlignVCenter | Qt::AlignLeft, t);
            const QImage s = sSymbolBild("checkmark.circle.fill", 13, gruen);
            if (!s.isNull()) p.drawImage(QRectF(rechts - b - 17, (height() - 13) / 2.0, 13, 13), s);
            rechts -= b + 24;
            p.setFont(sSchrift(13));
            p.setPen(Qt::white);
        }
        p.drawText(QRectF(42, 0, rechts - 42, height()),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, name);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The callback stays the last step: a pick can change the store, and that signal rebuilds
        // the list this row belongs to.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tippen_();
    }

private:
    SInstalliertesProgramm p_;
    bool markiert_;
    std::function<void()> tippen_;
};

// Spins while the scan runs.
class Warten : public QWidget {
public:
    Warten() : takt_(this) {
        setMinimumHeight(120);
        takt_.setInterval(33);
        connect(&takt_, &QTimer::timeout, this, [this] {
            // Twelve degrees every 33 ms make a full turn in 30 steps, about one second. The
            // remainder keeps the angle below 360.
            winkel_ = (winkel_ + 12) % 360;
            update();
        });
    }

protected:
    // The timer runs only while the spinner is visible, so hiding it in geladen also ends the
    // repaints.
    void showEvent(QShowEvent*) override { takt_.start(); }
    void hideEvent(QHideEvent*) override { takt_.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.7f), 3, Qt::SolidLine, Qt::RoundCap));
        const QRectF r(width() / 2.0 - 12, height() / 2.0 - 12, 24, 24);
        // Qt counts arc angles in sixteenths of a degree and anticlockwise. The negative start
        // makes the arc turn clockwise, and the span of 270 degrees leaves a quarter open, so that
        // the turning can be seen.
        p.drawArc(r, -winkel_ * 16, 270 * 16);
    }

private:
    QTimer takt_;
    int winkel_ = 0;
};

} // namespace

ProgrammAuswahl::ProgrammAuswahl(VozurOrude& regie, Gewaehlt hinzugefuegt, std::function<void()> schliessen,
                                 std::function<std::vector<SInstalliertesProgramm>()> suche, QWidget* eltern)
    : QWidget(eltern), regie_(regie), hinzugefuegt_(std::move(hinzugefuegt)),
      schliessen_(std::move(schliessen)) {
    setFixedWidth(440);
    // Child widgets such as the search field inherit this palette, and paintEvent fills the
    // background with its Window colour.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Text, Qt::white);
    pal.setColor(QPalette::Base, QColor(30, 32, 44));
    pal.setColor(QPalette::Window, QColor(22, 24, 34));
    setPalette(pal);
    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(18, 18, 18, 18);
    spalte->setSpacing(10);

    auto* kopf = new QHBoxLayout;
    auto* titel = new SText(tq("Programm hinzufügen"), 16, QFont::Black);
    titel->setzeVerlauf(&SFarbe::marke());
    kopf->addWidget(titel);
    kopf->addStretch(1);
    auto* fertig = new QPushButton(tq("Fertig"));
    fertig->setDefault(true);
    connect(fertig, &QPushButton::clicked, this, [this] {
        if (schliessen_) schliessen_();
    });
    kopf->addWidget(fertig);
    spalte->addLayout(kopf);

    auto* hinweis =
        new SText(tq("Alle auf diesem Rechner installierten Programme. Antippen = Kalvero merkt es sich als "
                     "Favorit – es erscheint auf der Bühne, auch wenn es gerade nicht läuft, und deine "
                     "Einstellungen gelten ab seinem Start."),
                  11, QFont::Normal, QColor::fromRgbF(1, 1, 1, 0.6f));
    hinweis->setzeUmbruch(true);
    spalte->addWidget(hinweis);

    suchfeld_ = new QLineEdit;
    suchfeld_->setPlaceholderText(tq("Suchen …"));
    // Each change of the text filters the list again; before the scan is done zeigeListe ignores
    // it, and geladen applies the text typed so far.
    connect(suchfeld_, &QLineEdit::textChanged, this, [this] { zeigeListe(); });
    connect(suchfeld_, &QLineEdit::returnPressed, this, [this] {
        if (schliessen_) schliessen_();
    });
    spalte->addWidget(suchfeld_);

    warten_ = new Warten;
    spalte->addWidget(warten_);
    rolle_ = new QScrollArea;
    rolle_->setFixedHeight(300);
    rolle_->setWidgetResizable(true);
    rolle_->setFrameShape(QFrame::NoFrame);
    rolle_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* innen = new QWidget;
    zeilen_ = new QVBoxLayout(innen);
    zeilen_->setContentsMargins(0, 0, 0, 0);
    zeilen_->setSpacing(2);
    rolle_->setWidget(innen);
    rolle_->setStyleSheet("QScrollArea { background: rgba(255,255,255,13); border-radius: 10px; }");
    rolle_->viewport()->setAutoFillBackground(false);
    // setWidget turns this property on for the inner widget, so it has to be switched off after
    // that call. Otherwise the widget would cover the rounded background of the style sheet.
    innen->setAutoFillBackground(false);
    // Stays hidden until geladen swaps it with the spinner.
    rolle_->hide();
    spalte->addWidget(rolle_);

    SKapsel::Stil ls;
    ls.kapsel = false;
    ls.punkte = 11;
    ls.gewicht = QFont::Normal;
    ls.text = SFarbe::eis();
    ls.innenH = 0;
    spalte->addWidget(new SKapsel(tq("Anderes Programm suchen …"), {}, ls, [this] { dateiWaehlen(); }), 0,
                      Qt::AlignLeft);

    // The scan runs in the background; its result comes back to this view
    // on the main thread, or is dropped when the view is gone.
    if (suche) {
        // The view may be closed before the scan ends. The guarded pointer turns null in that
        // case, and the result is dropped.
        QPointer<ProgrammAuswahl> selbst(this);
        // suche is copied into the job and runs off the main thread, so it must not touch widgets
        // or other state that belongs to the main thread.
        QThreadPool::globalInstance()->start([selbst, suche] {
            auto liste = suche();
            // The call is addressed to the application object, because the view itself may no
            // longer exist. It is queued, so the check of the guarded pointer and the use of the
            // view both happen on the main thread, where the view is also destroyed.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [selbst, liste = std::move(liste)]() mutable {
                    if (selbst) selbst->geladen(std::move(liste));
                },
                Qt::QueuedConnection);
        });
    }
    // Rebuilds the rows on any store change, which is how the mark appears after a pick.
    connect(&regie_, &VozurOrude::speicherGeaendert, this, [this] { zeigeListe(); });
}

void ProgrammAuswahl::geladen(std::vector<SInstalliertesProgramm> liste) {
    liste_ = std::move(liste);
    // Has to be cleared before zeigeListe, which returns at once while it is set.
    laedt_ = false;
    warten_->hide();
    rolle_->show();
    zeigeListe();
}

std::vector<SInstalliertesProgramm> ProgrammAuswahl::gefiltert() const {
    return SProgrammSuche::filtern(liste_, suchfeld_->text().toStdString());
}

bool ProgrammAuswahl::markiert(const std::string& id) const {
    return regie_.favorit(id);
}

// The one way out for a pick, from a row or from a file. The list is not touched here; the
// callback has to change the store for a mark to appear.
void ProgrammAuswahl::waehle(const SInstalliertesProgramm& p) {
    if (hinzugefuegt_) hinzugefuegt_(p);
}

void ProgrammAuswahl::zeigeListe() {
    // An empty liste_ would otherwise read as "nothing found" while the scan is still running.
    if (laedt_) return;
    sLeeren(zeilen_);
    const auto g = gefiltert();
    for (const auto& p : g) {
        // The handler takes its own copy of the program, because g is gone by the time the row is
        // tapped.
        auto* z = new Zeile(p, markiert(p.id), [this, p] { waehle(p); });
        zeilen_->addWidget(z);
    }
    // Covers both a search without matches and a scan that found no programs.
    if (g.empty()) {
        auto* leer = new SText(tq("Nichts gefunden."), 12, QFont::Normal, QColor::fromRgbF(1, 1, 1, 0.5f));
        leer->setContentsMargins(20, 20, 20, 20);
        leer->setMinimumHeight(60);
        leer->setzeAusrichtung(Qt::AlignCenter);
        zeilen_->addWidget(leer);
    }
    // Takes up the spare height, so that a few rows stay together at the top instead of spreading
    // over the area.
    zeilen_->addStretch(1);
}

void ProgrammAuswahl::dateiWaehlen() {
    const QStringList pfade = QFileDialog::getOpenFileNames(this, tq("Programm für Kalvero auswählen"),
                                                            "/usr/share/applications", "*.desktop");
    // A cancelled dialog gives an empty list, and nothing is picked.
    dateienGewaehlt(pfade);
}

void ProgrammAuswahl::dateienGewaehlt(const QStringList& pfade) {
    for (const QString& pfad : pfade) {
        const auto p = SProgrammDatei::lies(pfad.toStdString());
        // A file that cannot be read as a program is skipped, and the remaining ones are still
        // added.
        if (!p) continue;
        waehle({p->id, p->name, pfad.toStdString()});
    }
}

void ProgrammAuswahl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
}

void ProgrammAuswahl::keyPressEvent(QKeyEvent* e) {
    // Gets the keys that the focused child has not used up. Without a close callback they go on to
    // the base class like any other key.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && schliessen_) {
        schliessen_();
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---- ProgrammPlusKnopf --------------------------------------------------------------

ProgrammPlusKnopf::ProgrammPlusKnopf(std::function<void()> aktion, QWidget* eltern)
    : QWidget(eltern), aktion_(std::move(aktion)), takt_(this, {&hover_}) {
    // Layouts neither stretch nor squeeze the button, so paintEvent can rely on the margins that
    // sizeHint allows for.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Gives the keyboard the same action as a click.
    sTastenKnopf(this, [this] {
        if (aktion_) aktion_();
    });
    setToolTip(
        tq("Zeigt alle installierten Programme – auch die, die gerade nicht laufen. Antippen legt sie in "
           "deine Liste."));
    setAccessibleName(tq("Programm hinzufügen"));
}

QSize ProgrammPlusKnopf::sizeHint() const {
    // Symbol, gap and label. With a label 120 wide, w is 140; the side padding of 13 each makes a
    // capsule of 166, and the outer margins bring the width to 182. The height is 31 for the
    // capsule plus 16, so 47.
    const double w =
        14 + 6 + QFontMetricsF(sSchrift(12, QFont::DemiBold)).horizontalAdvance(tq("Programm hinzufügen"));
    // Room for the growth, the glow and the shadow.
    return {int(std::ceil(w + 26)) + 16, 7 + 7 + 17 + 16};
}

void ProgrammPlusKnopf::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = hover_.wert();
    // Takes off the margins that sizeHint added: 8 on each side, 6 above and 10 below, where the
    // shadow needs more room. Changing one place means changing the other.
    const QRectF basis = QRectF(rect()).adjusted(8, 6, -8, -10);
    // Moves the centre to the origin, scales and moves back, so the button grows evenly to all
    // sides. At h = 1 a capsule 166 wide gains about 2.5 on the left and on the right, well inside
    // the margin of 8.
    p.translate(basis.center());
    p.scale(1 + 0.03 * h, 1 + 0.03 * h);
    p.translate(-basis.center());
    const QPainterPath form = sKapsel(basis);
    sLeuchten(p, form.translated(0, 3), QColor::fromRgbF(0, 0, 0, 0.35f), 6);
    QColor glut = SFarbe::glut();
    glut.setAlphaF(float(0.25 * h));
    // Saves the glow pass while the button is at rest and the glow would be invisible.
    if (h > 0.01) sLeuchten(p, form, glut, 8);
    p.fillPath(form, QColor(40, 42, 56, 235));
    QLinearGradient v(basis.topLeft(), basis.bottomLeft());
    v.setColorAt(0, QColor::fromRgbF(1, 1, 1, float(0.12 + 0.10 * h)));
    v.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.02f));
    p.fillPath(form, v);
    QLinearGradient rand(basis.topLeft(), basis.bottomRight());
    QColor g = SFarbe::glut(), e = SFarbe::eis();
    g.setAlphaF(0.25f);
    e.setAlphaF(0.4f);
    rand.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.5f));
    rand.setColorAt(0.5, g);
    rand.setColorAt(1, e);
    p.setPen(QPen(QBrush(rand), 1));
    // Inset by half a pixel, so that the pen of width 1 stays within the filled shape.
    p.drawPath(sKapsel(basis.adjusted(0.5, 0.5, -0.5, -0.5)));
    const QImage s = sSymbolMarke("plus.circle.fill", 14);
    if (!s.isNull()) p.drawImage(QRectF(basis.left() + 13, basis.center().y() - 7, 14, 14), s);
    p.setFont(sSchrift(12, QFont::DemiBold));
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.92f));
    // The label starts after the left padding of 13, the symbol of 14 and the gap of 6, the same
    // figures that sizeHint adds up.
    p.drawText(basis.adjusted(13 + 14 + 6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
               tq("Programm hinzufügen"));
    if (sFokusSichtbar(*this)) sFokusRing(p, sKapsel(basis.adjusted(1, 1, -1, -1)));
}

void ProgrammPlusKnopf::mouseReleaseEvent(QMouseEvent* e) {
    // A release outside the button cancels the click, and an empty action is ignored.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && aktion_) aktion_();
}

void ProgrammPlusKnopf::enterEvent(QEnterEvent*) {
    darueber_ = true;
    // Sends hover_ towards 1, and leaveEvent sends it back to 0. paintEvent reads the value in
    // between, and anstossen sets the steps going that move it.
    hover_.feder(1, 0.3, 0.7);
    takt_.anstossen();
}

void ProgrammPlusKnopf::leaveEvent(QEvent*) {
    darueber_ = false;
    hover_.feder(0, 0.3, 0.7);
    takt_.anstossen();
}
