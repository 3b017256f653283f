/*
 * Holds the parts of a spoken phrase that need no running store: the speaker choices, file names
 * and identities, the index as JSON text, and the way from speech to a stored drop. verarbeite
 * reads a WAV with wavLesen and passes the mono samples to verarbeiteProben, which can also be
 * called directly with samples. That step has SDropper refine them and writes a stereo CAF file.
 * indexAlsText and indexAusText must agree on the same keys. A speaker is an index into the
 * catalogue's table throughout.
 */
#include "main/sampler/SEigenerSpruch.h"

#include "main/einstellungen/SUUID.h"
#include "main/sampler/SDropper.h"
#include "main/sampler/SSampleKatalog.h"
#include "plattform/audiodatei/CafDatei.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

// 2001-01-01 00:00:00 UTC in seconds since 1970.
constexpr double epoche2001 = 978307200.0;

// Reads two bytes with the low one first: 0x34 0x12 gives 0x1234. The casts keep bytes above 127
// from turning negative. The caller must have checked that p + 1 lies inside the data.
std::uint16_t u16(std::string_view d, std::size_t p) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(d[p]) |
                                      (static_cast<unsigned char>(d[p + 1]) << 8));
}

// Built from two halves, low half first; needs four bytes from p on.
std::uint32_t u32(std::string_view d, std::size_t p) {
    return static_cast<std::uint32_t>(u16(d, p)) | (static_cast<std::uint32_t>(u16(d, p + 2)) << 16);
}

} // namespace

// The text form of a choice, which auswahlAusRohwert turns back, so both directions share these
// words. A value outside the enum counts as "alle".
std::string_view SEigenerSpruch::rohwert(Auswahl a) {
    switch (a) {
    case Auswahl::alle:
        return "alle";
    case Auswahl::maenner:
        return "maenner";
    case Auswahl::frauen:
        return "frauen";
    case Auswahl::englisch:
        return "englisch";
    case Auswahl::deutsch:
        return "deutsch";
    }
    return "alle";
}

// Compares exactly: "alle" is found, "Alle" gives none.
std::optional<SEigenerSpruch::Auswahl> SEigenerSpruch::auswahlAusRohwert(std::string_view text) {
    for (Auswahl a : alleAuswahlen)
        if (rohwert(a) == text) return a;
    return std::nullopt;
}

std::string_view SEigenerSpruch::titel(Auswahl a) {
    switch (a) {
    case Auswahl::alle:
        return "Alle Stimmen";
    case Auswahl::maenner:
        return "Nur Männer";
    case Auswahl::frauen:
        return "Nur Frauen";
    case Auswahl::englisch:
        return "Englisch";
    case Auswahl::deutsch:
        return "Deutsch";
    }
    return "Alle Stimmen";
}

// Returns table positions in ascending order, the same numbers that file names and index entries
// carry. Reordering the catalogue would therefore give stored phrases other speaker names.
std::vector<int> SEigenerSpruch::sprecher(Auswahl a) {
    std::vector<int> r;
    const auto& tabelle = SSampleKatalog::sprecher();
    for (std::size_t i = 0; i < tabelle.size(); ++i) {
        const SSprecher& s = tabelle[i];
        bool passt = false;
        switch (a) {
        case Auswahl::alle:
            passt = true;
            break;
        case Auswahl::maenner:
            passt = s.geschlecht == "m";
            break;
        case Auswahl::frauen:
            passt = s.geschlecht == "w";
            break;
        case Auswahl::englisch:
            passt = s.sprache == "EN";
            break;
        case Auswahl::deutsch:
            passt = s.sprache == "DE";
            break;
        }
        if (passt) r.push_back(static_cast<int>(i));
    }
    return r;
}

std::string SEigenerSpruch::anzeigeName(const Eintrag& e, const Datei& d) {
    const auto& tabelle = SSampleKatalog::sprecher();
    // A hand-edited index may hold any number; it names the nearest speaker.
    const int i = std::clamp(d.sprecher, 0, static_cast<int>(tabelle.size()) - 1);
    return e.text + " · " + std::string(tabelle[static_cast<std::size_t>(i)].name);
}

// The identity "a1b2c3d4" and speaker 3 give "a1b2c3d4_3.caf", so the versions of one phrase
// differ only in the number.
std::string SEigenerSpruch::dateiName(std::string_view id, int sprecher) {
    return std::string(id) + "_" + std::to_string(sprecher) + ".caf";
}

// Accepts one path component and nothing else: "a_3.caf" passes, while "../a.caf", ".." and an
// empty name do not. A zero byte is refused because it would end the name early in a system call.
// Whether the file exists is not checked.
bool SEigenerSpruch::blosserName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Eight characters keep the file names short. The cast matters because tolower is undefined for
// negative values.
std::string SEigenerSpruch::neueId() {
    std::string t = SUUID::neu().text().substr(0, 8);
    for (char& c : t)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
}

double SEigenerSpruch::jetzt() {
    using namespace std::chrono;
    // Seconds since the start of 2001 in UTC: midnight on 2 January 2001 gives 86400.
    return duration<double>(system_clock::now().time_since_epoch()).count() - epoche2001;
}

std::string SEigenerSpruch::indexAlsText(const std::vector<Eintrag>& eintraege) {
    nlohmann::json liste = nlohmann::json::array();
    for (const Eintrag& e : eintraege) {
        nlohmann::json dateien = nlohmann::json::array();
        for (const Datei& d : e.dateien)
            dateien.push_back({{"sprecher", d.sprecher}, {"datei", d.datei}});
        liste.push_back(
            {{"id", e.id}, {"text", e.text}, {"datum", e.datum}, {"dateien", std::move(dateien)}});
    }
    // Compact output without line breaks. Text that is not valid UTF-8 gets replacement characters
    // here; with the default setting dump would throw.
    return liste.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Has three outcomes: no list when the text is not a JSON array, a list with the flag lowered when
// records or files were skipped, and a complete list. The flag is optional, so a caller may pass
// null.
std::optional<std::vector<SEigenerSpruch::Eintrag>> SEigenerSpruch::indexAusText(std::string_view text,
                                                                                 bool* vollstaendig) {
    if (vollstaendig) *vollstaendig = true;
    // Parsing runs without exceptions; broken text yields a discarded value, which is not an array
    // and fails the next check.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_array()) {
        if (vollstaendig) *vollstaendig = false;
        return std::nullopt;
    }
    // Element by element: one bad record costs that record (or that file),
    // never the phrases before and after it.
    auto luecke = [vollstaendig] {
        if (vollstaendig) *vollstaendig = false;
    };
    std::vector<Eintrag> r;
    for (const auto& o : j) {
        if (!o.is_object()) {
            luecke();
            continue;
        }
        const auto id = o.find("id");
        const auto tx = o.find("text");
        const auto da = o.find("datum");
        const auto de = o.find("dateien");
        // All four fields must be present with the right type. Of three records whose second has
        // no "datum", the first and third are kept.
        if (id == o.end() || !id->is_string() || tx == o.end() || !tx->is_string() || da == o.end() ||
            !da->is_number() || de == o.end() || !de->is_array()) {
            luecke();
            continue;
        }
        Eintrag e;
        e.id = id->get<std::string>();
        e.text = tx->get<std::string>();
        e.datum = da->get<double>();
        for (const auto& f : *de) {
            const auto sp = f.is_object() ? f.find("sprecher") : f.end();
            const auto na = f.is_object() ? f.find("datei") : f.end();
            // The speaker must be stored as an integer, so 3.0 is skipped. Only this file is lost;
            // the phrase keeps its others.
            if (!f.is_object() || sp == f.end() || !sp->is_number_integer() || na == f.end() ||
                !na->is_string() || sp->get<std::int64_t>() < INT32_MIN ||
                sp->get<std::int64_t>() > INT32_MAX) {
                luecke();
                continue;
            }
            e.dateien.push_back({static_cast<int>(sp->get<std::int64_t>()), na->get<std::string>()});
        }
        // The record stays even if none of its files could be used; its file list is then empty.
        r.push_back(std::move(e));
    }
    return r;
}

// Walks the chunks of a RIFF file up to "data" and returns the samples mixed to mono with their
// rate. The minimum of 45 bytes is the usual 44-byte header plus one byte of sound.
std::optional<std::pair<std::vector<float>, double>> SEigenerSpruch::wavLesen(std::string_view d) {
    if (d.size() < 45 || d.substr(0, 4) != "RIFF") return std::nullopt;
    std::uint32_t kanaele = 1;
    double rate = 48000;
    // PCM of 8, 16, 24 or 32 bits, or float of 32 or 64 bits; 16-bit PCM
    // when the file names no format.
    std::uint16_t art = 1, bits = 16;
    // The first chunk follows the 12 bytes of "RIFF", size and form type.
    std::size_t p = 12;
    std::uint32_t groesse = 0;
    for (;;) {
        if (p + 8 > d.size()) return std::nullopt;
        const std::string_view id = d.substr(p, 4);
        groesse = u32(d, p + 4);
        if (id == "fmt ") {
            // The last field read here, the bit depth, ends 24 bytes after the start of the chunk.
            if (p + 24 > d.size()) return std::nullopt;
            art = u16(d, p + 8);
            kanaele = u16(d, p + 10);
            rate = u32(d, p + 12);
            bits = u16(d, p + 22);
            // WAVE_FORMAT_EXTENSIBLE names the format in its sub-format.
            if (art == 0xFFFE && groesse >= 40 && p + 34 <= d.size()) art = u16(d, p + 32);
        }
        if (id == "data") break;
        // A chunk has an 8-byte head and is padded to an even length. A format chunk of 16 bytes
        // at 12 leads to 12 + 8 + 16 = 36, with the samples from 44 on. The sum is formed in 64
        // bits so that a huge size cannot wrap around, and each step moves on by at least 8 bytes,
        // so the loop ends.
        const std::uint64_t weiter = std::uint64_t(p) + 8 + groesse + (groesse % 2);
        if (weiter > d.size()) return std::nullopt;
        p = static_cast<std::size_t>(weiter);
    }
    const bool pcm = art == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool flies = art == 3 && (bits == 32 || bits == 64);
    if (!pcm && !flies) return std::nullopt; // a format read as the wrong one would be loud noise
    const std::size_t breite = bits / 8;
    // The stated size may exceed what is there, as in a cut-off file, so the smaller value counts.
    // The loop has checked that the chunk head fits, so the subtraction cannot go below 0.
    const std::size_t laenge = std::min<std::uint64_t>(d.size() - p - 8, groesse);
    // A channel count of 0 is read as one channel, which also avoids a division by zero.
    const std::size_t n = kanaele == 0 ? 1 : kanaele;
    // Only whole frames count: 10 bytes of 16-bit stereo give 2 frames, and the last 2 bytes are
    // ignored.
    const std::size_t frames = laenge / (breite * n);
    if (frames < 1) return std::nullopt;
    // Reads one sample at byte offset o and scales it to about -1 to 1. Float samples that are
    // infinite or not a number become silence.
    auto probe = [&](std::size_t o) -> float {
        if (flies && bits == 32) {
            float f;
            const std::uint32_t b = u32(d, o);
            std::memcpy(&f, &b, 4);
            return std::isfinite(f) ? f : 0.0f;
        }
        if (flies) {
            const std::uint64_t b = std::uint64_t(u32(d, o)) | (std::uint64_t(u32(d, o + 4)) << 32);
            double x;
            std::memcpy(&x, &b, 8);
            return std::isfinite(x) ? static_cast<float>(x) : 0.0f;
        }
        switch (bits) {
        case 8:
            // 8-bit samples are unsigned with their centre at 128: 0 gives -1 and 128 gives 0.
            return (static_cast<float>(static_cast<unsigned char>(d[o])) - 128.0f) / 128.0f;
        case 16:
            return static_cast<float>(static_cast<std::int16_t>(u16(d, o))) / 32768.0f;
        case 24: {
            const std::uint32_t b = static_cast<std::uint32_t>(static_cast<unsigned char>(d[o])) |
                                    (static_cast<std::uint32_t>(u16(d, o + 1)) << 8);
            // Shifting up and back down by 8 bits copies the sign bit into the top byte: 0xFFFFFF
            // becomes -1, not 16777215.
            return static_cast<float>(static_cast<std::int32_t>(b << 8) >> 8) / 8388608.0f;
        }
        // Only 32-bit samples get here, as other depths were refused above.
        default:
            return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(u32(d, o))) /
                                      2147483648.0);
        }
    };
    std::vector<float> proben(frames);
    const std::size_t start = p + 8;
    for (std::size_t f = 0; f < frames; ++f) {
        float summe = 0;
        for (std::size_t c = 0; c < n; ++c)
            summe += probe(start + breite * (f * n + c));
        // The mean of all channels cannot get louder than the loudest one: 0.5 and 0.1 give 0.3.
        proben[f] = summe / static_cast<float>(n);
    }
    return std::make_pair(std::move(proben), rate);
}

bool SEigenerSpruch::verarbeite(std::string_view wav, int sprecher, const std::filesystem::path& ziel) {
    auto gelesen = wavLesen(wav);
    if (!gelesen) return false;
    return verarbeiteProben(gelesen->first, gelesen->second, sprecher, ziel);
}

bool SEigenerSpruch::verarbeiteProben(const std::vector<float>& proben, double rate, int sprecher,
                                      const std::filesystem::path& ziel) {
    const auto& tabelle = SSampleKatalog::sprecher();
    // Unlike anzeigeName, which takes the nearest speaker, a number outside the table is refused,
    // so no file is made in a wrong voice.
    if (sprecher < 0 || sprecher >= static_cast<int>(tabelle.size())) return false;
    const bool maennlich = tabelle[static_cast<std::size_t>(sprecher)].geschlecht == "m";
    // The style follows from the speaker: numbers 2 and 7 both get style 2, so a speaker sounds
    // the same in each phrase.
    const auto drop = SDropper::veredeln(proben, rate, sprecher % 5, maennlich);
    if (!drop || drop->first.size() != drop->second.size()) return false;
    AudioPuffer p;
    p.rate = 48000;
    p.kanaele = 2;
    // The two channels are interleaved, left first: frame 3 goes to positions 6 and 7. This relies
    // on the equal lengths checked above.
    p.proben.resize(drop->first.size() * 2);
    for (std::size_t i = 0; i < drop->first.size(); ++i) {
        p.proben[2 * i] = drop->first[i];
        p.proben[2 * i + 1] = drop->second[i];
    }
    // The result of writing is passed on, so the store lists a file only after this has reported
    // success.
    return AudioDatei::schreibenCaf(ziel.string(), p);
}
