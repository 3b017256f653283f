/*
 * Stores separated stems on disk, one folder per track, with one file of 16-bit samples per stem
 * and a meta.json holding the steps. The folder name is a key from the track's path, change time
 * and size, so an altered track finds no old entry. speichere() writes into a ".neu" folder,
 * renames it into place and then lets aufraeumen() remove the entries longest unused; lade()
 * checks an entry, reads it and renews its date for that purpose. The root path, behind a mutex,
 * and the atomic limit are the shared state.
 */
#include "main/ki/SPlayerStemsMerkliste.h"

#include "main/einstellungen/SPfade.h"
#include "main/einstellungen/SoundProtokoll.h"
#include "plattform/krypto/SKrypto.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::mutex wurzelSperre;
std::optional<fs::path> wurzelWert;
// In bytes, 3 GiB. At 16 bytes a frame a four-minute track at 44,100 Hz takes about 169 MB, so
// some 19 of them fit.
std::atomic<std::int64_t> grenzeWert{3221225472LL};
// Counted in samples, not bytes: a full chunk fills a 2 MiB buffer.
constexpr std::int64_t stueck = 1048576;

// What meta.json records. skala holds the step of each stem in the order of SPlayerStems::namen;
// without it the integers have no level.
struct Meta {
    int version = 1;
    std::string verfahren;
    std::int64_t frames = 0;
    std::array<float, 4> skala{};
};

std::optional<Meta> metaLesen(const fs::path& datei) {
    std::ifstream ein(datei, std::ios::binary);
    if (!ein) return std::nullopt;
    // With exceptions turned off, broken JSON yields a discarded value, which is not an object and
    // is rejected by the next line.
    const auto j = nlohmann::json::parse(ein, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    // Presence is tested first because operator[] on a constant JSON object must not be given a
    // missing key. The types are tested next, so that get() does not throw.
    for (const char* k : {"version", "verfahren", "frames", "skala"})
        if (!j.contains(k)) return std::nullopt;
    if (!j["version"].is_number_integer() || !j["verfahren"].is_string() ||
        !j["frames"].is_number_integer() || !j["skala"].is_array())
        return std::nullopt;
    Meta m;
    m.version = j["version"].get<int>();
    m.verfahren = j["verfahren"].get<std::string>();
    m.frames = j["frames"].get<std::int64_t>();
    if (j["skala"].size() != 4) return std::nullopt;
    for (int i = 0; i < 4; ++i) {
        if (!j["skala"][i].is_number()) return std::nullopt;
        m.skala[i] = j["skala"][i].get<float>();
    }
    return m;
}

fs::path stemDatei(const fs::path& ordner, int s) {
    return ordner / (std::string(SPlayerStems::namen[s]) + ".s16");
}

struct Eintrag {
    fs::path ordner;
    Meta meta;
};

// Decides whether an entry can be used: the track needs a file, and format version, method and
// frame count must match. Anything else counts as not cached, so the stems are separated again.
std::optional<Eintrag> pruefeEintrag(const SStemTitel& titel, std::string_view verfahren) {
    const auto o = SPlayerStemsMerkliste::ordner(titel);
    if (!o) return std::nullopt;
    const auto m = metaLesen(*o / "meta.json");
    if (!m || m->version != 1 || m->verfahren != verfahren || m->frames != titel.frames) return std::nullopt;
    for (int s = 0; s < 4; ++s) {
        std::error_code f;
        const auto groesse = fs::file_size(stemDatei(*o, s), f);
        // Two channels of two bytes make 4 bytes a frame: 1,000 frames need exactly 4,000 bytes. A
        // truncated file is caught here, before a buffer is allocated.
        if (f || std::int64_t(groesse) != m->frames * 4) return std::nullopt;
    }
    return Eintrag{*o, *m};
}

// Files that are absent or unreadable count as 0, so an incomplete entry can still be measured.
std::int64_t eintragGroesse(const fs::path& ordner) {
    std::int64_t summe = 0;
    for (const char* n : {"d.s16", "b.s16", "o.s16", "v.s16", "meta.json"}) {
        std::error_code f;
        const auto g = fs::file_size(ordner / n, f);
        if (!f) summe += std::int64_t(g);
    }
    return summe;
}

// The names the cache makes: a key of 32 lower-case hexadecimal digits, and
// the same followed by ".neu" while an entry is written.
bool eigenerName(const std::string& name, bool& neu) {
    // 32 digits plus the four characters of ".neu" make 36; only the first 32 are then checked as
    // digits.
    neu = name.size() == 36 && name.ends_with(".neu");
    const std::size_t n = neu ? 32 : name.size();
    if (n != 32) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

bool allesSchreiben(int fd, const char* p, std::size_t n) {
    // write() may accept fewer bytes than asked, so the rest is offered again until nothing
    // remains.
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w <= 0) return false;
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

} // namespace

fs::path SPlayerStemsMerkliste::wurzel() {
    std::lock_guard g(wurzelSperre);
    // The default is worked out on first use, so setzeWurzel() can replace it beforehand. Callers
    // get a copy and need no lock afterwards.
    if (!wurzelWert) wurzelWert = SPfade::daten() / "PlayerCache" / "Stems";
    return *wurzelWert;
}

void SPlayerStemsMerkliste::setzeWurzel(fs::path p) {
    std::lock_guard g(wurzelSperre);
    wurzelWert = std::move(p);
}

std::int64_t SPlayerStemsMerkliste::grenze() {
    return grenzeWert.load();
}
void SPlayerStemsMerkliste::setzeGrenze(std::int64_t bytes) {
    grenzeWert = bytes;
}

// Derives the key without reading the audio. Path, time in milliseconds and size are joined with
// "|" and hashed; a changed time or size gives a new key, and the old entry stays until the
// cleanup removes it. No key exists for a file that cannot be queried.
std::optional<std::string> SPlayerStemsMerkliste::kennung(const fs::path& url) {
    struct stat st {};
    if (::stat(url.c_str(), &st) != 0) return std::nullopt;
    const double sekunden = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
    const long long ms = std::llround(sekunden * 1000.0);
    std::error_code f;
    fs::path weg = fs::absolute(url, f);
    if (f) return std::nullopt;
    // The path is normalised as text, so "/a/./b.wav" and "/a/b.wav" share one key. The cut to 32
    // digits must agree with eigenerName(), or the cleanup would ignore the entries.
    const std::string text = weg.lexically_normal().string() + "|" + std::to_string(ms) + "|" +
                             std::to_string(static_cast<long long>(st.st_size));
    return SKrypto::hex(SKrypto::sha256(text)).substr(0, 32);
}

std::optional<fs::path> SPlayerStemsMerkliste::ordner(const SStemTitel& titel) {
    if (!titel.url) return std::nullopt;
    const auto k = kennung(*titel.url);
    if (!k) return std::nullopt;
    return wurzel() / *k;
}

bool SPlayerStemsMerkliste::vorhanden(const SStemTitel& titel, std::string_view verfahren) {
    return pruefeEintrag(titel, verfahren).has_value();
}

// Returns complete stems or null; a failed open or read drops the partly filled buffer. The result
// always holds stem 2 as integers, even if it was a remainder when stored.
std::shared_ptr<SPlayerStems> SPlayerStemsMerkliste::lade(const SStemTitel& titel,
                                                          std::string_view verfahren) {
    const auto e = pruefeEintrag(titel, verfahren);
    if (!e) return nullptr;
    const std::int64_t frames = titel.frames;
    auto stems = std::make_shared<SPlayerStems>(frames);
    // Sized for one chunk, or less for a short track, and for at least one sample so that the
    // buffer is not empty at 0 frames.
    std::vector<std::uint8_t> puf(std::size_t(2 * std::min(stueck, std::max<std::int64_t>(frames, 1))));
    for (int s = 0; s < 4; ++s) {
        const int fd = ::open(stemDatei(e->ordner, s).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return nullptr;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        // The file's integers are the buffer's own, with the same step.
        stems->setzeSchritt(s, e->meta.skala[s]);
        for (int k = 0; k < 2; ++k) {
            std::int16_t* zeile = stems->roh(s, k);
            for (std::int64_t a = 0; a < frames; a += stueck) {
                const std::int64_t n = std::min(stueck, frames - a);
                std::size_t gelesen = 0;
                // The whole left channel comes first, then the right. With 1,000 frames the right
                // one starts at byte 2,000.
                const off_t ab = off_t(2 * ((k == 0 ? 0 : frames) + a));
                while (gelesen < std::size_t(2 * n)) {
                    const ssize_t r =
                        ::pread(fd, puf.data() + gelesen, std::size_t(2 * n) - gelesen, ab + off_t(gelesen));
                    // A return of 0 means the file ended early, for instance because it was
                    // shortened after the size check; without this the loop would not end.
                    if (r <= 0) {
                        ::close(fd);
                        return nullptr;
                    }
                    gelesen += std::size_t(r);
                }
                // Each sample is put together from its low and high byte, so the file format does
                // not depend on the machine's byte order.
                for (std::int64_t i = 0; i < n; ++i)
                    zeile[a + i] =
                        std::int16_t(std::uint16_t(puf[2 * i]) | std::uint16_t(puf[2 * i + 1]) << 8);
            }
        }
        ::close(fd);
    }
    std::error_code f;
    // This date is what aufraeumen() sorts by, so a loaded entry moves to the back of the removal
    // order. A failure here does not affect the load.
    fs::last_write_time(e->ordner, fs::file_time_type::clock::now(), f);
    return stems;
}

bool SPlayerStemsMerkliste::speichere(const SPlayerStems& stems, const SStemTitel& titel,
                                      std::string_view verfahren) {
    if (!titel.url) return false;
    const auto k = kennung(*titel.url);
    if (!k) return false;
    // pruefeEintrag() compares the stored frame count with the track's, so an entry of another
    // length would never be served.
    if (stems.frames() != titel.frames) return false;
    const fs::path ziel = wurzel() / *k;
    const fs::path neu = wurzel() / (*k + ".neu");
    std::error_code f;
    // An entry above the limit would be removed by the cleanup right after
    // it was written, and written again on every load.
    const std::int64_t erwartet = stems.frames() * 16;
    if (erwartet > grenze()) {
        SoundProtokoll::schreibe("Stem-Cache: Einzelspuren (" + std::to_string(erwartet) +
                                 " Bytes) größer als die Grenze (" + std::to_string(grenze()) +
                                 " Bytes), nicht gespeichert");
        return false;
    }
    // Remains of an interrupted write must go first: create_directories() returns false for a
    // folder that exists, which the next test treats as failure.
    fs::remove_all(neu, f);
    if (!fs::create_directories(neu, f) || f) {
        fs::remove_all(neu, f);
        return false;
    }
    const std::int64_t frames = stems.frames();
    Meta meta;
    meta.verfahren = std::string(verfahren);
    meta.frames = frames;
    std::vector<std::uint8_t> puf(std::size_t(2 * std::min(stueck, std::max<std::int64_t>(frames, 1))));
    for (int s = 0; s < 4; ++s) {
        // A stem held as the file holds it goes out as it is, its integers
        // and its step; a remainder of the track gets its own step.
        const bool abgeleitet = s == 2 && stems.restAbgeleitet();
        float kehrwert = 0.0f;
        if (abgeleitet) {
            // One peak over both channels, because a stem has a single step. It takes a full pass
            // before writing, as the first sample already needs the final step.
            float spitze = 0.0f;
            for (int c = 0; c < 2; ++c) {
                const SStemZeile z = stems.zeile(s, c);
                for (std::int64_t i = 0; i < frames; ++i)
                    if (std::isfinite(z[i])) spitze = std::max(spitze, std::abs(z[i]));
            }
            meta.skala[s] = SPlayerStems::schrittFuer(spitze);
            kehrwert = 1.0f / meta.skala[s];
        } else {
            meta.skala[s] = stems.schritt(s);
        }
        const int fd = ::open(stemDatei(neu, s).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        for (int c = 0; c < 2; ++c) {
            const SStemZeile werte = stems.zeile(s, c);
            const std::int16_t* z = abgeleitet ? nullptr : stems.roh(s, c);
            for (std::int64_t a = 0; a < frames; a += stueck) {
                const std::int64_t n = std::min(stueck, frames - a);
                for (std::int64_t i = 0; i < n; ++i) {
                    // The conversion to unsigned keeps the bit pattern: −2 becomes 0xFFFE and is
                    // stored as the bytes FE FF, which lade() turns back into −2.
                    const auto q = std::uint16_t(
                        abgeleitet ? SPlayerStems::quantisiere(werte[a + i], kehrwert) : z[a + i]);
                    puf[2 * i] = std::uint8_t(q & 0xFF);
                    puf[2 * i + 1] = std::uint8_t(q >> 8);
                }
                if (!allesSchreiben(fd, reinterpret_cast<const char*>(puf.data()), std::size_t(2 * n))) {
                    ::close(fd);
                    fs::remove_all(neu, f);
                    return false;
                }
            }
        }
        ::close(fd);
    }
    {
        nlohmann::json j{{"version", meta.version},
                         {"verfahren", meta.verfahren},
                         {"frames", meta.frames},
                         {"skala", meta.skala}};
        std::ofstream aus(neu / "meta.json", std::ios::binary | std::ios::trunc);
        aus << j.dump();
        // Closing before the test flushes the stream, so a write error that shows only then is
        // noticed too.
        aus.close();
        if (!aus) {
            fs::remove_all(neu, f);
            return false;
        }
    }
    // A folder cannot be renamed onto one that has contents, so the previous entry is removed
    // first. Until the rename succeeds, readers find no entry under this key.
    fs::remove_all(ziel, f);
    fs::rename(neu, ziel, f);
    if (f) {
        fs::remove_all(neu, f);
        return false;
    }
    aufraeumen(std::nullopt, *k);
    return true;
}

void SPlayerStemsMerkliste::aufraeumen(std::optional<std::int64_t> grenzeArg) {
    aufraeumen(grenzeArg, {});
}

// Removes entries, oldest first, until the total is within the limit. The entry named by
// `behalten` counts towards the total but is not a candidate, so the total may stay above the
// limit.
void SPlayerStemsMerkliste::aufraeumen(std::optional<std::int64_t> grenzeArg, const std::string& behalten) {
    const std::int64_t limit = grenzeArg.value_or(grenze());
    std::error_code f;
    fs::directory_iterator it(wurzel(), f);
    if (f) return;
    struct Posten {
        fs::path weg;
        fs::file_time_type datum;
        std::int64_t groesse;
    };
    std::vector<Posten> liste;
    std::int64_t summe = 0;
    const auto jetzt = fs::file_time_type::clock::now();
    for (; it != fs::directory_iterator(); it.increment(f)) {
        if (f) break;
        const fs::path p = it->path();
        const std::string name = p.filename().string();
        // Anything else in the folder is not the cache's to delete.
        bool neu = false;
        if (!eigenerName(name, neu)) continue;
        std::error_code fd;
        auto datum = fs::last_write_time(p, fd);
        // An entry whose date cannot be read sorts as the oldest and is removed first.
        if (fd) datum = fs::file_time_type::min();
        if (neu) {
            // A younger ".neu" folder may belong to a write still in progress, so only one
            // untouched for over an hour is removed. Neither kind counts towards the total.
            if (jetzt - datum > std::chrono::seconds(3600)) fs::remove_all(p, fd);
            continue;
        }
        const std::int64_t g = eintragGroesse(p);
        summe += g;
        // The entry just written stays, even when the rest must go.
        if (name != behalten) liste.push_back({p, datum, g});
    }
    std::stable_sort(liste.begin(), liste.end(),
                     [](const Posten& a, const Posten& b) { return a.datum < b.datum; });
    for (const auto& p : liste) {
        // With a limit of 100, a kept entry of 60 and two others of 30 each, the total is 120;
        // removing the older one gives 90 and the loop stops.
        if (summe <= limit) break;
        fs::remove_all(p.weg, f);
        summe -= p.groesse;
    }
}

std::int64_t SPlayerStemsMerkliste::belegt() {
    std::error_code f;
    fs::directory_iterator it(wurzel(), f);
    if (f) return 0;
    std::int64_t summe = 0;
    for (; it != fs::directory_iterator(); it.increment(f)) {
        if (f) break;
        // Counts the five known file names in whatever folders lie in the root, ".neu" folders
        // included, so the figure can exceed the total aufraeumen() works with.
        summe += eintragGroesse(it->path());
    }
    return summe;
}
