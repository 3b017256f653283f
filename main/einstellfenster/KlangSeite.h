#pragma once

#include "main/einstellfenster/SEinstellTeile.h"

#include <cstdint>
#include <optional>
#include <string_view>

struct SEinstellUmgebung;

// The page "Klang": the loudness level (raising it needs a confirmation,
// lowering is immediate), the volume curve, the limiter default and the
// processing buffer.
class KlangSeite : public SEinstellSeitenAnsicht {
public:
    explicit KlangSeite(SEinstellUmgebung& u, QWidget* eltern = nullptr);

    // The user picked level n: lower or equal applies at once, higher asks first.
    void stufeGewaehlt(std::int64_t n);
    // The warning dialog's texts for raising to level n (1 or 2).
    static QString warnung(std::int64_t n);
    static QString warnungInfo(std::int64_t n);
    // The warning label under the picker; empty at level 0.
    static QString hinweis(std::int64_t stufe);

    // A buffer key as the option stores it: an optional sign, then digits
    // without overflow; none for anything else.
    static std::optional<std::int64_t> ganzzahl(std::string_view text);
};
