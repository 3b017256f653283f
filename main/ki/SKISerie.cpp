/*
 * Runs submitted functions one at a time on a dedicated thread. Callers put work under the mutex
 * into a ready deque or a list of timed entries, then post a semaphore. The loop moves due entries
 * into the deque, runs the front one with the mutex released, and sleeps on the semaphore once the
 * deque is empty. The semaphore just says "look again"; the state under the mutex decides what
 * happens.
 */
#include "main/ki/SKISerie.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <future>

#include <pthread.h>

SKISerie::SKISerie(std::string name, Uhr uhr, std::function<void()> wache)
    : name_(std::move(name)), uhr_(std::move(uhr)), wache_(std::move(wache)) {
    // The semaphore must exist before the thread starts, since lauf may wait on it at once.
    sem_init(&weck_, 0, 0);
    faden_ = std::thread([this] { lauf(); });
    // Thread names are at most 15 characters.
    pthread_setname_np(faden_.native_handle(), name_.substr(0, 15).c_str());
}

// lauf tests ende_ after the ready deque has run empty, so tasks queued by the last tasks still
// run. The join must come before sem_destroy, because the thread may still be waiting on the
// semaphore.
SKISerie::~SKISerie() {
    {
        std::lock_guard g(m_);
        ende_ = true;
    }
    sem_post(&weck_);
    if (faden_.joinable()) faden_.join();
    sem_destroy(&weck_);
}

void SKISerie::post(std::function<void()> aufgabe) {
    {
        std::lock_guard g(m_);
        bereit_.push_back(std::move(aufgabe));
    }
    sem_post(&weck_);
}

// The due time is fixed at the call. Posting the semaphore makes lauf recompute its sleep: if it
// waits 10 s for another entry, a new 1 s entry must shorten that. The injected clock is called
// with m_ held, so it must not call post or nach.
SKISerie::Marke SKISerie::nach(std::chrono::nanoseconds verzug, std::function<void()> aufgabe) {
    auto marke = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard g(m_);
        spaeter_.push_back({jetzt() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(verzug),
                            nr_++, marke, std::move(aufgabe)});
    }
    sem_post(&weck_);
    return marke;
}

void SKISerie::sync(std::function<void()> aufgabe) {
    // Waiting here on the queue's own thread would block the very loop that has to run the task.
    if (aufDerSerie()) {
        aufgabe();
        return;
    }
    std::promise<void> fertig;
    auto f = fertig.get_future();
    post([&] {
        aufgabe();
        fertig.set_value();
    });
    f.wait();
}

void SKISerie::leeren() {
    std::unique_lock l(m_);
    // beschaeftigt_ covers the task that has left the deque but is still running.
    leerCv_.wait(l, [this] { return ende_ || (bereit_.empty() && !beschaeftigt_); });
}

void SKISerie::wecken() {
    sem_post(&weck_);
}

void SKISerie::schlafen(std::optional<std::chrono::steady_clock::duration> rest) {
    if (!rest) {
        while (sem_wait(&weck_) != 0 && errno == EINTR) {
        }
    } else if (*rest > std::chrono::steady_clock::duration::zero()) {
        // steady_clock is CLOCK_MONOTONIC.
        timespec bis{};
        clock_gettime(CLOCK_MONOTONIC, &bis);
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(*rest).count();
        bis.tv_sec += static_cast<time_t>(ns / 1'000'000'000);
        bis.tv_nsec += static_cast<long>(ns % 1'000'000'000);
        // Carries into the seconds: 600,000,000 ns now plus a rest of 1.7 s gives 1,300,000,000,
        // which becomes one more second and 300,000,000.
        if (bis.tv_nsec >= 1'000'000'000) {
            ++bis.tv_sec;
            bis.tv_nsec -= 1'000'000'000;
        }
        // The deadline is absolute, so a retry after a signal does not lengthen the wait.
        while (sem_clockwait(&weck_, CLOCK_MONOTONIC, &bis) != 0 && errno == EINTR) {
        }
    }
    // One look serves every wake-up that came meanwhile.
    while (sem_trywait(&weck_) == 0) {
    }
}

void SKISerie::lauf() {
    std::unique_lock l(m_);
    for (;;) {
        // Delayed tasks whose time has come join the ready ones, oldest first.
        const auto t = jetzt();
        std::sort(spaeter_.begin(), spaeter_.end(), [](const Spaeter& a, const Spaeter& b) {
            return a.wann < b.wann || (a.wann == b.wann && a.nr < b.nr);
        });
        while (!spaeter_.empty() && spaeter_.front().wann <= t) {
            auto s = std::move(spaeter_.front());
            spaeter_.erase(spaeter_.begin());
            if (!s.marke->load()) bereit_.push_back(std::move(s.aufgabe));
        }
        if (!bereit_.empty()) {
            auto a = std::move(bereit_.front());
            bereit_.pop_front();
            beschaeftigt_ = true;
            // Tasks run unlocked so that they can call post and nach themselves.
            l.unlock();
            a();
            a = nullptr; // captured state dies off the lock
            l.lock();
            beschaeftigt_ = false;
            continue;
        }
        if (ende_) {
            leerCv_.notify_all();
            break;
        }
        if (wache_) {
            beschaeftigt_ = true;
            l.unlock();
            wache_();
            l.lock();
            beschaeftigt_ = false;
            // The callback may have posted work; run it before sleeping.
            if (!bereit_.empty()) continue;
        }
        leerCv_.notify_all();
        // Nothing ready: sleep until woken, or until the next delayed task is
        // due. A clock of our own may be stepped without a word; the cap
        // keeps the queue looking while delayed tasks wait.
        std::optional<std::chrono::steady_clock::duration> rest;
        if (!spaeter_.empty()) {
            rest = spaeter_.front().wann - jetzt();
            if (uhr_)
                rest = std::min<std::chrono::steady_clock::duration>(*rest, std::chrono::milliseconds(250));
        }
        l.unlock();
        schlafen(rest);
        l.lock();
    }
}
