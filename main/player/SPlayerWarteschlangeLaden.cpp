/*
 * Turns an audio file into a track ready to play. ladeTitel decodes the file, looks for a cache
 * record through cacheLesen and either copies the stored analysis into the track or runs the full
 * analysis and hands the result to cacheSchreiben. The record methods add cacheOrdner_ to the
 * matching SPlayerCache call; fnv and dateiMerkmale need no object. No member is changed on the
 * way.
 */
#include "main/player/SPlayerWarteschlange.h"

#include "main/player/SPlayerAnalyse.h"
#include "main/player/SPlayerCache.h"
#include "main/player/SPlayerStruktur.h"
#include "main/player/SPlayerTitel.h"
#include "main/player/SPlayerTonart.h"

std::string SPlayerWarteschlange::fnv(std::string_view text) {
    return SPlayerCache::fnv(text);
}

std::optional<std::pair<double, std::int64_t>> SPlayerWarteschlange::dateiMerkmale(const Pfad& url) {
    return SPlayerCache::dateiMerkmale(url);
}

std::optional<SPlayerCacheEintrag> SPlayerWarteschlange::cacheLesen(const Pfad& url) const {
    return SPlayerCache::lesen(cacheOrdner_, url);
}

void SPlayerWarteschlange::cacheSchreiben(const SPlayerTitel& titel) const {
    SPlayerCache::schreiben(cacheOrdner_, titel);
}

void SPlayerWarteschlange::cacheLoeschen(const Pfad& url) const {
    SPlayerCache::loeschen(cacheOrdner_, url);
}

std::int64_t SPlayerWarteschlange::cacheAnzahl() const {
    return SPlayerCache::anzahl(cacheOrdner_);
}

SPlayerErgebnis<std::shared_ptr<SPlayerTitel>> SPlayerWarteschlange::ladeTitel(const Pfad& url,
                                                                               bool* ausMerkliste) const {
    // Cleared before the first possible failure, so it turns true only on the path that reuses a
    // record.
    if (ausMerkliste) *ausMerkliste = false;
    auto dekodiert = SPlayerAnalyse::lade(url);
    if (!dekodiert) return dekodiert.fehler();
    std::shared_ptr<SPlayerTitel> t = std::move(*dekodiert);
    // Shorter than a second is nothing to mix.
    if (!t || t->frames < static_cast<std::int64_t>(SPlayerTitel::abtastrate)) return SPlayerFehler::leer;

    const auto eintrag = cacheLesen(url);
    // The unchanged file gave more frames when it was analysed: this read
    // ended early.
    if (eintrag && eintrag->frames > t->frames + SPlayerTitel::kurzGrenze) t->unvollstaendig = true;
    // Reuse needs exactly the same number of frames. With a single frame of difference the track
    // is analysed afresh and a new record is handed to the cache.
    if (!eintrag || eintrag->frames != t->frames) {
        SPlayerAnalyse::analysiere(*t);
        cacheSchreiben(*t);
        return t;
    }
    t->bpm = eintrag->bpm;
    t->anker = eintrag->anker;
    t->periode = eintrag->periode;
    t->sicherheit = eintrag->sicherheit;
    t->einstiegSchlag = eintrag->einstiegSchlag;
    t->musikEnde = eintrag->musikEnde;
    t->pegelFaktor = eintrag->pegelFaktor;
    t->welleMin = eintrag->welleMin;
    t->welleMax = eintrag->welleMax;
    t->analysiert = true;
    // Both key fields must be present, otherwise the key is detected from the decoded samples and
    // the record is written again. The other values still come from the cache, so the load counts
    // as a cached one.
    if (!eintrag->tonart || !eintrag->tonartSicher) {
        // An older record without the key gains it now.
        const auto k = SPlayerTonart::erkenne(t->l, t->r, t->frames);
        t->tonart = k.tonart;
        t->tonartSicher = k.sicher;
        cacheSchreiben(*t);
    } else {
        t->tonart = *eintrag->tonart;
        t->tonartSicher = *eintrag->tonartSicher;
    }
    // The structure is never cached.
    SPlayerStruktur::analysiere(*t);
    if (ausMerkliste) *ausMerkliste = true;
    return t;
}
