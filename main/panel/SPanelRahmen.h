#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

class SoundPanel;
class SoundOptionen;

// Holds the panel where it shows (its window, the tray's popup) and builds
// it anew when the interface language changes, so every text follows at
// once as the settings window's do; the sections stay scrolled where they
// were. Actions added to the frame (keys) outlive the rebuilding. Main
// thread.
class SPanelRahmen : public QWidget {
public:
    using Bau = std::function<SoundPanel*()>;
    SPanelRahmen(SoundOptionen& optionen, Bau bau, QWidget* eltern = nullptr);
    ~SPanelRahmen() override;

    SoundPanel* panel() const;
    // The panel's greatest height, also for the panels built anew.
    void setzeHoehenGrenze(int hoehe);

    // The frame a window holds (or is), null when it holds none.
    static SPanelRahmen* in(QWidget* fenster);

private:
    void neuBauen();

    SoundOptionen& optionen_;
    Bau bau_;
    QPointer<SoundPanel> panel_;
    std::string sprache_;
    bool vorgemerkt_ = false;
    int beobachter_ = 0;
    int hoehenGrenze_ = 0;
};
