#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <semaphore.h>

// A serial work queue on a thread of its own: tasks run one after another in
// the order posted; delayed tasks run once their time has come on the
// queue's clock. The clock is injectable so that tests can step it
// (wecken() after a step lets the queue look again).
//
// Threads: post/nach/wecken from any thread; sync and leeren never from the
// queue's own thread. wecken may be called from an audio thread. The destructor runs what is ready, drops
// what is delayed, and joins.
class SKISerie {
public:
    using Uhr = std::function<std::chrono::steady_clock::time_point()>;
    // Cancels a delayed task when set before it runs.
    using Marke = std::shared_ptr<std::atomic<bool>>;

    // `wache`, when given, runs on the queue whenever it wakes, also after
    // wecken() from an audio thread. An idle queue sleeps until it is woken
    // or a delayed task is due; with a clock of its own it looks again every
    // 250 ms while delayed tasks wait, so that a stepped clock is noticed.
    explicit SKISerie(std::string name, Uhr uhr = {}, std::function<void()> wache = {});
    ~SKISerie();
    SKISerie(const SKISerie&) = delete;
    SKISerie& operator=(const SKISerie&) = delete;

    void post(std::function<void()> aufgabe);
    Marke nach(std::chrono::nanoseconds verzug, std::function<void()> aufgabe);
    // Runs the task on the queue and waits for it.
    void sync(std::function<void()> aufgabe);
    // Waits until nothing is ready to run (delayed tasks may remain).
    void leeren();
    void wecken();
    bool aufDerSerie() const noexcept { return std::this_thread::get_id() == faden_.get_id(); }
    std::chrono::steady_clock::time_point jetzt() const {
        return uhr_ ? uhr_() : std::chrono::steady_clock::now();
    }

private:
    struct Spaeter {
        std::chrono::steady_clock::time_point wann;
        std::uint64_t nr;
        Marke marke;
        std::function<void()> aufgabe;
    };
    void lauf();
    // Sleeps until woken or, when given, until `rest` has passed; then takes
    // every wake-up that came meanwhile.
    void schlafen(std::optional<std::chrono::steady_clock::duration> rest);

    std::string name_;
    Uhr uhr_;
    std::function<void()> wache_;
    std::mutex m_;
    std::condition_variable leerCv_;
    // Counts wake-ups: posting is lock-free and async-signal-safe, so an
    // audio thread may wake the queue, and a wake-up given before the queue
    // sleeps is never lost.
    sem_t weck_;
    std::deque<std::function<void()>> bereit_;
    std::vector<Spaeter> spaeter_;
    std::uint64_t nr_ = 0;
    bool ende_ = false, beschaeftigt_ = false;
    std::thread faden_;
};
