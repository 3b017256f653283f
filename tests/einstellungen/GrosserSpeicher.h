#pragma once

#include "main/einstellungen/VozurOrudeSpeicher.h"

#include <string>

// A large settings record as a heavy user has it: `programme` programs with
// `effekte` effects each, and `profile` profiles holding copies of them.
inline VozurOrudeSpeicher grosserSpeicher(int programme = 200, int effekte = 10, int profile = 20) {
    VozurOrudeSpeicher s;
    for (int i = 0; i < programme; ++i) {
        SEinstellung e;
        e.lautstaerke = 0.5f + 0.002f * static_cast<float>(i);
        e.eqAn = true;
        e.eq[i % e.eq.size()] = 3.0f;
        e.ausgabeUID = "alsa_output.usb-Geraet-" + std::to_string(i % 4) + ".analog-stereo";
        for (int k = 0; k < effekte; ++k)
            e.effekte.emplace_back(SEffektArten::allCases()[static_cast<std::size_t>((i + k) % 12)]);
        s.programme["org.example.Programm" + std::to_string(i)] = std::move(e);
    }
    for (int p = 0; p < profile; ++p)
        s.profile.push_back({SUUID::neu(), "Profil " + std::to_string(p), s.programme});
    s.favoriten = {"org.example.Programm1", "org.example.Programm2"};
    return s;
}
