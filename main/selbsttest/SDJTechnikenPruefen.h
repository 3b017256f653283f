#pragma once

#include "SDJAblauf.h"
#include "main/djplayer/SDJLeistungsStand.h"

#include <filesystem>
#include <vector>

class SoundDJPlayer;

// The DJ technique test: plays each manual mix technique once, from one
// minute into the first file on the old deck into the second file on the
// other deck (the decks alternate), and checks that it starts, runs through
// without a long silence and leaves the desk neutral with only the new track
// playing. One line per technique; true when all passed. The automatic DJ
// stays off afterwards. Main thread.
SDJAblauf<bool> sdjTechnikenPruefen(SoundDJPlayer& p, std::vector<std::filesystem::path> dateien,
                                    SDJSchreiber schreibe);
// The same for some techniques only, in the given order.
SDJAblauf<bool> sdjTechnikenPruefen(SoundDJPlayer& p, std::vector<std::filesystem::path> dateien,
                                    SDJSchreiber schreibe, std::vector<SDJTechnik> techniken);
