#include "plattform/netz/NetzAbruf.h"

#include <QNetworkRequest>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <new>

namespace NetzAbruf {

namespace {

// Qt's own buffer for a reply stays this small at most: the HTTP thread
// waits while it is full, and each part is taken from it as it comes.
constexpr qint64 pufferBytes = 256 * 1024;

// Lives as a child of the reply, so it goes with it.
class Wache : public QObject {
public:
    Wache(QNetworkReply* antwort, const Grenzen& g, std::function<void(Ergebnis)> fertig, Teil teil)
        : QObject(antwort), antwort_(antwort), g_(g), fertig_(std::move(fertig)), teil_(std::move(teil)) {
        const qint64 puffer =
            g_.hoechstBytes > 0 ? std::min<qint64>(pufferBytes, g_.hoechstBytes + 1) : pufferBytes;
        antwort_->setReadBufferSize(puffer);
        connect(antwort_, &QNetworkReply::metaDataChanged, this,
                [this] { schuetzen([this] { angekuendigt(); }); });
        connect(antwort_, &QNetworkReply::downloadProgress, this, [this](qint64, qint64 gesamt) {
            if (g_.hoechstBytes > 0 && gesamt > g_.hoechstBytes) abbrechen(Abbruch::zuGross);
        });
        connect(antwort_, &QNetworkReply::readyRead, this, [this] { schuetzen([this] { lesen(); }); });
        connect(antwort_, &QNetworkReply::finished, this, [this] { ende(); });
        if (g_.gesamtMs > 0) {
            auto* uhr = new QTimer(this);
            uhr->setSingleShot(true);
            connect(uhr, &QTimer::timeout, this, [this] { abbrechen(Abbruch::zeit); });
            uhr->start(g_.gesamtMs);
            uhren_[0] = uhr;
        }
        if (g_.stilleMs > 0) {
            auto* uhr = new QTimer(this);
            connect(uhr, &QTimer::timeout, this, [this] {
                if (empfangen_ - stand_ < std::max<std::int64_t>(g_.mindestBytes, 1))
                    abbrechen(Abbruch::stillstand);
                stand_ = empfangen_;
            });
            uhr->start(g_.stilleMs);
            uhren_[1] = uhr;
        }
        // A reply that ended before the watch began (a local file, an
        // immediate error) ends here, once the caller has returned.
        if (antwort_->isFinished()) QTimer::singleShot(0, this, [this] { ende(); });
    }

private:
    template <typename F> void schuetzen(F f) {
        try {
            f();
        } catch (const std::bad_alloc&) {
            koerper_.clear();
            abbrechen(Abbruch::zuGross);
        } catch (...) {
            abbrechen(Abbruch::ablage);
        }
    }

    void abbrechen(Abbruch grund) {
        if (abbruch_ == Abbruch::keiner) abbruch_ = grund;
        // Ends the transfer at once; Qt then reports it finished, which may
        // run ende() before abort() returns.
        if (!vorbei_) antwort_->abort();
    }

    void angekuendigt() {
        const QVariant laenge = antwort_->header(QNetworkRequest::ContentLengthHeader);
        bool zahl = false;
        const qint64 n = laenge.toLongLong(&zahl);
        if (zahl && g_.hoechstBytes > 0 && n > g_.hoechstBytes) abbrechen(Abbruch::zuGross);
    }

    void lesen() {
        while (abbruch_ == Abbruch::keiner && antwort_->bytesAvailable() > 0) {
            const QByteArray teil = antwort_->read(pufferBytes);
            if (teil.isEmpty()) break;
            empfangen_ += teil.size();
            if (g_.hoechstBytes > 0 && empfangen_ > g_.hoechstBytes) {
                // Bytes beyond the limit are never kept.
                koerper_.clear();
                abbrechen(Abbruch::zuGross);
                return;
            }
            if (teil_) {
                if (!teil_(teil)) {
                    abbrechen(Abbruch::ablage);
                    return;
                }
            } else {
                koerper_.append(teil);
            }
        }
    }

    void ende() {
        if (vorbei_) return;
        vorbei_ = true; // from here a broken limit is only noted: the transfer is over
        // What is left in the buffer, with the limits still applied.
        if (abbruch_ == Abbruch::keiner) schuetzen([this] { lesen(); });
        for (QTimer* uhr : uhren_)
            if (uhr) uhr->stop();
        Ergebnis e;
        e.abbruch = abbruch_;
        e.fehler = antwort_->error();
        e.fehlerText = antwort_->errorString();
        const QVariant status = antwort_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) e.status = status.toInt();
        e.url = antwort_->url();
        e.empfangen = empfangen_;
        if (abbruch_ == Abbruch::keiner) e.koerper = std::move(koerper_);
        koerper_ = QByteArray();
        antwort_->deleteLater();
        auto fertig = std::move(fertig_);
        try {
            if (fertig) fertig(std::move(e));
        } catch (...) {
            // The caller's failure must not unwind through Qt.
        }
    }

    QNetworkReply* antwort_;
    Grenzen g_;
    std::function<void(Ergebnis)> fertig_;
    Teil teil_;
    QByteArray koerper_;
    std::int64_t empfangen_ = 0, stand_ = 0;
    Abbruch abbruch_ = Abbruch::keiner;
    bool vorbei_ = false;
    QTimer* uhren_[2] = {nullptr, nullptr};
};

} // namespace

void bewachen(QNetworkReply* antwort, const Grenzen& grenzen, std::function<void(Ergebnis)> fertig,
              Teil teil) {
    if (!antwort) return;
    new Wache(antwort, grenzen, std::move(fertig), std::move(teil));
}

} // namespace NetzAbruf
