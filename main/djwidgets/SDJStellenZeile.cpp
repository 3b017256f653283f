/*
 * A row of keys for one deck that sends commands and mirrors the deck's state. The keys ask
 * SDJBedienung::stellen() for the command target at every press and call fehlt() when there is
 * none. They don't change their own look: folgen() alone writes the state to the widgets, called
 * at the end of construction, on four kinds of model change and when a hidden row is shown again.
 */
#include "main/djwidgets/SDJStellenZeile.h"

#include "main/autodj/SDJStellen.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/djwidgets/SDJBedienung.h"
#include "main/djwidgets/SDJFarbe.h"
#include "main/djwidgets/SDJKnopf.h"
#include "main/djwidgets/SDJVorhoerKnopf.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/panel/SPanelTeile.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>

namespace {

// The German formats carry "%d" placeholders; fills them in order.
std::string mitZahlen(std::string format, std::initializer_list<long long> zahlen) {
    // Surplus numbers are ignored and surplus placeholders stay in the text. "Stelle %d/%d" with 3
    // and 7 gives "Stelle 3/7".
    std::size_t ab = 0;
    for (long long z : zahlen) {
        const auto wo = format.find("%d", ab);
        if (wo == std::string::npos) break;
        const std::string s = std::to_string(z);
        format.replace(wo, 2, s);
        ab = wo + s.size();
    }
    return format;
}

const char* artName(SDJStelle::Art a) {
    switch (a) {
    case SDJStelle::Art::hoehepunkt:
        return "Höhepunkt";
    case SDJStelle::Art::gesang:
        return "Gesang";
    case SDJStelle::Art::abschnitt:
        return "Abschnitt";
    }
    // Reached only by a value outside the enumeration.
    return "Abschnitt";
}

struct Taste {
    const char* text;
    int schleife; // lit while the deck loops this many beats; 0: never lit
    const char* hilfe;
};
// U+27F2 and a digit for the loops, U+25C0 and U+25B6 for the jumps.
const std::array<Taste, 4> tastenListe{{
    {"\u27F24", 4, "Die nächsten 4 Schläge wiederholen. Nochmal drücken löst die Schleife."},
    {"\u27F28", 8, "Die nächsten 8 Schläge wiederholen. Nochmal drücken löst die Schleife."},
    {"\u25C08", 0, "8 Schläge zurück, im Takt."},
    {"8\u25B6", 0, "8 Schläge vor, im Takt."},
}};

// Makes the complete look anew each time, so folgen() can switch the mark by setting a whole new
// one. The text turns black on a marked key.
SDJKnopf::Aussehen tastenGesicht(const QString& text, bool an, bool klein) {
    SDJKnopf::Aussehen a;
    a.text = text;
    a.textPunkte = 10;
    a.breite = klein ? 28 : 34;
    a.hoehe = 22;
    a.innen = 2;
    a.radius = 5;
    a.marke = an;
    a.fuellung = SDJFarbe::weiss(0.12);
    a.schrift = an ? Qt::black : Qt::white;
    return a;
}

} // namespace

SDJStellenZeile::SDJStellenZeile(SoundDJPlayer& m, int d, bool klein, QWidget* eltern)
    : QWidget(eltern), m_(m), d_(d == 1 ? 1 : 0), klein_(klein) {
    // The outer layout holds only inhalt_, so that disabling and dimming can act on the content
    // while the row itself stays as it is.
    auto* aussen = new QHBoxLayout(this);
    aussen->setContentsMargins(0, 0, 0, 0);
    inhalt_ = new QWidget;
    aussen->addWidget(inhalt_);
    auto* reihe = new QHBoxLayout(inhalt_);
    reihe->setContentsMargins(0, 0, 0, 0);
    reihe->setSpacing(klein_ ? 4 : 6);
    reihe->addStretch(1);

    // The keys keep copies of this lambda, which holds only `this`, so it may outlive the
    // constructor's scope.
    auto stellen = [this](int richtung) {
        if (auto* s = SDJBedienung::stellen(m_))
            s->naechsteStelle(d_, richtung);
        else
            SDJBedienung::fehlt(m_);
    };
    stelle_ = new SDJKnopf({}, [stellen] { stellen(1); });
    stelle_->setToolTip(
        tq("Springt zur nächsten markanten Stelle (Höhepunkt, Gesangseinsatz, neuer Abschnitt). "
           "Das Lied bleibt dort stehen, außer es ist das einzige, das man hört.") +
        QStringLiteral(" ") + tq("Taste Tab."));
    reihe->addWidget(stelle_);

    // klein_ decides which of vorige_ and kopfhoerer_ is created; code using either must check it
    // first.
    if (!klein_) {
        vorige_ = new SDJKnopf(tastenGesicht(QStringLiteral("\u2039\u2605"), false, false),
                               [stellen] { stellen(-1); });
        vorige_->setToolTip(tq("Vorige markante Stelle. Tasten Umschalt und Tab."));
        reihe->addWidget(vorige_);
    } else {
        // The deck's headphone key takes the previous key's place here.
        kopfhoerer_ = new SDJVorhoerKnopf(m_, d_);
        reihe->addWidget(kopfhoerer_);
    }

    for (std::size_t i = 0; i < tastenListe.size(); ++i) {
        const Taste& t = tastenListe[i];
        tasten_[i] = new SDJKnopf(tastenGesicht(QString::fromUtf8(t.text), false, klein_), [this, i] {
            auto* s = SDJBedienung::stellen(m_);
            if (!s) return SDJBedienung::fehlt(m_);
            // Depends on the order of tastenListe: entries 0 and 1 are loops, 2 jumps back and 3
            // jumps ahead. Reordering the table means changing this too.
            if (i < 2)
                s->schleifeUmschalten(d_, tastenListe[i].schleife);
            else
                s->taktSprung(d_, i == 2 ? -8 : 8);
        });
        tasten_[i]->setToolTip(tq(t.hilfe));
        reihe->addWidget(tasten_[i]);
    }
    reihe->addStretch(1);

    dimmer_ = new QGraphicsOpacityEffect(inhalt_);
    inhalt_->setGraphicsEffect(dimmer_);
    // The fields named here are those folgen() reads from the model; a further one read there must
    // be added to the test.
    connect(&m_, &SoundDJPlayer::geaendert, this, [this](SoundDJPlayer::Feld f) {
        using F = SoundDJPlayer::Feld;
        if (f == F::decks || f == F::stellenStand || f == F::schleife || f == F::stemsBereit) folgen();
    });
    // Comes last, because folgen() uses stelle_, tasten_ and dimmer_.
    folgen();
}

QString SDJStellenZeile::stellenText(const SDJStellenStand& s, bool klein) {
    const auto n = static_cast<long long>(s.liste.size());
    if (n == 0) return tq("Keine Stellen");
    // Without a valid current number only the count is shown. Otherwise the zero-based number is
    // raised by one: 2 in a list of 7 reads 3/7.
    if (s.nummer < 0 || s.nummer >= n) return QString::fromStdString(mitZahlen(T("%d Stellen"), {n}));
    std::string text = mitZahlen(T("Stelle %d/%d"), {s.nummer + 1LL, n});
    if (!klein) text += " \u00B7 " + T(artName(s.liste[std::size_t(s.nummer)].art));
    return QString::fromStdString(text);
}

bool SDJStellenZeile::gedimmt() const {
    return dimmer_->isEnabled();
}

void SDJStellenZeile::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Catches up once on whatever changed while the row was hidden.
    if (verborgen_) {
        verborgen_ = false;
        folgen();
    }
}

void SDJStellenZeile::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    verborgen_ = true;
}

void SDJStellenZeile::folgen() {
    // A hidden row skips the work; showEvent() clears the flag before calling here.
    if (verborgen_) return;
    SDJStellenStand s;
    // Prefers the live answer; without a command target the state kept in the model is shown.
    if (auto* stellen = SDJBedienung::stellen(m_))
        s = stellen->stellen(d_);
    else
        s = m_.stellenStand()[std::size_t(d_)];

    SDJKnopf::Aussehen a;
    a.symbol = QStringLiteral("star.fill");
    a.text = stellenText(s, klein_);
    a.symbolPunkte = klein_ ? 9.5 : 10.5;
    a.textPunkte = klein_ ? 9.5 : 10.5;
    a.breite = klein_ ? 92 : 168;
    a.hoehe = 22;
    a.innen = 3;
    // Our fonts run wider than the design's: a little shrinking before the cut.
    a.schrumpfen = 0.85;
    a.fuellung = SDJFarbe::mit(SDJFarbe::deck(d_), 0.3);
    a.schrift = Qt::white;
    stelle_->setze(a);
    // With an empty list there is nothing to jump to.
    stelle_->setEnabled(!s.liste.empty());

    const int schleife = m_.schleife()[std::size_t(d_)];
    for (std::size_t i = 0; i < tastenListe.size(); ++i) {
        // The test for 0 keeps the jump keys dark, as their entry would otherwise equal a loop
        // value of 0.
        const bool an = tastenListe[i].schleife != 0 && schleife == tastenListe[i].schleife;
        tasten_[i]->setze(tastenGesicht(QString::fromUtf8(tastenListe[i].text), an, klein_));
    }

    const bool geladen = m_.decks()[std::size_t(d_)].geladen;
    inhalt_->setEnabled(geladen);
    // The effect keeps a picture of the row; it works only while dimmed, and
    // is told when the row changed under it. Undimmed the row paints itself.
    dimmer_->setOpacity(0.4);
    // Skipped only when the deck is loaded and the effect is already off. Qt creates effects
    // enabled, so the first call for a loaded deck comes through here and switches it off. While
    // the deck stays empty, each call refreshes the dimmed picture.
    if (!geladen || dimmer_->isEnabled()) {
        dimmer_->setEnabled(!geladen);
        dimmer_->update();
    }
}
