/*
 * Opening only stores the source and format; rechnen then calls fuellen directly on the caller's
 * thread, with no device or callback involved.
 */
#include "plattform/ausgabe/SimAusgabe.h"

#include <algorithm>

bool SimAusgabe::oeffnen(const std::optional<std::string>& geraet, Quelle& quelle, const Format& format,
                         std::string* fehler) {
    stoppen();
    if (startFehler_) {
        if (fehler) *fehler = *startFehler_;
        return false;
    }
    quelle_ = &quelle;
    format_ = format;
    format_.maxBlock = std::max(format_.maxBlock, 1);
    geraet_ = geraet;
    ++oeffnungen_;
    return true;
}

void SimAusgabe::stoppen() {
    quelle_ = nullptr;
}

bool SimAusgabe::rechnen(float* l, float* r, int n) {
    if (!quelle_) return false;
    // With maxBlock 512, 1200 frames are pulled as 512, 512 and 176.
    for (int i = 0; i < n;) {
        const int block = std::min(n - i, format_.maxBlock);
        quelle_->fuellen(l + i, r + i, block);
        i += block;
    }
    return true;
}
