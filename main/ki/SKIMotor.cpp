/*
 * Runs the separation beside the audio callback. schiebe() puts input into a ring; a worker polls
 * it with schritt(), converts to 44.1 kHz where the device rate differs and feeds the stream.
 * Results come back through senke(), are converted again and land in eight output rings, which
 * hole() reads a fixed latency behind. The two sides share the rings and the counters in z_, and a
 * writer moves its position only after the samples are in place. A reset passes through zFlag:
 * requested as 1, taken over by the audio side as 2, finished by the worker as 0.
 */
#include "main/ki/SKIMotor.h"

#include "main/ki/SKIKern.h"
#include "main/ki/SKINeuabtaster.h"
#include "main/ki/SKIStrom.h"
#include "main/ki/SKIZederKern.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
constexpr int rate44 = 44100;
constexpr std::int64_t stueckMax = 4096;
constexpr int nettWert = -10;

// The kernel's time per window at the worker's nice value, so that the
// reserve is sized by what the worker will get, not by how busy the
// building thread's share happens to be.
double gemessenWieImTakt(SKITrenner& kern) {
    const auto tid = id_t(::gettid());
    // getpriority returns -1 both on error and for a nice value of -1, so errno has to be cleared
    // first to tell them apart.
    errno = 0;
    const int vorher = getpriority(PRIO_PROCESS, tid);
    const bool gesenkt = errno == 0 && setpriority(PRIO_PROCESS, tid, nettWert) == 0;
    const double zeit = kern.messeRechenzeit();
    if (gesenkt) setpriority(PRIO_PROCESS, tid, vorher);
    return zeit;
}
} // namespace

// The two modules need opposite orders: one kernel is timed first because its hop is chosen from
// the time, the four-stem kernel needs its hop first because that helps fix the range it is timed
// on.
SKIMotor::SKIMotor(const std::filesystem::path& modellURL, SKIModul modul, int fs,
                   std::optional<std::int64_t> hop, std::optional<std::int64_t> rechts, std::int64_t quer,
                   std::optional<std::int64_t> reserve)
    : fs_(fs), modul_(modul) {
    std::int64_t r, res;
    if (modul == SKIModul::hochwertig) {
        kern_ = std::make_unique<SKIZederKern>(modellURL);
        rechenzeit_ = gemessenWieImTakt(*kern_);
        hop_ = hop.value_or(SKIZederStrom::hopWaehlen(rechenzeit_));
        r = rechts.value_or(SKIZederStrom::rechts);
        res = reserve.value_or(reserveFuer(rechenzeit_, SKIZederStrom::reserve));
    } else {
        kern_ = std::make_unique<SKIKern>(modellURL);
        hop_ = hop.value_or(hopVier);
        r = rechts.value_or(rechtsVier);
        // Timed on the stretch the stream will read, as it will run.
        const auto [von, bis] = SKIStrom::gelesen(kern_->seg(), hop_, r, quer);
        kern_->nurBereich(von, bis);
        rechenzeit_ = gemessenWieImTakt(*kern_);
        res = reserve.value_or(reserveFuer(rechenzeit_, reserveVier));
    }
    aufbauen(r, quer, res, true);
}

// Takes over a finished kernel and its computing time, so nothing is measured. Without takt no
// worker starts, and the caller moves the data with abwarten() and beende().
SKIMotor::SKIMotor(std::unique_ptr<SKITrenner> kern, SKIModul modul, int fs, std::int64_t hop,
                   std::int64_t rechts, std::int64_t quer, std::int64_t reserve, double rechenzeit, bool takt)
    : fs_(fs), modul_(modul), hop_(hop), rechenzeit_(rechenzeit), kern_(std::move(kern)) {
    aufbauen(rechts, quer, reserve, takt);
}

std::int64_t SKIMotor::reserveFuer(double rechenzeit, std::int64_t mindestens) noexcept {
    // A kernel that failed its measurement fails its windows too; they are
    // silenced, and the reserve stays as it was.
    if (!std::isfinite(rechenzeit) || rechenzeit <= 0) return mindestens;
    // Half as much again as one window takes, in samples at 44.1 kHz: 0.5 s gives 33075.
    return std::max(mindestens, std::int64_t(std::ceil(1.5 * rechenzeit * rate44)));
}

void SKIMotor::aufbauen(std::int64_t rechts, std::int64_t quer, std::int64_t reserve, bool takt) {
    for (auto& z : z_)
        z.store(0);
    strom_ = std::make_unique<SKIStrom>(*kern_, hop_, rechts, quer);
    std::int64_t platz44 = stueckMax + 8;
    if (fs_ != rate44) {
        for (int c = 0; c < 2; ++c)
            neuEin_.push_back(std::make_unique<SKINeuabtaster>(fs_, rate44));
        for (int c = 0; c < 8; ++c)
            neuAus_.push_back(std::make_unique<SKINeuabtaster>(rate44, fs_));
        platz44 = neuEin_[0]->maxAusgabe(stueckMax) + 8;
    }
    latenz_ = std::int64_t(std::ceil(double(rechts + hop_ + quer / 2 + reserve) * fs_ / double(rate44)));
    // The capacity must be a power of two because positions are wrapped with kapAus_ - 1. At 44.1
    // kHz a latency of 500000 and a hop of 100000 need 1331072 frames, so the ring doubles once to
    // 2097152.
    const std::int64_t noetig = 2 * (latenz_ + hop_ * fs_ / rate44 + 65536);
    kapAus_ = 1048576;
    while (kapAus_ < noetig)
        kapAus_ *= 2;
    for (auto& e : ein_)
        e.assign(kapEin, 0.0f);
    for (auto& a : aus_)
        a.assign(std::size_t(kapAus_), 0.0f);
    for (auto& t : tmp_)
        t.assign(stueckMax, 0.0f);
    for (auto& t : tmp44_)
        t.assign(std::size_t(platz44), 0.0f);
    tmpA_.assign(std::size_t(fs_ != rate44 ? neuAus_[0]->maxAusgabe(stueckMax) + 8 : stueckMax + 8), 0.0f);
    strom_->senke = [this](const float* b, std::int64_t, std::int64_t n) { senke(b, n); };
    if (takt) {
        takt_ = std::thread([this] {
            // A window must be done within the reserve also while the machine
            // is busy with other work, which would otherwise take an equal
            // share of the core. Where the user may (RLIMIT_NICE, as
            // PipeWire's own limits grant its group), the worker runs at a
            // lower nice value; it needs a tenth of a core, so nobody starves.
            setpriority(PRIO_PROCESS, id_t(::gettid()), nettWert);
            std::unique_lock l(taktM_);
            // The loop polls, so the audio side need not notify. taktM_ is free during a step, so
            // a stop request can set taktEnde_ without waiting for a window.
            while (!taktCv_.wait_for(l, std::chrono::milliseconds(5), [this] { return taktEnde_; })) {
                l.unlock();
                {
                    std::lock_guard g(schritt_);
                    schritt();
                }
                l.lock();
            }
        });
        pthread_setname_np(takt_.native_handle(), "kalvero.ki.moto");
    }
}

// The flag changes under taktM_ so that the worker cannot miss the wake-up between its test and
// its wait. The join must come before the members it uses are destroyed.
SKIMotor::~SKIMotor() {
    {
        std::lock_guard g(taktM_);
        taktEnde_ = true;
    }
    taktCv_.notify_all();
    if (takt_.joinable()) takt_.join();
}

// Positions count on without wrapping and only the index is masked: with 1048576 slots, position
// 1048578 lands in slot 2.
void SKIMotor::ringSchreiben(int c, std::int64_t ab, const float* q, std::int64_t n) noexcept {
    float* ring = aus_[c].data();
    const std::int64_t maske = kapAus_ - 1;
    for (std::int64_t j = 0; j < n; ++j)
        ring[(ab + j) & maske] = q[j];
}

// The samples lie channel after channel, eight blocks of n. zAus moves once, after all eight rings
// are filled, so hole() does not see a frame that some stems lack.
void SKIMotor::senke(const float* b, std::int64_t n) {
    const std::int64_t w0 = z_[zAus].load();
    if (fs_ == rate44) {
        for (int c = 0; c < 8; ++c)
            ringSchreiben(c, w0, b + c * n, n);
        z_[zAus].store(w0 + n);
        return;
    }
    std::int64_t erzeugt = 0;
    for (std::int64_t off = 0; off < n; off += stueckMax) {
        const std::int64_t m = std::min(stueckMax, n - off);
        std::int64_t k = 0;
        for (int c = 0; c < 8; ++c) {
            k = neuAus_[c]->verarbeite(b + c * n + off, m, tmpA_.data());
            ringSchreiben(c, w0 + erzeugt, tmpA_.data(), k);
        }
        erzeugt += k;
    }
    z_[zAus].store(w0 + erzeugt);
}

void SKIMotor::schritt() {
    if (z_[zFlag].load() == 2) {
        z_[zEinL].store(z_[zEinS].load());
        z_[zAus].store(0);
        strom_->zuruecksetzen();
        for (auto& a : neuEin_)
            a->zuruecksetzen();
        for (auto& a : neuAus_)
            a->zuruecksetzen();
        // Back to 0 last, so zuruecksetzen() can ask again only once this reset is done.
        z_[zFlag].store(0);
        return;
    }
    const std::int64_t w = z_[zEinS].load();
    while (z_[zEinL].load() < w) {
        const std::int64_t gelesen = z_[zEinL].load();
        const std::int64_t c = std::min(w - gelesen, stueckMax);
        for (int k = 0; k < 2; ++k) {
            const float* ring = ein_[k].data();
            float* t = tmp_[k].data();
            for (std::int64_t i = 0; i < c; ++i)
                t[i] = ring[(gelesen + i) & (kapEin - 1)];
        }
        // Released before the separation, which gives schiebe() the room back while a window is
        // computed.
        z_[zEinL].store(gelesen + c);
        if (fs_ == rate44) {
            strom_->schiebe(tmp_[0].data(), tmp_[1].data(), c);
        } else {
            const std::int64_t a = neuEin_[0]->verarbeite(tmp_[0].data(), c, tmp44_[0].data());
            const std::int64_t b = neuEin_[1]->verarbeite(tmp_[1].data(), c, tmp44_[1].data());
            if (a == b && a > 0) strom_->schiebe(tmp44_[0].data(), tmp44_[1].data(), a);
        }
    }
    verworfen_.store(strom_->fehler());
}

void SKIMotor::abwarten() {
    std::lock_guard g(schritt_);
    schritt();
}

// Drains the stages in the order of the data, because the tail of each is input for the next.
// schritt_ is released before the join, as the worker may be waiting for it and would never end.
void SKIMotor::beende() {
    {
        std::lock_guard g(schritt_);
        schritt();
        if (fs_ != rate44) {
            const std::int64_t a = neuEin_[0]->abschliessen(tmp44_[0].data());
            const std::int64_t b = neuEin_[1]->abschliessen(tmp44_[1].data());
            if (a == b && a > 0) strom_->schiebe(tmp44_[0].data(), tmp44_[1].data(), a);
        }
        strom_->abschliessen();
        if (fs_ != rate44) {
            const std::int64_t w0 = z_[zAus].load();
            std::int64_t k = 0;
            for (int c = 0; c < 8; ++c) {
                k = neuAus_[c]->abschliessen(tmpA_.data());
                ringSchreiben(c, w0, tmpA_.data(), k);
            }
            z_[zAus].store(w0 + k);
        }
        verworfen_.store(strom_->fehler());
    }
    {
        std::lock_guard g(taktM_);
        taktEnde_ = true;
    }
    taktCv_.notify_all();
    if (takt_.joinable()) takt_.join();
}

void SKIMotor::schiebe(const float* l, const float* r, int n) noexcept {
    if (n <= 0) return;
    if (z_[zFlag].load() == 1) {
        // The dropped block's own fetch follows in this cycle and brings the
        // read position to 0, in step with the worker's new frame 0: the
        // stems stay exactly `latenz` behind after a reset too.
        holeZ_ = -n;
        flieszt_ = false;
        z_[zHole].store(0);
        z_[zOk].store(0);
        z_[zFlag].store(2);
        return;
    }
    const std::int64_t s = z_[zEinS].load();
    // A block goes in whole or is dropped whole and counted, since overwriting unread frames would
    // disturb the worker's copy.
    if (s - z_[zEinL].load() + n > kapEin) {
        z_[zUeber].fetch_add(1);
        return;
    }
    const float* q[2] = {l, r};
    for (int k = 0; k < 2; ++k) {
        float* ring = ein_[k].data();
        for (int i = 0; i < n; ++i) {
            const float v = q[k][i];
            // The finite test is needed beside the limit, as std::clamp lets NaN through; NaN
            // gives 0 and 20 gives 16.
            ring[(s + i) & (kapEin - 1)] = std::isfinite(v) ? std::clamp(v, -16.0f, 16.0f) : 0.0f;
        }
    }
    z_[zEinS].store(s + n);
}

bool SKIMotor::hole(int n, float* drums, float* bass, float* other, float* vocals) noexcept {
    if (n <= 0) return false;
    // With a latency of 1000 and blocks of 256, four fetches start at -1000 to -232 and are
    // silent; the fifth starts at 24 and needs 280 frames written. The capacity test rejects a
    // block the ring has already overwritten. The read position advances on silence too.
    const std::int64_t a = holeZ_ - latenz_;
    holeZ_ += n;
    const std::int64_t w = z_[zAus].load();
    const bool ganz = a >= 0 && w >= a + n && kapAus_ >= w - a;
    z_[zHole].store(holeZ_);
    z_[zOk].store(ganz ? 1 : 0);
    // Silence before the first whole block is normal start-up and is not counted as a gap.
    if (ganz)
        flieszt_ = true;
    else if (flieszt_)
        z_[zLuecke].fetch_add(1);
    float* ziele[4] = {drums, bass, other, vocals};
    const std::int64_t maske = kapAus_ - 1;
    for (int s = 0; s < 4; ++s) {
        float* z = ziele[s];
        if (!z) continue;
        if (!ganz) {
            std::fill(z, z + 2 * n, 0.0f);
            continue;
        }
        const float* rl = aus_[2 * s].data();
        const float* rr = aus_[2 * s + 1].data();
        for (int i = 0; i < n; ++i) {
            z[i] = rl[(a + i) & maske];
            z[n + i] = rr[(a + i) & maske];
        }
    }
    return ganz;
}

void SKIMotor::zuruecksetzen() noexcept {
    std::int64_t erwartet = 0;
    // Only a request from the idle state counts; while a reset is under way the call changes
    // nothing.
    z_[zFlag].compare_exchange_strong(erwartet, 1);
}

// Reaches 1.0 only when the last fetch was whole: 500 of 1000 frames give 0.5, and the estimate
// stops at 0.99.
double SKIMotor::fuellstand() const noexcept {
    if (z_[zOk].load() == 1) return 1.0;
    return std::min(double(z_[zHole].load()) / double(std::max<std::int64_t>(latenz_, 1)), 0.99);
}
