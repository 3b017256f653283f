#include "plattform/sprache/EspeakSprachausgabe.h"

#include <espeak-ng/espeak_ng.h>

#include <cstring>

namespace {

std::mutex& schloss() {
    static std::mutex m;
    return m;
}

// Collects the samples of one synthesis; espeak-ng passes our pointer back
// in the events' user data.
int sammeln(short* proben, int anzahl, espeak_EVENT* ereignisse) {
    if (!ereignisse || !ereignisse->user_data) return 0;
    auto* ziel = static_cast<std::vector<std::int16_t>*>(ereignisse->user_data);
    if (proben && anzahl > 0) ziel->insert(ziel->end(), proben, proben + anzahl);
    return 0; // go on
}

// The sample rate after a successful start, 0 when espeak-ng could not start.
int gestartet() {
    static const int rate = [] {
        espeak_ng_InitializePath(nullptr);
        if (espeak_ng_Initialize(nullptr) != ENS_OK) return 0;
        if (espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr) != ENS_OK) return 0;
        espeak_SetSynthCallback(sammeln);
        return espeak_ng_GetSampleRate();
    }();
    return rate;
}

} // namespace

std::string EspeakSprachausgabe::stimmenName(const SprachStimme& stimme) {
    // espeak-ng ships seven male and five female colours of its formant voice.
    const int n = stimme.weiblich ? 5 : 7;
    const int v = ((stimme.variante % n) + n) % n + 1;
    return stimme.sprache + "+" + (stimme.weiblich ? "f" : "m") + std::to_string(v);
}

std::optional<SprachAufnahme> EspeakSprachausgabe::sprechen(const std::string& text,
                                                            const SprachStimme& stimme, Fehler* fehler) {
    auto scheitern = [fehler](Fehler f) -> std::optional<SprachAufnahme> {
        if (fehler) *fehler = f;
        return std::nullopt;
    };
    std::lock_guard<std::mutex> sperre(schloss());
    const int rate = gestartet();
    if (rate <= 0) return scheitern(Fehler::nichtBereit);
    if (espeak_ng_SetVoiceByName(stimmenName(stimme).c_str()) != ENS_OK) return scheitern(Fehler::stimme);

    SprachAufnahme a;
    a.rate = rate;
    // Plain UTF-8 text: markup and phoneme input stay off, so the text is
    // only ever spoken.
    const espeak_ng_STATUS s = espeak_ng_Synthesize(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                                    espeakCHARS_UTF8, nullptr, &a.proben);
    if (s != ENS_OK) return scheitern(Fehler::leer);
    bool stille = true;
    for (std::int16_t x : a.proben)
        if (x != 0) {
            stille = false;
            break;
        }
    if (a.proben.empty() || stille) return scheitern(Fehler::leer);
    return a;
}

EspeakSprachausgabe& EspeakSprachausgabe::gemeinsam() {
    static EspeakSprachausgabe e;
    return e;
}
