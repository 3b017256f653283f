#pragma once

#include "main/mischpult/SMixSync.h"
#include "main/mischpult/SMixTypen.h"
#include "main/mischpult/SMixer.h"
#include "main/steuerung/SNachbarn.h"
#include "main/steuerung/SZeitgeber.h"

#include <QObject>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SMixDehner;
class SMixRekorderDatei;

// The app mixing desk between its views, its transition engine and the
// chains of the two programs on its channels. It has no audio of its own:
// it lays the channels' target states over the programs' settings (the
// controller asks for that in every reconciliation), reads their beat spies
// and stretchers, matches their tempo and phase before a transition, and
// starts, feeds and stops the mix recording. Every 50 ms while a channel is
// in use it steps the engine and asks the controller to reconcile when the
// targets changed. Main thread only; `geaendert` announces every change of
// the published state.
class SMixAnbindung final : public QObject, public SMixDienst {
    Q_OBJECT

public:
    struct Tempo {
        double bpm = 0;
        double sicher = 0;
        bool operator==(const Tempo&) const = default;
    };
    struct Teil {
        std::string id;
        std::string name;
        bool spielt = false;
        bool operator==(const Teil&) const = default;
    };

    // What the binding works with; the program's defaults come from gemeinsam().
    struct Umgebung {
        SZeitgeber* zeit = nullptr;                        // the 50 ms clock
        std::function<double()> uhr;                       // monotonic seconds
        std::function<void()> abgleichen;                  // the controller's reconciliation
        std::function<std::vector<SProgramm>()> programme; // the controller's programs
        std::function<SMixTaktLesung(int)> takt;
        std::function<void(int)> taktVergessen;
        std::function<std::shared_ptr<SMixDehner>(int)> dehner;
        SMixRekorderDatei* rekorder = nullptr;
        std::function<std::string()> aufnahmeOrdner;
        std::function<bool()> kiVerfuegbar;
        std::function<float()> kurvenExponent;
        bool demo = false;
    };

    explicit SMixAnbindung(Umgebung u, QObject* eltern = nullptr);
    ~SMixAnbindung() override;

    static SMixAnbindung& gemeinsam();

    // --- Operations of the views, the shell and the DJ console.
    void waehle(SMixKanal k, const std::optional<std::string>& programm);
    void starte(SMixArt art, std::int64_t schlaege);
    void abbrechen();
    void setzeCrossfader(double x);
    void alleLeeren();
    void aufnahmeStarten();
    void aufnahmeStoppen();
    void demoEinrichten();
    bool laeuft() const { return kanal[0].has_value() || kanal[1].has_value(); }
    // The AI vocal separation can run (a model is installed and allowed).
    bool kiMoeglich() const { return u_.kiVerfuegbar && u_.kiVerfuegbar(); }

    // --- The controller's and the views' lookups.
    SEinstellung ueberlagere(const std::string& id, const SEinstellung& e) const override;
    std::vector<SProgramm> arbeitsListe(const std::vector<SProgramm>& liste) const override;
    std::optional<SProgramm> programm(const std::optional<std::string>& eintrag) const;
    std::vector<Teil> teilAngebote(const SProgramm& p) const;

    // --- Published state (kanal is the inherited field).
    const SMixAusgabe& ausgabe() const { return ausgabe_; }
    const std::array<Tempo, 2>& tempo() const { return tempo_; }
    const std::optional<std::string>& meldung() const { return meldung_; }
    bool aufnahmeLaeuft() const { return aufnahmeLaeuft_; }
    std::int64_t aufnahmeSekunden() const { return aufnahmeSekunden_; }
    const std::optional<std::string>& letzteAufnahme() const { return letzteAufnahme_; }
    bool gleichtAn() const { return gleichtAn_; }

    const SMixer& kern() const { return kern_; }
    bool zeitgeberLaeuft() const { return zeitgeber_ != nullptr; }

signals:
    void geaendert();

private:
    enum class Ablauf { aus, gleicht, uebergang };
    struct Auftrag {
        SMixArt art;
        std::int64_t schlaege;
        SMixKanal ab;
        std::array<double, 2> faktor;
        SMixSyncRegler regler;
        double start;
        double letzteRampe;
    };
    struct Angewendet {
        SMixZustand a;
        SMixZustand b;
        std::array<std::optional<std::string>, 2> kanal;
        bool operator==(const Angewendet&) const = default;
    };

    void tick();
    void eingabenFuellen();
    void beginneUebergang(SMixArt art, std::int64_t schlaege, std::optional<std::string> zusatz,
                          std::optional<SMixKanal> von);
    void rampeAlle(double auf, double dauer);
    void setzeMeldung(std::optional<std::string> text);
    void melde() { emit geaendert(); }

    Umgebung u_;
    SMixer kern_;
    SMixAusgabe ausgabe_;
    std::array<Tempo, 2> tempo_{};
    std::optional<std::string> meldung_;
    bool aufnahmeLaeuft_ = false;
    std::int64_t aufnahmeSekunden_ = 0;
    std::optional<std::string> letzteAufnahme_;
    double aufnahmeStart_ = 0;
    SZeitgeber::Griff zeitgeber_;
    double letzteZeit_ = 0;
    std::optional<Angewendet> angewendet_;
    std::array<SUUID, 2> idDehner_, idSpion_, idHoch_, idTief_, idStimme_;
    Ablauf ablauf_ = Ablauf::aus;
    std::optional<Auftrag> auftrag_;
    bool gleichtAn_ = false;
    // Measured tempo and phase of each channel at the last filling, before stretching.
    std::array<SMixTaktLesung, 2> gemessen_{};
};
