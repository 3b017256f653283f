#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <vector>

class QMimeData;

// A deck's area in the DJ views: the background tinted in the deck colour,
// brighter and outlined while the deck plays, and the drop of files on the
// deck. The compact player's deck cards and the DJ window's deck columns are
// both one. The hovering drag's state lives with the caller (`ziel`,
// `zielSetzen`). Main thread.
class SDJDeckAblage : public QWidget {
public:
    struct Stil {
        double radius = 10;        // corner radius
        double einzug = 1.5;       // the shape's inset from the widget's edge
        double deckkraftAn = 0.16; // the deck colour at the top while it plays
        double deckkraftAus = 0.04;
        double linie = 1.2;       // outline width while it plays
        bool zielStrich = true;   // a dashed white outline while a drag hovers
        bool zielHinweis = false; // or the hint laid over the whole area, saying what a drop does
    };

    std::function<QColor()> farbe;
    std::function<bool()> spielt;
    std::function<bool()> ziel;
    std::function<void(bool)> zielSetzen;
    std::function<void(const std::vector<std::filesystem::path>&)> abgelegt;

    SDJDeckAblage();
    explicit SDJDeckAblage(Stil stil, QWidget* eltern = nullptr);

    // The local files a drag carries, in its order; other addresses are left out.
    static std::vector<std::filesystem::path> pfade(const QMimeData* daten);

    // The text the drop hint shows now; empty while it is not shown.
    QString hinweis() const;

    // For an area on its window's background (sFensterGrund): `feld` gives
    // that background's rectangle in the area's coordinates. The kept
    // picture then holds the background beneath too and the area is opaque,
    // so the window does not paint its background under the area's moving
    // controls at every frame. The same pixels.
    void setzeGrund(std::function<QRect()> feld);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent*) override;
    void dropEvent(QDropEvent* e) override;

private:
    class Hinweis;
    void hinweisFolgen();

    Stil stil_;
    Hinweis* hinweis_ = nullptr;
    // What the kept background shows.
    struct Gemalt {
        QSize groesse;
        double dpr = 0;
        QRgba64 farbe{};
        bool laeuft = false, ziel = false;
        QRect grund;
        bool operator==(const Gemalt&) const = default;
    };
    Gemalt gemalt_;
    QImage bild_;
    std::function<QRect()> grund_;
};
