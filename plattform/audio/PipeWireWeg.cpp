#include "plattform/audio/PipeWireWeg.h"

// The capture side runs the callback once per cycle into the route's own
// buffer, then triggers every output, whose process copies that buffer out in
// the same cycle.
void PwWeg::beiProzess(void* d) {
    auto* w = static_cast<PwWeg*>(d);
    // stop() waits until no call is inside here; a call that starts after
    // aktiv_ went false touches nothing but its own input buffer.
    w->imRueckruf_.fetch_add(1);
    pw_buffer* ein = pw_stream_dequeue_buffer(w->erfassung_);
    if (!w->aktiv_.load()) {
        if (ein) pw_stream_queue_buffer(w->erfassung_, ein);
        w->imRueckruf_.fetch_sub(1);
        return;
    }
    const float* kanal[2] = {w->stille_.data(), w->stille_.data()};
    std::uint32_t n = 0;
    if (ein && ein->buffer->n_datas > 0 && ein->buffer->datas[0].data && ein->buffer->datas[0].chunk) {
        const spa_buffer* b = ein->buffer;
        n = b->datas[0].chunk->size / sizeof(float);
        for (std::uint32_t c = 0; c < 2; ++c) {
            const std::uint32_t q = c < b->n_datas && b->datas[c].data && b->datas[c].chunk ? c : 0;
            const auto versatz = std::min(b->datas[q].chunk->offset, b->datas[q].maxsize);
            kanal[c] = SPA_PTROFF(b->datas[q].data, versatz, const float);
            n = std::min<std::uint32_t>(n, std::min(b->datas[q].chunk->size, b->datas[q].maxsize - versatz) /
                                               sizeof(float));
        }
    }
    const bool hatEingang = n > 0;
    if (!hatEingang) {
        // No sound this cycle: the callback still runs, on silence of the usual length.
        kanal[0] = kanal[1] = w->stille_.data();
        n = w->letztesN_ ? w->letztesN_ : std::min(w->auftrag_.puffer, maxN);
    }
    n = std::min(n, grenze);

    // With one device (the usual case) the chain writes straight into that
    // output's buffer, which is queued before the output is triggered: one
    // copy of the cycle less. Device groups share the route's own buffer.
    pw_buffer* direkt = nullptr;
    bool drin = false;
    float* ziel[2] = {w->ergebnis_.data(), w->ergebnis_.data() + grenze};
    if (w->ausgaben_.size() == 1 && w->ausgaben_.front()->laeuft.load()) {
        direkt = pw_stream_dequeue_buffer(w->ausgaben_.front()->stream);
        drin = direkt && stereoZiel(*direkt->buffer, n, ziel);
    }

    for (std::uint32_t anfang = 0; anfang < n; anfang += maxN) {
        const std::uint32_t m = std::min(maxN, n - anfang);
        float* aus[2] = {ziel[0] + anfang, ziel[1] + anfang};
        const float* e[2] = {kanal[0] + anfang, kanal[1] + anfang};
        AudioBlock block{e, 2, aus, 2, m};
        if (w->auftrag_.verarbeitung) {
            if (!w->auftrag_.schreibtAlles) {
                std::fill_n(aus[0], m, 0.0f);
                std::fill_n(aus[1], m, 0.0f);
            }
            w->auftrag_.verarbeitung(block);
        } else {
            std::copy_n(e[0], m, aus[0]);
            std::copy_n(e[1], m, aus[1]);
        }
        w->bloecke_.fetch_add(1, std::memory_order_relaxed);
    }
    w->fertigN_ = n;
    if (hatEingang) w->letztesN_ = n;
    if (ein) pw_stream_queue_buffer(w->erfassung_, ein);
    // The output's process call, inside the trigger below, then has nothing left to do.
    w->geliefert_ = direkt != nullptr;
    if (direkt) {
        w->fuelle(*direkt->buffer, true, drin);
        pw_stream_queue_buffer(w->ausgaben_.front()->stream, direkt);
    }

    // Only outputs that run take part: a stream still negotiating, or one whose
    // device went away, must not be triggered.
    for (auto& a : w->ausgaben_)
        if (a->laeuft.load()) pw_stream_trigger_process(a->stream);
    w->imRueckruf_.fetch_sub(1);
}

void PwWeg::beiAusgabeProzess(void* d) {
    auto* a = static_cast<Ausgabe*>(d);
    auto* w = a->w;
    w->imRueckruf_.fetch_add(1);
    if (std::exchange(w->geliefert_, false)) {
        w->imRueckruf_.fetch_sub(1);
        return;
    }
    pw_buffer* aus = pw_stream_dequeue_buffer(a->stream);
    if (!aus) {
        w->imRueckruf_.fetch_sub(1);
        return;
    }
    w->fuelle(*aus->buffer, w->aktiv_.load());
    pw_stream_queue_buffer(a->stream, aus);
    w->imRueckruf_.fetch_sub(1);
}

pw_properties* PwWeg::gemeinsameEigenschaften() const {
    const auto gruppe = "kalvero-" + alsText(std::uint64_t(getpid())) + "-" + alsText(nummer_);
    auto* p = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_NODE_GROUP, gruppe.c_str(),
                                PW_KEY_NODE_LINK_GROUP, gruppe.c_str(), "resample.prefill", "true", nullptr);
    pw_properties_set(p, std::string(AudioZuordnung::wegMarke).c_str(), "1");
    const auto beschreibung = std::string(AudioZuordnung::wegPraefix) + auftrag_.name;
    pw_properties_set(p, PW_KEY_NODE_DESCRIPTION, beschreibung.c_str());
    pw_properties_set(p, PW_KEY_MEDIA_NAME, beschreibung.c_str());
    pw_properties_set(p, PW_KEY_APP_NAME, "Kalvero");
    return p;
}

void PwWeg::vorbereiten() {
    if (!k_) return;
    Sperre s(k_->loop);
    if (laeuft_ || vorbereitet_) return;
    vorbereitFehler_ = baue();
    vorbereitet_ = true;
}

// Makes the route's nodes and asks the server for them, without waiting
// (loop lock held). A route that only moves streams is complete after it.
std::optional<AudioFehler> PwWeg::baue() {
    using S = AudioFehler::Stufe;
    if (!k_->verbunden) return AudioFehler{S::abgriff, -ECONNREFUSED};
    // The nodes of a route put aside for a new session manager go now.
    if (erfassung_ || !ausgaben_.empty()) abbauen();

    if (auftrag_.nurVerschieben) {
        const auto* ziel = k_->geraetKnoten(auftrag_.ausgabeUID);
        if (!ziel || !PipeWireAudioSystem::Kern::hatAusgang(*ziel))
            return scheitert(S::sammelgeraet, -ENOENT);
        if (!k_->standard) return scheitert(S::start, -ENOENT);
        zielName_ = auftrag_.ausgabeUID;
        ausfall_.clear();
        laeuft_ = true;
        k_->laufendeWege.insert(this);
        for (auto& [id, kn] : k_->knoten)
            pruefeStrom(*kn);
        k_->poste(AudioEreignis::prozesse);
        return std::nullopt;
    }
    // Without a session manager (right after the server restarted) nothing
    // would link our nodes or send the streams: no nodes, no wait.
    if (!k_->standard) return scheitert(S::start, -ENOENT);

    const double rate =
        auftrag_.abtastrate >= 8000 && auftrag_.abtastrate <= 384000 ? auftrag_.abtastrate : 48000;
    const auto rateHz = std::uint32_t(std::lround(rate));

    // One stream per target device.
    for (const auto& uid : ziele_) {
        const auto* ziel = k_->geraetKnoten(uid);
        if (!ziel || !PipeWireAudioSystem::Kern::hatAusgang(*ziel)) {
            if (uid == auftrag_.ausgabeUID) return scheitert(S::sammelgeraet, -ENOENT);
            continue;
        }
        auto a = std::make_unique<Ausgabe>();
        a->w = this;
        a->uid = uid;
        auto* p = gemeinsameEigenschaften();
        const auto name = std::string(AudioZuordnung::wegPraefix) + auftrag_.name + " > " + uid;
        pw_properties_set(p, PW_KEY_NODE_NAME, name.c_str());
        pw_properties_set(p, PW_KEY_MEDIA_CLASS, "Stream/Output/Audio");
        pw_properties_set(p, PW_KEY_MEDIA_CATEGORY, "Playback");
        pw_properties_set(p, PW_KEY_TARGET_OBJECT, k_->zielWert(ziel->id, uid).c_str());
        pw_properties_set(p, PW_KEY_NODE_DONT_RECONNECT, "true");
        pw_properties_set(p, SPA_KEY_AUDIO_POSITION, "[ FL FR ]");
        a->stream = pw_stream_new(k_->core, name.c_str(), p);
        if (!a->stream) return scheitert(S::sammelgeraet, -errno);
        static const pw_stream_events ereignisse = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = &PwWeg::beiAusgabeZustand;
            e.param_changed = &PwWeg::beiAusgabeParam;
            e.process = &PwWeg::beiAusgabeProzess;
            e.add_buffer = &PwWeg::beiAusgabePufferNeu;
            e.remove_buffer = &PwWeg::beiAusgabePufferWeg;
            return e;
        }();
        pw_stream_add_listener(a->stream, &a->hook, &ereignisse, a.get());
        std::uint8_t speicher[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(speicher, sizeof speicher);
        const spa_pod* params[1] = {stereoFormat(b, rateHz)};
        auto* stream = a->stream;
        ausgaben_.push_back(std::move(a));
        const int res =
            pw_stream_connect(stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                              pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                              PW_STREAM_FLAG_RT_PROCESS | PW_STREAM_FLAG_TRIGGER),
                              params, 1);
        if (res < 0) return scheitert(S::sammelgeraet, res);
    }

    // The sink node the application's streams are moved onto.
    {
        auto* p = gemeinsameEigenschaften();
        const auto name = std::string(AudioZuordnung::wegPraefix) + auftrag_.name + " " +
                          alsText(std::uint64_t(getpid())) + "." + alsText(nummer_);
        pw_properties_set(p, PW_KEY_NODE_NAME, name.c_str());
        pw_properties_set(p, PW_KEY_MEDIA_CLASS, "Audio/Sink");
        pw_properties_set(p, PW_KEY_NODE_VIRTUAL, "true");
        pw_properties_set(p, PW_KEY_PRIORITY_SESSION, "0");
        pw_properties_set(p, PW_KEY_NODE_ALWAYS_PROCESS, "true");
        pw_properties_set(p, SPA_KEY_AUDIO_POSITION, "[ FL FR ]");
        // No node.latency: a size of our own would make the whole graph wake as
        // often as it asks. The route runs at whatever quantum the application
        // and the devices agree on, within the same cycle, so it adds no delay.
        erfassung_ = pw_stream_new(k_->core, name.c_str(), p);
        if (!erfassung_) return scheitert(S::abgriff, -errno);
        static const pw_stream_events ereignisse = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = &PwWeg::beiZustand;
            e.param_changed = &PwWeg::beiErfassungParam;
            e.process = &PwWeg::beiProzess;
            return e;
        }();
        pw_stream_add_listener(erfassung_, &erfassungHook_, &ereignisse, this);
        std::uint8_t speicher[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(speicher, sizeof speicher);
        const spa_pod* params[1] = {stereoFormat(b, rateHz)};
        const int res =
            pw_stream_connect(erfassung_, PW_DIRECTION_INPUT, PW_ID_ANY,
                              pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                              PW_STREAM_FLAG_RT_PROCESS),
                              params, 1);
        if (res < 0) return scheitert(S::abgriff, res);
    }
    return std::nullopt;
}

std::optional<AudioFehler> PwWeg::start() {
    using S = AudioFehler::Stufe;
    if (!k_) return AudioFehler{S::abgriff, -ECONNREFUSED};
    Sperre s(k_->loop);
    if (laeuft_) return std::nullopt;
    // The connection may break and come back while this waits: the nodes
    // asked for went with the old one.
    const auto abbrueche = k_->abbrueche;
    auto verloren = [&] { return !k_->verbunden || k_->abbrueche != abbrueche; };
    const bool vorbereitet = std::exchange(vorbereitet_, false);
    if (auto f = vorbereitet ? std::exchange(vorbereitFehler_, std::nullopt) : baue()) return f;
    if (laeuft_) return std::nullopt; // only moving: nothing to wait for

    // Wait until the server has made our nodes and negotiated their format.
    auto bereit = [&](pw_stream* st) {
        auto z = pw_stream_get_state(st, nullptr);
        return z == PW_STREAM_STATE_PAUSED || z == PW_STREAM_STATE_STREAMING;
    };
    auto fehlgeschlagen = [&](pw_stream* st) {
        auto z = pw_stream_get_state(st, nullptr);
        return z == PW_STREAM_STATE_ERROR || z == PW_STREAM_STATE_UNCONNECTED;
    };
    const bool fertig = k_->warteBis([&] {
        if (verloren() || !erfassung_ || fehlgeschlagen(erfassung_)) return true;
        for (auto& a : ausgaben_)
            if (fehlgeschlagen(a->stream)) return true;
        if (!bereit(erfassung_)) return false;
        for (auto& a : ausgaben_)
            if (!bereit(a->stream)) return false;
        const auto id = pw_stream_get_node_id(erfassung_);
        auto it = k_->knoten.find(id);
        return it != k_->knoten.end() && it->second->serial != 0;
    });
    if (verloren() || !erfassung_) return scheitert(S::verarbeitung, -EPIPE);
    if (fehlgeschlagen(erfassung_)) return scheitert(S::verarbeitung, -EIO);
    for (auto& a : ausgaben_)
        if (fehlgeschlagen(a->stream)) return scheitert(S::sammelgeraet, -ENOENT);
    if (!fertig) return scheitert(S::verarbeitung, -ETIMEDOUT);
    knotenId_ = pw_stream_get_node_id(erfassung_);
    // The streams are sent only once the session manager has our sink in
    // hand (it gives it monitor ports then). Sent earlier, WirePlumber looks
    // for the target, does not know it yet and moves the streams to the
    // default output: the program is heard there unprocessed, at full level,
    // until it learns of the sink. Without a session manager that makes them,
    // the first route's wait is the last.
    if (!k_->ohneMonitore) {
        const bool inHand = k_->warteBis([&] {
            return verloren() || std::any_of(k_->monitore.begin(), k_->monitore.end(),
                                             [&](auto& m) { return m.second == knotenId_; });
        });
        if (verloren() || !erfassung_) return scheitert(S::verarbeitung, -EPIPE);
        k_->ohneMonitore = !inHand;
    }
    // Its sink removed from outside meanwhile: nothing to send the streams to.
    const auto senke = k_->knoten.find(knotenId_);
    if (senke == k_->knoten.end()) return scheitert(S::verarbeitung, -ENOENT);
    zielName_ = k_->zielWert(knotenId_, wert(senke->second->props, PW_KEY_NODE_NAME));

    // Take the application's streams.
    if (!k_->standard) return scheitert(S::start, -ENOENT);
    bloecke_ = 0;
    aktiv_ = true;
    ausfall_.clear();
    laeuft_ = true;
    k_->laufendeWege.insert(this);
    for (auto& [id, kn] : k_->knoten)
        pruefeStrom(*kn);
    k_->poste(AudioEreignis::prozesse);
    return std::nullopt;
}

// A stream that plays on a device now stays there until the session manager
// has linked our output: sent into our sink before, it stands still, silent,
// for as long as that takes (with thirty routes at once up to most of a
// second, with a hundred several). New streams, streams in the waiting room
// and streams of the route this one replaces are in no device's hand and go
// at once.
void PwWeg::verschiebe(std::uint32_t strom) {
    if (!auftrag_.nurVerschieben && !ausgangVerbunden() && !k_->zumWarteraum(strom) &&
        !k_->zielVonUns(strom) && k_->spieltAufGeraet(strom)) {
        vorTor_.try_emplace(strom, monotonNs());
        k_->torWaechterAn();
        return;
    }
    verschiebeJetzt(strom);
}

bool PwWeg::oeffneTor(std::int64_t jetzt) {
    if (vorTor_.empty()) return false;
    if (!laeuft_ || !k_->standard) {
        vorTor_.clear();
        return false;
    }
    const bool offen = ausgangVerbunden();
    for (auto it = vorTor_.begin(); it != vorTor_.end();) {
        const auto [strom, seit] = *it;
        if (!offen && jetzt - seit < torGrenzeNs) {
            ++it;
            continue;
        }
        it = vorTor_.erase(it);
        if (k_->knoten.count(strom)) verschiebeJetzt(strom);
    }
    return !vorTor_.empty();
}

void Kern::torWaechterAn() {
    if (!torWaechter) return;
    timespec wert{0, 100'000'000};
    pw_loop_update_timer(pw_thread_loop_get_loop(loop), torWaechter, &wert, &wert, false);
}

void Kern::oeffneTore() {
    const auto jetzt = monotonNs();
    bool offen = false;
    for (auto* w : std::vector<PwWeg*>(laufendeWege.begin(), laufendeWege.end()))
        offen = w->oeffneTor(jetzt) || offen;
    if (!offen && torWaechter) {
        timespec aus{0, 0};
        pw_loop_update_timer(pw_thread_loop_get_loop(loop), torWaechter, &aus, nullptr, false);
    }
}

void Kern::beiTorWaechter(void* d, std::uint64_t) {
    static_cast<Kern*>(d)->oeffneTore();
}

void PwWeg::verschiebeJetzt(std::uint32_t strom) {
    Vorher vorher;
    auto& werte = k_->standard->werte;
    // Keys of another route of ours (the one this route replaces) are no
    // choice of the user's to give back later.
    if (!k_->zielVonUns(strom)) {
        if (auto it = werte.find({strom, PW_KEY_TARGET_OBJECT}); it != werte.end())
            vorher.objekt = it->second;
        if (auto it = werte.find({strom, "target.node"}); it != werte.end()) vorher.knoten = it->second;
    }
    vorher.seitNs = monotonNs();
    verschoben_[strom] = vorher;
    // Our sink by its serial (Kern::zielWert); the mark says which process
    // wrote the key, so the next start can sweep one left behind after a
    // crash. Known at once: a route stopped right after this one started
    // must see that the streams are no longer its own.
    k_->setzeZiel(strom, zielName_);
}

void PwWeg::gibZurueck() {
    if (!k_ || !k_->standard) {
        verschoben_.clear();
        return;
    }
    for (auto& [strom, vorher] : verschoben_)
        gibZurueck(strom, vorher);
    verschoben_.clear();
}

// False when there was nothing to write: the stream is gone, or someone else
// has moved it meanwhile (then it is left alone).
bool PwWeg::gibZurueck(std::uint32_t strom, const Vorher& vorher) {
    if (!k_ || !k_->standard || !k_->knoten.count(strom)) return false;
    auto it = k_->standard->werte.find({strom, PW_KEY_TARGET_OBJECT});
    if (it != k_->standard->werte.end() && it->second.second != zielName_ &&
        (geparkt_.empty() || it->second.second != geparkt_))
        return false;
    // Where it was sent before goes into target.object: its target.node is
    // the session manager's memory's now (Kern::bewahreGedaechtnis).
    auto ziel = vorher.objekt;
    if (!ziel && vorher.knoten)
        if (auto kn = k_->knoten.find(std::uint32_t(zahl(vorher.knoten->second)));
            kn != k_->knoten.end() && kn->second->serial && vorher.knoten->second != "-1")
            ziel = std::pair<std::string, std::string>{"", alsText(kn->second->serial)};
    k_->schreibe(strom, PW_KEY_TARGET_OBJECT, ziel);
    k_->schreibe(strom, std::string(AudioZuordnung::wegMarke), std::nullopt);
    k_->bewahreGedaechtnis(strom);
    return true;
}

void PwWeg::abbauen() {
    if (!k_) return;
    gibZurueck();
    aktiv_ = false;
    // The real-time thread may be inside the callback right now; once it has
    // left, it sees aktiv_ false and never calls it again.
    while (imRueckruf_.load() != 0) {
    }
    for (auto& a : ausgaben_) {
        if (!a->stream) continue;
        spa_hook_remove(&a->hook);
        pw_stream_destroy(a->stream);
    }
    ausgaben_.clear();
    vorTor_.clear();
    if (erfassung_) {
        spa_hook_remove(&erfassungHook_);
        pw_stream_destroy(erfassung_);
        erfassung_ = nullptr;
    }
    k_->laufendeWege.erase(this);
    knotenId_ = SPA_ID_INVALID;
    zielName_.clear();
    geparkt_.clear();
    parken_ = false;
    vorbereitet_ = false;
    vorbereitFehler_.reset();
}

void PwWeg::stop() {
    if (!k_) return;
    bool warAn;
    {
        Sperre s(k_->loop);
        warAn = laeuft_ || erfassung_;
        abbauen();
        laeuft_ = false;
        ausfall_.clear();
        if (warAn) k_->poste(AudioEreignis::prozesse);
    }
}

void Kern::parkeBald() {
    if (!parker) return;
    timespec bald{0, 1};
    pw_loop_update_timer(pw_thread_loop_get_loop(loop), parker, &bald, nullptr, false);
}

void Kern::beiParker(void* d, std::uint64_t) {
    auto* k = static_cast<Kern*>(d);
    for (auto* w : std::vector<PwWeg*>(k->wege.begin(), k->wege.end()))
        w->parke();
}

// WirePlumber 0.4 answers every change of a target key and every node that
// comes or goes with a scan of the whole graph, one after the other (with a
// hundred routes some 50 ms each). Nodes of ours that went before their
// streams were moved leave those streams unlinked, silent, until it has
// worked through everything queued before their key: a minute and more. So
// the streams are given back first, while their routes still play them, and
// the routes' nodes go once the streams play elsewhere. A few streams at a
// time, so that each waits for few scans between losing its old link and
// getting its new one. A device's port mixes at most `mischEingaenge`
// links, and a stream moved back while its route's output still holds one
// needs a second: the session manager gives up on a stream whose link failed
// a few times, and it stays silent for good.
void PipeWireAudioSystem::wegeBeenden(const std::vector<AudioWeg*>& wege) {
    std::vector<PwWeg*> eigene;
    for (auto* w : wege)
        if (auto* p = dynamic_cast<PwWeg*>(w)) eigene.push_back(p);
    if (k_->loop && !eigene.empty()) {
        Sperre s(k_->loop);
        std::erase_if(eigene, [&](PwWeg* w) { return !k_->wege.count(w); });
        std::map<PwWeg*, std::vector<std::uint32_t>> stroeme;
        for (auto* w : eigene)
            stroeme[w] = w->beginneUebergabe();
        // Off the route's sink: linked to some other node, or gone.
        auto woanders = [&](PwWeg* w, std::uint32_t strom) {
            if (!k_->knoten.count(strom)) return true;
            return k_->verbundenMit(strom, [&](std::uint32_t ein) { return ein != w->knotenId(); });
        };
        // Streams linked into a device now (each takes one of its mixer inputs).
        auto belegt = [&](std::uint32_t geraet) {
            std::set<std::uint32_t> quellen;
            for (auto& [id, v] : k_->verbindungen)
                if (v.ein == geraet) quellen.insert(v.aus);
            return int(quellen.size());
        };
        // A few streams at a time: WirePlumber 0.4 links a few in one short
        // scan, and many at once in scans that take seconds, while all of
        // them are silent. A group it has moved none of in its time says it
        // links nothing now (it is gone or stuck): the rest are handed back
        // at once, without waiting, as they are past the overall limit,
        // which keeps a quit within seconds.
        constexpr std::size_t hoechstens = 4;
        constexpr int gruppeMs = 1500, gesamtMs = 5000;
        bool stockt = false;
        timespec ende{};
        pw_thread_loop_get_time(k_->loop, &ende, std::int64_t(gesamtMs) * SPA_NSEC_PER_MSEC);
        std::size_t a = 0;
        std::vector<PwWeg*> spaeter;
        while (a < eigene.size()) {
            // As many routes as their device has room for their streams.
            std::vector<PwWeg*> gruppe;
            std::map<std::uint32_t, int> frei;
            std::size_t n = 0;
            for (; a < eigene.size() && gruppe.size() < hoechstens; ++a) {
                auto* w = eigene[a];
                const auto g = w->hauptGeraet();
                if (g != SPA_ID_INVALID && !frei.count(g)) frei[g] = mischEingaenge - belegt(g);
                const int brauche = int(stroeme[w].size());
                if (!gruppe.empty() && g != SPA_ID_INVALID && frei[g] < brauche) break;
                if (g != SPA_ID_INVALID) frei[g] -= brauche;
                gruppe.push_back(w);
                n += stroeme[w].size();
                if (n >= hoechstens) {
                    ++a;
                    break;
                }
            }
            std::vector<std::pair<PwWeg*, std::uint32_t>> warten;
            for (auto* w : gruppe)
                for (auto strom : stroeme[w])
                    if (w->uebergib(strom)) warten.push_back({w, strom});
            timespec jetzt{};
            pw_thread_loop_get_time(k_->loop, &jetzt, 0);
            const auto rest = (std::int64_t(ende.tv_sec) - jetzt.tv_sec) * 1000 +
                              (std::int64_t(ende.tv_nsec) - jetzt.tv_nsec) / 1'000'000;
            // Past the limit the rest go without waiting: they fall silent
            // until the session manager gets to them.
            if (rest > 0 && k_->verbunden && !stockt && !warten.empty()) {
                const bool alle = k_->warteBis(
                    [&] {
                        return !k_->verbunden || std::all_of(warten.begin(), warten.end(), [&](auto& st) {
                            return woanders(st.first, st.second);
                        });
                    },
                    int(std::min<std::int64_t>(rest, gruppeMs)));
                stockt = !alle && std::none_of(warten.begin(), warten.end(),
                                               [&](auto& st) { return woanders(st.first, st.second); });
            }
            // A route's nodes cost the session manager a scan each as they
            // go, so they go at the end, unless their device runs short of
            // mixer inputs for the streams still to come back.
            spaeter.insert(spaeter.end(), gruppe.begin(), gruppe.end());
            const bool knapp = std::any_of(spaeter.begin(), spaeter.end(), [&](PwWeg* w) {
                const auto g = w->hauptGeraet();
                return g != SPA_ID_INVALID && mischEingaenge - belegt(g) < int(2 * hoechstens);
            });
            if (knapp) {
                for (auto* w : spaeter)
                    w->stop();
                spaeter.clear();
            }
        }
    }
    for (auto* w : wege)
        if (w) w->stop();
}
