#pragma once

#include "plattform/audiodatei/AudioDatei.h"

#include <string>

namespace AudioDatei {

// Writes a whole Core Audio Format file of 32-bit float samples (the format
// of the own phrases); an existing file is replaced only once the new one is
// complete. A German reason for the caller to pass through T in *fehler.
bool schreibenCaf(const std::string& pfad, const AudioPuffer& p, std::string* fehler = nullptr);

} // namespace AudioDatei
