/*
 * Checks how an output device is sorted into a class from its name, its kind (art) and its shape
 * (bauform), and what is looked up by that class. Two tables of devices run through
 * SGeraetKlassen::von, each row on a fresh SGeraet, so no row depends on another. The rest pins
 * single values of the limits, the parsing of raw values and the icon name a device gives for
 * itself.
 */
#include "main/steuerung/SGeraetKlasse.h"
#include "main/steuerung/SGeraet.h"

#include <gtest/gtest.h>

// No row sets bauform, so kind and name decide alone. One kind can end in different classes:
// Bluetooth gives kopfhoererKlein for "AirPods Pro" but anlage for "JBL Flip 6".
TEST(SGeraetKlasse, Klassifiziert) {
    struct Fall {
        const char* name;
        const char* art;
        SGeraetKlasse erwartet;
    } faelle[] = {
        {"AirPods Pro", "Bluetooth", SGeraetKlasse::kopfhoererKlein},
        {"JBL Flip 6", "Bluetooth", SGeraetKlasse::anlage},
        {"Car Kit", "Bluetooth", SGeraetKlasse::kopfhoererKlein},
        {"MacBook Pro-Lautsprecher", "Eingebaut", SGeraetKlasse::laptop},
        {"Internal Speakers", "Eingebaut", SGeraetKlasse::laptop},
        {"Irgendwas", "Bildschirm", SGeraetKlasse::bildschirm},
        {"LG TV", "USB", SGeraetKlasse::bildschirm},
        {"Studio Monitors", "USB", SGeraetKlasse::bildschirm},
        {"Focusrite Scarlett", "USB", SGeraetKlasse::anlage},
    };
    for (auto f : faelle) {
        SGeraet g;
        g.name = f.name;
        g.art = f.art;
        g.ausgang = true;
        EXPECT_EQ(SGeraetKlassen::von(&g), f.erwartet) << f.name;
    }
    // A null device is accepted and lands in anlage.
    EXPECT_EQ(SGeraetKlassen::von(nullptr), SGeraetKlasse::anlage);
}

// What PipeWire says about the shape decides before the names do.
TEST(SGeraetKlasse, BauformVorNamen) {
    // "AirPods Pro" shows the precedence: with the shape "speaker" it is anlage, without a shape
    // it was kopfhoererKlein above. "internal" does not beat the kind "Bildschirm", though, so
    // HDMI on a built-in card stays a screen.
    struct Fall {
        const char* name;
        const char* art;
        const char* bauform;
        SGeraetKlasse erwartet;
    } faelle[] = {
        {"Built-in Audio Analog Stereo", "Eingebaut", "internal", SGeraetKlasse::laptop},
        {"Built-in Audio Analog Stereo", "Eingebaut", "", SGeraetKlasse::laptop},
        {"Built-in Audio Digital Stereo (HDMI)", "Bildschirm", "internal", SGeraetKlasse::bildschirm},
        {"GP104 High Definition Audio Controller Digital Stereo (HDMI)", "Bildschirm", "",
         SGeraetKlasse::bildschirm},
        {"Logitech USB Headset Analog Stereo", "USB", "headset", SGeraetKlasse::kopfhoererKlein},
        {"Sennheiser HD 600", "USB", "headphone", SGeraetKlasse::kopfhoererKlein},
        {"AirPods Pro", "Bluetooth", "speaker", SGeraetKlasse::anlage},
        {"LG TV", "Sonstige", "tv", SGeraetKlasse::bildschirm},
        {"Focusrite Scarlett 2i2", "USB", "", SGeraetKlasse::anlage},
    };
    for (auto f : faelle) {
        SGeraet g;
        g.name = f.name;
        g.art = f.art;
        g.bauform = f.bauform;
        g.ausgang = true;
        EXPECT_EQ(SGeraetKlassen::von(&g), f.erwartet) << f.name << " / " << f.bauform;
    }
}

TEST(SGeraetKlasse, TabelleUndNamen) {
    EXPECT_EQ(SGeraetKlassen::grenzen(SGeraetKlasse::laptop)[9], 6.0f);
    EXPECT_EQ(SGeraetKlassen::grenzen(SGeraetKlasse::kopfhoererKlein)[0], 2.0f);
    EXPECT_EQ(SGeraetKlassen::bassGrenze(SGeraetKlasse::anlage), 6.0f);
    EXPECT_TRUE(SGeraetKlassen::ersatzBass(SGeraetKlasse::bildschirm));
    EXPECT_FALSE(SGeraetKlassen::ersatzBass(SGeraetKlasse::anlage));
    EXPECT_EQ(SGeraetKlassen::name(SGeraetKlasse::anlage), "Anlage / große Kopfhörer");
    EXPECT_EQ(SGeraetKlassen::ausRawValue("laptop"), SGeraetKlasse::laptop);
    // Raw values match case-sensitively, and an unknown one gives nullopt instead of a default
    // class.
    EXPECT_EQ(SGeraetKlassen::ausRawValue("Laptop"), std::nullopt);
}

TEST(SGeraet, Symbol) {
    SGeraet g;
    g.art = "Bluetooth";
    EXPECT_EQ(g.symbol(), "headphones");
    g.art = "Sonstige";
    EXPECT_EQ(g.symbol(), "mic");
    // The kind stays "Sonstige"; the direction flag alone turns the microphone icon into a
    // speaker.
    g.ausgang = true;
    EXPECT_EQ(g.symbol(), "speaker.wave.2");
}
