// Qt's own texts follow the interface language.
#include "main/app/SQtUebersetzung.h"
#include "main/einstellungen/SoundSprache.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

// With no translator installed, translate returns the source text, so "Cancel" stands both for
// English and for no translation at all.
QString abbrechen() {
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

} // namespace

TEST(SQtUebersetzung, QtTextsFollowTheInterfaceLanguage) {
    {
        SQtUebersetzung u;
        SoundSprache::setzeAktuell("de");
        ASSERT_TRUE(u.anwenden());
        EXPECT_EQ(abbrechen(), QStringLiteral("Abbrechen"));
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"), QStringLiteral("Datei&name:"));
        SoundSprache::setzeAktuell("en");
        // English must report success too, although its result equals the untranslated source
        // text.
        EXPECT_TRUE(u.anwenden());
        EXPECT_EQ(abbrechen(), QStringLiteral("Cancel"));
        SoundSprache::setzeAktuell("de");
        EXPECT_TRUE(u.anwenden());
        EXPECT_TRUE(u.anwenden()); // twice changes nothing
        EXPECT_EQ(abbrechen(), QStringLiteral("Abbrechen"));
    }
    // Gone with its owner.
    EXPECT_EQ(abbrechen(), QStringLiteral("Cancel"));
    // The language is set through a static call and outlives this test, so it is put back for
    // those that follow.
    SoundSprache::setzeAktuell("system");
}
