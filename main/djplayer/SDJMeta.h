#pragma once

#include <QImage>

#include <filesystem>
#include <optional>
#include <string>

// Title, artist and cover of a track, read for display only.
struct SDJMeta {
    std::optional<std::string> titel;     // untrimmed
    std::optional<std::string> kuenstler; // untrimmed
    std::optional<QImage> cover;          // at most 200 pixels on its longer edge

    // "Artist – Title" (both trimmed), the title alone without an artist,
    // none without a title.
    std::optional<std::string> anzeige() const;

    friend bool operator==(const SDJMeta& a, const SDJMeta& b) {
        return a.titel == b.titel && a.kuenstler == b.kuenstler && a.cover == b.cover;
    }
};

// Reads title, artist and artwork of an audio file (TagLib). Any thread.
struct SDJMetaLeser {
    // Never fails: an unreadable file gives the empty record. The first
    // non-empty value of each kind wins.
    static SDJMeta lese(const std::filesystem::path& url);
    // The image, or a copy scaled down to `auf` on its longer edge.
    static QImage verkleinern(const QImage& bild, double auf);
};
