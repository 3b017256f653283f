#pragma once

#include <atomic>
#include <thread>

// The lock between the main thread and one audio thread. The audio side only
// tries it and plays its block another way when it is busy; the main side
// spins, since the audio side holds it for one block at most.
class SSperre {
public:
    bool try_lock() noexcept {
        return !belegt_.load(std::memory_order_relaxed) && !belegt_.exchange(true, std::memory_order_acquire);
    }
    void lock() noexcept {
        while (!try_lock())
            std::this_thread::yield();
    }
    void unlock() noexcept { belegt_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> belegt_{false};
};
