#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A change an update makes that the user must agree to.
struct SMigrationHinweis {
    std::string titel, aenderung, danach;
    bool operator==(const SMigrationHinweis&) const = default;
};

// The release on offer, as the signed manifest describes it.
struct SUpdateInfo {
    std::string version;
    std::int64_t build = 0;
    std::vector<std::string> notizen;
    std::vector<SMigrationHinweis> migration;
    std::string datei;  // archive name under "/dl/"
    std::string sha256; // 64 lower-case hex digits
    std::int64_t groesse = 0;
    std::string veroeffentlicht;
    // Lowest system version, "2.36" style; on Linux the C library's version
    // (a build runs on the glibc it was linked against and newer).
    std::optional<std::string> mindestmacos;

    bool operator==(const SUpdateInfo&) const = default;

    // Every key but "mindestmacos" is required with its exact JSON type;
    // anything else makes the whole manifest invalid. Unknown keys are ignored.
    static std::optional<SUpdateInfo> ausJson(std::string_view text);
};

// The manifest reply and the decision whether its build is offered. Plain
// logic; any thread.
struct SUpdateManifest {
    // What the signing side puts in front of the manifest bytes.
    static constexpr std::string_view bereich = "kalvero-update-v1";

    // The reply body {"daten": base64, "sig": base64}: the manifest when both
    // decode, the signature over `bereich` + the decoded bytes verifies under
    // `pub`, and the bytes decode as SUpdateInfo.
    static std::optional<SUpdateInfo> lesen(std::string_view antwort, std::string_view pub);

    // Major, minor, patch: the pieces between points that read as decimal
    // integers; 14 / 0 / 0 for what is missing.
    using Version = std::array<std::int64_t, 3>;
    static Version osVersion(std::string_view text);

    // Offered when newer than `meineBuild` and, with a minimum system given,
    // the running system is at least that.
    static bool angeboten(const SUpdateInfo& info, std::int64_t meineBuild, const Version& system);

    // A build entry as text: decimal with an optional sign; none otherwise.
    static std::optional<std::int64_t> buildAusText(std::string_view text);
};
