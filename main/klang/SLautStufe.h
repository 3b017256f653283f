#pragma once

#include <array>
#include <string_view>

struct SEinstellung;

// The global loudness level: "Mega laut" and "Ultra laut" put one maximiser
// with fixed settings at the end of an application's effect list. Pure; the
// controller keeps the step and its start time. Main thread.
namespace SLautStufe {

inline constexpr std::array<std::string_view, 3> namen{"Normal", "Mega laut", "Ultra laut"};
inline constexpr double ultraMaxSekunden = 3600.0;

// Steps 1 and 2: every maximiser entry is removed (the user's own ones too)
// and a new one appended, switched on, with p = [0.45 or 0.85, 0.97, 0.5, 1];
// the limiter is switched on. Any other step returns the setting unchanged.
SEinstellung anwenden(const SEinstellung& e, int stufe);

// True when step 2 has run for an hour; a start time of 0 or less is none.
bool abgelaufen(int stufe, double seit, double jetzt) noexcept;

} // namespace SLautStufe
