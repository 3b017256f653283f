/*
 * Checks the two widgets that show an output zone, the large card and the small capsule, against a
 * simulated stage. Zones are computed from the controller by BuehneTeile::zonen and handed to a
 * widget; drops, clicks and menu actions then go back through the controller, where the tests read
 * the stored output. The drop rules run as a parameterised suite over both widgets, while
 * selection, bubbles, labels and the menu are tested on the widget that has them. A zone list is a
 * snapshot, so tests fetch a new one when they need the effect of a changed setting.
 */
#include "BuehneStand.h"

#include "main/buehne/Blase.h"
#include "main/buehne/BuehneTeile.h"
#include "main/buehne/ZoneAnsicht.h"
#include "main/buehne/ZonenKapsel.h"

#include <QMenu>
#include <gtest/gtest.h>

namespace {

// Returns a reference into the given list. When the list is a temporary, the reference is valid
// only until the end of the full expression, so pass it straight on and do not store it. An
// unknown id yields an empty zone.
const ZoneDaten& zoneMit(const std::vector<ZoneDaten>& zonen, const std::string& id) {
    for (const auto& z : zonen)
        if (z.id == id) return z;
    static ZoneDaten leer;
    return leer;
}

// The drop rule is the same on a card and on a capsule: run it on both.
struct Ziel {
    const char* name;
    std::function<std::unique_ptr<QWidget>(BuehneStand&, const ZoneDaten&)> bauen;
};

const Ziel ziele[] = {
    {"Karte",
     [](BuehneStand& st, const ZoneDaten& z) -> std::unique_ptr<QWidget> {
         // Static because the binding refers to this variable and the card outlives the lambda
         // call; a plain local would leave the binding dangling. All cards built here share this
         // selection.
         static std::optional<std::string> auswahl;
         return std::make_unique<ZoneAnsicht>(st.u, z, SBindung<std::optional<std::string>>::auf(auswahl));
     }},
    {"Kapsel",
     [](BuehneStand& st, const ZoneDaten& z) -> std::unique_ptr<QWidget> {
         return std::make_unique<ZonenKapsel>(*st.regie, z, false, [] {});
     }},
};

class Ablage : public ::testing::TestWithParam<Ziel> {};

TEST_P(Ablage, ZoneWirdAusgabeStandardLoeschtSie) {
    BuehneStand st;
    st.programm("org.musik", "Musik");
    st.laufe(1.5);
    st.regie->gruppeAnlegen("Party", {"lautsprecher", "boxen"});
    // A group's zone id is its stored id behind the prefix "gruppe:", and the same string is what
    // a drop stores as the program's output.
    const std::string gruppe = "gruppe:" + st.regie->speicher().gruppen.front().id;
    struct F {
        std::string zone;
        std::optional<std::string> gespeichert;
    };
    // The rows build on each other, since the program keeps its output from one row to the next.
    // "lautsprecher" is the default zone and follows "boxen", so the expected nullopt shows that a
    // stored value is really cleared and was not just missing from the start.
    const std::vector<F> faelle = {
        {"boxen", std::string("boxen")}, {gruppe, gruppe},
        {"boxen", std::string("boxen")}, // the same zone again: the same value
        {"lautsprecher", std::nullopt},  {"kopfhoerer", std::string("kopfhoerer")},
    };
    for (const auto& f : faelle) {
        auto w = GetParam().bauen(st, zoneMit(BuehneTeile::zonen(*st.regie), f.zone));
        EXPECT_TRUE(ablegen(*w, "org.musik")) << f.zone;
        EXPECT_EQ(st.s("org.musik").ausgabeUID, f.gespeichert) << f.zone;
    }
}

TEST_P(Ablage, OhneTextAbgelehntNurDasErsteZaehlt) {
    BuehneStand st;
    st.programm("org.eins", "Eins");
    st.programm("org.zwei", "Zwei");
    st.laufe(1.5);
    auto w = GetParam().bauen(st, zoneMit(BuehneTeile::zonen(*st.regie), "boxen"));
    // Refused drops must not cause a save, so the counter is compared before and after them.
    const int vorher = st.gesichert;
    EXPECT_FALSE(ablegen(*w, {}, true, false));
    EXPECT_FALSE(ablegen(*w, ""));
    EXPECT_EQ(st.gesichert, vorher);
    // The text may hold several ids, one per line, but only the first line is used: org.eins moves
    // and org.zwei keeps no stored output.
    EXPECT_TRUE(ablegen(*w, "org.eins\norg.zwei"));
    EXPECT_EQ(st.s("org.eins").ausgabeUID, "boxen");
    EXPECT_EQ(st.s("org.zwei").ausgabeUID, std::nullopt);
}

// Only programs of the visible list can be dropped: a web link, a file name
// or the id of a program that is not shown is refused and stores nothing.
TEST_P(Ablage, FremderTextWirdAbgelehnt) {
    BuehneStand st;
    st.programm("org.eins", "Eins");
    st.laufe(1.5);
    auto w = GetParam().bauen(st, zoneMit(BuehneTeile::zonen(*st.regie), "boxen"));
    const int vorher = st.gesichert;
    const auto gespeichert = st.regie->speicher().programme;
    // The last two entries are near misses. " org.eins" fails because the id is compared without
    // trimming, and "org.zwei\norg.eins" fails because its first line names a program that is not
    // shown; the valid second line does not rescue it.
    for (const char* text : {"https://example.org/lied.mp3", "/home/ich/Musik/lied.flac", "irgendein Text",
                             "org.nicht.da", " org.eins", "org.zwei\norg.eins"}) {
        EXPECT_FALSE(ablegen(*w, QString::fromUtf8(text))) << text;
        // ziel() is not part of QWidget, so the concrete type is looked up; in each run one of the
        // two casts matches. A refused text must not leave the drop highlight on.
        if (auto* k = dynamic_cast<ZonenKapsel*>(w.get())) {
            EXPECT_FALSE(k->ziel()) << text;
        }
        if (auto* k = dynamic_cast<ZoneAnsicht*>(w.get())) {
            EXPECT_FALSE(k->ziel()) << text;
        }
    }
    EXPECT_EQ(st.gesichert, vorher);
    EXPECT_EQ(st.regie->speicher().programme, gespeichert);
    // The same widget still takes a valid id, so the refusals above came from the text and not
    // from a widget that accepts nothing.
    EXPECT_TRUE(ablegen(*w, "org.eins"));
    EXPECT_EQ(st.s("org.eins").ausgabeUID, "boxen");
}

INSTANTIATE_TEST_SUITE_P(KarteUndKapsel, Ablage, ::testing::ValuesIn(ziele),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ZoneAnsicht, ZielFolgtDemSchwebenUndDemFallen) {
    BuehneStand st;
    std::optional<std::string> auswahl;
    st.programm("org.musik", "Musik");
    st.laufe(1.5);
    ZoneAnsicht k(st.u, zoneMit(BuehneTeile::zonen(*st.regie), "boxen"),
                  SBindung<std::optional<std::string>>::auf(auswahl));
    // With false the drag only hovers and is not released, which leaves the highlight on. Leaving
    // and dropping are the two ways to end it, and both must switch it off.
    ablegen(k, "org.musik", false);
    EXPECT_TRUE(k.ziel());
    verlassen(k);
    EXPECT_FALSE(k.ziel());
    ablegen(k, "org.musik");
    EXPECT_FALSE(k.ziel());
}

TEST(ZoneAnsicht, KopfUndHinweis) {
    BuehneStand st;
    st.regie->gruppeAnlegen("Party", {"lautsprecher", "boxen"});
    std::optional<std::string> auswahl;
    const auto zonen = BuehneTeile::zonen(*st.regie);
    // A zone with neither device nor title has no name to show, so its heading falls back to a
    // dash. No program is running here, so every card must show the hint.
    ZoneDaten ohne;
    ohne.id = "unbekannt";
    struct F {
        ZoneDaten zone;
        QString name;
        bool standard;
    };
    const std::vector<F> faelle = {
        {zonen[0], "Lautsprecher", true},
        {zoneMit(zonen, "boxen"), "Studio Boxen", false},
        {zonen.back(), "Party", false},
        {ohne, "—", false},
    };
    for (const auto& f : faelle) {
        ZoneAnsicht k(st.u, f.zone, SBindung<std::optional<std::string>>::auf(auswahl));
        EXPECT_EQ(k.nameText(), f.name);
        EXPECT_EQ(k.standardSichtbar(), f.standard) << f.name.toStdString();
        EXPECT_TRUE(k.hinweisSichtbar());
    }
}

TEST(ZoneAnsicht, TippenWaehltUndAbwaehlt) {
    BuehneStand st;
    st.programm("org.eins", "Eins");
    st.programm("org.zwei", "Zwei");
    st.laufe(1.5);
    std::optional<std::string> auswahl;
    ZoneAnsicht k(st.u, BuehneTeile::zonen(*st.regie).front(),
                  SBindung<std::optional<std::string>>::auf(auswahl));
    k.resize(540, k.heightForWidth(540));
    k.show();
    ASSERT_EQ(k.blasen().size(), 2u);
    EXPECT_FALSE(k.hinweisSichtbar());
    Blase& eins = *k.blasen()[0];
    Blase& zwei = *k.blasen()[1];
    // The selection goes from none to org.eins, then to org.zwei, which replaces it, and a second
    // tap on org.zwei clears it to nullopt. The references to both bubbles are used throughout, so
    // a selection change must not rebuild them.
    klick(eins, eins.mitte());
    EXPECT_EQ(auswahl, "org.eins");
    klick(zwei, zwei.mitte());
    EXPECT_EQ(auswahl, "org.zwei");
    klick(zwei, zwei.mitte());
    EXPECT_EQ(auswahl, std::nullopt);
}

TEST(ZoneAnsicht, BlasenBleibenBeimDrehenBestehen) {
    BuehneStand st;
    st.programm("org.eins", "Eins");
    st.laufe(1.5);
    std::optional<std::string> auswahl;
    ZoneAnsicht k(st.u, BuehneTeile::zonen(*st.regie).front(),
                  SBindung<std::optional<std::string>>::auf(auswahl));
    // The pointer is compared, not the content: an update with the same program must reuse its
    // bubble. Replacing the widget would break off a mouse gesture still running on it.
    Blase* vorher = k.blasen().front();
    st.regie->aendere("org.eins", [](SEinstellung& e) { e.lautstaerke = 0.2f; });
    k.setzeZone(BuehneTeile::zonen(*st.regie).front());
    EXPECT_EQ(k.blasen().front(), vorher);
}

TEST(ZonenKapsel, InhaltUndMenue) {
    BuehneStand st;
    st.programm("org.eins", "Eins");
    st.laufe(1.5);
    st.regie->gruppeAnlegen("Party", {"lautsprecher", "boxen"});
    const auto zonen = BuehneTeile::zonen(*st.regie);
    int getippt = 0;
    ZonenKapsel standard(*st.regie, zonen.front(), true, [&] { ++getippt; });
    EXPECT_EQ(standard.titelText(), "Lautsprecher");
    EXPECT_EQ(standard.zahlText(), "1");
    klick(standard, standard.rect().center());
    EXPECT_EQ(getippt, 1);
    QMenu leer;
    standard.menue(leer);
    EXPECT_TRUE(leer.isEmpty());

    // Without programs the count is an empty text, not "0".
    ZonenKapsel boxen(*st.regie, zonen[1], false, [] {});
    EXPECT_EQ(boxen.zahlText(), "");

    // The program is moved into the group first, so that dissolving the group has something to
    // undo. Afterwards the group is gone and the program's output is back to nullopt, rather than
    // still naming a group that no longer exists.
    st.regie->aendere("org.eins", [&](SEinstellung& e) { e.ausgabeUID = zonen.back().id; });
    ZonenKapsel gruppe(*st.regie, zonen.back(), false, [] {});
    QMenu m;
    gruppe.menue(m);
    ASSERT_EQ(m.actions().size(), 1);
    EXPECT_EQ(m.actions()[0]->text(), "Gruppe auflösen");
    m.actions()[0]->trigger();
    EXPECT_TRUE(st.regie->speicher().gruppen.empty());
    EXPECT_EQ(st.s("org.eins").ausgabeUID, std::nullopt);
}

TEST(ZonenKapsel, Bilder) {
    BuehneStand st;
    st.programm("org.eins", "Eins");
    st.laufe(1.5);
    const auto zonen = BuehneTeile::zonen(*st.regie);
    ZonenKapsel an(*st.regie, zonen.front(), true, [] {});
    an.resize(an.sizeHint());
    EXPECT_GT(gezeichnetePixel(rendere(an, "kapsel-gewaehlt")), 500);
    ZonenKapsel aus(*st.regie, zonen[2], false, [] {});
    aus.resize(aus.sizeHint());
    // Hovering without a release keeps the highlight on while the capsule is painted. The pixel
    // counts are lower bounds, so they notice a blank picture but not a wrong one.
    ablegen(aus, "org.eins", false);
    EXPECT_TRUE(aus.ziel());
    EXPECT_GT(gezeichnetePixel(rendere(aus, "kapsel-ziel")), 300);
}

} // namespace
