/*
 * Turns the string properties of audio nodes, cards and clients into device lists, stream
 * identities and remembered targets. Most functions read through wert, so a missing property and
 * an empty one look the same to them. geraete, seitenKnoten and geraetVonKnoten each compute the
 * microphone pairs afresh from the node list they receive, so their answers fit together only when
 * they are given the same list. The stream and device tests look at media.class first and then
 * drop this program's own nodes through istEigenerWeg. No state is kept between calls.
 */
#include "plattform/audio/AudioZuordnung.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace AudioZuordnung {
namespace {

// Looks up without building a std::string for the key, which works because Eigenschaften compares
// with std::less<>. Returns a copy, so callers may change the result freely.
std::string wert(const Eigenschaften& e, std::string_view schluessel) {
    auto it = e.find(schluessel);
    return it == e.end() ? std::string() : it->second;
}

std::string klein(std::string s) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes of non-ASCII names can be where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool wahr(const Eigenschaften& e, std::string_view schluessel) {
    auto w = klein(wert(e, schluessel));
    return w == "true" || w == "1";
}

bool enthaelt(const std::string& text, std::string_view teil) {
    return text.find(teil) != std::string::npos;
}

// HDMI and DisplayPort outputs, by the profile and names PipeWire gives them.
bool istBildschirm(const Eigenschaften& knoten, const Eigenschaften& geraet) {
    // One search covers all three names; the spaces keep a match from forming across the end of
    // one and the start of the next. With an empty geraet, as mikrofonPaare passes it, only the
    // node's own names decide.
    const auto namen = klein(wert(knoten, "node.name") + " " + wert(knoten, "device.profile.name") + " " +
                             wert(geraet, "device.name"));
    return enthaelt(namen, "hdmi") || enthaelt(namen, "displayport") || enthaelt(namen, "iec958-dp");
}

} // namespace

std::string bauform(const Eigenschaften& knoten, const Eigenschaften& geraet) {
    auto form = klein(wert(geraet, "device.form-factor"));
    if (form.empty()) form = klein(wert(knoten, "device.form-factor"));
    if (!form.empty()) return form;
    // Reached only when neither side gives a form factor. The icon is matched by its start, so a
    // longer name such as "audio-headphones-usb" still gives "headphone"; an icon outside the
    // table gives an empty result.
    auto symbol = klein(wert(geraet, "device.icon-name"));
    if (symbol.empty()) symbol = klein(wert(knoten, "device.icon-name"));
    // The freedesktop icon names the desktop's mixers show for the card.
    for (auto [teil, b] : {std::pair<std::string_view, std::string_view>{"audio-headset", "headset"},
                           {"audio-headphones", "headphone"},
                           {"audio-speakers", "speaker"},
                           {"video-display", "tv"},
                           {"computer", "internal"}})
        if (symbol.starts_with(teil)) return std::string(b);
    return {};
}

// The prefix keeps equal values of different properties apart: device.id 3 gives "id:3", ALSA card
// 3 gives "alsa:3". Two nodes therefore share a card only if the same property names it for both.
std::string karte(const Eigenschaften& knoten) {
    if (auto id = wert(knoten, "device.id"); !id.empty()) return "id:" + id;
    if (auto k = wert(knoten, "api.alsa.card"); !k.empty()) return "alsa:" + k;
    if (auto p = wert(knoten, "device.bus-path"); !p.empty()) return "bus:" + p;
    if (auto a = wert(knoten, "api.bluez5.address"); !a.empty()) return "bt:" + a;
    return {};
}

std::map<std::uint32_t, std::uint32_t> mikrofonPaare(const std::vector<GeraeteKnoten>& knoten) {
    std::vector<GeraeteKnoten> sortiert = knoten;
    // Sorting a copy by id makes "first" mean the lowest id, whatever order the caller's list has;
    // try_emplace below then keeps that first node and ignores later ones of the same card.
    std::sort(sortiert.begin(), sortiert.end(), [](auto& a, auto& b) { return a.id < b.id; });
    std::map<std::string, std::uint32_t> ausgangDerKarte, eingangDerKarte;
    for (const auto& k : sortiert) {
        if (!k.props) continue;
        const auto schluessel = karte(*k.props);
        const auto klasse = wert(*k.props, "media.class");
        if (schluessel.empty()) continue;
        // Only the exact classes count, so duplex nodes and virtual sources are never paired. For
        // a card with an HDMI sink 50, an analog sink 52 and a source 53 the result is {53: 52}.
        if (klasse == "Audio/Sink" && !istBildschirm(*k.props, {}))
            ausgangDerKarte.try_emplace(schluessel, k.id);
        else if (klasse == "Audio/Source")
            eingangDerKarte.try_emplace(schluessel, k.id);
    }
    std::map<std::uint32_t, std::uint32_t> paare;
    // Each card key holds at most one input and one output, so an output appears in at most one
    // pair. A card with only one of the two adds nothing.
    for (auto& [schluessel, eingang] : eingangDerKarte)
        if (auto it = ausgangDerKarte.find(schluessel); it != ausgangDerKarte.end())
            paare[eingang] = it->second;
    return paare;
}

bool hatAusgang(const Eigenschaften& knoten) {
    const auto c = wert(knoten, "media.class");
    return c == "Audio/Sink" || c == "Audio/Duplex";
}

bool hatEingang(const Eigenschaften& knoten) {
    const auto c = wert(knoten, "media.class");
    return c == "Audio/Source" || c == "Audio/Duplex" || c == "Audio/Source/Virtual";
}

std::vector<AudioGeraet> geraete(const std::vector<GeraeteKnoten>& knoten, double graphRate) {
    static const Eigenschaften leer;
    const auto paare = mikrofonPaare(knoten);
    std::vector<AudioGeraet> liste;
    for (const auto& k : knoten) {
        // The map's keys are the paired inputs, so this drops a microphone whose output already
        // stands for it in the list.
        if (!k.props || paare.count(k.id)) continue;
        const auto& p = *k.props;
        AudioGeraet g;
        g.id = k.id;
        g.uid = wert(p, "node.name");
        // The name serves as the uid by which seitenKnoten finds the node again, so a node without
        // one can't be listed.
        if (g.uid.empty()) continue;
        g.name = wert(p, "node.description");
        if (g.name.empty()) g.name = wert(p, "node.nick");
        if (g.name.empty()) g.name = g.uid;
        g.ausgang = hatAusgang(p);
        // The pairs are keyed by input, so finding out whether this output has a microphone means
        // searching their values.
        g.eingang = hatEingang(p) ||
                    std::any_of(paare.begin(), paare.end(), [&](auto& e) { return e.second == k.id; });
        const Eigenschaften& karte = k.karte ? *k.karte : leer;
        g.art = art(p, karte);
        g.bauform = bauform(p, karte);
        // std::from_chars leaves its target untouched on failure, so missing or unreadable text
        // keeps these zeros and leads to the fallbacks below.
        std::int64_t rate = 0, kanaele = 0;
        const auto r = wert(p, "audio.rate"), c = wert(p, "audio.channels");
        std::from_chars(r.data(), r.data() + r.size(), rate);
        std::from_chars(c.data(), c.data() + c.size(), kanaele);
        g.abtastrate = rate > 0 ? double(rate) : graphRate;
        // A known channel count wins over the property. The property is raised to at least 0
        // first, because a negative number would become huge as an unsigned one.
        g.kanaele = k.kanaele > 0 ? k.kanaele : std::uint32_t(std::max<std::int64_t>(0, kanaele));
        liste.push_back(std::move(g));
    }
    return liste;
}

namespace {
// The result points into the caller's vector and is valid only as long as that vector is
// unchanged. With duplicate names the first node wins.
const GeraeteKnoten* knotenNamens(const std::vector<GeraeteKnoten>& knoten, const std::string& name) {
    for (const auto& k : knoten)
        if (k.props && wert(*k.props, "node.name") == name) return &k;
    return nullptr;
}
} // namespace

std::uint32_t seitenKnoten(const std::vector<GeraeteKnoten>& knoten, const std::string& uid,
                           AudioRichtung richtung) {
    const auto* k = knotenNamens(knoten, uid);
    if (!k) return 0;
    // A node with an input side of its own answers for itself. Only an output asked for its input
    // goes on to the pairs: with {53: 52}, node 52 gives 53 for the input and 52 for the output.
    if (richtung == AudioRichtung::ausgang || hatEingang(*k->props)) return k->id;
    for (auto& [ein, aus] : mikrofonPaare(knoten))
        if (aus == k->id) return ein;
    return k->id;
}

std::string geraetVonKnoten(const std::vector<GeraeteKnoten>& knoten, const std::string& knotenName) {
    const auto* k = knotenNamens(knoten, knotenName);
    if (!k) return {};
    const auto paare = mikrofonPaare(knoten);
    // The pair gives only the output's id, so the list is searched again for its name. If no such
    // node with properties is found, the given name is returned.
    if (auto it = paare.find(k->id); it != paare.end())
        for (const auto& a : knoten)
            if (a.id == it->second && a.props) return wert(*a.props, "node.name");
    return knotenName;
}

std::string art(const Eigenschaften& knoten, const Eigenschaften& geraet) {
    // The card's value comes before the node's, and both are lowercased so the comparisons below
    // can use plain lowercase words.
    auto lies = [&](std::string_view k) {
        auto w = wert(geraet, k);
        return klein(w.empty() ? wert(knoten, k) : w);
    };
    const auto api = lies("device.api");
    const auto bus = lies("device.bus");
    const auto form = lies("device.form-factor");

    if (bus == "bluetooth" || enthaelt(api, "bluez")) return "Bluetooth";
    if (bus == "usb") return "USB";
    if (bus == "firewire" || bus == "thunderbolt") return "Thunderbolt";
    // The order matters here: a screen output on a PCI card must be recognised before the PCI
    // test, or it would count as "Eingebaut". A USB device has already returned by now, even if
    // its name contains "hdmi".
    if (form == "tv" || istBildschirm(knoten, geraet)) return "Bildschirm";
    if (bus == "pci" || bus == "isa" || form == "internal") return "Eingebaut";
    // A node without any API is virtual if it has no card properties or says so itself; one that
    // names an API but matched nothing above falls through to "Sonstige".
    if (api.empty() && (geraet.empty() || wahr(knoten, "node.virtual"))) return "Virtuell";
    return "Sonstige";
}

std::string appId(const Eigenschaften& knoten, const Eigenschaften& client) {
    // The property decides before the source does: a portal id on the client beats an
    // application.id on the node.
    for (std::string_view k : {"pipewire.access.portal.app_id", "application.id"}) {
        auto w = wert(knoten, k);
        if (w.empty()) w = wert(client, k);
        if (w.empty()) continue;
        constexpr std::string_view endung = ".desktop";
        // The strict size comparison leaves a value that is just ".desktop" as it is, so the
        // result can't become empty here.
        if (w.size() > endung.size() && w.ends_with(endung)) w.resize(w.size() - endung.size());
        return w;
    }
    return {};
}

std::string programmId(const Eigenschaften& knoten, const Eigenschaften& client) {
    if (auto w = appId(knoten, client); !w.empty()) return w;
    auto w = wert(knoten, "application.process.binary");
    if (w.empty()) w = wert(client, "application.process.binary");
    return w;
}

AudioKlient klient(std::uint64_t schluessel, const Eigenschaften& client) {
    AudioKlient k;
    k.schluessel = schluessel;
    // The process id the client gives; the socket's peer only when it gives
    // none (a Pulse client's peer is the Pulse server).
    for (std::string_view schl : {"application.process.id", "pipewire.sec.pid"}) {
        std::int64_t pid = 0;
        const auto w = wert(client, schl);
        auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), pid);
        // The upper bound, 1073741824, keeps the value within std::int32_t for the cast. A value
        // that fails the test lets the loop try the next property; if both fail, k.pid keeps its
        // default.
        if (ec == std::errc() && pid > 0 && pid < 0x40000000) {
            k.pid = std::int32_t(pid);
            break;
        }
    }
    // Empty node properties make appId look at the client alone.
    k.appId = appId({}, client);
    k.binaer = wert(client, "application.process.binary");
    k.name = wert(client, "application.name");
    return k;
}

bool istEigenerName(std::string_view knotenName) {
    // The second test also accepts names without the space that wegPraefix ends with.
    return knotenName.starts_with(wegPraefix) || knotenName.starts_with("Pelinklang");
}

bool istEigenerWeg(const Eigenschaften& knoten) {
    // Any non-empty value of the mark is enough; its content isn't read.
    return !wert(knoten, wegMarke).empty() || istEigenerName(wert(knoten, "node.name"));
}

bool istPlatzhalter(std::string_view knotenName) {
    return knotenName == "auto_null" || knotenName == "auto_null.monitor";
}

bool istGeraet(const Eigenschaften& knoten) {
    const auto klasse = wert(knoten, "media.class");
    if (klasse != "Audio/Sink" && klasse != "Audio/Source" && klasse != "Audio/Duplex" &&
        klasse != "Audio/Source/Virtual")
        return false;
    if (istEigenerWeg(knoten) || istPlatzhalter(wert(knoten, "node.name"))) return false;
    if (wahr(knoten, "node.hidden") || klein(wert(knoten, "device.class")) == "monitor") return false;
    if (wert(knoten, "node.name").ends_with(".monitor")) return false;
    return true;
}

bool istWiedergabe(const Eigenschaften& knoten) {
    return wert(knoten, "media.class") == "Stream/Output/Audio" && !istEigenerWeg(knoten);
}

bool istAufnahme(const Eigenschaften& knoten) {
    return wert(knoten, "media.class") == "Stream/Input/Audio" && !istEigenerWeg(knoten) &&
           !wahr(knoten, "stream.capture.sink") && !wahr(knoten, "stream.monitor");
}

bool anrufRolle(const Eigenschaften& knoten) {
    // Keeps devices and this program's own streams out, even when they carry a call role.
    if (!istWiedergabe(knoten) && !istAufnahme(knoten)) return false;
    const auto rolle = klein(wert(knoten, "media.role"));
    return rolle == "communication" || rolle == "phone";
}

float nutzerZuLinear(float w) {
    // Clamping first limits the result to 0…1, so no input can amplify. The cube then turns 0.5
    // into 0.125.
    w = std::clamp(w, 0.0f, 1.0f);
    return w * w * w;
}

float linearZuNutzer(float w) {
    // The inverse of the cube: 0.125 gives 0.5. There is no upper limit here, so 8 gives 2.
    return w <= 0.0f ? 0.0f : std::cbrt(w);
}

std::vector<std::string> zusatzOhneDoppelte(const std::string& ausgabe,
                                            const std::vector<std::string>& zusatz) {
    // Keeps the order of first appearance: with main device "a", the list "b", "a", "", "b", "c"
    // becomes "b", "c".
    std::vector<std::string> ergebnis;
    for (const auto& u : zusatz)
        if (!u.empty() && u != ausgabe && std::find(ergebnis.begin(), ergebnis.end(), u) == ergebnis.end())
            ergebnis.push_back(u);
    return ergebnis;
}

bool zielVerwaist(std::string_view ziel, std::string_view marke,
                  const std::function<bool(std::string_view)>& knotenDa,
                  const std::function<bool(std::int64_t)>& prozessLebt) {
    // A mark that isn't a positive number counts as stale without asking prozessLebt. A mark of a
    // living process doesn't settle it: the target is still checked below.
    if (!marke.empty()) {
        std::int64_t pid = 0;
        auto [p, ec] = std::from_chars(marke.data(), marke.data() + marke.size(), pid);
        if (ec != std::errc() || pid <= 0 || !prozessLebt(pid)) return true;
    }
    // Without a stale mark, only targets with the route prefix can be orphaned, so a missing
    // hardware device doesn't make its target stale.
    return ziel.starts_with(wegPraefix) && !knotenDa(ziel);
}

std::string nameAusJson(std::string_view json) {
    // The last argument turns off exceptions: malformed text yields a discarded value, which the
    // next line turns into an empty name.
    auto j = nlohmann::json::parse(json, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return {};
    auto it = j.find("name");
    if (it == j.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

std::string jsonMitName(std::string_view name) {
    // The inner pair makes this an object rather than an array, and dump escapes quotes and
    // backslashes in the name.
    return nlohmann::json{{"name", std::string(name)}}.dump();
}

std::string gedaechtnisSchluessel(const Eigenschaften& knoten) {
    const auto klasse = wert(knoten, "media.class");
    constexpr std::string_view strom = "Stream/";
    if (!klasse.starts_with(strom)) return {};
    // Uses find instead of wert, so a property that is present but empty still ends the search. A
    // "Stream/Output/Audio" node whose first listed property is application.name "Foo" gives
    // "Output/Audio:application.name:Foo".
    for (const char* k : {"media.role", "application.id", "application.name", "media.name", "node.name"}) {
        auto it = knoten.find(k);
        if (it != knoten.end()) return klasse.substr(strom.size()) + ":" + k + ":" + it->second;
    }
    return {};
}

std::map<std::string, std::string> gedaechtnisZiele(std::string_view text) {
    // The key file escapes a value's \, \s, \n, \t, \r; WirePlumber's keys
    // carry their own: \s for a space, \e for "=", \o and \c for brackets.
    auto entschluessle = [](std::string_view roh) {
        std::string aus;
        for (std::size_t i = 0; i < roh.size(); ++i) {
            // A backslash at the very end has nothing to escape and is kept. Otherwise ++i below
            // consumes the escaped character, so each escape is decoded exactly once.
            if (roh[i] != '\\' || i + 1 == roh.size()) {
                aus += roh[i];
                continue;
            }
            switch (roh[++i]) {
            case 's':
                aus += ' ';
                break;
            case 'n':
                aus += '\n';
                break;
            case 't':
                aus += '\t';
                break;
            case 'r':
                aus += '\r';
                break;
            case 'e':
                aus += '=';
                break;
            case 'o':
                aus += '[';
                break;
            case 'c':
                aus += ']';
                break;
            default:
                aus += roh[i];
            }
        }
        return aus;
    };
    auto ohneRand = [](std::string_view z) {
        while (!z.empty() && (z.front() == ' ' || z.front() == '\t'))
            z.remove_prefix(1);
        while (!z.empty() && (z.back() == ' ' || z.back() == '\t' || z.back() == '\r'))
            z.remove_suffix(1);
        return z;
    };
    constexpr std::string_view endung = ":target";
    std::map<std::string, std::string> ziele;
    bool inGruppe = false;
    while (!text.empty()) {
        // Without a further newline, find returns npos and the minimum gives the rest of the text;
        // the second minimum then keeps remove_prefix within bounds and empties the text, which
        // ends the loop.
        const auto ende = std::min(text.find('\n'), text.size());
        const auto zeile = ohneRand(text.substr(0, ende));
        text.remove_prefix(std::min(ende + 1, text.size()));
        if (zeile.empty() || zeile.front() == '#') continue;
        if (zeile.front() == '[') {
            // Any other group header switches this off again, so keys of other groups are ignored.
            inGruppe = zeile == "[restore-stream]";
            continue;
        }
        // The split happens on the raw line, before decoding, so an "=" written as \e inside the
        // key can't be taken for the separator. Further "=" signs stay in the value.
        const auto gleich = zeile.find('=');
        if (!inGruppe || gleich == std::string_view::npos) continue;
        auto schluessel = entschluessle(ohneRand(zeile.substr(0, gleich)));
        if (!schluessel.ends_with(endung)) continue;
        // Cutting the suffix leaves the form gedaechtnisSchluessel builds:
        // "Output/Audio:application.name:Foo:target" becomes "Output/Audio:application.name:Foo".
        schluessel.resize(schluessel.size() - endung.size());
        auto ziel = entschluessle(ohneRand(zeile.substr(gleich + 1)));
        // A repeated key takes the last non-empty target; an empty one neither adds nor clears an
        // entry.
        if (!ziel.empty()) ziele[std::move(schluessel)] = std::move(ziel);
    }
    return ziele;
}

} // namespace AudioZuordnung
