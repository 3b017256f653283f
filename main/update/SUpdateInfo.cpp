/*
 * Turns the reply of the update service into a SUpdateInfo and decides whether its build is
 * offered. lesen unwraps the outer JSON, decodes both base64 texts, verifies the signature and
 * hands the very bytes it verified to ausJson, which reads them through the small typed helpers.
 * JSON is parsed with exceptions off and each type is tested before its value is taken, so bad
 * input gives none, without a cause.
 */
#include "main/update/SUpdateInfo.h"

#include "main/einstellungen/SBase64.h"
#include "main/update/SDienst.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <limits>

namespace {

using json = nlohmann::json;

bool text(const json& o, const char* k, std::string& ziel) {
    auto it = o.find(k);
    if (it == o.end() || !it->is_string()) return false;
    ziel = it->get<std::string>();
    return true;
}

bool ganz(const json& o, const char* k, std::int64_t& ziel) {
    auto it = o.find(k);
    if (it == o.end()) return false;
    // The parser keeps non-negative integers as unsigned, and is_number_integer is true for those
    // too, so this case must come first. 9223372036854775808, one above the int64 maximum, is
    // refused instead of turning negative.
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
        ziel = static_cast<std::int64_t>(u);
        return true;
    }
    // Negative integers get past this line; fractions do not, not even 5.0.
    if (!it->is_number_integer()) return false;
    ziel = it->get<std::int64_t>();
    return true;
}

// May leave the first elements in `ziel` when a later one fails; ausJson then drops the whole
// object.
bool textListe(const json& o, const char* k, std::vector<std::string>& ziel) {
    auto it = o.find(k);
    if (it == o.end() || !it->is_array()) return false;
    for (const auto& e : *it) {
        if (!e.is_string()) return false;
        ziel.push_back(e.get<std::string>());
    }
    return true;
}

} // namespace

std::optional<SUpdateInfo> SUpdateInfo::ausJson(std::string_view daten) {
    const json o = json::parse(daten, nullptr, false);
    if (o.is_discarded() || !o.is_object()) return std::nullopt;
    SUpdateInfo i;
    if (!text(o, "version", i.version) || !ganz(o, "build", i.build) || !textListe(o, "notizen", i.notizen) ||
        !text(o, "datei", i.datei) || !text(o, "sha256", i.sha256) || !ganz(o, "groesse", i.groesse) ||
        !text(o, "veroeffentlicht", i.veroeffentlicht))
        return std::nullopt;
    auto mig = o.find("migration");
    if (mig == o.end() || !mig->is_array()) return std::nullopt;
    for (const auto& m : *mig) {
        if (!m.is_object()) return std::nullopt;
        SMigrationHinweis h;
        if (!text(m, "titel", h.titel) || !text(m, "aenderung", h.aenderung) || !text(m, "danach", h.danach))
            return std::nullopt;
        i.migration.push_back(std::move(h));
    }
    // An explicit null counts the same as a missing key.
    if (auto os = o.find("mindestmacos"); os != o.end() && !os->is_null()) {
        if (!os->is_string()) return std::nullopt;
        i.mindestmacos = os->get<std::string>();
    }
    return i;
}

std::optional<SUpdateInfo> SUpdateManifest::lesen(std::string_view antwort, std::string_view pub) {
    const json o = json::parse(antwort, nullptr, false);
    if (o.is_discarded() || !o.is_object()) return std::nullopt;
    auto d = o.find("daten");
    auto s = o.find("sig");
    if (d == o.end() || !d->is_string() || s == o.end() || !s->is_string()) return std::nullopt;
    const auto daten = SBase64::dekodiere(d->get_ref<const std::string&>());
    const auto sig = SBase64::dekodiere(s->get_ref<const std::string&>());
    if (!daten || !sig) return std::nullopt;
    if (!SDienst::signaturOK(*daten, *sig, bereich, pub)) return std::nullopt;
    return SUpdateInfo::ausJson(
        std::string_view(reinterpret_cast<const char*>(daten->data()), daten->size()));
}

// Pieces that do not read as a whole number are skipped and later ones move up: "2.36" gives 2,
// 36, 0 and "2.x.5" gives 2, 5, 0. An empty text gives 14, 0, 0, and pieces after the third number
// have no effect.
SUpdateManifest::Version SUpdateManifest::osVersion(std::string_view text) {
    std::vector<std::int64_t> zahlen;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto punkt = text.find('.', start);
        const auto stueck =
            text.substr(start, punkt == std::string_view::npos ? std::string_view::npos : punkt - start);
        if (!stueck.empty()) {
            std::int64_t z = 0;
            const auto [ende, fehler] = std::from_chars(stueck.data(), stueck.data() + stueck.size(), z);
            if (fehler == std::errc() && ende == stueck.data() + stueck.size()) zahlen.push_back(z);
        }
        if (punkt == std::string_view::npos) break;
        start = punkt + 1;
    }
    return {zahlen.size() > 0 ? zahlen[0] : 14, zahlen.size() > 1 ? zahlen[1] : 0,
            zahlen.size() > 2 ? zahlen[2] : 0};
}

bool SUpdateManifest::angeboten(const SUpdateInfo& info, std::int64_t meineBuild, const Version& system) {
    if (!(meineBuild < info.build)) return false;
    // Arrays compare number by number from the left, so 2.9 is below 2.36, which a comparison of
    // texts would turn round.
    if (info.mindestmacos && system < osVersion(*info.mindestmacos)) return false;
    return true;
}

std::optional<std::int64_t> SUpdateManifest::buildAusText(std::string_view text) {
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    // from_chars takes a minus but no plus, so the plus is cut off above; without this test "+-5"
    // would then read as -5.
    if (text.empty() || (plus && text.front() == '-')) return std::nullopt;
    std::int64_t z = 0;
    const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), z);
    // The whole text must be used up: "12a" gives none, as does a number too large for int64.
    if (fehler != std::errc() || ende != text.data() + text.size()) return std::nullopt;
    return z;
}
