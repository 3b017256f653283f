#pragma once

#include <QString>
#include <QWidget>

#include <filesystem>
#include <vector>

class QHBoxLayout;
class QMenu;
class SText;
class SoundDJPlayer;

// The DJ window's set-list bar: the queue of tracks marked to play next as
// removable chips and, while the automatic DJ runs, what follows them. It
// exists only while the automatic DJ is on or the queue holds a track.
// The chips are reordered only through their context menu. Main thread.
class DJSetlisteLeiste : public QWidget {
public:
    explicit DJSetlisteLeiste(SoundDJPlayer& m, QWidget* eltern = nullptr);

    // Whether the bar is shown at all.
    bool da() const;
    // Brings the bar in line with the model.
    void folgen();

    // The context menu of the chip at `position` in the queue, as it opens.
    void baueMenue(int position, QMenu& menue);

    // What the bar shows, for tests.
    std::vector<QString> chips() const;
    bool punkt() const;
    // The joined preview after "Danach"; empty when there is none.
    QString danach() const;
    // The chip's remove button at `position`; null when there is none.
    QWidget* entfernenKnopf(int position) const;

private:
    class Chip;

    SoundDJPlayer& m_;
    QWidget* kopfText_;
    QHBoxLayout* chips_;
    std::vector<Chip*> chipListe_;
    std::vector<std::filesystem::path> stand_;
    std::vector<QString> namen_;
    SText* punkt_;
    SText* danachTitel_;
    SText* danach_;
};
