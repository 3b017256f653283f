#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

// A value of several fields that one thread writes now and then and another
// reads whole: the writer bumps a sequence number around the write, the
// reader copies until it sees the same even number before and after. Neither
// side waits on the other; the writer never blocks, so the render thread may
// write. T must be trivially copyable.
template <class T> class SPlayerSchnappschuss {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    void schreibe(const T& wert) noexcept {
        const auto s = folge_.load(std::memory_order_relaxed);
        folge_.store(s + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        kopiere(wert, wert_);
        folge_.store(s + 2, std::memory_order_release);
    }

    T lies() const noexcept {
        T aus{};
        for (;;) {
            const auto vor = folge_.load(std::memory_order_acquire);
            if (vor & 1u) continue;
            kopiere(wert_, aus);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (folge_.load(std::memory_order_relaxed) == vor) return aus;
        }
    }

private:
    // Byte-wise through volatile, so the copy is not torn apart by the compiler.
    static void kopiere(const T& von, T& nach) noexcept {
        auto* q = reinterpret_cast<const volatile unsigned char*>(&von);
        auto* z = reinterpret_cast<volatile unsigned char*>(&nach);
        for (std::size_t i = 0; i < sizeof(T); ++i)
            z[i] = q[i];
    }

    std::atomic<std::uint32_t> folge_{0};
    T wert_{};
};
