/*
 * Offers one fixed set of interface texts in two forms: an array in stored order, read through
 * paare together with anzahl, and a hash map for lookup by the German text. The map holds views
 * into the string literals, which last as long as the program, so no text is copied.
 */
#include "main/einstellungen/SoundEnglisch.h"

#include <iterator>

namespace {

// German key → English text, in stored order.
constexpr SoundEnglisch::Paar kPaare[] = {
    {"Abbrechen", "Cancel"},
    {"Über", "About"},
    {"Klang", "Sound"},
    {"Takt", "Beat"},
    {"Sek.", "sec."},
    {"Flach (Aus)", "Flat (off)"},
    {"Favoriten", "Favorites"},
    {"Programme", "Programs"},
    {"%d bearbeitet", "%d processed"},
    {"%d von %d laufenden Programmen sichtbar. „alle zeigen“ blendet auch stille ein; Programme, die nicht "
     "laufen, holst du mit „Programm hinzufügen“.",
     "%d of %d running apps shown. “show all” also reveals silent ones; apps that are not running come in "
     "via "
     "“Add app”."},
};

} // namespace

const SoundEnglisch::Paar* SoundEnglisch::paare() {
    return kPaare;
}
std::size_t SoundEnglisch::anzahl() {
    return std::size(kPaare);
}

const SoundEnglisch::Tabelle& SoundEnglisch::tabelle() {
    // A function-local static is initialised exactly once, thread-safely.
    static const Tabelle t = [] {
        Tabelle m;
        m.reserve(std::size(kPaare));
        // emplace keeps the first pair if a German text occurs twice.
        for (const auto& p : kPaare)
            m.emplace(p.deutsch, p.englisch);
        return m;
    }();
    return t;
}
