/*
 * Copies a setting and swaps its maximisers for the chosen step's own, and decides by clock
 * whether step 2 must end.
 */
#include "main/klang/SLautStufe.h"

#include "main/einstellungen/SEinstellung.h"

#include <algorithm>

SEinstellung SLautStufe::anwenden(const SEinstellung& e, int stufe) {
    if (stufe != 1 && stufe != 2) return e;
    SEinstellung neu = e;
    // Erasing comes first, so raising an already raised setting cannot stack two maximisers.
    std::erase_if(neu.effekte, [](const SEffektEinstellung& x) { return x.art == SEffektArt::maximierer; });
    SEffektEinstellung m(SEffektArt::maximierer);
    m.an = true;
    m.p = {stufe == 1 ? 0.45f : 0.85f, 0.97f, 0.5f, 1.0f};
    neu.effekte.push_back(std::move(m));
    neu.begrenzer = true;
    return neu;
}

bool SLautStufe::abgelaufen(int stufe, double seit, double jetzt) noexcept {
    return stufe == 2 && seit > 0.0 && jetzt - seit >= ultraMaxSekunden;
}
