#pragma once

#include "main/einstellfenster/SEinstellTeile.h"

#include <optional>
#include <string>

struct SEinstellUmgebung;

// The page "Über": icon, name, version and description, where the sound is
// processed, and the updater's card.
class UeberSeite : public SEinstellSeitenAnsicht {
public:
    explicit UeberSeite(SEinstellUmgebung& u, QWidget* eltern = nullptr);
    // "Version 2.3 (417)"; without a version "1.0", without a build "1".
    static std::string versionsZeile(const std::optional<std::string>& version,
                                     const std::optional<std::string>& bau);
};
