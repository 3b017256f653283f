/*
 * Keeps two lists of track paths, one per side, each with an optional index of the running entry.
 * Edits to a list correct that index in the same call, so it stays on its entry while others move
 * around it. Playback asks for the entry after the index, either on one side or alternating
 * between both. The lists, without the running indexes, can be written to JSON and read back.
 */
#include "main/player/SPlayerWarteschlange.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <system_error>

std::optional<SPlayerWarteschlange::Seite> SPlayerWarteschlange::seite(std::int64_t roh) noexcept {
    if (roh == 0) return Seite::links;
    if (roh == 1) return Seite::rechts;
    return std::nullopt;
}

SPlayerWarteschlange::SPlayerWarteschlange(std::optional<Pfad> cacheOrdner)
    : cacheOrdner_(cacheOrdner ? std::move(*cacheOrdner) : SPlayerCache::standardOrdner()) {}

std::int64_t SPlayerWarteschlange::einfuegen(const Pfad& titel, Seite in, std::optional<std::int64_t> an) {
    auto& liste = listen_[idx(in)];
    const auto anzahl = static_cast<std::int64_t>(liste.size());
    const std::int64_t pos = std::clamp<std::int64_t>(an.value_or(anzahl), 0, anzahl);
    liste.insert(liste.begin() + pos, titel);
    auto& p = laeuft_[idx(in)];
    // An insert at the running position pushes the running entry back too, hence >=: running 2,
    // insert at 2, running 3.
    if (p && *p >= pos) ++*p;
    return pos;
}

void SPlayerWarteschlange::einfuegen(const std::vector<Pfad>& titel, Seite in,
                                     std::optional<std::int64_t> an) {
    const std::int64_t anzahl = this->anzahl(in);
    // Clamped once, then counted up, so the batch keeps its order: in a list of 5, a request for 9
    // fills 5, 6, 7.
    std::int64_t pos = std::clamp<std::int64_t>(an.value_or(anzahl), 0, anzahl);
    for (const auto& t : titel)
        einfuegen(t, in, pos++);
}

std::optional<SPlayerWarteschlange::Pfad> SPlayerWarteschlange::entfernen(Seite aus, std::int64_t index) {
    auto& liste = listen_[idx(aus)];
    if (index < 0 || index >= static_cast<std::int64_t>(liste.size())) return std::nullopt;
    Pfad weg = std::move(liste[static_cast<std::size_t>(index)]);
    liste.erase(liste.begin() + index);
    auto& p = laeuft_[idx(aus)];
    // If the running entry itself goes, the index steps back by one so that its successor comes
    // next: with 2 removed, the index is 1 and the preview shows the former entry 3. For entry 0
    // there is no predecessor, so the index becomes empty and the preview starts at 0 again.
    if (p) {
        if (index < *p)
            --*p;
        else if (index == *p)
            p = *p == 0 ? std::nullopt : std::optional<std::int64_t>(*p - 1);
    }
    return weg;
}

bool SPlayerWarteschlange::verschieben(Seite in, std::int64_t von, std::int64_t nach) {
    auto& liste = listen_[idx(in)];
    const auto anzahl = static_cast<std::int64_t>(liste.size());
    if (von < 0 || von >= anzahl) return false;
    // The target counts in the list after removal, so it is the entry's final position: A B C D
    // with 0 moved to 2 gives B C A D.
    const std::int64_t ziel = std::clamp<std::int64_t>(nach, 0, anzahl - 1);
    Pfad eintrag = std::move(liste[static_cast<std::size_t>(von)]);
    liste.erase(liste.begin() + von);
    liste.insert(liste.begin() + ziel, std::move(eintrag));
    auto& p = laeuft_[idx(in)];
    // The index follows the running entry if that is the one moved. Otherwise it shifts by one
    // only when the moved entry crosses it: with 2 running, a move from 0 to 2 makes it 1, and one
    // from 3 to 1 makes it 3.
    if (p) {
        if (von == *p)
            p = ziel;
        else if (von < *p && ziel >= *p)
            --*p;
        else if (*p < von && *p >= ziel)
            ++*p;
    }
    return true;
}

bool SPlayerWarteschlange::verschiebeZwischen(Seite von, std::int64_t index, Seite nach,
                                              std::optional<std::int64_t> an) {
    // Moves within one side belong to verschieben. A bad index fails in entfernen before anything
    // has changed.
    if (von == nach) return false;
    auto weg = entfernen(von, index);
    if (!weg) return false;
    einfuegen(*weg, nach, an);
    return true;
}

void SPlayerWarteschlange::leeren(Seite s) {
    listen_[idx(s)].clear();
    laeuft_[idx(s)].reset();
}

std::optional<SPlayerWarteschlange::Pfad> SPlayerWarteschlange::vorschau(Seite s) const {
    const auto& liste = listen_[idx(s)];
    // No running entry counts as -1, so the first entry is next.
    const std::int64_t naechst = laeuft_[idx(s)].value_or(-1) + 1;
    if (naechst < 0 || naechst >= static_cast<std::int64_t>(liste.size())) return std::nullopt;
    return liste[static_cast<std::size_t>(naechst)];
}

std::optional<SPlayerWarteschlange::Pfad> SPlayerWarteschlange::naechster(Seite s) {
    auto t = vorschau(s);
    // At the end of the list the index stays on the last entry, so a track appended later is still
    // found as the next one.
    if (t) laeuft_[idx(s)] = laeuft_[idx(s)].value_or(-1) + 1;
    return t;
}

void SPlayerWarteschlange::markiere(Seite s, std::optional<std::int64_t> index) {
    if (!index) {
        laeuft_[idx(s)].reset();
        return;
    }
    // An index outside the list is ignored and the old mark stays.
    if (*index < 0 || *index >= anzahl(s)) return;
    laeuft_[idx(s)] = index;
}

std::optional<std::pair<SPlayerWarteschlange::Seite, SPlayerWarteschlange::Pfad>>
SPlayerWarteschlange::naechsterAbwechselnd() {
    std::array<Seite, 2> reihe{Seite::links, Seite::rechts};
    // The side that did not serve last is asked first. If it has nothing left, the other one
    // serves again, and letzteSeite changes only when a track was found.
    if (letzteSeite == Seite::links) reihe = {Seite::rechts, Seite::links};
    for (Seite s : reihe) {
        if (auto t = naechster(s)) {
            letzteSeite = s;
            return std::make_pair(s, std::move(*t));
        }
    }
    return std::nullopt;
}

std::string SPlayerWarteschlange::exportiere() const {
    try {
        nlohmann::json doc = nlohmann::json::array();
        for (const auto& liste : listen_) {
            nlohmann::json seite = nlohmann::json::array();
            for (const auto& p : liste)
                seite.push_back(p.string());
            doc.push_back(std::move(seite));
        }
        return doc.dump();
    } catch (const std::exception&) {
        // A path that is not valid UTF-8 cannot be written as JSON.
        return {};
    }
}

std::int64_t SPlayerWarteschlange::importiere(const std::string& daten) {
    // With exceptions switched off, malformed text gives a discarded value instead of a throw.
    const auto doc = nlohmann::json::parse(daten, nullptr, false);
    if (doc.is_discarded() || !doc.is_array() || doc.size() != 2) return 0;
    std::array<std::vector<Pfad>, 2> neu;
    // The shape of both sides is checked before anything is taken over; one entry that is not a
    // string rejects the whole import and leaves the lists as they were.
    for (std::size_t i = 0; i < 2; ++i) {
        if (!doc[i].is_array()) return 0;
        for (const auto& e : doc[i])
            if (!e.is_string()) return 0;
    }
    std::int64_t genommen = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        for (const auto& e : doc[i]) {
            Pfad p(e.get<std::string>());
            // The error_code form makes a path that cannot be queried count as absent instead of
            // ending the import with an exception.
            std::error_code f;
            // Only an existence check: a listed path is data, never opened or run
            // here. Entries stand for file URLs, so a relative path means nothing.
            if (p.is_absolute() && std::filesystem::exists(p, f)) neu[i].push_back(std::move(p));
        }
        genommen += static_cast<std::int64_t>(neu[i].size());
    }
    // Old running indexes would not fit the new lists. A return of 0 may also come from here, when
    // no listed file exists, and then both lists are empty.
    for (std::size_t i = 0; i < 2; ++i) {
        listen_[i] = std::move(neu[i]);
        laeuft_[i].reset();
    }
    return genommen;
}
