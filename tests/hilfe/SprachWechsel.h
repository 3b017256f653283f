#pragma once

// Switches the interface language as the settings window does and checks a
// window's title after each switch; the language before comes back after.
#include "main/einstellungen/SoundOptionen.h"

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>

#include <string>

namespace testhilfe {

inline void titelFolgtDerSprache(const QWidget& fenster, const char* deutsch, const char* englisch) {
    auto& optionen = SoundOptionen::gemeinsam();
    const std::string vorher = optionen.sprache();
    for (const auto& [sprache, titel] : {std::pair{"en", englisch}, {"de", deutsch}}) {
        optionen.setzeSprache(sprache);
        EXPECT_EQ(fenster.windowTitle(), QString::fromUtf8(titel)) << sprache;
    }
    optionen.setzeSprache(vorher);
}

} // namespace testhilfe
