/*
 * Turns one program's processes and devices into a job for the audio system and manages the handle
 * that comes back. The job is built afresh whenever a handle is asked for, either ahead of time or
 * by the start itself, and stopping drops the handle. The chain and the block counter belong to
 * the object and outlast a stop, so a restarted route goes on with both. The block callback holds
 * plain pointers to them, which is why the destructor stops the route before they go.
 */
#include "main/steuerung/SoundWeg.h"

#include "main/klang/SoundKette.h"
#include "plattform/audio/AudioSystem.h"

#include <algorithm>
#include <cstring>
#include <utility>

std::string SoundWeg::Fehler::beschreibung() const {
    const std::string s = std::to_string(status);
    switch (art) {
    case Art::abgriff:
        return "Abgriff nicht möglich (Status " + s + ") – evtl. fehlt die Freigabe „Audioaufnahme“";
    case Art::sammelgeraet:
        return "Sammelgerät nicht möglich (Status " + s + ")";
    case Art::ioProc:
        return "Audio-Verarbeitung nicht möglich (Status " + s + ")";
    case Art::start:
        return "Start nicht möglich (Status " + s + ")";
    }
    // Reached only with a value outside the enum, as the four kinds return above.
    return {};
}

// Both bounds count as valid. A rate of 0 or NaN fails the comparison and gives 48000, while 44100
// is kept.
float SoundWeg::rateFuer(double r) {
    return r >= 8000.0 && r <= 384000.0 ? static_cast<float>(r) : 48000.0f;
}

SoundWeg::SoundWeg(AudioSystem& audio, std::string name, std::vector<std::uint32_t> prozesse,
                   std::string ausgabeUID, double geraeteRate, std::vector<std::string> zusatzUIDs,
                   bool nurVerschieben)
    : audio_(audio), name_(std::move(name)), prozesse_(std::move(prozesse)),
      ausgabeUID_(std::move(ausgabeUID)), nurVerschieben_(nurVerschieben), fs_(rateFuer(geraeteRate)),
      kette_(std::make_unique<SoundKette>(fs_)), bloecke_(std::make_unique<std::atomic<std::uint64_t>>(0)) {
    // The search runs over what was already taken, so the first mention sets the order: output "a"
    // with further devices "b", "a", "c", "b" leaves "b", "c".
    for (auto& u : zusatzUIDs)
        if (u != ausgabeUID_ && std::find(zusatzUIDs_.begin(), zusatzUIDs_.end(), u) == zusatzUIDs_.end())
            zusatzUIDs_.push_back(std::move(u));
}

SoundWeg::~SoundWeg() {
    stop();
}

bool SoundWeg::laeuft() const {
    return weg_ && weg_->laeuft();
}

std::string SoundWeg::ausfall() const {
    return weg_ ? weg_->ausfall() : std::string();
}

// Without a handle the answer is true, so the controller's clock does not count a stopped route as
// waiting for its streams.
bool SoundWeg::empfaengt() const {
    return !weg_ || weg_->empfaengt();
}

WegAuftrag SoundWeg::auftrag() const {
    WegAuftrag auftrag;
    auftrag.name = name_;
    auftrag.prozesse = prozesse_;
    auftrag.ausgabeUID = ausgabeUID_;
    auftrag.zusatzUIDs = zusatzUIDs_;
    auftrag.abtastrate = fs_;
    // Read when the job is built: a changed size reaches a route only when its handle is next
    // made.
    auftrag.puffer = pufferGroesse.load(std::memory_order_relaxed);
    auftrag.nurVerschieben = nurVerschieben_;
    // The chain's own scratch area carries the block; nothing here allocates.
    SoundKette* kette = kette_.get();
    std::atomic<std::uint64_t>* zaehler = bloecke_.get();
    // Every output sample is written below (the input, or silence, then
    // the chain in place), so the audio system need not zero them first.
    static_assert(SoundKette::maxBloecke >= AudioBlock::maxFrames);
    auftrag.schreibtAlles = true;
    if (!nurVerschieben_)
        auftrag.verarbeitung = [kette, zaehler](const AudioBlock& b) {
            // The chain's area holds maxBloecke samples for the left side and the right side
            // behind them, so n must not go beyond that.
            const std::uint32_t m = static_cast<std::uint32_t>(SoundKette::maxBloecke);
            const std::uint32_t n = std::min(b.frames, m);
            // A stereo output is worked on in place: the sound is copied once
            // on its way through, not into the chain's area and out again.
            const bool inPlatz = b.aus && b.kanaeleAus >= 2 && b.aus[0] && b.aus[1];
            float* l = inPlatz ? b.aus[0] : kette->puffer();
            float* r = inPlatz ? b.aus[1] : kette->puffer() + SoundKette::maxBloecke;
            // Input and output may be the same memory, which needs no copy, or overlap, which
            // memcpy would not allow.
            auto nimm = [n](float* ziel, const float* quelle) {
                if (ziel != quelle) std::memmove(ziel, quelle, n * sizeof(float));
            };
            if (b.ein && b.kanaeleEin >= 2 && b.ein[0] && b.ein[1]) {
                nimm(l, b.ein[0]);
                nimm(r, b.ein[1]);
            } else if (b.ein && b.kanaeleEin == 1 && b.ein[0]) {
                // A mono input feeds both sides, since the chain works on two.
                nimm(l, b.ein[0]);
                nimm(r, b.ein[0]);
            } else {
                // No input: the chain keeps running on silence (meters, tails).
                std::memset(l, 0, n * sizeof(float));
                std::memset(r, 0, n * sizeof(float));
            }
            kette->bearbeite(l, r, static_cast<int>(n));
            if (!inPlatz && b.aus && b.kanaeleAus == 1 && b.aus[0])
                std::memcpy(b.aus[0], l, n * sizeof(float));
            // With two or more output channels this is reached only if one of the first two is
            // null; the other still gets its side.
            if (!inPlatz && b.aus && b.kanaeleAus >= 2) {
                if (b.aus[0]) std::memcpy(b.aus[0], l, n * sizeof(float));
                if (b.aus[1]) std::memcpy(b.aus[1], r, n * sizeof(float));
            }
            // Relaxed is enough, as no other data is handed over through the count.
            zaehler->fetch_add(1, std::memory_order_relaxed);
        };
    return auftrag;
}

void SoundWeg::vorbereiten() {
    // A second call must not replace a handle that is already coming up.
    if (laeuft() || vorbereitet_) return;
    weg_ = audio_.weg(auftrag());
    if (!weg_) return;
    weg_->vorbereiten();
    // Set only once a handle exists; otherwise start() asks the audio system again.
    vorbereitet_ = true;
}

std::optional<SoundWeg::Fehler> SoundWeg::start() {
    if (laeuft()) return std::nullopt;
    // Uses a prepared handle once and clears the mark. Without one a new handle is made, which
    // also replaces that of a route that stopped running by itself.
    if (!std::exchange(vorbereitet_, false)) weg_ = audio_.weg(auftrag());
    // No handle means there is no status to pass on, so -1 stands in its place.
    if (!weg_) return Fehler{Fehler::Art::abgriff, -1};
    if (auto f = weg_->start()) {
        // Drops the failed handle, so the next attempt begins with a new one.
        stop();
        Fehler fehler;
        fehler.status = f->status;
        switch (f->stufe) {
        case AudioFehler::Stufe::abgriff:
            fehler.art = Fehler::Art::abgriff;
            break;
        case AudioFehler::Stufe::sammelgeraet:
            fehler.art = Fehler::Art::sammelgeraet;
            break;
        case AudioFehler::Stufe::verarbeitung:
            fehler.art = Fehler::Art::ioProc;
            break;
        case AudioFehler::Stufe::start:
            fehler.art = Fehler::Art::start;
            break;
        }
        return fehler;
    }
    return std::nullopt;
}

void SoundWeg::stop() {
    vorbereitet_ = false;
    if (!weg_) return;
    weg_->stop();
    weg_.reset();
}

// The list holds plain pointers to handles the routes own, so the joint ending must come before
// the single stops that free them. Null entries are skipped.
void SoundWeg::stoppeAlle(AudioSystem& audio, const std::vector<SoundWeg*>& wege) {
    std::vector<AudioWeg*> liste;
    for (auto* w : wege)
        if (w && w->weg_) liste.push_back(w->weg_.get());
    audio.wegeBeenden(liste);
    for (auto* w : wege)
        if (w) w->stop();
}

void SoundWeg::setzeProzesse(std::vector<std::uint32_t> prozesse) {
    // Stored even without a handle, so the next job takes the new processes.
    prozesse_ = std::move(prozesse);
    if (weg_) weg_->setzeProzesse(prozesse_);
}
