#include "main/ki/SoundKI.h"

#include "main/einstellungen/SBase64.h"
#include "main/einstellungen/SPfade.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/ki/SKIModell.h"
#include "main/ki/SLader.h"
#include "main/update/SDienst.h"
#include "plattform/archiv/SEntpacker.h"
#include "plattform/krypto/SKrypto.h"
#include "plattform/netz/NetzAbruf.h"
#include "plattform/vorgaben/AtomareDatei.h"
#include "plattform/vorgaben/DateiLesen.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <QHostAddress>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#ifndef KALVERO_KI_MANIFEST_STANDARD
#define KALVERO_KI_MANIFEST_STANDARD "https://kalvero.dorlek.de/ki/manifest.json"
#endif

namespace fs = std::filesystem;

namespace {

constexpr qint64 manifestGrenze = 65536;
// A manifest or its signature: 64 KiB at most, within 30 s in all.
constexpr NetzAbruf::Grenzen manifestGrenzen{.hoechstBytes = manifestGrenze, .gesamtMs = 30000};

std::string anzeigeName(SKIModul m) {
    return T(m == SKIModul::standard ? "KI-Modul" : "Hochwertige Stimme");
}

std::optional<std::string> umgebung(const char* name) {
    const char* wert = std::getenv(name);
    return wert ? std::optional<std::string>(wert) : std::nullopt;
}

// An address as the program's URL parser takes it: not empty, absolute.
std::optional<QUrl> alsAdresse(const std::string& text) {
    if (text.empty()) return std::nullopt;
    QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) return std::nullopt;
    return url;
}

// The archive lies beside the manifest.
QUrl daneben(QUrl url, const std::string& datei) {
    QString pfad = url.path();
    pfad.truncate(pfad.lastIndexOf('/') + 1);
    url.setPath(pfad + QString::fromStdString(datei));
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

// The model folder's name must be one plain name: the manifest comes from
// outside and must not steer the move out of the unpack folder.
bool einfacherName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Renames, or copies and deletes across file systems (the temp folder is
// often on another one than the data folder).
void verschieben(const fs::path& von, const fs::path& nach) {
    std::error_code ec;
    fs::rename(von, nach, ec);
    if (!ec) return;
    if (ec != std::errc::cross_device_link) throw fs::filesystem_error("verschieben", von, nach, ec);
    fs::copy(von, nach, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::remove_all(von);
}

std::int64_t groesse(const fs::path& p) {
    std::error_code ec;
    const auto status = fs::symlink_status(p, ec);
    if (ec || !fs::exists(status)) return 0;
    if (fs::is_regular_file(status)) {
        const auto n = fs::file_size(p, ec);
        return ec ? 0 : static_cast<std::int64_t>(n);
    }
    if (!fs::is_directory(status)) return 0;
    std::int64_t summe = 0;
    for (auto it = fs::recursive_directory_iterator(p, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::error_code e2;
        if (it->is_regular_file(e2) && !it->is_symlink(e2)) {
            const auto n = it->file_size(e2);
            if (!e2) summe += static_cast<std::int64_t>(n);
        }
    }
    return summe;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

} // namespace

SoundKI::SoundKI(Umgebung u, QObject* eltern)
    : QObject(eltern), u_(std::move(u)), netz_(new QNetworkAccessManager(this)) {
    for (const SKIModul m : {SKIModul::standard, SKIModul::hochwertig})
        aufgeraeumt(m);
    installiert_ = lies(SKIModul::standard);
    installiertZeder_ = lies(SKIModul::hochwertig);
    SKIKonfig::setzeErlaubt(u_.vorgaben->wahrheit("o.kiNutzen").value_or(true));
    setzeHochwertigBenutzen(u_.vorgaben->wahrheit("o.kiHochwertig").value_or(false));
    poolAbgleichen();
}

SoundKI::~SoundKI() {
    // Transfers still running end here, while the manager is whole: their
    // installations clean up and report to it.
    std::vector<QPointer<QObject>> kinder;
    for (QObject* kind : children())
        kinder.emplace_back(kind);
    for (auto& kind : kinder)
        delete kind.data();
}

// An installation that ended with the program may have left the old model
// aside: it goes back when nothing took its place, else it goes.
void SoundKI::aufgeraeumt(SKIModul m) {
    std::error_code ec;
    const fs::path alt = zwischenOrdner(m, "alt");
    if (!fs::is_directory(fs::symlink_status(alt, ec))) return;
    if (fs::exists(fs::symlink_status(modellOrdner(m), ec)))
        fs::remove_all(alt, ec);
    else
        fs::rename(alt, modellOrdner(m), ec);
}

SoundKI& SoundKI::gemeinsam() {
    static SoundKI* ki = [] {
        Umgebung u;
        u.daten = [] { return SPfade::daten(); };
        u.temp = [] { return SPfade::temp(); };
        u.freierPlatz = []() -> std::optional<std::uintmax_t> {
            std::error_code ec;
            const auto platz = fs::space(SPfade::heim(), ec);
            return ec ? std::nullopt : std::optional<std::uintmax_t>(platz.available);
        };
        u.vorgaben = &VorgabenSpeicher::standard();
        return new SoundKI(std::move(u));
    }();
    return *ki;
}

void SoundKI::setzeHochwertigBenutzen(bool an) {
    hochwertigBenutzen_ = an;
    u_.vorgaben->setzeWahrheit("o.kiHochwertig", an);
    SKIKonfig::setzeWunsch(aktiv().value_or(SKIModul::standard));
    emit geaendert();
}

fs::path SoundKI::ordner() const {
    return u_.daten() / "KI";
}

fs::path SoundKI::modellOrdner(SKIModul m) const {
    return ordner() / (m == SKIModul::standard ? "Modell.mlmodelc" : "ZederStimme.mlmodelc");
}

fs::path SoundKI::kennung(SKIModul m) const {
    return ordner() / (m == SKIModul::standard ? "installiert.json" : "zeder-installiert.json");
}

std::optional<SKIManifest> SoundKI::lies(SKIModul m) const {
    std::error_code ec;
    if (!fs::is_directory(modellOrdner(m), ec)) return std::nullopt;
    // A record of ours: only a small regular file is read.
    const auto inhalt = DateiLesen::lesen(kennung(m), manifestGrenze);
    if (!inhalt.gelesen()) return std::nullopt;
    return SKIManifest::ausJson(inhalt.bytes);
}

bool SoundKI::bereit(SKIModul m) const {
    std::error_code ec;
    return installiert(m).has_value() && fs::is_directory(modellOrdner(m), ec);
}

std::optional<SKIModul> SoundKI::aktiv() const {
    return SKIModulWahl::aktiv(bereit(SKIModul::standard), bereit(SKIModul::hochwertig),
                               hochwertigBenutzen_ ? SKIModul::hochwertig : SKIModul::standard);
}

void SoundKI::setzePhase(Phase p) {
    phase_ = std::move(p);
    emit geaendert();
}

void SoundKI::fehler(std::string meldung) {
    setzePhase({Phase::Art::fehler, 0, std::move(meldung)});
}

void SoundKI::poolAbgleichen() {
    // Without a downloaded network the built-in separator is the standard model.
    SKIKonfig::setzeModellURL(bereit(SKIModul::standard) ? modellOrdner(SKIModul::standard)
                                                         : SKIModell::eingebaut());
    SKIKonfig::setzeZederURL(bereit(SKIModul::hochwertig) ? std::optional(modellOrdner(SKIModul::hochwertig))
                                                          : std::nullopt);
    // The built-in separator stands in for the standard module but never
    // displaces a downloaded vocal network: the engine runs what aktiv() says.
    SKIKonfig::setzeWunsch(aktiv().value_or(SKIModul::standard));
}

std::string SoundKI::manifestAdresse() {
    return umgebung("KALVERO_KI_MANIFEST").value_or(KALVERO_KI_MANIFEST_STANDARD);
}

std::string SoundKI::manifestAdresseZeder() {
    if (auto z = umgebung("KALVERO_KI_ZEDER_MANIFEST")) return *z;
    const auto basis = alsAdresse(manifestAdresse());
    if (!basis) return {};
    return daneben(*basis, "zeder-manifest.json").toString().toStdString();
}

std::string SoundKI::adresse(SKIModul m) {
    return m == SKIModul::standard ? manifestAdresse() : manifestAdresseZeder();
}

void SoundKI::angebotSuchen(SKIModul m, std::function<void()> fertig) {
    // The module first, so that the phase is never shown on the other card.
    phaseModul_ = m;
    setzePhase({Phase::Art::sucht});
    const std::string name = anzeigeName(m);
    auto ende = [this, fertig = std::move(fertig)] {
        if (phase_.art == Phase::Art::sucht) setzePhase({Phase::Art::ruhig});
        if (fertig) fertig();
    };
    const auto url = alsAdresse(adresse(m));
    if (!url) {
        fehler(mitWert(T("Adresse von „%@“ ungültig."), name));
        ende();
        return;
    }
    if (!adresseSicher(*url)) {
        angebotFeld(m).reset();
        fehler(mitWert(T("„%@“: Die Adresse ist nicht sicher (nur https)."), name));
        ende();
        return;
    }
    auto abgelehnt = [this, m](std::string meldung) {
        angebotFeld(m).reset();
        fehler(std::move(meldung));
    };
    holen(*url, [this, m, name, url = *url, ende, abgelehnt](Abruf manifestAbruf) {
        if (!manifestAbruf.verbunden) {
            abgelehnt(mitWert(T("Keine Verbindung zum Server oder „%@“ ist noch nicht bereit."), name));
            return ende();
        }
        if (manifestAbruf.status && *manifestAbruf.status != 200) {
            abgelehnt(
                mitWert(T("„%@“ wird gerade noch vorbereitet und ist noch nicht zum Laden bereit."), name));
            return ende();
        }
        // The manifest names what is downloaded and its checksum: it counts
        // only once its signature verifies.
        holen(signaturAdresse(url), [this, m, name, ende, abgelehnt,
                                     inhalt = manifestAbruf.inhalt](Abruf signatur) {
            const std::string_view text(inhalt.constData(), static_cast<std::size_t>(inhalt.size()));
            const bool echt =
                signatur.verbunden && (!signatur.status || *signatur.status == 200) &&
                manifestEcht(text,
                             std::string_view(signatur.inhalt.constData(),
                                              static_cast<std::size_t>(signatur.inhalt.size())),
                             u_.schluessel ? std::optional<std::string_view>(*u_.schluessel) : std::nullopt);
            auto manifest = echt ? SKIManifest::ausJson(text) : std::nullopt;
            if (!echt) {
                abgelehnt(mitWert(T("„%@“: Die Angaben des Servers sind nicht echt (Signatur fehlt oder "
                                    "stimmt nicht). Es wurde nichts geladen."),
                                  name));
            } else if (!manifest) {
                abgelehnt(mitWert(T("Keine Verbindung zum Server oder „%@“ ist noch nicht bereit."), name));
            } else if (!groesseErlaubt(manifest->groesse)) {
                abgelehnt(mitWert(T("„%@“: Die Angaben des Servers sind ungültig."), name));
            } else if (m == SKIModul::hochwertig && manifest->modell != zederModellName) {
                abgelehnt(mitWert(T("„%@“: Der Server liefert ein unerwartetes Modell."), name));
            } else {
                angebotFeld(m) = std::move(manifest);
                emit geaendert();
            }
            ende();
        });
    });
}

void SoundKI::holen(const QUrl& url, std::function<void(Abruf)> fertig) {
    QNetworkRequest anfrage(url);
    anfrage.setTransferTimeout(15000);
    anfrage.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* antwort = netz_->get(anfrage);
    // A manifest and its signature are a few hundred bytes; a server that
    // sends more is cut off (nothing then passes the signature), one that
    // takes too long counts as not reached.
    QPointer<SoundKI> selbst(this);
    NetzAbruf::bewachen(
        antwort, manifestGrenzen, [selbst, fertig = std::move(fertig)](NetzAbruf::Ergebnis e) {
            if (!selbst) return;
            Abruf a;
            // Our limits, or the request's own time-out (Qt cancels it then).
            const bool zuSpaet = e.abbruch == NetzAbruf::Abbruch::zeit ||
                                 e.abbruch == NetzAbruf::Abbruch::stillstand ||
                                 (e.abbruch == NetzAbruf::Abbruch::keiner &&
                                  (e.fehler == QNetworkReply::TimeoutError ||
                                   e.fehler == QNetworkReply::OperationCanceledError));
            a.verbunden = !zuSpaet && (e.fehler == QNetworkReply::NoError || e.status.has_value());
            a.status = e.status;
            a.inhalt = std::move(e.koerper);
            fertig(std::move(a));
        });
}

QUrl SoundKI::signaturAdresse(QUrl manifest) {
    manifest.setPath(manifest.path() + QStringLiteral(".sig"));
    manifest.setQuery(QString());
    manifest.setFragment(QString());
    return manifest;
}

bool SoundKI::manifestEcht(std::string_view manifest, std::string_view signaturText,
                           std::optional<std::string_view> schluessel) {
    const auto anfang = signaturText.find_first_not_of(" \t\r\n");
    if (anfang == std::string_view::npos) return false;
    signaturText = signaturText.substr(anfang, signaturText.find_last_not_of(" \t\r\n") - anfang + 1);
    const auto signatur = SBase64::dekodiere(signaturText);
    if (!signatur) return false;
    return SDienst::signaturOK(
        std::span(reinterpret_cast<const std::uint8_t*>(manifest.data()), manifest.size()), *signatur,
        signaturBereich, schluessel);
}

bool SoundKI::adresseSicher(const QUrl& url) {
    const QString schema = url.scheme().toLower();
    if (schema == QLatin1String("https")) return !url.host().isEmpty();
    if (schema == QLatin1String("file")) return url.host().isEmpty();
    if (schema != QLatin1String("http")) return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost")) return true;
    const QHostAddress adresse(host);
    return !adresse.isNull() && adresse.isLoopback();
}

// One installation from the search on. Whatever it downloaded or unpacked
// lies in its private working folder, which is gone when it ends; so is the
// in-progress mark.
struct SoundKI::Installation {
    SoundKI& ki;
    SKIModul modul;
    SKIManifest a;
    std::function<void()> fertig;
    std::unique_ptr<QTemporaryDir> arbeit;
    fs::path archiv;

    ~Installation() {
        arbeit.reset();
        ki.installationLaeuft_ = false;
        emit ki.geaendert();
        if (fertig) fertig();
    }
};

bool SoundKI::groesseErlaubt(std::int64_t groesse) {
    return groesse > 0 && groesse <= groesseGrenze;
}

bool SoundKI::beschaeftigt() const {
    using A = Phase::Art;
    return installationLaeuft_ || phase_.art == A::sucht || phase_.art == A::laedt ||
           phase_.art == A::prueft || phase_.art == A::entpackt;
}

void SoundKI::installieren(SKIModul m, std::function<void()> fertig) {
    // The mark, not the phase: a search started meanwhile resets the phase.
    if (beschaeftigt()) {
        if (fertig) fertig();
        return;
    }
    installationLaeuft_ = true;
    std::shared_ptr<Installation> lauf(new Installation{*this, m, {}, std::move(fertig), nullptr, {}});
    angebotSuchen(m, [this, lauf] { nachSuche(lauf); });
}

void SoundKI::nachSuche(const std::shared_ptr<Installation>& lauf) {
    const SKIModul m = lauf->modul;
    if (phase_.art == Phase::Art::fehler || !angebot(m)) return;
    lauf->a = *angebot(m);
    const auto& a = lauf->a;
    phaseModul_ = m;

    // The same model in the same or an older version is not loaded again.
    if (const auto& da = installiert(m);
        da && bereit(m) && da->modell == a.modell && a.version <= da->version) {
        setzePhase({Phase::Art::ruhig, 0, mitWert(T("„%@“ ist schon die neueste Fassung."), anzeigeName(m))});
        return;
    }
    if (!groesseErlaubt(a.groesse)) {
        fehler(mitWert(T("„%@“: Die Angaben des Servers sind ungültig."), anzeigeName(m)));
        return;
    }
    // Room for what the archive may unpack to (the size is bounded above).
    const auto noetig =
        static_cast<std::int64_t>(SEntpacker::hoechstensAusgepackt(static_cast<std::uintmax_t>(a.groesse)));
    if (const auto frei = u_.freierPlatz(); frei && *frei < static_cast<std::uintmax_t>(noetig)) {
        fehler(mitWert(T("Nicht genug freier Speicher (nötig etwa %@)."), groesseText(noetig).toStdString()));
        return;
    }
    const auto url = alsAdresse(adresse(m));
    if (!url || !adresseSicher(*url)) {
        fehler(T("Adresse des KI-Moduls ungültig."));
        return;
    }
    // A private folder (owner only, unguessable name) for the download and
    // the unpacked files.
    std::error_code ec;
    fs::create_directories(u_.temp(), ec);
    lauf->arbeit =
        std::make_unique<QTemporaryDir>(QString::fromStdString((u_.temp() / "kalvero-ki-XXXXXX").string()));
    if (!lauf->arbeit->isValid()) {
        fehler(mitWert(T("Das Laden ist fehlgeschlagen: %@"), lauf->arbeit->errorString().toStdString()));
        return;
    }

    setzePhase({Phase::Art::laedt, 0});
    auto* lader = new SLader(this);
    connect(lader, &SLader::fortschritt, this, [this, m](double anteil) {
        phaseModul_ = m;
        setzePhase({Phase::Art::laedt, anteil});
    });
    SLader::Grenzen grenzen;
    grenzen.ordner = lauf->arbeit->path().toStdString();
    grenzen.hoechstBytes = a.groesse + ladeSpielraum;
    grenzen.stilleMs = u_.stillstandMs;
    lader->laden(daneben(*url, a.datei), grenzen, [this, lader, lauf](SLader::Ergebnis e) {
        lader->deleteLater();
        phaseModul_ = lauf->modul;
        if (e.datei.empty()) {
            fehler(mitWert(T("Das Laden ist fehlgeschlagen: %@"), e.fehler.toStdString()));
            return;
        }
        lauf->archiv = e.datei;
        setzePhase({Phase::Art::prueft});
        // The phase shows before the file is read.
        QTimer::singleShot(0, this, [this, lauf] {
            phaseModul_ = lauf->modul;
            const auto summe = sha256(lauf->archiv);
            if (!summe) {
                fehler(mitWert(T("Das Laden ist fehlgeschlagen: %@"), T("Die Datei ließ sich nicht lesen.")));
                return;
            }
            if (*summe != lower(lauf->a.sha256)) {
                fehler(
                    T("Die geladene Datei ist beschädigt oder nicht echt (Prüfsumme stimmt nicht). Es wurde "
                      "nichts installiert."));
                return;
            }
            setzePhase({Phase::Art::entpackt});
            QTimer::singleShot(0, this, [this, lauf] {
                phaseModul_ = lauf->modul;
                einsetzen(lauf);
            });
        });
    });
}

fs::path SoundKI::zwischenOrdner(SKIModul m, std::string_view art) const {
    return ordner() / ("Modell-" + std::string(art) + "-" + std::string(rohwert(m)) + ".mlmodelc");
}

void SoundKI::einsetzen(const std::shared_ptr<Installation>& lauf) {
    const SKIModul m = lauf->modul;
    const SKIManifest& a = lauf->a;
    const fs::path auspack = fs::path(lauf->arbeit->path().toStdString()) / "inhalt";
    std::error_code ec;
    std::string grund;
    // The unpacked files may take about three times the announced size. Only
    // the model folder moves into the store, so its links must stay in it.
    if (!einfacherName(a.ordner) || !fs::create_directory(auspack, ec) ||
        !SEntpacker::entpacken(lauf->archiv, auspack, &grund,
                               SEntpacker::hoechstensAusgepackt(static_cast<std::uintmax_t>(a.groesse))) ||
        !fs::is_directory(fs::symlink_status(auspack / a.ordner, ec)) ||
        !SEntpacker::verweiseInnen(auspack / a.ordner)) {
        fehler(T("Das Entpacken ist fehlgeschlagen. Es wurde nichts verändert."));
        return;
    }
    fs::remove(lauf->archiv, ec);

    // The engine lets go of the folder while it is swapped and is pointed at
    // whatever is in place afterwards, whichever way this ends.
    if (m == SKIModul::standard)
        SKIKonfig::setzeModellURL(std::nullopt);
    else
        SKIKonfig::setzeZederURL(std::nullopt);
    struct Abgleich {
        SoundKI& ki;
        ~Abgleich() { ki.poolAbgleichen(); }
    } abgleich{*this};

    const fs::path neu = zwischenOrdner(m, "neu");
    const fs::path alt = zwischenOrdner(m, "alt");
    const fs::path ziel = modellOrdner(m);
    bool altWeg = false;
    try {
        fs::create_directories(ordner());
        fs::remove_all(neu, ec);
        verschieben(auspack / a.ordner, neu);
        // The old model goes aside, not away, until the new one is in place
        // and recorded.
        fs::remove_all(alt, ec);
        if (fs::exists(fs::symlink_status(ziel))) {
            fs::rename(ziel, alt);
            altWeg = true;
        }
        fs::rename(neu, ziel);
        if (!atomarSchreiben(kennung(m), a.alsJson()))
            throw fs::filesystem_error("schreiben", kennung(m), std::make_error_code(std::errc::io_error));
    } catch (const std::exception& e) {
        // Back to what was there before.
        if (altWeg) {
            fs::remove_all(ziel, ec);
            fs::rename(alt, ziel, ec);
        }
        fs::remove_all(neu, ec);
        fehler(mitWert(T("Das Laden ist fehlgeschlagen: %@"), e.what()));
        return;
    }
    fs::remove_all(alt, ec);
    installiertFeld(m) = a;
    setzePhase({Phase::Art::ruhig});
}

void SoundKI::entfernen(SKIModul m) {
    // The engine lets go of the folder before it is deleted.
    installiertFeld(m).reset();
    poolAbgleichen();
    std::error_code ec;
    fs::remove_all(modellOrdner(m), ec);
    fs::remove(kennung(m), ec);
    if (!bereit()) fs::remove_all(ordner(), ec);
    setzePhase({Phase::Art::ruhig});
    poolAbgleichen();
}

void SoundKI::alleEntfernen() {
    entfernen(SKIModul::standard);
    entfernen(SKIModul::hochwertig);
    std::error_code ec;
    fs::remove_all(ordner(), ec);
}

void SoundKI::installationsWunschAuswerten() {
    if (!SKIKonfig::oeffentlich.load()) return;
    const fs::path datei = u_.daten() / "KI-Wunsch.txt";
    // Read at start: only a small regular file (a FIFO would block it).
    auto inhalt = DateiLesen::lesen(datei, 4096);
    if (!inhalt.gelesen()) return;
    std::error_code ec;
    fs::remove(datei, ec);
    std::string text = std::move(inhalt.bytes);
    const auto anfang = text.find_first_not_of(" \t\r\n\v\f");
    const auto ende = text.find_last_not_of(" \t\r\n\v\f");
    text = anfang == std::string::npos ? "" : text.substr(anfang, ende - anfang + 1);
    if (text != "ja" || bereit(SKIModul::standard)) return;
    QTimer::singleShot(0, this, [this] { installieren(SKIModul::standard); });
}

std::int64_t SoundKI::belegt(SKIModul m) const {
    return groesse(modellOrdner(m)) + groesse(kennung(m));
}

std::int64_t SoundKI::belegt() const {
    return groesse(ordner());
}

QString SoundKI::groesseText(std::int64_t bytes) {
    return QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

std::optional<std::string> SoundKI::sha256(const fs::path& datei) {
    const auto h = SKrypto::sha256Datei(datei);
    if (!h) return std::nullopt;
    return SKrypto::hex(*h);
}
