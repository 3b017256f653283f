/*
 * Keeps the constant table of AI functions and judges its rows by the two module flags passed in,
 * while the queries that take an id rely on fixed names, the flag in SKIKonfig or SKIMischung.
 */
#include "main/ki/SKIFunktionen.h"

#include "main/ki/SKIKonfig.h"
#include "main/klang/SKIEffektBasis.h"

const std::array<SKIFunktionen::F, 4> SKIFunktionen::alle{{
    {"Stimme weg (Karaoke)", OhneKI::eingeschraenkt, "Stimme wird mit KI getrennt – deutlich sauberer.",
     false},
    {"Nur Stimme", OhneKI::eingeschraenkt, "Nur die Stimme, mit KI getrennt.", false},
    {"Beat-Pause (Schlagzeug weg)", OhneKI::nichtMoeglich,
     "Das Schlagzeug verschwindet, Bass, Melodie und Stimme bleiben.", true},
    {"Stimme im Hall", OhneKI::nichtMoeglich, "Nur die Stimme bekommt Hall, Rhythmus und Bass bleiben.",
     false},
}};

// With only the second module ready, a four-track row such as Beat-Pause still gives false.
bool SKIFunktionen::geht(const F& f, bool standardDa, bool hochwertigDa) noexcept {
    return f.braucht4Spuren ? standardDa : (standardDa || hochwertigDa);
}

// Does not ask geht itself, so call it for a refused row. The mixed case comes first, or the text
// would deny an AI that is there.
std::string_view SKIFunktionen::fehlText(const F& f, bool standardDa, bool hochwertigDa) noexcept {
    if (!standardDa && hochwertigDa && f.braucht4Spuren) return "Braucht die Standard-KI.";
    if (f.ohneKI == OhneKI::eingeschraenkt) return "Ohne KI nur als einfache Näherung (eingeschränkt).";
    return "Ohne KI nicht möglich.";
}

bool SKIFunktionen::nutztKI(std::string_view funktion) noexcept {
    return SKIKonfig::oeffentlich.load() &&
           (funktion == "hall" || funktion == "karaoke" || funktion == "nurstimme");
}

bool SKIFunktionen::nurMitKI(std::string_view funktion) noexcept {
    return SKIMischung::istNurMitKI(funktion);
}
