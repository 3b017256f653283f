/*
 * Wraps the mixing desk view for three places: a collapsible panel card, an enlarged view that
 * scales with its window, and a fixed-width showcase around the card. The card reads its state
 * through the functions in its Umgebung, and every change runs through aktualisieren(), which
 * derives visibility, dimming and input from two questions: is the card open, and is the desk on.
 * Delegating constructors supply real settings or a new desk, while the others accept ready-made
 * ones.
 */
#include "main/mischpult/DJMischpultKarte.h"

#include "main/mischpult/DJMischpult.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SFokus.h"
#include "main/panel/SKartenRahmen.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SPanelUmgebung.h"
#include "main/panel/SZeichnung.h"
#include "main/steuerung/VozurOrude.h"

#include <QGraphicsOpacityEffect>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

// Returns a reference to one shared function that starts empty, so an assignment through it
// changes the hook itself. It is created on the first call, which avoids depending on static
// initialisation order.
std::function<void()>& DJMischpultKarte::auslagernHaken() {
    static std::function<void()> haken;
    return haken;
}

DJMischpultKarte::DJMischpultKarte(QWidget* eltern)
    : DJMischpultKarte(Umgebung{
                           SPanelVorgaben::gemeinsam().bindung("mischpultEingeklappt", false),
                           [] {
                               // The desk counts as on while at least one stored effect is a DJ
                               // pad; with no effects any_of yields false, so it is off.
                               const auto& e = VozurOrude::gemeinsam().speicher().gesamt.effekte;
                               return std::any_of(e.begin(), e.end(),
                                                  [](const SEffektEinstellung& x) { return x.istDJPad(); });
                           },
                           [](bool an) {
                               // Looked up at each call, so a handler installed after the card was
                               // built still takes effect.
                               if (auto& f = SPanelUmgebung::gemeinsam().pultSchalten) f(an);
                           },
                           auslagernHaken(),
                       },
                       new DJMischpult, eltern) {
    // Only this constructor listens to the stores. A card built from its own Umgebung has to be
    // refreshed through aktualisieren() when its state changes from outside.
    connect(&VozurOrude::gemeinsam(), &VozurOrude::speicherGeaendert, this, &DJMischpultKarte::aktualisieren);
    connect(&SPanelVorgaben::gemeinsam(), &SPanelVorgaben::geaendert, this, [this](const QString& s) {
        if (s == "mischpultEingeklappt") aktualisieren();
    });
}

// The desk must not be null; the layout makes it a child of inhalt_, so it is destroyed with the
// card.
DJMischpultKarte::DJMischpultKarte(Umgebung u, DJMischpult* pult, QWidget* eltern)
    : QWidget(eltern), u_(std::move(u)), pult_(pult) {
    const auto rahmen = SKartenRahmen::bauen(
        *this, tq("DJ-Mischpult"), tq("Zwei laufende Programme im Takt zusammenmischen"), u_.zu,
        [this] { aktualisieren(); }, u_.auslagern);
    auslagernKnopf_ = rahmen.auslagernKnopf;
    auto* stapel = rahmen.stapel;

    inhalt_ = new QWidget;
    auto* il = new QVBoxLayout(inhalt_);
    il->setContentsMargins(0, 0, 0, 0);
    il->addWidget(pult_);
    pult_->setGraphicsEffect(new QGraphicsOpacityEffect(pult_));
    stapel->addWidget(inhalt_);

    // A child of inhalt_ rather than of the desk, so it stays bright and clickable while the desk
    // is dimmed and disabled. It is in no layout, hence the manual placement in aktualisieren().
    einschalten_ = new MixKnopf(
        tq("Mischpult einschalten"), MixKnopf::Symbol::strom, MixKnopf::Stil::gefuellt,
        [this] {
            if (u_.pultSchalten) u_.pultSchalten(true);
            aktualisieren();
        },
        inhalt_);
    einschalten_->setzeTon(QColor::fromRgbF(1.0f, 0.58f, 0.0f));
    einschalten_->setzeSchrift(13, QFont::Black);
    aktualisieren();
}

void DJMischpultKarte::aktualisieren() {
    const bool offen = !u_.zu();
    const bool an = pultAn();
    inhalt_->setVisible(offen);
    // The static cast relies on the constructor's opacity effect still being installed on the
    // desk.
    static_cast<QGraphicsOpacityEffect*>(pult_->graphicsEffect())->setOpacity(an ? 1.0 : 0.42);
    pult_->setAttribute(Qt::WA_TransparentForMouseEvents, !an);
    pult_->setEnabled(an);
    einschalten_->setVisible(offen && !an);
    einschalten_->resize(einschalten_->sizeHint());
    einschalten_->move(inhalt_->width() / 2 - einschalten_->width() / 2,
                       inhalt_->height() / 2 - einschalten_->height() / 2);
    einschalten_->raise();
}

bool DJMischpultKarte::focusNextPrevChild(bool weiter) {
    // The desk replaces a chip when the AI models come and go; from the
    // card's header the focus goes into a desk already in order.
    sTabReihenfolge(this);
    return QWidget::focusNextPrevChild(weiter);
}

void DJMischpultKarte::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    aktualisieren();
}

// --- Large view.

DJMischpultGross::DJMischpultGross(QWidget* eltern) : DJMischpultGross(new DJMischpult, eltern) {}

// The desk must arrive without a parent, because a scene only embeds top-level widgets; the proxy
// then owns it.
DJMischpultGross::DJMischpultGross(DJMischpult* pult, QWidget* eltern) : QWidget(eltern), pult_(pult) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto* szene = new QGraphicsScene(this);
    ansicht_ = new QGraphicsView(szene);
    ansicht_->setFrameShape(QFrame::NoFrame);
    ansicht_->setStyleSheet("background: transparent");
    ansicht_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ansicht_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ansicht_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ansicht_->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                             QPainter::SmoothPixmapTransform);
    pult_->setAttribute(Qt::WA_TranslucentBackground);
    pult_->setFixedWidth(560);
    stellvertreter_ = szene->addWidget(pult_);
    stellvertreter_->setPos(20, 20);
    l->addWidget(ansicht_);
}

// Fits the 560-wide desk plus 20 of margin per side, within 1.0 to 2.4. A width of 1160 gives 1120
// / 560 = 2.0; from 1384 upwards it stays at 2.4.
double DJMischpultGross::skala(double breite) {
    return std::max(std::min((breite - 40) / 560, 2.4), 1.0);
}

void DJMischpultGross::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    skala_ = skala(width());
    // Scaling the proxy leaves the desk's own layout at 560 wide.
    stellvertreter_->setScale(skala_);
    const QSizeF groesse = pult_->sizeHint();
    ansicht_->setSceneRect(0, 0, std::max<double>(width(), 40 + groesse.width() * skala_),
                           std::max<double>(height(), 40 + groesse.height() * skala_));
}

// --- Showcase root.

DJMischpultFoto::DJMischpultFoto(QWidget* eltern) : DJMischpultFoto(new DJMischpultKarte, eltern) {}

DJMischpultFoto::DJMischpultFoto(DJMischpultKarte* karte, QWidget* eltern) : QWidget(eltern), karte_(karte) {
    setFixedWidth(640);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(22, 22, 22, 22);
    l->addWidget(karte_);
    l->addStretch(1);
}

void DJMischpultFoto::paintEvent(QPaintEvent*) {
    QPainter p(this);
    sFensterGrund(p, rect());
}
