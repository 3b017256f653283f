// Play lists, the queue of tracks to play next, and putting tracks on decks.
#include "main/djplayer/SoundDJPlayer.h"

#include "main/einstellungen/SoundProtokoll.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"
#include "main/player/SPlayerWarteschlange.h"

#include <QMimeDatabase>

#include <algorithm>
#include <mutex>
#include <system_error>

namespace {

using Seite = SPlayerWarteschlange::Seite;

// Any value other than 1 means the left list.
Seite seiteVon(int seite) {
    return seite == 1 ? Seite::rechts : Seite::links;
}

// Both texts are kept as plain source strings and go through T when they are shown.
const char* const keineMusik = "Das sind keine Musikdateien (mp3, m4a, wav, aiff, flac).";
const char* const nichtGeladen = "Dieser Titel konnte nicht geladen werden.";

// Going through unsigned char matters because tolower is undefined for negative values, which
// bytes outside ASCII can have.
std::string klein(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

} // namespace

// Entries are lower case and have no dot, the form istMusik compares with.
const std::vector<std::string>& SoundDJPlayer::audioEndungen() {
    static const std::vector<std::string> e = {
        "mp3",  "mp2", "m4a", "m4b",  "m4p", "aac", "alac", "wav",  "wave", "aif", "aiff", "aifc", "caf",
        "flac", "ac3", "ec3", "eac3", "amr", "au",  "snd",  "opus", "ogg",  "oga", "wma",  "mka",  "ape",
        "wv",   "mp4", "m4v", "mov",  "3gp", "3g2", "mpg",  "mpeg", "webm", "mkv", "avi"};
    return e;
}

// Judges by the extension alone, so ".MP3" becomes "mp3" and matches, while a name without an
// extension is refused. Whether the path exists or is a folder plays no part.
bool SoundDJPlayer::istMusik(const Pfad& url) {
    std::string endung = url.extension().string();
    if (endung.empty()) return false;
    endung = klein(endung.substr(1));
    const auto& liste = audioEndungen();
    if (std::find(liste.begin(), liste.end(), endung) != liste.end()) return true;
    // Otherwise the type the system registers for the extension: audio or
    // video content. Only the name is looked at; the file is not opened.
    static const QMimeDatabase db;
    const QMimeType typ =
        db.mimeTypeForFile(QString::fromStdString("x." + endung), QMimeDatabase::MatchExtension);
    // Play lists and other text files are not music, whatever they name.
    if (!typ.isValid() || typ.isDefault() || typ.inherits(QStringLiteral("text/plain"))) return false;
    auto passt = [](const QString& name) {
        return name.startsWith(QLatin1String("audio/")) || name.startsWith(QLatin1String("video/"));
    };
    if (passt(typ.name())) return true;
    // A type may have a name of another family and still descend from an audio or video type.
    for (const QString& a : typ.allAncestors())
        if (passt(a)) return true;
    return false;
}

// For callers that need neither the running count nor the note that the cap was reached.
std::vector<SoundDJPlayer::Pfad> SoundDJPlayer::ordnerAufklappen(const std::vector<Pfad>& urls) {
    std::atomic<std::size_t> gelesen{0};
    return ordnerAufklappen(urls, gelesen).pfade;
}

// Plain paths are taken over as they are, and each folder is replaced in its place by its sorted
// contents. Subfolders appear in the result as entries themselves, so callers still have to filter
// with istMusik.
SoundDJPlayer::Aufgeklappt SoundDJPlayer::ordnerAufklappen(const std::vector<Pfad>& urls,
                                                           std::atomic<std::size_t>& gelesen,
                                                           std::size_t hoechstens) {
    Aufgeklappt a;
    for (const auto& u : urls) {
        std::error_code fehler;
        // A path that can't be examined also counts as not being a folder and is passed on
        // unchanged.
        if (!std::filesystem::is_directory(u, fehler)) {
            a.pfade.push_back(u);
            continue;
        }
        std::vector<Pfad> inhalt;
        // An unreadable folder adds nothing, an unreadable subfolder is
        // passed over; the rest still counts. Links inside are not followed
        // (neither into folders nor to files), and the walk stops at the cap.
        std::filesystem::recursive_directory_iterator it(
            u, std::filesystem::directory_options::skip_permission_denied, fehler),
            ende;
        for (; !fehler && it != ende; it.increment(fehler)) {
            // fetch_add returns the old count, so adding 1 gives the number of this entry; with a
            // cap of 3 the fourth entry ends the walk. The count runs across all folders of the
            // call, and entries that aren't music count too. Relaxed order is enough, as no other
            // data depends on the counter.
            if (gelesen.fetch_add(1, std::memory_order_relaxed) + 1 > hoechstens) {
                a.gekappt = true;
                break;
            }
            std::error_code art;
            if (!it->is_symlink(art) && !art) inhalt.push_back(it->path());
        }
        if (fehler) continue;
        // Directory iteration has no defined order. Paths are compared as text, so "10.mp3" comes
        // before "2.mp3".
        std::sort(inhalt.begin(), inhalt.end(),
                  [](const Pfad& x, const Pfad& y) { return x.string() < y.string(); });
        a.pfade.insert(a.pfade.end(), inhalt.begin(), inhalt.end());
        // The cap holds for the whole call, so paths after this folder are left out as well.
        if (a.gekappt) break;
    }
    return a;
}

void SoundDJPlayer::musikLesenDann(std::vector<Pfad> urls, std::function<void(std::vector<Pfad>)> fertig) {
    // Folders are walked on a worker: a big one (or a whole disk) must not
    // freeze the window. The result keeps the dropped order.
    struct Lauf {
        // Shared by the worker, which writes, and the progress display, which reads, so both
        // fields are atomic. The shared pointer keeps them alive for whichever finishes last.
        std::atomic<std::size_t> gelesen{0};
        std::atomic<bool> fertig{false};
    };
    auto lauf = std::make_shared<Lauf>();
    // Marks the newest run, which alone may show or clear progress. An older run still delivers
    // its music.
    const int nummer = ++ordnerLaeufe_;
    // The worker part touches none of the player's fields; messages and the callback are left to
    // the function sent back through `rw`.
    imHintergrund([this, rw = rueckweg_, lauf, nummer, urls = std::move(urls), fertig = std::move(fertig)] {
        Aufgeklappt a = ordnerAufklappen(urls, lauf->gelesen);
        std::vector<Pfad> musik;
        for (auto& p : a.pfade)
            if (istMusik(p)) musik.push_back(std::move(p));
        lauf->fertig = true;
        rw->senden([this, nummer, gekappt = a.gekappt, musik = std::move(musik), fertig]() mutable {
            if (ordnerFortschritt_ && nummer == ordnerLaeufe_) {
                // Clears the message only if it is still the progress text, so that a message set
                // by something else meanwhile stays visible.
                if (meldung() == *ordnerFortschritt_) meldung = std::nullopt;
                ordnerFortschritt_.reset();
            }
            if (musik.empty()) {
                meldung = T(keineMusik);
                return;
            }
            // Set before the callback, whose own messages may therefore replace it.
            if (gekappt)
                meldung = mitWert(T("Aus dem Ordner wurden nur die ersten %@ Einträge gelesen."),
                                  std::to_string(ordnerHoechstens));
            fertig(std::move(musik));
        });
    });
    // Progress while the walk takes long.
    auto zeigen = std::make_shared<std::function<void()>>();
    *zeigen = [this, lauf, nummer, zeigen] {
        // Stops showing progress when the walk is done or a newer one has begun.
        if (lauf->fertig || nummer != ordnerLaeufe_) return;
        ordnerFortschritt_ = mitWert(T("Ordner wird gelesen … %@ Einträge"),
                                     std::to_string(lauf->gelesen.load(std::memory_order_relaxed)));
        meldung = *ordnerFortschritt_;
        spaeter(0.25, [zeigen] { (*zeigen)(); });
    };
    // The first progress text comes after a quarter of a second, so a quick walk shows none.
    if (!lauf->fertig) spaeter(0.25, [zeigen] { (*zeigen)(); });
}

// Entries that aren't music are dropped silently, and the message appears only if nothing is left.
// spiegeln comes before analysiereOffene, which searches listen() and not warte_.
void SoundDJPlayer::hinzufuegen(const std::vector<Pfad>& urls, int seite, std::optional<int> an) {
    std::vector<Pfad> musik;
    for (const auto& u : urls)
        if (istMusik(u)) musik.push_back(u);
    if (musik.empty()) {
        meldung = T(keineMusik);
        return;
    }
    std::optional<std::int64_t> stelle;
    if (an) stelle = *an;
    warte_->einfuegen(musik, seiteVon(seite), stelle);
    spiegeln();
    analysiereOffene();
    listenSichern();
}

// Places a track without duplicating it: if either list holds it, the first entry found is moved,
// otherwise it is added through hinzufuegen.
void SoundDJPlayer::titelLegen(const Pfad& url, int seite, std::optional<int> vor) {
    std::optional<std::pair<int, int>> fund;
    for (int s = 0; s < 2 && !fund; ++s) {
        const auto& t = warte_->titel(SPlayerWarteschlange::seiten[s]);
        if (auto it = std::find(t.begin(), t.end(), url); it != t.end())
            fund = std::make_pair(s, int(it - t.begin()));
    }
    if (!fund) {
        hinzufuegen({url}, seite, vor);
        return;
    }
    const int ziel = seite == 1 ? 1 : 0;
    const auto [s, i] = *fund;
    if (s == ziel) {
        const int n = int(warte_->anzahl(seiteVon(ziel)));
        int nach;
        // `vor` counts positions with the track still in the list. Moving down, its removal shifts
        // the target by one: from 1 to before 4 gives 3, while from 4 to before 1 stays 1. Without
        // `vor` it goes to the end.
        if (!vor)
            nach = std::max(n - 1, 0);
        else
            nach = i < *vor ? *vor - 1 : *vor;
        warte_->verschieben(seiteVon(ziel), i, nach);
    } else {
        // The target list loses nothing in this case, so `vor` is used as it is.
        warte_->entfernen(seiteVon(s), i);
        std::optional<std::int64_t> stelle;
        if (vor) stelle = *vor;
        warte_->einfuegen(url, seiteVon(ziel), stelle);
    }
    spiegeln();
    listenSichern();
}

void SoundDJPlayer::inAndereListe(int seite, int index) {
    const auto url = warte_->entfernen(seiteVon(seite), index);
    // An index that yielded no track leaves both lists untouched.
    if (!url) return;
    warte_->einfuegen(*url, seite == 0 ? Seite::rechts : Seite::links);
    spiegeln();
    listenSichern();
}

void SoundDJPlayer::entfernen(int seite, int index) {
    warte_->entfernen(seiteVon(seite), index);
    spiegeln();
    listenSichern();
}

void SoundDJPlayer::verschieben(int seite, int von, int nach) {
    warte_->verschieben(seiteVon(seite), von, nach);
    spiegeln();
    listenSichern();
}

void SoundDJPlayer::leeren(int seite) {
    warte_->leeren(seiteVon(seite));
    spiegeln();
    listenSichern();
}

void SoundDJPlayer::sortiereNachTempo(int seite) {
    const Seite s = seiteVon(seite);
    // A copy, because the list is emptied before the sorted tracks go back in.
    const std::vector<Pfad> alt = warte_->titel(s);
    auto schluessel = [&](const Pfad& u) {
        auto it = analysen.find(u);
        // Tracks without a known tempo sort behind the others. The stable sort keeps their order,
        // so 128, unknown, 120, unknown becomes 120, 128 and then the two unknown ones as before.
        return it != analysen.end() && it->second.bpm > 0 ? it->second.bpm : 999.0;
    };
    std::vector<Pfad> neu = alt;
    std::stable_sort(neu.begin(), neu.end(),
                     [&](const Pfad& a, const Pfad& b) { return schluessel(a) < schluessel(b); });
    // An unchanged order is not written back, which spares emptying and saving the list.
    if (neu == alt) return;
    warte_->leeren(s);
    warte_->einfuegen(neu, s, std::int64_t(0));
    spiegeln();
    listenSichern();
}

// Leaves the ordering to the harmonischeFolge hook, which gets a tempo and key for each track and
// returns indices into the old list. Without the hook, or with fewer than two tracks, nothing
// happens.
void SoundDJPlayer::sortiereHarmonisch(int seite) {
    const Seite s = seiteVon(seite);
    const std::vector<Pfad> alt = warte_->titel(s);
    const auto& folge = harmonischeFolge();
    if (alt.size() < 2 || !folge) return;
    std::vector<std::pair<double, std::int64_t>> paare;
    for (const auto& u : alt) {
        auto it = analysen.find(u);
        if (it != analysen.end())
            paare.emplace_back(it->second.bpm, it->second.tonart);
        else
            paare.emplace_back(0.0, -1);
    }
    const std::vector<int> ordnung = folge(paare);
    // Only a true permutation of the indices is taken.
    std::vector<int> pruef = ordnung;
    std::sort(pruef.begin(), pruef.end());
    for (std::size_t i = 0; i < pruef.size(); ++i)
        if (pruef.size() != alt.size() || pruef[i] != int(i)) return;
    std::vector<Pfad> neu;
    // Each number names an old position: 2, 0, 1 puts the third track first.
    for (int i : ordnung)
        neu.push_back(alt[std::size_t(i)]);
    if (neu == alt) return;
    warte_->leeren(s);
    warte_->einfuegen(neu, s, std::int64_t(0));
    spiegeln();
    listenSichern();
}

void SoundDJPlayer::vormerken(const Pfad& url, bool vorn) {
    vorgemerkt.aendere([&](auto& v) {
        // Removing the track first keeps it in the queue once, so queuing it again just moves it.
        v.erase(std::remove(v.begin(), v.end(), url), v.end());
        if (vorn)
            v.insert(v.begin(), url);
        else
            v.push_back(url);
    });
    metaHolen(url);
}

void SoundDJPlayer::vormerkungEntfernen(int index) {
    // The index may come from a display that is out of date, and erasing outside the queue would
    // be undefined.
    if (index < 0 || index >= int(vorgemerkt().size())) return;
    vorgemerkt.aendere([&](auto& v) { v.erase(v.begin() + index); });
}

void SoundDJPlayer::vormerkungNachVorn(int index) {
    // Index 0 is already in front, so it is refused along with invalid ones.
    if (index <= 0 || index >= int(vorgemerkt().size())) return;
    // Moves one entry to the front and keeps the order of the others: A, B, C, D with index 2
    // becomes C, A, B, D.
    vorgemerkt.aendere([&](auto& v) { std::rotate(v.begin(), v.begin() + index, v.begin() + index + 1); });
}

// Condenses a decoded track into a list entry that can outlive the audio. The beat grid counts
// only from a certainty of 0.5, and an uncertain key is stored as -1.
SDJEintrag SoundDJPlayer::analyseEintrag(const Pfad& url, const SPlayerTitel& t) {
    SDJEintrag e(url, SDJEintrag::Status::analysiert, t.bpm, t.dauer(), t.sicherheit >= 0.5f && t.hatRaster(),
                 t.tonartSicher ? t.tonart : -1, false);
    e.unvollstaendig = t.unvollstaendig;
    return e;
}

// Stores an analysis after comparing it with the previous one, to notice files that have become
// shorter. The comparison needs two successful analyses; a failed one has no usable length.
void SoundDJPlayer::analyseMerken(const Pfad& url, SDJEintrag e) {
    const auto alt = analysen.find(url);
    const bool warKurz = alt != analysen.end() && alt->second.unvollstaendig;
    if (alt != analysen.end() && alt->second.status == SDJEintrag::Status::analysiert &&
        e.status == SDJEintrag::Status::analysiert) {
        // kurzGrenze is a number of samples and the lengths are in seconds.
        const double grenze = double(SPlayerTitel::kurzGrenze) / SPlayerTitel::abtastrate;
        // Shorter now than when the list looked at it: cut short. Once
        // marked, the mark stays until the file gives more again.
        if (alt->second.dauer > e.dauer + grenze || (warKurz && e.dauer <= alt->second.dauer))
            e.unvollstaendig = true;
    }
    // Logged when the mark first appears, not again on each later analysis of the same short file.
    if (e.unvollstaendig && !warKurz)
        SoundProtokoll::schreibe("DJ-Player: " + url.string() + " endet nach " +
                                 std::to_string(int(e.dauer)) + " s, früher als angegeben");
    analysen[url] = std::move(e);
}

// Decodes one listed track at a time; each finished one calls this again until no track is open. A
// failure is stored in analysen too, otherwise the same file would be picked over and over. Tracks
// in ladenLaeuft_ are passed over because their load brings the analysis along.
void SoundDJPlayer::analysiereOffene() {
    if (analyseLaeuft_) return;
    std::optional<Pfad> offen;
    for (int s = 0; s < 2 && !offen; ++s)
        for (const auto& e : listen()[s])
            if (!analysen.count(e.url) && !ladenLaeuft_.count(e.url)) {
                offen = e.url;
                break;
            }
    if (!offen) return;
    analyseLaeuft_ = true;
    auto warte = warte_;
    const Pfad url = *offen;
    imHintergrund([this, rw = rueckweg_, warte, url] {
        auto ergebnis = warte->ladeTitel(url);
        SDJEintrag e(url);
        if (ergebnis) {
            e = analyseEintrag(url, **ergebnis);
        } else {
            e.status = SDJEintrag::Status::fehler;
            e.geschuetzt = ergebnis.fehler() == SPlayerFehler::kopiergeschuetzt;
        }
        // The decoded audio is dropped here, on the worker.
        rw->senden([this, url, e] {
            // The result must be stored and the flag cleared before the next call, which would
            // otherwise return at once or choose the same track.
            analyseMerken(url, e);
            spiegeln();
            analyseLaeuft_ = false;
            analysiereOffene();
        });
    });
}

// True means that something was running and `aktion` will follow after 0.18 s, so the caller has
// to return. False means that nothing ran and `aktion` is not called; the caller carries on
// itself.
bool SoundDJPlayer::showBeendenDann(std::function<void()> aktion) {
    const bool einwurf = dirigent_->showAbbrechen();
    bool lief = einwurf;
    if (!einwurf) {
        // Asked before gesangBeenden, which clears the swap. That call is made even without a
        // swap, since it also releases loops and stem effects.
        lief = gesangLaeuft();
        gesangBeenden();
        if (!lief) return false;
    } else {
        gesangBeenden();
    }
    spaeter(0.18, std::move(aktion));
    return true;
}

// Puts a track on a deck that isn't playing and adds it to that side's list if neither list has
// it. A playing deck is never replaced; the track then goes to the front of the queue. Callers
// start `versuch` at 0.
void SoundDJPlayer::aufDeckLegen(const Pfad& url, int deck, int versuch) {
    if (showBeendenDann([this, url, deck, versuch] { aufDeckLegen(url, deck, versuch); })) return;
    if (!istMusik(url)) {
        meldung = T(keineMusik);
        return;
    }
    if (mischer_->deck(deck).spielt()) {
        vormerken(url, true);
        meldung = T("Dieses Deck spielt gerade – der Titel ist als Nächstes vorgemerkt.");
        return;
    }
    if (dirigent_->laedt(deck)) {
        // Waits while the deck is loading something else. Attempts 0 to 11 each wait 0.4 s, so the
        // track is given up after about 4.8 s.
        if (versuch > 11) return;
        spaeter(0.4, [this, url, deck, versuch] { aufDeckLegen(url, deck, versuch + 1); });
        return;
    }
    starten();
    // The track is being loaded now, so it must not come up again from the queue.
    vorgemerkt.aendere([&](auto& v) { v.erase(std::remove(v.begin(), v.end(), url), v.end()); });
    bool gelistet = false;
    for (const auto& liste : listen())
        for (const auto& e : liste)
            gelistet = gelistet || e.url == url;
    if (!gelistet) {
        warte_->einfuegen(url, deck == 0 ? Seite::links : Seite::rechts);
        spiegeln();
        listenSichern();
    }
    // The lock is set before the load starts and lifted in the callback, which laden runs after
    // success and failure alike, so a bad file can't leave the deck locked.
    dirigent_->ladeSperre(deck, true);
    laden(deck, url, std::nullopt, std::nullopt, [this, deck] {
        dirigent_->ladeSperre(deck, false);
        dirigent_->titelGewechselt();
    });
    // After the load has begun, so the new entry is not decoded twice at once.
    if (!gelistet) analysiereOffene();
}

void SoundDJPlayer::laden(int deck, const Pfad& url, std::optional<int> seite, std::optional<int> index,
                          std::function<void()> danach) {
    dirigent_->showAbbrechen();
    gesangBeenden();
    starten();
    auto warte = warte_;
    // Noted before the worker starts, so analysiereOffene doesn't decode the same file meanwhile.
    // ladenFertig removes the note.
    ladenLaeuft_.insert(url);
    imHintergrund(
        [this, rw = rueckweg_, warte, url, deck, seite, index, danach = std::move(danach)]() mutable {
            auto ergebnis = warte->ladeTitel(url);
            std::optional<SPlayerFehler> fehler;
            Titel titel;
            if (ergebnis)
                titel = std::move(*ergebnis);
            else
                fehler = ergebnis.fehler();
            rw->senden([this, url, deck, seite, index, titel, fehler, danach = std::move(danach)] {
                auto markieren = [&] {
                    // Runs after a failure too, so the list's mark follows the chosen entry even
                    // if it couldn't be loaded.
                    if (seite) {
                        std::optional<std::int64_t> i;
                        if (index) i = *index;
                        warte_->markiere(seiteVon(*seite), i);
                    }
                };
                if (titel) {
                    externFreigeben(deck);
                    mischer_->deck(deck).laden(titel);
                    mischer_->deck(deck).setzeTempoSofort(1.0);
                    // The slider goes back together with the deck's tempo, otherwise it would show
                    // the previous track's setting.
                    tempoRegler.aendere([&](auto& t) { t[deck] = 1.0; });
                    markieren();
                    analyseMerken(url, analyseEintrag(url, *titel));
                    spiegeln();
                } else {
                    // The music player plays what the engine may not decode.
                    if (fehler == SPlayerFehler::kopiergeschuetzt)
                        externLaden(deck, url);
                    else
                        meldung = T(nichtGeladen);
                    markieren();
                }
                // Comes after analyseMerken, so that the search for open tracks started here finds
                // this one done.
                ladenFertig(url);
                if (danach) danach();
            });
        });
}

void SoundDJPlayer::ladenFertig(const Pfad& url) {
    // Erasing by iterator takes out one entry, not every equal one.
    if (auto it = ladenLaeuft_.find(url); it != ladenLaeuft_.end()) ladenLaeuft_.erase(it);
    // A file the load could not read is analysed (and marked) as any other.
    analysiereOffene();
}

// Loads the track on the free deck if the leading deck plays and no transition is under way. If
// that isn't so but a deck plays, it goes to the front of the queue. With both decks silent it is
// loaded on deck 0, or on deck 1 if deck 0 is already loaded.
void SoundDJPlayer::alsNaechstes(const Pfad& url) {
    if (showBeendenDann([this, url] { alsNaechstes(url); })) return;
    const int lead = mischer_->fuehrend();
    const int anderes = 1 - lead;
    if (mischer_->status().art == SPlayerMischStatus::Art::ruhig && mischer_->deck(lead).spielt() &&
        !mischer_->deck(anderes).spielt()) {
        aufDeckLegen(url, anderes, 0);
        return;
    }
    if (mischer_->deck(0).spielt() || mischer_->deck(1).spielt()) {
        vormerken(url, true);
        meldung = T("Vorgemerkt: kommt als Nächstes dran.");
        return;
    }
    aufDeckLegen(url, mischer_->deck(0).geladen() ? 1 : 0, 0);
}

bool SoundDJPlayer::dateienAbgelegt(const std::vector<Pfad>& urls, int deck) {
    // The drop is taken at once; the files are looked at on a worker. The
    // first goes on the deck, the others queue up in the order dropped.
    musikLesenDann(urls, [this, deck](std::vector<Pfad> musik) {
        for (std::size_t i = 1; i < musik.size(); ++i)
            vormerken(musik[i], false);
        // musikLesenDann doesn't call back with an empty list, so there is a first track here.
        aufDeckLegen(musik.front(), deck, 0);
    });
    // Says that the drop was accepted, not that it held any music; that is reported later by a
    // message.
    return true;
}

// Loads a track for the mixer's naechsterTitel instead of a deck. After a failure that field keeps
// its old value and `danach` still runs, so the callback can't take a new track for granted.
void SoundDJPlayer::ladeFuerMischer(const Pfad& url, std::function<void()> danach) {
    auto warte = warte_;
    ladenLaeuft_.insert(url);
    imHintergrund([this, rw = rueckweg_, warte, url, danach = std::move(danach)]() mutable {
        auto ergebnis = warte->ladeTitel(url);
        Titel titel;
        if (ergebnis) titel = std::move(*ergebnis);
        rw->senden([this, url, titel, danach = std::move(danach)] {
            if (titel) {
                mischer_->naechsterTitel = titel;
                analyseMerken(url, analyseEintrag(url, *titel));
                spiegeln();
            } else {
                meldung = T(nichtGeladen);
            }
            ladenFertig(url);
            if (danach) danach();
        });
    });
}
