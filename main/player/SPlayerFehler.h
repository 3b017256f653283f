#pragma once

#include <optional>
#include <utility>

// Why a track could not be loaded. Carries no text: the DJ player shows one
// general message, and hands protected files to another player.
enum class SPlayerFehler {
    nichtLesbar,      // no route opens or reads the file
    leer,             // no samples (length or rate 0, nothing read, or too short to play)
    formatFehler,     // cannot be converted to the engine format
    kopiergeschuetzt, // protected content: no further route is tried
};

// A value or the reason there is none; loading never throws.
template <class T> class SPlayerErgebnis {
public:
    SPlayerErgebnis(T wert) : wert_(std::move(wert)) {}
    SPlayerErgebnis(SPlayerFehler fehler) : fehler_(fehler) {}

    explicit operator bool() const noexcept { return wert_.has_value(); }
    bool ok() const noexcept { return wert_.has_value(); }
    // Only meaningful when there is no value.
    SPlayerFehler fehler() const noexcept { return fehler_; }

    T& operator*() & { return *wert_; }
    const T& operator*() const& { return *wert_; }
    T&& operator*() && { return std::move(*wert_); }
    T* operator->() { return &*wert_; }
    const T* operator->() const { return &*wert_; }

private:
    std::optional<T> wert_;
    SPlayerFehler fehler_ = SPlayerFehler::nichtLesbar;
};
