#pragma once

#include <string>
#include <string_view>
#include <vector>

// Rules that keep calls undisturbed: which recording counts as a call, which
// programs are phone or meeting programs, and when a program must not be
// tapped. Pure and stateless; any thread.
//
// The lists hold lower-case prefixes of program ids. Besides the ids of the
// original platform they carry the Linux ids of the same programs: the
// desktop-file or Flatpak id and the binary name.
struct SSchutz {
    // Seconds to wait after wake-up before the routes are reconciled again.
    static constexpr double wartenNachAufwachen = 2.5;

    static const std::vector<std::string_view>& hilfsdienste();
    static const std::vector<std::string_view>& telefonProgramme();

    // A recording by this program counts as a call when the program is a
    // phone or meeting program or a stream of it carries a call role
    // (`anrufRolle`), unless it is an auxiliary service. Any other recording
    // is left alone: routing on PipeWire does not disturb it.
    static bool zaehltAlsAnruf(std::string_view bundle, bool anrufRolle);
    // The id up to its first non-empty "#"-piece, lower-cased, begins with a phone-program prefix.
    static bool istTelefonProgramm(std::string_view bundle);

    struct ProzessLage {
        std::string bundle;
        bool spielt = false;
        bool nimmtAuf = false;
    };
    // Some phone program plays or records.
    static bool telefonImGang(const std::vector<ProzessLage>& prozesse);

    // True: the program must not be tapped now. A program that records
    // itself is never tapped: one that records and plays at once is what a
    // meeting in a browser looks like, with no call role named, and its echo
    // canceller must get its own output unchanged.
    static bool nichtAbgreifen(bool nimmtAuf, bool zielHatEingang, bool selbstAufZiel, bool nurGeraetGewaehlt,
                               bool anrufImGang = false, bool telefonProgramm = false);
};
