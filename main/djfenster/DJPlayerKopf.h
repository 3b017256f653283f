#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class SDJKnopf;
class SDJShowKnopf;
class SoundDJPlayer;

// The DJ window's header: title, the automatic DJ's switch and eagerness,
// the show and announcement buttons, the two DJ outputs, the overall volume,
// the emergency stop, the keep-on-top pin and the recording of the mix.
// Every action is one model operation; only the pin changes the window.
// Main thread.
class DJPlayerKopf : public QWidget {
public:
    explicit DJPlayerKopf(SoundDJPlayer& m, QWidget* eltern = nullptr);

    // Shows a file selected in the file manager (tests replace it).
    static std::function<void(const QString& pfad)>& dateiZeigen();
    // "%d:%02d" of whole seconds; minutes are not wrapped into hours.
    static QString dauer(long long sekunden);

    // Brings every item in line with the model.
    void folgen();

    // Parts, for tests.
    SDJKnopf* kiKnopf() const { return ki_; }
    SDJKnopf* stoppKnopf() const { return stopp_; }
    SDJShowKnopf* showKnopf() const { return show_; }
    QWidget* nadel() const;
    bool immerObenAn() const { return immerOben_; }
    SDJKnopf* aufnehmenKnopf() const { return aufnehmen_; }
    SDJKnopf* zeigenKnopf() const { return zeigen_; }
    QWidget* laufKnopf() const;
    QString laufZeit() const;
    // The pin's click.
    void nadelUmschalten();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    class SymbolKnopf;
    class LaufKnopf;
    void passen();

    SoundDJPlayer& m_;
    SDJKnopf* ki_ = nullptr;
    SDJShowKnopf* show_ = nullptr;
    SDJKnopf* stopp_ = nullptr;
    SymbolKnopf* nadel_ = nullptr;
    SDJKnopf* aufnehmen_ = nullptr;
    SDJKnopf* zeigen_ = nullptr;
    LaufKnopf* lauf_ = nullptr;
    QWidget* titel_ = nullptr;
    bool immerOben_ = false;
    std::vector<int> gepasst_; // what the row was last fitted to
};
