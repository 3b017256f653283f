#pragma once

#include "main/djpult/SDJKlang.h"

#include <QWidget>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class SDJKnopf;
class SoundDJPlayer;

// The jingle buttons of the DJ player: impact, horn, siren and laser,
// optionally after a build-up button. A click plays the jingle over the
// music; a right click offers the built-in variants and an own sound file.
// Shows the model's state and calls the jingle operations. Main thread.
class SDJKnallerReihe : public QWidget {
public:
    SDJKnallerReihe(SoundDJPlayer& m, double breite = 104, bool mitAufbau = false, QWidget* eltern = nullptr);

    // The jingles in the order of their buttons.
    static const std::array<SDJKlang, 4>& klaenge();
    // The choice of an own sound file; none when cancelled. Empty: the
    // system's file dialog. Tests put their own here.
    using DateiWahl = std::function<std::optional<std::filesystem::path>(QWidget* eltern)>;
    static DateiWahl& dateiWahl();

    // The context menu of a jingle button, as the right click shows it.
    std::unique_ptr<QMenu> menue(SDJKlang k);

    // For tests.
    SDJKnopf* aufbauKnopf() const { return aufbau_; }
    SDJKnopf* knopf(SDJKlang k) const;

private:
    void folgen();
    void eigeneWaehlen(SDJKlang k);
    SoundDJPlayer& m_;
    double breite_;
    SDJKnopf* aufbau_ = nullptr;
    std::array<SDJKnopf*, 4> knoepfe_{};
};
