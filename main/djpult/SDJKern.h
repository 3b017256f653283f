#pragma once

#include "main/einstellungen/SEffektArt.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SEffektEinstellung;

// One of the twelve DJ pads: its key, German title and help (shown through
// T), symbol, the effect kind of its entry and the entry's first parameters.
struct SDJPad {
    std::string id;
    std::string titel;
    std::string hilfe;
    std::string symbol;
    SEffektArt art;
    std::array<float, 4> p;
    bool operator==(const SDJPad&) const = default;
};

// The pad catalogue and the operations on pad entries: effect entries whose
// auName is "dj:" followed by the pad id. Stateless; touches only the list
// it is given. Main thread (the lists belong to the settings record).
struct SDJKern {
    static constexpr std::string_view marke = "dj:";

    // The twelve pads; the position is the pad's index (hot-key id, card order).
    static const std::vector<SDJPad>& pads();
    static const SDJPad* pad(std::string_view id);
    // The index of a pad id in the catalogue; none for other ids.
    static std::optional<int> index(std::string_view id);

    static bool istPad(const SEffektEinstellung& e);
    static std::optional<std::string> padID(const SEffektEinstellung& e);
    // A new entry for the pad, switched on or off.
    static SEffektEinstellung eintrag(const SDJPad& pad, bool an);

    // Appends a switched-off entry for every pad that has none, in catalogue order.
    static void einschalten(std::vector<SEffektEinstellung>& liste);
    // Removes every pad entry; the other entries keep their order.
    static void ausschalten(std::vector<SEffektEinstellung>& liste);
    static bool istEin(const std::vector<SEffektEinstellung>& liste);
    // Switches the pad's first entry (appending one when missing); false for
    // ids outside the catalogue and when nothing changed.
    static bool setze(std::vector<SEffektEinstellung>& liste, std::string_view id, bool an);
    static bool ist(const std::vector<SEffektEinstellung>& liste, std::string_view id);
    static float regler1(const std::vector<SEffektEinstellung>& liste, std::string_view id, float standard);
    static void setzeRegler1(std::vector<SEffektEinstellung>& liste, std::string_view id, float wert);

    // Loop length in seconds (1, 2, 3, 4, 6, 8) or beats (½, 1, 2, 4, 8);
    // other values change nothing.
    static void schleifeLaenge(std::vector<SEffektEinstellung>& liste, float sekunden);
    static void schleifeSchlaege(std::vector<SEffektEinstellung>& liste, float schlaege);
    static void schleifeSekundenBetrieb(std::vector<SEffektEinstellung>& liste);
    // None in seconds mode.
    static std::optional<float> schleifeSchlaegeGewaehlt(const std::vector<SEffektEinstellung>& liste);
    static float schleifeSekunden(const std::vector<SEffektEinstellung>& liste);
    // Filter-ride length in beats (2, 4, 8, 16).
    static void fahrtSchlaege(std::vector<SEffektEinstellung>& liste, float schlaege);
    static float fahrtSchlaegeGewaehlt(const std::vector<SEffektEinstellung>& liste);
};
