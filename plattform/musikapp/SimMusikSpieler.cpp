/*
 * Simulates a music player whose state, call log and scripted errors all sit behind one mutex. The
 * remote-control methods other than laeuft first pass through eingang, which may hold the call,
 * records it and decides whether it fails; only after a good answer do they lock again and change
 * or read the state. The setters and readers for the test take the same mutex but bypass eingang,
 * so they neither wait nor show up in the log.
 */
#include "plattform/musikapp/SimMusikSpieler.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace {

// Shortest decimal text that reads back to the same double, independent of the locale: 12.5 gives
// "12.5" and 3.0 gives "3".
std::string zahl(double x) {
    char puffer[64];
    const auto r = std::to_chars(puffer, puffer + sizeof puffer, x);
    return std::string(puffer, r.ptr);
}

} // namespace

// Returns with m_ released, because the callers lock it again themselves and std::mutex is not
// recursive.
MusikAntwort SimMusikSpieler::eingang(const std::string& aufruf) {
    std::unique_lock sperre(m_);
    // A held call is not in the log yet; it is recorded only once halten(false) lets it through.
    frei_.wait(sperre, [this] { return !gehalten_; });
    aufrufe_.push_back(aufruf);
    // A scripted error comes before the start below, so a failing call leaves a stopped player
    // stopped.
    if (!fehler_.empty()) {
        MusikAntwort a = fehler_.front();
        fehler_.pop_front();
        return a;
    }
    if (!s_.laeuft) {
        if (!startbar_) return MusikAntwort::fehlerArt(MusikAntwort::Art::fehlt);
        s_.laeuft = true;
    }
    return {};
}

bool SimMusikSpieler::laeuft() {
    std::lock_guard sperre(m_);
    return s_.laeuft;
}

MusikAntwort SimMusikSpieler::lautstaerke() {
    MusikAntwort a = eingang("lautstaerke?");
    if (!a.gut()) return a;
    std::lock_guard sperre(m_);
    return MusikAntwort::mit(std::to_string(s_.lautstaerke));
}

MusikAntwort SimMusikSpieler::oeffnen(const std::string& pfad, int lautstaerke) {
    MusikAntwort a = eingang("oeffnen " + pfad + " " + std::to_string(lautstaerke));
    if (!a.gut()) return a;
    std::lock_guard sperre(m_);
    s_.lautstaerke = std::clamp(lautstaerke, 0, 100);
    s_.datei = pfad;
    // When this is switched off, the file and volume are still taken, but status, position and
    // name stay as they were.
    if (spieltBeimOeffnen_) {
        s_.status = "playing";
        s_.position = 0;
        s_.name = std::filesystem::path(pfad).stem().string();
    }
    return {};
}

MusikAntwort SimMusikSpieler::pause() {
    MusikAntwort a = eingang("pause");
    if (!a.gut()) return a;
    std::lock_guard sperre(m_);
    if (s_.status == "playing") s_.status = "paused";
    return {};
}

MusikAntwort SimMusikSpieler::spielen() {
    MusikAntwort a = eingang("spielen");
    if (!a.gut()) return a;
    std::lock_guard sperre(m_);
    if (!s_.datei.empty()) s_.status = "playing";
    return {};
}

// The log keeps the value asked for, the state the bounded one: -3 is recorded as "springe -3" and
// sets position 0.
MusikAntwort SimMusikSpieler::springe(double sekunden) {
    MusikAntwort a = eingang("springe " + zahl(sekunden));
    if (!a.gut()) return a;
    std::lock_guard sperre(m_);
    s_.position = std::max(0.0, sekunden);
    return {};
}

MusikAntwort SimMusikSpieler::setzeLautstaerke(int lautstaerke) {
    MusikAntwort a = eingang("lautstaerke " + std::to_string(lautstaerke));
    if (!a.gut()) return a;
    std::lock_guard sperre(m_);
    s_.lautstaerke = lautstaerke;
    return {};
}

MusikAntwort SimMusikSpieler::beenden() {
    MusikAntwort a = eingang("beenden");
    if (!a.gut()) return a;
    std::lock_guard sperre(m_);
    s_ = Stand{};
    return {};
}

MusikAntwort SimMusikSpieler::stand() {
    MusikAntwort a = eingang("stand");
    if (!a.gut()) return a;
    std::lock_guard sperre(m_);
    // The outer optional says whether a reply was set, the inner one may itself be none; then the
    // call succeeds without an ergebnis.
    if (standAntwort_) return {MusikAntwort::Art::gut, {}, *standAntwort_};
    if (s_.status == "stopped") return MusikAntwort::mit("gestoppt|0|0||");
    return MusikAntwort::mit(s_.status + "|" + zahl(s_.position) + "|" + zahl(s_.dauer) + "|" + s_.name +
                             "|" + s_.kuenstler);
}

SimMusikSpieler::Stand SimMusikSpieler::lies() {
    std::lock_guard sperre(m_);
    return s_;
}

void SimMusikSpieler::setze(const Stand& s) {
    std::lock_guard sperre(m_);
    s_ = s;
}

std::vector<std::string> SimMusikSpieler::aufrufe() {
    std::lock_guard sperre(m_);
    return aufrufe_;
}

void SimMusikSpieler::aufrufeLeeren() {
    std::lock_guard sperre(m_);
    aufrufe_.clear();
}

void SimMusikSpieler::fehlerFolge(std::vector<MusikAntwort> fehler) {
    std::lock_guard sperre(m_);
    fehler_.assign(fehler.begin(), fehler.end());
}

void SimMusikSpieler::standAntwort(std::optional<std::string> antwort) {
    std::lock_guard sperre(m_);
    standAntwort_ = std::move(antwort);
}

void SimMusikSpieler::halten(bool an) {
    {
        std::lock_guard sperre(m_);
        gehalten_ = an;
    }
    // Waiting calls check gehalten_ again after waking, so notifying when the hold begins does no
    // harm.
    frei_.notify_all();
}

void SimMusikSpieler::startbar(bool an) {
    std::lock_guard sperre(m_);
    startbar_ = an;
}

void SimMusikSpieler::spieltBeimOeffnen(bool an) {
    std::lock_guard sperre(m_);
    spieltBeimOeffnen_ = an;
}
