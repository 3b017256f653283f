// The program's global keys: stored bindings, labels, registration and the
// five actions, on the simulated hot-key service.
#include "main/app/SoundTasten.h"
#include "plattform/tasten/FakeTastenDienst.h"
#include "plattform/tasten/MacTasten.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"
#include "tests/app/FakeSteuerung.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>

namespace {

using Aktion = SoundTasten::Aktion;
using Kuerzel = SoundTasten::Kuerzel;

// Returns a path under TMPDIR and deletes what an earlier run left there, so a test starts with no
// stored bindings. TMPDIR must be set, because the result of getenv goes straight into the path.
// Call it once per test: a second call for the same name would wipe what the test has just stored.
std::filesystem::path datei(const char* name) {
    auto p = std::filesystem::path(std::getenv("TMPDIR")) / name;
    std::filesystem::remove(p);
    return p;
}

// Delivers the events now pending on this thread, so that an action handed to the event loop has
// run before the test looks at its counters.
void warteAufWarteschlange() {
    QCoreApplication::processEvents();
}

} // namespace

TEST(SoundTastenKuerzel, ActionsHaveFixedRawValuesTitlesAndNumbers) {
    const char* roh[] = {"fenster", "alleStumm", "naechsteAusgabe", "lauter", "leiser"};
    const char* titel[] = {"Kalvero öffnen", "Ausgabe stumm / laut", "Nächstes Ausgabegerät",
                           "Ausgabe lauter", "Ausgabe leiser"};
    // The position in alleAktionen, the number and the two name tables must agree. Index 3, for
    // instance, is "lauter" in both directions. The raw values are also the member names in the
    // stored JSON, so renaming one would orphan saved bindings.
    for (int i = 0; i < 5; ++i) {
        Aktion a = SoundTasten::alleAktionen[i];
        EXPECT_EQ(SoundTasten::nummer(a), i);
        EXPECT_EQ(SoundTasten::rohwert(a), roh[i]);
        EXPECT_EQ(SoundTasten::titel(a), titel[i]);
        EXPECT_EQ(SoundTasten::ausRohwert(roh[i]), a);
    }
    // The lookup is case-sensitive, and an unknown or empty name gives no action rather than a
    // default one.
    EXPECT_FALSE(SoundTasten::ausRohwert("Fenster").has_value());
    EXPECT_FALSE(SoundTasten::ausRohwert("").has_value());
}

TEST(SoundTastenKuerzel, BindingSetJsonIsStrict) {
    // One bad binding makes the whole set unreadable.
    EXPECT_FALSE(
        SoundTasten::belegungAusText(
            R"({"fenster":{"taste":40,"modifikatoren":256,"zeichen":"K"},"lauter":{"taste":1,"modifikatoren":0}})")
            .has_value());
    // Compared as plain text, so the member order taste, modifikatoren, zeichen and the absence of
    // spaces are part of what is checked.
    EXPECT_EQ(SoundTasten::belegungAlsText({{"fenster", {40, 256, "K"}}}),
              R"({"fenster":{"taste":40,"modifikatoren":256,"zeichen":"K"}})");
}

TEST(SoundTasten, BindingsSurviveARestartAndClearingRemovesTheMember) {
    const auto pfad = datei("tasten-rund.json");
    {
        // The inner scope destroys the store, the service and the keys together. What follows can
        // therefore only know the bindings from the file, as after a restart.
        VorgabenSpeicher vorgaben(pfad);
        FakeTastenDienst dienst;
        SoundTasten tasten(vorgaben, dienst);
        tasten.starten();
        EXPECT_TRUE(dienst.registrierungen().empty());
        tasten.setze(Aktion::fenster, Kuerzel{40, 0x1900, "K"});
        tasten.setze(Aktion::leiser, Kuerzel{125, 0x100, "↓"});
        tasten.setze(Aktion::lauter, Kuerzel{126, 0x100, "↑"});
        // Three bindings are set and one is taken back, which leaves two registrations. As starten
        // has already run, each change reaches the service at once.
        tasten.setze(Aktion::lauter, std::nullopt);
        EXPECT_EQ(dienst.registrierungen().size(), 2u);
    }
    VorgabenSpeicher wieder(pfad);
    auto text = wieder.text(SoundTasten::schluessel);
    ASSERT_TRUE(text);
    auto j = nlohmann::json::parse(*text);
    // A cleared binding must vanish from the JSON altogether, not stay as a null member, since the
    // strict reader might then reject the set.
    EXPECT_FALSE(j.contains("lauter"));
    EXPECT_TRUE(j.contains("leiser"));

    FakeTastenDienst dienst;
    SoundTasten tasten(wieder, dienst);
    EXPECT_EQ(tasten.belegung().size(), 2u);
    EXPECT_EQ(tasten.belegung().at("fenster"), (Kuerzel{40, 0x1900, "K"}));
    EXPECT_EQ(tasten.belegung().at("leiser").text(), "⌘↓");
    EXPECT_TRUE(dienst.registrierungen().empty()) << "loading registers nothing";
    tasten.starten();
    ASSERT_EQ(dienst.registrierungen().size(), 2u);
    // The second part of the identifier is the action's number: fenster is 0 and leiser is 4. The
    // unbound actions between them leave a gap and do not shift the numbers.
    EXPECT_EQ(dienst.registrierungen()[0].kennung, (TastenKennung{tastenSignatur("KALV"), 0}));
    EXPECT_EQ(dienst.registrierungen()[1].kennung, (TastenKennung{tastenSignatur("KALV"), 4}));
}

TEST(SoundTasten, AnUnreadableStoredSetIsKeptAsideNotOverwritten) {
    const auto pfad = datei("tasten-kaputt.json");
    const std::string kaputt =
        R"({"fenster":{"taste":40,"modifikatoren":256},"lauter":{"taste":126,"modifikatoren":256,"zeichen":"↑"}})";
    {
        // Written through a store of its own that is gone before the next one opens the path, so
        // the damaged text is really read from the file.
        VorgabenSpeicher vorgaben(pfad);
        vorgaben.setzeText(SoundTasten::schluessel, kaputt);
    }
    VorgabenSpeicher vorgaben(pfad);
    FakeTastenDienst dienst;
    SoundTasten tasten(vorgaben, dienst);
    EXPECT_TRUE(tasten.belegung().empty());
    tasten.setze(Aktion::leiser, Kuerzel{125, 0x100, "↓"});
    // The old text must be found under the second key character for character, even after a new
    // binding has been written under the main key.
    EXPECT_EQ(vorgaben.text(SoundTasten::schluesselUnlesbar), kaputt);
    // Only the new binding is stored. The "lauter" entry of the damaged set was complete, yet it
    // is not salvaged from it.
    EXPECT_EQ(*vorgaben.text(SoundTasten::schluessel),
              R"({"leiser":{"taste":125,"modifikatoren":256,"zeichen":"↓"}})");
}

TEST(SoundTasten, KeysThatAreNoActionStayStoredButAreNeverRegistered) {
    const auto pfad = datei("tasten-fremd.json");
    VorgabenSpeicher vorgaben(pfad);
    vorgaben.setzeText(
        SoundTasten::schluessel,
        R"({"zauber":{"taste":1,"modifikatoren":256,"zeichen":"S"},"lauter":{"taste":126,"modifikatoren":256,"zeichen":"↑"}})");
    FakeTastenDienst dienst;
    // Must come before starten, or the registration would find the key free. 0x100 is the 256 in
    // the stored text, so this is exactly the combination bound to "lauter".
    dienst.belege(126, 0x100); // taken elsewhere
    SoundTasten tasten(vorgaben, dienst);
    tasten.starten();
    // Both entries count as bindings, although one names no action and the other was refused by
    // the service.
    EXPECT_EQ(tasten.belegung().size(), 2u);
    EXPECT_TRUE(dienst.registrierungen().empty());
    EXPECT_FALSE(tasten.aktiv(Aktion::lauter)) << "refused quietly, still bound";
    // Uses the same key and modifiers as "zauber". That it becomes active shows that the foreign
    // entry does not occupy the combination.
    tasten.setze(Aktion::fenster, Kuerzel{1, 256, "S"});
    EXPECT_TRUE(tasten.aktiv(Aktion::fenster));
    // Setting fenster rewrites the whole set, so this proves that the unknown entry is written
    // back and not dropped.
    EXPECT_NE(vorgaben.text(SoundTasten::schluessel)->find("zauber"), std::string::npos);
}

class SoundTastenAktionen : public ::testing::Test {
protected:
    void SetUp() override {
        // The volumes lie close to the ends, 0.98 and 0.03, so that a single step already has to
        // clamp. The virtual device stands between the two real ones, so that moving on from "a"
        // has to pass over it.
        steuerung.geraete = {{{"a", "Lautsprecher", "Eingebaut"}, 0.98f},
                             {{"v", "Schleife", "Virtuell"}, 0.5f},
                             {{"b", "Kopfhörer", "Bluetooth"}, 0.03f}};
        steuerung.standard = "a";
        tasten.setzeSteuerung(&steuerung);
        tasten.starten();
    }
    // Sends the release as well as the press. A counter of exactly 1 afterwards therefore also
    // shows that releasing the key runs nothing.
    void drueckeUndLos(std::uint32_t taste, std::uint32_t mod) {
        dienst.druecke(taste, mod);
        dienst.loslassen(taste, mod);
        warteAufWarteschlange();
    }
    // The store and the service must be declared before tasten, because members are built in this
    // order and tasten is constructed from both.
    VorgabenSpeicher vorgaben{datei("tasten-aktionen.json")};
    FakeTastenDienst dienst;
    SoundTasten tasten{vorgaben, dienst};
    FakeSteuerung steuerung;
};

TEST_F(SoundTastenAktionen, PressedKeysRunTheirActionOnce) {
    tasten.setze(Aktion::fenster, Kuerzel{40, MacTasten::befehl, "K"});
    tasten.setze(Aktion::alleStumm, Kuerzel{46, MacTasten::befehl, "M"});
    drueckeUndLos(40, MacTasten::befehl);
    drueckeUndLos(46, MacTasten::befehl);
    EXPECT_EQ(steuerung.fensterGezeigt, 1);
    EXPECT_EQ(steuerung.stummGeschaltet, 1);
    // No restart and no further call follows: clearing alone has to withdraw the registration.
    tasten.setze(Aktion::fenster, std::nullopt);
    drueckeUndLos(40, MacTasten::befehl);
    EXPECT_EQ(steuerung.fensterGezeigt, 1) << "cleared key stops at once";
}

TEST_F(SoundTastenAktionen, OtherOwnersNumbersDoNotOpenTheWindow) {
    // The number 0 is also that of fenster; only the signature differs. A handler that compared
    // the number alone would open the window here.
    ASSERT_TRUE(dienst.registrieren(18, MacTasten::wahl, {tastenSignatur("DJPA"), 0}));
    drueckeUndLos(18, MacTasten::wahl);
    EXPECT_EQ(steuerung.fensterGezeigt, 0);
}

TEST_F(SoundTastenAktionen, NextOutputSkipsVirtualDevicesAndWraps) {
    tasten.ausfuehren(Aktion::naechsteAusgabe);
    EXPECT_EQ(steuerung.standard, "b");
    // The device for system sounds has to follow the default output.
    EXPECT_EQ(steuerung.systemTon, "b");
    tasten.ausfuehren(Aktion::naechsteAusgabe);
    EXPECT_EQ(steuerung.standard, "a");
    EXPECT_EQ(steuerung.hinweise, (std::vector<std::string>{"Ausgabe: Kopfhörer", "Ausgabe: Lautsprecher"}));
    steuerung.standard = "v"; // not among the eligible ones: the first
    tasten.ausfuehren(Aktion::naechsteAusgabe);
    EXPECT_EQ(steuerung.standard, "a");
    // Removes "b", which leaves "a" as the only eligible device; the virtual one does not count.
    steuerung.geraete.pop_back();
    tasten.ausfuehren(Aktion::naechsteAusgabe);
    EXPECT_EQ(steuerung.standard, "a");
    // The third hint comes from the change from "v" to "a" above, so the last call has added none.
    EXPECT_EQ(steuerung.hinweise.size(), 3u) << "one device: nothing, no hint";
}

TEST_F(SoundTastenAktionen, VolumeKeysStepAndClamp) {
    tasten.ausfuehren(Aktion::lauter);
    // From 0.98 the step would pass the top, so the result is exactly 1. Below, 0.03 ends at 0 in
    // the same way and not at a negative value.
    EXPECT_FLOAT_EQ(*steuerung.finde("a")->lautstaerke, 1.0f);
    steuerung.standard = "b";
    tasten.ausfuehren(Aktion::leiser);
    EXPECT_FLOAT_EQ(*steuerung.finde("b")->lautstaerke, 0.0f);
    // A device without a volume must stay without one; the key must not give it a value.
    steuerung.finde("b")->lautstaerke.reset();
    tasten.ausfuehren(Aktion::lauter);
    EXPECT_FALSE(steuerung.finde("b")->lautstaerke.has_value());
    // With a default device that is not in the list the key does nothing. In particular it does
    // not fall back to "a", which keeps its 1.0.
    steuerung.standard = "fehlt";
    tasten.ausfuehren(Aktion::leiser);
    EXPECT_FLOAT_EQ(*steuerung.finde("a")->lautstaerke, 1.0f);
}
