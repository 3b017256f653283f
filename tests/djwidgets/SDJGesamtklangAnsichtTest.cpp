/*
 * Checks the widget that shows and edits the tone settings of the DJ mixer entry, working against
 * a real controller. Input comes from both ends: mouse events on a slider must reach the stored
 * settings, and changes made directly in the controller must reach the labels, the EQ tag and the
 * reset button. The fixture has the controller running before a test builds its widgets on it.
 */
#include "main/djwidgets/SDJGesamtklang.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SSchieber.h"
#include "main/steuerung/SArbeitsplatz.h"
#include "main/steuerung/SimZeitgeber.h"
#include "main/steuerung/VozurOrude.h"
#include "plattform/audio/SimAudioSystem.h"
#include "tests/djwidgets/DJWidgetsTestHilfe.h"

#include <gtest/gtest.h>

#include <memory>

using namespace djtest;

namespace {

// Answers each query with nothing, so the controller finds no running entries and no places.
struct LeererPlatz final : SArbeitsplatz {
    std::vector<Laufend> laufende() const override { return {}; }
    std::optional<Laufend> fuerPid(std::int32_t) const override { return std::nullopt; }
    std::optional<std::string> ort(const std::string&) const override { return std::nullopt; }
};

// The real routing controller on the simulated audio system, settings in memory.
struct Regie {
    SimAudioSystem sim{48000};
    SimZeitgeber zeit;
    LeererPlatz platz;
    int gesichert = 0;
    // Declared last so that it is destroyed first: it gets raw pointers to sim, zeit and platz and
    // must not outlive them.
    std::unique_ptr<VozurOrude> s;
    Regie() {
        sim.steckeEin({0, "lautsprecher", "Lautsprecher", true, false, "Eingebaut", 48000, 2});
        VozurOrude::Umgebung u;
        u.audio = &sim;
        u.zeit = &zeit;
        u.arbeitsplatz = &platz;
        u.ablage.laden = [] { return VozurOrude::Ablage::Geladen{}; };
        // The callback captures this, so a Regie must stay at its address while the controller
        // lives.
        u.ablage.sichern = [this](const VozurOrude::Speicher&) { ++gesichert; };
        s = std::make_unique<VozurOrude>(std::move(u));
        s->starten();
        zeit.abarbeiten();
    }
    SEinstellung mixer() const { return s->einstellung(std::string(VozurOrude::djMixerID)); }
    void aendere(const std::function<void(SEinstellung&)>& f) {
        s->aendere(std::string(VozurOrude::djMixerID), f);
    }
};

} // namespace

TEST(SDJGesamtklang, RundetAufHalbeDezibel) {
    struct Fall {
        double v;
        float gespeichert;
        const char* text;
    };
    // Counted in half-dB steps: 3.26 is 6.52 steps and goes to 7, so 3.5; -0.25 is exactly half a
    // step and goes away from zero to -0.5, while -0.24 still becomes 0.
    for (const Fall f : {Fall{3.26, 3.5f, "+4"},
                         {-0.24, 0.0f, "+0"},
                         {-0.25, -0.5f, nullptr},
                         {0.75, 1.0f, "+1"},
                         {-12, -12.0f, "-12"}}) {
        const float g = SDJGesamtklang::gerundet(f.v);
        EXPECT_EQ(g, f.gespeichert) << f.v;
        // -0.0 compares equal to 0 and would pass the check above, yet it would print as "-0"; the
        // sign bit catches it.
        EXPECT_FALSE(std::signbit(g) && g == 0) << f.v;
        if (f.text) {
            EXPECT_EQ(QString::asprintf("%+.0f", double(g)), QString(f.text)) << f.v;
        }
    }
}

TEST(SDJGesamtklang, SchiebenSpeichertUndZeigt) {
    Regie r;
    SDJGesamtklang g(*r.s, false);
    g.resize(g.sizeHint());
    g.show();
    EXPECT_FALSE(g.eqMarke()->isVisibleTo(&g));
    EXPECT_FALSE(g.zuruecksetzen()->isVisibleTo(&g));
    EXPECT_EQ(g.bassWert()->text(), "+0");

    // The right end of the bass slider is +12 dB; it is stored and saved.
    SSchieber& bass = *g.bassSchieber();
    // Starting may already have saved, so only the increase counts.
    const int vorher = r.gesichert;
    druecken(bass, QPointF(bass.width() / 2.0, bass.height() / 2.0));
    // Dragging 100 pixels past the edge must stop at the end of the range instead of running
    // beyond 12.
    ziehen(bass, QPointF(bass.width() + 100, bass.height() / 2.0));
    loslassen(bass, QPointF(bass.width() + 100, bass.height() / 2.0));
    EXPECT_FLOAT_EQ(r.mixer().bass, 12);
    EXPECT_GT(r.gesichert, vorher);
    EXPECT_EQ(g.bassWert()->text(), "+12");
    EXPECT_TRUE(g.zuruecksetzen()->isVisibleTo(&g));
    rendere(g, "gesamtklang-bass");

    // Another view stores a value outside the range: its own number shows.
    r.aendere([](SEinstellung& e) { e.hoehen = 18; });
    EXPECT_EQ(g.hoehenWert()->text(), "+18");

    // Equalizer on with a preset: the tag; reset keeps the bands and the name
    // (the entry stays because its volume is not neutral).
    r.aendere([](SEinstellung& e) {
        e.lautstaerke = 0.8f;
        e.eqAn = true;
        e.eqName = "Rock";
        e.eq[0] = 5;
    });
    EXPECT_TRUE(g.eqMarke()->isVisibleTo(&g));
    EXPECT_EQ(g.eqMarke()->text(), "EQ: Rock");
    rendere(g, "gesamtklang-eq");
    g.zuruecksetzen()->tippe();
    // Read after the reset, which had bass at 12 and hoehen at 18 to clear; only the tone values
    // and the EQ switch go back.
    const SEinstellung e = r.mixer();
    EXPECT_EQ(e.bass, 0);
    EXPECT_EQ(e.hoehen, 0);
    EXPECT_FALSE(e.eqAn);
    EXPECT_EQ(e.eqName, "Rock");
    EXPECT_EQ(e.eq[0], 5);
    EXPECT_FALSE(g.eqMarke()->isVisibleTo(&g));
    EXPECT_FALSE(g.zuruecksetzen()->isVisibleTo(&g));

    // Half a dB is enough for the reset button.
    r.aendere([](SEinstellung& e) { e.hoehen = 0.5f; });
    EXPECT_TRUE(g.zuruecksetzen()->isVisibleTo(&g));
}

TEST(SDJGesamtklang, KleinUnterscheidetSichNurImSchieber) {
    Regie r;
    // Both sizes work on one controller; the flag lowers the slider's maximum width from 80 to 60.
    SDJGesamtklang gross(*r.s, false), klein(*r.s, true);
    gross.resize(gross.sizeHint());
    klein.resize(klein.sizeHint());
    EXPECT_EQ(gross.bassSchieber()->maximumWidth(), 80);
    EXPECT_EQ(klein.bassSchieber()->maximumWidth(), 60);
    rendere(klein, "gesamtklang-klein");
}
