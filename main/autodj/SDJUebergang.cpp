/*
 * Answers questions about the transition styles from one table, supplies two random sources and
 * formats times. The style queries share a search by enum value, while the stored name is matched
 * on its own. The seeded source keeps its whole state in one number, so the same seed and the same
 * count of draws give the same value.
 */
#include "main/autodj/SDJUebergang.h"

#include <cmath>

namespace {
struct StilWerte {
    SDJStil stil;
    std::string_view roh;
    std::int64_t schlaege;
    bool sync;
    bool stems;
};

constexpr std::array<StilWerte, 9> werte{{
    {SDJStil::ueberblenden, "ueberblenden", 32, true, false},
    {SDJStil::bassTausch, "bassTausch", 16, true, false},
    {SDJStil::filter, "filter", 16, true, false},
    {SDJStil::echoOut, "echoOut", 8, false, false},
    {SDJStil::rollAufbau, "rollAufbau", 8, false, false},
    {SDJStil::gateAufbau, "gateAufbau", 8, true, false},
    // The vinyl brake is a short stop, not a bar.
    {SDJStil::bremse, "bremse", 2, false, false},
    {SDJStil::stimmen, "stimmen", 32, true, true},
    {SDJStil::mashup, "mashup", 32, true, true},
}};

// Rows are found by key, so their order matters only for the first: a value without a row gets its
// properties.
const StilWerte& von(SDJStil s) {
    for (const StilWerte& w : werte)
        if (w.stil == s) return w;
    return werte[0];
}
} // namespace

std::int64_t SDJStile::schlaege(SDJStil s) {
    return von(s).schlaege;
}

bool SDJStile::brauchtSync(SDJStil s) {
    return von(s).sync;
}

bool SDJStile::brauchtStems(SDJStil s) {
    return von(s).stems;
}

std::string_view SDJStile::rohwert(SDJStil s) {
    return von(s).roh;
}

std::optional<SDJStil> SDJStile::ausRohwert(std::string_view text) {
    for (const StilWerte& w : werte)
        if (w.roh == text) return w.stil;
    return std::nullopt;
}

// The offset keeps a seed of 0 from starting at state 0; the unsigned sum may wrap.
SDJZufall::SDJZufall(std::uint64_t seed) : s(seed + 0x9E3779B97F4A7C15ULL) {}

std::uint64_t SDJZufall::next() {
    s = s * 0x5851F42D4C957F2DULL + 0x14057B7EF767814FULL;
    // The mixing works on a copy, so the state itself advances by the linear step alone.
    std::uint64_t z = s;
    z ^= z >> 30;
    z *= 0xBF58476D1CE4E5B9ULL;
    z ^= z >> 27;
    z *= 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return z;
}

SDJSystemZufall::SDJSystemZufall() {
    std::random_device quelle;
    // The seed sequence spreads the four draws over the generator's much larger state.
    std::seed_seq saat{quelle(), quelle(), quelle(), quelle()};
    gen_.seed(saat);
}

std::uint64_t SDJSystemZufall::next() {
    return gen_();
}

std::string SDJZeitText(double sek) {
    // Beyond a day the value is no play position anyway; keep the cast defined.
    if (!std::isfinite(sek) || std::abs(sek) > 1e9) return "–:––";
    const long long ganz = static_cast<long long>(std::trunc(sek));
    const long long betrag = ganz < 0 ? -ganz : ganz;
    // The sign is taken from the truncated value: -65.9 gives "-1:05", but -0.4 becomes 0 and
    // gives "0:00".
    std::string text = ganz < 0 ? "-" : "";
    text += std::to_string(betrag / 60);
    text += ':';
    const long long s = betrag % 60;
    if (s < 10) text += '0';
    text += std::to_string(s);
    return text;
}
