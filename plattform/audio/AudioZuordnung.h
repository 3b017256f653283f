#pragma once

#include "plattform/audio/AudioSystem.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Pure rules that turn what the audio server says about an object into what
// AudioSystem reports. Kept apart from the PipeWire code so they are tested
// without a server.
namespace AudioZuordnung {

using Eigenschaften = std::map<std::string, std::string, std::less<>>;

// The kind word of a device from its node and device properties
// (device.api, device.bus, device.form-factor, names).
std::string art(const Eigenschaften& knoten, const Eigenschaften& geraet);

// The form factor of a device as the audio server words it ("internal",
// "headset", "headphone", "speaker", "tv", …): the card's device.form-factor,
// else the node's, else read from the card's icon name; empty when unknown.
std::string bauform(const Eigenschaften& knoten, const Eigenschaften& geraet);

// The card a device node belongs to: its device.id, else its ALSA card, else
// its bus path or Bluetooth address; empty when it names none.
std::string karte(const Eigenschaften& knoten);

// One device node as the pairing sees it.
struct GeraeteKnoten {
    std::uint32_t id = 0;
    const Eigenschaften* props = nullptr;
    // The properties of the card (the device object) it belongs to; none when
    // it has no card.
    const Eigenschaften* karte = nullptr;
    // Channels whose volume is known; 0 when unknown (audio.channels then).
    std::uint32_t kanaele = 0;
};
// A card's output and its microphone are separate nodes; the user sees one
// device with both sides. Pairs each card's first input with its first
// output that is not a screen's (HDMI, DisplayPort); the result maps input
// node ids to output node ids. Nodes of no card stay unpaired.
std::map<std::uint32_t, std::uint32_t> mikrofonPaare(const std::vector<GeraeteKnoten>& knoten);

// Which sides a device node has, by its media.class.
bool hatAusgang(const Eigenschaften& knoten);
bool hatEingang(const Eigenschaften& knoten);

// The devices the user sees, in the nodes' order: one per device node named
// by its node.name, except a microphone paired with its card's output, which
// gives that output its input side. `graphRate` stands in for a node that
// tells no rate of its own.
std::vector<AudioGeraet> geraete(const std::vector<GeraeteKnoten>& knoten, double graphRate);
// The node that carries one side of the device `uid`: the node of that name,
// for the input side of a paired output its card's microphone. 0 when no
// device node has that name. Whether the node has the side is for the caller
// to check.
std::uint32_t seitenKnoten(const std::vector<GeraeteKnoten>& knoten, const std::string& uid,
                           AudioRichtung richtung);
// The device a node is shown as: a paired microphone as its card's output,
// every other device node as itself; empty when no device node has the name.
std::string geraetVonKnoten(const std::vector<GeraeteKnoten>& knoten, const std::string& knotenName);

// Application id of a stream: the Flatpak id, else the desktop-file id, else
// the binary's name; empty when none is known.
std::string programmId(const Eigenschaften& knoten, const Eigenschaften& client);
// The Flatpak or desktop-file id alone; empty when neither is known.
std::string appId(const Eigenschaften& knoten, const Eigenschaften& client);
// A client of the server as AudioSystem::klienten reports it.
AudioKlient klient(std::uint64_t schluessel, const Eigenschaften& client);

// Whether a node is a device the user can choose (sinks, sources, duplex),
// leaving out monitors and the program's own route nodes.
bool istGeraet(const Eigenschaften& knoten);
// Whether a node is an application's playback stream.
bool istWiedergabe(const Eigenschaften& knoten);
// Whether a node records from a microphone or other input (not a monitor of an output).
bool istAufnahme(const Eigenschaften& knoten);
// Whether a node is an application's stream, playing or recording, whose
// media.role says it carries a call ("Communication", "Phone"; the Pulse
// server turns a client's "phone" into "Communication").
bool anrufRolle(const Eigenschaften& knoten);
// Whether a node belongs to a route of this program.
bool istEigenerWeg(const Eigenschaften& knoten);
// Whether a node is the stand-in sink the Pulse server keeps while there is no
// other sink. It goes as soon as any sink appears, a route's own included, so
// a route to it would end the moment it starts.
bool istPlatzhalter(std::string_view knotenName);
// A node name of one of our routes.
bool istEigenerName(std::string_view knotenName);

// Prefix of every object a route makes.
inline constexpr std::string_view wegPraefix = "Pelinklang ";
// Property that marks a route's nodes.
inline constexpr std::string_view wegMarke = "kalvero.weg";

// Whether the target keys a stream carries in the default metadata were left
// behind by a route of a program that is gone: `ziel` is its target.object,
// `marke` its wegMarke key (the pid of the program that wrote it; empty when
// none). Stale are a mark of a process that no longer runs, and a target that
// names a route node that no longer exists.
bool zielVerwaist(std::string_view ziel, std::string_view marke,
                  const std::function<bool(std::string_view)>& knotenDa,
                  const std::function<bool(std::int64_t)>& prozessLebt);

// WirePlumber's stream memory (its restore-stream state): every write to a
// stream's target keys in the default metadata is remembered under the
// stream's first property of media.role, application.id, application.name,
// media.name and node.name, as "<class>:<property>:<value>", and sends every
// later stream with that key to the same node. The key a stream is
// remembered by; empty for a node that is not a stream or names none.
std::string gedaechtnisSchluessel(const Eigenschaften& knoten);
// The remembered targets (key to node name) from the state file's text:
// "<key>:target=<node name>" lines, with the key file's escapes undone.
std::map<std::string, std::string> gedaechtnisZiele(std::string_view dateiText);

// Channel volumes: user scale (0…1, cube root) to linear amplitude and back.
float nutzerZuLinear(float wert);
float linearZuNutzer(float wert);

// The further devices of a route without the main device and without repeats.
std::vector<std::string> zusatzOhneDoppelte(const std::string& ausgabe,
                                            const std::vector<std::string>& zusatz);

// Reads the "name" of a default-device value such as {"name":"alsa_output.x"};
// empty when there is none.
std::string nameAusJson(std::string_view json);
// The JSON value that names a device for the default metadata.
std::string jsonMitName(std::string_view name);

} // namespace AudioZuordnung
