// Decoding: the shared audio reader (libvorbisfile, libsndfile, then the ffmpeg command)
// stands in for the file reader, the asset reader and the external tool.
#include "main/player/SPlayerAnalyse.h"

#include "plattform/audiodatei/AudioDatei.h"
#include "plattform/audiodatei/AudioEmpfaenger.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint64_t hoechstensMoov = 64u << 20;

uint64_t grossEndian(const unsigned char* p, int n) {
    uint64_t w = 0;
    for (int i = 0; i < n; ++i)
        w = (w << 8) | p[i];
    return w;
}

bool istVerschluesseltesMuster(const unsigned char* typ) {
    // drms/drmi: the store's protected audio and video; enca: common
    // encryption; aavd: audio books.
    static constexpr std::array<const char*, 4> typen{"drms", "drmi", "enca", "aavd"};
    return std::any_of(typen.begin(), typen.end(),
                       [&](const char* t) { return std::memcmp(typ, t, 4) == 0; });
}

// Walks the boxes of [p, ende) down to the sample descriptions and looks at
// the kind of every sample entry. Sizes come from the file: each box is
// checked to lie within its parent before it is entered.
bool boxenGeschuetzt(const unsigned char* p, const unsigned char* ende, int tiefe) {
    if (tiefe > 8) return false;
    while (ende - p >= 8) {
        uint64_t groesse = grossEndian(p, 4);
        std::size_t kopf = 8;
        if (groesse == 1) {
            if (ende - p < 16) return false;
            groesse = grossEndian(p + 8, 8);
            kopf = 16;
        } else if (groesse == 0) {
            groesse = static_cast<uint64_t>(ende - p);
        }
        if (groesse < kopf || groesse > static_cast<uint64_t>(ende - p)) return false;
        const unsigned char* typ = p + 4;
        const unsigned char* inhalt = p + kopf;
        const unsigned char* boxEnde = p + groesse;
        auto ist = [&](const char* t) { return std::memcmp(typ, t, 4) == 0; };
        if (ist("trak") || ist("mdia") || ist("minf") || ist("stbl")) {
            if (boxenGeschuetzt(inhalt, boxEnde, tiefe + 1)) return true;
        } else if (ist("stsd")) {
            // version and flags, entry count, then the entries as boxes
            if (boxEnde - inhalt >= 8) {
                const unsigned char* e = inhalt + 8;
                while (boxEnde - e >= 8) {
                    const uint64_t g = grossEndian(e, 4);
                    if (istVerschluesseltesMuster(e + 4)) return true;
                    if (g < 8 || g > static_cast<uint64_t>(boxEnde - e)) break;
                    e += g;
                }
            }
        }
        p = boxEnde;
    }
    return false;
}

std::string klein(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Decodes straight into the track's channels. They start at the length the
// file announces (or a guess for a stream) and grow in place when more
// arrives, so no second copy of the track is ever held.
class TitelEmpfaenger final : public AudioDatei::Empfaenger {
public:
    explicit TitelEmpfaenger(int64_t grenze) : grenze_(grenze) {}
    bool formatFalsch = false;

    bool beginne(int rate, int kanaele, std::size_t hoechstensFrames) override {
        if (rate != static_cast<int>(SPlayerTitel::abtastrate) || kanaele != 2) {
            formatFalsch = true;
            return false;
        }
        // What the header promises (with the decoder's margin of 64);
        // nothing when it gives no length or the limit cuts it.
        angekuendigt_ = hoechstensFrames > 0
                            ? static_cast<int64_t>(std::min<std::size_t>(hoechstensFrames, INT64_MAX))
                            : 0;
        // A stream of unknown length starts with room for a few minutes.
        constexpr int64_t ohneLaenge = int64_t{1} << 23;
        const int64_t anfang = hoechstensFrames > 0
                                   ? static_cast<int64_t>(std::min<std::size_t>(hoechstensFrames, INT64_MAX))
                                   : ohneLaenge;
        try {
            kanaele_.emplace(std::min(anfang, grenze_), grenze_);
        } catch (const std::bad_alloc&) {
            formatFalsch = true;
            return false;
        }
        return true;
    }
    void nimm(const float* q, std::size_t frames) override {
        const int64_t n = platzFuer(frames);
        if (n == 0) return;
        float* l = kanaele_->l() + gespeichert_;
        float* r = kanaele_->r() + gespeichert_;
        for (int64_t i = 0; i < n; ++i) {
            l[i] = sauber(q[2 * i]);
            r[i] = sauber(q[2 * i + 1]);
        }
        gespeichert_ += n;
    }
    void nimmGetrennt(const float* const* q, int, std::size_t frames) override {
        const int64_t n = platzFuer(frames);
        if (n == 0) return;
        float* l = kanaele_->l() + gespeichert_;
        float* r = kanaele_->r() + gespeichert_;
        for (int64_t i = 0; i < n; ++i)
            l[i] = sauber(q[0][i]);
        for (int64_t i = 0; i < n; ++i)
            r[i] = sauber(q[1][i]);
        gespeichert_ += n;
    }
    std::shared_ptr<SPlayerTitel> fertig() {
        if (!kanaele_ || gespeichert_ < 1) return nullptr;
        kanaele_->kuerze(gespeichert_);
        try {
            auto titel = std::make_shared<SPlayerTitel>(std::move(*kanaele_));
            kanaele_.reset();
            titel->unvollstaendig = angekuendigt_ > 0 && angekuendigt_ < grenze_ &&
                                    gespeichert_ + 64 + SPlayerTitel::kurzGrenze < angekuendigt_;
            return titel;
        } catch (const std::bad_alloc&) {
            formatFalsch = true;
            return nullptr;
        }
    }

private:
    // How many of `frames` still fit under the limit, with the room made for them.
    int64_t platzFuer(std::size_t frames) {
        if (!kanaele_ || formatFalsch) return 0;
        const int64_t n =
            std::min(static_cast<int64_t>(std::min<std::size_t>(frames, INT64_MAX)), grenze_ - gespeichert_);
        if (n <= 0) return 0;
        if (gespeichert_ + n > kanaele_->kapazitaet()) {
            try {
                kanaele_->reserviere(
                    std::min(grenze_, std::max(gespeichert_ + n, 2 * kanaele_->kapazitaet())));
            } catch (const std::bad_alloc&) {
                // Out of memory, as when the track could not be made at all.
                formatFalsch = true;
                return 0;
            }
        }
        return n;
    }
    // A damaged float file may hold NaN or infinities; they would poison
    // every filter and sum downstream.
    static float sauber(float x) { return std::isfinite(x) ? x : 0.0f; }

    int64_t grenze_;
    int64_t angekuendigt_ = 0;
    std::optional<SPlayerTitel::Kanaele> kanaele_;
    int64_t gespeichert_ = 0;
};

} // namespace

bool SPlayerAnalyse::istGeschuetzt(const std::filesystem::path& url) {
    const std::string endung = klein(url.extension().string());
    if (endung == ".m4p" || endung == ".aa" || endung == ".aax") return true;
    // Only plain files are opened: a named pipe would block the loader.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(url, ec)) return false;
    const uint64_t dateiGroesse = std::filesystem::file_size(url, ec);
    if (ec) return false;
    std::ifstream ein(url, std::ios::binary);
    if (!ein) return false;
    unsigned char kopf[16];
    if (!ein.read(reinterpret_cast<char*>(kopf), 8) || std::memcmp(kopf + 4, "ftyp", 4) != 0) return false;
    // Top-level boxes are skipped by seeking; only the movie box is read.
    uint64_t lage = 0;
    for (int n = 0; n < 4096; ++n) {
        ein.clear();
        ein.seekg(static_cast<std::streamoff>(lage));
        if (!ein.read(reinterpret_cast<char*>(kopf), 8)) return false;
        uint64_t groesse = grossEndian(kopf, 4);
        uint64_t kopfLaenge = 8;
        if (groesse == 1) {
            if (!ein.read(reinterpret_cast<char*>(kopf + 8), 8)) return false;
            groesse = grossEndian(kopf + 8, 8);
            kopfLaenge = 16;
        }
        if (std::memcmp(kopf + 4, "moov", 4) == 0) {
            if (groesse == 0) groesse = hoechstensMoov + kopfLaenge;
            if (groesse < kopfLaenge) return false;
            // Never more than the file still holds.
            const uint64_t rest = dateiGroesse > lage + kopfLaenge ? dateiGroesse - lage - kopfLaenge : 0;
            const uint64_t inhalt = std::min({groesse - kopfLaenge, hoechstensMoov, rest});
            std::vector<unsigned char> moov(static_cast<std::size_t>(inhalt));
            ein.read(reinterpret_cast<char*>(moov.data()), static_cast<std::streamsize>(moov.size()));
            moov.resize(static_cast<std::size_t>(ein.gcount()));
            return boxenGeschuetzt(moov.data(), moov.data() + moov.size(), 0);
        }
        if (groesse < kopfLaenge) return false; // 0 (to the end) or broken: no movie box follows
        lage += groesse;
    }
    return false;
}

SPlayerErgebnis<std::shared_ptr<SPlayerTitel>> SPlayerAnalyse::lade(const std::filesystem::path& url,
                                                                    double hoechstSekunden) {
    if (istGeschuetzt(url)) return SPlayerFehler::kopiergeschuetzt;
    const double grenze = std::floor(hoechstSekunden * SPlayerTitel::abtastrate);
    if (!(grenze >= 1)) return SPlayerFehler::leer;
    const auto m = static_cast<int64_t>(std::min(grenze, 9e15));

    // Only the part that is kept is decoded, straight into the track.
    TitelEmpfaenger ziel(m);
    const bool gelesen = AudioDatei::lesenIn(url.string(), ziel, static_cast<int>(SPlayerTitel::abtastrate),
                                             2, nullptr, static_cast<double>(m) / SPlayerTitel::abtastrate);
    if (ziel.formatFalsch) return SPlayerFehler::formatFehler;
    if (!gelesen) return SPlayerFehler::nichtLesbar;
    auto titel = ziel.fertig();
    if (!titel) return ziel.formatFalsch ? SPlayerFehler::formatFehler : SPlayerFehler::leer;
    titel->url = url;
    titel->name = url.stem().string();
    return titel;
}
