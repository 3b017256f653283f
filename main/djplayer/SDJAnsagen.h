#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class SPlayerMischer;

// How the model reaches the announcement sentences, the DJ phrases and the
// voice, which live with the automatic DJ above it. The program registers
// them once (SoundDJPlayer::setzeAnsagen); a member left empty counts as
// "no sentence" or "no voice". Main thread only.
struct SDJAnsagen {
    using Clip = std::optional<std::vector<float>>;

    // The announcement of the next track: next name, optional previous name,
    // DJ name and phrasing variant.
    std::function<std::string(const std::string& naechster, const std::optional<std::string>& vorher,
                              const std::string& djName, long long variante)>
        ansageText;
    // The candidate DJ phrases for a DJ name, an optional playing and an
    // optional next track name, in German or English.
    std::function<std::vector<std::string>(const std::string& dj, const std::optional<std::string>& jetzt,
                                           const std::optional<std::string>& naechster, bool englisch)>
        spruchTexte;
    // Speaks a sentence; `fertig` gets the mono clip at 44.1 kHz (or nothing)
    // later on the main thread.
    std::function<void(const std::string& satz, std::function<void(Clip)> fertig)> erzeugen;
    // Lays a spoken clip over the music of the mixer, the music ducked.
    std::function<void(SPlayerMischer& mischer, const std::vector<float>& clip)> sprich;
};
