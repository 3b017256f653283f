#pragma once

#include "main/klang/SAutoPegel.h"
#include "main/klang/SBegrenzer.h"
#include "main/klang/SEffekt.h"

#include <vector>

// Maximiser: raises quiet material toward a target loudness (never cuts),
// with its own look-ahead limiter behind the gain; when the limiter works
// harder than the budget, the gain backs off. Threads: constructor on the
// main thread; aktualisiere and prozess on the audio thread (at most maxBloecke frames of a block are
// processed).
class SMaximierer final : public SEffekt {
public:
    static constexpr int schritt = 64;

    explicit SMaximierer(float fs);

    void aktualisiere() noexcept override;
    void prozess(float* l, float* r, int n) noexcept override;

    int latenzWerte() const noexcept { return begrenzer_.latenz(); }
    int latenz() const noexcept override { return begrenzer_.latenz(); }
    double begrenzerMittel() const noexcept { return begrenzer_.absenkungGlattDB(); }
    float gainDB() const noexcept { return gainDB_; }
    float pegelDB() const noexcept { return pegelDB_; }
    double decke() const noexcept { return begrenzer_.decke(); }
    float zielDB() const noexcept { return zielDB_; }
    float budgetDB() const noexcept { return budgetDB_; }

private:
    SPegelMessung messung_;
    float gainDB_ = 0.0f;
    float pegelDB_ = -90.0f;
    float gain_ = 1.0f;
    float zielGain_ = 1.0f;
    float zielDB_ = -17.0f;
    float maxAnhebungDB_ = 14.0f;
    float budgetDB_ = 3.0f;
    float kFrei_ = 0.02f;
    float kAn_ = 0.08f;
    float mischung_ = 1.0f;
    int zaehler_ = 0;
    SBegrenzer begrenzer_;
    std::vector<float> trocken_, trockenR_;
    std::vector<float> vzL_, vzR_;
    int vzI_ = 0;
};
