/*
 * Runs the LV2 host against the LSP plug-ins, which must be installed for these tests to pass.
 * Most tests share the host from wirt() and take fresh instances from it through erzeuge(), so
 * that settings do not carry over between tests. Controls are addressed by index, which regler()
 * finds from the plug-in's symbol. Audio tests build a sine, push it through with laufe() and
 * compare the output with the input frame by frame or by rms(). The rest cover the catalogue, its
 * memory use, refused modules and saved state.
 */
#include "plattform/plugins/SLv2Wirt.h"
#include "tests/hilfe/LangeWav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

const std::string lsp = "http://lsp-plug.in/plugins/lv2/";
const std::string verzoegerungStereo = lsp + "comp_delay_stereo";
const std::string verzoegerungMono = lsp + "comp_delay_mono";
const std::string eqStereo = lsp + "para_equalizer_x16_stereo";

// lilv's world is costly to load: one for the whole program.
SLv2Wirt& wirt() {
    // Built at the first call, so a run filtered to tests that do not need it skips the loading.
    static SLv2Wirt w;
    return w;
}

// Returns the index that setzeWert() and wert() take. A missing symbol is reported with
// ADD_FAILURE, because the fatal assertions of gtest work only in functions returning void.
int regler(const SPluginInstanz& i, const std::string& symbol) {
    const auto& r = i.regler();
    for (std::size_t k = 0; k < r.size(); ++k)
        if (r[k].symbol == symbol) return static_cast<int>(k);
    ADD_FAILURE() << "kein Regler " << symbol;
    return -1;
}

// The amplitude a is the peak, not the rms: 0.5 gives an rms of about 0.354. Phase starts at zero.
std::vector<float> sinus(float f, float fs, int n, float a = 0.5f) {
    std::vector<float> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] = a * std::sin(2.0f * std::numbers::pi_v<float> * f * i / fs);
    return x;
}

// Measures from frame `ab` on, so that a settling phase can be left out; `ab` must be below
// x.size(), or the division has no frames to count.
float rms(const std::vector<float>& x, std::size_t ab) {
    double s = 0;
    for (std::size_t i = ab; i < x.size(); ++i)
        s += double(x[i]) * x[i];
    return static_cast<float>(std::sqrt(s / double(x.size() - ab)));
}

// Runs a whole signal through in blocks of the given length.
void laufe(SPluginInstanz& p, const std::vector<float>& l, const std::vector<float>& r,
           std::vector<float>& ol, std::vector<float>& orr, int block) {
    ol.assign(l.size(), 0.0f);
    orr.assign(r.size(), 0.0f);
    // The last block may be shorter: 48000 frames in blocks of 4096 make 11 full blocks and one of
    // 2944. r must be as long as l.
    for (std::size_t a = 0; a < l.size(); a += static_cast<std::size_t>(block)) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), l.size() - a));
        // A failure leaves laufe() only, not the calling test; the output not yet reached stays
        // zero.
        ASSERT_TRUE(p.prozess(l.data() + a, r.data() + a, ol.data() + a, orr.data() + a, n));
    }
}

std::unique_ptr<SPluginInstanz> erzeuge(const std::string& uri, float fs = 48000.0f, int maxBlock = 8192) {
    // The default maximum of 8192 covers the block lengths of the tests that leave it out. Callers
    // check the pointer themselves, as the EXPECT below does not stop them.
    auto e = wirt().erzeuge(uri, fs, maxBlock);
    EXPECT_TRUE(e.instanz) << uri << ": " << e.fehler;
    return std::move(e.instanz);
}

TEST(SLv2Wirt, KatalogFindetStereoUndMonoEffekteUndLaesstErzeugerWeg) {
    const auto k = wirt().katalog();
    auto hat = [&](const std::string& uri) {
        return std::any_of(k.begin(), k.end(), [&](const SPluginModul& m) { return m.kennung == uri; });
    };
    EXPECT_TRUE(hat(verzoegerungStereo));
    EXPECT_TRUE(hat(verzoegerungMono));
    EXPECT_TRUE(hat(eqStereo));
    // No audio input, or sidechain inputs: not an effect for a stereo chain.
    EXPECT_FALSE(hat(lsp + "multisampler_x12"));
    EXPECT_FALSE(hat(lsp + "sc_compressor_stereo"));
    // With the entry missing this loop would check nothing; the hat() test above covers that case.
    for (const auto& m : k) {
        if (m.kennung == verzoegerungStereo) {
            EXPECT_EQ(m.name, "LSP Delay Compensator Stereo");
            EXPECT_FALSE(m.hersteller.empty());
        }
    }
    // Sorted by maker, then name, ignoring case.
    EXPECT_TRUE(std::is_sorted(k.begin(), k.end(), [](const SPluginModul& a, const SPluginModul& b) {
        auto klein = [](std::string s) {
            // tolower is undefined for negative values, so bytes above 127 go through unsigned
            // char first.
            for (char& c : s)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return s;
        };
        return std::pair(klein(a.hersteller), klein(a.name)) < std::pair(klein(b.hersteller), klein(b.name));
    }));
}

TEST(SLv2Wirt, VorgelesenerKatalogGleichtDemGelesenen) {
    // Whatever the flag changes inside the host, the list has to equal the shared host's, and
    // instances must still come from it.
    SLv2Wirt vorab(true);
    EXPECT_EQ(vorab.katalog(), wirt().katalog());
    auto e = vorab.erzeuge(verzoegerungStereo, 48000.0f, 512);
    EXPECT_TRUE(e.instanz);
}

// Reading every description costs lilv some 80 MB with the collection the
// tests run on; the host must not keep them once the list is made.
TEST(SLv2Wirt, KatalogBehaeltDieBeschreibungenNicht) {
    const long vorher = testhilfe::statusKb("VmRSS:");
    // A new host, because the shared one may have loaded its data before the first reading. It is
    // still alive at the second reading, so what it keeps is counted.
    SLv2Wirt w;
    const auto k = w.katalog();
    // With only a few modules the growth would be small even if the descriptions were kept, and
    // the limit would prove nothing.
    ASSERT_GE(k.size(), 20u) << "zu wenige Module, um den Speicher zu beurteilen";
    const long zuwachs = testhilfe::statusKb("VmRSS:") - vorher;
#ifndef __SANITIZE_ADDRESS__ // its allocator holds freed memory back on purpose
    // Both readings are in kB, so the limit is 16 MB.
    EXPECT_LT(zuwachs, 16 * 1024) << zuwachs << " kB";
#endif
    // The host's own world still finds and runs them.
    auto e = w.erzeuge(verzoegerungStereo, 48000.0f, 1024);
    EXPECT_TRUE(e.instanz) << e.fehler;
}

TEST(SLv2Wirt, ModulEinzelnGleichtDemKatalog) {
    const auto k = wirt().katalog();
    const auto m = wirt().modul(eqStereo);
    ASSERT_TRUE(m);
    // The single lookup must give an entry equal to the one in the list, and must apply the same
    // selection: the multisampler is refused here too.
    EXPECT_NE(std::find(k.begin(), k.end(), *m), k.end());
    EXPECT_FALSE(wirt().modul("http://example.org/kein-modul"));
    EXPECT_FALSE(wirt().modul(lsp + "multisampler_x12"));
}

TEST(SLv2Wirt, UnbekannteOderUnpassendeModuleScheiternMitText) {
    for (const std::string& uri :
         {std::string("http://example.org/kein-modul"), lsp + "multisampler_x12", std::string("kein uri")}) {
        auto e = wirt().erzeuge(uri, 48000.0f, 1024);
        EXPECT_FALSE(e.instanz) << uri;
        EXPECT_FALSE(e.fehler.empty()) << uri;
        // `fehlt` tells a module that cannot be found from one that is there but does not suit a
        // stereo chain. The multisampler is the second kind; the unknown address and the text that
        // is no URI are the first.
        EXPECT_EQ(e.fehlt, uri != lsp + "multisampler_x12") << uri;
    }
}

TEST(SLv2Wirt, ReglerBeschreibenDieEingaenge) {
    auto p = erzeuge(eqStereo);
    ASSERT_TRUE(p);
    const auto& r = p->regler();
    const SPluginRegler& an = r[static_cast<std::size_t>(regler(*p, "enabled"))];
    EXPECT_TRUE(an.schalter);
    EXPECT_EQ(an.standard, 1.0f);
    const SPluginRegler& art = r[static_cast<std::size_t>(regler(*p, "ft_0"))];
    EXPECT_TRUE(art.ganzzahl);
    // Fatal, because front() on an empty list is undefined. Each step pairs a value with its
    // label.
    ASSERT_GE(art.stufen.size(), 2u);
    EXPECT_EQ(art.stufen.front().first, 0.0f);
    EXPECT_EQ(art.stufen.front().second, "Off");
    // Meters are outputs and not offered as controls.
    EXPECT_EQ(std::count_if(r.begin(), r.end(), [](const SPluginRegler& x) { return x.symbol == "iml"; }), 0);
}

TEST(SLv2Wirt, AusgangsverstaerkungWirktWieEingestellt) {
    struct Fall {
        std::string uri;
        float gain;
    };
    for (const Fall& f :
         {Fall{verzoegerungStereo, 0.5f}, Fall{verzoegerungStereo, 2.0f}, Fall{verzoegerungMono, 0.25f}}) {
        SCOPED_TRACE(f.uri);
        auto p = erzeuge(f.uri);
        ASSERT_TRUE(p);
        // For the mono plug-in this one value has to reach both sides, as both outputs are checked
        // below.
        p->setzeWert(regler(*p, "g_out"), f.gain);
        // Different pitch and level on each side, so that swapped or mixed channels do not pass.
        const auto l = sinus(440.0f, 48000.0f, 48000, 0.3f);
        const auto r = sinus(660.0f, 48000.0f, 48000, 0.2f);
        std::vector<float> ol, orr;
        for (int block : {64, 1000, 4096}) {
            laufe(*p, l, r, ol, orr, block);
            // The gain may glide in over the first block; compare the rest.
            for (std::size_t i = 8192; i < l.size(); i += 97) {
                ASSERT_NEAR(ol[i], f.gain * l[i], 1e-4f) << "Block " << block << " Bild " << i;
                ASSERT_NEAR(orr[i], f.gain * r[i], 1e-4f) << "Block " << block << " Bild " << i;
            }
        }
    }
}

// Some plug-ins break on blocks longer than about 4096 frames; the host runs
// them in slices, so the largest block works like any other.
TEST(SLv2Wirt, GroessterBlockLaeuftInStuecken) {
    for (const std::string& uri : {verzoegerungStereo, eqStereo, lsp + "compressor_mono"}) {
        SCOPED_TRACE(uri);
        auto p = erzeuge(uri);
        ASSERT_TRUE(p);
        // Only the delay compensator has an output that is easy to predict; for the other two the
        // test asks just for finite samples.
        if (uri == verzoegerungStereo) p->setzeWert(regler(*p, "g_out"), 0.5f);
        const auto l = sinus(440.0f, 48000.0f, 8192 * 3, 0.3f);
        std::vector<float> ol, orr;
        laufe(*p, l, l, ol, orr, 8192);
        for (std::size_t i = 0; i < l.size(); ++i) {
            ASSERT_TRUE(std::isfinite(ol[i]) && std::isfinite(orr[i])) << i;
            // The first block is left out, as the gain may still be gliding there.
            if (uri == verzoegerungStereo && i >= 8192) {
                ASSERT_NEAR(ol[i], 0.5f * l[i], 1e-4f) << i;
            }
        }
    }
}

TEST(SLv2Wirt, GlockenfilterHebtNurSeinBandAn) {
    auto p = erzeuge(eqStereo);
    ASSERT_TRUE(p);
    p->setzeWert(regler(*p, "ft_0"), 1.0f); // bell
    p->setzeWert(regler(*p, "f_0"), 1000.0f);
    // 10^(12/20) = 3.981: the control takes a linear factor, not decibels.
    p->setzeWert(regler(*p, "g_0"), 3.981f); // +12 dB
    p->setzeWert(regler(*p, "q_0"), 1.0f);
    std::vector<float> ol, orr;
    const auto mitte = sinus(1000.0f, 48000.0f, 48000);
    laufe(*p, mitte, mitte, ol, orr, 512);
    // The first half second is skipped so that the filter can settle. The remaining 24000 frames
    // hold 500 whole periods of 1000 Hz, or 30 of 60 Hz below, so no cut period skews the rms.
    EXPECT_NEAR(rms(ol, 24000) / rms(mitte, 24000), 3.981f, 0.4f);
    EXPECT_NEAR(rms(orr, 24000) / rms(mitte, 24000), 3.981f, 0.4f);
    const auto fern = sinus(60.0f, 48000.0f, 48000);
    laufe(*p, fern, fern, ol, orr, 512);
    // 60 Hz lies about four octaves below the bell, where the gain must be back near 1.
    EXPECT_NEAR(rms(ol, 24000) / rms(fern, 24000), 1.0f, 0.1f);
}

TEST(SLv2Wirt, MonoModulBearbeitetBeideSeitenGetrennt) {
    auto p = erzeuge(verzoegerungMono);
    ASSERT_TRUE(p);
    p->setzeWert(regler(*p, "g_out"), 1.0f);
    const auto l = sinus(440.0f, 48000.0f, 9600, 0.3f);
    // Silence on the right shows any leak: one shared processing state for both sides would carry
    // the left signal over.
    const std::vector<float> r(l.size(), 0.0f);
    std::vector<float> ol, orr;
    laufe(*p, l, r, ol, orr, 480);
    for (std::size_t i = 0; i < l.size(); i += 13) {
        ASSERT_NEAR(ol[i], l[i], 1e-5f);
        // Exactly zero, with no tolerance, from the first frame on.
        ASSERT_EQ(orr[i], 0.0f);
    }
}

TEST(SLv2Wirt, ZustandKommtInNeuerInstanzZurueck) {
    // The second round loads the state into an instance at another sample rate; the control values
    // must not depend on it.
    for (float fsNeu : {48000.0f, 44100.0f}) {
        auto a = erzeuge(eqStereo);
        ASSERT_TRUE(a);
        a->setzeWert(regler(*a, "ft_0"), 1.0f);
        a->setzeWert(regler(*a, "f_0"), 2500.0f);
        a->setzeWert(regler(*a, "g_0"), 2.0f);
        a->setzeWert(regler(*a, "g_out"), 0.7f);
        const auto bytes = a->zustand();
        ASSERT_TRUE(bytes);
        ASSERT_FALSE(bytes->empty());

        auto b = erzeuge(eqStereo, fsNeu, 1024);
        ASSERT_TRUE(b);
        // Proves that the new instance starts at its default, so the match after loading comes
        // from the state.
        EXPECT_EQ(b->wert(regler(*b, "f_0")),
                  b->regler()[static_cast<std::size_t>(regler(*b, "f_0"))].standard);
        ASSERT_TRUE(b->ladeZustand(*bytes));
        // "enabled" was not set above; untouched controls must agree as well.
        for (const char* s : {"ft_0", "f_0", "g_0", "g_out", "enabled"})
            EXPECT_FLOAT_EQ(b->wert(regler(*b, s)), a->wert(regler(*a, s))) << s;
        // Saved again, the state is the same bytes.
        EXPECT_EQ(b->zustand(), bytes);
    }
}

TEST(SLv2Wirt, FremderOderKaputterZustandAendertNichts) {
    auto eq = erzeuge(eqStereo);
    auto vz = erzeuge(verzoegerungStereo);
    ASSERT_TRUE(eq && vz);
    // The delay compensator has a g_out too, so its state could change this value if the load did
    // not tell the plug-ins apart.
    const int g = regler(*eq, "g_out");
    eq->setzeWert(g, 0.3f);
    const auto fremd = vz->zustand();
    ASSERT_TRUE(fremd);
    const std::string kaputt = "@prefix x: <urn:x#> . das ist kein Zustand";
    // Read as a C string this would end after the "a"; the load has to refuse it as a whole.
    const std::vector<std::uint8_t> mitNull = {'a', 0, 'b'};
    // All four go to the same instance in turn, so a partial write by one of them would show in
    // the value.
    for (const auto& bytes : {*fremd, std::vector<std::uint8_t>(kaputt.begin(), kaputt.end()), mitNull,
                              std::vector<std::uint8_t>{}}) {
        EXPECT_FALSE(eq->ladeZustand(bytes));
        EXPECT_FLOAT_EQ(eq->wert(g), 0.3f);
    }
}

TEST(SLv2Wirt, BloeckeAusserhalbDerGrenzenWerdenAbgelehnt) {
    auto p = erzeuge(verzoegerungStereo, 48000.0f, 256);
    ASSERT_TRUE(p);
    std::vector<float> a(512, 0.1f), b(512, 0.0f), c(512), d(512);
    EXPECT_FALSE(p->prozess(a.data(), a.data(), c.data(), d.data(), 0));
    // The limit given at creation is inclusive: 256 frames run, 257 and 0 are refused.
    EXPECT_FALSE(p->prozess(a.data(), a.data(), c.data(), d.data(), 257));
    EXPECT_TRUE(p->prozess(a.data(), b.data(), c.data(), d.data(), 256));
}

} // namespace
