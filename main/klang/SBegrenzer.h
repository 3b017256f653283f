#pragma once

#include <atomic>
#include <memory>

// Stereo-linked brick-wall peak limiter with look-ahead. Construction
// allocates (main thread); bearbeite runs on the thread that owns the stream
// and allocates nothing. All gain arithmetic is in double precision.

// Gain computer: sliding minimum of the required gains over one window,
// two release envelopes, then two box filters that together span the
// look-ahead, so the gain has fallen far enough when a peak arrives.
class SBegrenzerStufe {
public:
    SBegrenzerStufe(int fenster, double decke, double freigabeKurz, double freigabeLang, double fs);
    SBegrenzerStufe(const SBegrenzerStufe&) = delete;
    SBegrenzerStufe& operator=(const SBegrenzerStufe&) = delete;

    // Peak of one sample (>= 0) in, gain for the sample `verzoegerung` back out.
    double schritt(double x) noexcept;
    // The same for n samples at once: g[i] = schritt(spitze[i]), with the
    // state held in registers across the loop. True when every gain is
    // exactly 1 because the stage was and stays at rest.
    bool schritte(const double* spitze, double* g, int n) noexcept;
    // n steps whose peaks all stay at or under the ceiling, taken at once
    // when the stage rests (every gain 1): true, and the state is where those
    // steps would leave it. False, and nothing changed, when it does not rest.
    bool ruhen(int n) noexcept;

    int fenster() const noexcept { return fenster_; }
    int verzoegerung() const noexcept { return verzoegerung_; }
    double decke() const noexcept { return decke_; }
    void setzeDecke(double d) noexcept { decke_ = d; }

private:
    // What changes from sample to sample; the loops work on a local copy.
    struct Zustand {
        int kopf = 0;
        int ende = 0;
        int anzahl = 0;
        int i1 = 0;
        int i2 = 0;
        long long takt = 0;
        double summe1;
        double summe2;
        double envKurz = 1.0;
        double envLang = 1.0;
    };
    double schritt(Zustand& z, double x) noexcept;
    bool inRuhe() const noexcept;

    int fenster_;
    int verzoegerung_;
    int m1_;
    int m2_;
    std::unique_ptr<double[]> minWert_;
    std::unique_ptr<long long[]> minPos_;
    std::unique_ptr<double[]> ring1_;
    std::unique_ptr<double[]> ring2_;
    double kKurz_;
    double kLang_;
    double decke_;
    Zustand z_;
    // inRuhe() as of the last block of steps; false until a block has
    // looked, and after a single step until the next block looks again.
    bool ruht_ = false;
};

class SBegrenzer {
public:
    explicit SBegrenzer(double fs, double decke = 0.944, double vorausMs = 6.0, double freigabeKurz = 0.06,
                        double freigabeLang = 0.4);
    SBegrenzer(const SBegrenzer&) = delete;
    SBegrenzer& operator=(const SBegrenzer&) = delete;

    // In place; delays the stream by `latenz()` samples. n = 0 changes nothing.
    void bearbeite(float* l, float* r, int n) noexcept;

    void setzeDecke(double d) noexcept;
    double decke() const noexcept { return decke_; }
    // Deepest reduction in dB since the last call; resets it. Any thread.
    double holeMaxAbsenkungDB() noexcept;
    int latenz() const noexcept { return latenz_; }
    double absenkungGlattDB() const noexcept { return absenkungGlattDB_; }
    double fs() const noexcept { return fs_; }

private:
    void verzoegere(float* l, float* r, int n, int& vi, double c) noexcept;

    double fs_;
    double decke_;
    int latenz_;
    std::unique_ptr<SBegrenzerStufe> stufe_;
    // The delay line holds the input's own floats: half the memory a
    // double line would walk through each block, and the same products.
    std::unique_ptr<float[]> vL_;
    std::unique_ptr<float[]> vR_;
    int vi_ = 0;
    // Written by the audio side, fetched and reset by a meter on another thread.
    std::atomic<double> maxAbsenkungDB_{0.0};
    double absenkungGlattDB_ = 0.0;
    // The smoothing step for the last block length (blocks keep their length).
    int glattN_ = 0;
    double glattK_ = 0.0;
};
