#pragma once

#include <utility>

class SoundDJPlayer;
// Defined with the model: emits its change signal for the field.
void sdjFeldGeschrieben(SoundDJPlayer& modell, int feld);

// A published field of the DJ player model. Every write notifies the views
// (also when the value is unchanged, as the views expect); code that writes
// every tick uses setzeWennAnders. Main thread only.
template <class T> class SDJFeld {
public:
    SDJFeld(SoundDJPlayer& modell, int feld, T anfang = T{})
        : modell_(modell), feld_(feld), wert_(std::move(anfang)) {}
    SDJFeld(const SDJFeld&) = delete;
    SDJFeld& operator=(const SDJFeld&) = delete;

    const T& operator()() const { return wert_; }
    operator const T&() const { return wert_; }
    const T* operator->() const { return &wert_; }

    SDJFeld& operator=(T neu) {
        wert_ = std::move(neu);
        sdjFeldGeschrieben(modell_, feld_);
        return *this;
    }
    // Changes the value in place (one element of a list, say) and notifies.
    template <class F> void aendere(F&& f) {
        f(wert_);
        sdjFeldGeschrieben(modell_, feld_);
    }
    // Writes and notifies only when the value differs; true when written.
    bool setzeWennAnders(T neu) {
        if (wert_ == neu) return false;
        *this = std::move(neu);
        return true;
    }

private:
    SoundDJPlayer& modell_;
    int feld_;
    T wert_;
};
