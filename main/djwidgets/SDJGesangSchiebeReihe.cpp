/*
 * Builds one row of a microphone symbol, a sentence and three buttons, and keeps it in step with
 * the model's vocal swap. A button only calls an operation of the model. The row itself changes
 * when the model emits geaendert for the field gesang, upon which folgen reads the state afresh.
 * The constructor runs folgen once at its end, so the row is right before the first signal.
 */
#include "main/djwidgets/SDJGesangSchiebeReihe.h"

#include "main/djplayer/SoundDJPlayer.h"
#include "main/djwidgets/SDJFarbe.h"
#include "main/djwidgets/SDJKnopf.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/panel/SPanelTeile.h"

#include <QHBoxLayout>

namespace {
const char* const buchstabe[2] = {"A", "B"};
} // namespace

SDJGesangSchiebeReihe::SDJGesangSchiebeReihe(SoundDJPlayer& m, QWidget* eltern) : QWidget(eltern), m_(m) {
    auto* reihe = new QHBoxLayout(this);
    reihe->setContentsMargins(0, 0, 0, 0);
    reihe->setSpacing(8);

    auto* symbol = new SText({}, 11, QFont::Normal, SDJFarbe::spur(3));
    symbol->setzeSymbol(QStringLiteral("music.mic"));
    reihe->addWidget(symbol, 0, Qt::AlignVCenter);
    zeile_ = new SText({}, 11, QFont::Black);
    reihe->addWidget(zeile_, 0, Qt::AlignVCenter);

    const char* const texte[3] = {"◀ Gesang 1 Takt zurück", "Gesang 1 Takt vor ▶", "Nächste Gesangsstelle"};
    // Paired with texte by index: entry i is what the button with text i does, so both lists must
    // be reordered together.
    const std::array<std::function<void()>, 3> aktionen = {[this] { m_.gesangVerschieben(-1); },
                                                           [this] { m_.gesangVerschieben(1); },
                                                           [this] { m_.gesangNaechsteStelle(); }};
    for (std::size_t i = 0; i < 3; ++i) {
        SDJKnopf::Aussehen a;
        a.text = tq(texte[i]);
        a.textPunkte = 10.5;
        a.gewicht = QFont::Bold;
        a.innen = 10;
        a.hoehe = 24;
        a.fuellung = SDJFarbe::mit(SDJFarbe::spur(3), 0.28);
        a.schrift = Qt::white;
        knoepfe_[i] = new SDJKnopf(a, aktionen[i]);
        reihe->addWidget(knoepfe_[i], 0, Qt::AlignVCenter);
    }
    reihe->addStretch(1);

    connect(&m_, &SoundDJPlayer::geaendert, this, [this](SoundDJPlayer::Feld f) {
        if (f == SoundDJPlayer::Feld::gesang) folgen();
    });
    folgen();
}

void SDJGesangSchiebeReihe::folgen() {
    const auto& g = m_.gesang();
    // Hidden, the row takes no room in its column. A row not yet placed is
    // not shown here: it would become a window of its own; its layout shows it.
    if (!g) {
        hide();
        return;
    }
    if (parentWidget()) show();
    // Any source other than 1 counts as deck 0, so q and 1 - q both stay valid indexes into
    // buchstabe. With quelle 1, B sings and the music comes from A.
    const int q = g->quelle == 1 ? 1 : 0;
    zeile_->setzeText(QString::fromStdString(
        mitWert(mitWert(T("Es singt %@, die Musik kommt von %@."), buchstabe[q]), buchstabe[1 - q])));
    zeile_->setzeFarbe(SDJFarbe::deck(q));
}
