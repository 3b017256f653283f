/*
 * Shares one separation worker among all effect chains. Registrations, configuration changes and
 * rate requests end up on one serial queue, which alone builds and removes the worker, while audio
 * threads call spuren to push a block and fetch its stems. Both sides meet under sperre_, which
 * the queue holds only to look at or swap state, since an audio thread that misses the lock goes
 * without stems for that block. Ownership passes between chains inside spuren, by the age of the
 * owner's last call, signal and activity.
 */
#include "main/ki/SKIPool.h"

#include "main/einstellungen/SoundProtokoll.h"
#include "main/ki/SKIModell.h"
#include "main/ki/SKIMotor.h"
#include "main/ki/SKIOnnxModell.h"
#include "main/ki/SKISerie.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// A steady clock, so changing the system time cannot make an owner look old or fresh.
std::int64_t uhrNs() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Locale-independent fixed-point number for the log.
std::string zahl(double v, int stellen) {
    char puf[64];
    const auto e =
        std::to_chars(puf, puf + sizeof puf, std::isfinite(v) ? v : 0.0, std::chars_format::fixed, stellen);
    return std::string(puf, e.ptr);
}

constexpr std::int64_t sekunde = 1'000'000'000;

} // namespace

SKIPool& SKIPool::gemeinsam() {
    // Never destroyed: effects may be released during the program's end.
    static SKIPool* pool = [] {
        SKIOnnx::faedenFestlegen();
        auto* p = new SKIPool();
        SKIKonfig::setzeGeaendert([p] { p->neuBewerten(); });
        SKIEffektBasis::setzeQuelle(p);
        SKIEffektBasis::kiMoeglich = istMoeglich();
        return p;
    }();
    return *pool;
}

SKIPool::SKIPool(Umgebung u) : u_(std::move(u)) {
    if (!u_.jetztNs) u_.jetztNs = uhrNs;
    if (!u_.motorBau)
        u_.motorBau = [](const std::filesystem::path& p, SKIModul m, int fs) {
            return std::make_unique<SKIMotor>(p, m, fs, std::nullopt, std::nullopt, 4096, std::nullopt);
        };
    if (!u_.protokoll) u_.protokoll = [](const std::string& t) { SoundProtokoll::schreibe(t); };
    // Sized once for two channels of the largest block, so spuren needs no allocation and the
    // pointers from spur stay valid.
    for (auto& s : spur_)
        s.assign(2 * SKIEffektBasis::maxBlock, 0.0f);
    queue_ = std::make_unique<SKISerie>("kalvero.ki.pool", u_.uhr, [this] {
        // exchange takes the request and clears it in one step; 0 means that none is waiting.
        if (const int rate = umbauRate_.exchange(0)) umbauen(rate);
    });
}

SKIPool::~SKIPool() {
    // The worker is removed on the queue like everywhere else, and the queue goes before the
    // members its tasks use.
    queue_->sync([this] { entfernen("Ende"); });
    queue_.reset();
}

bool SKIPool::istMoeglich() noexcept {
    return SKIKonfig::oeffentlich.load() && SKIKonfig::erlaubt() && SKIKonfig::aktivesModul().has_value();
}

std::int64_t SKIPool::jetztNs() const noexcept {
    return u_.jetztNs();
}

void SKIPool::anmelden() {
    // The configuration is read on the caller's thread; the queue gets copies.
    auto modul = SKIKonfig::aktivesModul();
    auto url = SKIKonfig::aktiveURL();
    queue_->post([this, modul, url] {
        letztesModul_ = modul;
        letzteURL_ = url;
        ++anmeldungen_;
        // Calls off a teardown still waiting from the last abmelden, so a quick return keeps the
        // loaded worker.
        if (abbau_) abbau_->store(true);
        abbau_.reset();
        bauenWennNoetig(modul, url);
    });
}

void SKIPool::abmelden() {
    queue_->post([this] {
        anmeldungen_ = std::max(anmeldungen_ - 1, 0);
        if (anmeldungen_ > 0) return;
        abbau_ = queue_->nach(std::chrono::seconds(30), [this] {
            // Counted again when the time is up, because an effect may have registered in the
            // meantime.
            if (anmeldungen_ == 0) entfernen("nach Leerlauf");
        });
    });
}

void SKIPool::neuBewerten() {
    SKIEffektBasis::kiMoeglich = istMoeglich();
    // The folders are read here, on the writer's thread, and handed over.
    auto modul = SKIKonfig::aktivesModul();
    auto url = SKIKonfig::aktiveURL();
    queue_->post([this, modul, url] { neuBewertenAufQueue(modul, url); });
}

void SKIPool::neuBewertenAufQueue(std::optional<SKIModul> modul, std::optional<std::filesystem::path> url) {
    letztesModul_ = modul;
    letzteURL_ = url;
    if (!istMoeglich()) {
        entfernen("Einstellung geändert");
        return;
    }
    bool anderes = false;
    {
        std::lock_guard g(sperre_);
        // Without a worker nothing needs removing; bauenWennNoetig then simply builds for the new
        // module.
        anderes = motor_ && motorModul_ != modul;
    }
    if (anderes) entfernen("anderes KI-Modul gewählt");
    bauenWennNoetig(modul, url);
}

// Does nothing unless an effect is registered, AI is possible, the module's files exist and no
// worker is there. A failed build is logged and leaves motor_ empty, so a later registration or
// configuration change tries again.
void SKIPool::bauenWennNoetig(std::optional<SKIModul> modul, std::optional<std::filesystem::path> url) {
    if (anmeldungen_ <= 0 || !istMoeglich() || laedt_) return;
    if (!modul || !url || !SKIModell::vorhanden(*url)) return;
    {
        std::lock_guard g(sperre_);
        if (motor_) return;
    }
    laedt_ = true;
    // A rate once requested by a chain through umbauen takes precedence over kettenRate from then
    // on.
    const int rate = wunschRate_ >= 1 ? wunschRate_ : kettenRate.load();
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<SKIMotor> neu;
    try {
        // Loading and measuring take long, so they run without the lock; only the finished worker
        // is moved in under it.
        neu = u_.motorBau(*url, *modul, rate);
    } catch (const SKIFehler& e) {
        u_.protokoll("KI: Motor konnte nicht geladen werden: " + e.text());
    } catch (const std::exception& e) {
        u_.protokoll(std::string("KI: Motor konnte nicht geladen werden: ") + e.what());
    }
    if (neu) {
        const double dauer = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string zeile =
            "KI (" + std::string(rohwert(*modul)) + "): Motor geladen (" + zahl(dauer, 1) +
            " s), Rechenzeit je Fenster " + zahl(neu->gemesseneRechenzeit(), 2) + " s, Schritt " +
            zahl(double(neu->hop()) / 44100.0, 2) + " s, Latenz " + zahl(double(neu->latenz()) / rate, 2) +
            " s – läuft mit, solange das DJ-Pult an ist";
        {
            std::lock_guard g(sperre_);
            motor_ = std::move(neu);
            motorModul_ = modul;
            motorRate_ = rate;
            vierSpuren_ = *modul == SKIModul::standard;
            // With no owner, the next chain to call claims the worker and resets it.
            besitzer_ = nullptr;
        }
        u_.protokoll(zeile);
    }
    laedt_ = false;
}

// Moves the worker out under the lock and shuts it down afterwards. beende still pushes the
// remaining audio through, and holding the lock that long would block statistik and motorDa.
void SKIPool::entfernen(const std::string& grund) {
    std::unique_ptr<SKIMotor> alt;
    {
        std::lock_guard g(sperre_);
        alt = std::move(motor_);
        besitzer_ = nullptr;
        motorModul_.reset();
    }
    if (!alt) return;
    alt->beende();
    alt.reset();
    u_.protokoll("KI: Motor freigegeben (" + grund + ")");
}

void SKIPool::umbauen(int rate) {
    bool anders;
    {
        std::lock_guard g(sperre_);
        // A request may be out of date by the time the queue runs; a worker already at that rate
        // is kept.
        anders = rate != motorRate_;
    }
    if (anders) {
        wunschRate_ = rate;
        entfernen("andere Abtastrate (" + std::to_string(rate) + " Hz)");
        bauenWennNoetig(letztesModul_, letzteURL_);
    }
    std::lock_guard g(sperre_);
    // Cleared even when nothing was rebuilt or the build failed, otherwise no chain could request
    // a rate again.
    umbauAngefordert_ = false;
}

bool SKIPool::spuren(const void* kette, std::int64_t block, const float* l, const float* r, int n, int rate,
                     bool aktiv) noexcept {
    // A false return means that there are no usable stems for this block; spur must not be read as
    // this chain's result then.
    if (n <= 0 || n > SKIEffektBasis::maxBlock || !istMoeglich()) return false;
    std::unique_lock lock(sperre_, std::try_to_lock);
    if (!lock.owns_lock() || !motor_) return false;
    const std::int64_t jetzt = jetztNs();
    float spitze = 0.0f;
    for (int i = 0; i < n; ++i)
        spitze = std::max({spitze, std::abs(l[i]), std::abs(r[i])});
    // A peak of 3e-4 is about −70 dB relative to 1.0; anything quieter counts as silence.
    const bool signal = spitze > 3e-4f;

    if (besitzer_ == kette) {
        if (signal) besitzerSignalZeit_ = jetzt;
        if (aktiv) besitzerAktivZeit_ = jetzt;
        besitzerZeit_ = jetzt;
        // Several effects of one chain may ask for the same block. The first call pushes and
        // fetches, the others get the same stems and the same answer; pushing twice would double
        // the audio in the stream.
        if (block != besitzerBlock_) {
            motor_->schiebe(l, r, n);
            letzterOK_ = motor_->hole(n, spur_[0].data(), spur_[1].data(), spur_[2].data(), spur_[3].data());
            besitzerBlock_ = block;
        }
        return letzterOK_;
    }
    bool nehmen;
    if (!besitzer_) {
        nehmen = true;
    } else {
        // The owner has not called for over 1.5 s, so its chain counts as gone.
        const bool alt = jetzt - besitzerZeit_ > 3 * sekunde / 2;
        if (signal) {
            // A sounding chain takes over from an owner silent for more than 0.7 s. Against a
            // sounding owner it must be active itself, with the owner inactive for more than 0.7
            // s: if that was 0.8 s ago, an active chain takes over and an inactive one waits. A
            // silent chain gets only an abandoned worker.
            nehmen = jetzt - besitzerSignalZeit_ > 7 * sekunde / 10 ||
                     (aktiv ? (alt || jetzt - besitzerAktivZeit_ > 7 * sekunde / 10) : alt);
        } else {
            nehmen = alt;
        }
    }
    if (!nehmen) return false;
    if (rate >= 1 && rate != motorRate_) {
        // Only a sounding chain may trigger a rebuild, and only one request is pending at a time.
        // Ownership stays unchanged until the worker has been rebuilt.
        if (signal && !umbauAngefordert_) {
            umbauAngefordert_ = true;
            // No allocation here: the queue picks the rate up when woken.
            umbauRate_.store(rate);
            queue_->wecken();
        }
        return false;
    }
    besitzer_ = kette;
    besitzerZeit_ = jetzt;
    letzterOK_ = false;
    // 0 counts as long ago, so a chain that took over in silence soon yields to one with signal.
    besitzerSignalZeit_ = signal ? jetzt : 0;
    besitzerAktivZeit_ = aktiv ? jetzt : 0;
    // Discards the previous owner's audio, whose stems would otherwise reach this chain.
    motor_->zuruecksetzen();
    // The take-over block counts as this chain's block, so that the chain's
    // other effects do not push it once more and run a block behind.
    besitzerBlock_ = block;
    return false;
}

SKIPool::Statistik SKIPool::statistik() {
    std::lock_guard g(sperre_);
    // Without a worker the defaults stay, and −1 marks the counts as not available.
    if (!motor_) return {};
    return {motor_->ueberlaeufe(), motor_->verworfeneFenster(),
            motor_->fuellstand(),  motor_->latenz(),
            motor_->fs(),          motor_->luecken()};
}

bool SKIPool::motorDa() {
    std::lock_guard g(sperre_);
    return motor_ != nullptr;
}

void SKIPool::abwarten() {
    queue_->leeren();
}
void SKIPool::wecken() {
    queue_->wecken();
}
