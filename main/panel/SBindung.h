#pragma once

#include <functional>

// Read and write access to a value the caller owns. The kit's controls keep
// no copy of what they show: they read through `lesen` when they draw and
// write every change through `schreiben` at once.
template <class T> struct SBindung {
    std::function<T()> lesen;
    std::function<void(const T&)> schreiben;

    T operator()() const { return lesen ? lesen() : T{}; }
    void setze(const T& wert) const {
        if (schreiben) schreiben(wert);
    }

    // A binding to a variable that outlives the control.
    static SBindung auf(T& wert) {
        return {[&wert] { return wert; }, [&wert](const T& neu) { wert = neu; }};
    }
};

// A closed value range lo…hi.
struct SBereich {
    double lo = 0;
    double hi = 1;
};
