#pragma once

#include "plattform/musikapp/MusikSpieler.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

// A music player in memory for tests and the showcase: it keeps a state,
// records every call that reached it and answers with scripted errors.
// Thread-safe: the test drives it from the main thread while a worker calls it.
class SimMusikSpieler final : public MusikSpieler {
public:
    struct Stand {
        bool laeuft = false;
        int lautstaerke = 50;
        std::string status = "stopped"; // "playing", "paused", "stopped"
        double position = 0;
        double dauer = 0;
        std::string name;
        std::string kuenstler;
        std::string datei; // the file opened last
    };

    bool laeuft() override;
    MusikAntwort lautstaerke() override;
    MusikAntwort oeffnen(const std::string& pfad, int lautstaerke) override;
    MusikAntwort pause() override;
    MusikAntwort spielen() override;
    MusikAntwort springe(double sekunden) override;
    MusikAntwort setzeLautstaerke(int lautstaerke) override;
    MusikAntwort beenden() override;
    MusikAntwort stand() override;

    // ---- For the test ----
    Stand lies();
    void setze(const Stand& s);
    // The calls that reached the player, e.g. "oeffnen /a.m4p 71", "pause".
    std::vector<std::string> aufrufe();
    void aufrufeLeeren();
    // The next calls end with these errors, one per call, in order.
    void fehlerFolge(std::vector<MusikAntwort> fehler);
    // The reply of the next state polls instead of the state (none: none).
    void standAntwort(std::optional<std::string> antwort);
    // While held, every call waits before it reaches the player.
    void halten(bool an);
    // Opening a file names the track after the file and plays it; true by default.
    void spieltBeimOeffnen(bool an);
    // A call to a player that does not run starts it, as the bus starts an
    // installed player; true by default. Otherwise no player answers.
    void startbar(bool an);

private:
    MusikAntwort eingang(const std::string& aufruf);

    std::mutex m_;
    std::condition_variable frei_;
    bool gehalten_ = false;
    Stand s_;
    std::vector<std::string> aufrufe_;
    std::deque<MusikAntwort> fehler_;
    std::optional<std::optional<std::string>> standAntwort_;
    bool spieltBeimOeffnen_ = true;
    bool startbar_ = true;
};
