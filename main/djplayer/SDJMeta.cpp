/*
 * Reads title, artist and one small cover from an audio file's tags through TagLib. lese opens the
 * file, takes the text from the format-independent property map and the pictures from the format's
 * own tag classes, and keeps the first picture Qt can decode. The text is stored as found; anzeige
 * trims it when it builds the display line.
 */
#include "main/djplayer/SDJMeta.h"

#include <QPainter>
#include <QString>

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// A value of nothing but white space counts as missing, so it cannot leave a bare dash in the
// display line.
std::optional<QString> getrimmt(const std::optional<std::string>& s) {
    if (!s) return std::nullopt;
    QString t = QString::fromStdString(*s).trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

using Bilder = std::vector<TagLib::ByteVector>;

void id3Bilder(TagLib::ID3v2::Tag* tag, Bilder& aus) {
    if (!tag) return;
    // The cast skips APIC frames that TagLib did not parse into a picture frame.
    for (auto* f : tag->frameList("APIC"))
        if (auto* b = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(f)) aus.push_back(b->picture());
}

void xiphBilder(TagLib::Ogg::XiphComment* c, Bilder& aus) {
    if (!c) return;
    for (auto* p : c->pictureList())
        aus.push_back(p->data());
}

// Every embedded picture in file order, for the formats that carry one.
Bilder bilder(TagLib::File* datei) {
    Bilder aus;
    if (auto* f = dynamic_cast<TagLib::MPEG::File*>(datei))
        id3Bilder(f->ID3v2Tag(), aus);
    else if (auto* f = dynamic_cast<TagLib::FLAC::File*>(datei)) {
        // The order matters, because lese takes the first decodable picture: native FLAC blocks
        // come before those in the Xiph comment and the ID3v2 tag.
        for (auto* p : f->pictureList())
            aus.push_back(p->data());
        xiphBilder(f->xiphComment(), aus);
        id3Bilder(f->ID3v2Tag(), aus);
    } else if (auto* f = dynamic_cast<TagLib::MP4::File*>(datei)) {
        if (auto* tag = f->tag(); tag && tag->contains("covr"))
            for (const auto& c : tag->item("covr").toCoverArtList())
                aus.push_back(c.data());
    } else if (auto* f = dynamic_cast<TagLib::Ogg::Vorbis::File*>(datei))
        xiphBilder(f->tag(), aus);
    else if (auto* f = dynamic_cast<TagLib::Ogg::Opus::File*>(datei))
        xiphBilder(f->tag(), aus);
    else if (auto* f = dynamic_cast<TagLib::RIFF::WAV::File*>(datei))
        id3Bilder(f->ID3v2Tag(), aus);
    else if (auto* f = dynamic_cast<TagLib::RIFF::AIFF::File*>(datei))
        id3Bilder(f->tag(), aus);
    return aus;
}

// Skips empty values, so a blank first entry does not hide a later one. The result is UTF-8, which
// getrimmt expects.
std::optional<std::string> ersterWert(const TagLib::PropertyMap& m, const char* schluessel) {
    auto it = m.find(schluessel);
    if (it == m.end()) return std::nullopt;
    for (const auto& w : it->second)
        if (!w.isEmpty()) return w.to8Bit(true);
    return std::nullopt;
}

} // namespace

std::optional<std::string> SDJMeta::anzeige() const {
    const auto t = getrimmt(titel);
    // The title is required: an artist alone yields nothing, a title alone is shown without the
    // dash.
    if (!t) return std::nullopt;
    const auto k = getrimmt(kuenstler);
    if (!k) return t->toStdString();
    return (*k + QStringLiteral(" – ") + *t).toStdString();
}

SDJMeta SDJMetaLeser::lese(const std::filesystem::path& url) {
    SDJMeta m;
    // false skips reading the audio properties, as only tags are needed here.
    TagLib::FileRef ref(url.c_str(), false);
    if (ref.isNull() || !ref.file() || !ref.file()->isValid()) return m;
    const TagLib::PropertyMap eigenschaften = ref.file()->properties();
    m.titel = ersterWert(eigenschaften, "TITLE");
    m.kuenstler = ersterWert(eigenschaften, "ARTIST");
    for (const auto& daten : bilder(ref.file())) {
        QImage bild;
        // An empty or undecodable picture moves on to the next one; if none decodes, the cover
        // keeps its default.
        if (daten.isEmpty() ||
            !bild.loadFromData(reinterpret_cast<const uchar*>(daten.data()), int(daten.size())))
            continue;
        m.cover = verkleinern(bild, 200);
        break;
    }
    return m;
}

QImage SDJMetaLeser::verkleinern(const QImage& bild, double auf) {
    const double w = bild.width(), h = bild.height();
    if (w <= 0 || h <= 0) return bild;
    const double f = auf / std::max(w, h);
    // Never enlarges. With auf = 200, a 1000 × 500 image gives f = 0.2 and becomes 200 × 100,
    // while a 150 × 100 one is returned as it is.
    if (!(f < 1)) return bild;
    // At least one pixel per side: 2000 × 3 gives f = 0.1, and the height of 0.3 would round to 0,
    // a null image.
    const QSize neu(std::max(1, int(std::lround(w * f))), std::max(1, int(std::lround(h * f))));
    QImage aus(neu, QImage::Format_ARGB32_Premultiplied);
    aus.fill(Qt::transparent);
    QPainter p(&aus);
    // Source mode writes the picture's alpha straight into the target instead of blending it.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, neu.width(), neu.height()), bild);
    // The painter has to release aus before the image is handed out.
    p.end();
    return aus;
}
