#include "main/mischpult/SMixRekorderDatei.h"

#include "plattform/audiodatei/AudioDatei.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::int64_t vorlaeufigeRate = 48000;
// Frames converted per file write; the scratch buffer is made once.
constexpr std::int64_t stueck = 16384;

std::string ortsZeit() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &tm);
    return text;
}

void setze(std::string* ziel, const char* text) {
    if (ziel) *ziel = text;
}

// Claims a new file name: never follows a link, never reuses an existing file.
bool beanspruchen(const std::string& pfad) {
    const int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

} // namespace

SMixRekorderDatei::SMixRekorderDatei(double fs, bool mitArbeiter)
    : datumsStempel(ortsZeit), kap_(std::max<std::int64_t>(static_cast<std::int64_t>(fs * 12), 1)) {
    for (auto& p : schreibPos_)
        p.store(-1, std::memory_order_relaxed);
    puffer_.resize(static_cast<std::size_t>(2 * stueck));
    if (mitArbeiter) arbeiter_ = std::thread([this] { arbeiten(); });
}

SMixRekorderDatei::~SMixRekorderDatei() {
    // Never lose a recording: whatever runs is finished first.
    stoppe(uhr());
    if (arbeiter_.joinable()) {
        {
            std::lock_guard<std::mutex> l(weckM_);
            ende_ = true;
        }
        wecker_.notify_all();
        arbeiter_.join();
    }
    if (SMixRekorder::gemeinsam() == this) SMixRekorder::installiere(nullptr);
}

SMixRekorderDatei& SMixRekorderDatei::gemeinsam() {
    // Never destroyed: audio threads write to it and the shell's exit
    // handler finishes its file until the process is gone.
    static SMixRekorderDatei* r = [] {
        auto* neu = new SMixRekorderDatei(96000, true);
        SMixRekorder::installiere(neu);
        return neu;
    }();
    return *r;
}

void SMixRekorderDatei::schreibe(int kanal, const float* l, const float* r, int n, double jetzt,
                                 int rate) noexcept {
    if (!laeuft.load(std::memory_order_acquire) || n <= 0 || rate < 8000 || rate > 96000 || !l || !r) return;
    // The flag above is every recorder's; this one may not have recorded yet.
    if (!ringeDa_.load(std::memory_order_acquire)) return;
    // The owner's writers only; the player's master has the first ring to itself.
    if (quelle_.load(std::memory_order_relaxed) == Quelle::djPlayer) {
        if (kanal != spielerKanal) return;
        kanal = 0;
    } else if (kanal != 0 && kanal != 1) {
        return;
    }
    int erwartet = 0;
    if (!rate_.compare_exchange_strong(erwartet, rate, std::memory_order_relaxed) && erwartet != rate) {
        ratenKonflikt_.store(true, std::memory_order_relaxed);
        return;
    }
    const double start = startHost_.load(std::memory_order_relaxed);
    const std::int64_t p = std::llround((jetzt - start) * rate);
    auto& pos = schreibPos_[kanal];
    const std::int64_t vorher = pos.load(std::memory_order_relaxed);
    std::int64_t beginn = p;
    if (vorher >= 0 && std::llabs(vorher - p) <= static_cast<std::int64_t>(rate * 0.05)) beginn = vorher;
    std::atomic<float>* ring = ring_[kanal].get();
    std::int64_t index = ((beginn % kap_) + kap_) % kap_;
    for (int i = 0; i < n; ++i) {
        ring[index].store(l[i], std::memory_order_relaxed);
        ring[kap_ + index].store(r[i], std::memory_order_relaxed);
        if (++index == kap_) index = 0;
    }
    pos.store(beginn + n, std::memory_order_release);
}

std::optional<std::string> SMixRekorderDatei::starte(const std::string& ordner, double jetzt, Quelle quelle,
                                                     std::string* fehler) {
    bool offen = false;
    {
        std::lock_guard<std::mutex> sperre(m_);
        offen = datei_ != nullptr;
    }
    if (offen) stoppe(uhr());
    std::lock_guard<std::mutex> sperre(m_);
    std::error_code ec;
    std::filesystem::create_directories(ordner, ec);
    if (ec || !std::filesystem::is_directory(ordner)) {
        setze(fehler, "Der Ordner für die Aufnahme konnte nicht angelegt werden.");
        return std::nullopt;
    }
    std::string pfad = ordner + "/Kalvero-Mix-" + datumsStempel() + ".wav";
    for (int n = 2; !beanspruchen(pfad); ++n) {
        if (errno != EEXIST || n > 9999) {
            setze(fehler, "Die Aufnahmedatei konnte nicht angelegt werden.");
            return std::nullopt;
        }
        pfad = ordner + "/Kalvero-Mix-" + datumsStempel() + "-" + std::to_string(n) + ".wav";
    }
    auto datei = std::make_unique<WavSchreiber>();
    // The provisional header says 48 kHz; the first block fixes the rate.
    if (!datei->oeffnen(pfad, static_cast<int>(vorlaeufigeRate), 2, AudioDatei::Format::pcm16)) {
        setze(fehler, "Die Aufnahmedatei konnte nicht angelegt werden.");
        return std::nullopt;
    }
    datei_ = std::move(datei);
    dateiRate_ = static_cast<int>(vorlaeufigeRate);
    pfad_ = pfad;
    rate_.store(0, std::memory_order_relaxed);
    ratenKonflikt_.store(false, std::memory_order_relaxed);
    fehler_.store(false, std::memory_order_relaxed);
    voll_.store(false, std::memory_order_relaxed);
    for (auto& p : schreibPos_)
        p.store(-1, std::memory_order_relaxed);
    // The rings (18 MB at 96 kHz) come with the first recording: most runs
    // never record. Writers look at them only once ringeDa_ says so.
    for (auto& r : ring_) {
        if (!r) {
            r = std::make_unique<std::atomic<float>[]>(static_cast<std::size_t>(2 * kap_)); // zeroed
            continue;
        }
        for (std::int64_t i = 0; i < 2 * kap_; ++i)
            r[static_cast<std::size_t>(i)].store(0.0f, std::memory_order_relaxed);
    }
    ringeDa_.store(true, std::memory_order_release);
    startHost_.store(jetzt, std::memory_order_relaxed);
    quelle_.store(quelle, std::memory_order_relaxed);
    lesePos_ = 0;
    geschriebene_ = 0;
    spitze_.store(0, std::memory_order_relaxed);
    laeuft.store(true, std::memory_order_release);
    // Through the worker's lock: a worker between its look at laeuft and its
    // wait would otherwise miss this call and sleep through the recording.
    { std::lock_guard<std::mutex> weck(weckM_); }
    wecker_.notify_all();
    return pfad;
}

void SMixRekorderDatei::abschnitt(std::int64_t bis) {
    const int rate = rate_.load(std::memory_order_relaxed);
    if (rate > 0 && rate != dateiRate_ && geschriebene_ == 0 && pfad_) {
        // Nothing is in the file yet: open it again with the true rate.
        if (!datei_->oeffnen(*pfad_, rate, 2, AudioDatei::Format::pcm16)) {
            fehler_.store(true, std::memory_order_relaxed);
            laeuft.store(false, std::memory_order_release);
            return;
        }
        dateiRate_ = rate;
    }
    if (geschriebene_ + (bis - lesePos_) > hoechstFrames) {
        bis = lesePos_ + std::max<std::int64_t>(hoechstFrames - geschriebene_, 0);
        voll_.store(true, std::memory_order_relaxed);
        laeuft.store(false, std::memory_order_release);
    }
    float spitze = spitze_.load(std::memory_order_relaxed);
    while (lesePos_ < bis) {
        const std::int64_t n = std::min(bis - lesePos_, stueck);
        for (std::int64_t i = 0; i < n; ++i) {
            const std::int64_t q = ((lesePos_ + i) % kap_ + kap_) % kap_;
            float lr[2];
            for (int seite = 0; seite < 2; ++seite) {
                const std::int64_t zelle = seite * kap_ + q;
                const float s =
                    ring_[0][static_cast<std::size_t>(zelle)].exchange(0.0f, std::memory_order_relaxed) +
                    ring_[1][static_cast<std::size_t>(zelle)].exchange(0.0f, std::memory_order_relaxed);
                lr[seite] = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
            }
            spitze = std::max({spitze, std::abs(lr[0]), std::abs(lr[1])});
            for (int seite = 0; seite < 2; ++seite) {
                // Truncated toward zero to 16 bits; the file writer scales by 32768, so
                // this value comes back as exactly that integer.
                const float ganz = std::trunc(lr[seite] * 32767.0f);
                puffer_[static_cast<std::size_t>(2 * i + seite)] = ganz / 32768.0f;
            }
        }
        spitze_.store(spitze, std::memory_order_relaxed);
        if (!datei_->schreiben(puffer_.data(), static_cast<std::size_t>(n))) {
            fehler_.store(true, std::memory_order_relaxed);
            laeuft.store(false, std::memory_order_release);
            return;
        }
        lesePos_ += n;
        geschriebene_ += n;
    }
}

void SMixRekorderDatei::abholen(double jetzt) {
    std::lock_guard<std::mutex> sperre(m_);
    const int rate = rate_.load(std::memory_order_relaxed);
    if (!laeuft.load(std::memory_order_acquire) || !datei_ || rate <= 0) return;
    const double start = startHost_.load(std::memory_order_relaxed);
    const auto ziel = static_cast<std::int64_t>((jetzt - start - 0.4) * rate);
    if (lesePos_ < ziel) abschnitt(std::min(lesePos_ + kap_ - rate, ziel));
}

std::optional<SMixRekorderDatei::Ergebnis> SMixRekorderDatei::stoppe(double jetzt) {
    std::lock_guard<std::mutex> sperre(m_);
    return beenden(jetzt);
}

std::optional<SMixRekorderDatei::Ergebnis> SMixRekorderDatei::stoppe(Quelle quelle, double jetzt) {
    std::lock_guard<std::mutex> sperre(m_);
    if (quelle_.load(std::memory_order_relaxed) != quelle) return std::nullopt;
    return beenden(jetzt);
}

std::optional<SMixRekorderDatei::Ergebnis> SMixRekorderDatei::beenden(double jetzt) {
    if (!datei_) return std::nullopt;
    const bool lief = laeuft.exchange(false, std::memory_order_acq_rel);
    const int rate = rate_.load(std::memory_order_relaxed);
    const std::int64_t r = std::max(rate, 1);
    const double start = startHost_.load(std::memory_order_relaxed);
    const std::int64_t ende = static_cast<std::int64_t>((jetzt - start) * static_cast<double>(r)) -
                              static_cast<std::int64_t>(0.05 * static_cast<double>(r));
    if (lief && rate > 0 && lesePos_ < ende) abschnitt(std::min(lesePos_ + kap_ - r, ende));
    datei_->schliessen();
    datei_.reset();
    return Ergebnis{pfad_.value_or(""), static_cast<double>(geschriebene_) / static_cast<double>(r)};
}

std::optional<SMixRekorderDatei::Quelle> SMixRekorderDatei::quelle() const {
    std::lock_guard<std::mutex> sperre(m_);
    if (!datei_) return std::nullopt;
    return quelle_.load(std::memory_order_relaxed);
}

std::optional<std::string> SMixRekorderDatei::pfad() const {
    std::lock_guard<std::mutex> sperre(m_);
    return pfad_;
}

std::int64_t SMixRekorderDatei::geschriebene() const {
    std::lock_guard<std::mutex> sperre(m_);
    return geschriebene_;
}

std::vector<std::uint8_t> SMixRekorderDatei::kopf(std::int64_t fs, std::int64_t abtastwerte) {
    std::vector<std::uint8_t> k;
    k.reserve(44);
    auto text = [&k](const char* t) {
        for (; *t; ++t)
            k.push_back(static_cast<std::uint8_t>(*t));
    };
    auto zahl = [&k](std::uint64_t w, int bytes) {
        for (int i = 0; i < bytes; ++i)
            k.push_back(static_cast<std::uint8_t>((w >> (8 * i)) & 0xFF));
    };
    const auto daten = static_cast<std::uint32_t>(abtastwerte * 4);
    text("RIFF");
    zahl(36u + daten, 4);
    text("WAVEfmt ");
    zahl(16, 4);
    zahl(1, 2);
    zahl(2, 2);
    zahl(static_cast<std::uint32_t>(fs), 4);
    zahl(static_cast<std::uint32_t>(fs * 4), 4);
    zahl(4, 2);
    zahl(16, 2);
    text("data");
    zahl(daten, 4);
    return k;
}

void SMixRekorderDatei::arbeiten() {
    std::unique_lock<std::mutex> l(weckM_);
    while (!ende_) {
        // While nothing records there is nothing to fetch: no wake-ups until
        // a start (or the end) calls.
        if (laeuft.load(std::memory_order_acquire))
            wecker_.wait_for(l, std::chrono::milliseconds(50));
        else
            wecker_.wait(l, [this] { return ende_ || laeuft.load(std::memory_order_acquire); });
        if (ende_) break;
        l.unlock();
        abholen(uhr());
        l.lock();
    }
}
