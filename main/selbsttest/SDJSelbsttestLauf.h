#pragma once

#include "SDJAblauf.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class SoundDJPlayer;
class SDJDirigent;

// One run of the DJ self-test: its start time and report, the files it was
// given and the running-set monitor's state, which the scenario checks and
// the end phase share. Main thread; the run's coroutines keep it alive.
struct SDJSelbsttestLauf {
    SDJSelbsttestLauf();

    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::filesystem::path bericht;
    std::vector<std::string> argumente;
    std::vector<std::filesystem::path> dateien;
    SoundDJPlayer& p;

    // Monitor state.
    int durchlauf = 0;
    long long gezaehlt = 0;
    std::size_t stilAnzahl = 0;
    std::string letzterPlan;
    bool sprungErledigt = false;
    int stilleSekunden = 0;
    bool tonGemeldet = false;
    bool fehlerGesehen = false;
    int hotCueDeck = 0;
    double hotCueMarke = 0;
    double hotCueVorher = 0;
    int rollStart = -1;
    bool rollFertig = false;
    int gesangStart = -1;
    double gesangVorher = 0;
    bool gesangFertig = false;
    bool gesangOK = true;
    int endeDeck = -1;
    bool m4pPausiert = false;
    int m4pPauseBei = 0;
    std::optional<std::filesystem::path> wunschTitel;
    // The recording started in pass 2.
    std::optional<std::filesystem::path> aufnahme;

    // Never fails to its caller and never creates the report.
    void schreibe(const std::string& text) const;
    SDJSchreiber schreiber() const;
    SDJDirigent* dirigent() const;
    // The program's ordinary end.
    void ende() const;

    // The whole run: set-up, monitor, end phase.
    SDJAblauf<> ablauf();

    // Monitor steps (SDJSelbsttest.cpp).
    enum class Weiter { weiter, endphase, abbruch };
    SDJAblauf<Weiter> durchgang();
    void tonWaechter();
    void speicherZeile();
    void sprung();
    void zaehlen();
    void endphase();
    void aufnahmePruefen();

    // Scenario checks (SDJSelbsttestSzenen.cpp). A scenario that returns true
    // reached its verdict and ends the run.
    SDJAblauf<> showPruefungen();
    SDJAblauf<> gesangMessen();
    SDJAblauf<> hotCue();
    bool geschuetzterTitel();
    bool wunschTitelPruefen();
    bool titelEnde();
};
