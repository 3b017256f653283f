/*
 * Drives the jingle buttons, the build-ups and the automatic DJ's show moments against a fake desk
 * and checks what reaches it. A test first sets the state of a FakeLeistung (decks, music level,
 * dice rolls, flags), then calls SDJKnaller or SDJKiShow, and reads back the inserts, messages and
 * stem effects the fake recorded. Delayed steps such as a drop come due when the test moves the
 * fake clock `zeit` forward, so timings are checked without waiting. The last test takes a
 * recorded insert to a real SPlayerMischer and measures the rendered output.
 */
#include "main/autodj/SDJKnaller.h"
#include "main/autodj/SDJKiShow.h"

#include "main/autodj/SDJEinlage.h"
#include "main/djpult/SDJKlangStudio.h"
#include "main/player/SPlayerMischer.h"
#include "plattform/audiodatei/AudioDatei.h"
#include "tests/autodj/LeistungTestHilfe.h"
#include "tests/player/SpielwerkHilfe.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

// The member order matters: `m` is built from `ordner` and `k` from `m`, and C++ initialises
// members in the order they are declared.
struct Knaller {
    std::filesystem::path ordner = leistungOrdner("knaller");
    FakeLeistung m{ordner};
    SDJKnaller k{m};

    // A WAV file of `sekunden` with a tone of amplitude `amp`.
    std::filesystem::path datei(const std::string& name, double sekunden, float amp, int rate = 48000) {
        AudioPuffer p;
        p.rate = rate;
        p.kanaele = 2;
        // Two interleaved channels, so the buffer holds twice the number of frames; both channels
        // get the same sample.
        p.proben.resize(std::size_t(sekunden * rate) * 2);
        for (std::size_t i = 0; i < p.proben.size() / 2; ++i)
            p.proben[2 * i] = p.proben[2 * i + 1] = amp * float(std::sin(double(i) * 0.03));
        const auto pfad = ordner / name;
        // A failed write marks the test as failed but does not stop it, so the path is returned
        // either way.
        EXPECT_TRUE(AudioDatei::schreibenWav(pfad.string(), p, AudioDatei::Format::float32));
        return pfad;
    }
};

TEST(SDJKnaller, OhneTitelKeinKlang) {
    Knaller t;
    t.k.klangSpielen(SDJKlang::hupe);
    EXPECT_TRUE(t.m.einlagen.empty());
    EXPECT_EQ(t.m.meldungen.back(), "Erst ein Lied starten.");
    // A loaded deck that stands is enough.
    t.m.belege(0, 120, false);
    // With deck 0 loaded but not playing, the same call that was refused above now lays exactly
    // one insert and starts the desk once.
    t.k.klangSpielen(SDJKlang::hupe);
    EXPECT_EQ(t.m.einlagen.size(), 1u);
    EXPECT_EQ(t.m.gestartet, 1);
}

// Stored variants outside the range are brought into it: 7 for the laser reads as 2, -3 for the
// siren as 0, and a missing entry as 0. Each row also names the duck factor its sound must be laid
// with.
TEST(SDJKnaller, VarianteUndPegel) {
    struct {
        SDJKlang k;
        std::optional<std::int64_t> gespeichert;
        int variante;
        float duck, ziel;
    } faelle[] = {
        {SDJKlang::laser, 7, 2, 0.5f, 0.22f},
        {SDJKlang::sirene, -3, 0, 0.35f, 0.22f},
        {SDJKlang::einschlag, std::nullopt, 0, 0.28f, 0.22f},
        {SDJKlang::hupe, 1, 1, 0.35f, 0.22f},
    };
    for (const auto& f : faelle) {
        Knaller t;
        t.m.belege(1, 120, true);
        if (f.gespeichert)
            t.m.vorgabenSpeicher.setzeGanzzahl(SDJKnaller::schluesselVariante(f.k), *f.gespeichert);
        EXPECT_EQ(SDJKnaller::klangVariante(f.k, t.m.vorgabenSpeicher), f.variante);
        t.k.klangSpielen(f.k);
        ASSERT_EQ(t.m.einlagen.size(), 1u);
        const auto roh = SDJKlangStudio::erzeuge(f.k, f.variante);
        // The music is 0 here, so the level is the floor of 0.22 and no tail is cut. Both sides
        // run the same deterministic functions, which is why the samples can be compared exactly.
        const auto erwartet = SDJEinlage::vorbereiten(roh.links, roh.rechts, 0, f.duck, 3, f.ziel);
        EXPECT_EQ(t.m.einlagen[0].links, erwartet.links);
        EXPECT_EQ(t.m.einlagen[0].duck, f.duck);
    }
}

// The counterpart to the silent case: loud music raises the target to the ceiling and also brings
// in the shortening of the tail.
TEST(SDJKnaller, LauteMusikHebtDenKlangBisZurDecke) {
    Knaller t;
    t.m.belege(0, 120, true);
    t.m.musik = 5;
    t.k.klangSpielen(SDJKlang::einschlag);
    const auto roh = SDJKlangStudio::erzeuge(SDJKlang::einschlag, 0);
    // Levelled to the ceiling; the tail under the ducked music ends it.
    auto erwartet = SDJEinlage::vorbereiten(roh.links, roh.rechts, 5, 0.28f, 3, 0.22f);
    // Shortening comes after levelling because it compares the sound's own level with the music;
    // on the raw sound it could cut at another place.
    SDJEinlage::ausklangKuerzen(erwartet, 5, 0.28f);
    EXPECT_EQ(t.m.einlagen[0].links, erwartet.links);
    // Music times duck times lead would be 5 × 0.28 × 3 = 4.2, which the ceiling holds at 0.34.
    EXPECT_NEAR(SDJEinlage::ziel(5, 0.28f, 3, 0.22f), 0.34f, 1e-6);
}

TEST(SDJKnaller, EigeneDatei) {
    Knaller t;
    t.m.belege(0, 120, true);
    const auto pfad = t.datei("eigen.wav", 1.0, 0.25f);
    // Choosing a file does two things at once: it stores the path and plays the sound as a
    // preview, hence the one insert below.
    t.k.eigenenKlangGewaehlt(SDJKlang::sirene, pfad);
    EXPECT_EQ(t.m.vorgabenSpeicher.text(SDJKnaller::schluesselDatei(SDJKlang::sirene)), pfad.string());
    ASSERT_EQ(t.m.einlagen.size(), 1u);
    // One second written at 48000 Hz must arrive as 44100 samples, so loading converts the rate.
    EXPECT_EQ(t.m.einlagen[0].links.size(), 44100u);
    // Gone: the stored built-in variant plays again.
    std::filesystem::remove(pfad);
    // A stored path whose file no longer exists counts as no own file, which lets the next press
    // fall back to the built-in sound.
    EXPECT_EQ(SDJKnaller::eigeneDatei(SDJKlang::sirene, t.m.vorgabenSpeicher), std::nullopt);
    t.k.klangSpielen(SDJKlang::sirene);
    const auto roh = SDJKlangStudio::erzeuge(SDJKlang::sirene, 0);
    // Only the lengths are compared. They match the raw sound because levelling keeps the length
    // and silent music cuts no tail.
    EXPECT_EQ(t.m.einlagen.back().links.size(), roh.links.size());
    // An unreadable or silent choice keeps the previous one.
    const auto still = t.datei("still.wav", 1.0, 0.0005f);
    // This path serves as a marker: if the refused choice wrote anything to the preferences, the
    // text would differ afterwards.
    t.m.vorgabenSpeicher.setzeText(SDJKnaller::schluesselDatei(SDJKlang::sirene), "/alt/wahl.wav");
    const auto einlagen = t.m.einlagen.size();
    t.k.eigenenKlangGewaehlt(SDJKlang::sirene, still);
    EXPECT_EQ(t.m.meldungen.back(), "Diese Datei lässt sich nicht lesen.");
    EXPECT_EQ(t.m.vorgabenSpeicher.text(SDJKnaller::schluesselDatei(SDJKlang::sirene)), "/alt/wahl.wav");
    // A refused file is not previewed either, so the number of inserts stays the same.
    EXPECT_EQ(t.m.einlagen.size(), einlagen);
    // Choosing a variant forgets the own file; the built-in sound keeps the variant.
    t.k.klangVarianteWaehlen(SDJKlang::sirene, 1);
    EXPECT_FALSE(t.m.vorgabenSpeicher.enthaelt(SDJKnaller::schluesselDatei(SDJKlang::sirene)));
    // Stored again so that standardKlang has an entry to remove; the variant chosen before must
    // outlive it.
    t.m.vorgabenSpeicher.setzeText(SDJKnaller::schluesselDatei(SDJKlang::sirene), "/x.wav");
    t.k.standardKlang(SDJKlang::sirene);
    EXPECT_FALSE(t.m.vorgabenSpeicher.enthaelt(SDJKnaller::schluesselDatei(SDJKlang::sirene)));
    EXPECT_EQ(SDJKnaller::klangVariante(SDJKlang::sirene, t.m.vorgabenSpeicher), 1);
}

// Loading cuts to 20 s, converts to 44100 Hz and scales the peak to 0.8. The 90 s tone at 0.5 thus
// comes back as 882000 samples raised by a factor of 1.6. A peak of 0.0009 counts as silence and
// is refused, like a file that is not there.
TEST(SDJKnaller, LadeKlang) {
    Knaller t;
    const auto lang = SDJKnaller::ladeKlang(t.datei("lang.wav", 90, 0.5f, 22050));
    ASSERT_TRUE(lang);
    EXPECT_EQ(lang->links.size(), 20u * 44100);
    float spitze = 0;
    for (float v : lang->links)
        spitze = std::max(spitze, std::fabs(v));
    EXPECT_NEAR(spitze, 0.8f, 1e-4f);
    EXPECT_FALSE(SDJKnaller::ladeKlang(t.datei("leise.wav", 1, 0.0009f)));
    EXPECT_FALSE(SDJKnaller::ladeKlang(t.ordner / "fehlt.wav"));
}

// The ones lie at eins + 4k beats. The result is the time to the first one at least n beats ahead,
// at the tempo passed in, not the title's own: from beat 3 with n = 8 the earliest is beat 11, the
// next one is 12, so 9 beats of 0.5 s give 4.5 s. At 80 BPM eight beats take 6 s.
TEST(SDJKnaller, SekundenBisEins) {
    SPlayerTitel titel(44100);
    titel.bpm = 120;
    titel.periode = 22050;
    struct {
        double schlag, n, bpm;
        long long eins;
        double sekunden;
    } faelle[] = {{0, 8, 120, 0, 4.0}, {3, 8, 120, 0, 4.5}, {3.5, 8, 120, 0, 4.25},
                  {0, 8, 80, 0, 6.0},  {0, 8, 120, 1, 4.5}, {0, 3.5, 120, 0, 2.0}};
    for (const auto& f : faelle) {
        titel.eins = f.eins;
        EXPECT_NEAR(SDJKnaller::sekundenBisEins(&titel, f.schlag * 22050, f.bpm, f.n), f.sekunden, 1e-9)
            << f.schlag << " " << f.n;
    }
    // A title without a beat grid, or no title at all, gives a fixed 2 s, so callers need no check
    // of their own.
    SPlayerTitel ohne(44100);
    EXPECT_EQ(SDJKnaller::sekundenBisEins(&ohne, 0, 120, 8), 2.0);
    EXPECT_EQ(SDJKnaller::sekundenBisEins(nullptr, 0, 120, 8), 2.0);
}

// aufbauStarten returns nothing on success and the message for the user when it refuses. The two
// transition rows lie either side of the limit: 25 s is too close, 30 s is enough. Without the
// automatic DJ the time to the transition does not count, so even 5 s is accepted.
TEST(SDJKnaller, AufbauAbsagen) {
    struct {
        const char* fall;
        std::function<void(Knaller&)> lage;
        std::optional<std::string> text;
    } faelle[] = {
        {"steht", [](Knaller& t) { t.m.decks[0].spielt = false; }, "Erst ein Lied starten."},
        {"unruhig", [](Knaller& t) { t.m.ruhig_ = false; },
         "Gerade läuft schon ein Übergang oder eine Show."},
        {"gesang", [](Knaller& t) { t.m.gesang = true; }, "Gerade läuft schon ein Übergang oder eine Show."},
        {"einwurf", [](Knaller& t) { t.m.einwurf = true; },
         "Gerade läuft schon ein Übergang oder eine Show."},
        {"übergang 25 s", [](Knaller& t) { t.m.ki = true, t.m.bisUebergang = 25; },
         "Gleich kommt der Übergang – danach geht der Aufbau wieder."},
        {"übergang 30 s", [](Knaller& t) { t.m.ki = true, t.m.bisUebergang = 30; }, std::nullopt},
        {"ohne ki", [](Knaller& t) { t.m.bisUebergang = 5; }, std::nullopt},
        {"anderes deck", [](Knaller& t) { t.m.decks[0].spielt = false, t.m.belege(1, 80, true); },
         std::nullopt},
    };
    for (const auto& f : faelle) {
        Knaller t;
        t.m.belege(0, 80, true); // the one is 6 s away
        // The row's change must come after the deck is loaded, since some rows alter that deck's
        // state.
        f.lage(t);
        EXPECT_EQ(t.k.aufbauStarten(SDJAufbauArt::sog), f.text) << f.fall;
        // A refusal must leave no trace: neither the flag nor an insert may be set.
        EXPECT_EQ(t.m.aufbau, !f.text) << f.fall;
        EXPECT_EQ(t.m.einlagen.size(), f.text ? 0u : 1u) << f.fall;
    }
}

// At 80 BPM a beat is 0.75 s and the one is eight beats or 6 s away. The drop is due at 3 s and
// the end of the build-up at 6 s, so the clock is read at 2.9, 3.1 and 6.1 s.
TEST(SDJKnaller, AufbauMitDrop) {
    struct {
        bool stems;
        std::string hinweis;
    } faelle[] = {{true, ""}, {false, "keine Einzelspuren für Deck 0"}};
    for (const auto& f : faelle) {
        Knaller t;
        t.m.belege(0, 80, true);
        t.m.stems[0] = f.stems;
        t.m.stemEffekt = SDJStemEffekt::ohneGesang; // a running effect ends first
        ASSERT_EQ(t.k.aufbauStarten(SDJAufbauArt::rakete), std::nullopt);
        EXPECT_FALSE(t.m.stemEffekt);
        ASSERT_EQ(t.m.einlagen.size(), 1u);
        // A duck factor of 1 leaves the music at its level, and the riser goes out exactly as
        // generated, without the levelling the jingles get.
        EXPECT_EQ(t.m.einlagen[0].duck, 1.0f);
        EXPECT_EQ(t.m.einlagen[0].links, SDJAufbauKlang::erzeuge(SDJAufbauArt::rakete, 6, 0.75).links);
        EXPECT_EQ(t.m.aufbauArt_, int(SDJAufbauArt::rakete));
        // Four beats (3 s) before the one: drums and bass go.
        t.m.zeit.vorwaerts(2.9);
        EXPECT_TRUE(t.m.stemStarts.empty());
        t.m.zeit.vorwaerts(0.2);
        // Without separate stems the drop is left out and a hint is set instead; the build-up
        // itself still runs to the one.
        EXPECT_EQ(t.m.stemStarts.size(), f.stems ? 1u : 0u);
        EXPECT_EQ(t.m.aufbauHinweis_, f.hinweis);
        EXPECT_TRUE(t.m.aufbau);
        t.m.zeit.vorwaerts(3);
        EXPECT_FALSE(t.m.aufbau);
    }
}

TEST(SDJKnaller, AbbruchUndUmschalten) {
    // Stopped before its drop: no drop, and the flag of a newer one is kept.
    Knaller t;
    t.m.belege(0, 80, true);
    t.m.stems[0] = true;
    ASSERT_EQ(t.k.aufbauStarten(SDJAufbauArt::aufbau), std::nullopt);
    t.k.aufbauAbbrechen();
    EXPECT_FALSE(t.m.aufbau);
    EXPECT_EQ(t.m.gestoppt, 1);
    // Started at the same clock time as the cancelled one, so both drops would fall due at 3 s. A
    // single recorded start proves that the first was dropped.
    ASSERT_EQ(t.k.aufbauStarten(SDJAufbauArt::sog), std::nullopt);
    t.m.zeit.vorwaerts(5.9);
    EXPECT_EQ(t.m.stemStarts.size(), 1u); // only the second one's drop
    EXPECT_TRUE(t.m.aufbau);
    t.m.zeit.vorwaerts(0.2);
    EXPECT_FALSE(t.m.aufbau);

    // The same kind's button stops it and its drop; another kind replaces it.
    Knaller u;
    u.m.belege(0, 80, true);
    u.m.stems[0] = true;
    u.k.aufbauUmschalten(SDJAufbauArt::wirbel);
    ASSERT_TRUE(u.m.aufbau);
    // Past the drop at 3 s, so the stop below has a running stem effect to end as well as the
    // riser.
    u.m.zeit.vorwaerts(3.1);
    ASSERT_TRUE(u.m.stemEffekt);
    u.k.aufbauUmschalten(SDJAufbauArt::wirbel);
    EXPECT_FALSE(u.m.aufbau);
    EXPECT_FALSE(u.m.stemEffekt);
    // Pressing the same kind again only stops; it lays no new insert.
    EXPECT_EQ(u.m.einlagen.size(), 1u);
    u.k.aufbauUmschalten(SDJAufbauArt::wirbel);
    u.k.aufbauUmschalten(SDJAufbauArt::feuer);
    EXPECT_TRUE(u.m.aufbau);
    EXPECT_EQ(u.m.aufbauArt_, int(SDJAufbauArt::feuer));
    // One insert from the first press, one from the restart and one from the other kind that
    // replaced it.
    EXPECT_EQ(u.m.einlagen.size(), 3u);

    // A jingle ends the riser; the drop already started keeps going.
    Knaller j;
    j.m.belege(0, 80, true);
    j.m.stems[0] = true;
    ASSERT_EQ(j.k.aufbauStarten(SDJAufbauArt::aufbau), std::nullopt);
    j.m.zeit.vorwaerts(3.1);
    j.k.klangSpielen(SDJKlang::laser);
    EXPECT_FALSE(j.m.aufbau);
    EXPECT_EQ(j.m.gestoppt, 1);
    EXPECT_TRUE(j.m.stemEffekt);
    j.m.aufbau = true; // a newer build-up's flag is not cleared by the old one
    // The clock goes to 8.1 s, past the 6 s at which the first build-up would have cleared the
    // flag.
    j.m.zeit.vorwaerts(5);
    EXPECT_TRUE(j.m.aufbau);
}

// ---------------------------------------------------------------- show moments

struct KiShow {
    FakeLeistung m{leistungOrdner("kishow")};
    SDJKnaller k{m};
    SDJKiShow s{m, k};

    KiShow() {
        m.ki = true;
        m.belege(0, 120, true);
        // Puts the first one on beat 4, so phrases of 32 beats begin at 4, 36, 68 and 100.
        m.decks[0].titel->eins = 4;
    }
    // At 120 BPM a beat is 22050 samples; the beat is counted from the start of the title, not
    // from the first one.
    void schlag(double b) { m.decks[0].position = b * 22050; }
};

// The first roll decides whether a sound comes, the second which one. The rows fit a chance of
// 0.25 + 0.6 × eifer, so at 0.5 a roll of 0.5499 wins and 0.5501 loses. The second roll picks the
// hit below 0.7 and the horn from 0.7 on.
TEST(SDJKiShow, NachDemUebergang) {
    struct {
        double eifer;
        std::vector<double> wuerfe;
        bool einlage;
        std::string meldung;
    } faelle[] = {
        {0.5, {0.5499, 0.69}, true, "KI-DJ: Einschlag nach dem Übergang"},
        {0.5, {0.5499, 0.7}, true, "KI-DJ: Hupe nach dem Übergang"},
        {0.5, {0.5501}, false, ""},
        {0.0, {0.2499, 0.1}, true, "KI-DJ: Einschlag nach dem Übergang"},
        {1.0, {0.8499, 0.1}, true, "KI-DJ: Einschlag nach dem Übergang"},
    };
    for (const auto& f : faelle) {
        KiShow t;
        t.m.eifer_ = f.eifer;
        t.m.uebergaenge_ = 1;
        t.m.wuerfe.assign(f.wuerfe.begin(), f.wuerfe.end());
        t.s.kiShowSchritt(std::nullopt);
        // The transition counts as answered even when the roll loses; otherwise later steps would
        // roll for it again and again.
        EXPECT_EQ(t.m.kiShowUebergaenge_, 1);
        EXPECT_EQ(t.m.einlagen.size(), f.einlage ? 1u : 0u);
        EXPECT_EQ(t.m.kiShowZaehler_, f.einlage ? 1 : 0);
        if (f.einlage) {
            EXPECT_EQ(t.m.meldungen.back(), f.meldung);
        }
        // A lost first roll must not draw a second one, so the supplied rolls are used up exactly.
        EXPECT_TRUE(t.m.wuerfe.empty());
    }
}

// The show's line goes with the automatic DJ: switched off, the next step
// hides it; a line someone else put up since stays.
TEST(SDJKiShow, ZeileGehtMitDemKiDJ) {
    for (const bool fremdDanach : {false, true}) {
        SCOPED_TRACE(fremdDanach ? "another line since" : "the show's line");
        KiShow t;
        t.m.uebergaenge_ = 1;
        t.m.wuerfe = {0.1, 0.1};
        t.s.kiShowSchritt(std::nullopt);
        ASSERT_EQ(t.m.meldung(), std::optional<std::string>("KI-DJ: Einschlag nach dem Übergang"));
        t.s.kiShowSchritt(std::nullopt);
        EXPECT_TRUE(t.m.meldung()) << "it stays while the automatic DJ is on";
        if (fremdDanach) t.m.setzeMeldung("Vorgemerkt: kommt als Nächstes dran.");
        // Switching off alone hides nothing; the line goes in the next step, which must therefore
        // still be called while the automatic DJ is off.
        t.m.ki = false;
        t.s.kiShowSchritt(std::nullopt);
        if (fremdDanach)
            EXPECT_EQ(t.m.meldung(), std::optional<std::string>("Vorgemerkt: kommt als Nächstes dran."));
        else
            EXPECT_FALSE(t.m.meldung());
    }
}

TEST(SDJKiShow, WartenUndVerpassen) {
    // Busy: the transition is answered once it clears.
    KiShow t;
    t.m.uebergaenge_ = 1;
    t.m.ruhig_ = false;
    t.s.kiShowSchritt(std::nullopt);
    // A busy desk leaves the count behind, and that difference is what makes a later step answer
    // the transition.
    EXPECT_EQ(t.m.kiShowUebergaenge_, 0);
    t.m.ruhig_ = true;
    t.m.wuerfe = {0.1, 0.1};
    t.s.kiShowSchritt(std::nullopt);
    EXPECT_EQ(t.m.einlagen.size(), 1u);
    // While chorus previews are off, transitions are never answered.
    KiShow u;
    u.m.refrain = false;
    u.m.uebergaenge_ = 1;
    u.s.kiShowSchritt(std::nullopt);
    u.m.refrain = true;
    // Winning rolls are supplied, so a missing sound can only come from the skipped transition,
    // not from the dice.
    u.m.wuerfe = {0.1, 0.1};
    u.s.kiShowSchritt(std::nullopt);
    EXPECT_TRUE(u.m.einlagen.empty());
    // An announcement over the music: no jingle for this transition.
    KiShow v;
    v.m.uebergaenge_ = 1;
    v.m.einblendung = true;
    v.m.wuerfe = {0.1, 0.1};
    v.s.kiShowSchritt(std::nullopt);
    EXPECT_TRUE(v.m.einlagen.empty());
    EXPECT_EQ(v.m.kiShowUebergaenge_, 1);
}

// A moment needs a phrase start just over 8 beats ahead: 8.3 passes, while 8.7 is too early and
// 7.9 too late. The last row also lies 8.3 beats before a phrase start, beat 36, but too near the
// beginning of the title.
TEST(SDJKiShow, MomentImLied) {
    struct {
        double schlag;
        std::optional<int> bis;
        bool moment;
    } faelle[] = {
        {91.7, std::nullopt, true}, // eins 4: P = 68, P + 32 = 100, 8.3 beats ahead
        {91.3, std::nullopt, false}, {92.1, std::nullopt, false}, {91.7, 25, false}, {91.7, 26, true},
        {27.7, std::nullopt, false}, // within the first 32 beats
    };
    for (const auto& f : faelle) {
        KiShow t;
        t.schlag(f.schlag);
        t.m.wuerfe = {0.1, 0.0};
        t.s.kiShowSchritt(f.bis);
        EXPECT_EQ(t.m.letzterKIDrop_ > 0, f.moment) << f.schlag;
        EXPECT_EQ(t.m.aufbau, f.moment) << f.schlag;
    }
}

TEST(SDJKiShow, AbschnittUndAbkuehlung) {
    KiShow t;
    // Beat 150 is no phrase start on the 32-beat grid (132, 164), so the moment 8.5 beats ahead
    // can only come from the section mark.
    t.m.decks[0].titel->abschnitte = {150};
    t.schlag(141.5);
    t.m.wuerfe = {0.1, 0.99};
    t.s.kiShowSchritt(std::nullopt);
    EXPECT_TRUE(t.m.aufbau);
    EXPECT_EQ(t.m.aufbauArt_, int(SDJAufbauArt::feuer));
    EXPECT_EQ(t.m.meldungen.back(), "KI-DJ: Trommelfeuer → Drop");
    // At eifer 0.5 the next moment waits more than 34 s, even when refused.
    t.m.aufbau = false;
    t.m.zeit.vorwaerts(30);
    t.m.decks[0].titel->abschnitte = {150 + 60};
    t.schlag(201.5);
    t.s.kiShowSchritt(std::nullopt);
    EXPECT_EQ(t.m.kiShowZaehler_, 1);
    // Together 34.1 s have passed, just over the wait. The fake clock does not move the deck, so
    // the position is still 8.5 beats before beat 210.
    t.m.zeit.vorwaerts(4.1);
    t.m.ruhig_ = true;
    t.m.gesang = false;
    t.s.kiShowSchritt(std::nullopt);
    EXPECT_EQ(t.m.kiShowZaehler_, 2);
}

// With stems at hand, a first roll of 0.5 picks the vocals-only moment, where 0.1 gave a build-up
// and 0.8 gives a drop. The hit belongs to the effect's planned end: if the user ends it early,
// the hit must not follow.
TEST(SDJKiShow, NurGesangMitEinschlagAufDerEins) {
    struct {
        bool nutzerBeendet;
        std::size_t einlagen;
    } faelle[] = {{false, 1}, {true, 0}};
    for (const auto& f : faelle) {
        KiShow t;
        t.m.stems[0] = true;
        t.schlag(91.7);
        t.m.wuerfe = {0.5};
        t.s.kiShowSchritt(std::nullopt);
        ASSERT_EQ(t.m.stemStarts, (std::vector<SDJStemEffekt>{SDJStemEffekt::nurGesang}));
        EXPECT_EQ(t.m.meldungen.back(), "KI-DJ: nur Gesang – gleich kommt alles zurück");
        if (f.nutzerBeendet) t.m.stemEffektBeenden();
        // Beat 100 is 8.3 beats or 4.15 s away, so ten seconds go well past the planned return.
        t.m.zeit.vorwaerts(10);
        EXPECT_FALSE(t.m.stemEffekt);
        EXPECT_EQ(t.m.einlagen.size(), f.einlagen);
    }
}

TEST(SDJKiShow, DropVierSchlaegeVorDerEins) {
    KiShow t;
    t.m.stems[0] = true;
    t.schlag(91.7);
    t.m.wuerfe = {0.8};
    t.s.kiShowSchritt(std::nullopt);
    EXPECT_TRUE(t.m.stemStarts.empty());
    // The one at least 7 beats ahead is beat 100 (8.3 beats); the drop 4 beats before it.
    t.m.zeit.vorwaerts(4.3 * 0.5 - 0.01);
    EXPECT_TRUE(t.m.stemStarts.empty());
    t.m.zeit.vorwaerts(0.02);
    EXPECT_EQ(t.m.stemStarts, (std::vector<SDJStemEffekt>{SDJStemEffekt::drop}));
    EXPECT_EQ(t.m.meldungen.back(), "KI-DJ: Drop");
    EXPECT_EQ(t.m.kiShowZaehler_, 1);
}

// The sound that answers a transition, laid over steady music on a real
// mixer as the automatic DJ lays it: from the hit to a second after the sound
// ends, music and sound together never fall more than 2 dB under the music
// alone (the music stayed ducked under the fading tail: 3 to 8 dB low for
// about a second, and its return took half a second more).
TEST(SDJKnaller, MusikBleibtUnterDemAusklangLaut) {
    for (SDJKlang k : {SDJKlang::einschlag, SDJKlang::hupe, SDJKlang::laser}) {
        SCOPED_TRACE(std::string(SDJKlaenge::rawValue(k)));
        SPlayerMischer mi;
        mi.a().laden(spielwerk::rauschen(40, 5));
        mi.wartung();
        mi.a().abspielen();
        std::vector<double> leistung; // per 64 frames
        std::array<float, 64> l{}, r{};
        const auto schritt = [&] {
            mi.render(l.data(), r.data(), 64);
            double q = 0;
            for (std::size_t i = 0; i < 64; ++i)
                q += double(l[i]) * l[i] + double(r[i]) * r[i];
            // Mean power over 64 frames of two channels, hence 128 values.
            leistung.push_back(q / 128);
        };
        // Three seconds of music alone come first: they give the mixer something to measure for
        // musikLaut and supply the two-second reference used below.
        for (int i = 0; i < 3 * 44100 / 64; ++i)
            schritt();
        Knaller t;
        t.m.belege(0, 120, true);
        // The fake gets the loudness the real mixer measured, so the sound is levelled and
        // shortened to fit the music it will be laid over.
        t.m.musik = mi.musikLaut();
        t.k.klangSpielen(k);
        ASSERT_EQ(t.m.einlagen.size(), 1u);
        const auto& e = t.m.einlagen[0];
        mi.legeEin(e.links, e.rechts, e.duck, e.folgen);
        const std::size_t start = leistung.size();
        const std::size_t ende = start + e.links.size() / 64;
        // Renders 689 blocks, about a second, beyond the sound's end, so the return of the music
        // is measured too.
        while (leistung.size() < ende + 44100 / 64)
            schritt();
        // Averages power first and takes the logarithm afterwards; averaging decibels would give
        // quiet blocks too much weight. `bis` must be greater than `von`, or the division is by
        // zero.
        const auto db = [&](std::size_t von, std::size_t bis) {
            double q = 0;
            for (std::size_t i = von; i < bis; ++i)
                q += leistung[i];
            return 10 * std::log10(q / double(bis - von));
        };
        // The reference is the 1378 blocks before the insert. `start` is 2067, so the unsigned
        // subtraction cannot wrap.
        const double musik = db(start - 2 * 44100 / 64, start);
        const std::size_t fenster = 4410 / 64; // 100 ms
        // Windows of 68 blocks advance by 34, so a short dip on the border of one window lies
        // inside the next. The limit of -2 dB means the power may not fall below about 63 % of the
        // music alone.
        for (std::size_t i = start; i + fenster <= leistung.size(); i += fenster / 2)
            EXPECT_GT(db(i, i + fenster) - musik, -2.0) << "at " << double((i - start) * 64) / 44100 << " s";
    }
}

} // namespace
