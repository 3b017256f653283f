/*
 * Checks the Audio Unit effect slot, the manager that creates its instances and the instance
 * itself against a plug-in mock. A fixture wires the mock, a log and a list of saved states to one
 * manager; tests get slots or instances from it directly, or through a sound chain by way of the
 * static factory hook. The mock's shared behaviour object injects faults and counts live plug-ins,
 * calls and overlapping runs. The last two tests run a rendering thread against state loads and a
 * release on the main thread.
 */
#include "main/klang/SAUEffekt.h"
#include "main/einstellungen/SEinstellung.h"
#include "main/einstellungen/VozurOrudeSpeicher.h"
#include "main/klang/SAUInstanz.h"
#include "main/klang/SAUVerwaltung.h"
#include "main/klang/SEffektFabrik.h"
#include "main/klang/SoundKette.h"
#include "plattform/plugins/SPluginAttrappe.h"
#include "tests/klang/TaktTestHilfe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

struct Umgebung {
    SPluginAttrappe wirt;
    std::vector<std::string> protokoll;
    std::vector<std::pair<SUUID, std::vector<std::uint8_t>>> gesichert;
    // Declared last because members are built in order and destroyed in reverse: the manager gets
    // a finished mock, and its log callback, which holds this, finds the vectors alive until the
    // manager is gone.
    SAUVerwaltung v{wirt, SoundKette::maxBloecke, [this](std::string_view t) { protokoll.emplace_back(t); }};

    Umgebung() {
        // Each save is appended, so the size of the list proves that an entry was saved once, or
        // not at all.
        v.zustandSichern = [this](const SUUID& id, const std::vector<std::uint8_t>& z) {
            gesichert.emplace_back(id, z);
        };
    }

    // Each call yields an entry with an id of its own, which later tests need to tell two entries
    // of the same plug-in apart.
    SEffektEinstellung eintrag(const char* kennung, std::optional<std::vector<std::uint8_t>> zustand = {}) {
        SEffektEinstellung e(SEffektArt::audioUnit);
        e.auKennung = kennung;
        e.auName = "Verstärker";
        e.auZustand = std::move(zustand);
        return e;
    }
};

std::vector<std::uint8_t> bytes(std::string_view t) {
    return {t.begin(), t.end()};
}

// Repeats every 50 samples and runs from -a up to 0.96a: with a = 0.8, index 0 gives -0.8, index
// 25 gives 0 and index 49 gives 0.768.
std::vector<float> rampe(int n, float a) {
    std::vector<float> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] = a * static_cast<float>(i % 50 - 25) / 25.0f;
    return x;
}

TEST(SAUEffekt, VerstaerkerWirktUndFehlerfaelleBleibenTrocken) {
    struct Fall {
        const char* name;
        std::function<void(SPluginAttrappe::Verhalten&)> stoerung;
        float faktor; // expected factor on every frame (0 = dry)
    };
    const std::vector<Fall> faelle = {
        {"gesund", [](auto&) {}, 0.5f},
        {"Fehlerstatus", [](auto& b) { b.prozessScheitert = true; }, 0.0f},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Umgebung u;
        auto e = u.eintrag(SPluginAttrappe::verstaerker);
        auto slot = u.v.neuerEffekt(e, 48000.0f);
        auto* au = dynamic_cast<SAUEffekt*>(slot.get());
        ASSERT_TRUE(au && au->instanz() && au->instanz()->bereit());
        au->instanz()->setzeWert(0, 0.5f);
        // The fault is switched on after the plug-in has loaded and its gain is set, so it strikes
        // the render call and not the set-up.
        f.stoerung(*u.wirt.verhalten);
        auto l = rampe(256, 0.8f), r = rampe(256, -0.4f);
        const auto l0 = l, r0 = r;
        slot->prozess(l.data(), r.data(), 256);
        for (std::size_t i = 0; i < l.size(); ++i) {
            // Zero is a marker, not a gain, and picks the second branch. At index 0 on the left
            // the healthy case expects 0.5 * -0.8 = -0.4, the failing one the unchanged -0.8.
            ASSERT_FLOAT_EQ(l[i], f.faktor ? f.faktor * l0[i] : l0[i]);
            ASSERT_FLOAT_EQ(r[i], f.faktor ? f.faktor * r0[i] : r0[i]);
        }
    }
}

TEST(SAUEffekt, ProzessAllokiertNichts) {
    Umgebung u;
    auto slot = u.v.neuerEffekt(u.eintrag(SPluginAttrappe::verstaerker), 48000.0f);
    auto fehlt = u.v.neuerEffekt(u.eintrag("urn:nicht:installiert"), 48000.0f);
    std::vector<float> l(SoundKette::maxBloecke, 0.1f), r = l;
    // Read once the slots and buffers exist, since building them may allocate. Up to the final
    // comparison the count must stand still on the normal path, for an entry without a plug-in and
    // when rendering fails.
    const auto vorher = takttest::allokationen();
    for (int n : {1, 64, 1024, SoundKette::maxBloecke}) {
        slot->prozess(l.data(), r.data(), n);
        fehlt->prozess(l.data(), r.data(), n);
    }
    u.wirt.verhalten->prozessScheitert = true;
    slot->prozess(l.data(), r.data(), 512);
    EXPECT_EQ(takttest::allokationen(), vorher);
}

TEST(SAUEffekt, NichtEndlicheBilderBekommenBeideTrockenenWerte) {
    Umgebung u;
    auto slot = u.v.neuerEffekt(u.eintrag(SPluginAttrappe::verstaerker), 48000.0f);
    u.wirt.verhalten->nanFrame = 10;
    auto* au = static_cast<SAUEffekt*>(slot.get());
    au->instanz()->setzeWert(0, 2.0f);
    auto l = rampe(32, 0.3f), r = rampe(32, 0.2f);
    const auto l0 = l, r0 = r;
    slot->prozess(l.data(), r.data(), 32);
    // Frame 10 must give back both inputs exactly, -0.18 and -0.12. Its neighbours are still
    // doubled (left frame 9 goes from -0.192 to -0.384), so the fallback is per frame and not per
    // block.
    EXPECT_EQ(l[10], l0[10]);
    EXPECT_EQ(r[10], r0[10]);
    EXPECT_FLOAT_EQ(l[9], 2.0f * l0[9]);
    EXPECT_FLOAT_EQ(r[11], 2.0f * r0[11]);
}

TEST(SAUEffekt, LeereUndZuLangeBloeckeBleibenUnberuehrt) {
    Umgebung u;
    auto slot = u.v.neuerEffekt(u.eintrag(SPluginAttrappe::verstaerker), 48000.0f);
    // With a gain of 3 a processed sample would read 0.3, so an unchanged 0.1 shows that the block
    // was left alone.
    static_cast<SAUEffekt*>(slot.get())->instanz()->setzeWert(0, 3.0f);
    std::vector<float> l(SoundKette::maxBloecke + 1, 0.1f), r = l;
    for (int n : {0, SoundKette::maxBloecke + 1}) {
        slot->prozess(l.data(), r.data(), n);
        EXPECT_EQ(l[0], 0.1f);
        EXPECT_EQ(r.back(), 0.1f);
    }
    EXPECT_EQ(u.wirt.verhalten->prozessAufrufe.load(), 0);
}

TEST(SAUEffekt, FehlendesModulBleibtTrockenUndBehaeltKennungUndZustand) {
    Umgebung u;
    SEinstellung s;
    s.effekte.push_back(u.eintrag("urn:nicht:installiert", bytes("alter Zustand")));
    s.effekte.push_back(u.eintrag("")); // no identifier at all
    // The limiter delays the signal, which would spoil the sample-by-sample comparison below.
    s.begrenzer = false;
    const SEinstellung vorher = s;
    // The hook is static and its lambda refers to the local u, so it must be cleared before the
    // test ends. Up to that point there are just EXPECT checks, because a failed ASSERT would
    // return early and leave it set.
    SEffektFabrik::audioUnitFabrik = [&](const SEffektEinstellung& e, float fs) {
        return u.v.neuerEffekt(e, fs);
    };
    {
        SoundKette k(48000.0f);
        k.setze(s);
        auto l = rampe(512, 0.5f), r = rampe(512, 0.25f);
        const auto l0 = l, r0 = r;
        k.bearbeite(l.data(), r.data(), 512);
        EXPECT_EQ(l, l0);
        EXPECT_EQ(r, r0);
        for (auto& fx : k.effekteFuerPruefung())
            EXPECT_FALSE(static_cast<SAUEffekt*>(fx.get())->instanz());
    }
    SEffektFabrik::audioUnitFabrik = nullptr;
    u.v.alleSichern();
    // Neither entry has an instance, so there is no state to write and the stored bytes of the
    // uninstalled plug-in are not overwritten.
    EXPECT_TRUE(u.gesichert.empty());
    EXPECT_EQ(s, vorher);
    // One line for two entries: the uninstalled identifier is logged, the empty one is not.
    ASSERT_EQ(u.protokoll.size(), 1u);
    EXPECT_NE(u.protokoll[0].find("urn:nicht:installiert"), std::string::npos);
}

TEST(SAUEffekt, ModulDasNichtLaedtWirdUmgangenUndProtokolliert) {
    Umgebung u;
    auto slot = u.v.neuerEffekt(u.eintrag(SPluginAttrappe::kaputt), 48000.0f);
    // Unlike an uninstalled plug-in, one that fails to load still has an instance, which carries
    // the name and the error but is not ready.
    auto& i = static_cast<SAUEffekt*>(slot.get())->instanz();
    ASSERT_TRUE(i);
    EXPECT_FALSE(i->bereit());
    EXPECT_EQ(i->fehler(), "Modul konnte nicht geladen werden");
    EXPECT_EQ(i->name(), "Attrappe kaputt");
    auto l = rampe(64, 0.5f), r = l;
    const auto l0 = l;
    slot->prozess(l.data(), r.data(), 64);
    EXPECT_EQ(l, l0);
    ASSERT_EQ(u.protokoll.size(), 1u);
    EXPECT_NE(u.protokoll[0].find("konnte nicht geladen werden"), std::string::npos);
    u.v.alleSichern();
    EXPECT_TRUE(u.gesichert.empty());
}

TEST(SAUEffekt, ImKettenlaufVerstaerktDerEintrag) {
    Umgebung u;
    auto e = u.eintrag(SPluginAttrappe::verstaerker);
    SEinstellung s;
    s.begrenzer = false;
    s.effekte.push_back(e);
    SEffektFabrik::audioUnitFabrik = [&](const SEffektEinstellung& x, float fs) {
        return u.v.neuerEffekt(x, fs);
    };
    SoundKette k(48000.0f);
    k.setze(s);
    // The chain calls the hook inside setze, so it is no longer needed. Clearing it here keeps it
    // from outliving u if an ASSERT below ends the test.
    SEffektFabrik::audioUnitFabrik = nullptr;
    u.v.setzeWert(e.id, 0, 0.25f);
    auto l = rampe(1024, 0.8f), r = rampe(1024, 0.6f);
    const auto l0 = l, r0 = r;
    k.bearbeite(l.data(), r.data(), 1024);
    for (std::size_t i = 0; i < l.size(); ++i) {
        ASSERT_FLOAT_EQ(l[i], 0.25f * l0[i]);
        ASSERT_FLOAT_EQ(r[i], 0.25f * r0[i]);
    }
}

// A master entry sits in every program's chain: each chain needs its own
// plug-in, or one program's sound would pass into another's.
TEST(SAUVerwaltung, JedeKetteHatIhreEigeneInstanzImGleichschritt) {
    Umgebung u;
    auto e = u.eintrag(SPluginAttrappe::verstaerker);
    SEinstellung s;
    s.begrenzer = false;
    s.effekte.push_back(e);
    SEffektFabrik::audioUnitFabrik = [&](const SEffektEinstellung& x, float fs) {
        return u.v.neuerEffekt(x, fs);
    };
    SoundKette a(48000.0f), b(48000.0f);
    a.setze(s);
    b.setze(s);
    SEffektFabrik::audioUnitFabrik = nullptr;
    auto inst = u.v.vorhanden(e.id);
    ASSERT_EQ(inst.size(), 2u);
    EXPECT_NE(inst[0], inst[1]);
    // Made inside the chains' set-up: nothing went to the settings.
    EXPECT_TRUE(u.gesichert.empty());

    // A control moved for the entry reaches both.
    u.v.setzeWert(e.id, 0, 3.0f);
    EXPECT_EQ(inst[0]->wert(0), 3.0f);
    EXPECT_EQ(inst[1]->wert(0), 3.0f);
    // A state saved by one is written to the entry and brought to the other.
    inst[0]->setzeWert(1, 1.0f);
    // One call does two things: it hands the state to the save callback once for the entry, and it
    // loads that state into the sibling instance.
    inst[0]->zustandSichern();
    EXPECT_EQ(inst[1]->wert(1), 1.0f);
    ASSERT_EQ(u.gesichert.size(), 1u);
    EXPECT_EQ(u.gesichert[0].first, e.id);
    EXPECT_EQ(u.gesichert[0].second, inst[1]->zustand());

    // Both chains render at the same time without ever meeting in one plug-in.
    auto lauf = [](SoundKette& k, float wert) {
        std::vector<float> l(256, wert), r(256, wert);
        for (int i = 0; i < 2000; ++i) {
            // The chain works in place, so the buffers are refilled each round; otherwise the gain
            // would multiply up from block to block.
            std::fill(l.begin(), l.end(), wert);
            std::fill(r.begin(), r.end(), wert);
            k.bearbeite(l.data(), r.data(), 256);
            // Value 0 at 3 and value 1 at 1 together give a factor of -3: chain a must yield -0.3
            // from 0.1, chain b -0.6 from 0.2. A sample from the other chain would break the exact
            // comparison.
            for (float x : l)
                if (x != -3.0f * wert) return false;
        }
        return true;
    };
    bool okA = false, okB = false;
    std::thread ta([&] { okA = lauf(a, 0.1f); });
    std::thread tb([&] { okB = lauf(b, 0.2f); });
    ta.join();
    tb.join();
    EXPECT_TRUE(okA);
    EXPECT_TRUE(okB);
    EXPECT_FALSE(u.wirt.verhalten->ueberlappt.load());
}

TEST(SAUVerwaltung, NeueInstanzStartetVomFrischestenZustand) {
    Umgebung u;
    // The last two numbers are the mock's values 0 and 1, so loading this text gives a gain of
    // 0.5.
    const auto gespeichert = bytes("attrappe urn:kalvero:attrappe:verstaerker 0.5 0");
    auto e = u.eintrag(SPluginAttrappe::verstaerker, gespeichert);

    // Without a sibling the entry's stored state applies.
    auto alt = u.v.instanz(e.id, *e.auKennung, e.auZustand, 48000.0f);
    ASSERT_TRUE(alt && alt->bereit());
    EXPECT_EQ(alt->wert(0), 0.5f);
    EXPECT_TRUE(u.gesichert.empty());

    // A rate change: the new instance takes the running one's state,
    // although the caller still holds the old bytes.
    alt->setzeWert(0, 2.5f);
    auto neu = u.v.instanz(e.id, *e.auKennung, e.auZustand, 44100.0f);
    ASSERT_TRUE(neu && neu->bereit());
    EXPECT_EQ(neu->fs(), 44100.0f);
    EXPECT_EQ(neu->wert(0), 2.5f);
    // Taking over a sibling's state saves nothing by itself. The alleSichern call that follows
    // writes one state for the entry, although two instances of it are running.
    EXPECT_TRUE(u.gesichert.empty());
    u.v.alleSichern();
    ASSERT_EQ(u.gesichert.size(), 1u);
    EXPECT_EQ(u.gesichert[0].second, neu->zustand());

    // Once the old chain is gone, the next one again starts from the entry.
    alt.reset();
    neu.reset();
    // The manager does not keep instances alive: once the callers let go of theirs, it finds none
    // for this id.
    EXPECT_TRUE(u.v.vorhanden(e.id).empty());
    auto drei = u.v.instanz(e.id, *e.auKennung, u.gesichert[0].second, 48000.0f);
    EXPECT_EQ(drei->wert(0), 2.5f);
}

TEST(SAUVerwaltung, UnlesbarerZustandGibtGrundeinstellung) {
    Umgebung u;
    auto e = u.eintrag(SPluginAttrappe::verstaerker, bytes("\x01\x02 kein Zustand"));
    auto i = u.v.instanz(e.id, *e.auKennung, e.auZustand, 48000.0f);
    ASSERT_TRUE(i && i->bereit());
    // Bytes that cannot be read cost the stored values, not the plug-in: it is ready, stands at
    // its default gain of 1 and leaves one line in the log.
    EXPECT_EQ(i->wert(0), 1.0f);
    EXPECT_EQ(u.protokoll.size(), 1u);
}

TEST(SAUVerwaltung, VergessenGibtFreiUndSichernGehtJeEintragEinmal) {
    Umgebung u;
    auto e1 = u.eintrag(SPluginAttrappe::verstaerker);
    auto e2 = u.eintrag(SPluginAttrappe::verstaerker);
    auto s1a = u.v.neuerEffekt(e1, 48000.0f), s1b = u.v.neuerEffekt(e1, 96000.0f);
    auto s2 = u.v.neuerEffekt(e2, 48000.0f);
    EXPECT_EQ(u.wirt.verhalten->lebend.load(), 3);

    u.v.alleSichern();
    ASSERT_EQ(u.gesichert.size(), 2u);
    EXPECT_NE(u.gesichert[0].first, u.gesichert[1].first);

    u.v.setzeWert(e1.id, 0, 2.0f);
    // Releases both plug-ins of e1, so the live count falls from 3 to 1. The slots s1a and s1b
    // still exist and must cope: s1a now passes its input dry instead of doubling it.
    u.v.vergessen(e1.id);
    EXPECT_EQ(u.wirt.verhalten->lebend.load(), 1);
    EXPECT_TRUE(u.v.vorhanden(e1.id).empty());
    auto l = rampe(64, 0.5f), r = l;
    const auto l0 = l;
    s1a->prozess(l.data(), r.data(), 64);
    EXPECT_EQ(l, l0);
    u.gesichert.clear();
    u.v.alleSichern();
    ASSERT_EQ(u.gesichert.size(), 1u);
    EXPECT_EQ(u.gesichert[0].first, e2.id);
}

TEST(SAUVerwaltung, ZustandEintragen) {
    SEinstellung s;
    auto a = SEffektEinstellung(SEffektArt::audioUnit);
    auto b = SEffektEinstellung(SEffektArt::echo);
    s.effekte = {b, a};
    const auto z = bytes("neu");
    EXPECT_TRUE(SAUVerwaltung::zustandEintragen(s, a.id, z));
    EXPECT_EQ(s.effekte[1].auZustand, z);
    EXPECT_FALSE(s.effekte[0].auZustand);
    EXPECT_FALSE(SAUVerwaltung::zustandEintragen(s, a.id, z)); // unchanged
    EXPECT_FALSE(SAUVerwaltung::zustandEintragen(s, SUUID::neu(), z));
}

TEST(SAUVerwaltung, ZustandEintragenImSpeicherFindetProgrammOderGesamt) {
    VozurOrudeSpeicher sp;
    auto a = SEffektEinstellung(SEffektArt::audioUnit);
    auto m = SEffektEinstellung(SEffektArt::audioUnit);
    // An entry with another id in the first program, so the search has to go on to the second one.
    sp.programme["org.example.a"].effekte = {SEffektEinstellung(SEffektArt::echo)};
    sp.programme["org.example.b"].effekte = {a};
    sp.gesamt.effekte = {m};
    const auto z = bytes("z");

    auto ort = SAUVerwaltung::zustandEintragen(sp, a.id, z);
    ASSERT_TRUE(ort);
    EXPECT_EQ(ort->programm, "org.example.b");
    EXPECT_FALSE(ort->gesamt);
    EXPECT_EQ(sp.programme["org.example.b"].effekte[0].auZustand, z);
    EXPECT_FALSE(SAUVerwaltung::zustandEintragen(sp, a.id, z)); // nothing new to save

    // A master entry's state is kept too.
    ort = SAUVerwaltung::zustandEintragen(sp, m.id, z);
    ASSERT_TRUE(ort);
    EXPECT_TRUE(ort->gesamt);
    EXPECT_EQ(sp.gesamt.effekte[0].auZustand, z);

    // An unknown id gives the same empty result as an unchanged state, so the caller cannot tell
    // the two apart and saves in neither case.
    EXPECT_FALSE(SAUVerwaltung::zustandEintragen(sp, SUUID::neu(), z));
}

} // namespace

TEST(SAUInstanz, ZustandLesenUndLadenKostetKeinenBlock) {
    // The audio side renders without pause while the main side reads and
    // restores the state as fast as it can: every block comes from the
    // plug-in (none is passed dry), its gain is the old, the new or on the
    // way between, no instance runs twice at once, and what was replaced is
    // destroyed on the main side.
    Umgebung u;
    auto e = u.eintrag(SPluginAttrappe::verstaerker);
    auto inst = u.v.instanz(e.id, *e.auKennung, std::nullopt, 48000.0f);
    ASSERT_TRUE(inst && inst->bereit());
    const auto zwei = bytes("attrappe urn:kalvero:attrappe:verstaerker 2 0");
    const auto drei = bytes("attrappe urn:kalvero:attrappe:verstaerker 3 0");
    // Loaded before the thread starts, because the default gain of 1 would give 0.1 and count as
    // outside the range of 0.2 to 0.3 checked below.
    ASSERT_TRUE(inst->ladeZustand(zwei));
    std::atomic<bool> fertig{false};
    // Plain counters are enough: the audio thread alone writes them, and they are read after the
    // join.
    long trocken = 0, daneben = 0;
    std::thread audio([&] {
        std::vector<float> ein(256, 0.1f), l(256), r(256);
        for (int b = 0; b < 20000; ++b) {
            if (!inst->rendere(ein.data(), ein.data(), l.data(), r.data(), 256)) ++trocken;
            for (float x : l)
                if (x < 0.2f - 1e-6f || x > 0.3f + 1e-6f) {
                    ++daneben;
                    break;
                }
        }
        fertig = true;
    });
    long ladungen = 0, abgelehnt = 0;
    while (!fertig) {
        // Starts with the state for gain 3, as gain 2 is already loaded, so each restore really
        // changes the gain.
        if (!inst->ladeZustand(ladungen % 2 ? zwei : drei)) ++abgelehnt;
        if (!inst->zustand()) ++abgelehnt;
        ++ladungen;
    }
    audio.join();
    EXPECT_EQ(trocken, 0) << "of 20000 blocks, " << ladungen << " restores";
    EXPECT_EQ(daneben, 0);
    EXPECT_EQ(abgelehnt, 0);
    // Guards against an empty success: without enough restores during rendering the zero counts
    // above would prove little.
    EXPECT_GT(ladungen, 10);
    EXPECT_FALSE(u.wirt.verhalten->ueberlappt.load());
    inst->zustand();                               // takes back what the audio side replaced last
    EXPECT_LE(u.wirt.verhalten->lebend.load(), 2); // the running one and one not taken yet
    inst->freigeben();
    EXPECT_EQ(u.wirt.verhalten->lebend.load(), 0);
}

TEST(SAUInstanz, FreigebenWaehrendDesRenderns) {
    // Released while the audio side renders: the plug-in is destroyed only
    // once no block uses it, and afterwards every block passes dry.
    Umgebung u;
    auto e = u.eintrag(SPluginAttrappe::verstaerker);
    auto inst = u.v.instanz(e.id, *e.auKennung, std::nullopt, 48000.0f);
    ASSERT_TRUE(inst && inst->bereit());
    std::atomic<long> bloecke{0};
    std::atomic<bool> stop{false};
    long danachGerendert = 0;
    std::atomic<bool> frei{false};
    std::thread audio([&] {
        std::vector<float> ein(256, 0.1f), l(256), r(256);
        while (!stop) {
            // Read before rendering, so a block that began before the release finished is not
            // counted even if it ends afterwards.
            const bool warFrei = frei.load();
            const bool ok = inst->rendere(ein.data(), ein.data(), l.data(), r.data(), 256);
            if (warFrei && ok) ++danachGerendert;
            ++bloecke;
        }
    });
    while (bloecke < 100)
        std::this_thread::yield();
    // Puts a replacement in place right before the release, so freigeben has to dispose of it too,
    // whether or not the audio side has taken it over.
    inst->ladeZustand(bytes("attrappe urn:kalvero:attrappe:verstaerker 2 0"));
    inst->freigeben();
    frei = true;
    EXPECT_EQ(u.wirt.verhalten->lebend.load(), 0);
    // Waits for at least 100 more blocks, so that there are blocks rendered after the release for
    // the check to judge.
    const long jetzt = bloecke;
    while (bloecke < jetzt + 100)
        std::this_thread::yield();
    stop = true;
    audio.join();
    EXPECT_EQ(danachGerendert, 0);
    EXPECT_FALSE(inst->bereit());
    EXPECT_TRUE(inst->regler().empty());
}
