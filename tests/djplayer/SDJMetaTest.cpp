/*
 * Checks the reading of title, artist and cover from audio files, and what is shown of them. The
 * helpers write a silent WAV into a temporary folder and build tag frames and a PNG in memory, so
 * the tests need no stored sample files. Two tests cover the pure steps, display text and
 * shrinking; the other two send real files through SDJMetaLeser::lese.
 */
#include "main/djplayer/SDJMeta.h"
#include "plattform/audiodatei/AudioDatei.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/wavfile.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The folder outlives the run, so no test may create "fehlt.mp3" in it: one case relies on that
// file being absent.
fs::path tempOrdner() {
    const char* t = std::getenv("TMPDIR");
    fs::path p = fs::path(t ? t : "/tmp") / "djmeta";
    fs::create_directories(p);
    return p;
}

fs::path stilleWav(const std::string& name) {
    AudioPuffer p;
    p.rate = 44100;
    p.kanaele = 2;
    p.proben.assign(44100 * 2, 0.0f);
    const fs::path ziel = tempOrdner() / name;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(AudioDatei::schreibenWav(ziel.string(), p, AudioDatei::Format::pcm16));
    return ziel;
}

TagLib::ByteVector png(int b, int h) {
    QImage bild(b, h, QImage::Format_RGB32);
    bild.fill(Qt::red);
    QByteArray daten;
    QBuffer puffer(&daten);
    puffer.open(QIODevice::WriteOnly);
    bild.save(&puffer, "PNG");
    // The size goes along because PNG data holds zero bytes; the vector copies the bytes before
    // daten goes away.
    return TagLib::ByteVector(daten.constData(), unsigned(daten.size()));
}

void textRahmen(TagLib::ID3v2::Tag* tag, const char* id, const char* text) {
    auto* f = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
    f->setText(TagLib::String(text, TagLib::String::UTF8));
    // The tag takes ownership of the frame, so it must not be deleted here.
    tag->addFrame(f);
}

} // namespace

// Both parts are trimmed first, and one that is then empty counts as missing. Without a title
// there is no text, even if the artist is known.
TEST(SDJMeta, Anzeige) {
    using O = std::optional<std::string>;
    struct Fall {
        O titel, kuenstler, anzeige;
    } faelle[] = {
        {"  Lied \n", " Band\t", "Band – Lied"}, {"Lied", "   ", "Lied"},
        {"Lied", std::nullopt, "Lied"},          {"  ", "Band", std::nullopt},
        {std::nullopt, "Band", std::nullopt},    {"Über", "Bänd", "Bänd – Über"},
    };
    for (const auto& f : faelle) {
        SDJMeta m;
        m.titel = f.titel;
        m.kuenstler = f.kuenstler;
        EXPECT_EQ(m.anzeige(), f.anzeige) << f.titel.value_or("-");
    }
}

// The longer side shrinks to 200 and the ratio stays; smaller images are not enlarged. 201 x 1
// would give a height of 0.995, which must not become 0.
TEST(SDJMeta, Verkleinern) {
    struct Fall {
        int b, h, nb, nh;
    } faelle[] = {{1000, 500, 200, 100}, {150, 150, 150, 150}, {200, 400, 100, 200}, {201, 1, 200, 1}};
    for (const auto& f : faelle) {
        QImage bild(f.b, f.h, QImage::Format_RGB32);
        bild.fill(Qt::blue);
        const QImage k = SDJMetaLeser::verkleinern(bild, 200);
        EXPECT_EQ(k.size(), QSize(f.nb, f.nh)) << f.b << "x" << f.h;
    }
    EXPECT_TRUE(SDJMetaLeser::verkleinern(QImage(), 200).isNull());
}

TEST(SDJMeta, LiestTitelKuenstlerUndCoverAusDatei) {
    const fs::path datei = stilleWav("markiert.wav");
    {
        // The inner block closes the file before the reader opens it.
        TagLib::RIFF::WAV::File f(datei.c_str());
        ASSERT_TRUE(f.isValid());
        auto* tag = f.ID3v2Tag();
        // An empty first title frame must not hide the filled one behind it.
        textRahmen(tag, "TIT2", "");
        textRahmen(tag, "TIT2", "Zweiter Titel");
        textRahmen(tag, "TPE1", "Künstlerin");
        auto* bild = new TagLib::ID3v2::AttachedPictureFrame;
        bild->setMimeType("image/png");
        bild->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        bild->setPicture(png(1000, 500));
        tag->addFrame(bild);
        ASSERT_TRUE(f.save());
    }
    const SDJMeta m = SDJMetaLeser::lese(datei);
    EXPECT_EQ(m.titel, "Zweiter Titel");
    EXPECT_EQ(m.kuenstler, "Künstlerin");
    ASSERT_TRUE(m.cover.has_value());
    EXPECT_EQ(m.cover->size(), QSize(200, 100));
    EXPECT_EQ(m.anzeige(), "Künstlerin – Zweiter Titel");
}

TEST(SDJMeta, UnlesbareDateiGibtLeerenSatz) {
    const fs::path text = tempOrdner() / "notiz.txt";
    std::ofstream(text) << "keine Musik";
    // Three ways to have no data: not audio, no such file, and a valid WAV without tags.
    for (const fs::path& p : {text, tempOrdner() / "fehlt.mp3", stilleWav("ohne.wav")}) {
        const SDJMeta m = SDJMetaLeser::lese(p);
        EXPECT_FALSE(m.titel) << p;
        EXPECT_FALSE(m.kuenstler) << p;
        EXPECT_FALSE(m.cover) << p;
    }
}
