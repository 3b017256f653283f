#pragma once

#include "main/einstellungen/SUUID.h"

#include <cstdint>
#include <filesystem>
#include <string>

// One entry of a play list as the DJ views show it. Equality looks only at
// what changes the row (identity, analysis state, tempo, length, key, cut
// short), so the clock republishes a list only when a row really changed.
struct SDJEintrag {
    enum class Status { wartet, analysiert, fehler };

    SUUID id = SUUID::neu();
    std::filesystem::path url;
    Status status = Status::wartet;
    double bpm = 0;
    double dauer = 0;
    bool sicher = false;
    std::int64_t tonart = -1;
    bool geschuetzt = false;
    // The file ended sooner than its header or an earlier analysis said.
    bool unvollstaendig = false;

    SDJEintrag() = default;
    explicit SDJEintrag(std::filesystem::path url, Status status = Status::wartet, double bpm = 0,
                        double dauer = 0, bool sicher = false, std::int64_t tonart = -1,
                        bool geschuetzt = false);

    // The file name without its extension.
    std::string name() const;

    friend bool operator==(const SDJEintrag& a, const SDJEintrag& b) {
        return a.id == b.id && a.status == b.status && a.bpm == b.bpm && a.dauer == b.dauer &&
               a.tonart == b.tonart && a.unvollstaendig == b.unvollstaendig;
    }
};
