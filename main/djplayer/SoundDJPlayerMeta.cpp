// Track metadata: one reader at a time, results kept for the whole run.
#include "main/djplayer/SoundDJPlayer.h"

// Queues a file once: a result in meta or a mark in metaLaeuft_ ends the call early. metaArbeiter_
// stays true while the chain in metaArbeiten runs, so a further call only appends to metaOffen_.
void SoundDJPlayer::metaHolen(const Pfad& url) {
    if (demo_) return;
    if (meta().count(url) || metaLaeuft_.count(url)) return;
    metaLaeuft_.insert(url);
    metaOffen_.push_back(url);
    if (metaArbeiter_) return;
    metaArbeiter_ = true;
    metaArbeiten();
}

void SoundDJPlayer::metaArbeiten() {
    if (metaOffen_.empty()) {
        metaArbeiter_ = false;
        return;
    }
    const Pfad url = metaOffen_.front();
    metaOffen_.erase(metaOffen_.begin());
    imHintergrund([this, rw = rueckweg_, url] {
        SDJMeta m = SDJMetaLeser::lese(url);
        rw->senden([this, url, m = std::move(m)]() mutable {
            // The result is stored before the mark goes, so metaHolen finds the file in one of the
            // two.
            meta.aendere([&](auto& tabelle) { tabelle[url] = std::move(m); });
            metaLaeuft_.erase(url);
            metaArbeiten();
        });
    });
}

std::string SoundDJPlayer::name(const std::optional<Pfad>& url, const std::string& ersatz) const {
    if (!url) return ersatz;
    auto it = meta().find(*url);
    if (it == meta().end()) return ersatz;
    // Here ersatz stands in for an entry without a display text; above, for no url and no entry.
    return it->second.anzeige().value_or(ersatz);
}

std::optional<QImage> SoundDJPlayer::cover(const std::optional<Pfad>& url) const {
    if (!url) return std::nullopt;
    auto it = meta().find(*url);
    if (it == meta().end()) return std::nullopt;
    return it->second.cover;
}
