/*
 * Writes CAF through schreiben(), fixed to float32, which avoids the 16-bit clipping.
 */
#include "plattform/audiodatei/CafDatei.h"

bool AudioDatei::schreibenCaf(const std::string& pfad, const AudioPuffer& p, std::string* fehler) {
    return schreiben(pfad, p, Behaelter::caf, Format::float32, fehler);
}
