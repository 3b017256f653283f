#include "main/steuerung/AudioArbeitsplatz.h"

#include "plattform/audio/AudioSystem.h"

#include <algorithm>
#include <set>
#include <tuple>

AudioArbeitsplatz::AudioArbeitsplatz(const AudioSystem& audio, std::filesystem::path wurzel,
                                     std::vector<std::filesystem::path> anwendungen)
    : audio_(audio), proc_(std::move(wurzel), std::move(anwendungen)) {}

void AudioArbeitsplatz::abgleichen() const {
    std::map<std::uint64_t, Bekannt> neu;
    for (auto& k : audio_.klienten()) {
        if (auto it = klienten_.find(k.schluessel); it != klienten_.end() && it->second.klient == k) {
            neu.emplace(k.schluessel, std::move(it->second));
            continue;
        }
        // A process with more than one connection is read once.
        auto gleich = std::find_if(neu.begin(), neu.end(), [&](const auto& e) {
            return k.pid > 0 && e.second.klient.pid == k.pid && e.second.klient.appId == k.appId &&
                   e.second.klient.binaer == k.binaer;
        });
        auto laufend = gleich != neu.end() ? gleich->second.laufend
                                           : proc_.beschreibe(k.pid, {k.appId, k.binaer, k.name});
        neu.emplace(k.schluessel, Bekannt{std::move(k), std::move(laufend)});
    }
    klienten_ = std::move(neu);
}

std::vector<SArbeitsplatz::Laufend> AudioArbeitsplatz::laufende() const {
    abgleichen();
    std::vector<Laufend> liste;
    std::set<std::pair<std::int32_t, std::string>> gesehen;
    for (const auto& [schluessel, b] : klienten_)
        if (b.laufend && gesehen.insert({b.laufend->pid, b.laufend->id}).second) liste.push_back(*b.laufend);
    std::sort(liste.begin(), liste.end(), [](const Laufend& a, const Laufend& b) {
        return std::tie(a.pid, a.id) < std::tie(b.pid, b.id);
    });
    return liste;
}

std::optional<SArbeitsplatz::Laufend> AudioArbeitsplatz::fuerPid(std::int32_t pid) const {
    if (pid <= 0) return std::nullopt;
    // The list is brought up to date by laufende(), which the controller asks
    // before the processes; a client that came since is read now.
    for (int runde = 0; runde < 2; ++runde) {
        for (const auto& [schluessel, b] : klienten_)
            if (b.laufend && b.laufend->pid == pid) return b.laufend;
        if (runde == 0) abgleichen();
    }
    // Not a client of the audio server: this one process, read now.
    return proc_.fuerPid(pid);
}

std::optional<std::string> AudioArbeitsplatz::ort(const std::string& id) const {
    return proc_.ort(id);
}
