/*
 * Judges from program ids and a few flags whether a recording is a call, whether a phone program
 * is busy and whether a program may be tapped. Ids are lower-cased and compared by prefix with two
 * fixed lists: one names phone and meeting programs, the other auxiliary services that overrule
 * it. nichtAbgreifen combines flags alone and looks at no list.
 */
#include "main/steuerung/SSchutz.h"

#include <algorithm>
#include <cctype>

namespace {

std::string klein(std::string_view s) {
    std::string k(s);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes outside ASCII would give where char is signed.
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return k;
}

bool beginntMitEinem(const std::string& id, const std::vector<std::string_view>& praefixe) {
    // Only the id is lower-cased, so the list entries must already be lower case. An entry without
    // a closing dot also matches longer names: "zoom" accepts "zoom-client".
    return std::any_of(praefixe.begin(), praefixe.end(),
                       [&](std::string_view p) { return std::string_view(id).starts_with(p); });
}

} // namespace

const std::vector<std::string_view>& SSchutz::hilfsdienste() {
    static const std::vector<std::string_view> liste{
        "com.rogueamoeba.",
        "com.apple.audio.",
        "com.apple.coreaudio",
        "com.apple.siri",
        "com.apple.assistant",
        "com.apple.speech",
        "com.apple.corespeech",
        "com.apple.voicememos",
        "us.zoom.xos.ghost",
        "com.nuance.",
        // The sound server and its helpers, speech services and dictation on Linux.
        "pipewire",
        "wireplumber",
        "pulseaudio",
        "speech-dispatcher",
        "sd_espeak",
        "nerd-dictation",
    };
    return liste;
}

const std::vector<std::string_view>& SSchutz::telefonProgramme() {
    static const std::vector<std::string_view> liste{
        "com.counterpath",
        "bria",
        "com.microsoft.teams",
        "teams-for-linux",
        "com.github.ismaelmartinez.teams_for_linux",
        "us.zoom.",
        "zoom",
        "com.skype",
        "skypeforlinux",
        "com.microsoft.skypeforbusiness",
        "com.apple.facetime",
        "com.cisco.webex",
        "com.webex",
        "webex",
        "com.citrix",
        "wfica",
        "com.logmein.gotomeeting",
        "com.ringcentral",
        "ringcentral",
        "com.8x8",
        "8x8",
        "com.zoiper",
        "zoiper",
        "com.google.chrome.app.eaahepldmfdcdeglmplakmgefpogfehm",
        "chrome-eaahepldmfdcdeglmplakmgefpogfehm",
        "com.vonage",
        "vonage",
    };
    return liste;
}

bool SSchutz::zaehltAlsAnruf(std::string_view bundle, bool anrufRolle) {
    // The auxiliary list has the last word, even over a call role: "us.zoom.xos.ghost" matches the
    // phone prefix "us.zoom." and still does not count.
    return (anrufRolle || istTelefonProgramm(bundle)) && !beginntMitEinem(klein(bundle), hilfsdienste());
}

bool SSchutz::istTelefonProgramm(std::string_view bundle) {
    std::string_view stueck = bundle;
    std::size_t anfang = 0;
    while (anfang <= bundle.size()) {
        // std::min turns npos into the end of the id, so the last piece needs no closing "#". For
        // "##us.zoom.xos#2" the first two rounds find empty pieces, and the third takes positions
        // 2 to 13, "us.zoom.xos".
        const std::size_t ende = std::min(bundle.find('#', anfang), bundle.size());
        if (ende > anfang) {
            stueck = bundle.substr(anfang, ende - anfang);
            break;
        }
        anfang = ende + 1;
    }
    if (stueck.empty()) return false;
    return beginntMitEinem(klein(stueck), telefonProgramme());
}

bool SSchutz::telefonImGang(const std::vector<ProzessLage>& prozesse) {
    for (const auto& p : prozesse)
        if ((p.spielt || p.nimmtAuf) && istTelefonProgramm(p.bundle)) return true;
    return false;
}

bool SSchutz::nichtAbgreifen(bool nimmtAuf, bool zielHatEingang, bool selbstAufZiel, bool nurGeraetGewaehlt,
                             bool anrufImGang, bool telefonProgramm) {
    // An input on the target is no reason by itself: it needs a chosen-device-only route, a
    // running call or a phone program beside it. selbstAufZiel counts only together with
    // nurGeraetGewaehlt.
    return nimmtAuf || (nurGeraetGewaehlt && (zielHatEingang || selbstAufZiel)) ||
           (zielHatEingang && anrufImGang) || (zielHatEingang && telefonProgramm);
}
