// The voices of the announcements: the system voice (espeak-ng) and the
// maker's server voice with its disk cache. Qt for the network, the worker
// pool and the hand-over to the main thread.
#include "main/autodj/SDJEinblendung.h"

#include "main/einstellungen/SPfade.h"
#include "main/einstellungen/SoundProtokoll.h"
#include "main/einstellungen/SoundSicherung.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/steuerung/SNachbarn.h"
#include "main/update/SDienst.h"
#include "plattform/audiodatei/AudioDatei.h"
#include "plattform/krypto/SKrypto.h"
#include "plattform/netz/NetzAbruf.h"
#include "plattform/sprache/EspeakSprachausgabe.h"
#include "plattform/vorgaben/AtomareDatei.h"
#include "plattform/vorgaben/DateiLesen.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryFile>
#include <QTextBoundaryFinder>
#include <QThreadPool>
#include <QUrl>

#include <mutex>

namespace {

// The server voice's reply, a sentence as a WAV in base64 (some hundred
// kilobytes): at most 8 MiB, within 20 s in all.
constexpr NetzAbruf::Grenzen ansageGrenzen{.hoechstBytes = 8 << 20, .gesamtMs = 20000};

std::mutex& umgebungSchloss() {
    static std::mutex m;
    return m;
}

// Runs f on the main thread later (never inside the calling function).
void aufHauptfaden(std::function<void()> f) {
    QObject* ziel = QCoreApplication::instance();
    if (!ziel) return;
    QMetaObject::invokeMethod(ziel, std::move(f), Qt::QueuedConnection);
}

Sprachausgabe& sprache(const SDJEinblendung::Umgebung& u) {
    return u.sprache ? *u.sprache : EspeakSprachausgabe::gemeinsam();
}

VorgabenSpeicher& vorgaben(const SDJEinblendung::Umgebung& u) {
    return u.vorgaben ? *u.vorgaben : VorgabenSpeicher::standard();
}

// espeak-ng has one voice per language; its colours are not voices a user
// would choose between.
const std::vector<SDJEinblendung::Stimme>& espeakStimmen() {
    static const std::vector<SDJEinblendung::Stimme> s{{"German", "de-DE", 1}, {"English", "en-US", 1}};
    return s;
}

// "de-DE" → "de", "en-US" → "en-us": the language names espeak-ng knows.
std::string espeakSprache(const std::string& tag) {
    QString t = QString::fromStdString(tag).toLower().replace('_', '-');
    if (t.startsWith(QLatin1String("en"))) return t == QLatin1String("en-gb") ? "en" : "en-us";
    return t.section('-', 0, 0).toStdString();
}

std::filesystem::path cacheOrdner(const SDJEinblendung::Umgebung& u) {
    return u.cacheOrdner.empty() ? SPfade::daten() / "Ansagen" : std::filesystem::path(u.cacheOrdner);
}

// A WAV file held in memory → clip; none when it cannot be read or is empty.
std::optional<std::vector<float>> wavZuClip(const QByteArray& wav) {
    QTemporaryFile datei(QString::fromStdString((SPfade::temp() / "ansage-XXXXXX.wav").string()));
    if (!datei.open()) return std::nullopt;
    if (datei.write(wav) != wav.size() || !datei.flush()) return std::nullopt;
    const std::string pfad = datei.fileName().toStdString();
    auto puffer = AudioDatei::lesen(pfad, 0, 0);
    datei.close(); // removed with the object
    if (!puffer || puffer->kanaele < 1 || puffer->rate <= 0) return std::nullopt;
    std::vector<float> erster(puffer->frames());
    for (std::size_t i = 0; i < erster.size(); ++i)
        erster[i] = puffer->proben[i * std::size_t(puffer->kanaele)];
    auto clip = SDJEinblendung::nachbereiten(erster, puffer->rate);
    if (clip.empty()) return std::nullopt;
    return clip;
}

// The access key goes only to a service reached over https, or to this
// machine; anything else would send it in clear.
bool vertrauenswuerdig(const QUrl& url) {
    if (url.scheme() == QLatin1String("https")) return true;
    if (url.scheme() != QLatin1String("http")) return false;
    const QHostAddress a(url.host());
    return url.host() == QLatin1String("localhost") || (!a.isNull() && a.isLoopback());
}

} // namespace

void SDJEinblendung::einrichten(Umgebung u) {
    std::lock_guard<std::mutex> sperre(umgebungSchloss());
    umgebung() = std::move(u);
}

SDJEinblendung::Umgebung& SDJEinblendung::umgebung() {
    static Umgebung u;
    return u;
}

std::string SDJEinblendung::fuerServer(std::string_view satz) {
    static const QString erlaubt = QStringLiteral(".,!?'\u2019:;&()-äöüÄÖÜßéèêàáíóúñç");
    QString s =
        QString::fromUtf8(satz.data(), qsizetype(satz.size())).normalized(QString::NormalizationForm_C);
    s.replace(QChar(0x2013), QLatin1Char(',')).replace(QChar(0x2014), QLatin1Char(','));
    QString sauber;
    for (const char32_t c : s.toUcs4()) {
        const auto kat = QChar::category(c);
        const bool buchstabeOderZiffer = QChar::isLetterOrNumber(c) || kat == QChar::Mark_NonSpacing ||
                                         kat == QChar::Mark_SpacingCombining || kat == QChar::Mark_Enclosing;
        const bool leer = c == U'\t' || kat == QChar::Separator_Space;
        if (buchstabeOderZiffer || leer || (c < 0x10000 && erlaubt.contains(QChar(char16_t(c)))))
            sauber += QString::fromUcs4(&c, 1);
    }
    // The first 160 user-perceived characters.
    QTextBoundaryFinder grenzen(QTextBoundaryFinder::Grapheme, sauber);
    int zahl = 0;
    qsizetype ende = 0;
    while (zahl < 160) {
        const qsizetype p = grenzen.toNextBoundary();
        if (p < 0) break;
        ende = p;
        ++zahl;
    }
    return sauber.left(ende).toStdString();
}

std::string SDJEinblendung::cacheName(const std::string& text, int stimme, const std::string& sprache) {
    const std::string schluessel =
        sprache + "|" + std::to_string(stimme) + "|" + QString::fromStdString(text).toLower().toStdString();
    return SKrypto::hex(SKrypto::sha256(std::string_view(schluessel))).substr(0, 40) + ".wav";
}

std::optional<std::vector<float>> SDJEinblendung::kiStimme(const std::string& text, int stimme,
                                                           const std::string& sprache,
                                                           const std::string& schluessel) {
    Umgebung u;
    {
        std::lock_guard<std::mutex> sperre(umgebungSchloss());
        u = umgebung();
    }
    const auto ordner = cacheOrdner(u);
    std::error_code fehler;
    std::filesystem::create_directories(ordner, fehler);
    const auto datei = ordner / cacheName(text, stimme, sprache);

    {
        // Only a regular file of bounded size is taken from the cache.
        const auto gelesen = DateiLesen::lesen(datei, static_cast<std::uint64_t>(ansageGrenzen.hoechstBytes));
        if (gelesen.gelesen()) {
            const std::string& inhalt = gelesen.bytes;
            if (inhalt.size() >= 2000) {
                if (auto clip = wavZuClip(QByteArray::fromStdString(inhalt))) return clip;
                // A damaged file would fail for this sentence for ever: it
                // goes, and the service is asked once more.
                std::filesystem::remove(datei, fehler);
            }
        }
    }

    const std::string basis = u.dienst ? *u.dienst : SDienst::dienst();
    const QUrl url(QString::fromStdString(basis + "/v1/ansage"), QUrl::StrictMode);
    if (basis.empty() || !url.isValid() || url.host().isEmpty() || !vertrauenswuerdig(url))
        return std::nullopt;

    QJsonObject koerper;
    koerper.insert(QStringLiteral("schluessel"), QString::fromStdString(schluessel));
    koerper.insert(QStringLiteral("geraet"),
                   QString::fromStdString(vorgaben(u).text(SDJEinblendung::geraetSchluessel).value_or("")));
    koerper.insert(QStringLiteral("text"), QString::fromStdString(text));
    koerper.insert(QStringLiteral("stimme"), stimme);
    koerper.insert(QStringLiteral("sprache"), QString::fromStdString(sprache));

    QNetworkAccessManager netz;
    QNetworkRequest anfrage(url);
    anfrage.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    anfrage.setTransferTimeout(12000);
    // The certificate is always checked; nothing here lets a bad one pass.
    QSslConfiguration tls = anfrage.sslConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    anfrage.setSslConfiguration(tls);
    QNetworkReply* antwort = netz.post(anfrage, QJsonDocument(koerper).toJson(QJsonDocument::Compact));
    // A larger, endless or slow answer ends at the limits, and the system
    // voice speaks.
    QEventLoop warten;
    std::optional<NetzAbruf::Ergebnis> ergebnis;
    NetzAbruf::bewachen(antwort, ansageGrenzen, [&](NetzAbruf::Ergebnis e) {
        ergebnis = std::move(e);
        warten.quit();
    });
    if (!ergebnis) warten.exec();
    if (!ergebnis) return std::nullopt;
    if (ergebnis->abbruch != NetzAbruf::Abbruch::keiner) {
        SoundProtokoll::schreibe(ergebnis->abbruch == NetzAbruf::Abbruch::zuGross
                                     ? "Ansage vom Server zu groß, es spricht die Systemstimme"
                                     : "Ansage vom Server nicht rechtzeitig, es spricht die Systemstimme");
        return std::nullopt;
    }
    const auto netzFehler = ergebnis->fehler;
    const QByteArray inhalt = std::move(ergebnis->koerper);
    // The status code does not matter; a transport failure does (an HTTP
    // error status alone still carries its body).
    if (netzFehler != QNetworkReply::NoError && netzFehler < QNetworkReply::ContentAccessDenied)
        return std::nullopt;

    QJsonParseError lesefehler;
    const QJsonDocument doc = QJsonDocument::fromJson(inhalt, &lesefehler);
    if (lesefehler.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    if (!o.value(QStringLiteral("status")).isString() || o.value(QStringLiteral("status")).toString() != "ok")
        return std::nullopt;
    if (!o.value(QStringLiteral("wav")).isString()) return std::nullopt;
    const auto wav = QByteArray::fromBase64Encoding(o.value(QStringLiteral("wav")).toString().toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    if (!wav || wav.decoded.size() <= 2000) return std::nullopt;

    atomarSchreiben(datei, std::string_view(wav.decoded.constData(), std::size_t(wav.decoded.size())));
    return wavZuClip(wav.decoded);
}

namespace {

void systemStimme(const std::string& satz, SDJEinblendung::Fertig fertig) {
    const SDJEinblendung::Umgebung u = SDJEinblendung::umgebung();
    SDJEinblendung::letzteQuelle = "Mac-Stimme";
    const std::string praefix = SoundSprache::englisch() ? "en" : "de";
    const auto& stimmen = u.stimmen ? *u.stimmen : espeakStimmen();
    auto wahl = SDJEinblendung::besteStimme(stimmen, praefix);
    std::optional<std::string> tag;
    if (wahl)
        tag = stimmen[*wahl].sprache;
    else if (!u.stimmen)
        tag = praefix == "en" ? "en-US" : "de-DE"; // the system's default voice
    if (!tag) {
        fertig(std::nullopt);
        return;
    }
    Sprachausgabe* s = &sprache(u);
    SprachStimme stimme;
    stimme.sprache = espeakSprache(*tag);
    QThreadPool::globalInstance()->start([s, stimme, satz, fertig = std::move(fertig)]() mutable {
        std::vector<float> proben;
        double rate = 22050;
        // A failing synthesiser still answers: with no clip.
        try {
            if (auto a = s->sprechen(satz, stimme)) {
                proben.resize(a->proben.size());
                for (std::size_t i = 0; i < proben.size(); ++i)
                    proben[i] = static_cast<float>(a->proben[i]) * (1.0f / 32768.0f);
                rate = a->rate;
            }
        } catch (const std::exception&) {
            proben.clear();
        }
        aufHauptfaden([proben = std::move(proben), rate, fertig = std::move(fertig)] {
            if (proben.empty())
                fertig(std::nullopt);
            else
                fertig(SDJEinblendung::nachbereiten(proben, rate));
        });
    });
}

} // namespace

void SDJEinblendung::ansageErzeugen(const std::string& satz, Fertig fertig) {
    const Umgebung u = umgebung();
    VorgabenSpeicher& v = vorgaben(u);
    const bool demo = u.demo ? *u.demo : SoundDemo::an();
    // The server voice sends the sentence off the machine: only when chosen.
    if (v.wahrheit("djAnsageKIStimme") != true || demo) {
        systemStimme(satz, std::move(fertig));
        return;
    }
    const int stimme = v.ganzzahl("djAnsageStimme") == 1 ? 1 : 0;
    const std::string spr = SoundSprache::englisch() ? "en" : "de";
    const std::string text = fuerServer(satz);
    const std::string schluessel = v.text(SoundSicherung::zugangsSchluessel).value_or("");
    QThreadPool::globalInstance()->start([=, fertig = std::move(fertig)]() mutable {
        std::optional<std::vector<float>> clip;
        try {
            clip = kiStimme(text, stimme, spr, schluessel);
        } catch (const std::exception&) {
            clip.reset();
        }
        aufHauptfaden([clip = std::move(clip), satz, fertig = std::move(fertig)]() mutable {
            if (clip) {
                letzteQuelle = "KI-Stimme";
                fertig(std::move(clip));
            } else {
                systemStimme(satz, std::move(fertig));
            }
        });
    });
}
