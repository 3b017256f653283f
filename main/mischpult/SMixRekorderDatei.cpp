#include "main/mischpult/SMixRekorderDatei.h"

#include "main/einstellungen/SoundProtokoll.h"
#include "plattform/audiodatei/AudioDatei.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <limits>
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
    // Counted before the look at offen_, so that the end either sees this
    // block coming or this block sees the end (both sequentially consistent).
    imSchreiben_.fetch_add(1, std::memory_order_seq_cst);
    struct Raus {
        std::atomic<int>& z;
        ~Raus() { z.fetch_sub(1, std::memory_order_release); }
    } raus{imSchreiben_};
    // The flag above is every recorder's; this one may not be recording.
    if (!offen_.load(std::memory_order_seq_cst)) return;
    // The owner's writers only; the player's master has the first ring to itself.
    const bool dj = quelle_.load(std::memory_order_relaxed) == Quelle::djPlayer;
    if (dj) {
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
    Kanal& k = kanaele_[kanal];
    // One writer per ring: a second thread on the same channel at the same
    // moment would tear it, so its block is dropped and counted.
    if (k.besetzt.exchange(true, std::memory_order_acquire)) {
        verloren_.fetch_add(n, std::memory_order_relaxed);
        ueberlaeufe_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    std::int64_t position = k.folge;
    bool neu = k.neuerAbschnitt;
    if (k.folge < 0) {
        // The master starts the file; a desk channel starts where the clock
        // says, so that a program joining later sits beside the other.
        position = dj ? 0
                      : std::max<std::int64_t>(
                            std::llround((jetzt - startHost_.load(std::memory_order_relaxed)) * rate), 0);
        neu = true;
    } else if (const double faellig = k.faelligNaechster.load(std::memory_order_relaxed);
               !dj && jetzt - faellig > pauseSek) {
        position = k.folge + std::llround((jetzt - faellig) * rate);
        neu = true;
    }
    const std::int64_t w = k.geschrieben.load(std::memory_order_relaxed);
    const std::int64_t frei = kap_ - (w - k.gelesen.load(std::memory_order_acquire));
    const std::int64_t aw = k.abschnitteGeschrieben.load(std::memory_order_relaxed);
    const bool abschnittFrei = aw - k.abschnitteGelesen.load(std::memory_order_acquire) < abschnittPlaetze;
    const double dauer = static_cast<double>(n) / rate;
    if (n > frei || (neu && !abschnittFrei)) {
        // Full: the block is lost, its time stays silent.
        verloren_.fetch_add(n, std::memory_order_relaxed);
        ueberlaeufe_.fetch_add(1, std::memory_order_relaxed);
        k.folge = position + n;
        k.neuerAbschnitt = true;
        k.faelligNaechster.store(jetzt + dauer, std::memory_order_relaxed);
        k.besetzt.store(false, std::memory_order_release);
        return;
    }
    if (neu) {
        k.abschnitte[aw % abschnittPlaetze] = Abschnitt{w, position};
        k.abschnitteGeschrieben.store(aw + 1, std::memory_order_release);
    }
    float* ring = k.ring.get();
    std::int64_t index = w % kap_;
    for (int i = 0; i < n; ++i) {
        ring[index] = l[i];
        ring[kap_ + index] = r[i];
        if (++index == kap_) index = 0;
    }
    k.geschrieben.store(w + n, std::memory_order_release);
    k.ende.store(position + n, std::memory_order_release);
    k.faelligNaechster.store(jetzt + dauer, std::memory_order_relaxed);
    k.folge = position + n;
    k.neuerAbschnitt = false;
    k.besetzt.store(false, std::memory_order_release);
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
    verloren_.store(0, std::memory_order_relaxed);
    ueberlaeufe_.store(0, std::memory_order_relaxed);
    gemeldet_ = 0;
    // No writer is inside (offen_ is false and the last end waited for
    // them), so the channels are reset plainly. The rings (18 MB at 96 kHz)
    // come with the first recording: most runs never record.
    for (Kanal& k : kanaele_) {
        if (!k.ring) k.ring = std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(2 * kap_));
        k.geschrieben.store(0, std::memory_order_relaxed);
        k.gelesen.store(0, std::memory_order_relaxed);
        k.abschnitteGeschrieben.store(0, std::memory_order_relaxed);
        k.abschnitteGelesen.store(0, std::memory_order_relaxed);
        k.ende.store(-1, std::memory_order_relaxed);
        k.faelligNaechster.store(0, std::memory_order_relaxed);
        k.folge = -1;
        k.neuerAbschnitt = true;
        k.pos = -1;
        k.versatz = 0;
    }
    startHost_.store(jetzt, std::memory_order_relaxed);
    quelle_.store(quelle, std::memory_order_relaxed);
    lesePos_ = 0;
    geschriebene_ = 0;
    spitze_.store(0, std::memory_order_relaxed);
    offen_.store(true, std::memory_order_seq_cst);
    laeuft.store(true, std::memory_order_seq_cst);
    // Through the worker's lock: a worker between its look at laeuft and its
    // wait would otherwise miss this call and sleep through the recording.
    { std::lock_guard<std::mutex> weck(weckM_); }
    wecker_.notify_all();
    return pfad;
}

void SMixRekorderDatei::mische(Kanal& k, std::int64_t von, std::int64_t bis) {
    const std::int64_t w = k.geschrieben.load(std::memory_order_acquire);
    const std::int64_t aw = k.abschnitteGeschrieben.load(std::memory_order_acquire);
    std::int64_t ar = k.abschnitteGelesen.load(std::memory_order_relaxed);
    std::int64_t r = k.gelesen.load(std::memory_order_relaxed);
    const float* ring = k.ring.get();
    while (r < w) {
        if (ar < aw && k.abschnitte[ar % abschnittPlaetze].abFrame == r) {
            const std::int64_t soll = k.abschnitte[ar % abschnittPlaetze].position;
            // Never onto the channel's own frames before.
            k.pos = std::max(soll, k.pos);
            k.versatz = k.pos - soll;
            ++ar;
        }
        if (k.pos < von) {
            // Late for a stretch already in the file (the channel was
            // silent long enough to be given up): moved, never dropped.
            k.versatz += von - k.pos;
            k.pos = von;
        }
        if (k.pos >= bis) break;
        std::int64_t grenze = w;
        if (ar < aw) grenze = std::min(grenze, k.abschnitte[ar % abschnittPlaetze].abFrame);
        const std::int64_t n = std::min(grenze - r, bis - k.pos);
        float* ziel = puffer_.data() + 2 * (k.pos - von);
        std::int64_t index = r % kap_;
        for (std::int64_t i = 0; i < n; ++i) {
            ziel[2 * i] += ring[index];
            ziel[2 * i + 1] += ring[kap_ + index];
            if (++index == kap_) index = 0;
        }
        r += n;
        k.pos += n;
    }
    k.abschnitteGelesen.store(ar, std::memory_order_release);
    k.gelesen.store(r, std::memory_order_release);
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
        std::fill_n(puffer_.begin(), 2 * n, 0.0f);
        for (Kanal& k : kanaele_)
            mische(k, lesePos_, lesePos_ + n);
        for (std::int64_t i = 0; i < 2 * n; ++i) {
            const float s = puffer_[static_cast<std::size_t>(i)];
            const float wert = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
            spitze = std::max(spitze, std::abs(wert));
            // Truncated toward zero to 16 bits; the file writer scales by 32768, so
            // this value comes back as exactly that integer.
            puffer_[static_cast<std::size_t>(i)] = std::trunc(wert * 32767.0f) / 32768.0f;
        }
        spitze_.store(spitze, std::memory_order_relaxed);
        if (!datei_->schreiben(puffer_.data(), static_cast<std::size_t>(n))) {
            // The frames of this piece have left the rings: they are lost
            // with the write, as the halted recording says.
            fehler_.store(true, std::memory_order_relaxed);
            laeuft.store(false, std::memory_order_release);
            return;
        }
        lesePos_ += n;
        geschriebene_ += n;
    }
}

std::int64_t SMixRekorderDatei::ziel(double jetzt, bool schluss) {
    const bool dj = quelle_.load(std::memory_order_relaxed) == Quelle::djPlayer;
    const int rate = rate_.load(std::memory_order_relaxed);
    std::int64_t t = std::numeric_limits<std::int64_t>::max();
    std::int64_t alles = lesePos_;
    bool gebunden = false;
    if (!dj && !schluss) {
        // The clock keeps room for a channel that joins: its first block is
        // placed by the clock and must find its place unwritten.
        const double start = startHost_.load(std::memory_order_relaxed);
        t = static_cast<std::int64_t>((jetzt - start - 0.4) * rate);
        gebunden = true;
    }
    for (Kanal& k : kanaele_) {
        const std::int64_t e = k.ende.load(std::memory_order_acquire);
        if (e < 0) continue;
        const std::int64_t ende = e + k.versatz;
        alles = std::max(alles, ende);
        // A desk channel silent for a pause has stopped: nobody waits for it.
        const bool spielt = dj || jetzt - k.faelligNaechster.load(std::memory_order_relaxed) <= pauseSek;
        if (spielt) {
            t = std::min(t, ende);
            gebunden = true;
        }
    }
    if (schluss) return alles;
    return gebunden ? t : lesePos_;
}

void SMixRekorderDatei::meldeVerluste() {
    const std::int64_t v = verloren_.load(std::memory_order_relaxed);
    if (v <= gemeldet_) return;
    const int rate = std::max(rate_.load(std::memory_order_relaxed), 1);
    char sek[32];
    std::snprintf(sek, sizeof sek, "%.3f", static_cast<double>(v - gemeldet_) / rate);
    SoundProtokoll::schreibe("Mix-Aufnahme: Puffer voll, " + std::to_string(v - gemeldet_) + " Frames (" +
                             sek + " s) verworfen, in dieser Aufnahme bisher " + std::to_string(v) +
                             " Frames in " + std::to_string(ueberlaeufe_.load(std::memory_order_relaxed)) +
                             " Blöcken");
    gemeldet_ = v;
}

void SMixRekorderDatei::abholen(double jetzt) {
    std::lock_guard<std::mutex> sperre(m_);
    const int rate = rate_.load(std::memory_order_relaxed);
    if (!laeuft.load(std::memory_order_acquire) || !offen_.load(std::memory_order_relaxed) || !datei_ ||
        rate <= 0)
        return;
    const std::int64_t bis = ziel(jetzt, false);
    if (lesePos_ < bis) abschnitt(bis);
    meldeVerluste();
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
    offen_.store(false, std::memory_order_seq_cst);
    const bool lief = laeuft.exchange(false, std::memory_order_seq_cst);
    // A block being copied in this moment is finished and taken.
    while (imSchreiben_.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
    const int rate = rate_.load(std::memory_order_relaxed);
    const std::int64_t r = std::max(rate, 1);
    if (lief && rate > 0) {
        const std::int64_t bis = ziel(jetzt, true);
        if (lesePos_ < bis) abschnitt(bis);
    }
    meldeVerluste();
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
