/*
 * Builds the jingle buttons from one table and connects clicks and right clicks to the jingle
 * layer, which SDJBedienung finds for the model. The layer is looked up anew for each action and
 * may be absent; then SDJBedienung::fehlt is called instead. The right click builds a fresh menu
 * from the stored choices, and its entries write a new choice back through the layer. folgen gives
 * the buttons their look and runs once in the constructor, since they are made with an empty one.
 */
#include "main/djwidgets/SDJKnallerReihe.h"

#include "main/autodj/SDJKnaller.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/djpult/SDJAufbauKlang.h"
#include "main/djpult/SDJKlangStudio.h"
#include "main/djwidgets/SDJBedienung.h"
#include "main/djwidgets/SDJFarbe.h"
#include "main/djwidgets/SDJKnopf.h"
#include "main/panel/SPanelTeile.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>

namespace {

struct Knaller {
    SDJKlang klang;
    const char* titel;
    const char* symbol;
    const char* hilfe;
};
// The order here is the order of the buttons, of knoepfe_ and of klaenge(). A fifth entry also
// needs the arrays of four in the class and the list in klaenge() to grow.
const std::array<Knaller, 4> knallerListe{{
    {SDJKlang::einschlag, "Einschlag", "burst.fill", "Großer Einschlag, die Musik macht kurz Platz."},
    {SDJKlang::hupe, "Hupe", "horn.blast.fill", "Club-Airhorn: dreimal kurz, einmal lang."},
    {SDJKlang::sirene, "Sirene", "light.beacon.max.fill", "Alarm-Sirene."},
    {SDJKlang::laser, "Laser", "bolt.horizontal.fill", "Laser-Schüsse."},
}};

// Finds the table index of a jingle. One that is not in the table gives 0, so knopf() stays within
// the array and returns the first button.
std::size_t platz(SDJKlang k) {
    for (std::size_t i = 0; i < knallerListe.size(); ++i)
        if (knallerListe[i].klang == k) return i;
    return 0;
}

// The look shared by the row's buttons. With `an` the brand gradient replaces the violet fill, and
// the writing turns from white to black to stand out on it.
SDJKnopf::Aussehen gesicht(const char* symbol, const char* titel, bool an, double breite) {
    SDJKnopf::Aussehen a;
    a.symbol = QString::fromUtf8(symbol);
    a.text = tq(titel);
    a.symbolPunkte = 11;
    a.textPunkte = 11;
    a.hoehe = 28;
    a.breite = breite;
    a.marke = an;
    a.fuellung = SDJFarbe::mit(SDJFarbe::lila(), 0.28);
    a.schrift = an ? Qt::black : Qt::white;
    return a;
}

} // namespace

SDJKnallerReihe::SDJKnallerReihe(SoundDJPlayer& m, double breite, bool mitAufbau, QWidget* eltern)
    : QWidget(eltern), m_(m), breite_(breite) {
    auto* reihe = new QHBoxLayout(this);
    reihe->setContentsMargins(0, 0, 0, 0);
    reihe->setSpacing(8);
    // Without the build-up button aufbau_ stays null, which folgen checks and callers of
    // aufbauKnopf() must expect.
    if (mitAufbau) {
        // Always the plain build-up, whatever kind ran last.
        aufbau_ = new SDJKnopf({}, [this] { SDJBedienung::aufbau(m_, SDJAufbauArt::aufbau); });
        aufbau_->setToolTip(tq(std::string(SDJAufbauArten::hilfe(SDJAufbauArt::aufbau))));
        reihe->addWidget(aufbau_);
    }
    const QString rechtsklick = tq("Rechtsklick: andere Klangvariante oder eigene Klangdatei.");
    for (std::size_t i = 0; i < knallerListe.size(); ++i) {
        const SDJKlang k = knallerListe[i].klang;
        auto* knopf = new SDJKnopf({}, [this, k] {
            if (auto* kn = SDJBedienung::knaller(m_))
                kn->klangSpielen(k);
            else
                SDJBedienung::fehlt(m_);
        });
        knopf->setToolTip(tq(knallerListe[i].hilfe) + QStringLiteral(" ") + rechtsklick);
        // Qt emits customContextMenuRequested only under this policy.
        knopf->setContextMenuPolicy(Qt::CustomContextMenu);
        // exec blocks until the menu closes, and the temporary unique_ptr lives to the end of that
        // statement, so the menu is deleted right after use. The position arrives in the button's
        // coordinates and is mapped to the screen.
        connect(knopf, &QWidget::customContextMenuRequested, this,
                [this, knopf, k](const QPoint& p) { menue(k)->exec(knopf->mapToGlobal(p)); });
        knoepfe_[i] = knopf;
        reihe->addWidget(knopf);
    }
    reihe->addStretch(1);
    connect(&m_, &SoundDJPlayer::geaendert, this, [this](SoundDJPlayer::Feld f) {
        if (f == SoundDJPlayer::Feld::aufbauLaeuft) folgen();
    });
    folgen();
}

const std::array<SDJKlang, 4>& SDJKnallerReihe::klaenge() {
    static const std::array<SDJKlang, 4> k{knallerListe[0].klang, knallerListe[1].klang,
                                           knallerListe[2].klang, knallerListe[3].klang};
    return k;
}

// One static choice shared by all rows: setting it changes the file selection of each of them
// until it is emptied again.
SDJKnallerReihe::DateiWahl& SDJKnallerReihe::dateiWahl() {
    static DateiWahl wahl;
    return wahl;
}

SDJKnopf* SDJKnallerReihe::knopf(SDJKlang k) const {
    return knoepfe_[platz(k)];
}

// Builds the menu from the state at this moment, so it has to be made anew for each showing. The
// caller owns it.
std::unique_ptr<QMenu> SDJKnallerReihe::menue(SDJKlang k) {
    auto menue = std::make_unique<QMenu>(this);
    SDJKnaller* kn = SDJBedienung::knaller(m_);
    // Without the jingle layer the choices still show, from the program's defaults.
    const VorgabenSpeicher& v = kn ? kn->vorgaben() : VorgabenSpeicher::standard();
    const bool eigene = SDJKnaller::eigeneDatei(k, v).has_value();
    const int gewaehlt = SDJKnaller::klangVariante(k, v);
    const auto varianten = SDJKlangStudio::varianten(k);
    for (std::size_t i = 0; i < varianten.size(); ++i) {
        QString titel = tq(std::string(varianten[i]));
        // An own file overrides the variants, so none is ticked while one is set. Without one, a
        // stored variant of 1 puts the tick before the second title.
        if (!eigene && int(i) == gewaehlt) titel = QStringLiteral("\u2713 ") + titel;
        // Looks the layer up again rather than capturing the pointer found above, which could be
        // out of date by the time the entry is picked.
        menue->addAction(titel, this, [this, k, i] {
            if (auto* kn = SDJBedienung::knaller(m_))
                kn->klangVarianteWaehlen(k, int(i));
            else
                SDJBedienung::fehlt(m_);
        });
    }
    menue->addSeparator();
    menue->addAction(tq("Eigene Klangdatei wählen …"), this, [this, k] { eigeneWaehlen(k); });
    if (eigene)
        menue->addAction(tq("Wieder den eingebauten Klang"), this, [this, k] {
            if (auto* kn = SDJBedienung::knaller(m_))
                kn->standardKlang(k);
            else
                SDJBedienung::fehlt(m_);
        });
    return menue;
}

void SDJKnallerReihe::eigeneWaehlen(SDJKlang k) {
    std::optional<std::filesystem::path> datei;
    // A function set by dateiWahl() takes the place of the dialog. Both ways leave `datei` empty
    // on cancelling; the dialog reports that as an empty path.
    if (const auto& wahl = dateiWahl()) {
        datei = wahl(this);
    } else {
        const QString pfad = QFileDialog::getOpenFileName(
            this, tq("Eigene Klangdatei wählen"), QString(),
            tq("Audiodateien") +
                QStringLiteral(" (*.wav *.aif *.aiff *.aifc *.caf *.flac *.ogg *.oga *.opus *.mp3 *.m4a "
                               "*.aac *.wma *.mp4)"));
        if (!pfad.isEmpty()) datei = std::filesystem::path(pfad.toStdString());
    }
    if (!datei) return; // cancelled: the choice stays
    if (auto* kn = SDJBedienung::knaller(m_))
        kn->eigenenKlangGewaehlt(k, *datei);
    else
        SDJBedienung::fehlt(m_);
}

// Hands each button its full look again. SDJKnopf::setze returns at once when nothing differs, so
// in practice only the build-up button repaints after the first run.
void SDJKnallerReihe::folgen() {
    if (aufbau_) aufbau_->setze(gesicht("chart.line.uptrend.xyaxis", "Aufbau", m_.aufbauLaeuft(), breite_));
    for (std::size_t i = 0; i < knallerListe.size(); ++i)
        knoepfe_[i]->setze(gesicht(knallerListe[i].symbol, knallerListe[i].titel, false, breite_));
}
