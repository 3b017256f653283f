/*
 * Runs stem orders one after another on a worker queue. bestelle() files a job and posts
 * naechster(), which takes jobs from the front of the list; arbeite() tries the cache, then loads
 * the kernel if needed and separates, and each of its paths ends in beende(), which publishes the
 * result and calls the callbacks. verwaltung_ guards the waiting list and the running job,
 * einstellung_ the settings, and each job's own lock its result. Where two are needed, verwaltung_
 * is taken before the job's lock.
 */
#include "main/ki/SPlayerStemsDienst.h"

#include "main/ki/SKIKern.h"
#include "main/ki/SKIKonfig.h"
#include "main/ki/SKIModell.h"
#include "main/ki/SKISerie.h"
#include "main/ki/SPlayerStemsMerkliste.h"

#include <algorithm>
#include <thread>

SPlayerStemsAuftrag::SPlayerStemsAuftrag(SStemTitel titel) : titel_(std::move(titel)) {}

double SPlayerStemsAuftrag::fortschritt() const {
    std::lock_guard g(sperre_);
    return fortschritt_;
}
bool SPlayerStemsAuftrag::abgebrochen() const {
    std::lock_guard g(sperre_);
    return abbruch_;
}
bool SPlayerStemsAuftrag::fertig() const {
    std::lock_guard g(sperre_);
    return fertig_;
}
std::shared_ptr<SPlayerStems> SPlayerStemsAuftrag::ergebnis() const {
    std::lock_guard g(sperre_);
    return ergebnis_;
}
bool SPlayerStemsAuftrag::ausMerkliste() const {
    std::lock_guard g(sperre_);
    return ausMerkliste_;
}
double SPlayerStemsAuftrag::sekunden() const {
    std::lock_guard g(sperre_);
    return sekunden_;
}
std::optional<std::string> SPlayerStemsAuftrag::fehler() const {
    std::lock_guard g(sperre_);
    return fehler_;
}
void SPlayerStemsAuftrag::abbrechen() {
    std::lock_guard g(sperre_);
    abbruch_ = true;
}

SPlayerStemsDienst& SPlayerStemsDienst::gemeinsam() {
    static SPlayerStemsDienst dienst;
    return dienst;
}

SPlayerStemsDienst::SPlayerStemsDienst(Umgebung u) : u_(std::move(u)) {
    // An environment without a kernel factory gets the real one; a factory passed in is kept, so a
    // different SKITrenner can stand in for SKIKern.
    if (!u_.kernBau)
        u_.kernBau = [](const std::filesystem::path& p) -> std::unique_ptr<SKITrenner> {
            return std::make_unique<SKIKern>(p);
        };
    queue_ = std::make_unique<SKISerie>("kalvero.player.stems", u_.uhr);
}

SPlayerStemsDienst::~SPlayerStemsDienst() {
    // A running separation stops at its next block; the queue finishes it
    // while queue_ is still set (the job's end schedules the kernel's
    // release on it), and drops that timer when it goes.
    alleAbbrechen();
    queue_->leeren();
    queue_.reset();
}

// Uses the queue's clock, so job durations follow the same time as the release timer.
double SPlayerStemsDienst::jetztSek() const {
    return std::chrono::duration<double>(queue_->jetzt().time_since_epoch()).count();
}

std::shared_ptr<SPlayerStemsAuftrag> SPlayerStemsDienst::bestelle(const SStemTitel& titel, bool vorrang,
                                                                  SStemsRueckruf fertig) {
    std::lock_guard g(verwaltung_);
    // Cancelled jobs are not joined, so ordering a track again after abbrechen() starts a new job.
    // Tracks without a holder have a null identity and never match each other.
    const auto passt = [&](const std::shared_ptr<SPlayerStemsAuftrag>& a) {
        return a && a->titel().kennung() == titel.kennung() && titel.kennung() && !a->abgebrochen();
    };
    std::shared_ptr<SPlayerStemsAuftrag> gefunden;
    if (passt(laeuft_)) gefunden = laeuft_;
    auto it = wartend_.end();
    if (!gefunden) {
        it = std::find_if(wartend_.begin(), wartend_.end(), passt);
        if (it != wartend_.end()) gefunden = *it;
    }
    if (gefunden) {
        if (fertig) {
            std::unique_lock jl(gefunden->sperre_);
            // laeuft_ stays set until beende() has returned, so a job found here may already have
            // its result. Its callback list has then been taken, and a callback added now would
            // never run; it gets the result on its own thread instead, outside both locks.
            if (gefunden->fertig_) {
                auto stems = gefunden->ergebnis_;
                jl.unlock();
                std::thread([fertig = std::move(fertig), stems] { fertig(stems); }).detach();
            } else {
                gefunden->rueckruf_.push_back(std::move(fertig));
            }
        }
        // The rotation keeps the order of the others: with A, B, C waiting, priority for C gives
        // C, A, B. A running job leaves `it` at the end and is not moved.
        if (vorrang && it != wartend_.end()) std::rotate(wartend_.begin(), it, it + 1);
        return gefunden;
    }
    auto a = std::make_shared<SPlayerStemsAuftrag>(titel);
    if (fertig) a->rueckruf_.push_back(std::move(fertig));
    if (vorrang)
        wartend_.insert(wartend_.begin(), a);
    else
        wartend_.push_back(a);
    // One post per new job is enough to wake the worker. naechster() empties the whole list, so a
    // later post may find nothing and returns.
    queue_->post([this] { naechster(); });
    return a;
}

void SPlayerStemsDienst::alleAbbrechen() {
    std::lock_guard g(verwaltung_);
    if (laeuft_) laeuft_->abbrechen();
    for (auto& a : wartend_)
        a->abbrechen();
}

int SPlayerStemsDienst::anzahl() const {
    std::lock_guard g(verwaltung_);
    return int(wartend_.size()) + (laeuft_ ? 1 : 0);
}

// Settings have their own lock, and arbeite() copies them once at the start of a job; a change
// therefore takes effect with the next job, not in the middle of one.
void SPlayerStemsDienst::setzeModellURL(std::optional<std::filesystem::path> p) {
    std::lock_guard g(einstellung_);
    modellURL_ = std::move(p);
}
void SPlayerStemsDienst::setzeSchritt(std::int64_t hop, std::int64_t rechts) {
    std::lock_guard g(einstellung_);
    hop_ = hop;
    rechts_ = rechts;
}
void SPlayerStemsDienst::setzeRest(SPlayerStemsRest r) {
    std::lock_guard g(einstellung_);
    rest_ = r;
}
void SPlayerStemsDienst::setzeMerklisteAn(bool an) {
    std::lock_guard g(einstellung_);
    merklisteAn_ = an;
}

bool SPlayerStemsDienst::kernGeladen() const {
    // kern_ belongs to the worker alone, so other threads read this atomic flag instead of the
    // pointer.
    return kernDa_.load();
}
void SPlayerStemsDienst::abwarten() {
    queue_->leeren();
}
void SPlayerStemsDienst::wecken() {
    queue_->wecken();
}

void SPlayerStemsDienst::naechster() {
    for (;;) {
        std::shared_ptr<SPlayerStemsAuftrag> a;
        {
            std::lock_guard g(verwaltung_);
            if (!wartend_.empty()) {
                a = wartend_.front();
                wartend_.erase(wartend_.begin());
                laeuft_ = a;
                // Taking a job sets the flag of the release timer left from the last time the list
                // ran dry and forgets it; the timer is scheduled anew once the list is empty
                // again.
                if (abbau_) abbau_->store(true);
                abbau_.reset();
            }
        }
        if (!a) return;
        arbeite(a);
        // Clearing laeuft_ and testing the list happen under one lock, so an order arriving now is
        // either seen here or finds no running job to join.
        std::lock_guard g(verwaltung_);
        laeuft_.reset();
        if (wartend_.empty())
            abbau_ = queue_->nach(std::chrono::seconds(60), [this] {
                kern_.reset();
                kernURL_.reset();
                kernDa_ = false;
            });
    }
}

void SPlayerStemsDienst::beende(const std::shared_ptr<SPlayerStemsAuftrag>& a,
                                std::shared_ptr<SPlayerStems> stems, bool ausMerkliste,
                                std::optional<std::string> fehler, std::optional<double> fortschritt,
                                double start) {
    std::vector<SStemsRueckruf> rufe;
    {
        std::lock_guard g(a->sperre_);
        a->ergebnis_ = stems;
        a->ausMerkliste_ = ausMerkliste;
        a->sekunden_ = jetztSek() - start;
        a->fehler_ = std::move(fehler);
        a->fertig_ = true;
        if (fortschritt) a->fortschritt_ = *fortschritt;
        // Setting fertig_ and taking the callbacks under one lock means that a callback is either
        // in this list or its order sees a finished job; none is lost or called twice.
        rufe.swap(a->rueckruf_);
    }
    // No lock is held here, so a callback may read the job or place another order without blocking
    // itself.
    for (auto& r : rufe)
        r(stems);
}

void SPlayerStemsDienst::arbeite(const std::shared_ptr<SPlayerStemsAuftrag>& a) {
    const double start = jetztSek();
    // A job cancelled while waiting still passes through beende(), so its callbacks run, with null
    // stems and no error text.
    if (a->abgebrochen()) return beende(a, nullptr, false, std::nullopt, std::nullopt, start);
    std::optional<std::filesystem::path> url;
    std::int64_t hop, rechts;
    SPlayerStemsRest rest;
    bool merkliste;
    {
        std::lock_guard g(einstellung_);
        url = modellURL_;
        hop = hop_;
        rechts = rechts_;
        rest = rest_;
        merkliste = merklisteAn_;
    }
    if (!url) url = SKIKonfig::modellURL();
    const std::string_view verfahren =
        url && *url == SKIModell::eingebaut() ? SPlayerStems::verfahrenEingebaut : SPlayerStems::verfahren;
    // The cache is asked before the model is checked, so stored stems are served even when no
    // model is installed. The method name must match, which keeps the two separators' results
    // apart.
    if (merkliste)
        if (auto stems = SPlayerStemsMerkliste::lade(a->titel(), verfahren))
            return beende(a, std::move(stems), true, std::nullopt, 1.0, start);
    if (!url || !SKIModell::vorhanden(*url))
        return beende(a, nullptr, false, "kein KI-Modell installiert", std::nullopt, start);
    // The kernel is kept between jobs and rebuilt only when the model path changes. If building
    // throws, kern_ and kernURL_ are still the old matching pair.
    if (!kern_ || kernURL_ != url) {
        try {
            auto neu = u_.kernBau(*url);
            kern_ = std::move(neu);
            kernURL_ = url;
            kernDa_ = true;
        } catch (const SKIFehler& e) {
            return beende(a, nullptr, false, "Modell nicht ladbar: " + e.text(), std::nullopt, start);
        } catch (const std::exception& e) {
            return beende(a, nullptr, false, std::string("Modell nicht ladbar: ") + e.what(), std::nullopt,
                          start);
        }
    }
    auto stems = SPlayerStemsTrennung::trenne(
        a->titel(), *kern_, hop, rechts, 4096, rest,
        [&](double p) {
            std::lock_guard g(a->sperre_);
            // Progress never runs backwards: after 0.5, a report of 0.4 leaves 0.5, and one of 1.2
            // counts as 1.0.
            a->fortschritt_ = std::max(a->fortschritt_, std::min(p, 1.0));
        },
        [&] { return a->abgebrochen(); });
    if (!stems) {
        // Null stems have two causes: a cancelled job ends without an error, any other gets the
        // message.
        const bool ab = a->abgebrochen();
        return beende(a, nullptr, false,
                      ab ? std::nullopt : std::optional<std::string>("Trennung fehlgeschlagen"), std::nullopt,
                      start);
    }
    {
        std::lock_guard g(a->sperre_);
        a->fortschritt_ = 1.0;
    }
    // Storing comes before beende(), which takes over the pointer, so callbacks wait for the
    // write. A failed write does not fail the job.
    if (merkliste) SPlayerStemsMerkliste::speichere(*stems, a->titel(), verfahren);
    beende(a, std::move(stems), false, std::nullopt, 1.0, start);
}
