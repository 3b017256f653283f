// Decoding: the shared audio reader (libsndfile, then the ffmpeg command)
// stands in for the file reader, the asset reader and the external tool.
#include "main/player/SPlayerAnalyse.h"

#include "plattform/audiodatei/AudioDatei.h"
#include "plattform/audiodatei/AudioEmpfaenger.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <sys/mman.h>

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

// A stream's samples before its length is known, in blocks of 4 MB that are
// never moved (a growing buffer copies itself over and over) and sit in
// large pages where the system gives them, so first touching them costs few
// page faults.
class Bloecke {
public:
    static constexpr std::size_t proBlock = std::size_t{1} << 20; // floats, 2^19 frames

    void anhaengen(const float* q, std::size_t n) {
        while (n > 0) {
            if (bloecke_.empty() || imLetzten_ == proBlock) {
                void* p = std::aligned_alloc(2u << 20, proBlock * sizeof(float));
                if (!p) throw std::bad_alloc();
                ::madvise(p, proBlock * sizeof(float), MADV_HUGEPAGE);
                bloecke_.emplace_back(static_cast<float*>(p));
                imLetzten_ = 0;
            }
            const std::size_t k = std::min(n, proBlock - imLetzten_);
            std::memcpy(bloecke_.back().get() + imLetzten_, q, k * sizeof(float));
            imLetzten_ += k;
            q += k;
            n -= k;
        }
    }
    std::size_t anzahl() const {
        return bloecke_.empty() ? 0 : (bloecke_.size() - 1) * proBlock + imLetzten_;
    }
    // Hands the first n floats to f(block, count) block by block, freeing
    // each block once it is handed over.
    template <class F> void abgeben(std::size_t n, F&& f) {
        for (auto& b : bloecke_) {
            if (n == 0) break;
            const std::size_t k = std::min(n, proBlock);
            f(static_cast<const float*>(b.get()), k);
            b.reset();
            n -= k;
        }
        bloecke_.clear();
        imLetzten_ = 0;
    }

private:
    struct Frei {
        void operator()(float* p) const { std::free(p); }
    };
    std::vector<std::unique_ptr<float, Frei>> bloecke_;
    std::size_t imLetzten_ = 0;
};

// Decodes into the track's own channels when the length is known in advance;
// otherwise (a stream through the tool) into blocks first.
class TitelEmpfaenger final : public AudioDatei::Empfaenger {
public:
    explicit TitelEmpfaenger(int64_t grenze) : grenze_(grenze) {}
    bool formatFalsch = false;

    bool beginne(int rate, int kanaele, std::size_t hoechstensFrames) override {
        if (rate != static_cast<int>(SPlayerTitel::abtastrate) || kanaele != 2) {
            formatFalsch = true;
            return false;
        }
        if (hoechstensFrames == 0) return true;
        try {
            titel_ =
                std::make_shared<SPlayerTitel>(std::min(static_cast<int64_t>(hoechstensFrames), grenze_));
        } catch (const std::bad_alloc&) {
            formatFalsch = true;
            return false;
        }
        return true;
    }
    void nimm(const float* q, std::size_t frames) override {
        if (!titel_) {
            // Nothing past the limit is kept.
            const auto rest = static_cast<std::size_t>(
                std::max<int64_t>(0, 2 * grenze_ - static_cast<int64_t>(zwischen_.anzahl())));
            zwischen_.anhaengen(q, std::min(2 * frames, rest));
            return;
        }
        const int64_t n = std::min(static_cast<int64_t>(frames), titel_->kapazitaet() - gespeichert_);
        for (int64_t i = 0; i < n; ++i) {
            titel_->l[gespeichert_ + i] = sauber(q[2 * i]);
            titel_->r[gespeichert_ + i] = sauber(q[2 * i + 1]);
        }
        gespeichert_ += n;
    }
    std::shared_ptr<SPlayerTitel> fertig() {
        if (!titel_) {
            const auto n = std::min(static_cast<int64_t>(zwischen_.anzahl() / 2), grenze_);
            if (n < 1) return nullptr;
            try {
                titel_ = std::make_shared<SPlayerTitel>(n);
            } catch (const std::bad_alloc&) {
                formatFalsch = true;
                return nullptr;
            }
            int64_t i = 0;
            zwischen_.abgeben(static_cast<std::size_t>(2 * n), [&](const float* q, std::size_t k) {
                for (std::size_t j = 0; j + 1 < k; j += 2, ++i) {
                    titel_->l[i] = sauber(q[j]);
                    titel_->r[i] = sauber(q[j + 1]);
                }
            });
            gespeichert_ = n;
        }
        if (gespeichert_ < 1) return nullptr;
        titel_->frames = gespeichert_;
        return std::move(titel_);
    }

private:
    // A damaged float file may hold NaN or infinities; they would poison
    // every filter and sum downstream.
    static float sauber(float x) { return std::isfinite(x) ? x : 0.0f; }

    int64_t grenze_;
    std::shared_ptr<SPlayerTitel> titel_;
    int64_t gespeichert_ = 0;
    Bloecke zwischen_;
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
