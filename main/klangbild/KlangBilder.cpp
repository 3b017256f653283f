/*
 * Keeps a folder of PNG background pictures: imports foreign files into it, lists and deletes
 * them, and hands out decoded images. An import decodes the file, shrinks it when too large,
 * encodes it to PNG in memory and then writes it under a new name; the dialog and importieren()
 * run this per file and collect the messages of those that failed. Reading goes through one pixel
 * cache shared by the whole class and keyed by the plain name, so entfernen() has to clear the
 * entry as well as the file.
 */
#include "main/klangbild/KlangBilder.h"

#include "main/einstellungen/SPfade.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/panel/SPanelTeile.h"

#include <QBuffer>
#include <QCache>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>
#include <cmath>

std::function<void(const QString&)> KlangBilder::melden;

namespace {

// Loaded images, up to about 256 MB of pixels; the least used go first.
QCache<QString, QImage>& zwischen() {
    // A 1600 × 900 picture costs 1600 · 900 · 4 / 1024 = 5625, so about 46 of that size fit.
    static QCache<QString, QImage> c(256 * 1024); // cost in KiB
    return c;
}

QString meldungMitName(const char* deutsch, const QString& pfad) {
    return tq(deutsch).replace(QLatin1String("%@"), QFileInfo(pfad).fileName());
}

} // namespace

QString KlangBilder::ordner() {
    const auto pfad = SPfade::xdg("XDG_DATA_HOME", ".local/share") / "Kalvero" / "KlangBilder";
    const QString o = QString::fromStdString(pfad.string());
    QDir().mkpath(o); // a failure shows later as an empty list or a failed import
    return o;
}

bool KlangBilder::gueltigerName(const QString& name) {
    // The comparison is case-sensitive: "a.png" passes, "a.PNG" does not. With the slash ruled
    // out, a name joined to ordner() stays directly inside that folder.
    return name.endsWith(QLatin1String(".png")) && !name.contains('/') && !name.contains(QChar(0));
}

QStringList KlangBilder::liste() {
    QDir d(ordner());
    if (!d.isReadable()) return {};
    QStringList namen;
    for (const QString& n : d.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort))
        if (gueltigerName(n)) namen << n;
    std::sort(namen.begin(), namen.end()); // code-unit order: upper case before lower case
    return namen;
}

QImage KlangBilder::bild(const QString& name) {
    if (!gueltigerName(name)) return {};
    // A hit skips the disk, so a file replaced from outside keeps showing its old pixels until its
    // entry is dropped.
    if (const QImage* b = zwischen().object(name)) return *b;
    const QString pfad = ordner() + '/' + name;
    if (!QFileInfo(pfad).isFile()) return {};
    QImageReader leser(pfad);
    leser.setAutoTransform(true);
    QImage b = leser.read();
    if (b.isNull()) return {};
    b = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The cache owns the new object and may delete it at once when it costs more than the whole
    // limit, so b is returned and not the pointer.
    zwischen().insert(name, new QImage(b), std::max<qsizetype>(1, b.sizeInBytes() / 1024));
    return b;
}

std::optional<QString> KlangBilder::hinzufuegen(const QString& pfad, QString* meldung) {
    const auto fehler = [meldung](QString text) -> std::optional<QString> {
        if (meldung) *meldung = std::move(text);
        return std::nullopt;
    };
    // Only regular files: a pipe or a device would never end.
    if (!QFileInfo(pfad).isFile()) return fehler(meldungMitName("„%@“ ist kein lesbares Bild.", pfad));
    QImageReader leser(pfad);
    leser.setAutoTransform(true);
    const QImage quelle = leser.read();
    if (quelle.isNull()) return fehler(meldungMitName("„%@“ ist kein lesbares Bild.", pfad));

    const int w = quelle.width(), h = quelle.height();
    // Shrinks but does not enlarge: 4000 × 3000 gives k = 0.4 and 1600 × 1200. A 20000 × 5 strip
    // gets k = 0.08 and a height of 0.4, cut to 0, and is refused.
    const double k = std::min(double(hoechsteSeite) / std::max(w, h), 1.0);
    const int W = static_cast<int>(w * k), H = static_cast<int>(h * k);
    if (W < 1 || H < 1) return fehler(meldungMitName("„%@“ ist kein lesbares Bild.", pfad));
    QImage ziel = quelle.convertToFormat(QImage::Format_ARGB32);
    if (W != w || H != h) ziel = ziel.scaled(W, H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (ziel.isNull()) return fehler(meldungMitName("„%@“ ist kein lesbares Bild.", pfad));

    QByteArray png;
    {
        QBuffer puffer(&png);
        puffer.open(QIODevice::WriteOnly);
        QImageWriter schreiber(&puffer, "png");
        if (!schreiber.write(ziel))
            return fehler(meldungMitName("„%@“ konnte nicht gespeichert werden.", pfad));
    }
    // The suffix is added after toUpper(); in upper case gueltigerName() would reject the new
    // file.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + ".png";
    QSaveFile datei(ordner() + '/' + name);
    // QSaveFile writes to a temporary file and renames it in commit(), so a failed write leaves no
    // half-written PNG under the name.
    if (!datei.open(QIODevice::WriteOnly) || datei.write(png) != png.size() || !datei.commit())
        return fehler(meldungMitName("„%@“ konnte nicht gespeichert werden.", pfad));
    return name;
}

void KlangBilder::entfernen(const QString& name) {
    if (!gueltigerName(name)) return;
    QFile::remove(ordner() + '/' + name);
    zwischen().remove(name);
}

std::optional<QString> KlangBilder::importieren(const QStringList& pfade, SPanelVorgaben& vorgaben,
                                                QStringList* meldungen) {
    std::optional<QString> letzte;
    for (const QString& p : pfade) {
        QString meldung;
        if (auto name = hinzufuegen(p, &meldung))
            letzte = name;
        else if (meldungen)
            meldungen->append(meldung);
    }
    // Stored once after the loop; with no success the previous choice stays.
    if (letzte) vorgaben.setzeText("klangbildAuswahl", *letzte);
    return letzte;
}

void KlangBilder::hinzufuegenDialog(QWidget* eltern) {
    QStringList muster;
    for (const QByteArray& f : QImageReader::supportedImageFormats())
        muster << "*." + QString::fromLatin1(f);
    const QString filter = tq("Bilder") + " (" + muster.join(' ') + ")";
    const QStringList pfade =
        QFileDialog::getOpenFileNames(eltern, tq("Bilder für das Klang-Bild wählen"), QString(), filter);
    if (pfade.isEmpty()) return;
    QStringList meldungen;
    importieren(pfade, SPanelVorgaben::gemeinsam(), &meldungen);
    if (!meldungen.isEmpty() && melden) melden(meldungen.join(' '));
}
