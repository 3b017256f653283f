/*
 * Shows the DJ desk and turns its controls into calls on the mix binding mix_. The widgets are
 * built once by baue; aktualisieren then copies the state of mix_, together with the desk's own
 * choice of kind and length, into them. A click therefore changes mix_ or one of these two
 * choices, and the display follows through a change signal or a direct refresh. Programs,
 * favourites and dialogs come in as functions, so the desk also runs on sources other than the
 * shared controller. The small widgets at the top and MixKnopf just draw what they are given.
 */
#include "main/mischpult/DJMischpult.h"

#include "main/einstellungen/SoundSprache.h"
#include "main/ki/SoundKI.h"
#include "main/mischpult/Plattenteller.h"
#include "main/mischpult/SMixAnbindung.h"
#include "main/panel/ProgrammAuswahl.h"
#include "main/panel/SChip.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SFokus.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SSchieber.h"
#include "main/panel/SZeichnung.h"
#include "main/steuerung/VozurOrude.h"
#include "plattform/desktop/Dateimanager.h"

#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QColor weiss(double a) {
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(a));
}

// Green, yellow and grey are the dot colours tempoZeile chooses from; red marks a recording.
const QColor gruen = QColor::fromRgbF(0.2f, 0.78f, 0.35f);
const QColor gelb = QColor::fromRgbF(1.0f, 0.8f, 0.0f);
const QColor grau = QColor::fromRgbF(0.56f, 0.56f, 0.58f);
const QColor rot = QColor::fromRgbF(1.0f, 0.23f, 0.19f);

// A filled dot of a given diameter.
class Punkt : public QWidget {
public:
    Punkt(double d, QColor farbe, QWidget* eltern = nullptr) : QWidget(eltern), farbe_(farbe) {
        // Rounded up to whole pixels, so a diameter of 6.5 gets a widget of 7 x 7 and the dot
        // fills it.
        setFixedSize(static_cast<int>(std::ceil(d)), static_cast<int>(std::ceil(d)));
    }
    void setzeFarbe(QColor f) {
        farbe_ = f;
        update();
    }
    const QColor& farbe() const { return farbe_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(farbe_);
        p.drawEllipse(QRectF(rect()));
    }

private:
    QColor farbe_;
};

// The channel volume as a thin bar, 70 points wide.
class Balken : public QWidget {
public:
    explicit Balken(QWidget* eltern = nullptr) : QWidget(eltern) { setFixedSize(70, 4); }
    void setze(double wert) {
        // NaN would pass through clamp unchanged, so it is caught first. It counts as 0, as does
        // infinity, while 1.4 becomes 1.
        wert_ = std::isfinite(wert) ? std::clamp(wert, 0.0, 1.0) : 0.0;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF r(rect());
        p.setBrush(weiss(0.15));
        p.drawPath(sKapsel(r));
        if (wert_ > 0) {
            // The fill is at least as wide as it is high, so its round ends keep their shape: 2 %
            // of 70 would be 1.4 wide and is drawn 4 wide. At 0 just the track is drawn.
            const QRectF f(r.left(), r.top(), std::max(r.width() * wert_, r.height()), r.height());
            // The gradient is laid over the whole track and not over the filled part, so a colour
            // keeps its place while the volume changes.
            p.setBrush(SFarbe::markeKurz().waagrecht(r));
            p.drawPath(sKapsel(f));
        }
    }

private:
    double wert_ = 0;
};

QString letter(SMixKanal k) {
    // Takes exactly one byte, which is enough as long as the channel names are plain ASCII
    // letters.
    return QString::fromUtf8(SMixKanaele::buchstabe(k).data(), 1);
}

} // namespace

// A demo symbol wins. Otherwise the icon theme is asked for the id, the id in lower case and the
// name in lower case, and the first hit is used. With no hit the image is null, which the menu
// checks before it sets an icon.
QImage mixProgrammSymbol(const SProgramm& p, int groesse) {
    if (p.demoSymbol) return sSymbolBild(qs(*p.demoSymbol), groesse, Qt::white);
    for (const QString& name : {qs(p.id), qs(p.id).toLower(), qs(p.name).toLower()}) {
        const QIcon i = QIcon::fromTheme(name);
        if (!i.isNull()) return i.pixmap(groesse, groesse).toImage();
    }
    return {};
}

// --- Button.

MixKnopf::MixKnopf(QString text, Symbol symbol, Stil stil, std::function<void()> tippen, QWidget* eltern)
    : QWidget(eltern), text_(std::move(text)), symbol_(symbol), stil_(stil), tippen_(std::move(tippen)),
      ton_(SFarbe::eis()) {
    setCursor(Qt::PointingHandCursor);
    // The keyboard helper gets the same tippe() that a mouse release calls, so both ways run one
    // action.
    sTastenKnopf(this, [this] { tippe(); });
}

void MixKnopf::setze(QString text, Symbol symbol, Stil stil) {
    // aktualisieren calls this on every refresh, mostly with the same values; leaving early saves
    // a new layout and a repaint.
    if (text == text_ && symbol == symbol_ && stil == stil_) return;
    text_ = std::move(text);
    symbol_ = symbol;
    stil_ = stil;
    updateGeometry();
    update();
}

void MixKnopf::setzeSchrift(double punkte, QFont::Weight gewicht) {
    punkte_ = punkte;
    gewicht_ = gewicht;
    // sizeHint is computed from the font, so the layout has to ask for it again.
    updateGeometry();
}

// Adds up words, symbol and padding. In the outlined style at size 11, words 60 wide with a symbol
// need 60 + (11 + 5) + 16 = 92. The symbol's share has to match the one in paintEvent, or the
// content would no longer fit the button.
QSize MixKnopf::sizeHint() const {
    const QFontMetricsF fm(sSchrift(punkte_, gewicht_));
    const double symbol = symbol_ == Symbol::keins ? 0 : punkte_ + 5;
    // The plain style keeps room for the focus ring around its words.
    const double innen = stil_ == Stil::schlicht ? 8 : 16;
    return {static_cast<int>(std::ceil(fm.horizontalAdvance(text_) + symbol + innen)),
            static_cast<int>(std::ceil(std::max(fm.height(), punkte_) + (stil_ == Stil::schlicht ? 2 : 8)))};
}

void MixKnopf::changeEvent(QEvent* e) {
    // Enabling and disabling changes the opacity paintEvent uses.
    if (e->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(e);
}

void MixKnopf::mouseReleaseEvent(QMouseEvent* e) {
    // Acts on release and only inside the button, so a press can be called off by dragging away.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tippe();
}

void MixKnopf::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.4);
    // Moving in by half a pixel puts the 1 pixel border on whole pixels, where it stays sharp.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // With the focus the body draws in from the edge, so the ring stands
    // apart from the fill, which is ice blue like the ring.
    const bool fokus = sFokusSichtbar(*this);
    const QRectF koerper = fokus ? r.adjusted(2.5, 2.5, -2.5, -2.5) : r;
    QColor schrift = Qt::white;
    if (stil_ == Stil::gefuellt) {
        p.setPen(Qt::NoPen);
        p.setBrush(ton_);
        p.drawPath(sKontinuierlich(koerper, 6));
        schrift = Qt::black;
    } else if (stil_ == Stil::umrandet) {
        QColor f = ton_;
        f.setAlphaF(0.18f);
        p.setPen(QPen(weiss(0.18), 1));
        p.setBrush(f);
        p.drawPath(sKontinuierlich(koerper, 6));
        // With the default tone the words are white. Another tone, such as the red of a running
        // recording, colours them in a lighter shade that reads well on its own faint fill.
        schrift = ton_ == SFarbe::eis() ? Qt::white : ton_.lighter(140);
    } else {
        schrift = ton_;
    }
    const QFont f = sSchrift(punkte_, gewicht_);
    const QFontMetricsF fm(f);
    const double symbol = symbol_ == Symbol::keins ? 0 : punkte_ + 5;
    const double breite = fm.horizontalAdvance(text_) + symbol;
    // Symbol and words are centred as one block. With words 60 wide at size 11 the block is 76
    // wide, so in a button of 92 it starts at 46 - 38 = 8.
    double x = r.center().x() - breite / 2;
    const double y = r.center().y();
    if (symbol_ != Symbol::keins) {
        const double s = punkte_;
        const QRectF q(x, y - s / 2, s, s);
        p.setPen(Qt::NoPen);
        p.setBrush(schrift);
        switch (symbol_) {
        case Symbol::play: {
            QPainterPath d;
            d.moveTo(q.left() + s * 0.15, q.top());
            d.lineTo(q.right(), q.center().y());
            d.lineTo(q.left() + s * 0.15, q.bottom());
            d.closeSubpath();
            p.drawPath(d);
            break;
        }
        case Symbol::stop:
            p.drawPath(sKontinuierlich(q.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1), s * 0.15));
            break;
        case Symbol::aufnahme:
            p.setPen(QPen(schrift, 1.2));
            p.setBrush(Qt::NoBrush);
            // Half the pen's width is taken off on each side, so the ring's stroke stays inside
            // the square q.
            p.drawEllipse(q.adjusted(0.6, 0.6, -0.6, -0.6));
            p.setPen(Qt::NoPen);
            p.setBrush(schrift);
            p.drawEllipse(q.adjusted(s * 0.28, s * 0.28, -s * 0.28, -s * 0.28));
            break;
        case Symbol::stopKreis: {
            p.drawEllipse(q);
            // On a filled button the square takes the button's own tone and looks like a hole in
            // the circle; elsewhere it is nearly black.
            p.setBrush(stil_ == Stil::gefuellt ? ton_ : QColor(0, 0, 0, 200));
            p.drawRect(q.adjusted(s * 0.33, s * 0.33, -s * 0.33, -s * 0.33));
            break;
        }
        case Symbol::strom: {
            p.setPen(QPen(schrift, 1.6, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. From 120
            // degrees over 300 degrees the arc ends at 60, which leaves a gap of 60 degrees at the
            // top for the line below.
            p.drawArc(q.adjusted(1, 1, -1, -1), 120 * 16, 300 * 16);
            p.drawLine(QPointF(q.center().x(), q.top()), QPointF(q.center().x(), q.center().y()));
            break;
        }
        case Symbol::keins:
            break;
        }
        x += symbol;
    }
    p.setFont(f);
    p.setPen(schrift);
    // The box is the width of the words plus 2, so rounding does not cut off the last letter.
    p.drawText(QRectF(x, r.top(), breite - symbol + 2, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
    if (fokus) {
        // The ring is drawn last and at full strength, even over a dimmed button.
        p.setOpacity(1);
        sFokusRing(p, sKontinuierlich(r.adjusted(0.5, 0.5, -0.5, -0.5), 6));
    }
}

// --- The desk view.

DJMischpult::DJMischpult(QWidget* eltern)
    : DJMischpult(SMixAnbindung::gemeinsam(),
                  Quellen{
                      [] { return VozurOrude::gemeinsam().sichtbar(); },
                      [] { return VozurOrude::gemeinsam().programme(); },
                      [](const std::string& id) { return VozurOrude::gemeinsam().favorit(id); },
                      [](const std::string&, const std::string& pfad) {
                          VozurOrude::gemeinsam().programmHinzufuegen(pfad);
                      },
                      [](QWidget* ueber) -> std::optional<std::pair<std::string, std::string>> {
                          // The dialog and wahl live on the stack. exec() returns only once the
                          // dialog has ended, so the references held by the two callbacks stay
                          // valid for as long as they are needed.
                          QDialog fenster(ueber ? ueber->window() : nullptr);
                          fenster.setWindowTitle(tq("App für den Kanal wählen"));
                          auto* l = new QVBoxLayout(&fenster);
                          l->setContentsMargins(0, 0, 0, 0);
                          std::optional<std::pair<std::string, std::string>> wahl;
                          l->addWidget(new ProgrammAuswahl(
                              VozurOrude::gemeinsam(),
                              [&wahl, &fenster](const SInstalliertesProgramm& p) {
                                  // An entry without an id closes the dialog but leaves the choice
                                  // empty, which eigeneAppWaehlen treats like a cancel.
                                  if (!p.id.empty()) wahl = std::make_pair(p.id, p.url);
                                  fenster.accept();
                              },
                              [&fenster] { fenster.reject(); }));
                          fenster.exec();
                          return wahl;
                      },
                      [](const std::string& pfad) { Dateimanager::zeigen(qs(pfad)); },
                  },
                  eltern) {
    // The other constructor has built the widgets by now, so these signals find them in place. A
    // desk made through that constructor directly is not connected to the shared controller and
    // refreshes on the signal of its mix binding.
    auto& regie = VozurOrude::gemeinsam();
    connect(&regie, &VozurOrude::programmeGeaendert, this, &DJMischpult::aktualisieren);
    connect(&regie, &VozurOrude::speicherGeaendert, this, &DJMischpult::aktualisieren);
    // The vocal transition's lock follows the AI models' installation.
    connect(&SoundKI::gemeinsam(), &SoundKI::geaendert, this, &DJMischpult::aktualisieren);
}

DJMischpult::DJMischpult(SMixAnbindung& mix, Quellen quellen, QWidget* eltern)
    : QWidget(eltern), mix_(mix), q_(std::move(quellen)) {
    // Has to come first, since aktualisieren uses the widgets without checking for null.
    baue();
    connect(&mix_, &SMixAnbindung::geaendert, this, &DJMischpult::aktualisieren);
    aktualisieren();
}

// Sets up the rows from top to bottom. Texts and visibility that depend on the mix are left empty
// or at a default here and are filled in by aktualisieren. The widgets end up as children of the
// desk through their layouts, so the desk deletes them.
void DJMischpult::baue() {
    auto* stapel = new QVBoxLayout(this);
    stapel->setContentsMargins(10, 10, 10, 10);
    stapel->setSpacing(8);

    // 1. Header.
    auto* kopf = new QHBoxLayout;
    kopf->setSpacing(6);
    auto* titel = new SText(tq("DJ-Mischpult"), 13, QFont::Black);
    titel->setzeSymbol("slider.horizontal.3", true);
    titel->setzeVerlauf(&SFarbe::marke());
    kopf->addWidget(titel);
    kopf->addWidget(
        new SText(tq("Zwei Programme im Takt zusammenmischen"), 10.5, QFont::Normal, weiss(0.55)));
    kopf->addStretch(1);
    zurueck_ = new MixKnopf(tq("Zurücksetzen"), MixKnopf::Symbol::keins, MixKnopf::Stil::schlicht,
                            [this] { mix_.alleLeeren(); });
    zurueck_->setzeTon(weiss(0.7));
    zurueck_->setzeSchrift(11, QFont::Normal);
    kopf->addWidget(zurueck_);
    stapel->addLayout(kopf);

    // 2. Channels.
    auto* reihe = new QHBoxLayout;
    reihe->setSpacing(10);
    // Equal stretch factors give both channels the same width.
    reihe->addWidget(baueSpalte(SMixKanal::a), 1, Qt::AlignTop);
    reihe->addWidget(baueSpalte(SMixKanal::b), 1, Qt::AlignTop);
    stapel->addLayout(reihe);

    // 3. Crossfader and status.
    auto* cfStapel = new QVBoxLayout;
    cfStapel->setSpacing(2);
    // The slider is bound to mix_ by a getter and a setter: dragging writes there, and the
    // position shown is read back from there.
    cf_ = new SSchieber(
        {[this] { return mix_.ausgabe().crossfader; }, [this](const double& x) { mix_.setzeCrossfader(x); }},
        {0, 1}, std::nullopt, SFarbe::markeKurz(), 6);
    cfStapel->addWidget(cf_);
    auto* zeile = new QHBoxLayout;
    zeile->addWidget(new SText("A", 10, QFont::Bold));
    zeile->addStretch(1);
    status_ = new SText({}, 10, QFont::Normal, weiss(0.65));
    zeile->addWidget(status_);
    zeile->addStretch(1);
    zeile->addWidget(new SText("B", 10, QFont::Bold));
    cfStapel->addLayout(zeile);
    stapel->addLayout(cfStapel);

    // 4. Transition kinds.
    arten_ = new QHBoxLayout;
    arten_->setSpacing(5);
    for (SMixArt a : SMixArten::alle) {
        // The kind's enum value is its index in artChips_, here and wherever a chip is looked up.
        artChips_[static_cast<std::size_t>(a)] = artChipBauen(a, false);
        arten_->addWidget(artChips_[static_cast<std::size_t>(a)]);
    }
    arten_->addStretch(1);
    stapel->addLayout(arten_);

    // 5. Length and start.
    auto* start = new QHBoxLayout;
    start->setSpacing(6);
    plan_ =
        new SText(tq("Ablauf: 8 Schläge Stimme frei, 8 Schläge neues Lied einblenden, 4 Schläge Stimme aus"),
                  10.5, QFont::Normal, weiss(0.6));
    start->addWidget(plan_);
    // A widget of its own around the row, because a bare layout cannot be hidden and this row
    // gives way to the plan text for the vocal kind.
    laengenZeile_ = new QWidget;
    auto* lz = new QHBoxLayout(laengenZeile_);
    lz->setContentsMargins(0, 0, 0, 0);
    lz->setSpacing(6);
    lz->addWidget(new SText(tq("Länge:"), 10.5, QFont::Normal, weiss(0.6)));
    SChip::Stil lc;
    lc.schrift = 10;
    lc.gewicht = QFont::Bold;
    lc.rahmen = QSizeF(22, 18);
    lc.textDeckkraft = 1.0;
    for (std::size_t i = 0; i < laengen.size(); ++i) {
        const std::int64_t n = laengen[i];
        laengenChips_[i] = new SChip(
            QString::number(n), n == schlaege_, [this, n] { setzeSchlaege(n); }, lc);
        lz->addWidget(laengenChips_[i]);
    }
    lz->addWidget(new SText(tq("Schläge"), 10, QFont::Normal, weiss(0.5)));
    start->addWidget(laengenZeile_);
    start->addStretch(1);
    start_ = new MixKnopf({}, MixKnopf::Symbol::play, MixKnopf::Stil::gefuellt, [this] {
        // One button starts and cancels. The state is asked at the moment of the click, and kind
        // and length are read then too, so the latest choice counts.
        if (beschaeftigt())
            mix_.abbrechen();
        else
            mix_.starte(art_, schlaege_);
    });
    start->addWidget(start_);
    stapel->addLayout(start);

    // 6. Recording.
    auto* auf = new QHBoxLayout;
    auf->setSpacing(8);
    aufnahme_ = new MixKnopf({}, MixKnopf::Symbol::aufnahme, MixKnopf::Stil::umrandet, [this] {
        // Decided at the click as well, not by the label shown.
        if (mix_.aufnahmeLaeuft())
            mix_.aufnahmeStoppen();
        else
            mix_.aufnahmeStarten();
    });
    aufnahme_->setzeSchrift(11, QFont::DemiBold);
    auf->addWidget(aufnahme_);
    punktRot_ = new Punkt(8, rot);
    auf->addWidget(punktRot_);
    zeit_ = new SText({}, 11, QFont::DemiBold, weiss(0.8));
    auf->addWidget(zeit_);
    datei_ = new SText({}, 10, QFont::Normal, weiss(0.55));
    // The same 220 as in aktualisieren, where the file name is shortened to fit.
    datei_->setMaximumWidth(220);
    auf->addWidget(datei_);
    zeigen_ =
        new MixKnopf(tq("Im Dateimanager zeigen"), MixKnopf::Symbol::keins, MixKnopf::Stil::schlicht, [this] {
            // The file is looked up at the click, so the latest recording is the one shown.
            if (mix_.letzteAufnahme()) q_.dateiZeigen(*mix_.letzteAufnahme());
        });
    zeigen_->setzeTon(weiss(0.75));
    zeigen_->setzeSchrift(10.5, QFont::DemiBold);
    auf->addWidget(zeigen_);
    auf->addStretch(1);
    stapel->addLayout(auf);

    // 7. Message, 8. help.
    meldung_ = new SText({}, 10.5, QFont::Normal, QColor::fromRgbF(1, 0.8f, 0, 0.9f));
    meldung_->setzeUmbruch(true);
    stapel->addWidget(meldung_);
    auto* hilfe = new SText(
        tq("Du wählst die beiden Programme, Kalvero misst das Tempo jedes Kanals, gleicht Tempo und Schläge "
           "von "
           "selbst an (bis etwa 16 % Unterschied, die Tonhöhe bleibt) und legt den Übergang auf den Schlag. "
           "Danach geht das bleibende Lied sanft auf sein eigenes Tempo zurück. Die beiden Programme laufen "
           "dabei "
           "etwa 2 Sekunden später. Der Takt wird nur bei gleichmäßigem Tempo sicher erkannt."),
        10, QFont::Normal, weiss(0.5));
    hilfe->setzeUmbruch(true);
    stapel->addWidget(hilfe);
}

// A locked kind keeps its chip but dims its title.
SChip* DJMischpult::artChipBauen(SMixArt a, bool gesperrt) {
    SChip::Stil chip;
    chip.schrift = 10.5;
    chip.gewicht = QFont::Bold;
    chip.innen = {9, 0, 9, 0};
    chip.textDeckkraft = gesperrt ? 0.4 : 1.0;
    // A locked chip keeps its click handler too: setzeArt then selects the kind as usual.
    auto* c = new SChip(
        tq(std::string(SMixArten::titel(a))), a == art_, [this, a] { setzeArt(a); }, chip);
    c->setFixedHeight(21);
    return c;
}

// Builds one channel's column and notes its changing parts in spalten_, where aktualisieren and
// paintEvent find them. The returned widget has no parent until the caller puts it into a layout.
QWidget* DJMischpult::baueSpalte(SMixKanal k) {
    Spalte& s = spalten_[static_cast<std::size_t>(k)];
    auto* spalte = new QWidget;
    spalte->setObjectName("kanal");
    spalte->setAttribute(Qt::WA_StyledBackground, false);
    auto* reihe = new QHBoxLayout(spalte);
    reihe->setContentsMargins(8, 8, 8, 8);
    reihe->setSpacing(8);
    // The plate starts as that of an empty channel, with the same volume of 0.2 that aktualisieren
    // uses for one.
    s.teller = new Plattenteller({}, false, 0, 0.2);
    reihe->addWidget(s.teller, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    text->addWidget(new SText(tq("Kanal") + " " + letter(k), 10.5, QFont::Black, weiss(0.6)));
    // The button gets a function that fills the menu instead of fixed entries, as the programs to
    // choose from change while the desk is open.
    s.menue = new SMenueKnopf({}, 12, Qt::white, tq("Programm wählen …"),
                              [this, k](QMenu& m) { menueBauen(k, m); });
    text->addWidget(s.menue, 0, Qt::AlignLeft);
    auto* tempo = new QHBoxLayout;
    tempo->setSpacing(4);
    // aktualisieren casts this pointer and s.balken back with static_cast, so they have to stay a
    // Punkt and a Balken.
    s.punkt = new Punkt(6, grau);
    tempo->addWidget(s.punkt);
    s.tempo = new SText("—", 10, QFont::DemiBold, weiss(0.7));
    tempo->addWidget(s.tempo);
    tempo->addStretch(1);
    text->addLayout(tempo);
    s.balken = new Balken;
    text->addWidget(s.balken);
    reihe->addLayout(text, 1);
    return spalte;
}

// Paints the desk's background and the panel behind each channel. The columns have no background
// of their own.
void DJMischpult::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(weiss(0.05));
    p.drawPath(sKontinuierlich(QRectF(rect()), 10));
    p.setBrush(weiss(0.06));
    for (const Spalte& s : spalten_) {
        // The plate's parent is the column, and the column is a direct child of the desk, so its
        // geometry is already in the desk's coordinates. Wrapping either in a further widget would
        // put the panel in the wrong place.
        const QWidget* w = s.teller->parentWidget();
        p.drawPath(sKontinuierlich(QRectF(w->geometry()), 8));
    }
}

// Lets Qt move the focus first. If it finds no further control, a desk that is a window wraps
// around to the other end, while an embedded desk returns false so that the focus can move on to
// its surroundings.
bool DJMischpult::focusNextPrevChild(bool weiter) {
    // The vocal kind's chip is built anew when the AI models come and go.
    const auto stopps = sTabReihenfolge(this);
    if (QWidget::focusNextPrevChild(weiter)) return true;
    // In the detached window the desk is the only thing in its scene: past
    // its last control the chain starts over, as in a window of its own.
    if (!isWindow()) return false;
    // Hidden or disabled stops are passed over, such as the reset button without a running mix or
    // the crossfader during a transition.
    const auto bedienbar = [](QWidget* w) { return w->isVisible() && w->isEnabled(); };
    QWidget* ziel = nullptr;
    if (weiter) {
        const auto it = std::find_if(stopps.begin(), stopps.end(), bedienbar);
        if (it != stopps.end()) ziel = *it;
    } else {
        // Going backwards, the last usable control is the target, so the search starts from the
        // end.
        const auto it = std::find_if(stopps.rbegin(), stopps.rend(), bedienbar);
        if (it != stopps.rend()) ziel = *it;
    }
    if (!ziel) return false;
    ziel->setFocus(weiter ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// Joins the visible programs with the running ones that are not among them, compared by id so that
// none is added twice. Playing programs come first, then the order goes by name: a playing "Zeta"
// stands before a silent "Alpha".
std::vector<SProgramm> DJMischpult::waehlbar() const {
    std::vector<SProgramm> liste = q_.sichtbar();
    for (const auto& p : q_.programme()) {
        if (!p.laeuft()) continue;
        if (std::none_of(liste.begin(), liste.end(), [&](const SProgramm& x) { return x.id == p.id; }))
            liste.push_back(p);
    }
    // Compares code points of the lower-case name, so upper and lower case do not matter and the
    // order does not depend on the locale; a name beginning with "ä" comes after "z".
    auto klein = [](const std::string& s) { return QString::fromStdString(s).toLower().toStdU32String(); };
    // Stable, so programs with equal names keep their order from one refresh to the next as long
    // as the sources do.
    std::stable_sort(liste.begin(), liste.end(), [&](const SProgramm& x, const SProgramm& y) {
        if (x.spielt() != y.spielt()) return x.spielt();
        return klein(x.name) < klein(y.name);
    });
    return liste;
}

// Finds the program behind a channel's stored id: first through mix_, then among the selectable
// programs. The result is empty for an empty channel, but also for a chosen id that neither of
// them knows, so it does not tell whether the channel is taken.
std::optional<SProgramm> DJMischpult::aufgeloest(SMixKanal k) const {
    const auto& eintrag = mix_.kanal[static_cast<std::size_t>(k)];
    if (!eintrag) return std::nullopt;
    if (auto p = mix_.programm(eintrag)) return p;
    for (auto& p : waehlbar())
        if (p.id == *eintrag) return p;
    return std::nullopt;
}

void DJMischpult::menueBauen(SMixKanal k, QMenu& m) {
    // Choosing no id empties the channel.
    m.addAction(tq("— leer —"), this, [this, k] { mix_.waehle(k, std::nullopt); });
    m.addSeparator();
    for (const SProgramm& p : waehlbar()) {
        QString text = qs(p.name);
        if (p.spielt()) text += QStringLiteral("  ♪");
        const QImage symbol = mixProgrammSymbol(p, 16);
        // The action fires after this list is gone, so it keeps its own copy of the id.
        const std::string id = p.id;
        auto* a = m.addAction(text, this, [this, k, id] { mix_.waehle(k, id); });
        if (!symbol.isNull()) a->setIcon(QIcon(QPixmap::fromImage(symbol)));
        // The parts a program offers are listed indented below it and are chosen by their own id,
        // just like a whole program.
        for (const auto& t : mix_.teilAngebote(p)) {
            const std::string tid = t.id;
            m.addAction(QStringLiteral("      ↳ ") + qs(t.name) + QStringLiteral("  ♪"), this,
                        [this, k, tid] { mix_.waehle(k, tid); });
        }
    }
    m.addSeparator();
    m.addAction(tq("Andere App wählen …"), this, [this, k] { eigeneAppWaehlen(k); });
}

void DJMischpult::eigeneAppWaehlen(SMixKanal k) {
    if (!q_.programmWaehlen) return;
    const auto wahl = q_.programmWaehlen(this);
    // A cancelled dialog or an empty id leaves the channel as it was.
    if (!wahl || wahl->first.empty()) return;
    // A program that is not yet a favourite is made one before the channel takes it, so it is
    // registered by the time the selection causes a refresh.
    if (!q_.favorit(wahl->first)) q_.favoritMachen(wahl->first, wahl->second);
    mix_.waehle(k, wahl->first);
}

// The share is shown in whole per cent: 0.42 in phase 2 reads "Übergang läuft 42 % · Stufe 2/3",
// and in phase 0 the stage is left out. Tempo matching is mentioned only while the status is idle,
// since the other cases return first.
QString DJMischpult::statusText(const SMixStatus& s, std::int64_t phase, bool gleichtAn) {
    switch (s.art) {
    case SMixStatus::Art::wartet:
        return tq("wartet auf den Schlag …");
    case SMixStatus::Art::laeuft: {
        QString t = tq("Übergang läuft") + " " + QString::number(std::llround(s.wert * 100)) + " %";
        if (phase > 0) t += " · " + tq("Stufe") + " " + QString::number(phase) + "/3";
        return t;
    }
    case SMixStatus::Art::auslauf:
        return tq("Übergang endet …");
    case SMixStatus::Art::ruhig:
        break;
    }
    return gleichtAn ? tq("Tempo und Schläge werden angeglichen …") : tq("Überblend-Regler");
}

QString DJMischpult::aufnahmeZeit(std::int64_t sekunden) {
    // Minutes are not split into hours: 75 seconds read 1:15 and 3661 seconds read 61:01.
    return QString::asprintf("%d:%02d", static_cast<int>(sekunden / 60), static_cast<int>(sekunden % 60));
}

// The order of the tests matters. An empty channel shows a dash whatever was measured; then comes
// a reliable tempo, so 127.6 reads "128 BPM"; a tempo above 0 that is not reliable is yellow, and
// the rest has no beat.
DJMischpult::TempoZeile DJMischpult::tempoZeile(bool belegt, double bpm, double sicher) {
    if (!belegt) return {grau, QStringLiteral("—")};
    if (tempoSicher(bpm, sicher)) return {gruen, QString::asprintf("%.0f BPM", bpm)};
    if (bpm > 0) return {gelb, tq("Takt unsicher")};
    return {grau, tq("kein Takt")};
}

// Only the vocal kind can be locked, and only while mix_ reports that the AI part is not possible.
bool DJMischpult::gesperrt(SMixArt a) const {
    return a == SMixArt::stimmen && !mix_.kiMoeglich();
}

// Matching the tempo counts as busy before the transition itself has begun, so the button already
// offers to cancel then and the crossfader is out of the user's hands.
bool DJMischpult::beschaeftigt() const {
    return mix_.ausgabe().status != SMixStatus::ruhig() || mix_.gleichtAn();
}

// Only notes the choice for the next start; mix_ hears of it when the start button is pressed.
void DJMischpult::setzeArt(SMixArt a) {
    art_ = a;
    aktualisieren();
}

void DJMischpult::setzeSchlaege(std::int64_t n) {
    schlaege_ = n;
    aktualisieren();
}

// Brings the whole display up to date from the current state. It changes nothing in mix_, so it
// can run at any time after baue and as often as signals arrive.
void DJMischpult::aktualisieren() {
    const SMixAusgabe& aus = mix_.ausgabe();
    zurueck_->setVisible(mix_.laeuft());

    for (SMixKanal k : SMixKanaele::alle) {
        Spalte& s = spalten_[static_cast<std::size_t>(k)];
        const bool belegt = mix_.kanal[static_cast<std::size_t>(k)].has_value();
        const auto p = aufgeloest(k);
        const auto& t = mix_.tempo()[static_cast<std::size_t>(k)];
        // An empty channel has no volume to show. The 0.2 is for its plate, as the bar is hidden
        // in that case.
        const double lautstaerke = belegt ? aus[k].lautstaerke : 0.2;
        // An unreliable tempo is passed to the plate as 0 and not as a doubtful number.
        s.teller->setze(p ? mixProgrammSymbol(*p) : QImage(), p && p->spielt(),
                        tempoSicher(t.bpm, t.sicher) ? t.bpm : 0, lautstaerke);
        // The prompt to choose also appears for a taken channel whose program cannot be resolved.
        s.menue->setzeText(p ? qs(p->name) : tq("Programm wählen …"));
        const TempoZeile z = tempoZeile(belegt, t.bpm, t.sicher);
        static_cast<Punkt*>(s.punkt)->setzeFarbe(z.punkt);
        s.tempo->setzeText(z.text);
        s.balken->setVisible(belegt);
        static_cast<Balken*>(s.balken)->setze(lautstaerke);
    }

    const bool beschaeftigt = this->beschaeftigt();
    cf_->setEnabled(!beschaeftigt);
    // The slider reads its value through the getter from baue, so a repaint is enough to follow a
    // transition that moves the crossfader.
    cf_->update();
    status_->setzeText(statusText(aus.status, aus.phase, mix_.gleichtAn()));

    // The dimmed title is fixed when a chip is made, so the vocal chip is replaced, but only when
    // its lock has changed.
    if (const bool g = gesperrt(SMixArt::stimmen); stimmenGesperrt_ != g) {
        stimmenGesperrt_ = g;
        // A reference into artChips_: the assignment at the end of this block puts the new chip
        // into the array, and the loop after it has to find the new one.
        SChip*& alt = artChips_[static_cast<std::size_t>(SMixArt::stimmen)];
        SChip* neu = artChipBauen(SMixArt::stimmen, g);
        // Asked before the old chip is hidden, since hiding takes the focus away from it.
        const bool fokus = alt->hasFocus();
        // replaceWidget hands back the old layout item, which the caller then owns. Deleting it
        // does not delete the chip.
        delete arten_->replaceWidget(alt, neu);
        if (fokus) {
            // A child added to a visible window stays hidden until it is shown, and a hidden
            // widget does not take the focus at once.
            neu->show();
            neu->setFocus(Qt::OtherFocusReason);
        }
        // The old chip may be the one whose click led here: it goes once the event is done.
        alt->hide();
        alt->deleteLater();
        alt = neu;
    }
    for (SMixArt a : SMixArten::alle) {
        SChip* c = artChips_[static_cast<std::size_t>(a)];
        c->setzeGewaehlt(a == art_);
        QString hilfe = tq(std::string(SMixArten::erklaerung(a)));
        if (gesperrt(a)) hilfe += " " + tq("(ohne KI-Modul nicht möglich)");
        c->setToolTip(hilfe);
        c->setProperty("gesperrt", gesperrt(a));
    }
    const bool stimmen = art_ == SMixArt::stimmen;
    // The vocal kind runs on a fixed plan of 8 + 8 + 4 = 20 beats, so its description stands in
    // place of the length choice.
    plan_->setVisible(stimmen);
    laengenZeile_->setVisible(!stimmen);
    for (std::size_t i = 0; i < laengen.size(); ++i)
        laengenChips_[i]->setzeGewaehlt(laengen[i] == schlaege_);
    if (beschaeftigt) {
        start_->setze(tq("Abbrechen"), MixKnopf::Symbol::stop, MixKnopf::Stil::umrandet);
        // Cancelling has to work even if a channel has been emptied meanwhile, whereas starting
        // needs both channels filled.
        start_->setEnabled(true);
    } else {
        start_->setze(tq("Übergang starten"), MixKnopf::Symbol::play, MixKnopf::Stil::gefuellt);
        start_->setEnabled(mix_.kanal[0].has_value() && mix_.kanal[1].has_value());
    }

    const bool nimmtAuf = mix_.aufnahmeLaeuft();
    if (nimmtAuf) {
        aufnahme_->setze(tq("Aufnahme beenden"), MixKnopf::Symbol::stopKreis, MixKnopf::Stil::umrandet);
        aufnahme_->setzeTon(rot);
        // Stopping is possible without a running mix; starting a recording below is not.
        aufnahme_->setEnabled(true);
        aufnahme_->setToolTip({});
    } else {
        aufnahme_->setze(tq("Mix aufnehmen"), MixKnopf::Symbol::aufnahme, MixKnopf::Stil::umrandet);
        aufnahme_->setzeTon(SFarbe::eis());
        aufnahme_->setEnabled(mix_.laeuft());
        aufnahme_->setToolTip(tq("Nimmt den fertigen Ton der beiden Kanäle als WAV-Datei auf (Ordner Musik → "
                                 "Kalvero-Mitschnitte). Nur die Programme im Mischpult werden aufgenommen."));
    }
    punktRot_->setVisible(nimmtAuf);
    zeit_->setVisible(nimmtAuf);
    zeit_->setzeText(aufnahmeZeit(mix_.aufnahmeSekunden()));
    // The last file is shown once a recording has ended and disappears while the next one runs.
    const bool datei = !nimmtAuf && mix_.letzteAufnahme().has_value();
    datei_->setVisible(datei);
    zeigen_->setVisible(datei);
    if (datei) {
        const QString name = QFileInfo(qs(*mix_.letzteAufnahme())).fileName();
        // Cutting in the middle keeps the start of the name and its ending in view.
        datei_->setzeText(QFontMetricsF(sSchrift(10)).elidedText(name, Qt::ElideMiddle, 220));
    }

    meldung_->setVisible(mix_.meldung().has_value());
    meldung_->setzeText(mix_.meldung() ? qs(*mix_.meldung()) : QString());
    // Rows may have appeared or gone, so the background and the channel panels are painted again.
    update();
}
