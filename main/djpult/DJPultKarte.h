#pragma once

#include "main/djpult/SoundDJ.h"

#include <QString>
#include <QWidget>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QGraphicsOpacityEffect;
class SChip;
class SKapsel;
class SPanelKarte;
class SPanelVorgaben;
class SSchalter;
class SText;
class VozurOrude;
struct SDJPad;
struct SEffektEinstellung;

// The card "DJ-Pult": the desk switch, the twelve pads with their keys and
// play modes, the length options of four pads, the loop's beat display and
// the AI offer. Every state it shows is read from the stored master setting
// and the console controller, so a pad switched by its key shows at once.
// Its only own state is "djEingeklappt" and "o.kiNutzen". Main thread.
class DJPultKarte : public QWidget {
    Q_OBJECT
public:
    struct Umgebung {
        SoundDJ* dj = nullptr;
        VozurOrude* regie = nullptr;
        SPanelVorgaben* vorgaben = nullptr;
        // Inside a detached card's window: always expanded.
        bool imFenster = false;
        // The detach button: out of the panel, or (in the window) back into it.
        // Without it the button is left out.
        std::function<void()> auslagern;
        // Opens the settings window on its AI page.
        std::function<void()> kiLaden;
        // Tells the AI side whether the user allows separation.
        std::function<void(bool)> kiErlauben;
    };

    // What a pad's cell shows, worked out from the master list, the AI state
    // and the user's AI choice.
    struct PadZustand {
        bool kiLaeuft = false;
        bool standardFehlt = false;
        bool gesperrt = false;
        bool an = false;
        QString hilfe;     // the tile's tooltip
        QString abzeichen; // empty: no badge
        bool abzeichenGruen = false;
        QString abzeichenHilfe;
    };
    static PadZustand zustand(const SDJPad& pad, const std::vector<SEffektEinstellung>& master,
                              const SoundDJ::KIStand& ki, bool kiNutzen);
    // A roll or gate chip is chosen when the value lies within 0.26 of it.
    static bool naheGewaehlt(float wert, float chip) { return std::abs(wert - chip) < 0.26f; }

    explicit DJPultKarte(Umgebung u, QWidget* eltern = nullptr);
    ~DJPultKarte() override;

    // Reads everything again; runs on every change of the console, the
    // controller and the card's two options.
    void aktualisieren();

    // For tests: the parts of the card.
    SPanelKarte* karte() const { return karte_; }
    SSchalter* schalter() const { return schalter_; }
    SText* ausText() const { return ausText_; }
    QWidget* raster() const { return raster_; }
    QWidget* kiReihe() const { return kiReihe_; }
    double rasterDeckkraft() const;
    QWidget* kachel(const std::string& pad) const;
    SText* abzeichen(const std::string& pad) const;
    // Chips of a pad by their label; for the loop also "Takt" and "Sek.".
    SChip* chip(const std::string& pad, const QString& text) const;
    SChip* modus(const std::string& pad, bool halten) const;
    SKapsel* auslagernKnopf() const { return auslagernKnopf_; }

private:
    struct Zelle;
    QWidget* baueZelle(const SDJPad& pad);
    QWidget* baueOptionen(const SDJPad& pad, Zelle& z);
    QWidget* baueKiReihe();
    bool kiNutzen() const;

    Umgebung u_;
    SPanelKarte* karte_ = nullptr;
    SSchalter* schalter_ = nullptr;
    SKapsel* auslagernKnopf_ = nullptr;
    SText* ausText_ = nullptr;
    QWidget* raster_ = nullptr;
    QGraphicsOpacityEffect* rasterBlende_ = nullptr;
    QWidget* kiReihe_ = nullptr;
    QGraphicsOpacityEffect* kiBlende_ = nullptr;
    SText* kiSymbol_ = nullptr;
    QCheckBox* kiHaken_ = nullptr;
    QWidget* kiOhne_ = nullptr;
    std::map<std::string, Zelle*> zellen_;
    std::vector<std::unique_ptr<Zelle>> zellenSpeicher_;
};
