/*
 * Plays the pads of the current bank. A press runs through druecken: the engine is built on first
 * need, the pad's buffer comes from the cache, its own file or the catalogue, and the next voice
 * is started in the mixer. stimmenZustand_, stimmeFuerPad_, schleifenStimme_ and aktiv_ describe
 * the same voices from different sides and have to be changed together. A timer collects the
 * mixer's end reports and clears finished pads. Settings are kept per bank and pad, stored as
 * JSON, and registrieren matches the key registrations to them.
 */
#include "main/sampler/SoundSampler.h"

#include "main/einstellungen/SPfade.h"
#include "main/einstellungen/SUUID.h"
#include "main/einstellungen/SoundProtokoll.h"
#include "main/sampler/SSampleSynth.h"
#include "main/sampler/SSprache.h"
#include "plattform/audiodatei/AudioDatei.h"
#include "plattform/ausgabe/SimAusgabe.h"
#include "plattform/tasten/TastenDienst.h"
#include "plattform/vorgaben/DateiLesen.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

namespace {

constexpr auto kSignatur = tastenSignatur("SAMP");
// Level of a voice before the pad's own gain is applied; previews use it alone.
constexpr float kStimmGain = 0.7f;
constexpr int kPads = 25;
// Also the block size requested when the output is opened; testRechnen splits its work into pieces
// of at most this size.
constexpr int kTestBlock = 4096;

// A float written with the fewest digits that read back to it (0.7, not
// 0.699999988…), as the stored settings show it.
nlohmann::json kurzeZahl(float f) {
    char b[32];
    const auto r = std::to_chars(b, b + sizeof b, f);
    // Stands in if the text cannot be read back, since from_chars leaves its target unchanged on
    // failure.
    double d = f;
    std::from_chars(b, r.ptr, d);
    return d;
}

// Read by gemeinsam when it creates the shared sampler and by the static ordner on every call.
std::optional<SoundSampler::Umgebung>& geteilteUmgebung() {
    static std::optional<SoundSampler::Umgebung> u;
    return u;
}

std::filesystem::path standardOrdner() {
    return SPfade::daten() / "Pads";
}

// Only a plain file name may name an own file: a stored value with a folder
// in it would reach outside the pads folder.
bool einfacherName(const std::string& n) {
    // "." and ".." hold no slash but name folders. A zero byte is refused below because system
    // calls would end the path there.
    if (n.empty() || n == "." || n == "..") return false;
    return n.find('/') == std::string::npos && n.find('\0') == std::string::npos;
}

} // namespace

// ---------------------------------------------------------------- modes, JSON

std::string_view SoundSampler::rohwert(Modus m) {
    switch (m) {
    case Modus::schleife:
        return "schleife";
    case Modus::halten:
        return "halten";
    case Modus::einmal:
        // Falls to the return below, which also serves a value outside the enum.
        break;
    }
    return "einmal";
}

std::optional<SoundSampler::Modus> SoundSampler::modusAusRohwert(std::string_view text) {
    // Compares against rohwert, so the stored names are spelled in one place.
    for (Modus m : {Modus::einmal, Modus::schleife, Modus::halten})
        if (rohwert(m) == text) return m;
    return std::nullopt;
}

// Writes just the fields that are set; a missing field means the default when ausText reads it
// back.
std::string SoundSampler::alsText(const std::map<std::string, PadEinstellung>& e) {
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [k, s] : e) {
        nlohmann::json o = nlohmann::json::object();
        if (s.eigeneDatei) o["eigeneDatei"] = *s.eigeneDatei;
        if (s.eigenerName) o["eigenerName"] = *s.eigenerName;
        if (s.katalogNr) o["katalogNr"] = *s.katalogNr;
        if (s.leer) o["leer"] = *s.leer;
        if (s.modus) o["modus"] = std::string(rohwert(*s.modus));
        if (s.lautstaerke && std::isfinite(*s.lautstaerke)) o["lautstaerke"] = kurzeZahl(*s.lautstaerke);
        if (s.taste) o["taste"] = s.taste->alsJson();
        j[k] = std::move(o);
    }
    // Invalid UTF-8 in a name would make the default dump throw; replace puts a substitution
    // character there instead.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::map<std::string, SoundSampler::PadEinstellung>>
SoundSampler::ausText(std::string_view text) {
    // With exceptions off, broken text yields a discarded value, which is turned into "none"
    // below.
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    auto ganz = [](const nlohmann::json& x) { return x.is_number_integer() || x.is_number_unsigned(); };
    // Entry by entry and member by member: one bad value costs that value,
    // never the other pads' keys, files and modes at the next save.
    std::map<std::string, PadEinstellung> aus;
    for (const auto& [k, o] : j.items()) {
        if (!o.is_object()) continue;
        PadEinstellung s;
        for (const auto& [m, w] : o.items()) {
            if (w.is_null()) continue;
            if (m == "eigeneDatei" || m == "eigenerName") {
                if (w.is_string())
                    (m == "eigeneDatei" ? s.eigeneDatei : s.eigenerName) = w.get<std::string>();
            } else if (m == "katalogNr") {
                // An unsigned number above INT64_MAX would turn negative in the conversion, so it
                // is dropped.
                if (ganz(w) && !(w.is_number_unsigned() && w.get<std::uint64_t>() > std::uint64_t(INT64_MAX)))
                    s.katalogNr = w.get<std::int64_t>();
            } else if (m == "leer") {
                if (w.is_boolean()) s.leer = w.get<bool>();
            } else if (m == "modus") {
                // An unknown mode name leaves the field empty, which modus reads as einmal.
                if (w.is_string()) s.modus = modusAusRohwert(w.get<std::string>());
            } else if (m == "lautstaerke") {
                if (w.is_number()) s.lautstaerke = padGain(w.get<double>());
            } else if (m == "taste") {
                s.taste = TastenKuerzel::ausJson(w);
            }
        }
        aus[k] = std::move(s);
    }
    return aus;
}

// Finite values are pulled into 0…hoechsterPadGain, so -1 gives 0; NaN and infinity give none,
// which callers treat as no gain set.
std::optional<float> SoundSampler::padGain(double wert) {
    if (!std::isfinite(wert)) return std::nullopt;
    return static_cast<float>(std::clamp(wert, 0.0, double(hoechsterPadGain)));
}

// ---------------------------------------------------------------- creation

SoundSampler::SoundSampler(Umgebung u, QObject* eltern)
    : QObject(eltern), u_(std::move(u)), vorgaben_(u_.vorgaben ? *u_.vorgaben : VorgabenSpeicher::standard()),
      tasten_(u_.tasten ? *u_.tasten : TastenDienst::gemeinsam()) {
    if (u_.ordner.empty()) u_.ordner = standardOrdner();
    // Missing or unreadable text leaves the settings empty, and the pads show their catalogue
    // rows.
    if (auto t = vorgaben_.text(schluesselEinstellungen)) {
        if (auto e = ausText(*t)) einstellungen_ = std::move(*e);
    }
    const auto b = vorgaben_.ganzzahl(schluesselBank).value_or(0);
    // Clamped while still 64 bits wide: narrowing first could turn a huge stored number into some
    // valid bank.
    bank_ = static_cast<int>(std::clamp<std::int64_t>(b, 0, SSampleKatalog::bankAnzahl() - 1));
    // Goes through the setter, which clamps the value and, outside demo mode, writes it back.
    if (auto v = vorgaben_.zahl(schluesselLautstaerke); v && std::isfinite(*v))
        setzeLautstaerke(static_cast<float>(*v));
}

SoundSampler::~SoundSampler() {
    // The stream stops pulling before the mixer and the buffers go.
    if (ausgabe_) ausgabe_->stoppen();
    ausgabe_.reset();
    // Registrations are returned one by one, then the receiver is removed, because its lambda
    // holds this.
    for (const auto& [p, h] : refs_)
        tasten_.abmelden(h);
    if (handler_) tasten_.setzeEmpfaenger(kSignatur, {});
}

// Created at the first call with the environment set by then; a later einrichten does not reach
// it. It is deliberately not deleted, so no destructor runs during program exit.
SoundSampler& SoundSampler::gemeinsam() {
    static SoundSampler* s = new SoundSampler(geteilteUmgebung().value_or(Umgebung{}));
    return *s;
}

void SoundSampler::einrichten(Umgebung u) {
    geteilteUmgebung() = std::move(u);
}

// Uses the shared environment, not that of a particular sampler. A failure to create the folder is
// swallowed and the path returned regardless.
std::filesystem::path SoundSampler::ordner() {
    const auto& u = geteilteUmgebung();
    auto o = u && !u->ordner.empty() ? u->ordner : standardOrdner();
    std::error_code f;
    std::filesystem::create_directories(o, f);
    return o;
}

// Bank 2, pad 7 gives "2-7"; without a bank the current one counts. Settings, pad buffers and the
// active set share this key.
std::string SoundSampler::schluessel(int pad, std::optional<int> bank) const {
    return std::to_string(bank.value_or(bank_)) + "-" + std::to_string(pad);
}

void SoundSampler::protokoll(std::string_view text) const {
    if (u_.protokoll)
        u_.protokoll(text);
    else
        SoundProtokoll::schreibe(text);
}

// ---------------------------------------------------------------- engine

bool SoundSampler::motorStarten(bool offline) {
    // An existing engine is kept whatever offline says, so fuerTest has to run before the first
    // real press to get the simulated output.
    if (mischer_) return true;
    // Built in locals and moved into the members after success; a failed start leaves nothing
    // behind and the next press tries again.
    auto mischer = std::make_unique<SPadMischer>();
    mischer->setzeLautstaerke(lautstaerke_);
    std::unique_ptr<AudioAusgabe> ausgabe;
    SimAusgabe* sim = nullptr;
    if (offline) {
        auto s = std::make_unique<SimAusgabe>();
        // Kept as a plain pointer for testRechnen; ausgabe_ owns the object.
        sim = s.get();
        ausgabe = std::move(s);
    } else if (u_.ausgabe) {
        ausgabe = u_.ausgabe();
    }
    std::string fehler = "keine Tonausgabe";
    bool gestartet = false;
    if (ausgabe) {
        // During a call the engine is built but not started; the press that
        // built it is then refused like any other.
        const bool warten = !offline && u_.anrufSchutz && u_.anrufSchutz();
        gestartet = warten || ausgabe->oeffnen(offline ? std::nullopt : u_.geraet, *mischer,
                                               {rate, kTestBlock}, &fehler);
    }
    if (!gestartet) {
        std::fprintf(stderr, "Kalvero: Pad-Motor konnte nicht starten: %s\n", fehler.c_str());
        return false;
    }
    // Moving the unique_ptr leaves the mixer at its address, so the reference given to the output
    // above stays valid.
    mischer_ = std::move(mischer);
    ausgabe_ = std::move(ausgabe);
    offlineAusgabe_ = sim;
    offline_ = offline;
    if (!meldungsTakt_) {
        // Owned by this object through Qt. It is created once here and runs while end reports are
        // awaited.
        meldungsTakt_ = new QTimer(this);
        meldungsTakt_->setInterval(20);
        connect(meldungsTakt_, &QTimer::timeout, this, &SoundSampler::meldungenVerarbeiten);
    }
    return true;
}

// The engine runs, or is started now unless the call protection is armed.
bool SoundSampler::motorBereit() {
    // Requires a successful motorStarten, since output and mixer are dereferenced. An output that
    // has stopped, or was held back during a call, is opened here.
    if (ausgabe_->laeuft()) return true;
    if (u_.anrufSchutz && u_.anrufSchutz()) {
        protokoll("Pads: Motor nicht gestartet (Anruf-Schutz)");
        return false;
    }
    return ausgabe_->oeffnen(u_.geraet, *mischer_, {rate, kTestBlock});
}

bool SoundSampler::motorLaeuft() const {
    return ausgabe_ && ausgabe_->laeuft();
}

// Hands out voices in a circle, whether or not they still sound; callers clear the one they get
// before using it.
int SoundSampler::naechsteStimme() {
    const int v = naechster_;
    naechster_ = (v + 1) % stimmen;
    return v;
}

bool SoundSampler::stimmeStarten(int v, std::shared_ptr<const SPadPuffer> p, float gain, bool schleife,
                                 const std::optional<Belegung>& fuer) {
    // 0 means no end report is wanted: loops do not end by themselves, and previews belong to no
    // pad.
    const std::uint32_t marke = (!schleife && fuer) ? fuer->start : 0;
    // The mixer receives a bare pointer, so the voice record has to hold the shared buffer while
    // it plays. The old sound is cleared without a stop request, which would otherwise follow the
    // new start in the mixer.
    const bool gestartet = mischer_->starte(v, p.get(), gain, schleife, marke);
    // Either way the voice no longer plays what it played before.
    stimmeAnhalten(v, false);
    if (!gestartet) return false; // queue full: the press is dropped
    auto& z = stimmenZustand_[static_cast<std::size_t>(v)];
    z.puffer = std::move(p);
    z.spielt = true;
    z.marke = marke;
    z.meldung = marke != 0 ? fuer : std::nullopt;
    // The timer has to run from here on, or the end of this sound would not be noticed.
    if (marke != 0 && meldungsTakt_ && !meldungsTakt_->isActive()) meldungsTakt_->start();
    return true;
}

// Stops the voice as the engine does: a one-shot sound that had not yet
// reported its end reports it now. The buffer stays alive until the audio
// side has finished the block it may still be reading it in.
void SoundSampler::stimmeAnhalten(int v, bool mischerStoppen) {
    auto& z = stimmenZustand_[static_cast<std::size_t>(v)];
    if (mischer_) {
        if (mischerStoppen) mischer_->stoppe(v);
        // With 40 blocks done the buffer is tagged 41 and aufraeumen frees it once the count
        // reaches 41, when the block running at the stop is over.
        if (z.puffer) abgelegt_.emplace_back(mischer_->bloecke() + 1, std::move(z.puffer));
    }
    z.puffer.reset();
    // Queued, not settled here; meldungenVerarbeiten compares it with the voice's current
    // assignment first, so a pad that has taken the voice since is not switched off.
    if (z.marke != 0 && z.meldung) offeneMeldungen_.push_back({v, z.meldung->schluessel, z.meldung->start});
    z.marke = 0;
    z.meldung.reset();
    z.spielt = false;
}

// A one-shot pad pressed repeatedly can hold several voices; it counts as active until the last
// has gone.
bool SoundSampler::keineStimmeFuer(const std::string& k) const {
    return std::none_of(stimmeFuerPad_.begin(), stimmeFuerPad_.end(),
                        [&](const auto& e) { return e.second.schluessel == k; });
}

void SoundSampler::inAktiv(const std::string& k) {
    // insert reports whether the key was new, so listeners hear about real changes only.
    if (aktiv_.insert(k).second) emit aktivGeaendert();
}

void SoundSampler::ausAktiv(const std::string& k) {
    if (aktiv_.erase(k) > 0) emit aktivGeaendert();
}

void SoundSampler::stoppeStimme(int v) {
    if (v < 0 || v >= stimmen) return;
    // The key is copied before the records that hold it are erased.
    std::optional<std::string> k;
    if (auto it = stimmeFuerPad_.find(v); it != stimmeFuerPad_.end()) k = it->second.schluessel;
    stimmeAnhalten(v);
    stimmeFuerPad_.erase(v);
    if (k) {
        schleifenStimme_.erase(*k);
        // Runs after the erase above; otherwise this voice would still count for the pad.
        if (keineStimmeFuer(*k)) ausAktiv(*k);
    }
}

// Loop records that point at a voice taken for something else would make
// the looping pad's next press or release stop a foreign sound.
void SoundSampler::schleifeVergessen(int v) {
    for (auto it = schleifenStimme_.begin(); it != schleifenStimme_.end();) {
        if (it->second != v) {
            ++it;
            continue;
        }
        // Copied because the next line destroys the map entry that owns the string.
        const std::string k = it->first;
        it = schleifenStimme_.erase(it);
        if (auto b = stimmeFuerPad_.find(v); b != stimmeFuerPad_.end() && b->second.schluessel == k) {
            stimmeFuerPad_.erase(b);
            if (keineStimmeFuer(k)) ausAktiv(k);
        }
    }
}

void SoundSampler::aufraeumen() {
    if (!mischer_) return;
    const auto fertig = mischer_->bloecke();
    // Buffers are released here, on the caller's side, not inside the mixer.
    std::erase_if(abgelegt_, [&](const auto& e) { return e.first <= fertig; });
}

// ---------------------------------------------------------------- player

void SoundSampler::setzeLautstaerke(float v) {
    // Anything but a finite value in the slider's range would silence every
    // pad through the limiter (or blow it up).
    if (!std::isfinite(v)) return;
    v = std::clamp(v, 0.0f, 1.0f);
    // Remembered even without an engine; motorStarten hands it to a new mixer.
    lautstaerke_ = v;
    if (mischer_) mischer_->setzeLautstaerke(v);
    if (!u_.demo && std::isfinite(v)) vorgaben_.setzeZahl(schluesselLautstaerke, v);
    emit lautstaerkeGeaendert();
}

void SoundSampler::setzeAktiv(bool an) {
    // Set first, because registrieren reads it: switched off, it drops the keys and registers
    // none.
    imBetrieb_ = an;
    if (!an) alleStoppen();
    registrieren();
}

// Steps that can fail come first: engine, buffer, output, room in the request queue. A press
// refused there leaves voices and records as they were.
void SoundSampler::druecken(int pad) {
    if (!imBetrieb_) return;
    if (!motorStarten(false)) return;
    auto p = puffer(pad, bank_);
    if (!p) return;
    if (!motorBereit()) return;
    // A stalled stream has not taken the earlier requests: drop the press
    // before anything changes.
    if (!mischer_->kannStarten()) return;
    const std::string k = schluessel(pad);
    const Modus m = modus(pad);
    const bool schleife = m != Modus::einmal;
    if (schleife) {
        if (auto it = schleifenStimme_.find(k); it != schleifenStimme_.end()) {
            // A loop press toggles; a hold press (its release was lost) ends
            // the older voice, which nothing could release any more.
            stoppeStimme(it->second);
            // In loop mode the second press ends here; in hold mode the code goes on and starts
            // the sound anew.
            if (m == Modus::schleife) {
                aufraeumen();
                return;
            }
        }
    }
    const int v = naechsteStimme();
    // The flag also stays set for a one-shot that has run out, until its voice is stopped or
    // reused, so an old buffer is put aside here as well.
    if (stimmenZustand_[static_cast<std::size_t>(v)].spielt) {
        if (auto it = stimmeFuerPad_.find(v); it != stimmeFuerPad_.end()) ausAktiv(it->second.schluessel);
        schleifeVergessen(v);
        stimmeAnhalten(v);
    }
    const auto s = einstellung(pad);
    // An unset or unusable pad gain counts as 1. A pad gain of 0.5 gives 0.7 * 0.5 = 0.35.
    const float gain = kStimmGain * (s.lautstaerke ? padGain(*s.lautstaerke).value_or(1.0f) : 1.0f);
    // Skips 0 when the counter wraps, because 0 stands for "no report".
    if (++markeZaehler_ == 0) ++markeZaehler_;
    // Key and start number together identify this press; a late report from an earlier press of
    // the same pad carries another number.
    const Belegung b{k, markeZaehler_};
    if (stimmeStarten(v, std::move(p), gain, schleife, b)) {
        // Recorded after the mixer has accepted the start, so a refused one does not show the pad
        // as active.
        stimmeFuerPad_[v] = b;
        inAktiv(k);
        if (schleife) schleifenStimme_[k] = v;
    }
    aufraeumen();
}

void SoundSampler::loslassen(int pad) {
    // A release matters to hold pads alone: one-shots play out and loops wait for the next press.
    if (modus(pad) != Modus::halten) return;
    if (auto it = schleifenStimme_.find(schluessel(pad)); it != schleifenStimme_.end())
        stoppeStimme(it->second);
    aufraeumen();
}

void SoundSampler::stoppe(int pad) {
    const std::string k = schluessel(pad);
    // Collected beforehand, because the loop below erases from the map being searched.
    std::vector<int> fuerK;
    for (const auto& [v, b] : stimmeFuerPad_)
        if (b.schluessel == k) fuerK.push_back(v);
    for (int v : fuerK) {
        if (v >= stimmen) continue;
        stimmeAnhalten(v);
        stimmeFuerPad_.erase(v);
        schleifenStimme_.erase(k);
        if (keineStimmeFuer(k)) ausAktiv(k);
    }
    aufraeumen();
}

void SoundSampler::alleStoppen() {
    // Runs over the voices, not the pad records, so previews stop too.
    for (int v = 0; v < stimmen; ++v)
        stimmeAnhalten(v);
    stimmeFuerPad_.clear();
    schleifenStimme_.clear();
    // One signal for the whole set, and none if nothing was active.
    if (!aktiv_.empty()) {
        aktiv_.clear();
        emit aktivGeaendert();
    }
    aufraeumen();
}

// Needs a built engine. Without an assignment the preview marks no pad as active and asks for no
// end report.
void SoundSampler::vorhoerenMit(std::shared_ptr<const SPadPuffer> p) {
    if (!mischer_->kannStarten()) return;
    const int v = naechsteStimme();
    if (stimmenZustand_[static_cast<std::size_t>(v)].spielt) {
        // A loop may own the voice being taken; its records go first so that its pad can be
        // started again.
        schleifeVergessen(v);
        stimmeAnhalten(v);
    }
    stimmeStarten(v, std::move(p), kStimmGain, false, std::nullopt);
    aufraeumen();
}

void SoundSampler::vorhoeren(long long nr) {
    if (!motorStarten(false)) return;
    // Cached under the row number, so hearing the same row again needs no new rendering or
    // decoding.
    auto p = puffer(nr, true);
    if (!p) return;
    if (!motorBereit()) return;
    vorhoerenMit(std::move(p));
}

void SoundSampler::vorhoerenDatei(const std::filesystem::path& datei) {
    if (!motorStarten(false)) return;
    // Decoded at each call and not cached.
    auto p = ausDatei(datei);
    if (!p) return;
    if (!motorBereit()) return;
    vorhoerenMit(std::move(p));
}

std::shared_ptr<const SPadPuffer> SoundSampler::ausDatei(const std::filesystem::path& datei) const {
    // A FIFO or a device in place of a pad's file would block the decoder or
    // never end; only a regular file of bounded size is decoded.
    if (DateiLesen::pruefen(datei, padHoechstBytes) != DateiLesen::Art::gelesen) {
        SoundProtokoll::schreibe("Pad-Datei nicht gelesen (keine gewöhnliche Datei oder zu groß): " +
                                 datei.string());
        return nullptr;
    }
    auto a = AudioDatei::lesen(datei.string(), rate, 2);
    // The loop below reads interleaved pairs, left at 2i and right at 2i + 1, so anything but two
    // channels is refused.
    if (!a || a->frames() < 1 || a->kanaele != 2) return nullptr;
    auto p = std::make_shared<SPadPuffer>();
    const std::size_t n = a->frames();
    p->l.resize(n);
    p->r.resize(n);
    float spitze = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        float x = a->proben[2 * i];
        float y = a->proben[2 * i + 1];
        // One NaN or infinity would spoil the peak or reach the mixer; such samples become
        // silence.
        if (!std::isfinite(x)) x = 0.0f;
        if (!std::isfinite(y)) y = 0.0f;
        p->l[i] = x;
        p->r[i] = y;
        spitze = std::max({spitze, std::fabs(x), std::fabs(y)});
    }
    // Loud files come down to a peak of 0.95; quieter ones stay as they are.
    if (spitze > 0.95f) {
        // A peak of 1.9 gives the factor 0.5. Both channels share it, which keeps the stereo
        // balance.
        const float g = 0.95f / spitze;
        for (std::size_t i = 0; i < n; ++i) {
            p->l[i] *= g;
            p->r[i] *= g;
        }
    }
    return p;
}

std::shared_ptr<const SPadPuffer> SoundSampler::puffer(int pad, int bank) {
    const std::string k = schluessel(pad, bank);
    // The cache is asked before the settings, so whoever changes a pad's source has to erase its
    // key, as aendern and zuruecksetzen do.
    if (auto it = puffer_.find(k); it != puffer_.end()) return it->second;
    const auto s = einstellung(pad, bank);
    if (s.leer.value_or(false)) return nullptr;
    std::shared_ptr<const SPadPuffer> p;
    if (s.eigeneDatei) {
        if (!einfacherName(*s.eigeneDatei)) return nullptr;
        p = ausDatei(u_.ordner / *s.eigeneDatei);
    } else {
        // Not cached under the row number, since the buffer is stored under the pad's key below.
        p = puffer(sample(pad, bank).nr, false);
    }
    // Failures are not remembered: a recording that turns up later is found at the next press.
    if (p) puffer_[k] = p;
    return p;
}

std::shared_ptr<const SPadPuffer> SoundSampler::puffer(long long nr, bool zwischenspeichern) {
    // The "k" keeps row keys apart from pad keys such as "0-12" in the shared map.
    const std::string k = "k" + std::to_string(nr);
    if (zwischenspeichern) {
        if (auto it = puffer_.find(k); it != puffer_.end()) return it->second;
    }
    const auto& alle = SSampleKatalog::alle();
    // Numbers outside the catalogue are pulled to its first or last row: 900 reads row 824.
    const auto r = std::clamp<long long>(nr, 0, static_cast<long long>(alle.size()) - 1);
    const SSample& s = alle[static_cast<std::size_t>(r)];
    std::shared_ptr<const SPadPuffer> p;
    if (s.art == SSynthArt::stimme) {
        if (auto d = SSprache::url(r)) p = ausDatei(*d);
    } else {
        auto x = SSampleSynth::render(s, static_cast<float>(rate));
        if (!x.empty()) {
            auto q = std::make_shared<SPadPuffer>();
            // Mono goes to both sides. The copy has to come before the move, which empties x.
            q->r = x;
            q->l = std::move(x);
            p = std::move(q);
        }
    }
    if (p && zwischenspeichern) puffer_[k] = p;
    return p;
}

// Reduces the left channel to 24 peak values between 0 and 1 for the current bank's pad; empty
// when there is no buffer.
std::vector<float> SoundSampler::welle(int pad) {
    const auto s = einstellung(pad);
    const std::string quelle = s.eigeneDatei ? *s.eigeneDatei : std::to_string(sample(pad).nr);
    // The source is part of the key, so a pad given another sound does not get the old shape.
    const std::string k = schluessel(pad) + "|" + quelle;
    if (auto it = wellen_.find(k); it != wellen_.end()) return it->second;
    const auto p = puffer(pad, bank_);
    if (!p || p->frames() == 0) return {};
    const long long n = p->frames();
    std::vector<float> w(24, 0.0f);
    for (int i = 0; i < 24; ++i) {
        const long long a = i * n / 24;
        // Gives a bar at least one frame even when the sound has fewer than 24.
        const long long b = std::max(a + 1, (i + 1) * n / 24);
        // Looks at about 64 points per bar: 48000 frames make bars of 2000 and a step of 31. Short
        // bars are read in full.
        const long long schritt = b - a < 64 ? 1 : (b - a) / 64;
        float m = 0.0f;
        for (long long j = a; j < b && j < n; j += schritt)
            m = std::max(m, std::fabs(p->l[static_cast<std::size_t>(j)]));
        w[static_cast<std::size_t>(i)] = std::min(1.0f, m);
    }
    wellen_[k] = w;
    return w;
}

bool SoundSampler::bereit(int pad) const {
    const auto s = einstellung(pad);
    if (s.leer.value_or(false)) return false;
    // An own file counts as ready without a look at the disk; a spoken row is looked up.
    if (s.eigeneDatei) return true;
    const SSample x = sample(pad);
    if (x.art == SSynthArt::stimme) return SSprache::vorhanden(x.nr);
    return true;
}

int SoundSampler::laufendeStimmen() const {
    return static_cast<int>(std::count_if(stimmenZustand_.begin(), stimmenZustand_.end(),
                                          [](const auto& z) { return z.spielt; }));
}

void SoundSampler::fuerTest() {
    motorStarten(true);
}

float SoundSampler::testRechnen(int frames) {
    // -1 tells "no offline engine" apart from silence, which gives 0.
    if (!mischer_ || !offline_ || !offlineAusgabe_) return -1.0f;
    std::vector<float> l(kTestBlock), r(kTestBlock);
    float spitze = 0.0f;
    while (frames > 0) {
        // 10000 frames are computed as 4096, 4096 and 1808.
        const int n = std::min(frames, kTestBlock);
        if (!offlineAusgabe_->rechnen(l.data(), r.data(), n)) break;
        for (int i = 0; i < n; ++i)
            spitze = std::max({spitze, std::fabs(l[static_cast<std::size_t>(i)]),
                               std::fabs(r[static_cast<std::size_t>(i)])});
        frames -= n;
    }
    aufraeumen();
    return spitze;
}

// Moves the mixer's end reports into the queue that stimmeAnhalten also fills, then settles the
// queue against the pad records.
void SoundSampler::meldungenVerarbeiten() {
    if (mischer_) {
        SPadMischer::Ende e;
        while (mischer_->holeEnde(e)) {
            if (e.stimme < 0 || e.stimme >= stimmen) continue;
            auto& z = stimmenZustand_[static_cast<std::size_t>(e.stimme)];
            // A different mark belongs to a sound the voice played earlier, so the report is
            // dropped.
            if (z.marke == 0 || z.marke != e.marke || !z.meldung) continue;
            offeneMeldungen_.push_back({e.stimme, z.meldung->schluessel, z.meldung->start});
            z.marke = 0;
            z.meldung.reset();
        }
    }
    // Taken into a local list: a listener of aktivGeaendert may stop voices and queue new reports
    // while this loop runs. Those wait for the next tick.
    auto meldungen = std::move(offeneMeldungen_);
    offeneMeldungen_.clear();
    for (const auto& m : meldungen) {
        auto it = stimmeFuerPad_.find(m.stimme);
        // The voice may have gone to another press since; key and start number both have to match.
        if (it == stimmeFuerPad_.end() || it->second.schluessel != m.schluessel ||
            it->second.start != m.start)
            continue;
        stimmeFuerPad_.erase(it);
        if (keineStimmeFuer(m.schluessel)) ausAktiv(m.schluessel);
    }
    aufraeumen();
    // Loops and previews carry mark 0 and so do not keep the timer running.
    const bool offen = std::any_of(stimmenZustand_.begin(), stimmenZustand_.end(),
                                   [](const auto& z) { return z.marke != 0; });
    if (meldungsTakt_ && !offen && offeneMeldungen_.empty()) meldungsTakt_->stop();
}

// ---------------------------------------------------------------- settings

SoundSampler::PadEinstellung SoundSampler::einstellung(int pad, std::optional<int> bank) const {
    // Returns a copy; a pad without an entry gets an object with nothing set.
    if (auto it = einstellungen_.find(schluessel(pad, bank)); it != einstellungen_.end()) return it->second;
    return {};
}

SSample SoundSampler::sample(int pad, std::optional<int> bank) const {
    const auto s = einstellung(pad, bank);
    // A chosen row wins over the pad's own place: bank 3, pad 4 is row 79 by default.
    const long long r = s.katalogNr ? *s.katalogNr : 25LL * bank.value_or(bank_) + pad;
    const auto& alle = SSampleKatalog::alle();
    return alle[static_cast<std::size_t>(
        std::clamp<long long>(r, 0, static_cast<long long>(alle.size()) - 1))];
}

std::string SoundSampler::name(int pad, std::optional<int> bank) const {
    const auto s = einstellung(pad, bank);
    // Empty comes before the own name, which comes before the catalogue's.
    if (s.leer.value_or(false)) return "";
    if (s.eigenerName) return *s.eigenerName;
    return sample(pad, bank).name;
}

bool SoundSampler::istLeer(int pad, std::optional<int> bank) const {
    return einstellung(pad, bank).leer.value_or(false);
}

SoundSampler::Modus SoundSampler::modus(int pad, std::optional<int> bank) const {
    return einstellung(pad, bank).modus.value_or(Modus::einmal);
}

std::string SoundSampler::kategorie(int pad) const {
    if (einstellung(pad).eigeneDatei) return "Eigene";
    return sample(pad).kategorie;
}

void SoundSampler::speichern() {
    if (u_.demo) return;
    // Writes the whole map each time, not the changed pad alone.
    vorgaben_.setzeText(schluesselEinstellungen, alsText(einstellungen_));
}

void SoundSampler::aendern(int pad, const std::function<void(PadEinstellung&)>& aenderung) {
    const std::string k = schluessel(pad);
    // The change works on a copy. If nothing is set afterwards the entry is removed, so the map
    // holds changed pads only.
    PadEinstellung s = einstellung(pad);
    aenderung(s);
    if (s.istLeer())
        einstellungen_.erase(k);
    else
        einstellungen_[k] = s;
    emit einstellungenGeaendert();
    speichern();
    // The next press loads the new source. A voice still playing the old one holds its own
    // reference to the buffer.
    puffer_.erase(k);
}

void SoundSampler::waehleBank(int b) {
    bank_ = std::clamp(b, 0, SSampleKatalog::bankAnzahl() - 1);
    emit bankGeaendert();
    if (!u_.demo) vorgaben_.setzeGanzzahl(schluesselBank, bank_);
    // The keys now have to trigger the new bank's pads. Sounds already playing are not stopped.
    registrieren();
}

void SoundSampler::setzeModus(int pad, Modus m) {
    // einmal is the default and is stored as "not set", so a pad put back to it can lose its
    // entry.
    aendern(pad, [m](PadEinstellung& s) { s.modus = m == Modus::einmal ? std::nullopt : std::optional(m); });
}

void SoundSampler::setzeKatalog(int pad, std::optional<long long> nr) {
    aendern(pad, [nr](PadEinstellung& s) {
        s.eigeneDatei.reset();
        s.eigenerName.reset();
        // Without a number the pad returns to the row of its place. Mode, gain and key are left
        // alone.
        s.katalogNr = nr ? std::optional<std::int64_t>(*nr) : std::nullopt;
        s.leer.reset();
    });
}

void SoundSampler::leeren(int pad) {
    stoppe(pad);
    aendern(pad, [](PadEinstellung& s) {
        s.eigeneDatei.reset();
        s.eigenerName.reset();
        s.katalogNr.reset();
        // Has to be stored explicitly, because a pad without an entry plays its catalogue row.
        s.leer = true;
    });
}

void SoundSampler::zuruecksetzen(int pad) {
    stoppe(pad);
    const std::string k = schluessel(pad);
    // Drops key, mode and gain as well, which is why the keys are registered anew at the end.
    einstellungen_.erase(k);
    emit einstellungenGeaendert();
    speichern();
    puffer_.erase(k);
    registrieren();
}

void SoundSampler::setzeTaste(int pad, std::optional<TastenKuerzel> taste) {
    aendern(pad, [&taste](PadEinstellung& s) { s.taste = taste; });
    // Follows the change, since registrieren reads the key from the settings.
    registrieren();
}

std::optional<std::string> SoundSampler::eigeneDatei(int pad, const std::filesystem::path& datei,
                                                     std::optional<std::string> name) {
    // The file is only opened and copied, never handed to a command line.
    // Only as much as the limit allows is decoded: a file of hours would
    // otherwise fill the memory before it could be refused.
    // One second more than allowed, so that a longer file shows as longer.
    // Only a regular file is opened: a FIFO would block the decoder.
    const bool regulaer = DateiLesen::pruefen(datei, padHoechstBytes) == DateiLesen::Art::gelesen;
    const auto a =
        regulaer ? AudioDatei::lesen(datei.string(), 0, 0, nullptr, hoechstSekunden + 1) : std::nullopt;
    // Length is frames divided by the decoded rate. Any failure returns a text for the user before
    // a file is copied or a setting touched.
    if (!a || a->rate <= 0 || a->frames() < 1 ||
        static_cast<double>(a->frames()) / static_cast<double>(a->rate) > hoechstSekunden)
        return std::string("Die Datei ist keine lesbare Audiodatei oder länger als 30 Sekunden.");
    // "Ton.MP3" keeps "MP3"; a name without an extension gets "wav".
    std::string endung = datei.extension().string();
    if (!endung.empty() && endung.front() == '.') endung.erase(0, 1);
    if (endung.empty()) endung = "wav";
    std::error_code f;
    std::filesystem::create_directories(u_.ordner, f);
    // A fresh identifier avoids clashes between files of the same name and gives the plain file
    // name that puffer demands.
    const std::string ziel = SUUID::neu().text() + "." + endung;
    f.clear();
    // With these options an existing target is an error and is not overwritten.
    if (!std::filesystem::copy_file(datei, u_.ordner / ziel, std::filesystem::copy_options::none, f) || f)
        return std::string("Die Datei konnte nicht kopiert werden.");
    const std::string anzeige = name ? *name : datei.stem().string();
    aendern(pad, [&](PadEinstellung& s) {
        s.eigeneDatei = ziel;
        s.eigenerName = anzeige;
        s.katalogNr.reset();
        s.leer.reset();
    });
    return std::nullopt;
}

// ---------------------------------------------------------------- keys

void SoundSampler::starten() {
    // The receiver is set once; calling starten again just renews the registrations.
    if (!handler_) {
        tasten_.setzeEmpfaenger(kSignatur, [this](const TastenEreignis& e) {
            // The number is the pad index that registrieren put into the registration.
            const int p = static_cast<int>(e.kennung.nummer);
            if (e.gedrueckt) {
                if (!gedrueckt_.insert(p).second) return; // a held key does not press again
                druecken(p);
            } else {
                gedrueckt_.erase(p);
                loslassen(p);
            }
        });
        handler_ = true;
    }
    registrieren();
}

// Drops the old registrations and builds those of the current bank. It has to run after a change
// of bank, key or operation.
void SoundSampler::registrieren() {
    for (const auto& [p, h] : refs_)
        tasten_.abmelden(h);
    refs_.clear();
    // A key held while its registration went (a bank change) sends no
    // release; kept as held, it would never press again.
    gedrueckt_.clear();
    if (!imBetrieb_) return;
    for (int p = 0; p < kPads; ++p) {
        const auto s = einstellung(p);
        if (!s.taste) continue;
        // A combination the service refuses simply gets no entry, so registrierteTasten lists just
        // the pads whose key was accepted.
        if (auto h = tasten_.registrieren(s.taste->taste, s.taste->modifikatoren,
                                          {kSignatur, static_cast<std::uint32_t>(p)}))
            refs_[p] = *h;
    }
}

std::set<int> SoundSampler::registrierteTasten() const {
    std::set<int> s;
    for (const auto& [p, h] : refs_)
        s.insert(p);
    return s;
}
