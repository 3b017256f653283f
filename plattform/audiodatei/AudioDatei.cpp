/*
 * Decodes audio files into a stream of float frames, converts channels and rate on the way, and
 * writes float buffers back to WAV, CAF or Ogg files. A read tries libvorbisfile, then libsndfile,
 * then an ffmpeg process, and moves on only while a decoder reports that it could not open the
 * file. Each decoder works out its channel positions, creates a Strom, calls beginne on the
 * receiver, feeds blocks through mixing and resampling, and finishes with ende to flush the
 * converter. Writing goes to a temporary file that is renamed once it is complete.
 */
#include "plattform/audiodatei/AudioDatei.h"
#include "plattform/audiodatei/AudioEmpfaenger.h"

#include <sndfile.h>
#include <soxr.h>
// Only our own callbacks; the header's static ones would go unused.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; it is passed on so that the spawned ffmpeg
// inherits our environment, PATH included.
extern char** environ;

namespace {

// A null fehler means the caller wants no message.
void setze(std::string* fehler, std::string text) {
    if (fehler) *fehler = std::move(text);
}

// Rates outside this range are no audio: a header claiming 1 Hz would have
// the converter stretch every sample 44,100-fold (seconds of work per
// kilobyte), so such a file is refused before any conversion.
constexpr int kleinsteRate = 1000;
constexpr int groessteRate = 768000;
constexpr const char* rateUngueltig =
    "Die Datei gibt eine Abtastrate an, die kein Audio sein kann (unter 1000 oder über 768000 Hz).";

// Takes long long so that a rate held in a wider type, such as the long from libvorbis, is tested
// before it is narrowed to int.
bool istAudioRate(long long rate) {
    return rate >= kleinsteRate && rate <= groessteRate;
}

// Frames of a rate that cover `sekunden`; 0 = no limit.
std::size_t grenzeIn(double sekunden, int rate) {
    // Written as a negated comparison so that NaN also counts as no limit, like zero and negative
    // values.
    if (!(sekunden > 0) || rate <= 0) return 0;
    // The tiny margin keeps a limit given as frames / rate at those frames.
    const double n = std::ceil(sekunden * rate - 1e-6);
    // Values from 9e15 up (infinity too) become no limit. Below that, a double still holds whole
    // numbers exactly, so the cast loses nothing. Example: 0.5 s at 44100 Hz gives
    // ceil(22049.999999) = 22050 frames.
    return n >= 1 && n < 9e15 ? static_cast<std::size_t>(n) : 0;
}

// Where a channel sits, in the order of the WAV channel mask bits.
enum Lage : int {
    // The values double as bit numbers: lagenAusMaske and lagenNachZahl cast an index from 0 to
    // ohr (17) straight to Lage, so the order must not change and new entries belong after ohr.
    vl,
    vr,
    vm,
    tief,
    hl,
    hr,
    vlm,
    vrm,
    hm,
    sl,
    sr,
    om,
    ovl,
    ovm,
    ovr,
    ohl,
    ohm,
    ohr,
    // From here on the values lie past the mask bits and are never reached by casting a bit
    // number.
    mono,
    unbekannt
};

// The layout assumed when only the count is known. Two channels take the default branch and get
// vl, vr; ten get the first ten positions in mask order, and from the nineteenth channel on the
// position is unbekannt. For a positive count the list has exactly one entry per channel, which
// the mixer relies on.
std::vector<Lage> lagenNachZahl(int kanaele) {
    switch (kanaele) {
    case 1:
        return {mono};
    case 3:
        return {vl, vr, vm};
    case 4:
        return {vl, vr, hl, hr};
    case 5:
        return {vl, vr, vm, hl, hr};
    case 6:
        return {vl, vr, vm, tief, hl, hr};
    case 7:
        return {vl, vr, vm, tief, hm, sl, sr};
    case 8:
        return {vl, vr, vm, tief, hl, hr, sl, sr};
    default:
        break;
    }
    std::vector<Lage> l;
    for (int c = 0; c < kanaele; ++c)
        l.push_back(c <= ohr ? static_cast<Lage>(c) : unbekannt);
    return l;
}

// Channels are stored in ascending order of their mask bits, so the nth set bit names the nth
// channel. Mask 0x60F with six channels has bits 0, 1, 2, 3, 9 and 10 and yields vl, vr, vm, tief,
// sl, sr.
std::vector<Lage> lagenAusMaske(unsigned maske, int kanaele) {
    // A single channel is mono whatever its mask says (ffmpeg marks mono as
    // front centre, which would put it 3 dB below the same file read by libsndfile).
    if (kanaele == 1) return {mono};
    std::vector<Lage> l;
    for (int bit = 0; bit <= ohr && static_cast<int>(l.size()) < kanaele; ++bit)
        if (maske & (1u << bit)) l.push_back(static_cast<Lage>(bit));
    // Too few usable bits for the channels makes the mask worthless, so the count decides. With
    // more bits than channels the loop has already stopped at the lowest ones.
    if (static_cast<int>(l.size()) != kanaele) return lagenNachZahl(kanaele);
    return l;
}

// Translates the file's own channel map. The result is either complete or replaced by the layout
// for the count, never a partial list.
std::vector<Lage> lagenVonSndfile(SNDFILE* d, int kanaele) {
    std::vector<int> karte(static_cast<std::size_t>(kanaele));
    // One and two channels skip the query, since the count alone fixes their layout. The library
    // fills one int per channel and needs the buffer size in bytes.
    if (kanaele < 3 || sf_command(d, SFC_GET_CHANNEL_MAP_INFO, karte.data(),
                                  static_cast<int>(karte.size() * sizeof(int))) != SF_TRUE)
        return lagenNachZahl(kanaele);
    std::vector<Lage> l;
    for (int k : karte) {
        switch (k) {
        case SF_CHANNEL_MAP_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT:
            l.push_back(vl);
            break;
        case SF_CHANNEL_MAP_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT:
            l.push_back(vr);
            break;
        case SF_CHANNEL_MAP_CENTER:
        case SF_CHANNEL_MAP_FRONT_CENTER:
            l.push_back(vm);
            break;
        // At least three channels are present here, so a mono entry is one speaker among several.
        // It is taken as the centre at -3 dB; the position mono would put it into both sides at
        // full level.
        case SF_CHANNEL_MAP_MONO:
            l.push_back(vm);
            break;
        case SF_CHANNEL_MAP_REAR_CENTER:
            l.push_back(hm);
            break;
        case SF_CHANNEL_MAP_REAR_LEFT:
            l.push_back(hl);
            break;
        case SF_CHANNEL_MAP_REAR_RIGHT:
            l.push_back(hr);
            break;
        case SF_CHANNEL_MAP_LFE:
            l.push_back(tief);
            break;
        case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
            l.push_back(vlm);
            break;
        case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
            l.push_back(vrm);
            break;
        case SF_CHANNEL_MAP_SIDE_LEFT:
            l.push_back(sl);
            break;
        case SF_CHANNEL_MAP_SIDE_RIGHT:
            l.push_back(sr);
            break;
        case SF_CHANNEL_MAP_TOP_CENTER:
            l.push_back(om);
            break;
        case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
            l.push_back(ovl);
            break;
        case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
            l.push_back(ovr);
            break;
        case SF_CHANNEL_MAP_TOP_FRONT_CENTER:
            l.push_back(ovm);
            break;
        case SF_CHANNEL_MAP_TOP_REAR_LEFT:
            l.push_back(ohl);
            break;
        case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
            l.push_back(ohr);
            break;
        case SF_CHANNEL_MAP_TOP_REAR_CENTER:
            l.push_back(ohm);
            break;
        default:
            // Skipping a single unknown position would shift every later channel by one, so the
            // whole map is given up.
            return lagenNachZahl(kanaele);
        }
    }
    return l;
}

// The one channel conversion of every decoding path. To stereo with the
// usual coefficients: centre and surrounds at -3 dB, a back centre at -6 dB
// into each side, the LFE dropped (as ffmpeg's default). Mono is spread to
// both sides at full level; to mono is the mean of the stereo downmix.
class Abmischung {
public:
    // Builds one row of coefficients per output channel. Each source channel first gets a pair of
    // left and right shares, from which the rows for any target count are made.
    Abmischung(const std::vector<Lage>& lagen, int nach) : von_(static_cast<int>(lagen.size())), nach_(nach) {
        // A target of 0 or less means keep the channels. An equal count is passed through as well,
        // so a source that already has the wanted count keeps its channel order and levels.
        if (nach_ <= 0 || nach_ == von_) {
            nach_ = von_;
            return;
        }
        constexpr float g = 0.70710678f;
        std::vector<std::array<float, 2>> s;
        for (Lage l : lagen) {
            switch (l) {
            case mono:
                s.push_back({1, 1});
                break;
            case vl:
            case vlm:
                s.push_back({1, 0});
                break;
            case vr:
            case vrm:
                s.push_back({0, 1});
                break;
            case vm:
            case om:
            case ovm:
                s.push_back({g, g});
                break;
            case hl:
            case sl:
            case ovl:
            case ohl:
                s.push_back({g, 0});
                break;
            case hr:
            case sr:
            case ovr:
            case ohr:
                s.push_back({0, g});
                break;
            case hm:
            case ohm:
                s.push_back({0.5f, 0.5f});
                break;
            // Reached by tief and unbekannt: they add nothing to either side.
            default:
                s.push_back({0, 0});
                break;
            }
        }
        // Mono output takes half the sum of both shares, so stereo gives 0.5 and 0.5, and a centre
        // gives 0.707. With more than two outputs only the first two carry sound; the others stay
        // silent.
        for (int k = 0; k < nach_; ++k)
            for (int c = 0; c < von_; ++c)
                matrix_.push_back(nach_ == 1 ? 0.5f * (s[c][0] + s[c][1]) : k < 2 ? s[c][k] : 0.0f);
        aktiv_ = true;
    }
    int von() const { return von_; }
    int nach() const { return nach_; }
    bool aktiv() const { return aktiv_; }
    // `aus` may not overlap `ein`.
    void anwenden(const float* ein, std::size_t frames, float* aus) const {
        // Without a matrix the counts are equal, so the samples are copied as they stand.
        if (!aktiv_) {
            std::memcpy(aus, ein, frames * static_cast<std::size_t>(von_) * sizeof(float));
            return;
        }
        for (std::size_t i = 0; i < frames; ++i) {
            const float* f = ein + i * static_cast<std::size_t>(von_);
            for (int k = 0; k < nach_; ++k) {
                const float* m = &matrix_[static_cast<std::size_t>(k * von_)];
                float a = 0;
                for (int c = 0; c < von_; ++c)
                    a += m[c] * f[c];
                *aus++ = a;
            }
        }
    }

    // The same from one array per channel.
    void anwendenGetrennt(const float* const* ein, std::size_t frames, float* aus) const {
        const auto k = static_cast<std::size_t>(nach_);
        if (!aktiv_) {
            for (std::size_t c = 0; c < k; ++c)
                for (std::size_t i = 0; i < frames; ++i)
                    aus[i * k + c] = ein[c][i];
            return;
        }
        // The loops below add one source channel at a time, so the output has to start at zero.
        std::fill(aus, aus + frames * k, 0.0f);
        for (std::size_t o = 0; o < k; ++o)
            for (int c = 0; c < von_; ++c) {
                const float m = matrix_[o * static_cast<std::size_t>(von_) + static_cast<std::size_t>(c)];
                // Many coefficients are zero, such as the right side's share of a left channel;
                // skipping them saves a whole pass over the block.
                if (m == 0) continue;
                const float* q = ein[c];
                for (std::size_t i = 0; i < frames; ++i)
                    aus[i * k + o] += m * q[i];
            }
    }

private:
    // Both are equal whenever aktiv_ is false, so nach_ always gives the channel count of the
    // output.
    int von_, nach_;
    bool aktiv_ = false;
    // Row by row, one row per output: the coefficient from source c to output k is at k * von_ +
    // c. For vl, vr, vm, tief, hl, hr to stereo the rows are 1, 0, g, 0, g, 0 and 0, 1, g, 0, 0, g
    // with g = 0.707. Empty while aktiv_ is false.
    std::vector<float> matrix_;
};

// Takes source blocks, mixes the channels, converts the rate as it goes and
// hands the result on in pieces, stopping at the frame limit. Nothing holds
// the whole file: the caller decides where the frames go.
class Strom {
public:
    using Ziel = AudioDatei::Empfaenger;

    // A rate or channel count of 0 keeps the source's own. grenze counts frames at the output
    // rate, 0 for no limit. The receiver is only referenced and must outlive this object; beginne
    // is left to the caller.
    Strom(const std::vector<Lage>& lagen, int vonRate, int rate, int kanaele, std::size_t grenze, Ziel& ziel)
        : mix_(lagen, kanaele), vonRate_(vonRate), rate_(rate > 0 ? rate : vonRate), grenze_(grenze),
          ziel_(ziel) {
        // Mixing comes before conversion, so the converter runs on the output's channel count. Its
        // default sample format, interleaved float, fits the mixed buffer.
        if (rate_ != vonRate_) {
            const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
            soxr_error_t e = nullptr;
            soxr_ =
                soxr_create(vonRate_, rate_, static_cast<unsigned>(mix_.nach()), &e, nullptr, &q, nullptr);
            if (e) soxr_ = nullptr;
        }
    }
    ~Strom() {
        if (soxr_) soxr_delete(soxr_);
    }
    // The object owns the soxr handle, and a copy would delete it a second time.
    Strom(const Strom&) = delete;
    Strom& operator=(const Strom&) = delete;

    // Must be checked before the first block: if the converter could not be created, soxr_ is null
    // although the rates differ, and nimm would pass the frames on unconverted.
    bool gut() const { return rate_ == vonRate_ || soxr_ != nullptr; }
    int rate() const { return rate_; }
    int kanaele() const { return mix_.nach(); }
    // Decoders use this as their loop condition, so a limited read stops decoding early instead of
    // discarding the rest.
    bool voll() const { return grenze_ > 0 && geliefert_ >= grenze_; }
    std::size_t geliefert() const { return geliefert_; }

    void nimm(const float* ein, std::size_t frames) {
        if (voll()) return;
        const auto k = static_cast<std::size_t>(mix_.nach());
        gemischt_.resize(frames * k);
        mix_.anwenden(ein, frames, gemischt_.data());
        if (!soxr_) {
            gib(gemischt_.data(), frames);
            return;
        }
        wandle(gemischt_.data(), frames);
    }
    // The same from one array per channel: handed on as it is when there is
    // nothing to mix or convert.
    void nimmGetrennt(const float* const* ein, std::size_t frames) {
        if (voll()) return;
        if (!mix_.aktiv() && !soxr_) {
            // Cuts the last block to what the limit still allows. The subtraction cannot wrap,
            // because voll() has already ruled out geliefert_ >= grenze_.
            const std::size_t n = grenze_ > 0 ? std::min(frames, grenze_ - geliefert_) : frames;
            if (n == 0) return;
            ziel_.nimmGetrennt(ein, mix_.nach(), n);
            geliefert_ += n;
            return;
        }
        gemischt_.resize(frames * static_cast<std::size_t>(mix_.nach()));
        mix_.anwendenGetrennt(ein, frames, gemischt_.data());
        if (!soxr_)
            gib(gemischt_.data(), frames);
        else
            wandle(gemischt_.data(), frames);
    }
    // Call once after the last block: the resampler holds back a tail of frames that only comes
    // out when it is told that the input has ended. Once the limit is reached, the tail is not
    // needed.
    void ende() {
        if (soxr_ && !voll()) wandle(nullptr, 0);
    }

private:
    // Runs one block through the converter; a null ein signals the end of the input and drains it.
    void wandle(const float* ein, std::size_t frames) {
        const auto k = static_cast<std::size_t>(mix_.nach());
        // Room for the converted block plus some slack. For 32768 frames from 44100 to 48000 Hz
        // that is 35666 + 64 frames. The floor of 4096 gives a drain, which comes with 0 frames, a
        // usable buffer too.
        const std::size_t raum =
            static_cast<std::size_t>(
                std::ceil(static_cast<double>(std::max<std::size_t>(frames, 4096)) * rate_ / vonRate_)) +
            64;
        gewandelt_.resize(raum * k);
        std::size_t pos = 0;
        for (;;) {
            std::size_t genommen = 0, raus = 0;
            // The converter may take only part of the input and produce less or more than one call
            // can return, so pos tracks what it has consumed. A non-null result is an error and
            // ends the call.
            if (soxr_process(soxr_, ein ? ein + pos * k : nullptr, ein ? frames - pos : 0, &genommen,
                             gewandelt_.data(), raum, &raus))
                return;
            pos += genommen;
            gib(gewandelt_.data(), raus);
            if (voll()) return;
            // Flushing (no input) goes on until the converter has nothing left.
            if (ein ? pos >= frames && raus < raum : raus == 0) return;
        }
    }
    // The point where interleaved output leaves, whether converted or not. Cutting here keeps
    // geliefert_ from passing the limit, which the unsigned subtraction depends on.
    void gib(const float* f, std::size_t n) {
        if (grenze_ > 0) n = std::min(n, grenze_ - geliefert_);
        if (n == 0) return;
        ziel_.nimm(f, n);
        geliefert_ += n;
    }

    Abmischung mix_;
    int vonRate_, rate_;
    std::size_t grenze_;
    Ziel& ziel_;
    soxr_t soxr_ = nullptr;
    std::size_t geliefert_ = 0;
    std::vector<float> gemischt_, gewandelt_;
};

// A source block that never turns into more than about this many output
// frames, so a header claiming a tiny rate cannot blow up one conversion.
std::size_t blockFuer(int vonRate, int rate) {
    // When the rate goes up, the block shrinks by the same ratio: from 1000 to 48000 Hz it is
    // 32768 * 1000 / 48000 = 682 source frames, which become about 32736. The minimum of 1 keeps
    // the reading loops moving.
    constexpr std::size_t block = 32768;
    if (rate <= vonRate) return block;
    return std::max<std::size_t>(1,
                                 block * static_cast<std::size_t>(vonRate) / static_cast<std::size_t>(rate));
}

// nichtGeoeffnet lets lesenIn try the next decoder, so a decoder may return it only before it has
// called beginne; otherwise the receiver would be started twice. The other results end the search.
enum class Ausgang { nichtGeoeffnet, gelesen, fehler, keineAudioRate };

Ausgang mitSndfile(const std::string& pfad, int rate, int kanaele, double sekunden,
                   AudioDatei::Empfaenger& ziel) {
    SF_INFO info{};
    SNDFILE* d = sf_open(pfad.c_str(), SFM_READ, &info);
    if (!d) return Ausgang::nichtGeoeffnet;
    if (info.samplerate <= 0 || info.channels <= 0) {
        sf_close(d);
        return Ausgang::nichtGeoeffnet;
    }
    if (!istAudioRate(info.samplerate)) {
        sf_close(d);
        return Ausgang::keineAudioRate;
    }
    // The limit and the expected length count output frames, so both need the rate that Strom will
    // deliver.
    const int zielRate = rate > 0 ? rate : info.samplerate;
    const std::size_t grenze = grenzeIn(sekunden, zielRate);
    Strom strom(lagenVonSndfile(d, info.channels), info.samplerate, rate, kanaele, grenze, ziel);
    if (!strom.gut()) {
        sf_close(d);
        return Ausgang::fehler;
    }
    // Some formats report no length (streams); read until the end either way.
    std::size_t erwartet = 0;
    if (info.frames > 0) {
        // An upper estimate in output frames, with 64 to spare for rounding in the converter. It
        // serves the receiver as a hint for reserving; 0 means unknown, also for absurdly large
        // claims.
        const double n = std::ceil(static_cast<double>(info.frames) * zielRate / info.samplerate) + 64;
        erwartet = n < 9e15 ? static_cast<std::size_t>(n) : 0;
    }
    if (grenze > 0 && erwartet > grenze) erwartet = grenze;
    if (!ziel.beginne(strom.rate(), strom.kanaele(), erwartet)) {
        sf_close(d);
        return Ausgang::fehler;
    }
    const std::size_t stueck = blockFuer(info.samplerate, zielRate);
    std::vector<float> block(stueck * static_cast<std::size_t>(info.channels));
    while (!strom.voll()) {
        const sf_count_t n = sf_readf_float(d, block.data(), static_cast<sf_count_t>(stueck));
        if (n <= 0) break;
        strom.nimm(block.data(), static_cast<std::size_t>(n));
    }
    strom.ende();
    sf_close(d);
    return Ausgang::gelesen;
}

// The Vorbis channel order by count; beyond eight the order is the
// application's, and the WAV order is taken.
std::vector<Lage> lagenVonVorbis(int kanaele) {
    // Vorbis puts the centre second and the LFE last, unlike WAV. Using the WAV order for six
    // channels would take the right channel for the centre and drop the right surround as the LFE.
    switch (kanaele) {
    case 1:
        return {mono};
    case 2:
        return {vl, vr};
    case 3:
        return {vl, vm, vr};
    case 4:
        return {vl, vr, hl, hr};
    case 5:
        return {vl, vm, vr, hl, hr};
    case 6:
        return {vl, vm, vr, hl, hr, tief};
    case 7:
        return {vl, vm, vr, sl, sr, hm, tief};
    case 8:
        return {vl, vm, vr, sl, sr, hl, hr, tief};
    default:
        return lagenNachZahl(kanaele);
    }
}

size_t vorbisLesen(void* ziel, size_t groesse, size_t anzahl, void* datei) {
    return std::fread(ziel, groesse, anzahl, static_cast<FILE*>(datei));
}
int vorbisSuchen(void* datei, ogg_int64_t lage, int woher) {
    return ::fseeko(static_cast<FILE*>(datei), static_cast<off_t>(lage), woher);
}
// Called by ov_clear, so after a successful open the library closes the FILE and nobody else may.
int vorbisSchliessen(void* datei) {
    return std::fclose(static_cast<FILE*>(datei));
}
long vorbisLage(void* datei) {
    return static_cast<long>(::ftello(static_cast<FILE*>(datei)));
}

// Ogg Vorbis through libvorbisfile, whose blocks (one array per channel)
// go straight on: libsndfile would interleave every block first. A file
// whose chained streams differ in rate or channels is left to libsndfile.
Ausgang mitVorbis(const std::string& pfad, int rate, int kanaele, double sekunden,
                  AudioDatei::Empfaenger& ziel) {
    // The e (close on exec) keeps a tool that another thread spawns meanwhile from inheriting the
    // descriptor.
    FILE* f = std::fopen(pfad.c_str(), "rbe");
    if (!f) return Ausgang::nichtGeoeffnet;
    // Only an Ogg file is handed over: the library would search any other
    // file to its end for a page.
    char kennung[4];
    // The seek back is part of the test, because the library has to start at the first byte. Input
    // that cannot be rewound is left to the next decoder.
    if (std::fread(kennung, 1, 4, f) != 4 || std::memcmp(kennung, "OggS", 4) != 0 ||
        std::fseek(f, 0, SEEK_SET)) {
        std::fclose(f);
        return Ausgang::nichtGeoeffnet;
    }
    OggVorbis_File vf;
    const ov_callbacks rueckrufe{vorbisLesen, vorbisSuchen, vorbisSchliessen, vorbisLage};
    if (ov_open_callbacks(f, &vf, nullptr, 0, rueckrufe) != 0) {
        // After a failed open the library has not taken over the file, so it is closed here. From
        // the guard below on, ov_clear does it on every return.
        std::fclose(f);
        return Ausgang::nichtGeoeffnet;
    }
    struct Schliesser {
        OggVorbis_File* vf;
        ~Schliesser() { ov_clear(vf); }
    } schliesser{&vf};
    const vorbis_info* info = ov_info(&vf, 0);
    if (!info || info->channels <= 0) return Ausgang::nichtGeoeffnet;
    // One Strom has one fixed rate and layout, so every chained stream has to match the first.
    // Checking before beginne keeps the way to libsndfile open.
    for (int i = 1; i < ov_streams(&vf); ++i) {
        const vorbis_info* k = ov_info(&vf, i);
        if (!k || k->channels != info->channels || k->rate != info->rate) return Ausgang::nichtGeoeffnet;
    }
    if (!istAudioRate(info->rate)) return Ausgang::keineAudioRate;
    const int vonRate = static_cast<int>(info->rate);
    const int zielRate = rate > 0 ? rate : vonRate;
    const std::size_t grenze = grenzeIn(sekunden, zielRate);
    Strom strom(lagenVonVorbis(info->channels), vonRate, rate, kanaele, grenze, ziel);
    if (!strom.gut()) return Ausgang::fehler;
    std::size_t erwartet = 0;
    if (const ogg_int64_t gesamt = ov_pcm_total(&vf, -1); gesamt > 0) {
        const double n = std::ceil(static_cast<double>(gesamt) * zielRate / vonRate) + 64;
        erwartet = n < 9e15 ? static_cast<std::size_t>(n) : 0;
    }
    if (grenze > 0 && erwartet > grenze) erwartet = grenze;
    if (!ziel.beginne(strom.rate(), strom.kanaele(), erwartet)) return Ausgang::fehler;
    const auto stueck = static_cast<int>(std::min<std::size_t>(blockFuer(vonRate, zielRate), 1 << 20));
    while (!strom.voll()) {
        float** pcm = nullptr;
        int abschnitt = 0;
        // pcm is set to the decoder's own channel buffers, at most stueck frames per call; they
        // are used before the next read replaces them.
        const long n = ov_read_float(&vf, &pcm, stueck, &abschnitt);
        // A hole (lost or damaged pages) is skipped; decoding goes on after it.
        if (n == OV_HOLE) continue;
        if (n <= 0) break;
        strom.nimmGetrennt(pcm, static_cast<std::size_t>(n));
    }
    strom.ende();
    return Ausgang::gelesen;
}

// The installed ffmpeg: the usual install places first, then PATH.
std::string ffmpegFinden() {
    for (const char* p :
         {"/opt/homebrew/bin/ffmpeg", "/usr/local/bin/ffmpeg", "/opt/local/bin/ffmpeg", "/usr/bin/ffmpeg"}) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec) && ::access(p, X_OK) == 0) return p;
    }
    // The bare name has no slash, which makes mitFfmpeg use the spawn variant that searches PATH.
    return "ffmpeg";
}

// The read end of the tool's output. A tool that stays silent longer than
// the time-out is killed, so a hung decoder cannot block a load.
class Rohr {
public:
    Rohr(int fd, pid_t pid, int stilleMs) : fd_(fd), pid_(pid), stilleMs_(stilleMs) {}
    ~Rohr() {
        ::close(fd_);
        // beende sets pid_ to 0, so a process already waited for is not signalled again; its
        // number could by then belong to another one. On early exits the tool is killed and then
        // reaped, so no zombie remains.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            warte();
        }
    }
    Rohr(const Rohr&) = delete;
    Rohr& operator=(const Rohr&) = delete;

    // Up to n bytes; 0 at the end, on an error or after the time-out.
    std::size_t lies(void* ziel, std::size_t n) {
        if (abgebrochen_) return 0;
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            // The time-out covers each wait for data, not the whole run: a slow tool that keeps
            // delivering is left alone. After an interrupted wait the full time starts again.
            const int r = ::poll(&p, 1, stilleMs_);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                // Marks a silent tool as cut off, so later reads return at once and beende kills
                // it and reports failure. A normal end of output returns 0 without setting this.
                abgebrochen_ = true;
                return 0;
            }
            const ssize_t k = ::read(fd_, ziel, n);
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) return 0;
            return static_cast<std::size_t>(k);
        }
    }
    bool genau(void* ziel, std::size_t n) {
        auto* z = static_cast<char*>(ziel);
        while (n > 0) {
            const std::size_t k = lies(z, n);
            if (k == 0) return false;
            z += k;
            n -= k;
        }
        return true;
    }
    bool ueberspringe(std::size_t n) {
        char rest[4096];
        while (n > 0)
            if (!genau(rest, std::min(n, sizeof rest)))
                return false;
            else
                n -= std::min(n, sizeof rest);
        return true;
    }
    // Stops the tool once enough is read.
    void abbrechen() { abgebrochen_ = true; }
    // Ends the tool (killed when it was cut off); true on a clean exit.
    bool beende() {
        ::close(fd_);
        // The read end is closed before waiting: a tool blocked on a full pipe then gets a write
        // error instead of hanging forever, and waitpid with it.
        fd_ = -1;
        if (abgebrochen_) ::kill(pid_, SIGKILL);
        const int status = warte();
        pid_ = 0;
        return !abgebrochen_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    // Repeats waitpid when a signal interrupts it, since otherwise the status would be missing and
    // the process left unreaped.
    int warte() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }
    int fd_;
    pid_t pid_;
    int stilleMs_;
    bool abgebrochen_ = false;
};

uint32_t le32(const unsigned char* p) {
    // The top byte is widened to unsigned before the shift, because a value of 128 or more shifted
    // by 24 does not fit a signed int. The bytes 44 AC 00 00 (hex) give 0xAC44 = 44100.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// ffmpeg decodes to a float WAV stream on a pipe at the file's own rate,
// which carries the channel layout, so the downmix and the rate conversion
// are ours as on every other path (and a rate that is no audio is seen
// before anything is converted); the path is one argument, never parsed by
// a shell.
Ausgang mitFfmpeg(const std::string& pfad, int rate, int kanaele, double sekunden,
                  AudioDatei::Empfaenger& ziel, const AudioDatei::Werkzeug& werkzeug) {
    int rohr[2];
    // Both ends close on exec, so the child keeps only the copy that dup2 puts on its standard
    // output.
    if (::pipe2(rohr, O_CLOEXEC) != 0) return Ausgang::nichtGeoeffnet;
    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    posix_spawn_file_actions_adddup2(&aktionen, rohr[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&aktionen, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&aktionen, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // "file:" keeps a name that looks like a protocol ("http:", "concat:")
    // a plain local file.
    const std::string quelle = "file:" + std::filesystem::absolute(pfad).string();
    const std::string programm = werkzeug.ffmpeg.empty() ? ffmpegFinden() : werkzeug.ffmpeg;
    // The codec has to stay 32-bit float: the header check below refuses anything else. -vn leaves
    // out video streams such as cover pictures, and errors go to /dev/null with the tool's stderr.
    std::vector<std::string> teile{programm, "-nostdin",      "-v", "error", "-i",        quelle,
                                   "-vn",    "-map_metadata", "-1", "-c:a",  "pcm_f32le", "-f",
                                   "wav"};
    // Asks the tool for 64 frames more than needed, so that Strom makes the exact cut: 10 s at
    // 48000 Hz becomes 480064 / 48000, about 10.0013 s. std::to_chars always writes a decimal
    // point, whatever the locale.
    if (const std::size_t grenze = grenzeIn(sekunden, rate); grenze > 0) {
        char zahl[32];
        const auto [ende, ec] =
            std::to_chars(zahl, zahl + sizeof zahl, static_cast<double>(grenze + 64) / rate);
        if (ec == std::errc()) {
            teile.push_back("-t");
            teile.push_back(std::string(zahl, ende));
        }
    }
    teile.push_back("-");
    // Holds pointers into the strings of teile, so teile must not change from here until the
    // spawn. The list ends with a null pointer, as exec requires.
    std::vector<char*> argv;
    for (auto& t : teile)
        argv.push_back(t.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = programm.find('/') != std::string::npos
                       ? posix_spawn(&pid, programm.c_str(), &aktionen, nullptr, argv.data(), environ)
                       : posix_spawnp(&pid, programm.c_str(), &aktionen, nullptr, argv.data(), environ);
    // The parent's write end is closed right after the spawn, even if that failed: while any
    // writer is open, the reader never sees the end of the output.
    posix_spawn_file_actions_destroy(&aktionen);
    ::close(rohr[1]);
    if (rc != 0) {
        ::close(rohr[0]);
        return Ausgang::nichtGeoeffnet;
    }
    Rohr ein(rohr[0], pid, werkzeug.stilleMs);

    // RIFF header, then chunks up to "data"; a stream's sizes are unknown.
    unsigned char kopf[12];
    if (!ein.genau(kopf, 12) || std::memcmp(kopf, "RIFF", 4) != 0 || std::memcmp(kopf + 8, "WAVE", 4) != 0)
        return ein.beende(), Ausgang::nichtGeoeffnet;
    int vonKanaele = 0, vonRate = 0;
    unsigned maske = 0;
    bool flieskomma = false;
    for (;;) {
        unsigned char c[8];
        if (!ein.genau(c, 8)) return ein.beende(), Ausgang::nichtGeoeffnet;
        const uint32_t groesse = le32(c + 4);
        if (std::memcmp(c, "data", 4) == 0) break;
        // The bounds keep the chunk within f, padding byte included: at most 63 + 1 or 64 bytes. A
        // fmt chunk of another size is skipped, and the file is then refused because flieskomma
        // stays false.
        if (std::memcmp(c, "fmt ", 4) == 0 && groesse >= 16 && groesse <= 64) {
            unsigned char f[64];
            if (!ein.genau(f, groesse + (groesse & 1))) return ein.beende(), Ausgang::nichtGeoeffnet;
            const unsigned tag = f[0] | (f[1] << 8);
            vonKanaele = f[2] | (f[3] << 8);
            vonRate = static_cast<int>(le32(f + 4));
            const unsigned bits = f[14] | (f[15] << 8);
            // Tag 3 is plain float. With the extensible tag 0xFFFE the real format is the first
            // part of the GUID at offset 24, and the channel mask is at offset 20; each is read
            // only if the chunk is long enough to hold it.
            flieskomma = bits == 32 && (tag == 3 || (tag == 0xFFFE && groesse >= 40 && f[24] == 3));
            if (tag == 0xFFFE && groesse >= 24) maske = le32(f + 20);
        } else if (!ein.ueberspringe(static_cast<std::size_t>(groesse) + (groesse & 1))) {
            return ein.beende(), Ausgang::nichtGeoeffnet;
        }
    }
    // The cap of 64 channels bounds the buffer below, to 8192 * 64 floats or 2 MiB.
    if (!flieskomma || vonKanaele <= 0 || vonKanaele > 64 || vonRate <= 0)
        return ein.beende(), Ausgang::nichtGeoeffnet;
    if (!istAudioRate(vonRate)) {
        // Nothing more is wanted from the tool, so it is killed instead of being waited for.
        ein.abbrechen();
        ein.beende();
        return Ausgang::keineAudioRate;
    }
    // A mask of 0 says nothing about positions, so the layout is taken from the count.
    const auto lagen = maske ? lagenAusMaske(maske, vonKanaele) : lagenNachZahl(vonKanaele);
    Strom strom(lagen, vonRate, rate, kanaele, grenzeIn(sekunden, rate), ziel);
    if (!strom.gut()) return ein.beende(), Ausgang::fehler;
    if (!ziel.beginne(strom.rate(), strom.kanaele(), 0)) return ein.beende(), Ausgang::fehler;
    const std::size_t frameBytes = static_cast<std::size_t>(vonKanaele) * sizeof(float);
    std::vector<float> block(8192 * static_cast<std::size_t>(vonKanaele));
    std::size_t voll = 0; // bytes in block
    // Pipe reads end at arbitrary bytes, so only whole frames are passed on and the remainder
    // moves to the front. In stereo a frame has 8 bytes: 20 bytes make 2 frames, and 4 bytes wait
    // for the next read. The remainder is shorter than a frame, so there is always room to read
    // into.
    while (!strom.voll()) {
        const std::size_t k =
            ein.lies(reinterpret_cast<char*>(block.data()) + voll, block.size() * sizeof(float) - voll);
        if (k == 0) break;
        voll += k;
        const std::size_t frames = voll / frameBytes;
        strom.nimm(block.data(), frames);
        const std::size_t rest = voll - frames * frameBytes;
        std::memmove(block.data(), reinterpret_cast<char*>(block.data()) + frames * frameBytes, rest);
        voll = rest;
    }
    strom.ende();
    // Taken after the flush, which may itself have reached the limit.
    const bool abgeschnitten = strom.voll();
    if (abgeschnitten) ein.abbrechen();
    const bool ok = ein.beende();
    // Stopping the tool early at the limit is no failure.
    if (!ok && !abgeschnitten) return Ausgang::fehler;
    // A tool that exits cleanly without delivering a frame still counts as a failure.
    return strom.geliefert() > 0 ? Ausgang::gelesen : Ausgang::fehler;
}

// Collects everything into one buffer.
class Sammler final : public AudioDatei::Empfaenger {
public:
    explicit Sammler(AudioPuffer& p) : p_(p) {}
    bool beginne(int rate, int kanaele, std::size_t hoechstensFrames) override {
        p_.rate = rate;
        p_.kanaele = kanaele;
        p_.proben.clear();
        // The expected length is only a hint. Without one, or with a claim of 2^31 frames or more,
        // nothing is reserved and the buffer grows as frames arrive.
        if (hoechstensFrames > 0 && hoechstensFrames < (std::size_t{1} << 31))
            p_.proben.reserve(hoechstensFrames * static_cast<std::size_t>(kanaele));
        return true;
    }
    void nimm(const float* f, std::size_t frames) override {
        // Relies on the channel count set by beginne, which therefore has to come first.
        p_.proben.insert(p_.proben.end(), f, f + frames * static_cast<std::size_t>(p_.kanaele));
    }

private:
    AudioPuffer& p_;
};

} // namespace

// Default for receivers that only take interleaved frames: it interleaves piece by piece and calls
// nimm for each, so 10000 frames arrive as 4096, 4096 and 1808. Only one piece is ever held in
// memory.
void AudioDatei::Empfaenger::nimmGetrennt(const float* const* kanaele, int anzahl, std::size_t frames) {
    const auto k = static_cast<std::size_t>(std::max(anzahl, 1));
    constexpr std::size_t stueck = 4096;
    std::vector<float> verschraenkt(std::min(frames, stueck) * k);
    for (std::size_t a = 0; a < frames; a += stueck) {
        const std::size_t n = std::min(stueck, frames - a);
        for (std::size_t c = 0; c < k; ++c)
            for (std::size_t i = 0; i < n; ++i)
                verschraenkt[i * k + c] = kanaele[c][a + i];
        nimm(verschraenkt.data(), n);
    }
}

namespace {
// Guards standardWerkzeug. The getter returns a copy, so a load keeps its settings even if another
// thread changes them meanwhile.
std::mutex werkzeugSperre;
AudioDatei::Werkzeug standardWerkzeug;
} // namespace

void AudioDatei::setzeWerkzeug(const Werkzeug& w) {
    std::lock_guard sperre(werkzeugSperre);
    standardWerkzeug = w;
}

AudioDatei::Werkzeug AudioDatei::werkzeug() {
    std::lock_guard sperre(werkzeugSperre);
    return standardWerkzeug;
}

AudioPuffer AudioDatei::umwandeln(AudioPuffer p, int rate, int kanaele) {
    // A value of 0 or less means keep. The buffer comes back unchanged if nothing is to be done,
    // if its own format is invalid, or if no converter could be created.
    if ((kanaele <= 0 || kanaele == p.kanaele) && (rate <= 0 || rate == p.rate)) return p;
    if (p.kanaele <= 0 || p.rate <= 0) return p;
    AudioPuffer aus;
    Sammler sammler(aus);
    Strom strom(lagenNachZahl(p.kanaele), p.rate, rate, kanaele, 0, sammler);
    if (!strom.gut()) return p;
    // Strom does not call beginne itself, and Sammler needs the channel count before the first
    // frames arrive.
    sammler.beginne(
        strom.rate(), strom.kanaele(),
        static_cast<std::size_t>(std::ceil(static_cast<double>(p.frames()) * strom.rate() / p.rate)) + 64);
    const std::size_t stueck = blockFuer(p.rate, strom.rate());
    for (std::size_t i = 0; i < p.frames(); i += stueck)
        strom.nimm(p.proben.data() + i * static_cast<std::size_t>(p.kanaele),
                   std::min(stueck, p.frames() - i));
    strom.ende();
    return aus;
}

bool AudioDatei::lesenIn(const std::string& pfad, Empfaenger& ziel, int rate, int kanaele,
                         std::string* fehler, double hoechstensSekunden,
                         const std::optional<Werkzeug>& werkzeug) {
    std::error_code ec;
    // Checked first so that a missing file or a directory gets its own message and no decoder or
    // tool is started for it.
    if (!std::filesystem::is_regular_file(pfad, ec)) {
        setze(fehler, "Die Datei gibt es nicht.");
        return false;
    }
    Ausgang a = mitVorbis(pfad, rate, kanaele, hoechstensSekunden, ziel);
    if (a == Ausgang::nichtGeoeffnet) a = mitSndfile(pfad, rate, kanaele, hoechstensSekunden, ziel);
    // The last resort, as it starts a process. Here unset values become 48000 Hz and stereo,
    // whereas the two decoders above keep the file's own rate and channels. The class name in the
    // last argument is needed because the parameter hides the method.
    if (a == Ausgang::nichtGeoeffnet)
        a = mitFfmpeg(pfad, rate > 0 ? rate : 48000, kanaele > 0 ? kanaele : 2, hoechstensSekunden, ziel,
                      werkzeug ? *werkzeug : AudioDatei::werkzeug());
    if (a == Ausgang::gelesen) return true;
    // On failure the receiver may already have been given frames, for instance when the tool ends
    // with an error after part of the output. lesen drops them by returning nullopt.
    setze(fehler, a == Ausgang::keineAudioRate ? rateUngueltig : "Die Datei lässt sich nicht als Audio lesen.");
    return false;
}

std::optional<AudioPuffer> AudioDatei::lesen(const std::string& pfad, int rate, int kanaele,
                                             std::string* fehler, double hoechstensSekunden) {
    AudioPuffer p;
    Sammler sammler(p);
    if (!lesenIn(pfad, sammler, rate, kanaele, fehler, hoechstensSekunden)) return std::nullopt;
    return p;
}

bool AudioDatei::schreiben(const std::string& pfad, const AudioPuffer& p, Behaelter b, Format f,
                           std::string* fehler) {
    if (p.rate <= 0 || p.kanaele <= 0) {
        setze(fehler, "Ungültiges Audioformat.");
        return false;
    }
    // Written beside the target, hence on the same file system, so that the rename replaces it in
    // one step. Until then an existing file at pfad stays untouched.
    const std::string vorlaeufig = pfad + ".entsteht";
    WavSchreiber w;
    if (!w.oeffnen(vorlaeufig, p.rate, p.kanaele, f, fehler, b)) return false;
    // Closing belongs to the test, since buffered data may fail to be written only then. If
    // writing fails, the writer is still open during the removal below, which POSIX permits, and
    // its destructor closes it.
    const bool ok = w.schreiben(p.proben.data(), p.frames()) && w.schliessen();
    std::error_code ec;
    if (ok) std::filesystem::rename(vorlaeufig, pfad, ec);
    if (!ok || ec) {
        std::filesystem::remove(vorlaeufig, ec);
        setze(fehler, "Die Audiodatei konnte nicht geschrieben werden.");
        return false;
    }
    return true;
}

WavSchreiber::~WavSchreiber() {
    schliessen();
}

bool WavSchreiber::oeffnen(const std::string& pfad, int rate, int kanaele, AudioDatei::Format f,
                           std::string* fehler, AudioDatei::Behaelter b) {
    // A writer can be reused: a file still open from before is finished first, so its handle is
    // not lost.
    schliessen();
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = kanaele;
    const int probe = f == AudioDatei::Format::pcm16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT;
    switch (b) {
    case AudioDatei::Behaelter::wav:
        info.format = SF_FORMAT_WAV | probe;
        break;
    case AudioDatei::Behaelter::caf:
        info.format = SF_FORMAT_CAF | probe;
        break;
    // The sample format f has no effect here, as Vorbis has its own coding.
    case AudioDatei::Behaelter::ogg:
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        break;
    }
    if (rate <= 0 || kanaele <= 0 || !sf_format_check(&info)) {
        setze(fehler, "Ungültiges Audioformat.");
        return false;
    }
    datei_ = sf_open(pfad.c_str(), SFM_WRITE, &info);
    if (!datei_) {
        setze(fehler, "Die Audiodatei konnte nicht angelegt werden.");
        return false;
    }
    // With 16-bit output, samples beyond full scale are held at the limit; without clipping, 1.2
    // could wrap round to a loud value of the opposite sign.
    sf_command(datei_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // Rewriting the header as it goes suits files with a length field; an Ogg
    // stream has none, and seeking back into it corrupts the pages.
    if (b != AudioDatei::Behaelter::ogg) sf_command(datei_, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    kanaele_ = kanaele;
    frames_ = 0;
    fehlerfrei_ = true;
    return true;
}

bool WavSchreiber::schreiben(const float* interleaved, std::size_t frames) {
    if (!datei_) return false;
    if (frames == 0) return true;
    const sf_count_t n = sf_writef_float(datei_, interleaved, static_cast<sf_count_t>(frames));
    // On a short write the frames that did get through are still counted. The failure is kept in
    // fehlerfrei_, so schliessen reports it even if the caller ignored this result.
    if (n > 0) frames_ += static_cast<std::size_t>(n);
    if (n != static_cast<sf_count_t>(frames)) fehlerfrei_ = false;
    return n == static_cast<sf_count_t>(frames);
}

bool WavSchreiber::schliessen() {
    if (!datei_) return false;
    sf_write_sync(datei_);
    const bool ok = sf_close(datei_) == 0 && fehlerfrei_;
    // Cleared so that a second call, including the one from the destructor, does nothing; such a
    // call returns false because no file is open.
    datei_ = nullptr;
    return ok;
}
