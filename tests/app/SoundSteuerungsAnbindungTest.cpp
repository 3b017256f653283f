// The keys and the remote control on the real controller over the
// simulated audio system.
#include "main/app/SoundSteuerungsAnbindung.h"
#include "main/app/SoundFernsteuerung.h"
#include "main/app/SoundTasten.h"
#include "plattform/tasten/FakeTastenDienst.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"
#include "tests/steuerung/SteuerungsStand.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// The order of the members matters: `vorgaben` needs `pfad`, and `tasten` needs `vorgaben` and
// `dienst`. `fern` is built last from `anbindung` and `tasten` and, as the last member, is
// destroyed first.
class Anbindung : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove(pfad);
        // Requests to open the window are only counted, so no real window is needed.
        anbindung = std::make_unique<SoundSteuerungsAnbindung>(st.baue(), [this] { ++fenster; });
        tasten.setzeSteuerung(anbindung.get());
        fern = std::make_unique<SoundFernsteuerung>(*anbindung, tasten);
    }
    std::string hinweis() const { return st.s->hinweis().value_or(""); }

    Stand st;
    int fenster = 0;
    std::filesystem::path pfad = std::filesystem::path(std::getenv("TMPDIR")) / "anbindung.json";
    VorgabenSpeicher vorgaben{pfad};
    FakeTastenDienst dienst;
    SoundTasten tasten{vorgaben, dienst};
    std::unique_ptr<SoundSteuerungsAnbindung> anbindung;
    std::unique_ptr<SoundFernsteuerung> fern;
};

} // namespace

TEST_F(Anbindung, NextOutputAndVolumeReachTheDevices) {
    const std::string vorher = anbindung->standardAusgang();
    ASSERT_FALSE(vorher.empty());
    fern->empfangen("kalvero://ausgabe");
    // Works off what the command has queued. The new output can only be read reliably after that.
    st.zeit.abarbeiten();
    const std::string nachher = anbindung->standardAusgang();
    EXPECT_NE(nachher, vorher);
    EXPECT_EQ(hinweis().rfind("Ausgabe: ", 0), 0u) << hinweis();

    ASSERT_TRUE(anbindung->setzeLautstaerke(nachher, 0.2f));
    st.zeit.abarbeiten();
    fern->empfangen("kalvero://lautstaerke?wert=1");
    st.zeit.abarbeiten();
    ASSERT_TRUE(anbindung->lautstaerke(nachher));
    // A requested value of 1 does not jump to full volume: from 0.2 it arrives at 0.45, a rise of
    // 0.25. The key for quieter then takes off 0.05, which gives 0.40.
    EXPECT_NEAR(*anbindung->lautstaerke(nachher), 0.45f, 1e-4);
    tasten.ausfuehren(SoundTasten::Aktion::leiser);
    st.zeit.abarbeiten();
    EXPECT_NEAR(*anbindung->lautstaerke(nachher), 0.40f, 1e-4);

    fern->empfangen("kalvero://fenster");
    EXPECT_EQ(fenster, 1);
}

TEST_F(Anbindung, ProgramsProfilesAndRulesGoThroughTheController) {
    fern->empfangen("kalvero://programm?id=org.example.X&lautstaerke=0.5&schritt=0.2");
    // Both parts of one command take effect, the volume first and then the step: 0.5 + 0.2 = 0.7.
    EXPECT_FLOAT_EQ(st.s->einstellung("org.example.X").lautstaerke, 0.7f);

    st.programm("org.example.Musik", true, SArbeitsplatz::Art::regulaer, false, "Musik");
    // Gives the controller time to notice the new program, since the next command looks it up by
    // name. Upper and lower case make no difference there.
    st.laufe(1.5);
    fern->empfangen("kalvero://programm?name=MUSIK&stumm=ja");
    EXPECT_TRUE(st.s->einstellung("org.example.Musik").stumm);

    st.s->profilSpeichern("Abend");
    fern->empfangen("kalvero://profil?name=ABEND");
    // The hint shows the name as it was saved, not as the command spelled it.
    EXPECT_EQ(hinweis(), "Profil „Abend“ geladen.");

    // The earlier steps may have saved already, so only the increase from here on counts.
    const int vorher = st.gesichert;
    fern->empfangen("kalvero://regeln?an=aus");
    EXPECT_EQ(hinweis(), "Alle Regeln aus.");
    EXPECT_GT(st.gesichert, vorher) << "the rules are saved even when there are none";
}
