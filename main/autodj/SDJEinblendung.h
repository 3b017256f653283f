#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class SPlayerTitel;
class SPlayerStems;
class Sprachausgabe;
class VorgabenSpeicher;

// Spoken announcements and the clips laid over the music before a
// transition: the announcement sentence, its rendering by the system voice
// (espeak-ng here) or the maker's server voice, the post-processing into a
// mono clip at 44.1 kHz, the chorus preview and the vocal spot of a track.
// Static operations only. The text, voice-choice, post-processing and finder
// functions are pure (any thread); ansageErzeugen and letzteQuelle belong to
// the main thread.
struct SDJEinblendung {
    // ---- Announcement texts ----
    // The sentence for the upcoming track; `variante` picks the phrasing
    // (any value, negative ones too). The language follows the interface.
    static std::string ansageText(const std::string& naechster, const std::optional<std::string>& vorher,
                                  const std::string& djName, long long variante);
    static std::string ansageText(const std::string& naechster, const std::optional<std::string>& vorher,
                                  const std::string& djName, long long variante, bool englisch);
    // A track name as spoken: bracketed remarks dropped, "Artist – Title"
    // turned into "Title von Artist" ("by" in English).
    static std::string nenne(const std::string& name, bool englisch);

    // ---- Voices ----
    struct Stimme {
        std::string name;
        std::string sprache; // such as "de-DE"
        int qualitaet = 1;   // 1 default, 2 enhanced, 3 premium
    };
    // 10 × quality, +5 for a preferred name, −5 for a novelty name (by prefix).
    static int stimmenWert(std::string_view name, int qualitaet);
    // The best voice whose language begins with `praefix`; the first of equal
    // ones wins. None when no voice has that language.
    static std::optional<std::size_t> besteStimme(const std::vector<Stimme>& stimmen,
                                                  std::string_view praefix);

    // ---- Post-processing ----
    // A mono recording at `rate` Hz → clip at 44.1 kHz: linear resampling,
    // 90 Hz high-pass, peak 0.9, 20 ms fades. Empty when 100 samples or fewer
    // result or when it is silent.
    static std::vector<float> nachbereiten(const std::vector<float>& proben, double rate);

    // ---- Chorus preview and vocal spot ----
    struct Refrain {
        std::vector<float> links;
        std::vector<float> rechts;
        double startSek = 0;
    };
    struct GesangStelle {
        double start = 0;  // seconds from the track's beginning
        double laenge = 0; // seconds, at most 10
        float pegel = 0;   // mean level of the vocals in the stretch
    };
    // The loudest stretch between 18 % and 92 % of the track, bar-aligned,
    // high-passed and levelled; none when the track is too short or silent.
    static std::optional<Refrain> refrain(const SPlayerTitel& titel, double sekunden = 8);
    // How a preview is laid over the music under it: the music's gain and the preview's.
    struct Einpassung {
        float duck = 0.62f;
        float gain = 1.0f;
    };
    static constexpr float einDecke = 0.89f; // −1 dBFS, the highest sum the two may reach
    static constexpr float duckMindestens = 0.4f;
    // The peaks of the track from `startFrame` on, as the deck plays it at
    // `tempo` (level matching included), in blocks of 441 output frames.
    static std::vector<float> musikSpitzen(const SPlayerTitel& titel, double startFrame, double tempo,
                                           std::size_t frames);
    // Fits the preview over those music peaks: music × duck + preview × gain
    // stays at or below einDecke in every block (music peaks taken one block
    // either side, for timing and tempo drift). The duck goes down from 0.62
    // to duckMindestens first, then the preview's gain below 1.
    static Einpassung einpassen(const std::vector<float>& links, const std::vector<float>& rechts,
                                const std::vector<float>& musikSpitzen);
    // A stretch of continuous singing in the vocal stem between 12 % and 92 %.
    static std::optional<GesangStelle> gesangStelle(const SPlayerTitel& titel, const SPlayerStems& stems,
                                                    double sekunden = 8);

    // ---- Rendering (main thread) ----
    // Which voice spoke last: "Mac-Stimme" (the system voice) or "KI-Stimme".
    static std::string letzteQuelle;

    using Fertig = std::function<void(std::optional<std::vector<float>>)>;
    // Renders the sentence; `fertig` gets the clip on the main thread, or
    // nothing when no voice could speak (then possibly before this returns).
    static void ansageErzeugen(const std::string& satz, Fertig fertig);

    // The sentence as sent to the server voice: dashes become commas, only
    // letters, digits, blanks and a few marks stay, at most 160 characters.
    static std::string fuerServer(std::string_view satz);

    // The server voice: fetches the sentence (or takes it from the cache)
    // and returns the post-processed clip; none on any failure, never an
    // empty clip. Blocks; worker threads only.
    static std::optional<std::vector<float>>
    kiStimme(const std::string& text, int stimme, const std::string& sprache, const std::string& schluessel);
    // Key of the device identifier sent to the service (options store).
    static constexpr const char* geraetSchluessel = "dienstGeraet";
    // The cache file of one sentence in one voice and language.
    static std::string cacheName(const std::string& text, int stimme, const std::string& sprache);

    // Where the parts above get their surroundings; tests give their own.
    struct Umgebung {
        Sprachausgabe* sprache = nullptr;           // nullptr: espeak-ng
        VorgabenSpeicher* vorgaben = nullptr;       // nullptr: the program's options
        std::optional<std::string> dienst;          // none: SDienst::dienst()
        std::string cacheOrdner;                    // empty: the data folder's "Ansagen"
        std::optional<bool> demo;                   // none: SoundDemo::an()
        std::optional<std::vector<Stimme>> stimmen; // none: the espeak-ng voices
    };
    static void einrichten(Umgebung u);
    static Umgebung& umgebung();
};
