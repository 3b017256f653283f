#pragma once

#include "main/ki/SKIKonfig.h"
#include "main/ki/SKIManifest.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QNetworkAccessManager;
class QUrl;
class VorgabenSpeicher;

// Owns the two optional separation models: asks the maker's site what is
// offered, downloads, verifies and installs a model, removes it again, and
// tells the separation engine where the installed models are. Everything
// happens on the main thread; outcomes show in the published state.
class SoundKI : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Art { ruhig, sucht, laedt, prueft, entpackt, fehler };
        Phase(Art a = Art::ruhig, double f = 0, std::string m = {})
            : art(a), anteil(f), meldung(std::move(m)) {}
        Art art = Art::ruhig;
        double anteil = 0;   // laedt
        std::string meldung; // fehler
        bool operator==(const Phase&) const = default;
    };

    // What it works with; tests give their own.
    struct Umgebung {
        std::function<std::filesystem::path()> daten;
        std::function<std::filesystem::path()> temp;
        // Free bytes for the download and unpacking; none when unknown.
        std::function<std::optional<std::uintmax_t>()> freierPlatz;
        VorgabenSpeicher* vorgaben = nullptr;
        // Base64 of the Ed25519 key that verifies manifests; none = the key
        // that verifies program updates.
        std::optional<std::string> schluessel;
        // A download that receives nothing for this long is given up.
        int stillstandMs = 60000;
    };

    explicit SoundKI(Umgebung u, QObject* eltern = nullptr);
    ~SoundKI() override;
    static SoundKI& gemeinsam();

    const Phase& phase() const { return phase_; }
    SKIModul phaseModul() const { return phaseModul_; }
    const std::optional<SKIManifest>& angebot(SKIModul m) const {
        return m == SKIModul::standard ? angebot_ : angebotZeder_;
    }
    const std::optional<SKIManifest>& installiert(SKIModul m) const {
        return m == SKIModul::standard ? installiert_ : installiertZeder_;
    }
    bool hochwertigBenutzen() const { return hochwertigBenutzen_; }
    // Stores "o.kiHochwertig" and the engine's wish.
    void setzeHochwertigBenutzen(bool an);

    bool bereit(SKIModul m) const;
    bool bereit() const { return bereit(SKIModul::standard) || bereit(SKIModul::hochwertig); }
    std::optional<SKIModul> aktiv() const;
    bool beschaeftigt() const;

    // Asynchronous; `fertig` runs once the outcome is in the state.
    void angebotSuchen(SKIModul m, std::function<void()> fertig = {});
    void installieren(SKIModul m, std::function<void()> fertig = {});
    void entfernen(SKIModul m);
    void alleEntfernen();
    // Reads and deletes the installer's "KI-Wunsch.txt"; "ja" starts the
    // standard model's installation unless it is ready.
    void installationsWunschAuswerten();

    std::int64_t belegt(SKIModul m) const;
    std::int64_t belegt() const;

    // Paths (never created here).
    std::filesystem::path ordner() const;
    std::filesystem::path modellOrdner(SKIModul m) const;

    // Manifest addresses: the environment's override, else the built-in one.
    static std::string manifestAdresse();
    static std::string manifestAdresseZeder();
    static std::string adresse(SKIModul m);
    static constexpr std::string_view zederModellName = "zeder-melband-roformer";
    static constexpr std::string_view zederSpeicherText = "0,6 GB";

    // A manifest counts only with its detached signature: the file beside it
    // named like it plus ".sig", holding the base64 Ed25519 signature over
    // `signaturBereich` followed by the manifest's bytes.
    static constexpr std::string_view signaturBereich = SKIManifest::signaturBereich;
    static bool manifestEcht(std::string_view manifest, std::string_view signaturText,
                             std::optional<std::string_view> schluessel = std::nullopt);
    // Addresses the manager fetches from: https, or plain http on the
    // loopback interface and local files (tests, local mirrors).
    static bool adresseSicher(const QUrl& url);

    // Announced archive sizes outside 0 < size ≤ this are refused; the
    // download may exceed the announced size by `ladeSpielraum` at most.
    static constexpr std::int64_t groesseGrenze = std::int64_t(8) << 30;
    static constexpr std::int64_t ladeSpielraum = std::int64_t(1) << 20;
    static bool groesseErlaubt(std::int64_t groesse);

    static QString groesseText(std::int64_t bytes);
    // 64 lower-case hexadecimal digits; none when the file cannot be read.
    static std::optional<std::string> sha256(const std::filesystem::path& datei);

signals:
    void geaendert();

private:
    struct Installation;
    std::filesystem::path kennung(SKIModul m) const;
    std::optional<SKIManifest> lies(SKIModul m) const;
    void poolAbgleichen();
    void setzePhase(Phase p);
    void fehler(std::string meldung);
    std::optional<SKIManifest>& angebotFeld(SKIModul m) {
        return m == SKIModul::standard ? angebot_ : angebotZeder_;
    }
    std::optional<SKIManifest>& installiertFeld(SKIModul m) {
        return m == SKIModul::standard ? installiert_ : installiertZeder_;
    }
    void nachSuche(const std::shared_ptr<Installation>& lauf);
    void aufgeraeumt(SKIModul m);
    // "Modell-neu-…" (staging) and "Modell-alt-…" (the previous model while
    // the new one moves in) beside the model folders.
    std::filesystem::path zwischenOrdner(SKIModul m, std::string_view art) const;
    // One GET with the search's time-out; `verbunden` is false when no
    // answer came, `status` is none for a local file.
    struct Abruf {
        bool verbunden = false;
        std::optional<int> status;
        QByteArray inhalt;
    };
    void holen(const QUrl& url, std::function<void(Abruf)> fertig);
    static QUrl signaturAdresse(QUrl manifest);
    void einsetzen(const std::shared_ptr<Installation>& lauf);

    Umgebung u_;
    QNetworkAccessManager* netz_;
    Phase phase_;
    SKIModul phaseModul_ = SKIModul::standard;
    std::optional<SKIManifest> angebot_, installiert_, angebotZeder_, installiertZeder_;
    bool hochwertigBenutzen_ = false;
    bool installationLaeuft_ = false;
};
