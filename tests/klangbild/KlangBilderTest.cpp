/*
 * Checks how pictures are imported, listed, loaded and removed in the one folder that
 * KlangBilder::ordner() names. Each test writes its source files to a temporary folder, passes
 * their paths to KlangBilder and then looks at the returned name, at the file on disk or at the
 * loaded image. The picture folder is shared by the whole process, so the fixture deletes it
 * before and after a test. It lies under XDG_DATA_HOME, which must therefore point to a place with
 * no pictures worth keeping.
 */
#include "main/klangbild/KlangBilder.h"
#include "tests/klangbild/KlangBildTestHilfe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

class KlangBilderTest : public ::testing::Test {
protected:
    // Deleting here as well as in TearDown clears what an aborted run left behind. The folder
    // comes back with the next call of ordner().
    void SetUp() override {
        testApp();
        QDir(KlangBilder::ordner()).removeRecursively();
    }
    void TearDown() override { QDir(KlangBilder::ordner()).removeRecursively(); }

    // An image file of the given size and format in the temporary folder.
    QString bildDatei(const QString& name, int w, int h, const char* format = "png") {
        QImage b(w, h, QImage::Format_ARGB32);
        b.fill(QColor(200, 90, 30));
        const QString pfad = quellen.filePath(name);
        EXPECT_TRUE(b.save(pfad, format));
        return pfad;
    }
    // Puts any bytes under any name, such as plain text under an image ending. The destructor of f
    // closes the file, so the content is on disk once the caller has the path.
    QString textDatei(const QString& name, const QByteArray& inhalt) {
        const QString pfad = quellen.filePath(name);
        QFile f(pfad);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(inhalt);
        return pfad;
    }
    // GoogleTest builds a new fixture object for each test, so the sources vanish with it and
    // names can be used again.
    QTemporaryDir quellen;
};

TEST_F(KlangBilderTest, OrdnerLiegtImDatenordnerDesNutzersAuchWennKalveroDatenGesetztIst) {
    const QString erwartet = qEnvironmentVariable("XDG_DATA_HOME") + "/Kalvero/KlangBilder";
    EXPECT_EQ(KlangBilder::ordner(), erwartet);
    EXPECT_TRUE(QDir(erwartet).exists()); // made on reading
    qputenv("KALVERO_DATEN", quellen.filePath("woanders").toUtf8());
    EXPECT_EQ(KlangBilder::ordner(), erwartet);
    // The environment belongs to the whole process; left set, the variable would reach the tests
    // that run later.
    qunsetenv("KALVERO_DATEN");
}

TEST_F(KlangBilderTest, ImportBegrenztDieLaengereSeiteAuf1600) {
    struct Fall {
        int w, h, W, H;
        const char* format;
    };
    // The longer side sets the factor: 4000x3000 shrinks by 1600/4000 = 0.4 to 1600x1200, and
    // 1000x5000 by 0.32 to 320x1600. Smaller pictures are not enlarged, and 1600 itself is still
    // within the limit.
    const Fall faelle[] = {{4000, 3000, 1600, 1200, "jpg"},
                           {300, 200, 300, 200, "png"},
                           {1000, 5000, 320, 1600, "bmp"},
                           {1600, 1, 1600, 1, "png"}};
    for (const auto& f : faelle) {
        const QString pfad = bildDatei(QString("quelle.%1").arg(f.format), f.w, f.h, f.format);
        const auto name = KlangBilder::hinzufuegen(pfad);
        ASSERT_TRUE(name) << f.w << "x" << f.h;
        EXPECT_TRUE(name->endsWith(".png"));
        const QString ziel = KlangBilder::ordner() + "/" + *name;
        // Format and size are read from the stored file, whatever the format of the source was.
        QImageReader leser(ziel);
        EXPECT_EQ(leser.format(), "png");
        EXPECT_EQ(leser.size(), QSize(f.W, f.H));
        EXPECT_TRUE(QFile::exists(pfad)); // the source stays
    }
}

TEST_F(KlangBilderTest, NameIstEineGrosseUUIDUndZweiImporteGebenZweiDateien) {
    const QString pfad = bildDatei("a.png", 20, 10);
    const auto a = KlangBilder::hinzufuegen(pfad);
    const auto b = KlangBilder::hinzufuegen(pfad);
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    // 36 characters are 32 hex digits and four hyphens, the other 4 are ".png".
    EXPECT_EQ(a->size(), 36 + 4);
    // toUpper() also turns the ending into ".PNG", which is put back before comparing. The two are
    // equal only if the part before the ending holds no small letter.
    EXPECT_EQ(*a, a->toUpper().replace(".PNG", ".png"));
    EXPECT_EQ(KlangBilder::liste().size(), 2);
}

TEST_F(KlangBilderTest, UnbrauchbareDateienGebenKeinenNamenUndEineMeldung) {
    // The folder's name ends like a picture, so the ending alone must not let it through.
    const QString ordner = quellen.filePath("ein-ordner.png");
    QDir().mkpath(ordner);
    const QString faelle[] = {
        textDatei("kein-bild.png", "das ist kein Bild"),
        textDatei("leer.jpg", ""),
        ordner,
        quellen.filePath("gibt-es-nicht.png"),
    };
    for (const QString& pfad : faelle) {
        QString meldung;
        EXPECT_FALSE(KlangBilder::hinzufuegen(pfad, &meldung)) << pfad.toStdString();
        EXPECT_TRUE(meldung.contains(QFileInfo(pfad).fileName())) << meldung.toStdString();
        EXPECT_TRUE(meldung.contains("kein lesbares Bild")) << meldung.toStdString();
    }
    // A failed import leaves no half-made file in the list.
    EXPECT_TRUE(KlangBilder::liste().isEmpty());
}

TEST_F(KlangBilderTest, ListeNurKleingeschriebenesPngInTextreihenfolge) {
    // ordner() creates the folder that SetUp deleted; without this call the files below could not
    // be opened.
    const QString o = KlangBilder::ordner();
    for (const char* n : {"b.png", "A.png", "a.png", "Z.PNG", "c.jpg", "B.png", "notiz.txt"}) {
        QFile f(o + "/" + n);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QDir().mkpath(o + "/ordner.png.d");
    // Capitals sort before small letters, hence B.png before a.png. The files are empty, so the
    // list goes by name and not by content. A.png and a.png are two files only where the file
    // system tells case apart.
    EXPECT_EQ(KlangBilder::liste(), (QStringList{"A.png", "B.png", "a.png", "b.png"}));
}

TEST_F(KlangBilderTest, NamenDuerfenDenOrdnerNichtVerlassen) {
    struct Fall {
        const char* name;
        bool gueltig;
    };
    const Fall faelle[] = {{"A1B2.png", true},    {"bild.png", true},   {"../bild.png", false},
                           {"/etc/x.png", false}, {"sub/x.png", false}, {"bild.PNG", false},
                           {"bild.jpg", false},   {"", false},          {"..", false}};
    for (const auto& f : faelle)
        EXPECT_EQ(KlangBilder::gueltigerName(f.name), f.gueltig) << f.name;

    // An image right beside the folder stays out of reach.
    const QString nebenan = QFileInfo(KlangBilder::ordner()).dir().filePath("nebenan.png");
    // There has to be a real image here, or bild() would return a null image merely because the
    // file is missing.
    QImage(4, 4, QImage::Format_ARGB32).save(nebenan);
    EXPECT_TRUE(KlangBilder::bild("../nebenan.png").isNull());
    KlangBilder::entfernen("../nebenan.png");
    EXPECT_TRUE(QFile::exists(nebenan));
    // TearDown deletes the picture folder but not its neighbours.
    QFile::remove(nebenan);
}

TEST_F(KlangBilderTest, BildWirdZwischengespeichertBisEsEntferntWird) {
    const auto name = KlangBilder::hinzufuegen(bildDatei("a.png", 30, 20));
    ASSERT_TRUE(name);
    const QImage erstes = KlangBilder::bild(*name);
    ASSERT_FALSE(erstes.isNull());
    EXPECT_EQ(erstes.size(), QSize(30, 20));
    // Removed behind the program's back: the cached copy still shows.
    QFile::remove(KlangBilder::ordner() + "/" + *name);
    EXPECT_FALSE(KlangBilder::bild(*name).isNull());
    KlangBilder::entfernen(*name); // no file any more: only the cache entry goes
    EXPECT_TRUE(KlangBilder::bild(*name).isNull());
    EXPECT_TRUE(KlangBilder::bild("FEHLT.png").isNull());
}

TEST_F(KlangBilderTest, UnlesbaresBildImOrdnerWirdNichtZwischengespeichert) {
    QFile f(KlangBilder::ordner() + "/kaputt.png");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("kaputt");
    // Closing flushes the bytes, so that bild() meets the broken content and not an empty file.
    f.close();
    EXPECT_TRUE(KlangBilder::bild("kaputt.png").isNull());
    // Fixed on disk: the next load finds it, since nothing was cached.
    QImage(8, 8, QImage::Format_ARGB32).save(f.fileName(), "png");
    EXPECT_FALSE(KlangBilder::bild("kaputt.png").isNull());
    // The good image is cached by now, and deleting the folder would not drop that entry.
    KlangBilder::entfernen("kaputt.png");
}

TEST_F(KlangBilderTest, ImportMehrererDateienWaehltDieLetzteGelungene) {
    TestVorgaben v;
    // The broken file stands last, so the last success and the last path differ. The widths 10 and
    // 12 tell the two good pictures apart.
    const QStringList pfade = {bildDatei("eins.png", 10, 10), bildDatei("zwei.png", 12, 10),
                               textDatei("drei.png", "nein")};
    QStringList meldungen;
    const auto letzte = KlangBilder::importieren(pfade, *v.vorgaben, &meldungen);
    ASSERT_TRUE(letzte);
    EXPECT_EQ(v.vorgaben->text("klangbildAuswahl", ""), *letzte);
    EXPECT_EQ(KlangBilder::bild(*letzte).size(), QSize(12, 10)); // the second one
    ASSERT_EQ(meldungen.size(), 1);
    EXPECT_TRUE(meldungen.front().contains("drei.png"));
    EXPECT_EQ(KlangBilder::liste().size(), 2);
}

TEST_F(KlangBilderTest, ImportOhneErfolgSpeichertNichts) {
    TestVorgaben v;
    // A choice made earlier must survive both an import where the one file fails and an import of
    // an empty list.
    v.vorgaben->setzeText("klangbildAuswahl", "ALT.png");
    EXPECT_FALSE(KlangBilder::importieren({textDatei("x.png", "nein")}, *v.vorgaben));
    EXPECT_FALSE(KlangBilder::importieren({}, *v.vorgaben));
    EXPECT_EQ(v.vorgaben->text("klangbildAuswahl", ""), "ALT.png");
}

} // namespace
