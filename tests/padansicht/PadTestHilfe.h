#pragma once

#include "tests/hilfe/BildHilfe.h"

// Shared by the pads view tests: one application (offscreen), instant
// animations, a sampler on the offline output and a fresh folder per test,
// and rendering to PNG files under the build folder.

#include "main/padansicht/SamplerKarte.h"
#include "main/panel/SAnimation.h"
#include "main/panel/SPanelTeile.h"
#include "main/sampler/SEigeneSprueche.h"
#include "main/sampler/SoundSampler.h"
#include "plattform/audiodatei/AudioDatei.h"
#include "plattform/ausgabe/SimAusgabe.h"
#include "plattform/tasten/FakeTastenDienst.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

// Works only while a test is running, since the folder is named after suite and test. The folder
// is emptied on each call, so a second PadUmfeld in the same test starts fresh but must not live
// beside the first.
inline fs::path testOrdner() {
    const char* tmp = std::getenv("TMPDIR");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    auto p = fs::path(tmp && *tmp ? tmp : "/tmp") / "padansicht" /
             (std::string(info->test_suite_name()) + "-" + info->name());
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// A WAV file of a sine.
inline void tonDatei(const fs::path& p, double sekunden, int rate = 44100) {
    AudioPuffer a;
    a.rate = rate;
    a.kanaele = 1;
    // Half a second at 44100 Hz gives 22050 samples; 31 seconds at 8000 Hz give 248000.
    for (int i = 0; i < int(sekunden * rate); ++i)
        a.proben.push_back(0.5f * float(std::sin(2 * M_PI * 330 * i / rate)));
    ASSERT_TRUE(AudioDatei::schreibenWav(p.string(), a, AudioDatei::Format::pcm16));
}

// Everything a card needs, on test folders.
struct PadUmfeld {
    // The order of the fields matters: the options file lies in this folder, the panel settings
    // wrap the options, and sampler and store point to both the folder's contents and the options.
    // Being declared later, those two are destroyed before what they use.
    fs::path basis = testOrdner();
    VorgabenSpeicher vorgaben{basis / "optionen.json"};
    SPanelVorgaben panelVorgaben{vorgaben};
    FakeTastenDienst tasten;
    std::unique_ptr<SoundSampler> s;
    std::unique_ptr<SEigeneSprueche> eigene;
    std::vector<std::pair<std::string, int>> anfragen;
    std::optional<fs::path> gewaehlt; // what the file dialog answers
    int dialoge = 0;
    std::optional<TastenKuerzel> taste; // what the key recording answers

    explicit PadUmfeld(bool demo = false) {
        // The phrase folder exists but stays empty, so pads with spoken phrases are not ready in
        // these tests. The variable belongs to the whole process and is therefore removed again in
        // the destructor.
        fs::create_directories(basis / "Sprueche");
        ::setenv("KALVERO_SPRUECHE", (basis / "Sprueche").c_str(), 1);
        SoundSampler::Umgebung u;
        u.vorgaben = &vorgaben;
        u.ordner = basis / "Pads";
        u.demo = demo;
        u.ausgabe = [] { return std::make_unique<SimAusgabe>(); };
        u.protokoll = [](std::string_view) {};
        u.tasten = &tasten;
        s = std::make_unique<SoundSampler>(u);
        s->fuerTest();
        SEigeneSprueche::Umgebung e;
        e.ordner = basis / "Pads" / "EigeneSprueche";
        e.vorgaben = &vorgaben;
        e.demo = demo;
        // The lambda keeps a pointer to this object and answers before it returns. The request is
        // noted first, then half a second of tone is handed over: 8000 samples at 16000 Hz.
        e.anfrage = [this](std::string text, int sprecher,
                           std::function<void(SEigeneSprueche::Antwort)> fertig) {
            anfragen.emplace_back(text, sprecher);
            SEigeneSprueche::Antwort a;
            a.proben = std::vector<float>(8000);
            for (std::size_t i = 0; i < a.proben->size(); ++i)
                (*a.proben)[i] = 0.4f * float(std::sin(2 * M_PI * 180 * double(i) / 16000));
            a.rate = 16000;
            fertig(std::move(a));
        };
        eigene = std::make_unique<SEigeneSprueche>(e);
    }
    ~PadUmfeld() { ::unsetenv("KALVERO_SPRUECHE"); }

    SamplerKarte::Umgebung karte(QStringList argumente = {}, bool demo = false) {
        SamplerKarte::Umgebung u;
        u.sampler = s.get();
        u.eigene = eigene.get();
        u.vorgaben = &panelVorgaben;
        u.argumente = std::move(argumente);
        u.demo = demo;
        u.auslagern = [this](bool hinaus) { auslagern.push_back(hinaus); };
        // Counts each opening, so a test can tell a dialog that was answered with nothing from one
        // that never opened.
        u.dateiWaehlen = [this](QWidget*) {
            ++dialoge;
            return gewaehlt;
        };
        u.tasteAufnehmen = [this](QWidget*) { return taste; };
        return u;
    }
    std::vector<bool> auslagern;
};

// Lays the widget out at the given width and renders it over the panel's
// dark background to <build>/pad-bilder/<name>.png.
inline QImage rendere(QWidget& w, const QString& name, int breite = 540) {
    // The height of 100 is provisional: the first pass only fixes the width, from which the needed
    // height follows. After the second resize the layout has to run again, or the children would
    // be drawn at their places for the old height.
    w.resize(breite, 100);
    w.ensurePolished();
    if (w.layout()) w.layout()->activate();
    const int hoch = w.hasHeightForWidth() ? w.heightForWidth(breite) : w.sizeHint().height();
    w.resize(breite, std::max(hoch, w.minimumSizeHint().height()));
    if (w.layout()) w.layout()->activate();
    return testhilfe::rendere(w, "pad-bilder", name, QColor(15, 20, 43));
}
