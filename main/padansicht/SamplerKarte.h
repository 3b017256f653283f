#pragma once

#include "main/panel/SAnimation.h"
#include "main/panel/SBindung.h"
#include "main/panel/SGlas.h"
#include "main/panel/SZeichnung.h"
#include "plattform/tasten/TastenKuerzel.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class EigenerSpruchBlatt;
class PadFlaeche;
class QMenu;
class QMimeData;
class SEigeneSprueche;
class SPanelVorgaben;
class SSchalter;
class SSchieber;
class SText;
class SamplerBibliothek;
class SoundSampler;

// The sound-pads card: a header with the on/off switch, the bank row with a
// stop button, the 5 × 5 grid of the current bank, the master pad volume,
// the sound library, a message line and a fixed hint. It keeps no sound
// state: it reads and drives the shared sampler and the own phrases. Shown
// in the panel and, detached, in a window of its own (imFenster), where it
// never collapses. Main thread.
class SamplerKarte : public SGlasFlaeche {
public:
    struct Umgebung {
        SoundSampler* sampler = nullptr;    // nullptr: SoundSampler::gemeinsam()
        SEigeneSprueche* eigene = nullptr;  // nullptr: SEigeneSprueche::gemeinsam()
        SPanelVorgaben* vorgaben = nullptr; // nullptr: SPanelVorgaben::gemeinsam()
        QStringList argumente;              // the program's launch switches
        bool demo = false;                  // showcase mode
        // Moves the card into its own window (true) or back (false); empty
        // leaves the button out.
        std::function<void(bool hinaus)> auslagern;
        // Asks for one audio file; none when cancelled. Empty: a file dialog.
        std::function<std::optional<std::filesystem::path>(QWidget*)> dateiWaehlen;
        // Records a key for a pad; none when cancelled. Empty: PadTastenButton's dialog.
        std::function<std::optional<TastenKuerzel>(QWidget*)> tasteAufnehmen;
    };

    static constexpr const char* schluesselZu = "padsEingeklappt";
    static constexpr const char* schluesselAn = "padsAn";
    static constexpr const char* schluesselBibliothek = "padsBibliothek";

    // On the shared sampler, own phrases and panel environment.
    explicit SamplerKarte(QWidget* eltern = nullptr);
    SamplerKarte(Umgebung u, QWidget* eltern = nullptr);
    ~SamplerKarte() override;

    // Set by the window of a detached card.
    void setzeImFenster(bool imFenster);
    bool imFenster() const { return imFenster_; }

    // ---- Pieces of the card (pure, for the views and tests) ----
    // Colour of a sound category; unknown ones (0.6, 0.7, 1.0).
    static QColor farbe(const QString& kategorie);
    // Spoken phrases and own files by grid row, everything else by category.
    static QColor padFarbe(const QString& kategorie, int nr);
    // "80 %" for 0.8: the volume × 100 truncated toward zero.
    static QString lautstaerkeText(float v);
    // The catalogue number of a "kalvero-sound:" payload.
    static std::optional<long long> katalogAusNutzlast(const QString& text);
    // File name and optional name of a "kalvero-datei:" payload.
    static std::optional<std::pair<QString, std::optional<QString>>> dateiAusNutzlast(const QString& text);
    static QString soundNutzlast(long long nr);
    static QString dateiNutzlast(const QString& datei, const QString& name);

    // ---- View state and parts ----
    SoundSampler& sampler() const { return *s_; }
    SEigeneSprueche& eigene() const { return *eigene_; }
    SPanelVorgaben& vorgaben() const { return *vorgaben_; }
    bool zu() const;
    bool padsAn() const;
    const std::optional<QString>& meldung() const { return meldung_; }
    PadFlaeche* pad(int nr) const { return pads_.at(static_cast<std::size_t>(nr)); }
    SamplerBibliothek* bibliothek() const { return bibliothek_; }
    QWidget* rumpf() const { return rumpf_; }
    QWidget* feld() const { return feld_; }
    SSchalter* schalter() const { return schalter_; }
    SText* meldungsZeile() const { return meldungsZeile_; }
    QWidget* auslagernKnopf() const { return auslagernKnopf_; }
    QString bankText() const;
    // "<n> · <bank name>" of a bank, in the interface language.
    static QString bankText(int bank);

    // The pad's tile values as the sampler gives them. Waveforms not seen
    // before arrive one pad per turn of the event loop: reading a sound may
    // take a while (compressed recordings go through a decoder process).
    void padFuellen(int nr);
    bool wellenAusstehend() const { return !ausstehend_.empty(); }
    // A press and a release of pad nr as the tile reports them.
    void padDruecken(int nr);
    void padLoslassen(int nr);
    // Drops onto pad nr; true when taken.
    bool ablegen(int nr, const QMimeData& daten);
    // Runs the file dialog for pad nr and puts the chosen file on it.
    void dateiWaehlen(int nr);
    // The menus as they are built when opened.
    void bankMenue(QMenu& m);
    void padMenue(int nr, QMenu& m);
    // Opens the own-phrase sheet (the library's button).
    void blattOeffnen();
    EigenerSpruchBlatt* blatt() const;
    // Switches the pad system (the header switch).
    void setzePadsAn(bool an);
    void setzeZu(bool zu);

protected:
    void showEvent(QShowEvent*) override;

private:
    class BankKnopf;
    void bauen();
    void aktualisieren();
    void padsAktualisieren();
    void rumpfAnwenden();
    void setzeMeldung(std::optional<QString> m);
    std::string wellenSchluessel(int nr) const;
    void naechsteWelle();

    Umgebung u_;
    SoundSampler* s_;
    SEigeneSprueche* eigene_;
    SPanelVorgaben* vorgaben_;
    bool imFenster_ = false;
    std::optional<QString> meldung_;

    SSchalter* schalter_ = nullptr;
    QWidget* auslagernKnopf_ = nullptr;
    QWidget* rumpf_ = nullptr;
    QWidget* feld_ = nullptr;
    BankKnopf* bankKnopf_ = nullptr;
    std::array<PadFlaeche*, 25> pads_{};
    SSchieber* lautstaerke_ = nullptr;
    SText* lautstaerkeText_ = nullptr;
    SamplerBibliothek* bibliothek_ = nullptr;
    SText* meldungsZeile_ = nullptr;
    QPointer<EigenerSpruchBlatt> blatt_;
    std::map<std::string, std::vector<float>> wellen_; // by pad key and sound, as the sampler keys them
    std::set<int> ausstehend_;
    bool ladeGeplant_ = false;
    SAnimiert offen_;
    STakt takt_;
};
