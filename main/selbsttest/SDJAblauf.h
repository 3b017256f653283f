#pragma once

#include "main/steuerung/SZeitgeber.h"

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

// A step sequence of the self-tests on the main thread, written as a
// coroutine: it waits only by sleeping on a single-shot timer of the main
// loop, so the program's clocks run on between its steps. An awaited
// SDJAblauf starts when it is awaited and hands its result back; a detached
// one (loslassen) runs on its own and frees itself at its end.
template <class T> class SDJAblauf;

namespace sdjablauf {

template <class T> struct Rueckgabe {
    std::optional<T> wert;
    void return_value(T v) { wert = std::move(v); }
    T nehmen() { return std::move(*wert); }
};
template <> struct Rueckgabe<void> {
    void return_void() {}
    void nehmen() {}
};

} // namespace sdjablauf

template <class T = void> class SDJAblauf {
public:
    struct promise_type : sdjablauf::Rueckgabe<T> {
        std::coroutine_handle<> weiter;
        bool losgelassen = false;

        SDJAblauf get_return_object() {
            return SDJAblauf(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct Ende {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                auto& p = h.promise();
                if (p.losgelassen) {
                    h.destroy();
                    return std::noop_coroutine();
                }
                return p.weiter ? p.weiter : std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        Ende final_suspend() noexcept { return {}; }
        void unhandled_exception() noexcept { std::terminate(); }
    };

    SDJAblauf(SDJAblauf&& a) noexcept : h_(std::exchange(a.h_, {})) {}
    SDJAblauf& operator=(SDJAblauf&&) = delete;
    ~SDJAblauf() {
        if (h_) h_.destroy();
    }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> wer) noexcept {
        h_.promise().weiter = wer;
        return h_;
    }
    T await_resume() { return h_.promise().nehmen(); }

    // Starts it on its own; it frees itself when it ends.
    void loslassen() && {
        auto h = std::exchange(h_, {});
        h.promise().losgelassen = true;
        h.resume();
    }

private:
    explicit SDJAblauf(std::coroutine_handle<promise_type> h) : h_(h) {}
    std::coroutine_handle<promise_type> h_;
};

// co_await sdjWarte{zeit, 0.5}: half a second on the given clock (the DJ
// player's, so tests that step the player's time step the waits too).
struct sdjWarte {
    SZeitgeber& zeit;
    double sekunden;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const {
        zeit.spaeter(sekunden, [h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};

// The DJ self-test's report writer: one text in, one report line out.
using SDJSchreiber = std::function<void(const std::string&)>;
