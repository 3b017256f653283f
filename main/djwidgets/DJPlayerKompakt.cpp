/*
 * Builds the whole widget tree once in the constructor and then keeps it in step with the model.
 * User actions run through lambdas into SoundDJPlayer; its geaendert signal leads to folgen(),
 * which writes the model's state into the parts again. The view itself holds only the zoom
 * windows, the drop-target flags and whether it is hidden. While it is hidden folgen() returns at
 * once, and showEvent() makes up for that. The optional parts in Teile are read during
 * construction, so they have to be registered before a player is created.
 */
#include "main/djwidgets/DJPlayerKompakt.h"

#include "main/djplayer/SoundDJPlayer.h"
#include "main/djwidgets/SDJBedienung.h"
#include "main/djwidgets/SDJCover.h"
#include "main/djwidgets/SDJDeckAblage.h"
#include "main/djwidgets/SDJFarbe.h"
#include "main/djwidgets/SDJGesamtklang.h"
#include "main/djwidgets/SDJKnopf.h"
#include "main/djwidgets/SDJPlatte.h"
#include "main/djwidgets/SDJStemKnopf.h"
#include "main/djwidgets/SDJWelle.h"
#include "main/djwidgets/SDJWelleZoom.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/panel/SFokus.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SSchieber.h"
#include "main/panel/SZeichnung.h"
#include "main/player/SPlayerTonart.h"
#include "main/steuerung/SNachbarn.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <system_error>

namespace {

const char* const buchstabe[2] = {"A", "B"};

QString qs8(const std::string& s) {
    return QString::fromStdString(s);
}

// The platter in its 96-point square; a tap plays or stops.
class Teller : public SDJPlatte {
public:
    // Empty until baueDeck() sets it after construction, which is why both places that call it
    // test it first.
    std::function<void()> tippen;
    Teller() : SDJPlatte(Werte{}) {
        // The platter is drawn for 170 points and shown at 96 (plus its margin).
        const int s = int(std::round(96 + 2 * rand * 96 / grundSeite));
        setFixedSize(s, s);
        setToolTip(tq("Platte antippen = Start / Stopp"));
        sTastenKnopf(this, [this] {
            if (tippen) tippen();
        });
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Only a left release inside the widget counts, so dragging off the platter before letting
        // go cancels the tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && tippen) tippen();
    }
};

// The common look of the small deck buttons. It is returned by value, so a caller can change
// single fields, as baueDeck() does with the fill for cue and the weight for SYNC.
SDJKnopf::Aussehen kleinerKnopf(const QString& symbol, const QString& text, double breite) {
    SDJKnopf::Aussehen a;
    a.symbol = symbol;
    a.text = text;
    a.symbolPunkte = 11;
    a.textPunkte = 10;
    a.hoehe = 22;
    a.breite = breite;
    a.innen = 7;
    a.fuellung = SDJFarbe::weiss(0.12);
    return a;
}

} // namespace

DJPlayerKompakt::Teile& DJPlayerKompakt::Teile::gemeinsam() {
    // Created on the first call, so a layer can register its builders during static
    // initialisation, whatever the order of the source files.
    static Teile t;
    return t;
}

DJPlayerKompakt::DJPlayerKompakt(QWidget* eltern) : DJPlayerKompakt(SoundDJPlayer::gemeinsam(), eltern) {}

DJPlayerKompakt::DJPlayerKompakt(SoundDJPlayer& m, QWidget* eltern) : QWidget(eltern), m_(m) {
    auto* stapel = new QVBoxLayout(this);
    stapel->setContentsMargins(0, 0, 0, 0);
    stapel->setSpacing(8);

    auto* kopf = new QHBoxLayout;
    kopf->setSpacing(8);
    kopf->addWidget(new SText(tq("Dateien: zwei Playlisten, Plattenteller, KI-DJ"), 10.5, QFont::Normal,
                              SDJFarbe::weiss(0.55)));
    kopf->addStretch(1);
    // Starts with an empty look; folgen() supplies symbol, text and colours, since the text colour
    // depends on what is playing.
    stopp_ = new SDJKnopf({}, [this] { m_.alleAnhalten(); });
    stopp_->setToolTip(tq("Hält beide Plattenteller an und schaltet den KI-DJ aus."));
    kopf->addWidget(stopp_);
    stapel->addLayout(kopf);

    auto* decks = new QVBoxLayout;
    decks->setSpacing(8);
    for (int d = 0; d < 2; ++d)
        decks->addWidget(baueDeck(d));
    stapel->addLayout(decks);

    auto* block = new QVBoxLayout;
    block->setSpacing(2);
    // The slider keeps no value of its own here: it reads and writes the model through the
    // binding. That is why folgen() only has to call update() on it, as with eifer_ below.
    crossfader_ = new SSchieber(
        SBindung<double>{[this] { return m_.crossfader(); }, [this](const double& v) { m_.crossfader = v; }},
        SBereich{0, 1}, std::nullopt, SFarbe::markeKurz(), 6);
    block->addWidget(crossfader_);
    auto* etiketten = new QHBoxLayout;
    etiketten->addWidget(new SText(QStringLiteral("A"), 10, QFont::Bold, SDJFarbe::orange()));
    etiketten->addStretch(1);
    uebergang_ = new SText({}, 10, QFont::Normal, SDJFarbe::weiss(0.65));
    etiketten->addWidget(uebergang_);
    etiketten->addStretch(1);
    etiketten->addWidget(new SText(QStringLiteral("B"), 10, QFont::Bold, SDJFarbe::cyan()));
    block->addLayout(etiketten);
    stapel->addLayout(block);

    auto* transport = new QHBoxLayout;
    transport->setSpacing(10);
    kiDJ_ = new SDJKnopf({}, [this] { m_.kiDJ = !m_.kiDJ(); });
    transport->addWidget(kiDJ_);
    auto* eifer = new QHBoxLayout;
    eifer->setSpacing(4);
    eifer->addWidget(new SText(tq("ruhig"), 9, QFont::Normal, SDJFarbe::weiss(0.5)));
    eifer_ = new SSchieber(
        SBindung<double>{[this] { return m_.eifer(); }, [this](const double& v) { m_.eifer = v; }},
        SBereich{0, 1}, std::nullopt, SFarbe::markeKurz(), 4);
    eifer_->setFixedWidth(80);
    eifer->addWidget(eifer_);
    eifer->addWidget(new SText(tq("wild"), 9, QFont::Normal, SDJFarbe::weiss(0.5)));
    transport->addLayout(eifer);
    transport->addStretch(1);
    SDJKnopf::Aussehen ueber;
    ueber.symbol = QStringLiteral("arrow.left.arrow.right");
    ueber.text = tq("Übergang");
    ueber.hoehe = 24;
    ueber.innen = 10;
    ueber.radius = 6;
    ueber.fuellung = SDJFarbe::weiss(0.12);
    ueber.rand = SDJFarbe::weiss(0.2);
    // This button's look never depends on the model, so no pointer to it is kept and folgen()
    // leaves it alone.
    auto* jetzt = new SDJKnopf(ueber, [this] { m_.uebergangJetzt(); });
    jetzt->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    jetzt->setToolTip(tq("Mischt jetzt vom laufenden Titel zum anderen Deck – im Takt, mit Tempoabgleich."));
    transport->addWidget(jetzt);
    stapel->addLayout(transport);

    auto* effekte = new QVBoxLayout;
    effekte->setSpacing(6);
    effekte->addWidget(new SText(tq("Effekte"), 9.5, QFont::Black, SDJFarbe::weiss(0.55)));
    const Teile& teile = Teile::gemeinsam();
    // Calling an empty std::function would throw, so each optional builder is tested before its
    // use.
    if (teile.gesangKnopf) {
        auto* reihe = new QHBoxLayout;
        reihe->setSpacing(8);
        reihe->addWidget(teile.gesangKnopf(m_, 0));
        reihe->addWidget(teile.gesangKnopf(m_, 1));
        reihe->addStretch(1);
        effekte->addLayout(reihe);
    }
    {
        auto* reihe = new QHBoxLayout;
        reihe->setSpacing(8);
        for (SDJStemEffekt e : SDJStemEffektText::knoepfe())
            reihe->addWidget(new SDJStemKnopf(m_, e, 104));
        reihe->addStretch(1);
        effekte->addLayout(reihe);
    }
    if (teile.gesangSchiebeReihe) effekte->addWidget(teile.gesangSchiebeReihe(m_));
    if (teile.knallerReihe) effekte->addWidget(teile.knallerReihe(m_, 88, true));
    effekte->addWidget(new SDJGesamtklang(true), 0, Qt::AlignLeft);
    stapel->addLayout(effekte);

    status_ = new SText({}, 10.5, QFont::Normal, SDJFarbe::gelb());
    status_->setzeUmbruch(true);
    // Lets eventFilter() see mouse releases on the status line, where a tap dismisses a message.
    status_->installEventFilter(this);
    stapel->addWidget(status_);
    stapel->addStretch(1);

    // Comes last because folgen() uses the parts without null checks. The direct call fills the
    // parts that were created empty; with this as context the connection ends when the player is
    // destroyed.
    connect(&m_, &SoundDJPlayer::geaendert, this, [this] { folgen(); });
    folgen();
}

// Builds the card for deck d (0 or 1) and stores its changeable parts at index i for folgen(). The
// card is still without a parent when returned; it gets one once the constructor's layout is
// attached.
QWidget* DJPlayerKompakt::baueDeck(int d) {
    const auto i = std::size_t(d);
    // A deck's card: the tinted background, its outline and the file drop.
    auto* karte = new SDJDeckAblage;
    karte->farbe = [d] { return SDJFarbe::deck(d); };
    karte->spielt = [this, i] { return m_.decks()[i].spielt; };
    karte->ziel = [this, i] { return ziel_[i]; };
    // The target flag lives in this view and not in the model, so no geaendert follows a change
    // and the card has to be repainted here.
    karte->zielSetzen = [this, i, karte](bool an) {
        ziel_[i] = an;
        karte->update();
    };
    karte->abgelegt = [this, d](const std::vector<Pfad>& pfade) { m_.dateienAbgelegt(pfade, d); };
    karten_[i] = karte;

    auto* inhalt = new QVBoxLayout(karte);
    inhalt->setContentsMargins(8, 8, 8, 8);
    inhalt->setSpacing(6);

    auto* oben = new QHBoxLayout;
    oben->setSpacing(8);
    auto* teller = new Teller;
    teller->tippen = [this, d] { m_.abspielen(d); };
    platte_[i] = teller;
    oben->addWidget(teller);

    auto* info = new QVBoxLayout;
    info->setSpacing(3);
    info->addWidget(new SText(QString::fromLatin1(buchstabe[d]), 10, QFont::Black, SDJFarbe::deck(d)));
    titel_[i] = new SText({}, 11.5, QFont::Bold, Qt::white);
    titel_[i]->setzeUmbruch(true);
    info->addWidget(titel_[i]);
    auto* tempoReihe = new QHBoxLayout;
    tempoReihe->setSpacing(5);
    tempo_[i] = new SText({}, 12, QFont::Black, Qt::white);
    tempoReihe->addWidget(tempo_[i]);
    tonart_[i] = new SText({}, 9.5, QFont::Black, Qt::white);
    tempoReihe->addWidget(tonart_[i]);
    tempoReihe->addStretch(1);
    info->addLayout(tempoReihe);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->setSpacing(5);
    // Same call as a tap on the platter; folgen() switches the label between START and STOPP
    // according to spielt.
    start_[i] = new SDJKnopf({}, [this, d] { m_.abspielen(d); });
    knoepfe->addWidget(start_[i]);
    SDJKnopf::Aussehen cue = kleinerKnopf(QStringLiteral("backward.end.fill"), {}, 30);
    cue.fuellung = SDJFarbe::weiss(0.14);
    knoepfe->addWidget(new SDJKnopf(cue, [this, d] { m_.cue(d); }));
    SDJKnopf::Aussehen sync = kleinerKnopf({}, QStringLiteral("SYNC"), 0);
    sync.gewicht = QFont::Black;
    auto* syncKnopf = new SDJKnopf(sync, [this, d] { m_.synchronisieren(d); });
    syncKnopf->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    knoepfe->addWidget(syncKnopf);
    auto* plus = new SDJKnopf(kleinerKnopf(QStringLiteral("plus"), {}, 24), [this, d] { dateiWaehlen(d); });
    plus->setToolTip(tq("Titel hinzufügen …"));
    knoepfe->addWidget(plus);
    knoepfe->addStretch(1);
    info->addLayout(knoepfe);
    oben->addLayout(info, 1);
    cover_[i] = new SDJCover(std::nullopt, 52, SDJFarbe::deck(d));
    oben->addWidget(cover_[i], 0, Qt::AlignTop);
    inhalt->addLayout(oben);

    SDJWelleZoom::Werte zw;
    zoom_[i] = new SDJWelleZoom(zw);
    zoom_[i]->setFixedHeight(34);
    zoom_[i]->setToolTip(tq("Wellenform ziehen = Stelle genau suchen, + / − = zoomen"));
    // The layout sits on the waveform itself, so the two zoom buttons lie over its top right
    // corner instead of taking space beside it.
    auto* lupen = new QHBoxLayout(zoom_[i]);
    lupen->setContentsMargins(3, 3, 3, 3);
    lupen->setSpacing(3);
    lupen->addStretch(1);
    // Here hinein is the loop's flag and hides the static method of that name; it is captured by
    // value, so each button keeps its own direction.
    for (bool hinein : {true, false}) {
        SDJKnopf::Aussehen a;
        a.symbol = hinein ? QStringLiteral("plus.magnifyingglass") : QStringLiteral("minus.magnifyingglass");
        a.symbolPunkte = 9;
        a.hoehe = 16;
        a.breite = 18;
        a.radius = 4;
        a.fuellung = QColor::fromRgbF(0, 0, 0, 0.55f);
        lupen->addWidget(new SDJKnopf(a, [this, d, hinein] { zoome(d, hinein); }), 0, Qt::AlignTop);
    }
    inhalt->addWidget(zoom_[i]);

    welle_[i] = new SDJWelle(SDJWelle::Werte{});
    welle_[i]->setFixedHeight(26);
    inhalt->addWidget(welle_[i]);

    // Holding a reference is fine because Teile lives until the program ends; an empty builder
    // simply leaves the row out.
    if (const auto& bau = Teile::gemeinsam().stellenZeile) inhalt->addWidget(bau(m_, d, true));

    auto* zeiten = new QHBoxLayout;
    zeitLinks_[i] = new SText({}, 9.5, QFont::Normal, SDJFarbe::weiss(0.6));
    zeitRechts_[i] = new SText({}, 9.5, QFont::Normal, SDJFarbe::weiss(0.6));
    zeiten->addWidget(zeitLinks_[i]);
    zeiten->addStretch(1);
    zeiten->addWidget(zeitRechts_[i]);
    inhalt->addLayout(zeiten);
    return karte;
}

QString DJPlayerKompakt::zeit(double sekunden) {
    // The negated comparison also catches NaN, which fails every comparison, and isfinite catches
    // infinity. Both must be gone before the cast, whose result would otherwise be undefined.
    if (!(sekunden > 0) || !std::isfinite(sekunden)) sekunden = 0;
    const auto n = static_cast<long long>(sekunden);
    // Minutes are not split into hours: 125.9 gives "2:05" and 3725 gives "62:05".
    return QString::asprintf("%lld:%02lld", n / 60, n % 60);
}

double DJPlayerKompakt::hinein(double z) {
    // Halves the window down to a floor of 2 seconds: from the initial 8 to 4, then 2, where it
    // stays.
    return std::max(z * 0.5, 2.0);
}

double DJPlayerKompakt::hinaus(double z) {
    // Doubles the window up to 48 seconds: 8, 16, 32, 48. The cap means that zooming back in takes
    // other steps: 48, 24, 12, 6, 3, 2.
    return std::min(z * 2, 48.0);
}

void DJPlayerKompakt::zoome(int d, bool hineinZoomen) {
    auto& z = zoomSek_[std::size_t(d)];
    z = hineinZoomen ? hinein(z) : hinaus(z);
    // The zoom is not part of the model, so the refresh is started by hand. If the player is
    // hidden, the new value is kept and appears with the next show.
    folgen();
}

QString DJPlayerKompakt::uebergangText() const {
    const auto& sek = m_.uebergangInSek();
    const auto& fort = m_.fortschrittUebergang();
    // A running transition wins over a planned one, even if a countdown is still set; with
    // neither, the label just names the slider.
    if (!sek || fort) return fort ? tq("Übergang läuft") : tq("Überblend-Regler");
    QString t = QString::fromStdString(T("Übergang in %d:%02d"));
    // The placeholder is replaced as plain text, so the translated string is never used as a
    // printf format. A translation must keep "%d:%02d" exactly, or the time is missing. With 75
    // seconds left it becomes "1:15".
    t = t.replace(QStringLiteral("%d:%02d"), QString::asprintf("%d:%02d", *sek / 60, *sek % 60));
    if (!m_.geplanterStil().empty()) t += QStringLiteral(" \u00B7 ") + qs8(m_.geplanterStil());
    return t;
}

std::vector<std::string> DJPlayerKompakt::setliste(std::size_t max) const {
    return m_.setliste(std::int64_t(max));
}

bool DJPlayerKompakt::statusIstMeldung() const {
    return m_.meldung().has_value();
}

// The first source that has something wins: a message, then the queue, then the automatic DJ's
// plan. A message thus covers the others until it is cleared.
QString DJPlayerKompakt::statusText() const {
    if (const auto& meldung = m_.meldung()) return qs8(*meldung);
    if (!m_.vorgemerkt().empty()) {
        QStringList namen;
        // At most two names, joined by an arrow. The branch needs a queued title, but the second
        // name may already come from a play list.
        for (const auto& n : setliste(2))
            namen << qs8(n);
        return tq("Als Nächstes") + QStringLiteral(": ") + namen.join(QStringLiteral("  \u2192  "));
    }
    // The plan text counts only while the automatic DJ is on, so text left in the model after
    // switching it off is not shown.
    if (m_.kiDJ() && !m_.planText().empty()) return qs8(m_.planText());
    return {};
}

std::vector<DJPlayerKompakt::Pfad> DJPlayerKompakt::sammle(const std::vector<Pfad>& gewaehlt) {
    return SoundDJPlayer::ordnerAufklappen(gewaehlt);
}

void DJPlayerKompakt::dateienUebernehmen(int d, const std::vector<Pfad>& gewaehlt) {
    // Folders are read on a worker; the files come back in the chosen order.
    SoundDJPlayer* m = &m_;
    m_.musikLesenDann(gewaehlt, [m, d](std::vector<Pfad> musik) {
        m->hinzufuegen(musik, d, std::nullopt);
        // Tested inside the callback, not before reading starts, so a deck that was loaded in the
        // meantime keeps its track.
        if (!m->decks()[std::size_t(d)].geladen) m->aufDeckLegen(musik.front(), d);
    });
}

void DJPlayerKompakt::dateiWaehlen(int d) {
    if (const auto pfade = dateienWaehlen(this)) dateienUebernehmen(d, *pfade);
}

// Uses Qt's own dialog because the code below looks for its list views and its Open button among
// the child widgets, which a native dialog does not offer.
std::optional<std::vector<DJPlayerKompakt::Pfad>> DJPlayerKompakt::dateienWaehlen(QWidget* eltern) {
    QFileDialog dialog(eltern, tq("Musik für die Playliste wählen"));
    // Files and folders alike: the dialog's own file list with several
    // entries selectable, taken as they are when confirmed.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    const QString musik = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!musik.isEmpty()) dialog.setDirectory(musik);
    for (auto* ansicht : dialog.findChildren<QAbstractItemView*>())
        ansicht->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QStringList gewaehlt;
    if (auto* knoepfe = dialog.findChild<QDialogButtonBox*>())
        if (auto* oeffnen = knoepfe->button(QDialogButtonBox::Open)) {
            // Drops the dialog's own handling of Open, which in this file mode would step into a
            // selected folder instead of returning it.
            oeffnen->disconnect();
            connect(oeffnen, &QPushButton::clicked, &dialog, [&dialog, &gewaehlt] {
                // Writes to locals by reference; that holds because exec() below blocks in this
                // function until the dialog is closed.
                gewaehlt = dialog.selectedFiles();
                // done() is protected in QFileDialog but public in QDialog, hence the cast. The
                // call is virtual, so QFileDialog's version still runs.
                static_cast<QDialog&>(dialog).done(QDialog::Accepted);
            });
        }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The dialog can also be accepted without the Open button, for example by double-clicking a
    // file; the lambda has not run then, so the selection is read here.
    if (gewaehlt.isEmpty()) gewaehlt = dialog.selectedFiles();
    std::vector<Pfad> pfade;
    for (const QString& s : gewaehlt)
        pfade.emplace_back(s.toStdString());
    return pfade;
}

void DJPlayerKompakt::showEvent(QShowEvent*) {
    // On the very first show the flag is still false and the constructor has already filled the
    // parts, so the refresh is needed only after a hide.
    if (verborgen_) {
        verborgen_ = false;
        folgen();
    }
    if (SoundDemo::an()) m_.starten();
}

void DJPlayerKompakt::hideEvent(QHideEvent*) {
    // From here on model changes cost next to nothing, as folgen() returns at its first line.
    verborgen_ = true;
}

bool DJPlayerKompakt::eventFilter(QObject* o, QEvent* e) {
    // A tap on a message takes it away.
    if (o == status_ && e->type() == QEvent::MouseButtonRelease && statusIstMeldung()) {
        m_.meldung = std::nullopt;
        return true;
    }
    return QWidget::eventFilter(o, e);
}

// Refreshes everything, whichever field changed. Each look and value set is built from scratch, so
// nothing from an earlier state can linger in a part.
void DJPlayerKompakt::folgen() {
    if (verborgen_) return;
    SDJKnopf::Aussehen stopp;
    stopp.symbol = QStringLiteral("stop.circle.fill");
    stopp.text = tq("Alles STOPP");
    stopp.hoehe = 24;
    stopp.innen = 10;
    stopp.radius = 6;
    stopp.fuellung = SDJFarbe::rot();
    // Full white only when there is something to stop: a running deck, or the automatic DJ, which
    // this button also switches off.
    stopp.schrift = (m_.spieltIrgendwas() || m_.kiDJ()) ? QColor(Qt::white) : SDJFarbe::weiss(0.45);
    stopp_->setze(stopp);
    stopp_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    for (int d = 0; d < 2; ++d) {
        const auto i = std::size_t(d);
        const SDJDeckAnzeige& a = m_.decks()[i];
        const std::optional<Pfad>& url = a.url;
        SDJPlatte::Werte pw;
        pw.winkel = m_.winkel()[i];
        pw.titel = a.titel.empty() ? QStringLiteral("Kalvero") : qs8(m_.name(url, a.titel));
        pw.farbe = d == 0 ? SDJFarbe::orange() : SDJFarbe::blau();
        pw.spielt = a.spielt;
        pw.cover = m_.cover(url);
        platte_[i]->setze(std::move(pw));
        titel_[i]->setzeText(a.geladen ? qs8(m_.name(url, a.titel)) : tq("leer – Titel hierher ziehen"));
        // Three cases: an empty deck shows nothing, a deck with a beat grid shows the rounded
        // tempo (127.6 as "128 BPM"), and a loaded one without a grid says so.
        tempo_[i]->setzeText(!a.geladen ? QString()
                             : a.raster ? QString::asprintf("%.0f BPM", a.bpm)
                                        : tq("kein Takt"));
        // A negative tonart means no key. camelot() is then not called, and the hidden label takes
        // no room in the row.
        const bool tonart = a.geladen && a.tonart >= 0;
        tonart_[i]->setzeText(tonart ? qs8(SPlayerTonart::camelot(a.tonart)) : QString());
        tonart_[i]->setVisible(tonart);

        SDJKnopf::Aussehen s;
        s.symbol = a.spielt ? QStringLiteral("stop.fill") : QStringLiteral("play.fill");
        s.text = a.spielt ? tq("STOPP") : tq("START");
        s.symbolPunkte = 10;
        s.textPunkte = 10.5;
        s.hoehe = 24;
        s.breite = 74;
        s.fuellung = a.spielt ? SDJFarbe::mit(SDJFarbe::rot(), 0.85) : SDJFarbe::mit(SDJFarbe::gruen(), 0.75);
        start_[i]->setze(s);
        cover_[i]->setze(m_.cover(url), SDJFarbe::deck(d));

        SDJWelleZoom::Werte zw;
        zw.minW = m_.fein()[i].minW;
        zw.maxW = m_.fein()[i].maxW;
        zw.position = a.position;
        zw.anker = a.anker;
        zw.periode = a.periode;
        zw.fenster = zoomSek_[i];
        zw.farbe = SDJFarbe::deck(d);
        // zw is new in each pass, so an empty deck gets no markers even if the model still holds
        // hot cues for it.
        if (a.geladen) zw.marken.assign(m_.hotCues()[i].begin(), m_.hotCues()[i].end());
        zw.cue = m_.cueSekunden(d);
        // The callbacks travel inside the values that setze() hands over, so they have to be set
        // again on every refresh.
        zw.verschieben = [this, d](double sek) { m_.schiebe(d, sek); };
        zw.verschiebenEnde = [this, d] { m_.schiebeEnde(d); };
        // Only the direction of the factor matters: above 1 is one step in, and anything else, 1
        // included, is one step out.
        zw.zoom = [this, d](double faktor) { zoome(d, faktor > 1); };
        zoom_[i]->setze(std::move(zw));

        SDJWelle::Werte w;
        w.welleMin = a.welleMin;
        w.welleMax = a.welleMax;
        // Position as a share of the length, 60 of 240 seconds giving 0.25; the test avoids
        // dividing by zero when no length is known.
        w.position = a.dauer > 0 ? a.position / a.dauer : 0;
        w.farbe = SDJFarbe::deck(d);
        w.springen = [this, d](double f) { m_.springe(d, f); };
        welle_[i]->setze(std::move(w));

        zeitLinks_[i]->setzeText(zeit(a.position));
        // Remaining time with a real minus sign in front: 95.4 seconds left appear as "−1:35".
        zeitRechts_[i]->setzeText(QStringLiteral("\u2212") + zeit(a.rest));
        karten_[i]->update();
    }

    uebergang_->setzeText(uebergangText());
    // The sliders fetch their values through their bindings when painting, so a repaint is enough.
    crossfader_->update();
    eifer_->update();

    SDJKnopf::Aussehen ki;
    ki.symbol = QStringLiteral("sparkles");
    ki.text = tq("KI-DJ");
    ki.textPunkte = 11.5;
    ki.symbolPunkte = 11.5;
    ki.hoehe = 24;
    ki.innen = 10;
    ki.radius = 6;
    ki.fuellung = m_.kiDJ() ? SDJFarbe::orange() : SDJFarbe::weiss(0.12);
    ki.schrift = m_.kiDJ() ? QColor(Qt::black) : QColor(Qt::white);
    kiDJ_->setze(ki);
    kiDJ_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    const QString status = statusText();
    status_->setzeText(status);
    status_->setzeFarbe(statusIstMeldung() ? SDJFarbe::gelb() : SDJFarbe::weiss(0.7));
    // An empty line is hidden, so it leaves no gap and takes no taps.
    status_->setVisible(!status.isEmpty());
}
