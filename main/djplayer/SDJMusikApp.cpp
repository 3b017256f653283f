/*
 * Turns requests for a music player into closures on a queue, which a single worker thread runs in
 * order. The playback operations copy their arguments into a closure; once it runs, the closure
 * reaches the player through laufe, which also keeps the error text. Two mutexes divide the shared
 * state: schlange_ guards the queue and its two flags, sperre_ the cached state, the volumes and
 * the error. What abspielen notes about the player before changing it is what loslassen later uses
 * to put it back.
 */
#include "main/djplayer/SDJMusikApp.h"

#include "main/einstellungen/SoundSprache.h"
#include "plattform/musikapp/MusikSpieler.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <future>

// The thread starts in the body, when the queue, the mutexes and u_ already exist, because
// arbeiten() uses them at once.
SDJMusikApp::SDJMusikApp(Umgebung u) : u_(std::move(u)) {
    arbeiter_ = std::thread([this] { arbeiten(); });
}

SDJMusikApp::~SDJMusikApp() {
    {
        // Set under the lock, so the worker cannot test the flag, miss the notification and then
        // sleep for good.
        std::lock_guard l(schlange_);
        ende_ = true;
    }
    neu_.notify_all();
    if (arbeiter_.joinable()) arbeiter_.join();
}

void SDJMusikApp::einreihen(std::function<void()> arbeit) {
    {
        std::lock_guard l(schlange_);
        arbeit_.push_back(std::move(arbeit));
    }
    neu_.notify_all();
}

void SDJMusikApp::arbeiten() {
    for (;;) {
        std::function<void()> a;
        {
            std::unique_lock l(schlange_);
            neu_.wait(l, [this] { return ende_ || !arbeit_.empty(); });
            // Queued calls still run at the end: a pause must not be lost.
            if (arbeit_.empty()) return;
            a = std::move(arbeit_.front());
            arbeit_.pop_front();
            // Set in the same locked section as the pop; otherwise abwarten() could find the queue
            // empty while the last call has yet to run.
            beschaeftigt_ = true;
        }
        // Runs without the lock, so callers can go on queuing while the player is slow.
        a();
        {
            std::lock_guard l(schlange_);
            beschaeftigt_ = false;
        }
        leer_.notify_all();
    }
}

void SDJMusikApp::abwarten() {
    std::unique_lock l(schlange_);
    leer_.wait(l, [this] { return arbeit_.empty() && !beschaeftigt_; });
}

template <class F> std::optional<std::string> SDJMusikApp::laufe(F&& aufruf, bool wiederholt) {
    if (!u_.spieler) {
        std::lock_guard l(sperre_);
        fehler_ = T(textKeineAntwort);
        return std::nullopt;
    }
    MusikAntwort a = aufruf(*u_.spieler);
    if (a.gut()) {
        std::lock_guard l(sperre_);
        fehler_ = std::nullopt;
        // A success without a reply text becomes an empty string, which leaves none to mean
        // failure.
        return a.ergebnis.value_or(std::string());
    }
    // The player went away just as we called: once more a little later.
    if (a.art == MusikAntwort::Art::verbindung && !wiederholt) {
        // This wait happens on the worker, so whatever is queued behind the call is held up as
        // well.
        if (u_.schlafen)
            u_.schlafen(0.8);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
        // The flag allows one repeat; a second connection error falls through to the texts below.
        return laufe(aufruf, true);
    }
    std::lock_guard l(sperre_);
    // A refusal gets our own text even when the player sent a message; for other errors the
    // player's message comes first.
    if (a.art == MusikAntwort::Art::verweigert)
        fehler_ = T(textVerweigert);
    else if (!a.meldung.empty())
        fehler_ = a.meldung;
    else
        fehler_ = T(textKeineAntwort);
    return std::nullopt;
}

bool SDJMusikApp::laeuft() const {
    return u_.spieler && u_.spieler->laeuft();
}

SDJMusikApp::Zustand SDJMusikApp::zustand() const {
    std::lock_guard l(sperre_);
    return zustand_;
}

std::optional<std::string> SDJMusikApp::fehler() const {
    std::lock_guard l(sperre_);
    return fehler_;
}

bool SDJMusikApp::inMediathek(const std::filesystem::path& url) const {
    return inMediathek(url, u_.musikOrdner ? u_.musikOrdner() : std::nullopt);
}

bool SDJMusikApp::inMediathek(const std::filesystem::path& url,
                              const std::optional<std::filesystem::path>& ordner) {
    if (!ordner || ordner->empty()) return false;
    // Works on the text of the paths alone: symbolic links are not followed, and neither path has
    // to exist.
    auto normal = [](const std::filesystem::path& p) {
        std::string s = p.lexically_normal().string();
        while (s.size() > 1 && s.back() == '/')
            s.pop_back();
        return s;
    };
    const std::string p = normal(url);
    const std::string m = normal(*ordner);
    if (m.empty() || !url.is_absolute()) return false;
    // The closing slash keeps neighbours out: for the folder /home/a/Musik, the file
    // /home/a/Musik2/x.mp3 does not begin with /home/a/Musik/. The folder itself is not a match
    // either, since something must follow the slash.
    const std::string vorn = m + "/";
    return p.size() > vorn.size() && p.compare(0, vorn.size(), vorn) == 0;
}

void SDJMusikApp::abspielen(const std::filesystem::path& url, int lautstaerke) {
    const std::string pfad = url.string();
    {
        // Until a poll after this request answers, nothing plays for us.
        std::lock_guard l(sperre_);
        ++erzeugung_;
        zustand_ = Zustand{};
    }
    einreihen([this, pfad, lautstaerke] {
        // Has to be asked before the calls below; afterwards a running player no longer tells who
        // started it.
        if (!laeuft()) {
            std::lock_guard l(sperre_);
            selbstGestartet_ = true;
        }
        bool vorherFehlt;
        {
            std::lock_guard l(sperre_);
            vorherFehlt = !lautstaerkeVorher_;
        }
        // Asked for only while no volume is remembered: after the first play the player already
        // has our volume, and storing that would lose its own.
        if (vorherFehlt) {
            if (auto r = laufe([](MusikSpieler& s) { return s.lautstaerke(); }); r && !r->empty()) {
                int v = 0;
                const auto e = std::from_chars(r->data(), r->data() + r->size(), v);
                // The whole reply must be one integer: "45" is taken, "45%" and "4.5" are not.
                if (e.ec == std::errc() && e.ptr == r->data() + r->size()) {
                    std::lock_guard l(sperre_);
                    lautstaerkeVorher_ = v;
                }
            }
        }
        const int v = std::clamp(lautstaerke, 0, 100);
        laufe([&](MusikSpieler& s) { return s.oeffnen(pfad, v); });
        std::lock_guard l(sperre_);
        letzteLautstaerke_ = v;
    });
}

void SDJMusikApp::pause() {
    einreihen([this] {
        // Asked when the closure runs, since the player may have quit while the request was
        // waiting.
        if (laeuft()) laufe([](MusikSpieler& s) { return s.pause(); });
    });
}

void SDJMusikApp::fortsetzen() {
    einreihen([this] {
        if (laeuft()) laufe([](MusikSpieler& s) { return s.spielen(); });
    });
}

void SDJMusikApp::springe(double sekunden) {
    // Negative values, infinities and not-a-number all jump to the start.
    const double s = std::isfinite(sekunden) ? std::max(sekunden, 0.0) : 0.0;
    einreihen([this, s] {
        if (laeuft()) laufe([s](MusikSpieler& sp) { return sp.springe(s); });
    });
}

void SDJMusikApp::lautstaerke(int wert) {
    const int v = std::clamp(wert, 0, 100);
    {
        std::lock_guard l(sperre_);
        if (v == letzteLautstaerke_) return;
        // Noted before the call runs, so a slider reporting 60 three times queues one call.
        // loslassen() sets it back to -1, which the clamp never yields, so the next request goes
        // through.
        letzteLautstaerke_ = v;
    }
    einreihen([this, v] {
        if (laeuft()) laufe([v](MusikSpieler& s) { return s.setzeLautstaerke(v); });
    });
}

void SDJMusikApp::abrufen() {
    int nummer;
    {
        std::lock_guard l(sperre_);
        if (abrufLaeuft_) return;
        // Each way out of the closure has to clear this flag, or no later poll would be queued.
        abrufLaeuft_ = true;
        nummer = erzeugung_;
    }
    einreihen([this, nummer] {
        if (!laeuft()) {
            std::lock_guard l(sperre_);
            zustand_ = Zustand{};
            abrufLaeuft_ = false;
            return;
        }
        const auto antwort = laufe([](MusikSpieler& s) { return s.stand(); });
        std::optional<Zustand> neu;
        // A failed or malformed reply leaves neu empty, and the last known state stays.
        if (antwort) neu = zustandAus(*antwort);
        std::lock_guard l(sperre_);
        // Example: the poll took number 4 and a play request has since raised it to 5, so the late
        // answer is not stored.
        if (neu && nummer == erzeugung_) zustand_ = *neu;
        abrufLaeuft_ = false;
    });
}

void SDJMusikApp::loslassen(bool warten) {
    auto arbeit = [this] {
        std::optional<int> vorher;
        bool selbst;
        {
            // Read and cleared in one locked step, so a second release finds nothing to restore
            // and the next play notes the volume afresh.
            std::lock_guard l(sperre_);
            vorher = lautstaerkeVorher_;
            selbst = selbstGestartet_;
            lautstaerkeVorher_ = std::nullopt;
            letzteLautstaerke_ = -1;
            selbstGestartet_ = false;
        }
        // Never played anything there: nothing to give back.
        if (!vorher || !laeuft()) return;
        // Paused first, so the track does not go on sounding at the restored volume.
        laufe([](MusikSpieler& s) { return s.pause(); });
        laufe([&](MusikSpieler& s) { return s.setzeLautstaerke(*vorher); });
        if (selbst) laufe([](MusikSpieler& s) { return s.beenden(); });
    };
    if (!warten) {
        einreihen(std::move(arbeit));
        return;
    }
    // Shared with the closure, which may still fulfil the promise after the caller has given up
    // waiting. A bare promise cannot be copied, and std::function needs a copyable closure.
    auto fertig = std::make_shared<std::promise<void>>();
    auto ergebnis = fertig->get_future();
    einreihen([arbeit, fertig] {
        arbeit();
        fertig->set_value();
    });
    ergebnis.wait_for(std::chrono::duration<double>(abschiedSek));
}

double SDJMusikApp::zahlAus(std::string text) {
    // from_chars takes only a point, whatever the locale. "12,5" becomes 12.5; "1,234.5" ends up
    // with two points, is not read to its end and gives 0.
    std::replace(text.begin(), text.end(), ',', '.');
    double x = 0;
    const char* anfang = text.data();
    const char* ende = anfang + text.size();
    const auto r = std::from_chars(anfang, ende, x, std::chars_format::general);
    if (text.empty() || r.ec != std::errc() || r.ptr != ende || !std::isfinite(x)) return 0;
    return x;
}

std::optional<SDJMusikApp::Zustand> SDJMusikApp::zustandAus(const std::string& antwort) {
    std::vector<std::string> teile;
    std::size_t anfang = 0;
    for (;;) {
        const std::size_t strich = antwort.find('|', anfang);
        if (strich == std::string::npos) {
            teile.push_back(antwort.substr(anfang));
            break;
        }
        teile.push_back(antwort.substr(anfang, strich - anfang));
        anfang = strich + 1;
    }
    // Empty pieces count: "playing|12,5|200||" has five, with empty name and artist. Pieces after
    // the fifth are ignored.
    if (teile.size() < 5) return std::nullopt;
    Zustand z;
    // A state word other than these, such as "paused", leaves both flags false.
    z.spielt = teile[0] == "playing";
    z.gestoppt = teile[0] == "gestoppt" || teile[0] == "stopped";
    z.position = zahlAus(teile[1]);
    z.dauer = zahlAus(teile[2]);
    z.name = teile[3];
    z.kuenstler = teile[4];
    return z;
}
