// The about view's version line and description.
#include "main/app/SoundUeber.h"
#include "main/einstellungen/SoundEnglisch.h"
#include "main/einstellungen/SoundSprache.h"
#include "tests/hilfe/TextHilfe.h"

#include <gtest/gtest.h>

#include <QLabel>

TEST(SoundUeber, VersionsZeile) {
    EXPECT_EQ(SoundUeber::versionsZeile("2.3", "57"), "Version 2.3 (57)");
    EXPECT_EQ(SoundUeber::versionsZeile(std::nullopt, std::nullopt), "Version 1.0 (1)");
    EXPECT_EQ(SoundUeber::versionsZeile("0.1.0", std::nullopt), "Version 0.1.0 (1)");
}

TEST(SoundUeber, AnsichtZeigtVersionUndBeschreibung) {
    SoundUeber u;
    EXPECT_EQ(u.width(), 440);
    EXPECT_EQ(u.versionsText()->text().toStdString(), "Version 0.1.0 (1)");
    EXPECT_EQ(u.beschreibungsText()->text().toStdString(), T(SoundUeber::beschreibung()));
    // The Linux wording has an English pair in the text table.
    EXPECT_EQ(SoundEnglisch::tabelle().count(SoundUeber::beschreibung()), 1u);
}

// The about window in English: no drawn text is still a German key.
TEST(SoundUeber, EnglischOhneDeutscheReste) {
    SoundSprache::setzeAktuell("en");
    {
        SoundUeber u;
        u.adjustSize();
        EXPECT_EQ(testhilfe::deutscheReste(testhilfe::gezeichneteTexte(u)).join(" | ").toStdString(), "");
    }
    SoundSprache::setzeAktuell("system");
}
