#pragma once

#include <string>
#include <string_view>
#include <vector>

// Rules that keep calls and recordings undisturbed: which recording counts
// as a call, which programs are phone or meeting programs, and when a
// program must not be tapped. Pure and stateless; any thread.
//
// The lists hold lower-case prefixes of program ids. Besides the ids of the
// original platform they carry the Linux ids of the same programs: the
// desktop-file or Flatpak id and the binary name.
struct SSchutz {
    // Seconds to wait after wake-up before the routes are reconciled again.
    static constexpr double wartenNachAufwachen = 2.5;

    static const std::vector<std::string_view>& hilfsdienste();
    static const std::vector<std::string_view>& telefonProgramme();

    // A recording by this program counts as a call unless it is an auxiliary service.
    static bool zaehltAlsAnruf(std::string_view bundle);
    // The id up to its first non-empty "#"-piece, lower-cased, begins with a phone-program prefix.
    static bool istTelefonProgramm(std::string_view bundle);

    struct ProzessLage {
        std::string bundle;
        bool spielt = false;
        bool nimmtAuf = false;
    };
    // Some phone program plays or records.
    static bool telefonImGang(const std::vector<ProzessLage>& prozesse);

    // True: the program must not be tapped now.
    static bool nichtAbgreifen(bool nimmtAuf, bool zielHatEingang, bool selbstAufZiel, bool nurGeraetGewaehlt,
                               bool anrufImGang = false, bool telefonProgramm = false);
};
