#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class MusikSpieler;

// The only piece of the program that talks to the desktop's music player.
// Tracks the engine cannot decode are played there (the Music-app decks of
// the DJ player model). Every call to the player runs on a worker thread of
// this object, one after the other in request order; the main thread never
// waits for the player except in loslassen(true). Keeps the last polled
// state, the last error text and what to restore when letting go of the
// player: its own volume before we first changed it, and whether we started it.
//
// Public operations are called on the main thread.
class SDJMusikApp final {
public:
    struct Zustand {
        bool spielt = false;
        bool gestoppt = true;
        double position = 0; // seconds
        double dauer = 0;    // seconds
        std::string name;
        std::string kuenstler;
        bool operator==(const Zustand&) const = default;
    };

    struct Umgebung {
        std::shared_ptr<MusikSpieler> spieler;
        // The user's music folder; empty or none: no file is in the library.
        std::function<std::optional<std::filesystem::path>()> musikOrdner;
        // Waits on the worker before a call is repeated; empty: really sleeps.
        std::function<void(double sekunden)> schlafen;
    };

    explicit SDJMusikApp(Umgebung u);
    // Waits for the queued calls, then ends the worker.
    ~SDJMusikApp();
    SDJMusikApp(const SDJMusikApp&) = delete;
    SDJMusikApp& operator=(const SDJMusikApp&) = delete;

    // The shared instance on the session's MPRIS player, created on first
    // use; lets go of the player when the program quits.
    static SDJMusikApp& gemeinsam();

    // The player runs. Blocks on the bus: worker thread, or tests.
    bool laeuft() const;
    Zustand zustand() const;
    std::optional<std::string> fehler() const;
    // The file lies in the user's music library.
    bool inMediathek(const std::filesystem::path& url) const;
    static bool inMediathek(const std::filesystem::path& url,
                            const std::optional<std::filesystem::path>& ordner);

    // Queued: remembers the player's volume, sets the volume and plays the file.
    void abspielen(const std::filesystem::path& url, int lautstaerke);
    void pause();
    void fortsetzen();
    void springe(double sekunden);
    // Sets the volume (0…100) when it differs from the last one requested.
    void lautstaerke(int wert);
    // Queued: polls the state; at most one poll is pending.
    void abrufen();
    // Pauses the player, restores its volume and ends it when we started it;
    // with warten the caller waits until that and everything before it is
    // done, at most abschiedSek (a player that hangs must not hold up the quit).
    void loslassen(bool warten);
    static constexpr double abschiedSek = 3.0;
    // Waits until every queued call has run (tests and the self-test).
    void abwarten();

    // The poll reply "state|position|duration|name|artist" as a state; none
    // when it has fewer than five pieces.
    static std::optional<Zustand> zustandAus(const std::string& antwort);
    // A number of the reply: comma or point as decimal separator, else 0.
    static double zahlAus(std::string text);
    // The German texts (before T).
    static constexpr const char* textVerweigert = "Kalvero darf die Musik-App nicht steuern. Erlaube es in "
                                                  "den Datenschutz-Einstellungen deines Desktops.";
    static constexpr const char* textKeineAntwort = "Die Musik-App antwortet nicht.";

private:
    void einreihen(std::function<void()> arbeit);
    void arbeiten();
    // Runs one call on the worker; records its error, clears it on success.
    template <class F> std::optional<std::string> laufe(F&& aufruf, bool wiederholt = false);

    Umgebung u_;
    mutable std::mutex sperre_; // the fields below; never held during a call
    Zustand zustand_;
    std::optional<std::string> fehler_;
    std::optional<int> lautstaerkeVorher_;
    int letzteLautstaerke_ = -1;
    bool abrufLaeuft_ = false;
    bool selbstGestartet_ = false;
    // Raised by every play request: a poll asked for before it describes
    // the track before, and its answer is dropped.
    int erzeugung_ = 0;

    std::mutex schlange_;
    std::condition_variable neu_;
    std::condition_variable leer_;
    std::deque<std::function<void()>> arbeit_;
    bool beschaeftigt_ = false;
    bool ende_ = false;
    std::thread arbeiter_;
};
