/*
 * Moves cards between the panel and windows of their own. auslagern brings an existing window
 * forward, wraps content from a registered builder in a new one, or calls a registered opener; a
 * closing window reports back through abgemeldet. The cards that are out are kept in draussen_ and
 * their windows in fenster_, both keyed by rohwert. Changes to that set are announced with
 * geaendert, on which the wrappers made by huelle swap card and placeholder. Builders and openers
 * must be registered first, as a card without one is silently left where it is.
 */
#include "main/app/SAuslagern.h"

#include "main/einstellungen/SoundSprache.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SGlas.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SRollBalken.h"
#include "main/panel/SZeichnung.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// A detached card's window: dark gradient behind the card; closing it
// brings the card back.
class KartenFenster final : public QWidget {
public:
    KartenFenster(SAuslagern::Karte k, std::function<void(SAuslagern::Karte)> geschlossen)
        : QWidget(nullptr, Qt::Window), karte_(k), geschlossen_(std::move(geschlossen)) {
        // Escape and Ctrl+W close it, as every window but the main one.
        sSchliesstMitTasten(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        sFensterGrund(p, rect());
    }
    void closeEvent(QCloseEvent* e) override {
        // The base class goes first because its verdict counts: a close that is not accepted
        // leaves the card registered as out.
        QWidget::closeEvent(e);
        if (e->isAccepted() && geschlossen_) geschlossen_(karte_);
    }

private:
    SAuslagern::Karte karte_;
    std::function<void(SAuslagern::Karte)> geschlossen_;
};

} // namespace

// These words are the keys of draussen_ and fenster_, so they must stay distinct and must not be
// translated.
std::string_view SAuslagern::rohwert(Karte k) {
    switch (k) {
    case Karte::mischpult:
        return "mischpult";
    case Karte::player:
        return "player";
    case Karte::pult:
        return "pult";
    case Karte::pads:
        return "pads";
    case Karte::klang:
        return "klang";
    }
    return "";
}

// Compares exactly, including case: "pads" finds its card, "Pads" and an empty text find none.
std::optional<SAuslagern::Karte> SAuslagern::ausRohwert(std::string_view text) {
    for (Karte k : alle)
        if (rohwert(k) == text) return k;
    return std::nullopt;
}

// Translated anew on each call, so a caller that keeps the string keeps the language of that
// moment.
std::string SAuslagern::titel(Karte k) {
    switch (k) {
    case Karte::mischpult:
        return T("Programme mischen");
    case Karte::player:
        return T("DJ-Player");
    case Karte::pult:
        return T("DJ-Pult");
    case Karte::pads:
        return T("Sound-Pads");
    case Karte::klang:
        return T("Klang-Anzeige");
    }
    return "";
}

SAuslagern& SAuslagern::gemeinsam() {
    // Created on first use and never deleted, so widgets destroyed late in the shutdown can still
    // reach it.
    static SAuslagern* a = new SAuslagern;
    return *a;
}

QWidget* SAuslagern::fenster(Karte k) const {
    auto it = fenster_.find(std::string(rohwert(k)));
    // The QPointer clears itself when the window is destroyed, so an entry can be present and
    // still give null.
    return it == fenster_.end() ? nullptr : it->second.data();
}

void SAuslagern::auslagern(Karte k) {
    // A card that already has a window is brought forward; its content is not built a second time.
    if (QWidget* w = fenster(k)) {
        w->show();
        w->raise();
        w->activateWindow();
        return;
    }
    switch (k) {
    case Karte::mischpult:
        // Opening width and height, then the smallest size of the content, then whether it sits in
        // a scroll area.
        eigenesFenster(k, 1120, 780, 800, 560, false);
        break;
    case Karte::pult:
        eigenesFenster(k, 660, 700, 560, 360, true);
        break;
    case Karte::pads:
        eigenesFenster(k, 660, 720, 560, 360, true);
        break;
    case Karte::player:
    case Karte::klang:
        // These cards have no content builder here; their opener makes the window, which has to
        // register itself through angemeldet.
        if (auto it = oeffner_.find(k); it != oeffner_.end() && it->second) it->second();
        break;
    }
}

void SAuslagern::eigenesFenster(Karte k, int breite, int hoehe, int minB, int minH, bool scroll) {
    auto bau = inhalt_.find(k);
    // Checked before any window exists, so a missing builder or null content leaves the card in
    // the panel.
    if (bau == inhalt_.end() || !bau->second) return;
    QWidget* inhalt = bau->second();
    if (!inhalt) return;
    auto* w = new KartenFenster(k, [this](Karte karte) { abgemeldet(karte); });
    auto* spalte = new QVBoxLayout(w);
    spalte->setContentsMargins(0, 0, 0, 0);
    // The minimum is set on the content, not the window, so a scrolling window can be made lower
    // than its card. With the 16-pixel margins a 560-wide card needs 592, which fits the opening
    // width of 660.
    inhalt->setMinimumSize(minB, minH);
    if (scroll) {
        auto* rolle = new QScrollArea(w);
        rolle->setWidgetResizable(true);
        rolle->setFrameShape(QFrame::NoFrame);
        // A window lower than its card scrolls, as the panel does.
        rolle->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        rolle->verticalScrollBar()->setStyleSheet(sRollBalkenStil());
        rolle->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Lets the gradient painted by the window show through behind the card.
        rolle->setStyleSheet(QStringLiteral("background: transparent;"));
        auto* huelle = new QWidget;
        auto* innen = new QVBoxLayout(huelle);
        innen->setContentsMargins(16, 16, 16, 16);
        innen->addWidget(inhalt);
        rolle->setWidget(huelle);
        spalte->addWidget(rolle);
    } else {
        spalte->addWidget(inhalt);
    }
    // A function instead of a finished string, so that each call translates the title afresh; k is
    // copied because the function outlives this method.
    sTitelFolgtSprache(*w, [k] { return QString::fromStdString(fensterTitel(k)); });
    w->resize(breite, hoehe);
    // Registered before it is shown: geaendert makes the panel switch to the placeholder before
    // the window appears.
    angemeldet(k, w);
    w->show();
    sImFreienBereich(w);
    w->raise();
    w->activateWindow();
}

void SAuslagern::zurueckholen(Karte k) {
    if (k == Karte::klang) {
        // draussen_ is not changed here; the card counts as out until abgemeldet is called for it.
        if (klangSchliessen_) klangSchliessen_();
        return;
    }
    // For a window built here, close() runs closeEvent at once, and abgemeldet drops both entries
    // before the next line.
    if (QWidget* w = fenster(k)) w->close();
    // Still registered means the window refused to close, so the card stays out.
    if (fenster(k)) return;
    // Covers a card registered without a window. After a normal close there is nothing left to
    // erase, so geaendert is not sent twice.
    if (draussen_.erase(std::string(rohwert(k)))) emit geaendert();
}

void SAuslagern::angemeldet(Karte k, QWidget* w) {
    const std::string r(rohwert(k));
    // A null window is allowed: the card then counts as out, but nachVorn has nothing to raise.
    if (w) fenster_[r] = w;
    draussen_.insert(r);
    emit geaendert();
}

void SAuslagern::abgemeldet(Karte k) {
    const std::string r(rohwert(k));
    fenster_.erase(r);
    draussen_.erase(r);
    emit geaendert();
}

void SAuslagern::nachVorn(Karte k) {
    if (QWidget* w = fenster(k)) {
        w->show();
        w->raise();
        w->activateWindow();
    }
}

void SAuslagern::menueEintraege(QMenu& m) {
    // Walks the fixed card list because the set itself is sorted by key, not in card order.
    for (Karte k : alle) {
        if (!istDraussen(k)) continue;
        m.addAction(QString::fromStdString(fensterTitel(k)), this, [this, k] { nachVorn(k); });
    }
}

QWidget* SAuslagern::huelle(Karte k, QWidget* inhalt, QWidget* eltern) {
    // Card and placeholder share one column; the hidden one takes no room,
    // so a card that is out leaves one line, not a card-sized gap.
    auto* spalte = new QWidget(eltern);
    spalte->setObjectName(QStringLiteral("auslagerHuelle"));
    auto* stapel = new QVBoxLayout(spalte);
    stapel->setContentsMargins(0, 0, 0, 0);
    stapel->setSpacing(0);
    stapel->addWidget(inhalt);

    auto* platz = new SGlasFlaeche;
    platz->setObjectName(QStringLiteral("auslagerPlatzhalter"));
    // Keeps the placeholder from growing taller than its one line needs.
    platz->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* zeile = new QHBoxLayout(platz);
    zeile->setContentsMargins(14, 14, 14, 14);
    zeile->setSpacing(12);
    auto* symbol = new QLabel;
    symbol->setObjectName(QStringLiteral("auslagerSymbol"));
    symbol->setPixmap(QPixmap::fromImage(sSymbolMarke(QStringLiteral("macwindow.on.rectangle"), 22)));
    symbol->setFixedSize(22, 22);
    zeile->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* texte = new QVBoxLayout;
    texte->setSpacing(2);
    auto* name = new SText(QString::fromStdString(titel(k)), 14, QFont::Black);
    name->setzeVerlauf(&SFarbe::marke());
    auto* unter = new SText(
        QString::fromStdString(T("liegt auf dem Schreibtisch – Fenster schließen oder hier zurückholen")), 11,
        QFont::Normal, QColor::fromRgbF(1, 1, 1, 0.6f));
    unter->setzeUmbruch(true);
    texte->addWidget(name);
    texte->addWidget(unter);
    zeile->addLayout(texte, 1);
    SKapsel::Stil st;
    st.punkte = 11;
    st.gewicht = QFont::Black;
    st.innenH = 10;
    st.innenV = 7;
    st.text = Qt::black;
    st.markeFuellung = true;
    auto* knopf = new SKapsel(QString::fromStdString(T("Zurückholen")),
                              QStringLiteral("arrow.down.right.and.arrow.up.left"), st,
                              [k] { gemeinsam().zurueckholen(k); });
    knopf->setObjectName(QStringLiteral("zurueckholen"));
    zeile->addWidget(knopf, 0, Qt::AlignVCenter);
    stapel->addWidget(platz);

    auto folge = [inhalt, platz, k] {
        const bool draussen = gemeinsam().istDraussen(k);
        inhalt->setVisible(!draussen);
        platz->setVisible(draussen);
    };
    // Run once by hand, so a wrapper built while its card is already out starts with the
    // placeholder.
    folge();
    // spalte is the context object, so the connection ends with it. Both captured widgets are its
    // children through the layout and must not be deleted earlier.
    QObject::connect(&gemeinsam(), &SAuslagern::geaendert, spalte, folge);
    return spalte;
}
