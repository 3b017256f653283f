#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;
class SPanelVorgaben;

// The user's own background images for the visualiser: PNG files named by a
// fresh UUID in one folder under the user's data folder (the default one,
// also when the program's data folder is moved by KALVERO_DATEN). Imports
// are converted to PNG with the longer side at most 1600 pixels. An image
// name is a plain file name ending in ".png"; a name that would reach out
// of the folder names no image. Main thread.
class KlangBilder {
public:
    // $XDG_DATA_HOME/Kalvero/KlangBilder, created on every read when missing.
    static QString ordner();
    // The ".png" names in the folder (the extension in lower case), in plain
    // text order; empty when the folder cannot be read.
    static QStringList liste();
    // The image by name, ready to draw; cached after the first load. Null
    // when the name names no loadable image.
    static QImage bild(const QString& name);
    // Imports an image file; the new name, or none with a German message
    // (through T) in `meldung` when given.
    static std::optional<QString> hinzufuegen(const QString& pfad, QString* meldung = nullptr);
    // Deletes the image file (a failure is ignored) and forgets its cache entry.
    static void entfernen(const QString& name);

    // Lets the user pick images, imports them in order and stores the last
    // new name under "klangbildAuswahl". Files that could not be imported
    // are reported through `melden`.
    static void hinzufuegenDialog(QWidget* eltern = nullptr);
    // The dialog's work after the choice: the last new name, if any.
    static std::optional<QString> importieren(const QStringList& pfade, SPanelVorgaben& vorgaben,
                                              QStringList* meldungen = nullptr);

    // Where import failures are told (the program's transient hint); none:
    // they are dropped.
    static std::function<void(const QString&)> melden;

    // True for a ".png" file name that stays inside the folder.
    static bool gueltigerName(const QString& name);
    static constexpr int hoechsteSeite = 1600;
};
