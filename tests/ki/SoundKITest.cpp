/*
 * Runs the model manager through whole installations against a loopback server and checks the
 * message, the phase and what lies on disk afterwards. Aufbau publishes a tiny archive and hands
 * out managers that share its folder, options and public key; a test changes what the server
 * offers, then calls installiere, which waits for the finish callback. The manifest's address sits
 * in an environment variable of the whole process, so the Aufbau built last decides where a later
 * search goes. Tests that show a failure leaving the earlier model alone install a good one first.
 */
#include "main/ki/SoundKI.h"
#include "main/ki/SKIModell.h"

#include "main/einstellungen/SBase64.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/update/SDienst.h"
#include "plattform/krypto/SKrypto.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"
#include "tests/hilfe/ArchivBau.h"
#include "tests/hilfe/QtTestHilfe.h"
#include "tests/hilfe/Speicherbelegung.h"
#include "tests/hilfe/TestServer.h"
#include "tests/ki/KIManifestSignatur.h"

#include <QUrl>
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace {

namespace fs = std::filesystem;
using Art = SoundKI::Phase::Art;

// The archive is named without a path and is fetched from beside the manifest, here
// /ki/modell.zip. The announced size is not taken from the real archive: 1000 is a round figure
// that makes the space limits easy to reckon.
std::string manifest(const std::string& modell, const std::string& sha, std::int64_t groesse = 1000,
                     const std::string& ordner = "Modell.mlmodelc") {
    return SKIManifest{modell, 7, "modell.zip", ordner, sha, groesse, std::nullopt}.alsJson();
}

// A model archive on a loopback server, a data folder and the options.
struct Aufbau {
    // The comma expression runs testApp() first and then yields true. As the first member it is
    // initialised before the server, so this order of declaration matters.
    bool app = (testApp(), true);
    TestServer server;
    fs::path basis;
    // Built from basis, which therefore has to be declared above it.
    VorgabenSpeicher vorgaben{basis / "optionen.json"};
    // Read through a callback each time, so a test may change it after ki(). Left empty, it does
    // not hold up an installation.
    std::optional<std::uintmax_t> frei;
    // Copied into the manager by ki(), unlike frei: a new value counts only for managers made
    // afterwards.
    int stillstandMs = 60000;
    std::string archiv;
    std::string summe;
    SKrypto::Schluesselpaar paar = SKrypto::ed25519Neu();

    // Each set-up at the same time needs a name of its own.
    explicit Aufbau(const std::string& name = "ki") : basis(testOrdner(name)) {
        archivbau::zip(basis / "modell.zip",
                       {{.name = "Modell.mlmodelc/", .ordner = true},
                        {.name = "Modell.mlmodelc/gewichte.bin", .inhalt = "0123456789"}});
        archiv = archivbau::lies(basis / "modell.zip");
        summe = SKrypto::hex(SKrypto::sha256(archiv));
        server.setze("/ki/modell.zip", {200, QByteArray::fromStdString(archiv), "application/zip"});
        // The second variable is cleared so that the address of the high-quality module follows
        // from the first one, even if an earlier test had set it.
        setenv("KALVERO_KI_MANIFEST", (server.basis() + "/ki/manifest.json").toUtf8().constData(), 1);
        unsetenv("KALVERO_KI_ZEDER_MANIFEST");
    }
    ~Aufbau() { fs::remove_all(basis); }

    // The manifest and, beside it, its signature by the test key.
    void biete(int status, const std::string& text, const QByteArray& pfad = "/ki/manifest.json") {
        // The signature goes to the manifest's path with ".sig" appended. Tests that need a bad
        // one overwrite that path after this call.
        kitest::bieteSigniert(server, pfad, status, text, paar);
    }
    // The area is signed along with the text, so a signature made for one purpose does not count
    // for another, even with the same key.
    std::string signatur(const std::string& text, std::string_view bereich = SoundKI::signaturBereich) const {
        return kitest::signatur(text, paar, bereich);
    }

    // The callbacks hold this and the options go in as a plain pointer, so a manager must be gone
    // before its Aufbau. The tests get this by declaring the Aufbau first. The public key is taken
    // now; replacing paar later leaves the manager with the old one.
    std::unique_ptr<SoundKI> ki() {
        SoundKI::Umgebung u;
        u.daten = [this] { return basis / "daten"; };
        u.temp = [this] { return basis / "temp"; };
        u.freierPlatz = [this] { return frei; };
        u.vorgaben = &vorgaben;
        u.schluessel = SBase64::kodiere(paar.oeffentlich);
        u.stillstandMs = stillstandMs;
        return std::make_unique<SoundKI>(std::move(u));
    }
};

void installiere(SoundKI& ki, SKIModul m = SKIModul::standard) {
    // A failed ASSERT leaves only this helper, not the calling test, which goes on and checks the
    // phase itself.
    ASSERT_TRUE(warte([&](std::function<void()> f) { ki.installieren(m, f); }));
}

} // namespace

TEST(SoundKI, Adressen) {
    setenv("KALVERO_KI_MANIFEST", "https://test.example/pfad/manifest.json", 1);
    unsetenv("KALVERO_KI_ZEDER_MANIFEST");
    // With no variable of its own, the second module's address is the first one's with "zeder-"
    // put before the file name, in the same folder.
    EXPECT_EQ(SoundKI::adresse(SKIModul::hochwertig), "https://test.example/pfad/zeder-manifest.json");
    setenv("KALVERO_KI_ZEDER_MANIFEST", "https://anders.example/z.json", 1);
    EXPECT_EQ(SoundKI::adresse(SKIModul::hochwertig), "https://anders.example/z.json");
    unsetenv("KALVERO_KI_ZEDER_MANIFEST");
    // Empty and unset differ: an empty value leaves both modules without an address, an unset one
    // brings back the built-in https address.
    setenv("KALVERO_KI_MANIFEST", "", 1);
    EXPECT_EQ(SoundKI::adresse(SKIModul::standard), "");
    EXPECT_EQ(SoundKI::adresse(SKIModul::hochwertig), "");
    unsetenv("KALVERO_KI_MANIFEST");
    EXPECT_TRUE(SoundKI::manifestAdresse().starts_with("https://"));
    EXPECT_TRUE(SoundKI::manifestAdresse().ends_with("/ki/manifest.json"));
}

TEST(SoundKI, InstalliertPrueftUndEntfernt) {
    Aufbau a;
    // The checksum is compared without regard to letter case.
    std::string gross = a.summe;
    for (char& c : gross)
        c = static_cast<char>(std::toupper(c));
    a.biete(200, manifest("htdemucs", gross));
    auto ki = a.ki();
    std::vector<Art> phasen;
    // Only changes of phase are noted, so repeated signals within one phase do not disturb the
    // comparison. The expected list shows the search coming to rest before the download starts.
    QObject::connect(ki.get(), &SoundKI::geaendert, [&] {
        if (phasen.empty() || phasen.back() != ki->phase().art) phasen.push_back(ki->phase().art);
    });
    installiere(*ki);
    EXPECT_EQ(ki->phase().art, Art::ruhig) << ki->phase().meldung;
    EXPECT_EQ(phasen,
              (std::vector<Art>{Art::sucht, Art::ruhig, Art::laedt, Art::prueft, Art::entpackt, Art::ruhig}));
    EXPECT_TRUE(ki->bereit(SKIModul::standard));
    EXPECT_EQ(ki->aktiv(), SKIModul::standard);
    EXPECT_EQ(archivbau::lies(ki->modellOrdner(SKIModul::standard) / "gewichte.bin"), "0123456789");
    // The engine's model path is shared by the process, and the manager moves it along with the
    // active module.
    EXPECT_EQ(SKIKonfig::modellURL(), ki->modellOrdner(SKIModul::standard));
    EXPECT_GT(ki->belegt(SKIModul::standard), 10);
    // Nothing of the download or the unpacking stays behind.
    EXPECT_TRUE(fs::is_empty(a.basis / "temp"));

    // A new manager reads the install record back.
    auto zweiter = a.ki();
    // Both managers use the same data folder; the second has never installed anything, so what it
    // knows comes from the disk.
    EXPECT_EQ(zweiter->installiert(SKIModul::standard), ki->installiert(SKIModul::standard));

    // Removing the last ready module removes the whole store, stray files too.
    archivbau::schreibe(ki->ordner() / "fremd.txt", "x");
    ki->entfernen(SKIModul::standard);
    EXPECT_FALSE(fs::exists(ki->ordner()));
    EXPECT_FALSE(ki->bereit());
    // The built-in separator is the standard model again.
    EXPECT_EQ(SKIKonfig::modellURL(), SKIModell::eingebaut());
}

TEST(SoundKI, FehlschlaegeLassenDasAlteModell) {
    struct Fall {
        const char* name;
        int status;
        std::function<std::string(const Aufbau&)> text;
        std::optional<std::uintmax_t> frei;
        std::string meldung;
        // True where the manifest itself was accepted and a later step failed: checksum, unpacking
        // or space. An answer that gives no usable manifest also takes away the offer found
        // before.
        bool angebotBleibt;
    };
    const std::vector<Fall> faelle = {
        {"noch nicht bereit", 503, [](const Aufbau&) { return std::string("{}"); }, std::nullopt,
         "„KI-Modul“ wird gerade noch vorbereitet und ist noch nicht zum Laden bereit.", false},
        {"kein Manifest", 200, [](const Aufbau&) { return std::string("<html>"); }, std::nullopt,
         "Keine Verbindung zum Server oder „KI-Modul“ ist noch nicht bereit.", false},
        {"falsche Summe", 200, [](const Aufbau&) { return manifest("m", std::string(64, 'a')); },
         std::nullopt,
         "Die geladene Datei ist beschädigt oder nicht echt (Prüfsumme stimmt nicht). Es wurde nichts "
         "installiert.",
         true},
        {"Ordner fehlt im Archiv", 200,
         [](const Aufbau& a) { return manifest("m", a.summe, 1000, "Anders.mlmodelc"); }, std::nullopt,
         "Das Entpacken ist fehlgeschlagen. Es wurde nichts verändert.", true},
        {"Ordnername führt hinaus", 200,
         [](const Aufbau& a) { return manifest("m", a.summe, 1000, "../../daten"); }, std::nullopt,
         "Das Entpacken ist fehlgeschlagen. Es wurde nichts verändert.", true},
        {"zu wenig Platz", 200, [](const Aufbau& a) { return manifest("m", a.summe, 1000); }, 2999, "", true},
    };
    // Each case gets an Aufbau of its own, so the model installed first is the only thing carried
    // into the failure.
    for (const auto& f : faelle) {
        Aufbau a;
        // An earlier model stays in use after every failure.
        a.biete(200, manifest("alt", a.summe));
        auto ki = a.ki();
        installiere(*ki);
        ASSERT_TRUE(ki->bereit(SKIModul::standard)) << f.name;
        const auto vorher = ki->installiert(SKIModul::standard);

        // The new manifests name the model "m", the installed one is "alt". The version is 7 for
        // both, but only the same model is turned away as already the newest, so these cases do
        // get as far as the step they are about.
        a.biete(f.status, f.text(a));
        a.frei = f.frei;
        installiere(*ki);
        EXPECT_EQ(ki->phase().art, Art::fehler) << f.name;
        // The message about space ends in a computed amount, so that case leaves meldung empty and
        // only the start of the text is compared. Its 2999 free bytes are one short of three times
        // 1000.
        if (!f.meldung.empty()) {
            EXPECT_EQ(ki->phase().meldung, f.meldung) << f.name;
        } else {
            EXPECT_TRUE(ki->phase().meldung.starts_with("Nicht genug freier Speicher (nötig etwa "))
                << ki->phase().meldung;
        }
        EXPECT_EQ(ki->angebot(SKIModul::standard).has_value(), f.angebotBleibt) << f.name;
        EXPECT_EQ(ki->installiert(SKIModul::standard), vorher) << f.name;
        EXPECT_TRUE(ki->bereit(SKIModul::standard)) << f.name;
        EXPECT_TRUE(fs::is_empty(a.basis / "temp")) << f.name;
    }
}

TEST(SoundKI, GenauDreifacherPlatzReicht) {
    Aufbau a;
    a.biete(200, manifest("m", a.summe, 1000));
    // Three times the announced 1000 bytes, to the byte: the limit itself is still enough, while
    // 2999 is refused in the test above.
    a.frei = 3000;
    auto ki = a.ki();
    installiere(*ki);
    EXPECT_EQ(ki->phase().art, Art::ruhig) << ki->phase().meldung;
}

TEST(SoundKI, StimmModellMussDasErwarteteSein) {
    Aufbau a;
    // This archive is sound and correctly signed; only the model's name is wrong. The standard
    // module takes any name these tests give it, the high-quality one insists on its own.
    a.biete(200, manifest("htdemucs", a.summe), "/ki/zeder-manifest.json");
    auto ki = a.ki();
    ASSERT_TRUE(warte([&](std::function<void()> f) { ki->angebotSuchen(SKIModul::hochwertig, f); }));
    EXPECT_EQ(ki->phase().meldung, "„Hochwertige Stimme“: Der Server liefert ein unerwartetes Modell.");
    EXPECT_FALSE(ki->angebot(SKIModul::hochwertig));

    a.biete(200, manifest("zeder-melband-roformer", a.summe), "/ki/zeder-manifest.json");
    installiere(*ki, SKIModul::hochwertig);
    EXPECT_TRUE(ki->bereit(SKIModul::hochwertig));
    // The only ready module is the active one, whatever the option says. Once both are ready the
    // standard model leads until the option is switched on, and removing the standard model hands
    // over again.
    EXPECT_EQ(ki->aktiv(), SKIModul::hochwertig);
    a.biete(200, manifest("std", a.summe));
    installiere(*ki);
    EXPECT_EQ(ki->aktiv(), SKIModul::standard);
    ki->setzeHochwertigBenutzen(true);
    EXPECT_EQ(ki->aktiv(), SKIModul::hochwertig);
    EXPECT_EQ(a.vorgaben.wahrheit("o.kiHochwertig"), true);
    // Removing one of two keeps the store.
    ki->entfernen(SKIModul::standard);
    EXPECT_TRUE(fs::exists(ki->ordner()));
    EXPECT_EQ(ki->aktiv(), SKIModul::hochwertig);
}

TEST(SoundKI, InstallationsWunsch) {
    struct Fall {
        const char* text;
        bool installiert;
    };
    // White space around the word is ignored, upper and lower case are not: "Ja" counts as no.
    for (const auto& f : {Fall{"ja\n", true}, Fall{"  ja  ", true}, Fall{"Ja", false}, Fall{"nein", false}}) {
        Aufbau a;
        a.biete(200, manifest("m", a.summe));
        auto ki = a.ki();
        const auto wunsch = a.basis / "daten" / "KI-Wunsch.txt";
        archivbau::schreibe(wunsch, f.text);
        ki->installationsWunschAuswerten();
        // Checked straight after the call, before any waiting: the wish file goes at once,
        // whatever it says, and not only when an installation has finished.
        EXPECT_FALSE(fs::exists(wunsch)) << f.text;
        if (f.installiert)
            EXPECT_TRUE(warteBis([&] { return ki->bereit(SKIModul::standard); })) << f.text;
        else
            EXPECT_EQ(a.server.zahl("/ki/manifest.json"), 0) << f.text;
    }
    // With the model ready the wish is only deleted.
    Aufbau a;
    a.biete(200, manifest("m", a.summe));
    auto ki = a.ki();
    installiere(*ki);
    // The installation above has already asked for the manifest, so the count is compared with
    // this value and not with zero.
    const int vorher = a.server.zahl("/ki/manifest.json");
    archivbau::schreibe(a.basis / "daten" / "KI-Wunsch.txt", "ja");
    ki->installationsWunschAuswerten();
    // Gives the event loop a turn before counting, since a request started by the call would need
    // one to go out.
    QCoreApplication::processEvents();
    EXPECT_FALSE(fs::exists(a.basis / "daten" / "KI-Wunsch.txt"));
    EXPECT_EQ(a.server.zahl("/ki/manifest.json"), vorher);
}

TEST(SoundKI, EinZweitesInstallierenWaehrendDesErstenTutNichts) {
    Aufbau a;
    a.biete(200, manifest("m", a.summe));
    auto ki = a.ki();
    bool erstesFertig = false, zweitesFertig = false;
    ki->installieren(SKIModul::standard, [&] { erstesFertig = true; });
    ki->installieren(SKIModul::standard, [&] { zweitesFertig = true; });
    // Tested before the event loop runs again: the refused call reports back at once, inside
    // installieren, so that its caller is not left waiting. The first goes on undisturbed and
    // loads the archive a single time.
    EXPECT_TRUE(zweitesFertig);
    EXPECT_TRUE(warteBis([&] { return erstesFertig; }));
    EXPECT_EQ(a.server.zahl("/ki/modell.zip"), 1);
    EXPECT_TRUE(ki->bereit());
}

TEST(SoundKI, EinDatensatzOhneOrdnerZaehltNicht) {
    Aufbau a;
    a.biete(200, manifest("m", a.summe));
    auto ki = a.ki();
    installiere(*ki);
    // The install record stays on disk and only the model folder goes. A new manager has to
    // compare the two, and it also puts the engine back on the built-in model.
    fs::remove_all(ki->modellOrdner(SKIModul::standard));
    auto neu = a.ki();
    EXPECT_FALSE(neu->installiert(SKIModul::standard));
    EXPECT_FALSE(neu->bereit());
    EXPECT_EQ(SKIKonfig::modellURL(), SKIModell::eingebaut());
}

// The manifest names the archive and its checksum, so it counts only with a
// valid signature by the pinned key; nothing is downloaded otherwise.
TEST(SoundKI, ManifestNurMitGueltigerSignatur) {
    const std::string nichtEcht = "„KI-Modul“: Die Angaben des Servers sind nicht echt (Signatur fehlt oder "
                                  "stimmt nicht). Es wurde nichts geladen.";
    struct Fall {
        const char* name;
        // Runs after biete and replaces the good signature, so each case differs from a working
        // offer in the signature alone.
        std::function<void(Aufbau&, const std::string&)> signatur;
    };
    const std::vector<Fall> faelle = {
        {"fehlt",
         [](Aufbau& a, const std::string&) {
             a.server.setze("/ki/manifest.json.sig", {404, "x"});
         }},
        {"über einen anderen Text",
         [](Aufbau& a, const std::string& text) {
             // Signed with one space more than the text that is served: a single byte of
             // difference is enough for a refusal.
             a.server.setze("/ki/manifest.json.sig",
                            {200, QByteArray::fromStdString(a.signatur(text + " ")), "text/plain"});
         }},
        {"mit anderem Bereich",
         [](Aufbau& a, const std::string& text) {
             a.server.setze(
                 "/ki/manifest.json.sig",
                 {200, QByteArray::fromStdString(a.signatur(text, "kalvero-update-v1")), "text/plain"});
         }},
        {"mit fremdem Schlüssel",
         [](Aufbau& a, const std::string& text) {
             // The manager already exists and keeps the first public key. The new pair's signature
             // is valid in itself, just not under that key.
             a.paar = SKrypto::ed25519Neu();
             a.server.setze("/ki/manifest.json.sig", {200, QByteArray::fromStdString(a.signatur(text))});
         }},
        {"kein Base64",
         [](Aufbau& a, const std::string&) {
             // The asterisk is not in the Base64 alphabet. A signature that cannot be decoded
             // gives the same message as one that does not match.
             a.server.setze("/ki/manifest.json.sig", {200, "nicht*base64"});
         }},
    };
    for (const auto& f : faelle) {
        Aufbau a;
        auto ki = a.ki();
        const std::string text = manifest("m", a.summe);
        a.biete(200, text);
        f.signatur(a, text);
        installiere(*ki);
        EXPECT_EQ(ki->phase().art, Art::fehler) << f.name;
        EXPECT_EQ(ki->phase().meldung, nichtEcht) << f.name;
        EXPECT_FALSE(ki->angebot(SKIModul::standard)) << f.name;
        // The archive was never asked for, so the signature is settled before its name in the
        // manifest is used.
        EXPECT_EQ(a.server.zahl("/ki/modell.zip"), 0) << f.name;
        EXPECT_FALSE(ki->bereit()) << f.name;
    }
    // A manifest far beyond any real one is cut off, signed or not.
    {
        Aufbau a;
        auto ki = a.ki();
        // biete signs the whole long text correctly, so it is the length alone that gets this
        // manifest refused.
        a.biete(200,
                SKIManifest{"m", 7, "modell.zip", "Modell.mlmodelc", a.summe, 1000, std::string(200000, 'x')}
                    .alsJson());
        installiere(*ki);
        EXPECT_EQ(ki->phase().meldung, nichtEcht);
        EXPECT_FALSE(ki->angebot(SKIModul::standard));
        EXPECT_EQ(a.server.zahl("/ki/modell.zip"), 0);
    }
}

TEST(SoundKI, NurSichereAdressen) {
    struct Fall {
        const char* adresse;
        bool sicher;
    };
    // Plain http passes for this machine only: all of 127.x.x.x, ::1 and the exact name localhost.
    // A private network address does not count, nor does a name that merely begins with localhost.
    // A file address may not name a host.
    for (const auto& f :
         {Fall{"https://kalvero.example/ki/manifest.json", true},
          Fall{"http://kalvero.example/ki/manifest.json", false},
          Fall{"http://127.0.0.1:8080/ki/manifest.json", true},
          Fall{"http://127.8.9.1/ki/manifest.json", true}, Fall{"http://localhost/ki/manifest.json", true},
          Fall{"http://[::1]:80/ki/manifest.json", true}, Fall{"http://10.0.0.1/ki/manifest.json", false},
          Fall{"http://localhost.example/ki/manifest.json", false},
          Fall{"file:///tmp/ki/manifest.json", true}, Fall{"file://server/ki/manifest.json", false},
          Fall{"ftp://kalvero.example/ki/manifest.json", false}})
        EXPECT_EQ(SoundKI::adresseSicher(QUrl(QString::fromUtf8(f.adresse))), f.sicher) << f.adresse;

    // A plain http address elsewhere is refused before anything is fetched.
    Aufbau a;
    // Set after Aufbau, whose constructor would overwrite it.
    setenv("KALVERO_KI_MANIFEST", "http://kalvero.invalid/ki/manifest.json", 1);
    auto ki = a.ki();
    installiere(*ki);
    EXPECT_EQ(ki->phase().meldung, "„KI-Modul“: Die Adresse ist nicht sicher (nur https).");
    EXPECT_FALSE(ki->angebot(SKIModul::standard));
    EXPECT_TRUE(a.server.anfragen().isEmpty());
}

// A local manifest (a mirror, or a test) has no HTTP status; it is signed
// like one from the server.
TEST(SoundKI, InstalliertAusLokalenDateien) {
    Aufbau a;
    const std::string text = manifest("m", a.summe);
    archivbau::schreibe(a.basis / "ki" / "manifest.json", text);
    archivbau::schreibe(a.basis / "ki" / "manifest.json.sig", a.signatur(text));
    // fs::copy_file creates no folders, so it comes after the two writes into ki/. The archive
    // must lie beside the manifest, as on the server.
    fs::copy_file(a.basis / "modell.zip", a.basis / "ki" / "modell.zip");
    // fromLocalFile gives a file address without a host, the form that adresseSicher accepts.
    setenv("KALVERO_KI_MANIFEST",
           QUrl::fromLocalFile(QString::fromStdString((a.basis / "ki" / "manifest.json").string()))
               .toString()
               .toUtf8()
               .constData(),
           1);
    auto ki = a.ki();
    installiere(*ki);
    EXPECT_EQ(ki->phase().art, Art::ruhig) << ki->phase().meldung;
    EXPECT_TRUE(ki->bereit(SKIModul::standard));
}

namespace {

// Unlike manifest(), lets the version be chosen. The model's name stays "m" by default, so two of
// these describe the same model and their versions are compared.
std::string manifestMit(const std::string& sha, std::int64_t groesse, std::int64_t version = 7,
                        const std::string& modell = "m") {
    return SKIManifest{modell, version, "modell.zip", "Modell.mlmodelc", sha, groesse, std::nullopt}
        .alsJson();
}

// The entries of a folder, for "nothing left behind".
std::vector<fs::path> inhalt(const fs::path& ordner) {
    std::vector<fs::path> r;
    // With the error code a folder that does not exist gives an empty list and no exception, so
    // "nothing left behind" also holds when the folder is gone.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(ordner, ec))
        r.push_back(e.path());
    return r;
}

} // namespace

// Announced sizes outside 0 < size ≤ the limit are refused before anything
// is downloaded; the size text never sees an overflowing product.
TEST(SoundKI, UngueltigeGroesseWirdAbgelehnt) {
    // One value on either side of the allowed range and the extremes: three times the largest
    // 64-bit number would overflow, so the range has to be checked before the space needed is
    // worked out.
    for (const std::int64_t groesse : {std::int64_t(0), std::int64_t(-5), SoundKI::groesseGrenze + 1,
                                       std::numeric_limits<std::int64_t>::max()}) {
        Aufbau a;
        a.biete(200, manifestMit(a.summe, groesse));
        // With a free-space figure present the space check could answer too. The expected message
        // shows that the range check comes first.
        a.frei = 1000;
        auto ki = a.ki();
        installiere(*ki);
        EXPECT_EQ(ki->phase().meldung, "„KI-Modul“: Die Angaben des Servers sind ungültig.") << groesse;
        EXPECT_EQ(a.server.zahl("/ki/modell.zip"), 0) << groesse;
        EXPECT_FALSE(ki->beschaeftigt()) << groesse;
    }
    // Both ends belong to the range: 1 byte and the limit itself are allowed.
    EXPECT_TRUE(SoundKI::groesseErlaubt(1));
    EXPECT_TRUE(SoundKI::groesseErlaubt(SoundKI::groesseGrenze));
}

// A server that stops sending, or sends more than it announced, ends the
// installation with a message; the buttons are free again and the earlier
// model stays.
TEST(SoundKI, LadenEndetBeiStillstandUndUebergroesse) {
    struct Fall {
        const char* name;
        std::function<TestServer::Antwort(const Aufbau&)> antwort;
        std::string meldung;
    };
    // One byte more than the announced 1000 plus the allowance, the smallest download that must be
    // refused.
    const QByteArray zuViel(int(1000 + SoundKI::ladeSpielraum + 1), 'x');
    const std::vector<Fall> faelle = {
        {"Stillstand",
         [](const Aufbau& a) {
             TestServer::Antwort r{200, QByteArray::fromStdString(a.archiv), "application/zip"};
             r.nurBis = 10;
             return r;
         },
         "Das Laden ist fehlgeschlagen: Der Server sendet nichts mehr."},
        {"größer angesagt",
         [&](const Aufbau&) {
             return TestServer::Antwort{200, zuViel, "application/zip"};
         },
         "Das Laden ist fehlgeschlagen: Die Datei ist größer als angekündigt."},
        {"größer ohne Ansage",
         [&](const Aufbau&) {
             TestServer::Antwort r{200, zuViel, "application/zip"};
             // Sent without a length, so the excess shows only by counting the bytes as they
             // arrive, while the case above can be told from the header.
             r.laenge = -1;
             return r;
         },
         "Das Laden ist fehlgeschlagen: Die Datei ist größer als angekündigt."},
    };
    for (const auto& f : faelle) {
        Aufbau a;
        a.biete(200, manifestMit(a.summe, 1000, 7));
        auto ki = a.ki();
        installiere(*ki);
        ASSERT_TRUE(ki->bereit(SKIModul::standard)) << f.name;

        // Version 8 against the installed 7: with an equal version the manager would call the
        // model up to date and never fetch the archive.
        a.biete(200, manifestMit(a.summe, 1000, 8));
        a.server.setze("/ki/modell.zip", f.antwort(a));
        // Has to come before the next ki(), which copies it; the first manager keeps its 60
        // seconds.
        a.stillstandMs = 300;
        auto zweiter = a.ki();
        installiere(*zweiter);
        EXPECT_EQ(zweiter->phase().art, Art::fehler) << f.name;
        EXPECT_EQ(zweiter->phase().meldung, f.meldung) << f.name;
        EXPECT_FALSE(zweiter->beschaeftigt()) << f.name;
        EXPECT_TRUE(zweiter->bereit(SKIModul::standard)) << f.name;
        EXPECT_EQ(zweiter->installiert(SKIModul::standard)->version, 7) << f.name;
        EXPECT_TRUE(inhalt(a.basis / "temp").empty()) << f.name;
    }
}

// Hostile servers for the manifest and for the archive, four of each at
// once: every check and every download ends with its message within its
// limits (30 s for a manifest, a stretch without progress for the archive),
// the earlier model stays, and the process grows by far less than 50 MB.
TEST(SoundKI, FeindlicheServerEndenMitMeldungOhneSpeicherZuFuellen) {
    testApp();
    const auto feindlich = TestServer::feindlich();
    const std::string keineVerbindung =
        mitWert(T("Keine Verbindung zum Server oder „%@“ ist noch nicht bereit."), T("KI-Modul"));
    const std::string nichtEcht =
        mitWert(T("„%@“: Die Angaben des Servers sind nicht echt (Signatur fehlt oder "
                  "stimmt nicht). Es wurde nichts geladen."),
                T("KI-Modul"));
    // This list and the next are read by the position of the server in TestServer::feindlich(), so
    // order and number must match it. The first two servers end as not genuine and as too large,
    // the last two as no connection and as a standstill.
    const std::string manifestGrund[] = {nichtEcht, nichtEcht, keineVerbindung, keineVerbindung};
    const std::string ladeGrund[] = {"Das Laden ist fehlgeschlagen: Die Datei ist größer als angekündigt.",
                                     "Das Laden ist fehlgeschlagen: Die Datei ist größer als angekündigt.",
                                     "Das Laden ist fehlgeschlagen: Der Server sendet nichts mehr.",
                                     "Das Laden ist fehlgeschlagen: Der Server sendet nichts mehr."};
    // Declared before the managers, so it is destroyed after them. The pointers keep each Aufbau
    // at its address while the vector grows, which the managers' callbacks rely on.
    std::vector<std::unique_ptr<Aufbau>> aufbauten;
    std::vector<std::unique_ptr<SoundKI>> suche, laden;
    int fertig = 0;
    // Measured after the hostile answers were built, so their own size does not count as growth.
    const std::int64_t vorher = belegtBytes();
    std::int64_t hoechstens = vorher;
    // The manifest's address is read when a check starts: the checks run
    // side by side, each on its own server.
    for (qsizetype i = 0; i < feindlich.size(); ++i) {
        auto& s = *aufbauten.emplace_back(std::make_unique<Aufbau>("ki-feind-s" + std::to_string(i)));
        s.biete(200, manifestMit(s.summe, 1000, 7));
        // Only the manifest's body is replaced. The signature beside it still belongs to the good
        // text from biete.
        s.server.setze("/ki/manifest.json", feindlich[i].antwort);
        suche.push_back(s.ki());
        // Started and not waited for. The address is read during this call, before the next Aufbau
        // changes the variable.
        suche.back()->angebotSuchen(SKIModul::standard, [&] { ++fertig; });
    }
    // The archive's address is read again later, so the downloads run one
    // after the other, meanwhile.
    for (qsizetype i = 0; i < feindlich.size(); ++i) {
        auto& l = *aufbauten.emplace_back(std::make_unique<Aufbau>("ki-feind-l" + std::to_string(i)));
        l.biete(200, manifestMit(l.summe, 1000, 7));
        auto erster = l.ki();
        // Waiting here also runs the event loop, so the checks started above move on in the
        // meantime.
        installiere(*erster);
        ASSERT_TRUE(erster->bereit(SKIModul::standard));
        l.biete(200, manifestMit(l.summe, 1000, 8));
        l.server.setze("/ki/modell.zip", feindlich[i].antwort);
        l.stillstandMs = 2000;
        laden.push_back(l.ki());
        bool geladen = false;
        laden.back()->installieren(SKIModul::standard, [&] { geladen = true; });
        EXPECT_TRUE(warteBis([&] {
            // Memory is sampled each time the condition is asked, during the downloads and again
            // while the last checks run out.
            hoechstens = std::max(hoechstens, belegtBytes());
            return geladen;
        }));
    }
    EXPECT_TRUE(warteBis(
        [&] {
            hoechstens = std::max(hoechstens, belegtBytes());
            return fertig == static_cast<int>(feindlich.size());
        },
        90));
    for (qsizetype i = 0; i < feindlich.size(); ++i) {
        SCOPED_TRACE(feindlich[i].name);
        const auto k = static_cast<std::size_t>(i);
        EXPECT_EQ(suche[k]->phase().art, Art::fehler);
        EXPECT_EQ(suche[k]->phase().meldung, manifestGrund[i]);
        EXPECT_FALSE(suche[k]->angebot(SKIModul::standard));
        EXPECT_EQ(laden[k]->phase().art, Art::fehler);
        EXPECT_EQ(laden[k]->phase().meldung, ladeGrund[i]);
        EXPECT_FALSE(laden[k]->beschaeftigt());
        EXPECT_EQ(laden[k]->installiert(SKIModul::standard)->version, 7);
        // The searches' set-ups fill the front of the vector, so those of the downloads start at
        // suche.size(): with four servers the first download's is number 4.
        EXPECT_TRUE(inhalt(aufbauten[k + suche.size()]->basis / "temp").empty());
    }
    EXPECT_LT(hoechstens - vorher, 50 << 20) << "vorher " << vorher << ", höchstens " << hoechstens;
}

// An archive that unpacks to more than about three times its announced
// size is refused.
TEST(SoundKI, AusgepacktHoechstensDreifach) {
    Aufbau a;
    // A megabyte of zeros shrinks to very little, which makes the unpacked size far larger than
    // three times the archive.
    archivbau::zip(a.basis / "bombe.zip",
                   {{.name = "Modell.mlmodelc/", .ordner = true},
                    {.name = "Modell.mlmodelc/null.bin", .inhalt = std::string(1 << 20, '\0')}});
    const std::string bombe = archivbau::lies(a.basis / "bombe.zip");
    // Guards the test's own premise: the archive may have at most 349,525 bytes, or 1,048,576
    // unpacked bytes would no longer be more than three times as much.
    ASSERT_LT(bombe.size() * 3, std::size_t(1) << 20);
    a.server.setze("/ki/modell.zip", {200, QByteArray::fromStdString(bombe), "application/zip"});
    // Checksum and size both match the archive, so download and check succeed and only the limit
    // on unpacking can stop it.
    a.biete(200, manifestMit(SKrypto::hex(SKrypto::sha256(bombe)), std::int64_t(bombe.size())));
    auto ki = a.ki();
    installiere(*ki);
    EXPECT_EQ(ki->phase().meldung, "Das Entpacken ist fehlgeschlagen. Es wurde nichts verändert.");
    EXPECT_FALSE(ki->bereit());
    EXPECT_TRUE(inhalt(a.basis / "temp").empty());
}

// Only the model folder moves into the store: a link in it that leads out
// of it (even just one level, into the store) is refused; one that stays
// inside is kept.
TEST(SoundKI, VerweiseBleibenImModellordner) {
    struct Fall {
        const char* name;
        std::vector<archivbau::Eintrag> verweise;
        bool installiert;
    };
    // A target counts from the folder that holds the link: from a/b, "../../andere/y" climbs out
    // of a and then out of the model folder. In the chain, "d/.." looks as if it stayed inside
    // when only the text is shortened; but d is the model folder itself, so ".." leads to the
    // folder above it.
    const std::vector<Fall> faelle = {
        {"innen", {{.name = "Modell.mlmodelc/auch.bin", .verweis = "gewichte.bin"}}, true},
        {"eine Stufe hinaus", {{.name = "Modell.mlmodelc/x", .verweis = "../andere"}}, false},
        {"aus einem Unterordner hinaus",
         {{.name = "Modell.mlmodelc/a/b", .verweis = "../../andere/y"}},
         false},
        {"über eine Kette hinaus",
         {{.name = "Modell.mlmodelc/d", .verweis = "."}, {.name = "Modell.mlmodelc/e", .verweis = "d/.."}},
         false},
    };
    for (const auto& f : faelle) {
        Aufbau a;
        // The archive really contains the folder andere, so the first two outward links have a
        // target. They are refused for where they lead and not for leading nowhere.
        std::vector<archivbau::Eintrag> e = {
            {.name = "andere/", .ordner = true},
            {.name = "andere/y", .inhalt = "daneben"},
            {.name = "Modell.mlmodelc/", .ordner = true},
            {.name = "Modell.mlmodelc/a/", .ordner = true},
            {.name = "Modell.mlmodelc/gewichte.bin", .inhalt = "0123456789"}};
        // The links come after the folders and files they need, such as a/ for a/b.
        e.insert(e.end(), f.verweise.begin(), f.verweise.end());
        archivbau::zip(a.basis / "verweise.zip", e);
        const std::string archiv = archivbau::lies(a.basis / "verweise.zip");
        a.server.setze("/ki/modell.zip", {200, QByteArray::fromStdString(archiv), "application/zip"});
        a.biete(200, manifestMit(SKrypto::hex(SKrypto::sha256(archiv)), std::int64_t(archiv.size())));
        auto ki = a.ki();
        installiere(*ki);
        EXPECT_EQ(ki->bereit(SKIModul::standard), f.installiert) << f.name << ": " << ki->phase().meldung;
        if (!f.installiert) {
            EXPECT_EQ(ki->phase().meldung, "Das Entpacken ist fehlgeschlagen. Es wurde nichts verändert.")
                << f.name;
            EXPECT_TRUE(inhalt(a.basis / "temp").empty()) << f.name;
        } else {
            // Reads the weights through the link, after the folder has moved to its final place.
            EXPECT_EQ(archivbau::lies(ki->modellOrdner(SKIModul::standard) / "auch.bin"), "0123456789");
        }
    }
}

// "Auf neue Fassung prüfen" loads only a newer version of the same model.
TEST(SoundKI, NeueFassungNurWennNeuer) {
    Aufbau a;
    a.biete(200, manifestMit(a.summe, 1000, 7));
    auto ki = a.ki();
    installiere(*ki);
    ASSERT_EQ(a.server.zahl("/ki/modell.zip"), 1);
    // The same version and an older one are treated alike: the phase is at rest with a notice, not
    // an error, and the archive is not requested again.
    for (const std::int64_t version : {7, 6}) {
        a.biete(200, manifestMit(a.summe, 1000, version));
        installiere(*ki);
        EXPECT_EQ(ki->phase().art, Art::ruhig) << version;
        EXPECT_EQ(ki->phase().meldung, "„KI-Modul“ ist schon die neueste Fassung.") << version;
        EXPECT_EQ(a.server.zahl("/ki/modell.zip"), 1) << version;
        EXPECT_EQ(ki->installiert(SKIModul::standard)->version, 7) << version;
    }
    // The archive is the same as before; the higher version number alone causes the second
    // download.
    a.biete(200, manifestMit(a.summe, 1000, 8));
    installiere(*ki);
    // A default Phase has no message, so the earlier notice about the newest version is cleared
    // too.
    EXPECT_EQ(ki->phase(), SoundKI::Phase{}) << ki->phase().meldung;
    EXPECT_EQ(a.server.zahl("/ki/modell.zip"), 2);
    EXPECT_EQ(ki->installiert(SKIModul::standard)->version, 8);
}

// The old model goes aside while the new one moves in and comes back when
// anything after that fails; the engine points at the model in place.
TEST(SoundKI, TauschUeberSicherung) {
    Aufbau a;
    a.biete(200, manifestMit(a.summe, 1000, 7));
    auto ki = a.ki();
    installiere(*ki);
    ASSERT_TRUE(ki->bereit(SKIModul::standard));

    // Different weights from the first archive, so the file's content tells which model is in
    // place.
    archivbau::zip(a.basis / "neu.zip", {{.name = "Modell.mlmodelc/", .ordner = true},
                                         {.name = "Modell.mlmodelc/gewichte.bin", .inhalt = "neu"}});
    const std::string neu = archivbau::lies(a.basis / "neu.zip");
    a.server.setze("/ki/modell.zip", {200, QByteArray::fromStdString(neu), "application/zip"});
    a.biete(200, manifestMit(SKrypto::hex(SKrypto::sha256(neu)), std::int64_t(neu.size()), 8));
    // The install record cannot be written: a folder stands in its place.
    const fs::path kennung = ki->ordner() / "installiert.json";
    // The file has to go first, as create_directories cannot put a folder where a file stands. The
    // folder inside keeps the blocked one from being empty, so a plain remove does not clear it
    // either.
    fs::remove(kennung);
    fs::create_directories(kennung / "besetzt");
    installiere(*ki);
    EXPECT_EQ(ki->phase().art, Art::fehler);
    EXPECT_TRUE(ki->phase().meldung.starts_with("Das Laden ist fehlgeschlagen: ")) << ki->phase().meldung;
    EXPECT_TRUE(ki->bereit(SKIModul::standard));
    EXPECT_EQ(archivbau::lies(ki->modellOrdner(SKIModul::standard) / "gewichte.bin"), "0123456789");
    // The record on disk was deleted above, so the manager answers with version 7 from what it
    // still holds in memory.
    EXPECT_EQ(ki->installiert(SKIModul::standard)->version, 7);
    EXPECT_EQ(SKIKonfig::modellURL(), ki->modellOrdner(SKIModul::standard));
    // Two entries also mean that the copy set aside has been moved back and that no part of the
    // new model remains.
    EXPECT_EQ(inhalt(ki->ordner()).size(), 2u); // the model folder and the blocked record

    // With the record writable the new model takes the old one's place.
    fs::remove_all(kennung);
    installiere(*ki);
    EXPECT_EQ(ki->phase().art, Art::ruhig) << ki->phase().meldung;
    EXPECT_EQ(archivbau::lies(ki->modellOrdner(SKIModul::standard) / "gewichte.bin"), "neu");
    EXPECT_EQ(inhalt(ki->ordner()).size(), 2u);

    // A model left aside by a program that ended mid-swap comes back.
    fs::rename(ki->modellOrdner(SKIModul::standard), ki->ordner() / "Modell-alt-standard.mlmodelc");
    auto danach = a.ki();
    EXPECT_TRUE(danach->bereit(SKIModul::standard));
    EXPECT_EQ(archivbau::lies(danach->modellOrdner(SKIModul::standard) / "gewichte.bin"), "neu");
    EXPECT_FALSE(fs::exists(danach->ordner() / "Modell-alt-standard.mlmodelc"));
}

// While a download runs, a search (the page coming on screen) resets the
// shared phase; a second installation is still refused, and the download
// lies in a private folder of its own.
TEST(SoundKI, KeineUeberlappungUndPrivaterOrdner) {
    Aufbau a;
    a.biete(200, manifestMit(a.summe, 1000));
    TestServer::Antwort haengt{200, QByteArray::fromStdString(a.archiv), "application/zip"};
    // The server stops after ten bytes and the time allowed for a standstill is long, so the
    // download stays open for the rest of the test.
    haengt.nurBis = 10;
    a.server.setze("/ki/modell.zip", haengt);
    a.stillstandMs = 20000;
    auto ki = a.ki();
    bool erstesFertig = false;
    ki->installieren(SKIModul::standard, [&] { erstesFertig = true; });
    // Once the server has seen this request the download has begun and its working folder exists.
    ASSERT_TRUE(warteBis([&] { return a.server.zahl("/ki/modell.zip") == 1; }));

    const auto arbeit = inhalt(a.basis / "temp");
    ASSERT_EQ(arbeit.size(), 1u);
    EXPECT_TRUE(arbeit[0].filename().string().starts_with("kalvero-ki-"));
    // Owner only, that is mode 0700. The mask drops the special bits, so just the ordinary rights
    // are compared.
    EXPECT_EQ(fs::status(arbeit[0]).permissions() & fs::perms::all, fs::perms::owner_all);

    ASSERT_TRUE(warte([&](std::function<void()> f) { ki->angebotSuchen(SKIModul::standard, f); }));
    EXPECT_EQ(ki->phase().art, Art::ruhig);
    // The phase says at rest although the download is still running, so whether the manager is
    // busy must not be read from the phase.
    EXPECT_TRUE(ki->beschaeftigt());
    bool zweitesFertig = false;
    ki->installieren(SKIModul::standard, [&] { zweitesFertig = true; });
    EXPECT_TRUE(zweitesFertig);
    EXPECT_FALSE(erstesFertig);
    // One request from the first installation and one from the search; the refused installation
    // sent none.
    EXPECT_EQ(a.server.zahl("/ki/manifest.json"), 2);
    // Destroying the manager in mid-download still calls the open callback and clears the working
    // folder. The explicit reset does this while erstesFertig exists; at the end of the scope that
    // variable would go before the manager.
    ki.reset();
    EXPECT_TRUE(erstesFertig);
    EXPECT_TRUE(inhalt(a.basis / "temp").empty());
}

// The maker signs a manifest with the release tool; the manager takes it
// under the matching public key and no other.
TEST(SoundKI, SigniertMitDemWerkzeug) {
    const char* werkzeug = std::getenv("KALVERO_PAKET_SIGNIEREN");
    // Without the variable that names the tool the test fails; it is not skipped.
    ASSERT_NE(werkzeug, nullptr);
    Aufbau a;
    const fs::path schluessel = a.basis / "geheim.key";
    // The tool reads the secret key as Base64 text; the line break at the end must not bother it.
    archivbau::schreibe(schluessel, SBase64::kodiere(a.paar.geheim) + "\n");
    const fs::path datei = a.basis / "manifest.json";
    const std::string text = manifest("m", a.summe);
    archivbau::schreibe(datei, text);
    // The quotes keep paths with spaces in one piece for the shell.
    const std::string aufruf =
        std::string(werkzeug) + " --ki '" + datei.string() + "' '" + schluessel.string() + "'";
    ASSERT_EQ(std::system(aufruf.c_str()), 0);
    const std::string sig = archivbau::lies(a.basis / "manifest.json.sig");
    const std::string pub = SBase64::kodiere(a.paar.oeffentlich);
    EXPECT_TRUE(SoundKI::manifestEcht(text, sig, pub));
    EXPECT_FALSE(SoundKI::manifestEcht(text + " ", sig, pub));
    EXPECT_FALSE(SoundKI::manifestEcht(text, sig, SBase64::kodiere(SKrypto::ed25519Neu().oeffentlich)));
    // Without an override the built-in update key decides.
    EXPECT_EQ(SoundKI::manifestEcht(text, sig), pub == SDienst::standardSchluessel());
    // Not a manifest: nothing is signed.
    archivbau::schreibe(a.basis / "anders.json", "{}");
    // Valid JSON but without a manifest's fields. The tool must report failure through its exit
    // code and write no signature file; its error text is discarded.
    EXPECT_NE(std::system((std::string(werkzeug) + " --ki '" + (a.basis / "anders.json").string() + "' '" +
                           schluessel.string() + "' 2>/dev/null")
                              .c_str()),
              0);
    EXPECT_FALSE(fs::exists(a.basis / "anders.json.sig"));
}
