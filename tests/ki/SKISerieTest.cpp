// The AI worker's queue: asleep while there is nothing to do, awake at once
// for a task, a wake-up or its end.
#include "main/ki/SKISerie.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Waits up to `frist` for `bedingung`; a lost wake-up shows as a timeout here.
template <class F> bool wartet(F bedingung, std::chrono::milliseconds frist = 10s) {
    const auto bis = std::chrono::steady_clock::now() + frist;
    while (!bedingung()) {
        if (std::chrono::steady_clock::now() > bis) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

} // namespace

// Idle with a wache, it does not look by itself; a task posted after the long
// idle and a wake-up from another thread are both served.
TEST(SKISerie, LeerlaufSchlaeftBisArbeitKommt) {
    std::atomic<int> wachen{0};
    SKISerie q("test.serie", {}, [&] { ++wachen; });
    // Its first look, on starting.
    ASSERT_TRUE(wartet([&] { return wachen.load() > 0; }));
    q.leeren();
    const int vorher = wachen.load();
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(wachen.load(), vorher) << "woke without being asked";

    std::promise<void> lief;
    auto f = lief.get_future();
    q.post([&] { lief.set_value(); });
    EXPECT_EQ(f.wait_for(10s), std::future_status::ready);

    const int nachAufgabe = wachen.load();
    std::thread([&] { q.wecken(); }).join();
    EXPECT_TRUE(wartet([&] { return wachen.load() > nachAufgabe; }));
}

// Wake-ups from other threads while the queue goes to sleep are never lost:
// each one is answered by the wache, long before any timer would.
TEST(SKISerie, KeinWeckenGehtVerloren) {
    std::atomic<int> gesetzt{0}, gesehen{0};
    SKISerie q("test.serie", {}, [&] { gesehen.store(gesetzt.load()); });
    q.leeren();
    for (int i = 1; i <= 2000; ++i) {
        gesetzt.store(i);
        std::thread([&] { q.wecken(); }).detach();
        ASSERT_TRUE(wartet([&] { return gesehen.load() >= i; })) << "wake-up " << i << " lost";
    }
}

// A delayed task runs when due on the steady clock, with nothing else to wake
// the queue; ending the queue while it sleeps, with a delayed task an hour
// away, returns at once and drops that task.
TEST(SKISerie, SpaeteAufgabeUndEndeImSchlaf) {
    auto q = std::make_unique<SKISerie>("test.serie");
    std::atomic<bool> lief{false}, nieLaufen{false};
    std::chrono::steady_clock::time_point wann;
    const auto start = std::chrono::steady_clock::now();
    q->nach(300ms, [&] {
        wann = std::chrono::steady_clock::now();
        lief = true;
    });
    ASSERT_TRUE(wartet([&] { return lief.load(); }));
    EXPECT_GE(wann - start, 300ms);

    q->nach(1h, [&] { nieLaufen = true; });
    q->leeren();
    std::this_thread::sleep_for(200ms);
    auto ende = std::async(std::launch::async, [&] { q.reset(); });
    EXPECT_EQ(ende.wait_for(10s), std::future_status::ready) << "hangs on quit";
    ende.wait();
    EXPECT_FALSE(nieLaufen.load());
}
