// kalvero-tausch <neu> <programm> <beiseite> <build> <schluessel>
//   checks the copy <neu> that the update helper made beside the program
//   folder, then swaps it with <programm> in one step. Run by the helper from
//   the installed (old) program folder, after the program has quit.
// Exit status: 0 swapped; 3 the copy failed its check (nothing changed);
// 4 the swap failed (nothing changed); 2 wrong call.
#include "main/update/SProgrammPruefung.h"
#include "main/update/SUpdateInfo.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "Aufruf: %s <neu> <programm> <beiseite> <build> <schlüssel>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path neu = argv[1], programm = argv[2], beiseite = argv[3];
    const auto build = SUpdateManifest::buildAusText(argv[4]);
    if (!build) return 2;
    // The folder that is swapped in is the one checked here, right before.
    if (!SProgrammPruefung::pruefen(neu, argv[5], *build, SProgrammPruefung::programmKennung)) {
        std::fprintf(stderr, "%s besteht die Prüfung nicht.\n", neu.c_str());
        return 3;
    }
    if (const auto fehler = SProgrammOrt::tauschen(neu, programm, beiseite)) {
        std::fprintf(stderr, "Tausch fehlgeschlagen: %s\n", fehler->c_str());
        return 4;
    }
    return 0;
}
