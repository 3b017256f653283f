/*
 * Tests the plain data side of the zones: how a list of devices, groups and running programs is
 * sorted into zones, and what a single zone reports about itself. Aufbau holds a small changeable
 * setup and turns it into the input of zonenListe; each table row alters that setup and compares
 * the result in a short text form. No widgets or audio system are involved, since the lookups are
 * answered by lambdas over the setup's own fields. The remaining tests cover zone fields, names
 * and symbols, the value a drop stores, and the choice of the current zone.
 */
#include "main/buehne/ZoneDaten.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

SGeraet geraet(std::string uid, std::string name, std::string art = "Eingebaut") {
    SGeraet g;
    g.uid = std::move(uid);
    g.name = std::move(name);
    g.ausgang = true;
    g.art = std::move(art);
    return g;
}

SProgramm programm(std::string id, bool laeuft = true) {
    SProgramm p;
    p.id = id;
    p.name = id;
    // One empty process is enough to make the program count as running here; without it the list
    // of processes stays empty.
    if (laeuft) p.prozesse.push_back({});
    return p;
}

// A small setup: the built-in speaker is the default, a USB box, a virtual
// cable, and whatever the case stores.
struct Aufbau {
    std::vector<SGeraet> ausgaenge{geraet("spk", "Lautsprecher"), geraet("usb", "Boxen", "USB"),
                                   geraet("virt", "Kabel", "Virtuell")};
    std::string standard = "spk";
    std::vector<SGruppe> gruppen;
    std::vector<SProgramm> sichtbar{programm("a"), programm("b"), programm("c")};
    // Maps a program id to its stored output. A program without an entry follows the default
    // output.
    std::map<std::string, std::string> ausgabe;

    std::vector<ZoneDaten> zonen() const {
        ZonenEingabe e;
        e.sichtbar = sichtbar;
        // Both lambdas capture this and read the setup's fields when they are called, so the input
        // must not be used after the Aufbau is gone. Here it is used up inside this call.
        e.ausgabe = [this](const std::string& id) -> std::optional<std::string> {
            auto it = ausgabe.find(id);
            return it == ausgabe.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        e.gruppen = gruppen;
        e.standardAusgang = standard;
        e.ausgaenge = ausgaenge;
        // An unknown uid gives nullopt. This is how a row can store an output such as "weg" that
        // is not connected.
        e.geraet = [this](const std::string& uid) -> std::optional<SGeraet> {
            for (const auto& g : ausgaenge)
                if (g.uid == uid) return g;
            return std::nullopt;
        };
        return zonenListe(e);
    }
};

// Zone ids with their programs, "id:a,b".
std::vector<std::string> bild(const std::vector<ZoneDaten>& zonen) {
    std::vector<std::string> r;
    for (const auto& z : zonen) {
        std::string s = z.id + ":";
        for (size_t i = 0; i < z.programme.size(); ++i)
            s += (i ? "," : "") + z.programme[i].id;
        r.push_back(s);
    }
    return r;
}

struct Fall {
    const char* name;
    std::function<void(Aufbau&)> vorbereiten;
    std::vector<std::string> erwartet;
};

// Together the rows fix the order: the default zone comes first, then the other devices in list
// order, then the groups. A virtual device appears only when a program uses it, while other
// devices appear even when empty. Outputs that cannot be resolved, whether a missing device or a
// deleted group, count as the default, so no program drops out of the list.
const std::vector<Fall> faelle = {
    {"nur Standard", [](Aufbau& a) { a.ausgaenge = {geraet("spk", "Lautsprecher")}; }, {"spk:a,b,c"}},
    {"Standard zuerst, auch wenn spaeter gelistet",
     [](Aufbau& a) { a.standard = "usb"; },
     {"usb:a,b,c", "spk:"}},
    {"virtuell ohne Programm fehlt", [](Aufbau&) {}, {"spk:a,b,c", "usb:"}},
    {"virtuell mit Programm in Listenfolge",
     [](Aufbau& a) { a.ausgabe["b"] = "virt"; },
     {"spk:a,c", "usb:", "virt:b"}},
    {"nicht verbundenes Geraet faellt auf Standard",
     [](Aufbau& a) { a.ausgabe["a"] = "weg"; },
     {"spk:a,b,c", "usb:"}},
    {"Gruppe nach den Geraeten",
     [](Aufbau& a) {
         // The group is stored as "g1" but its zone is called "gruppe:g1", so the text form has
         // two colons: "gruppe:g1:c".
         a.gruppen = {{"g1", "Party", {"spk", "usb"}}};
         a.ausgabe["c"] = "gruppe:g1";
         a.ausgabe["a"] = "usb";
     },
     {"spk:b", "usb:a", "gruppe:g1:c"}},
    {"geloeschte Gruppe faellt auf Standard",
     [](Aufbau& a) { a.ausgabe["c"] = "gruppe:g1"; },
     {"spk:a,b,c", "usb:"}},
    {"unbekannter Standard bleibt erste Zone",
     [](Aufbau& a) { a.standard = "fort"; },
     {"fort:a,b,c", "spk:", "usb:"}},
    {"sichtbare Reihenfolge bleibt",
     [](Aufbau& a) {
         // The ids run backwards on purpose. The setup's map would yield x before z, so "usb:z,x"
         // shows that the order comes from the visible list. y has no process and is still listed
         // under the default.
         a.sichtbar = {programm("z"), programm("y", false), programm("x")};
         a.ausgabe["z"] = "usb";
         a.ausgabe["x"] = "usb";
     },
     {"spk:y", "usb:z,x"}},
};

class ZonenFaelle : public ::testing::TestWithParam<Fall> {};

TEST_P(ZonenFaelle, Liste) {
    Aufbau a;
    GetParam().vorbereiten(a);
    EXPECT_EQ(bild(a.zonen()), GetParam().erwartet);
}

INSTANTIATE_TEST_SUITE_P(Tabelle, ZonenFaelle, ::testing::ValuesIn(faelle), [](const auto& info) {
    // Test names may hold only letters, digits and underscores, so "nur Standard" becomes
    // "nur_Standard"; row names must stay distinct after this. The cast to unsigned char is needed
    // because isalnum is undefined for negative char values.
    std::string n = info.param.name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});

TEST(ZoneDaten, FelderDerGeraeteUndGruppenZonen) {
    Aufbau a;
    a.gruppen = {{"g1", "Party", {"spk", "usb"}}};
    const auto z = a.zonen();
    // The zones are spk, usb and the group. The unused virtual cable is left out, whereas the
    // group is listed although no program plays to it.
    ASSERT_EQ(z.size(), 3u);
    EXPECT_TRUE(z[0].istStandard);
    ASSERT_TRUE(z[0].geraet);
    EXPECT_EQ(z[0].geraet->name, "Lautsprecher");
    EXPECT_FALSE(z[0].titel || z[0].symbol || z[0].gruppeID);
    EXPECT_FALSE(z[1].istStandard);
    EXPECT_EQ(z[2].titel, "Party");
    EXPECT_EQ(z[2].symbol, "rectangle.3.group.fill");
    EXPECT_EQ(z[2].gruppeID, "g1");
    EXPECT_FALSE(z[2].geraet);
    EXPECT_FALSE(z[2].istStandard);
}

TEST(ZoneDaten, SymbolNameUndAblage) {
    struct F {
        ZoneDaten zone;
        std::string symbol, name;
        std::optional<std::string> ablage;
    };
    // This zone has neither device nor title, so symbol and name fall back to fixed values, yet
    // its id can still be stored by a drop. Only the default zone gives nullopt: a program dropped
    // there follows the default instead of being tied to that device.
    ZoneDaten ohne;
    ohne.id = "x";
    ZoneDaten standard;
    standard.id = "spk";
    standard.istStandard = true;
    standard.geraet = geraet("spk", "Lautsprecher");
    ZoneDaten bt;
    bt.id = "bt";
    bt.geraet = geraet("bt", "Kopfhörer", "Bluetooth");
    ZoneDaten gruppe;
    gruppe.id = "gruppe:g";
    gruppe.titel = "Party";
    gruppe.symbol = "rectangle.3.group.fill";
    gruppe.gruppeID = "g";
    const std::vector<F> faelle = {
        {ohne, "speaker.wave.2", "—", std::string("x")},
        {standard, "speaker.wave.2", "Lautsprecher", std::nullopt},
        {bt, "headphones", "Kopfhörer", std::string("bt")},
        {gruppe, "rectangle.3.group.fill", "Party", std::string("gruppe:g")},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(f.zone.symbolName(), f.symbol) << f.zone.id;
        EXPECT_EQ(f.zone.name(), f.name) << f.zone.id;
        EXPECT_EQ(f.zone.ausgabeFuerAblage(), f.ablage) << f.zone.id;
    }
}

TEST(ZoneDaten, AktuelleZone) {
    Aufbau a;
    a.standard = "usb";
    const auto z = a.zonen(); // usb, spk
    EXPECT_EQ(aktuelleZone(z, std::nullopt)->id, "usb");
    EXPECT_EQ(aktuelleZone(z, std::string("spk"))->id, "spk");
    // An output that has no zone falls back to the default zone, just as no stored output does.
    EXPECT_EQ(aktuelleZone(z, std::string("abgesteckt"))->id, "usb");
    EXPECT_EQ(aktuelleZone({}, std::string("spk")), nullptr);
    // With no zone marked as default, the first one is taken; only an empty list gives nullptr.
    std::vector<ZoneDaten> ohneStandard(1);
    ohneStandard[0].id = "q";
    EXPECT_EQ(aktuelleZone(ohneStandard, std::nullopt)->id, "q");
}

} // namespace
