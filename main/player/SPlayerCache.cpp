/*
 * Keeps the analysis results of audio files on disk, one JSON file per audio path, so that a track
 * need not be analysed again while its file is unchanged. Writing stamps the results with the
 * audio file's path, size and modification time; reading takes the same three afresh and accepts
 * the stored entry only if they agree. Both sides, and deletion, normalise the path and hash it to
 * the file name in the same way, which is how they meet on one file. No state is held between
 * calls except the folder itself.
 */
#include "main/player/SPlayerCache.h"

#include "main/einstellungen/SJson.h"
#include "main/einstellungen/SPfade.h"
#include "main/player/SPlayerTitel.h"
#include "plattform/vorgaben/AtomareDatei.h"
#include "plattform/vorgaben/DateiLesen.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using json = nlohmann::json;

// The reference points into o and lives only as long as it. This helper and those below throw on a
// missing key or a wrong kind, so they belong inside the try block of ausJson, which turns the
// exception into an empty result.
const json& pflicht(const json& o, const char* schluessel) {
    const json* w = SJson::mitglied(o, schluessel);
    if (!w) throw SJson::Lesefehler(schluessel);
    return *w;
}

int64_t ganz(const json& o, const char* schluessel) {
    const auto w = SJson::ganzzahl(pflicht(o, schluessel));
    if (!w) throw SJson::Lesefehler(schluessel);
    return *w;
}

double doppelt(const json& o, const char* schluessel) {
    const auto w = SJson::doppelzahl(pflicht(o, schluessel));
    if (!w) throw SJson::Lesefehler(schluessel);
    return *w;
}

float einfach(const json& o, const char* schluessel) {
    const auto w = SJson::gleitzahl(pflicht(o, schluessel));
    if (!w) throw SJson::Lesefehler(schluessel);
    return *w;
}

// One unusable element rejects the whole array, so a curve is never returned shortened or with
// gaps.
std::vector<float> reihe(const json& o, const char* schluessel) {
    const json& w = pflicht(o, schluessel);
    if (!w.is_array()) throw SJson::Lesefehler(schluessel);
    std::vector<float> v;
    v.reserve(w.size());
    for (const auto& x : w) {
        const auto f = SJson::gleitzahl(x);
        if (!f) throw SJson::Lesefehler(schluessel);
        v.push_back(*f);
    }
    return v;
}

// Two paths with the same hash would share this file, the later write replacing the earlier. That
// is why the entry also carries the full path, which lesen compares.
fs::path dateiFuer(const fs::path& ordner, const fs::path& standard) {
    return ordner / (SPlayerCache::fnv(standard.string()) + ".json");
}

} // namespace

std::optional<std::string> SPlayerCacheEintrag::json() const {
    // JSON has no notation for NaN or infinity, and the library would write null in their place,
    // so such an entry is refused before anything is built.
    const bool endlich =
        std::isfinite(aenderung) && std::isfinite(bpm) && std::isfinite(anker) && std::isfinite(periode) &&
        std::isfinite(sicherheit) && std::isfinite(pegelFaktor) &&
        std::all_of(welleMin.begin(), welleMin.end(), [](float x) { return std::isfinite(x); }) &&
        std::all_of(welleMax.begin(), welleMax.end(), [](float x) { return std::isfinite(x); });
    if (!endlich) return std::nullopt;
    nlohmann::json o;
    o["fassung"] = fassung;
    o["pfad"] = pfad;
    o["aenderung"] = aenderung;
    o["groesse"] = groesse;
    o["frames"] = frames;
    o["bpm"] = bpm;
    o["anker"] = anker;
    o["periode"] = periode;
    o["sicherheit"] = SJson::zahl(sicherheit);
    o["einstiegSchlag"] = einstiegSchlag;
    o["musikEnde"] = musikEnde;
    o["pegelFaktor"] = SJson::zahl(pegelFaktor);
    // An unset optional still gets its key, with null as the value.
    o["tonart"] = tonart ? nlohmann::json(*tonart) : nlohmann::json(nullptr);
    o["tonartSicher"] = tonartSicher ? nlohmann::json(*tonartSicher) : nlohmann::json(nullptr);
    auto liste = [](const std::vector<float>& v) {
        auto a = nlohmann::json::array();
        for (float x : v)
            a.push_back(SJson::zahl(x));
        return a;
    };
    o["welleMin"] = liste(welleMin);
    o["welleMax"] = liste(welleMax);
    try {
        return o.dump();
    } catch (...) {
        return std::nullopt; // a path that is not valid UTF-8
    }
}

// Checks only that keys exist and have the right kind. Whether the values fit the audio file and
// lie in range is decided by lesen.
std::optional<SPlayerCacheEintrag> SPlayerCacheEintrag::ausJson(std::string_view text) {
    try {
        const auto o = nlohmann::json::parse(text);
        if (!o.is_object()) return std::nullopt;
        SPlayerCacheEintrag e;
        e.fassung = ganz(o, "fassung");
        e.pfad = SJson::text(pflicht(o, "pfad"), "pfad");
        e.aenderung = doppelt(o, "aenderung");
        e.groesse = ganz(o, "groesse");
        e.frames = ganz(o, "frames");
        e.bpm = doppelt(o, "bpm");
        e.anker = doppelt(o, "anker");
        e.periode = doppelt(o, "periode");
        e.sicherheit = einfach(o, "sicherheit");
        e.einstiegSchlag = ganz(o, "einstiegSchlag");
        e.musikEnde = ganz(o, "musikEnde");
        e.pegelFaktor = einfach(o, "pegelFaktor");
        // Absence leaves the optional empty, but a value of the wrong kind discards the whole
        // entry.
        if (const auto* t = SJson::mitglied(o, "tonart")) {
            const auto w = SJson::ganzzahl(*t);
            if (!w) return std::nullopt;
            e.tonart = *w;
        }
        if (const auto* t = SJson::mitglied(o, "tonartSicher")) {
            if (!t->is_boolean()) return std::nullopt;
            e.tonartSicher = t->get<bool>();
        }
        e.welleMin = reihe(o, "welleMin");
        e.welleMax = reihe(o, "welleMax");
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

fs::path SPlayerCache::standardOrdner() {
    return SPfade::daten() / "PlayerCache";
}

std::string SPlayerCache::fnv(std::string_view text) {
    uint64_t h = 0xcbf29ce484222325ull;
    // The bytes must be unsigned: a signed char from 0x80 up would be sign-extended and flip the
    // upper bits of h too. The multiplication wraps modulo 2^64, as the hash requires.
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    static constexpr char ziffern[] = "0123456789abcdef";
    std::string s;
    // Digits come out lowest first and are put in front: 0x1f gives "f", then "1f". Testing at the
    // end makes a hash of 0 yield "0" instead of an empty name.
    do {
        s.insert(s.begin(), ziffern[h & 0xf]);
        h >>= 4;
    } while (h != 0);
    return s;
}

// Works on the text of the path, so "/a/./b/../c" becomes "/a/c" whether or not it exists. The
// root "/" has no relative part and keeps its slash.
fs::path SPlayerCache::standardisiert(const fs::path& url) {
    std::error_code ec;
    fs::path p = url.is_absolute() ? url : fs::absolute(url, ec);
    // Without a usable current directory the path stays relative and is only normalised.
    if (ec) p = url;
    p = p.lexically_normal();
    // "/a/b/" and "/a/b" name one file.
    if (p.has_relative_path() && !p.has_filename()) p = p.parent_path();
    return p;
}

std::optional<std::pair<double, int64_t>> SPlayerCache::dateiMerkmale(const fs::path& url) {
    // The attributes of what the path leads to: through a link, the target's,
    // so a changed target is never mistaken for the analysed one.
    struct stat st {};
    if (url.empty() || ::stat(url.c_str(), &st) != 0) return std::nullopt;
    // Near 1.7e9 seconds a double resolves about 2.4e-7 s, so the nanoseconds survive only
    // roughly. Comparisons therefore need a tolerance; lesen uses one millisecond.
    const double zeit =
        static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) * 1e-9;
    return std::pair{zeit, static_cast<int64_t>(st.st_size)};
}

std::optional<SPlayerCacheEintrag> SPlayerCache::lesen(const fs::path& ordner, const fs::path& url) {
    const auto merkmale = dateiMerkmale(url);
    if (!merkmale) return std::nullopt;
    const fs::path standard = standardisiert(url);
    // Only a regular file of bounded size; anything else there is no entry.
    const auto inhalt = DateiLesen::lesen(dateiFuer(ordner, standard), hoechstBytes);
    if (!inhalt.gelesen()) return std::nullopt;
    auto e = SPlayerCacheEintrag::ausJson(inhalt.bytes);
    if (!e) return std::nullopt;
    // The path comparison also catches another file's entry under the same hash. Requiring frames
    // above 0 keeps the bounds of the musikEnde clamp below in order, and equal lengths let the
    // two curves be read in pairs.
    const bool gilt = e->fassung == fassung && e->pfad == standard.string() &&
                      std::fabs(e->aenderung - merkmale->first) < 0.001 && e->groesse == merkmale->second &&
                      std::isfinite(e->bpm) && std::isfinite(e->anker) && std::isfinite(e->periode) &&
                      e->frames > 0 && e->welleMin.size() == e->welleMax.size();
    if (!gilt) return std::nullopt;
    // Values from a file are brought into the ranges the player relies on.
    e->pegelFaktor = std::clamp(e->pegelFaktor, 0.2f, 2.5f);
    e->sicherheit = std::clamp(e->sicherheit, 0.0f, 1.0f);
    // With 1000 frames, a stored 1500 becomes 1000 and a negative value 0.
    e->musikEnde = std::clamp<int64_t>(e->musikEnde, 0, e->frames);
    // Out of range becomes -1, not empty: 23 stays, 24 turns into -1, and an unset value remains
    // unset.
    if (e->tonart && (*e->tonart < -1 || *e->tonart > 23)) e->tonart = -1;
    return e;
}

void SPlayerCache::schreiben(const fs::path& ordner, const SPlayerTitel& t) {
    if (!t.url || !t.analysiert) return;
    const auto merkmale = dateiMerkmale(*t.url);
    if (!merkmale) return;
    const fs::path standard = standardisiert(*t.url);
    SPlayerCacheEintrag e;
    e.fassung = fassung;
    e.pfad = standard.string();
    e.aenderung = merkmale->first;
    e.groesse = merkmale->second;
    e.frames = t.frames;
    e.bpm = t.bpm;
    e.anker = t.anker;
    e.periode = t.periode;
    e.sicherheit = t.sicherheit;
    e.einstiegSchlag = t.einstiegSchlag;
    e.musikEnde = t.musikEnde;
    e.pegelFaktor = t.pegelFaktor;
    e.tonart = t.tonart;
    e.tonartSicher = t.tonartSicher;
    e.welleMin = t.welleMin;
    e.welleMax = t.welleMax;
    // The text is complete before the file is touched, so an entry that cannot be expressed leaves
    // an earlier one in place.
    const auto text = e.json();
    if (!text) return;
    atomarSchreiben(dateiFuer(ordner, standard), *text);
}

// Needs only the path, so an entry can be removed after its audio file is gone. The error code
// keeps a failed removal from throwing.
void SPlayerCache::loeschen(const fs::path& ordner, const fs::path& url) {
    std::error_code ec;
    fs::remove(dateiFuer(ordner, standardisiert(url)), ec);
}

// Goes by name alone: entries that lesen would reject as outdated are counted too.
int64_t SPlayerCache::anzahl(const fs::path& ordner) {
    std::error_code ec;
    fs::directory_iterator it(ordner, ec);
    if (ec) return 0;
    int64_t n = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // If listing fails midway, the count reached so far is returned.
        if (ec) break;
        const std::string name = it->path().filename().string();
        // The length test comes first because size() - 5 would wrap around for shorter names.
        if (name.size() >= 5 && name.compare(name.size() - 5, 5, ".json") == 0) ++n;
    }
    return n;
}
