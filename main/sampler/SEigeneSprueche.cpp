/*
 * Keeps the list of the user's spoken phrases and runs the generation of new ones. erzeuge opens a
 * run in lauf_, schritt asks the speech source for one speaker, and the answer comes back queued
 * to antwortErhalten, which writes the file and calls schritt for the next. beenden closes the
 * run, adds the entry and saves the index. laeuft_ stays true from the start of a run to its end
 * and blocks a second one. The constructor reads the index, and speichern first moves a damaged
 * one aside.
 */
#include "main/sampler/SEigeneSprueche.h"

#include "main/einstellungen/SoundProtokoll.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/sampler/SSampleKatalog.h"
#include "main/sampler/SoundSampler.h"
#include "plattform/sprache/EspeakSprachausgabe.h"
#include "plattform/vorgaben/AtomareDatei.h"
#include "plattform/vorgaben/DateiLesen.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <QCoreApplication>
#include <QString>
#include <QTextBoundaryFinder>
#include <QThreadPool>

#include <algorithm>

namespace {

// Holds the environment given to einrichten(). As a static inside a function it is ready at the
// first call, whatever the order in which other statics are set up.
std::optional<SEigeneSprueche::Umgebung>& vorgemerkt() {
    static std::optional<SEigeneSprueche::Umgebung> u;
    return u;
}

std::filesystem::path mitOrdner(std::filesystem::path p) {
    std::error_code ec;
    std::filesystem::create_directories(p, ec); // a failure shows when a file is written
    return p;
}

std::string fehlerText(Sprachausgabe::Fehler f) {
    switch (f) {
    case Sprachausgabe::Fehler::nichtBereit:
        return T("Die Sprachausgabe (espeak-ng) ist nicht verfügbar.");
    case Sprachausgabe::Fehler::stimme:
        return T("Für diese Stimme ist keine Sprachausgabe installiert.");
    case Sprachausgabe::Fehler::leer:
        return T("Die Sprachausgabe konnte den Text nicht sprechen.");
    }
    return T("Die Sprachausgabe konnte den Text nicht sprechen.");
}

} // namespace

// u_ is declared before vorgaben_, and that order matters: the reference is chosen from the stored
// environment. Without a saved count the quota starts at maxSprueche.
SEigeneSprueche::SEigeneSprueche(Umgebung u, QObject* eltern)
    : QObject(eltern), u_(std::move(u)),
      vorgaben_(u_.vorgaben ? *u_.vorgaben : VorgabenSpeicher::standard()) {
    if (!u_.anfrage) u_.anfrage = anfrageMit(EspeakSprachausgabe::gemeinsam());
    frei_ = static_cast<int>(vorgaben_.ganzzahl(schluesselFrei).value_or(maxSprueche));
    // Only a regular file of bounded size is read; anything else there (a
    // FIFO, a link to a device) counts as unreadable.
    const auto index = eigenerOrdner() / "index.json";
    const auto inhalt = DateiLesen::lesen(index, indexHoechstBytes);
    // A missing index is the normal first start: the list stays empty and nothing has to be moved
    // aside.
    if (inhalt.art != DateiLesen::Art::fehlt) {
        // The flag starts as "the file could be read" and the parser lowers it for each gap. A
        // partly damaged index therefore still fills the list with its good records, while the
        // original is marked for moving aside.
        bool vollstaendig = inhalt.gelesen();
        if (vollstaendig)
            if (auto liste = SEigenerSpruch::indexAusText(inhalt.bytes, &vollstaendig))
                eintraege_ = std::move(*liste);
        // What could not be read stays aside at the first save, with the
        // files it names.
        beiseite_ = !vollstaendig;
        if (beiseite_)
            SoundProtokoll::schreibe(
                "Liste der eigenen Sprüche nicht ganz lesbar (" +
                (inhalt.gelesen() ? std::string("ungültiger Inhalt") : DateiLesen::text(inhalt)) +
                "), sie wird beim nächsten Speichern beiseitegelegt: " + index.string());
    }
}

SEigeneSprueche::~SEigeneSprueche() {
    *lebt_ = false;
}

// The environment is copied when the store is made. A later einrichten() no longer reaches this
// store, although the static ordner() would follow it, so the set-up has to come first.
SEigeneSprueche& SEigeneSprueche::gemeinsam() {
    static SEigeneSprueche* s = new SEigeneSprueche(vorgemerkt().value_or(Umgebung{}));
    return *s;
}

void SEigeneSprueche::einrichten(Umgebung u) {
    vorgemerkt() = std::move(u);
}

std::filesystem::path SEigeneSprueche::ordner() {
    const auto& u = vorgemerkt();
    if (u && !u->ordner.empty()) return mitOrdner(u->ordner);
    return mitOrdner(SoundSampler::ordner() / "EigeneSprueche");
}

// Uses this store's own environment, unlike the static ordner(), so a store made with another
// folder keeps its files apart from the shared one.
std::filesystem::path SEigeneSprueche::eigenerOrdner() const {
    if (!u_.ordner.empty()) return mitOrdner(u_.ordner);
    return mitOrdner(SoundSampler::ordner() / "EigeneSprueche");
}

std::filesystem::path SEigeneSprueche::url(const Datei& d) const {
    // A stored name is a bare file name in the folder or names nothing.
    if (!SEigenerSpruch::blosserName(d.datei)) return {};
    return eigenerOrdner() / d.datei;
}

// Writes the whole list each time. In the showcase it returns at once, so callers need no check of
// their own.
void SEigeneSprueche::speichern() {
    if (u_.demo) return;
    const auto index = eigenerOrdner() / "index.json";
    // The damaged index is renamed before the new one is written. The random part of the name
    // keeps copies from earlier occasions, which a rename to the same name would replace. If the
    // rename fails, beiseite_ stays set and the next save tries again.
    if (beiseite_) {
        std::error_code ec;
        std::filesystem::rename(
            index, eigenerOrdner() / ("index-unlesbar-" + SEigenerSpruch::neueId() + ".json"), ec);
        // A copy that cannot be moved aside is not overwritten either.
        if (ec) return;
        beiseite_ = false;
    }
    atomarSchreiben(index, SEigenerSpruch::indexAlsText(eintraege_));
}

void SEigeneSprueche::loesche(const std::string& id) {
    const auto it =
        std::find_if(eintraege_.begin(), eintraege_.end(), [&](const Eintrag& e) { return e.id == id; });
    if (it == eintraege_.end()) return;
    const std::filesystem::path ordner = eigenerOrdner();
    // In the showcase the user's real phrases stay: the deletion is shown,
    // not done.
    for (const Datei& d : u_.demo ? std::vector<Datei>{} : it->dateien) {
        // Only files inside the folder: the index is a file the user can edit.
        if (!SEigenerSpruch::blosserName(d.datei)) continue;
        std::error_code ec;
        // A file that is already gone or cannot be removed does not stop the deletion; the entry
        // leaves the list all the same.
        std::filesystem::remove(ordner / d.datei, ec);
    }
    std::erase_if(eintraege_, [&](const Eintrag& e) { return e.id == id; });
    emit eintraegeGeaendert();
    speichern();
}

// Collects non-blank characters in stueck and joins the pieces with single blanks, so "  Hallo
// DJ " becomes "Hallo DJ". The length limit is applied last, so dropped blanks do not use it up.
std::string SEigeneSprueche::bereinigt(std::string_view text) {
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    QString zusammen;
    QString stueck;
    auto abschliessen = [&] {
        if (stueck.isEmpty()) return;
        if (!zusammen.isEmpty()) zusammen += QLatin1Char(' ');
        zusammen += stueck;
        stueck.clear();
    };
    for (QChar c : s) {
        if (c.isSpace())
            abschliessen();
        else
            stueck += c;
    }
    // The last word has no blank behind it when the text ends there, so it must be closed here.
    abschliessen();
    return ersteZeichen(zusammen.toStdString(), maxZeichen);
}

// Counts the steps from one cluster boundary to the next: an "e" followed by a combining accent is
// two code points but counts as one. An empty text gives 0.
int SEigeneSprueche::zeichen(std::string_view text) {
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    QTextBoundaryFinder grenzen(QTextBoundaryFinder::Grapheme, s);
    int n = 0;
    while (grenzen.toNextBoundary() >= 0)
        ++n;
    return n;
}

// Cuts at a cluster boundary, so a character made of several code points is never split. A text
// with fewer than n characters comes back whole, and n of 0 gives an empty one.
std::string SEigeneSprueche::ersteZeichen(std::string_view text, int n) {
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    QTextBoundaryFinder grenzen(QTextBoundaryFinder::Grapheme, s);
    qsizetype ende = 0;
    for (int i = 0; i < n; ++i) {
        const qsizetype naechste = grenzen.toNextBoundary();
        if (naechste < 0) break;
        ende = naechste;
    }
    return s.left(ende).toStdString();
}

// A number outside the table takes the nearest speaker, -3 for example the first. The table must
// not be empty, or the clamp would have no valid range. Any language other than "DE" is spoken in
// American English.
SprachStimme SEigeneSprueche::stimmeFuer(int sprecher) {
    const auto& tabelle = SSampleKatalog::sprecher();
    const int i = std::clamp(sprecher, 0, static_cast<int>(tabelle.size()) - 1);
    const SSprecher& s = tabelle[static_cast<std::size_t>(i)];
    return {s.sprache == "DE" ? "de" : "en-us", s.geschlecht == "w", i};
}

// The returned function holds ausgabe by reference, so that object must outlive each task started
// with it. The answer never carries a new quota, so frei_ keeps its value with this source.
SEigeneSprueche::Anfrage SEigeneSprueche::anfrageMit(Sprachausgabe& ausgabe) {
    return [&ausgabe](std::string text, int sprecher, std::function<void(Antwort)> fertig) {
        QThreadPool::globalInstance()->start(
            [&ausgabe, text = std::move(text), sprecher, fertig = std::move(fertig)] {
                Antwort a;
                Sprachausgabe::Fehler f = Sprachausgabe::Fehler::leer;
                if (auto aufnahme = ausgabe.sprechen(text, stimmeFuer(sprecher), &f)) {
                    std::vector<float> proben(aufnahme->proben.size());
                    // Scales 16-bit samples to -1 up to just under 1: 16384 becomes 0.5 and -32768
                    // becomes -1.
                    std::transform(aufnahme->proben.begin(), aufnahme->proben.end(), proben.begin(),
                                   [](std::int16_t x) { return static_cast<float>(x) / 32768.0f; });
                    a.proben = std::move(proben);
                    a.rate = aufnahme->rate;
                } else {
                    a.meldung = fehlerText(f);
                }
                // Called on the pool thread; the receiver has to change threads itself, as schritt
                // does.
                fertig(std::move(a));
            });
    };
}

void SEigeneSprueche::erzeuge(const std::string& text, const std::vector<int>& sprecher) {
    const std::string t = bereinigt(text);
    // These calls are dropped without a message: a run is active, the cleaned text has fewer than
    // two characters, or no speaker is chosen.
    if (laeuft_ || zeichen(t) < 2 || sprecher.empty()) return;
    if (frei_ == 0) {
        // With the quota used up only a text that exists already may be
        // spoken again.
        const QString klein = QString::fromStdString(t).toLower();
        const bool bekannt = std::any_of(eintraege_.begin(), eintraege_.end(), [&](const Eintrag& e) {
            return QString::fromStdString(e.text).toLower() == klein;
        });
        if (!bekannt) {
            meldung_ = T("Du hast alle 5 eigenen Sprüche verbraucht (mehr gibt es nicht).");
            emit zustandGeaendert();
            return;
        }
    }
    // Set before the signal goes out, so a slot that calls erzeuge again is turned away.
    laeuft_ = true;
    meldung_.reset();
    fortschritt_ = 0;
    gesamt_ = static_cast<int>(sprecher.size());
    emit zustandGeaendert();
    // One identity serves the whole run; it becomes the entry's id and the first part of each file
    // name.
    lauf_ = Lauf{t, SEigenerSpruch::neueId(), sprecher, 0, {}};
    schritt();
}

void SEigeneSprueche::schritt() {
    if (!lauf_ || lauf_->naechster >= lauf_->sprecher.size()) {
        beenden();
        return;
    }
    const int s = lauf_->sprecher[lauf_->naechster];
    // The answer may come after the store's end. A weak pointer notices that without keeping
    // anything alive.
    std::weak_ptr<bool> lebt = lebt_;
    // The callback posts to the application object, since the store may be gone by then. Because
    // the call is queued, even a source that answers at once returns here first, so the steps do
    // not nest.
    u_.anfrage(lauf_->text, s, [this, lebt](Antwort a) {
        // Back to the main thread; a store that is gone by then takes nothing.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, lebt, a = std::move(a)]() mutable {
                // The check runs on the main thread, where the store is also destroyed, so it
                // cannot vanish between check and call.
                if (auto l = lebt.lock(); l && *l) antwortErhalten(std::move(a));
            },
            Qt::QueuedConnection);
    });
}

void SEigeneSprueche::antwortErhalten(Antwort a) {
    if (!lauf_) return;
    // Taken before the samples are looked at, so a new count is also kept when the same answer
    // reports a failure.
    if (a.frei) {
        frei_ = std::clamp(*a.frei, 0, maxSprueche);
        if (!u_.demo) vorgaben_.setzeGanzzahl(schluesselFrei, frei_);
        emit zustandGeaendert();
    }
    // A missing recording ends the whole run; speakers finished before it are still saved by
    // beenden.
    if (!a.proben) {
        meldung_ = a.meldung.value_or(T("Die Sprachausgabe konnte den Text nicht sprechen."));
        beenden();
        return;
    }
    const int s = lauf_->sprecher[lauf_->naechster];
    const std::string name = SEigenerSpruch::dateiName(lauf_->id, s);
    // A failure in refining or writing costs only this speaker. With speakers 0, 3 and 7 and a
    // failure at 3, the entry lists two files while the progress still reaches 3 of 3.
    if (SEigenerSpruch::verarbeiteProben(*a.proben, a.rate, s, eigenerOrdner() / name))
        lauf_->dateien.push_back({s, name});
    ++fortschritt_;
    ++lauf_->naechster;
    emit zustandGeaendert();
    schritt();
}

void SEigeneSprueche::beenden() {
    // The run is taken out before any signal is sent. laeuft_ is still true at that point, so a
    // slot cannot start a new run in the middle of this one.
    Lauf l = std::move(*lauf_);
    lauf_.reset();
    if (!l.dateien.empty()) {
        eintraege_.insert(eintraege_.begin(), Eintrag{l.id, l.text, SEigenerSpruch::jetzt(), l.dateien});
        emit eintraegeGeaendert();
        speichern();
    }
    // A message set by a failed answer stays, even when some voices were saved. Otherwise the
    // number of files decides between failure and success.
    if (!meldung_ && l.dateien.empty()) {
        // Nothing was written: no success to report.
        meldung_ = T("Keine Stimme ist gelungen – es wurde nichts gespeichert.");
    } else if (!meldung_) {
        QString fertig = QString::fromStdString(
            T("Fertig: %d Stimmen. Du findest sie in der Bibliothek unter „Eigene“ – auf ein Pad ziehen."));
        fertig.replace(QStringLiteral("%d"), QString::number(l.dateien.size()));
        meldung_ = fertig.toStdString();
    }
    // Cleared only after list, index and message are final, so a slot of this last signal may
    // start the next run.
    laeuft_ = false;
    emit zustandGeaendert();
}
