#pragma once

#include <atomic>

// Counts every allocation through the global operator new while `aktiv` is
// set (the replacement lives in SoundKetteTest.cpp and serves the whole
// test program). Tests wrap the real-time calls they check in a Messung.
namespace AllokationsZaehler {
extern std::atomic<bool> aktiv;
extern std::atomic<long> anzahl;

struct Messung {
    Messung() {
        anzahl = 0;
        aktiv = true;
    }
    ~Messung() { aktiv = false; }
    long stand() const { return anzahl.load(); }
};
} // namespace AllokationsZaehler
