/*
 * Holds the model of the DJ player: two decks, their lists, settings, pads and the values a
 * display shows. The constructor puts mixer, queue, output, conductor and performance parts
 * together; starten opens the output and starts the clock, whose tick reads the mixer and
 * refreshes the observed fields. A written field comes back through feldGeschrieben, which stores
 * settings and emits geaendert. Background jobs return through zurueck, and delayed calls test
 * lebt_, so neither reaches a model that has been destroyed.
 */
#include "main/djplayer/SoundDJPlayer.h"

#include "main/djplayer/SDJMusikApp.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/ki/SPlayerStemsDienst.h"
#include "main/klang/SoundKette.h"
#include "main/player/SPlayerAusgabe.h"
#include "main/player/SPlayerMischer.h"
#include "main/player/SPlayerTitel.h"
#include "main/player/SPlayerWarteschlange.h"
#include "main/steuerung/QtZeitgeber.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace {

// The queue takes only files that exist; a track on an unmounted drive is put
// back in its place (its analysis then marks it as an error entry), so the
// next save keeps it.
void fehlendeBehalten(const nlohmann::json& doc, SPlayerWarteschlange& warte) {
    if (!doc.is_array() || doc.size() != 2) return;
    // Both sides are checked before the first insertion, so a document of the wrong shape changes
    // nothing.
    for (std::size_t s = 0; s < 2; ++s)
        if (!doc[s].is_array() ||
            !std::all_of(doc[s].begin(), doc[s].end(), [](const auto& e) { return e.is_string(); }))
            return;
    for (std::size_t s = 0; s < 2; ++s) {
        const auto seite = SPlayerWarteschlange::seiten[s];
        std::int64_t stelle = 0;
        for (const auto& e : doc[s]) {
            const std::filesystem::path p(e.get<std::string>());
            if (!p.is_absolute()) continue;
            const auto& jetzt = warte.titel(seite);
            // Example: a, b, c were saved and b is missing, so the queue holds a, c. At place 1 it
            // finds c instead of b, puts b there, and c then matches at place 2.
            if (std::size_t(stelle) >= jetzt.size() || jetzt[std::size_t(stelle)] != p)
                warte.einfuegen(p, seite, stelle);
            ++stelle;
        }
    }
}

// What the program sets before the shared model exists. The builders are read while a model is
// being constructed, so one registered later does not reach a model already built;
// leistungAnmelden() adds a part to a finished one.
struct Gemeinsam {
    std::optional<SoundDJPlayer::Umgebung> umgebung;
    SoundDJPlayer::DirigentBau dirigent;
    std::vector<SoundDJPlayer::LeistungBau> leistung;
    SoundDJPlayer::HarmonischeFolge harmonisch;
    SoundDJPlayer* instanz = nullptr;
};

// Never destroyed: the shell's exit handler still asks whether a model exists.
Gemeinsam& gemeinsamDaten() {
    static auto* g = new Gemeinsam;
    return *g;
}

} // namespace

// The controller's view of the model.
class SoundDJPlayer::Dienst final : public SDJPlayerDienst {
public:
    explicit Dienst(SoundDJPlayer& m) : m_(m) {}
    bool laeuft() const override { return m_.laeuft(); }
    bool gesamtEQAufMischpult() const override { return m_.gesamtEQAufMischpult(); }
    void mixerEinstellungUebernehmen(const SEinstellung& e) override { m_.mixerEinstellungUebernehmen(e); }
    void pultUebernehmen(const std::vector<SEffektEinstellung>& e) override { m_.pultUebernehmen(e); }
    void ausgabeNachfassen() override { m_.ausgabeNachfassen(); }
    SoundKette* mischerKette() override { return &m_.mischer().kette(); }
    std::pair<float, float> spitze() const override {
        return {m_.mischer_->spitze(0), m_.mischer_->spitze(1)};
    }

private:
    SoundDJPlayer& m_;
};

namespace {

// Lets callers hold a service before there is a model. laeuft, ausgabeNachfassen, mischerKette and
// spitze do not create the model and answer neutrally without one; the other three calls go
// through gemeinsam() and create it.
struct Vertreter final : SDJPlayerDienst {
    static SDJPlayerDienst* da() {
        return SoundDJPlayer::gibtEs() ? &SoundDJPlayer::gemeinsam().dienst() : nullptr;
    }
    bool laeuft() const override { return da() && da()->laeuft(); }
    bool gesamtEQAufMischpult() const override {
        return SoundDJPlayer::gemeinsam().dienst().gesamtEQAufMischpult();
    }
    void mixerEinstellungUebernehmen(const SEinstellung& e) override {
        SoundDJPlayer::gemeinsam().dienst().mixerEinstellungUebernehmen(e);
    }
    void pultUebernehmen(const std::vector<SEffektEinstellung>& e) override {
        SoundDJPlayer::gemeinsam().dienst().pultUebernehmen(e);
    }
    void ausgabeNachfassen() override {
        if (auto* d = da()) d->ausgabeNachfassen();
    }
    SoundKette* mischerKette() override { return da() ? da()->mischerKette() : nullptr; }
    std::pair<float, float> spitze() const override {
        return da() ? da()->spitze() : std::pair<float, float>{0.0f, 0.0f};
    }
};

} // namespace

SDJPlayerDienst& SoundDJPlayer::vertreter() {
    static Vertreter v;
    return v;
}

void sdjFeldGeschrieben(SoundDJPlayer& modell, int feld) {
    modell.feldGeschrieben(SoundDJPlayer::Feld(feld));
}

SoundDJPlayer::SoundDJPlayer() : SoundDJPlayer(Umgebung{}) {}

SoundDJPlayer::SoundDJPlayer(Umgebung u, QObject* eltern)
    : QObject(eltern), dienst_(std::make_unique<Dienst>(*this)), umg_(std::move(u)) {
    // A store or clock passed in is only borrowed and must outlive the model.
    vorgaben_ = umg_.vorgaben ? umg_.vorgaben : &VorgabenSpeicher::standard();
    if (umg_.zeitgeber) {
        zeit_ = umg_.zeitgeber;
    } else {
        eigeneZeit_ = std::make_unique<QtZeitgeber>();
        zeit_ = eigeneZeit_.get();
    }
    demo_ = umg_.demo.value_or(SoundDemo::an());
    // Gives the first tick a real starting point, so its time step is not counted from zero.
    letzteZeit_ = zeit_->jetzt();

    mischer_ = std::make_shared<SPlayerMischer>(44100.0f);
    warte_ = std::make_shared<SPlayerWarteschlange>(umg_.cacheOrdner);
    // Needs vorgaben_ and demo_, so it comes after both are set.
    leseVorgaben();

    ausgabe_ = umg_.ausgabe ? umg_.ausgabe(mischer_) : std::make_unique<SPlayerAusgabe>(mischer_);

    // The conductor hears of a free deck on a later main-loop turn, never
    // inside the clock step that found it.
    std::weak_ptr<bool> lebt = lebt_;
    mischer_->braucheNaechsten = [this, lebt](int deck) {
        zeit_->spaeter(0, [this, lebt, deck] {
            if (!lebt.expired()) dirigent_->freiesDeck(deck);
        });
    };

    // The builders receive a model still under construction: mixer, queue, output and settings are
    // ready, while the pads and the saved lists follow below.
    auto& g = gemeinsamDaten();
    dirigent_ = g.dirigent ? g.dirigent(*this) : nullptr;
    // With this fallback dirigent_ is not null from here on, and tick() can use it without a
    // check.
    if (!dirigent_) dirigent_ = std::make_unique<SDJDirigentLeer>();
    for (const auto& bau : g.leistung)
        if (bau)
            if (auto l = bau(*this)) leistung_.push_back(std::move(l));

    // A pad without info is left out; the others start switched off.
    for (const auto& id : padListe()) {
        const auto info = padInfo(id);
        if (!info) continue;
        SEffektEinstellung e(info->art);
        e.p.assign(info->p.begin(), info->p.end());
        e.an = false;
        e.auName = std::string(SEffektEinstellung::djMarke) + id;
        padEffekte_.emplace(id, std::move(e));
    }
    padsAnwenden();

    if (!demo_) {
        const nlohmann::json alle = vorgaben_->alle();
        if (auto daten = alle.find(schluesselListen); daten != alle.end()) {
            const nlohmann::json& wert = *daten;
            // The lists may be stored as JSON or as a text that holds JSON. Damaged text does not
            // throw here but gives a discarded value, which fehlendeBehalten() turns away because
            // it is not an array.
            const nlohmann::json doc =
                wert.is_string() ? nlohmann::json::parse(wert.get<std::string>(), nullptr, false) : wert;
            warte_->importiere(doc.dump());
            fehlendeBehalten(doc, *warte_);
            // Comes after the missing files are back in place, so the shown lists have their final
            // order before the analysis begins.
            spiegeln();
            analysiereOffene();
        }
    }
    vorgaben_->entferne("djPlayerGeraet");
}

SoundDJPlayer::~SoundDJPlayer() {
    // Closed before anything else, so background jobs that finish during the destruction can no
    // longer post to the model.
    rueckweg_->schliessen();
    *lebt_ = false;
    // The delayed callbacks test expired(), so it is this reset that silences them.
    lebt_.reset();
    if (zeitgeber_) zeitgeber_->abbrechen();
    if (ausgabe_) ausgabe_->stoppen();
    if (gemeinsamDaten().instanz == this) gemeinsamDaten().instanz = nullptr;
}

SoundDJPlayer& SoundDJPlayer::gemeinsam() {
    auto& g = gemeinsamDaten();
    // The pointer is set only after the constructor has returned. A builder called from there must
    // therefore use the model it is handed; calling gemeinsam() would start constructing another.
    if (!g.instanz) {
        // Lives until the program ends.
        g.instanz = new SoundDJPlayer(g.umgebung.value_or(Umgebung{}));
    }
    return *g.instanz;
}

bool SoundDJPlayer::gibtEs() {
    return gemeinsamDaten().instanz != nullptr;
}

void SoundDJPlayer::einrichten(Umgebung u) {
    // Read when gemeinsam() creates the model, so it has to be set before the first such call.
    gemeinsamDaten().umgebung = std::move(u);
}

void SoundDJPlayer::setzeDirigentBau(DirigentBau bau) {
    gemeinsamDaten().dirigent = std::move(bau);
}

void SoundDJPlayer::leistungBauHinzufuegen(LeistungBau bau) {
    gemeinsamDaten().leistung.push_back(std::move(bau));
}

void SoundDJPlayer::leistungAnmelden(std::unique_ptr<SDJLeistungBasis> l) {
    if (l) leistung_.push_back(std::move(l));
}

void SoundDJPlayer::setzeHarmonischeFolge(HarmonischeFolge f) {
    gemeinsamDaten().harmonisch = std::move(f);
}

const SoundDJPlayer::HarmonischeFolge& SoundDJPlayer::harmonischeFolge() {
    return gemeinsamDaten().harmonisch;
}

SDJPlayerDienst& SoundDJPlayer::dienst() {
    return *dienst_;
}

std::int64_t SoundDJPlayer::kennung(const SPlayerTitel* t) {
    // The address is the identity, which holds only as long as the track lives. A null pointer
    // gives 0, the value tick() uses for an empty deck.
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(t));
}

void SoundDJPlayer::geraeteAuffrischen() {
    std::vector<Geraet> neu;
    for (const auto& g : SPlayerAusgabe::geraete())
        neu.push_back({g.uid, g.name});
    const auto& alt = geraete();
    // Compares the uids in their order; a device that only changed its name does not count as a
    // change, and the field is then not written.
    const bool gleich = std::equal(neu.begin(), neu.end(), alt.begin(), alt.end(),
                                   [](const auto& a, const auto& b) { return a.uid == b.uid; });
    if (!gleich) geraete = std::move(neu);
}

// Maps a gain to the knob's travel of 0 to 1 with neutral in the middle; the left half spans 24
// dB, the right half 6 dB. -12 dB gives 0.25 and +3 dB gives 0.75, while values beyond -24 or +6
// dB stop at the ends.
double SoundDJPlayer::lageAusDB(double db) {
    // A gain that is not a number would leave the knob nowhere; it stands at neutral.
    if (std::isnan(db)) return 0.5;
    if (db < 0) return std::max((db + 24.0) / 48.0, 0.0);
    return std::min(db / 12.0 + 0.5, 1.0);
}

// The inverse within -24 to +6 dB: 0.25 gives -12 dB, 0.75 gives +3 dB, and both branches meet at
// 0 dB for 0.5. The position is not clamped here.
double SoundDJPlayer::dbAusLage(double x) {
    return x < 0.5 ? 48.0 * x - 24.0 : 12.0 * (x - 0.5);
}

// ---- Settings ----

void SoundDJPlayer::leseVorgaben() {
    // While this is set, feldGeschrieben() announces the fields assigned below but does not write
    // them back to the store they come from.
    laedtVorgaben_ = true;
    const VorgabenSpeicher& v = *vorgaben_;
    const nlohmann::json alle = v.alle();
    // Doubles and flags only when the stored value is exactly of that kind.
    auto zahl = [&](const char* k, double standard) {
        auto it = alle.find(k);
        if (it != alle.end() && it->is_number() && std::isfinite(it->get<double>())) return it->get<double>();
        return standard;
    };
    auto flagge = [&](const char* k, bool standard) {
        auto it = alle.find(k);
        if (it != alle.end() && it->is_boolean()) return it->get<bool>();
        return standard;
    };
    vorhoerUID = v.text("djVorhoerGeraet");
    vorhoerLaut = zahl("djVorhoerLaut", 0.7);
    gesangLaut = zahl("djGesangLaut", 1.0);
    ansagenAn = flagge("djAnsagen", true);
    refrainAn = flagge("djRefrain", true);
    zwischenspieleAn = flagge("djZwischenspiele", true);
    ansageKIStimme = flagge("djAnsageKIStimme", false);
    ansageStimme = v.ganzzahl("djAnsageStimme").value_or(0);
    gesamtEQAufMischpult = v.wahrheit("djGesamtEQ").value_or(false);
    djName = v.text("djName").value_or("");

    hotCueSpeicher.clear();
    if (!demo_) {
        auto it = alle.find(schluesselHotCues);
        if (it != alle.end() && it->is_object()) {
            // Entry by entry: a damaged entry is skipped so the others
            // survive the next write; each keeps exactly four slots.
            for (auto e = it->begin(); e != it->end(); ++e) {
                if (!e->is_array()) continue;
                // -1 marks an empty slot: [12.5, null, -3] becomes 12.5, -1, -1, -1. An entry
                // without one valid time is not kept.
                std::vector<double> werte(4, -1.0);
                bool belegt = false;
                for (std::size_t i = 0; i < 4 && i < e->size(); ++i) {
                    const auto& w = (*e)[i];
                    if (!w.is_number()) continue;
                    const double s = w.get<double>();
                    if (std::isfinite(s) && s >= 0) {
                        werte[i] = s;
                        belegt = true;
                    }
                }
                if (belegt) hotCueSpeicher[e.key()] = std::move(werte);
            }
        }
    }
    laedtVorgaben_ = false;
}

void SoundDJPlayer::feldGeschrieben(Feld f) {
    if (!laedtVorgaben_) {
        VorgabenSpeicher& v = *vorgaben_;
        switch (f) {
        // No device is stored as a missing key instead of an empty text.
        case Feld::vorhoerUID:
            if (vorhoerUID())
                v.setzeText("djVorhoerGeraet", *vorhoerUID());
            else
                v.entferne("djVorhoerGeraet");
            break;
        case Feld::vorhoerLaut:
            // A value that is not finite is not stored, so the last good one is what the next
            // start reads.
            if (std::isfinite(vorhoerLaut())) v.setzeZahl("djVorhoerLaut", vorhoerLaut());
            for (auto& l : leistung_)
                l->vorhoerLautstaerke(float(vorhoerLaut()));
            break;
        case Feld::gesangLaut:
            if (std::isfinite(gesangLaut())) v.setzeZahl("djGesangLaut", gesangLaut());
            break;
        case Feld::ansagenAn:
            v.setzeWahrheit("djAnsagen", ansagenAn());
            break;
        case Feld::refrainAn:
            v.setzeWahrheit("djRefrain", refrainAn());
            break;
        case Feld::zwischenspieleAn:
            v.setzeWahrheit("djZwischenspiele", zwischenspieleAn());
            break;
        case Feld::ansageKIStimme:
            v.setzeWahrheit("djAnsageKIStimme", ansageKIStimme());
            break;
        case Feld::ansageStimme:
            v.setzeGanzzahl("djAnsageStimme", ansageStimme());
            break;
        case Feld::gesamtEQAufMischpult:
            v.setzeWahrheit("djGesamtEQ", gesamtEQAufMischpult());
            if (umg_.abgleichen) umg_.abgleichen();
            break;
        case Feld::djName:
            v.setzeText("djName", djName());
            break;
        case Feld::kiDJ:
            if (dirigent_) dirigent_->kiAenderung(kiDJ());
            break;
        case Feld::eifer:
            if (dirigent_) dirigent_->setzeEifer(eifer());
            break;
        default:
            break;
        }
    }
    // Sent while loading too, and otherwise only after the value is stored, so a listener that
    // reads the store finds the new value.
    emit geaendert(f);
}

// ---- Jobs ----

void SoundDJPlayer::imHintergrund(std::function<void()> job) {
    // A runner passed in decides when and on which thread the job runs; without one it goes to
    // Qt's global thread pool.
    if (umg_.hintergrund) {
        umg_.hintergrund(std::move(job));
        return;
    }
    QThreadPool::globalInstance()->start(std::move(job));
}

void SoundDJPlayer::Rueckweg::senden(std::function<void()> f) {
    // Held until the call is posted, so schliessen() in the destructor waits for a send under way
    // and the target cannot vanish in the middle of it.
    std::lock_guard sperre(m_);
    // Queued on the model: Qt drops it when the model goes before it runs.
    if (ziel_) QMetaObject::invokeMethod(ziel_, std::move(f), Qt::QueuedConnection);
}

void SoundDJPlayer::Rueckweg::schliessen() {
    std::lock_guard sperre(m_);
    ziel_ = nullptr;
}

void SoundDJPlayer::zurueck(std::function<void()> f) {
    rueckweg_->senden(std::move(f));
}

void SoundDJPlayer::spaeter(double sekunden, std::function<void()> f) {
    std::weak_ptr<bool> lebt = lebt_;
    zeit_->spaeter(sekunden, [lebt, f = std::move(f)] {
        if (!lebt.expired()) f();
    });
}

// ---- Start-up and shutdown ----

void SoundDJPlayer::starten() {
    if (laeuft_) return;
    // Set before the parts are called, so they already find a running model; the failure branch
    // below takes it back.
    laeuft_ = true;
    std::vector<Geraet> liste;
    for (const auto& g : SPlayerAusgabe::geraete())
        liste.push_back({g.uid, g.name});
    geraete = std::move(liste);
    for (auto& l : leistung_)
        l->ausgabeAngleichen();
    if (!demo_) {
        // A true result means failure here. In demo mode the output is not opened at all, yet the
        // clock still runs.
        if (ausgabe_->starten()) {
            meldung = T("Die Tonausgabe konnte nicht gestartet werden.");
            laeuft_ = false;
            return;
        }
    }
    std::weak_ptr<bool> lebt = lebt_;
    zeitgeber_ = zeit_->wiederholt(0.05, [this, lebt] {
        if (!lebt.expired()) tick();
    });
}

void SoundDJPlayer::beenden() {
    // Stands before the check, so a recording is ended even when the player is not running.
    aufnahmeStoppen();
    if (!laeuft_) return;
    mischer_->deck(0).pause();
    mischer_->deck(1).pause();
    if (zeitgeber_) {
        zeitgeber_->abbrechen();
        zeitgeber_.reset();
    }
    for (auto& l : leistung_)
        l->vorhoerenBeenden();
    ausgabe_->stoppen();
    laeuft_ = false;
}

void SoundDJPlayer::vorhoerenBeenden() {
    for (auto& l : leistung_)
        l->vorhoerenBeenden();
}

// ---- List mirroring ----

void SoundDJPlayer::spiegeln() {
    // A fixed demo display keeps the lists it was given.
    if (demoFest) return;
    for (int seite = 0; seite < 2; ++seite) {
        const auto& urls = warte_->titel(SPlayerWarteschlange::seiten[seite]);
        std::vector<SDJEintrag> liste;
        liste.reserve(urls.size());
        for (const auto& u : urls) {
            // The queue decides the order; a file without an analysis yet gets a bare entry made
            // from its path.
            auto it = analysen.find(u);
            liste.push_back(it != analysen.end() ? it->second : SDJEintrag(u));
        }
        listen.aendere([&](auto& l) { l[seite] = std::move(liste); });
    }
    for (int seite = 0; seite < 2; ++seite) {
        // Walks a copy, so a change to the lists during metaHolen() could not pull the entries
        // from under the loop.
        const auto kopie = listen()[seite];
        for (const auto& e : kopie)
            metaHolen(e.url);
    }
}

void SoundDJPlayer::vorgabenUmlenken(std::unique_ptr<VorgabenSpeicher> v) {
    if (!v) return;
    // The model owns the new store. Settings already read keep their values, and later writes go
    // to the new place.
    eigeneVorgaben_ = std::move(v);
    vorgaben_ = eigeneVorgaben_.get();
}

void SoundDJPlayer::listenSichern() {
    if (demo_) return;
    const std::string daten = warte_->exportiere();
    // An empty or unreadable export leaves the lists saved last in place instead of overwriting
    // them.
    if (daten.empty()) return;
    auto json = nlohmann::json::parse(daten, nullptr, false);
    if (json.is_discarded()) return;
    vorgaben_->setze(schluesselListen, std::move(json));
}

// ---- Clock ----

void SoundDJPlayer::tick() {
    const double jetzt = zeit_->jetzt();
    // A clock that jumps back counts as no time passed.
    const double dt = std::max(0.0, jetzt - letzteZeit_);
    letzteZeit_ = jetzt;

    const SPlayerMischStatus status = mischer_->status();
    const bool ruhig = status.art == SPlayerMischStatus::Art::ruhig;
    // Snaps to the leading deck only on the first quiet tick, so a crossfader moved by hand
    // afterwards stays where it is.
    if (ruhig && !warRuhig_) crossfader = mischer_->fuehrend() == 1 ? 1.0 : 0.0;
    warRuhig_ = ruhig;

    reglerAnwenden();
    syncNachfuehren();
    gesangWaechter();
    mischer_->kette().aufraeumen();
    for (auto& l : leistung_)
        l->stemEffektWaechter();
    reglerGriffeSchritt();
    for (auto& l : leistung_)
        l->mixShowSchritt();
    for (auto& l : leistung_)
        l->vorhoerWaechter();

    // Twenty ticks of 0.05 s make this a check about once a second.
    if (++ausgabeTakt_ >= 20) {
        ausgabeTakt_ = 0;
        ausgabeNachfassen();
    }

    bool da = laeuft_;
    // decks() still holds the state of the previous tick here, as it is renewed further down. The
    // callback hears only of a changed answer.
    for (const auto& d : decks())
        da = da || d.geladen;
    if (umg_.mixerDa && mixerDaGemeldet_ != da) {
        mixerDaGemeldet_ = da;
        umg_.mixerDa(da);
    }

    externTakt();
    mischer_->wartung();
    aufnahmeSchritt();

    // Degrees the platter turns at tempo 1: 200 a second, hence 10 for a tick of 0.05 s. The cap
    // of 0.2 s limits the jump to 40 degrees after the main loop has stalled.
    const double w = std::min(dt, 0.2) * 200.0;
    // The record is built anew every tick; the bars are compared in place,
    // and both they and the track's waveform copied only when they changed.
    std::array<SDJDeckStand, 2> stand;
    std::array<Titel, 2> quelle; // the track whose waveform the deck shows
    for (int d = 0; d < 2; ++d) {
        SPlayerDeck& deck = mischer_->deck(d);
        SDJDeckStand& r = stand[std::size_t(d)];
        std::vector<double>& takte = taktBau_[std::size_t(d)];
        takte.clear();
        const Titel t = deck.aktuellerTitel();
        if (t) {
            quelle[std::size_t(d)] = t;
            r.geladen = true;
            r.titel = t->name;
            r.url = t->url;
            if (t->url) metaHolen(*t->url);
            r.dauer = t->dauer();
            r.position = deck.positionSekunden();
            r.rest = std::max(0.0, r.dauer - r.position);
            r.spielt = deck.spielt();
            r.bpmOriginal = t->bpm;
            r.bpm = deck.bpmWirksam();
            r.raster = t->hatRaster();
            r.sicher = t->sicherheit >= 0.5f && t->hatRaster();
            r.tonart = t->tonart;
            r.tonartSicher = t->tonartSicher;
            r.tempoFaktor = deck.tempoIst();
            r.schlagPhase = deck.schlagPhase().value_or(0.0);
            // Anchor and period are kept in samples; the display record holds seconds.
            r.anker = t->anker / SPlayerTitel::abtastrate;
            r.periode = t->periode / SPlayerTitel::abtastrate;

            const std::int64_t k = kennung(t.get());
            // The fine waveform is computed only when the deck shows another track, since this
            // runs on the clock. A negative frame count becomes 0 before the cast, which would
            // otherwise make it huge.
            if (fein()[d].kennung != k) {
                auto welle =
                    SDJFeinwelle::berechne(k, std::size_t(std::max<std::int64_t>(t->frames, 0)), t->l, t->r);
                fein.aendere([&](auto& f) { f[d] = std::move(welle); });
            }
            if (t->hatRaster() && r.dauer > 0) {
                // A bar is four beats. With a period of half a second the bars start 2 s apart,
                // and a 300 s track anchored at 0 gets 150 of them. The limit of 400 also ends the
                // loop for a tiny period.
                const double takt = 4.0 * t->periode / SPlayerTitel::abtastrate;
                for (double z = r.anker; z < r.dauer && takte.size() < 400; z += takt)
                    takte.push_back(z);
            }
            // A new track first loses the stem state of the one before; otherwise gains and
            // readiness of the old stems would count for it. Only then is its own separation
            // ordered. A fixed demo display just notes the identity.
            if (k != stemTitel[d]) {
                stemTitel[d] = k;
                if (!demoFest) {
                    stemsAbbrechen(d);
                    stemsBereit.aendere([&](auto& s) { s[d] = false; });
                    stemGain.aendere([&](auto& g) { g[d] = {1, 1, 1, 1}; });
                    stemFortschritt.aendere([&](auto& s) { s[d] = std::nullopt; });
                    spurwelle.aendere([&](auto& s) { s[d] = SDJSpurwelle{}; });
                    if (stemsMoeglich()) stemsBestellen(d, t);
                }
            }
            if (stemAuftrag[d] && !stemsBereit()[d]) {
                const double f = stemAuftrag[d]->fortschritt();
                if (stemFortschritt()[d] != f) stemFortschritt.aendere([&](auto& s) { s[d] = f; });
            }
        } else if (stemTitel[d] != 0) {
            // With 0 noted, the clearing runs once when the deck becomes empty and not on each
            // later tick.
            stemTitel[d] = 0;
            stemsAbbrechen(d);
            stemsBereit.aendere([&](auto& s) { s[d] = false; });
            stemFortschritt.aendere([&](auto& s) { s[d] = std::nullopt; });
        }
        if (const auto& e = externe()[std::size_t(d)]) {
            // The music player's deck: its state from the last poll.
            SDJDeckStand x;
            x.geladen = true;
            x.url = e->url;
            metaHolen(e->url);
            x.titel = e->url.stem().string();
            const SDJMusikApp::Zustand z = musikApp().zustand();
            // The player's duration counts only once our file was started there; before that its
            // state may describe another track.
            x.dauer = std::max(e->dauer, e->gestartet ? z.dauer : 0.0);
            x.position = e->beendet ? x.dauer : e->gestartet ? z.position : 0.0;
            x.rest = std::max(0.0, x.dauer - x.position);
            x.spielt = e->gestartet && z.spielt && !e->beendet;
            // Replaces whatever the engine's deck supplied above. Waveform source and bars go with
            // it, so nothing of an engine track shows under the external title.
            r = std::move(x);
            quelle[std::size_t(d)] = nullptr;
            takte.clear();
        }
        if (demoSpielt) r.spielt = (*demoSpielt)[d];
        if (r.spielt) {
            winkel.aendere([&](auto& wi) { wi[d] = std::fmod(wi[d] + r.tempoFaktor * w, 360.0); });
        }
    }
    std::array<bool, 2> standNeu{}, welleNeu{}, takteNeu{};
    for (std::size_t d = 0; d < 2; ++d) {
        const SDJDeckAnzeige& alt = decks()[d];
        // The cast limits the comparison to the plain record; bars and waveform have flags of
        // their own.
        standNeu[d] = !(static_cast<const SDJDeckStand&>(alt) == stand[d]);
        // Not the same track (owner) as before, or none now and one before.
        welleNeu[d] = welleVon_[d].owner_before(quelle[d]) || quelle[d].owner_before(welleVon_[d]);
        takteNeu[d] = !(alt.taktAnfaenge == taktBau_[d]);
    }
    if (standNeu[0] || standNeu[1] || welleNeu[0] || welleNeu[1] || takteNeu[0] || takteNeu[1]) {
        decks.aendere([&](auto& a) {
            for (std::size_t d = 0; d < 2; ++d) {
                if (standNeu[d]) static_cast<SDJDeckStand&>(a[d]) = std::move(stand[d]);
                if (takteNeu[d]) a[d].taktAnfaenge = taktBau_[d];
                if (!welleNeu[d]) continue;
                const SPlayerTitel* q = quelle[d].get();
                a[d].welleMin = q ? q->welleMin : std::vector<float>{};
                a[d].welleMax = q ? q->welleMax : std::vector<float>{};
                welleVon_[d] = quelle[d];
            }
        });
    }

    hotCuesAnzeige();

    std::array<std::array<double, 5>, 2> ist{};
    for (int d = 0; d < 2; ++d) {
        // A loaded deck shows the values really in force in the mixer, which may differ from the
        // settings during a transition; otherwise the settings themselves are shown.
        if (laeuft_ && !demo_ && mischer_->deck(d).geladen()) {
            const auto a = mischer_->anzeige(d);
            // Rounds to steps of 0.005, so a tiny drift does not count as a change: 0.501 becomes
            // 0.5. The filter runs from -1 to 1 and is mapped to 0 to 1 before rounding.
            auto runde = [](double x) { return std::round(x * 200.0) / 200.0; };
            ist[d] = {runde(lageAusDB(a.bass)), runde(lageAusDB(a.mitten)), runde(lageAusDB(a.hoehen)),
                      runde(a.filter * 0.5 + 0.5), runde(a.laut)};
        } else {
            ist[d] = {eq()[d][0], eq()[d][1], eq()[d][2], filter()[d], kanalLaut()[d]};
        }
    }
    reglerIst.setzeWennAnders(ist);

    if (!demo_)
        pegel.setzeWennAnders({std::min(mischer_->spitze(0), 1.0f), std::min(mischer_->spitze(1), 1.0f)});

    switch (status.art) {
    case SPlayerMischStatus::Art::vorlauf:
        // 0 stands for a transition about to begin, none for no transition at all.
        fortschrittUebergang = 0.0;
        break;
    case SPlayerMischStatus::Art::uebergang:
        fortschrittUebergang = status.wert;
        // Follows the mixer, but leaves out differences up to 0.001 to spare needless writes.
        if (const double c = mischer_->crossfader(); std::abs(c - crossfader()) > 0.001) crossfader = c;
        break;
    case SPlayerMischStatus::Art::ruhig:
        if (fortschrittUebergang()) fortschrittUebergang = std::nullopt;
        break;
    }

    std::optional<int> sekunden;
    std::string stil;
    if (demoCountdown) {
        sekunden = demoCountdown->first;
        stil = demoCountdown->second;
    } else if (kiDJ()) {
        const auto plan = dirigent_->planKurz();
        SPlayerDeck& lead = mischer_->deck(mischer_->fuehrend());
        if (plan && lead.spielt()) {
            const double rest = plan->startA - lead.positionSekunden();
            const double tempo = lead.tempoIst();
            // The plan gives a position in the track, so the tempo turns the distance into real
            // time: 30 s at tempo 1.25 are 24 s. Below 0.5 the tempo counts as 0.5, which keeps a
            // nearly stopped deck from giving an endless countdown. A start already passed gives
            // 0.
            const double echt = tempo >= 0.5 ? rest / tempo : rest * 2.0;
            sekunden = int(std::ceil(std::max(0.0, echt)));
            stil = plan->stilTitel;
        }
    }
    uebergangInSek.setzeWennAnders(sekunden);
    geplanterStil.setzeWennAnders(stil);

    // Comes after the display values are renewed, so the conductor sees this tick's state. The
    // countdown above therefore shows the plan as it stood before this step, while the plan text
    // is read after it.
    dirigent_->tick();
    if (!demoFest) planText.setzeWennAnders(dirigent_->planText());
}

void SoundDJPlayer::ausgabeNachfassen() {
    for (auto& l : leistung_)
        l->ausgabeNachfassen();
}

void SoundDJPlayer::mixerEinstellungUebernehmen(const SEinstellung& e) {
    // The output is aligned on each call while the player runs, even when the settings are
    // unchanged; only the pads below depend on a change.
    if (laeuft_)
        for (auto& l : leistung_)
            l->ausgabeAngleichen();
    if (e == mixerBasis) return;
    mixerBasis = e;
    padsAnwenden();
}
