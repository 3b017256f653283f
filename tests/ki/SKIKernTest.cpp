/*
 * Tests the choice between the two AI modules, the settings that feed this choice, the reading and
 * writing of the model manifest, and the text form of errors. The settings are static: the choice
 * follows from the folders and the wish set last, and every setter called here reports through one
 * shared callback. A test that changes them therefore has to set its own starting state and detach
 * its callback at the end.
 */
#include "main/ki/SKIKonfig.h"
#include "main/ki/SKIManifest.h"

#include <gtest/gtest.h>

TEST(SKIModulWahl, AktivesModulUndErlaubteFunktionen) {
    using M = SKIModul;
    struct Fall {
        bool standard, hochwertig;
        M wunsch;
        std::optional<M> aktiv;
    };
    // The wish only decides when both modules are there. With standard alone, a wish for
    // hochwertig still gives standard, and the reverse; with neither, the result is empty.
    for (const auto& f :
         {Fall{true, true, M::standard, M::standard}, Fall{true, true, M::hochwertig, M::hochwertig},
          Fall{true, false, M::hochwertig, M::standard}, Fall{false, true, M::standard, M::hochwertig},
          Fall{false, false, M::hochwertig, std::nullopt}})
        EXPECT_EQ(SKIModulWahl::aktiv(f.standard, f.hochwertig, f.wunsch), f.aktiv);

    struct Erlaubt {
        const char* funktion;
        std::optional<M> modul;
        bool erlaubt;
    };
    // "beatpause" depends on which module is active, not just on having one: refused with
    // hochwertig, allowed with standard. "hall" passes without a module, although nurMitKI holds
    // for it.
    for (const auto& f : {Erlaubt{"karaoke", std::nullopt, true}, Erlaubt{"nurbeat", std::nullopt, false},
                          Erlaubt{"beatpause", M::hochwertig, false}, Erlaubt{"beatpause", M::standard, true},
                          Erlaubt{"nurstimme", M::hochwertig, true}, Erlaubt{"hall", std::nullopt, true}})
        EXPECT_EQ(SKIModulWahl::erlaubt(f.funktion, f.modul), f.erlaubt) << f.funktion;
    EXPECT_EQ(kiModulAus("hochwertig"), M::hochwertig);
    // Names are matched exactly, so the capital letter gives no module.
    EXPECT_EQ(kiModulAus("Standard"), std::nullopt);
}

TEST(SKIKonfig, JedesSchreibenMeldetSichUndDieWahlFolgtDenOrdnern) {
    int meldungen = 0;
    // The callback holds a reference to the local counter, so it must be removed before this test
    // returns.
    SKIKonfig::setzeGeaendert([&] { ++meldungen; });
    SKIKonfig::setzeModellURL(std::nullopt);
    SKIKonfig::setzeZederURL("/ki/Zeder");
    SKIKonfig::setzeWunsch(SKIModul::standard);
    // Only the second folder is set, so the wish for standard gives way to hochwertig.
    EXPECT_EQ(SKIKonfig::aktivesModul(), SKIModul::hochwertig);
    EXPECT_EQ(SKIKonfig::aktiveURL(), std::filesystem::path("/ki/Zeder"));
    SKIKonfig::setzeZederURL(std::nullopt);
    EXPECT_EQ(SKIKonfig::aktivesModul(), std::nullopt);
    EXPECT_EQ(SKIKonfig::aktiveURL(), std::nullopt);
    // Two calls of setzeZederURL plus one each of setzeModellURL and setzeWunsch.
    EXPECT_EQ(meldungen, 4);
    // The same value again still reports; the offer switch reports nothing.
    SKIKonfig::setzeErlaubt(SKIKonfig::erlaubt());
    SKIKonfig::oeffentlich = false;
    SKIKonfig::oeffentlich = true;
    EXPECT_EQ(meldungen, 5);
    SKIKonfig::setzeGeaendert({});
}

TEST(SKIManifest, StrengesLesenUndSchreiben) {
    const std::string voll = R"({"modell":"htdemucs","version":3,"datei":"m.zip","ordner":"M.mlmodelc",)"
                             R"("sha256":"AB","groesse":100,"hinweis":"neu","extra":1})";
    const auto m = SKIManifest::ausJson(voll);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->hinweis, "neu");
    // Compares whole manifests, so a field lost or altered in writing shows up here; the unknown
    // key "extra" did not stop the first read.
    EXPECT_EQ(SKIManifest::ausJson(m->alsJson()), m);

    // A missing hint and a null hint read the same, and writing leaves the key out instead of
    // storing null.
    for (const char* ohneHinweis :
         {R"({"modell":"a","version":1,"datei":"d","ordner":"o","sha256":"s","groesse":2})",
          R"({"modell":"a","version":1,"datei":"d","ordner":"o","sha256":"s","groesse":2,"hinweis":null})"}) {
        const auto n = SKIManifest::ausJson(ohneHinweis);
        ASSERT_TRUE(n) << ohneHinweis;
        EXPECT_FALSE(n->hinweis);
        EXPECT_EQ(n->alsJson().find("hinweis"), std::string::npos);
    }
    // In order: size as a string, folder missing, fractional version, hint of the wrong type, an
    // array instead of an object, and no JSON at all. Each must give an empty result, not a partly
    // filled manifest.
    for (const char* kaputt : {
             R"({"modell":"a","version":1,"datei":"d","ordner":"o","sha256":"s","groesse":"2"})",
             R"({"modell":"a","version":1,"datei":"d","sha256":"s","groesse":2})",
             R"({"modell":"a","version":1.5,"datei":"d","ordner":"o","sha256":"s","groesse":2})",
             R"({"modell":"a","version":1,"datei":"d","ordner":"o","sha256":"s","groesse":2,"hinweis":5})",
             R"([1,2])",
             "kein json",
         })
        EXPECT_FALSE(SKIManifest::ausJson(kaputt)) << kaputt;
}

TEST(SKIFehler, TextformMitNutzlast) {
    EXPECT_EQ((SKIFehler{SKIFehler::ModellLeer{"masken"}}.text()), "modellLeer(\"masken\")");
    EXPECT_EQ((SKIFehler{SKIFehler::RateUnmoeglich{22050}}.text()), "rateUnmoeglich(22050)");
}
