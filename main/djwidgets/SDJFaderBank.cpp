/*
 * Builds the mixer strip of one deck and keeps it in step with the player. aufbauen empties the
 * row and makes every control afresh for the current width and separation state; folgen copies the
 * model's values into them, and their setze functions pass the user's values back to the model.
 * The player's geaendert signal drives both: a changed separation state rebuilds, and any change
 * is followed. Control pointers hold only until the next aufbauen, and folgen relies on gebaut_ to
 * know whether the stem controls exist.
 */
#include "main/djwidgets/SDJFaderBank.h"

#include "main/djplayer/SoundDJPlayer.h"
#include "main/djwidgets/SDJBedienung.h"
#include "main/djwidgets/SDJFader.h"
#include "main/djwidgets/SDJFarbe.h"
#include "main/djwidgets/SDJKnopf.h"
#include "main/djwidgets/SDJPegelSenkrecht.h"
#include "main/djwidgets/SDJSkala.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SZeichnung.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Order matters: b indexes these titles, the model's eq bands and its values in effect alike.
const char* const bandTitel[3] = {"Bass", "Mitten", "Höhen"};
// The stem number st indexes titles and symbols here as well as the model's gains and the stem
// colours, so the lists must keep one order.
const char* const stemTitel[4] = {"Schlagzeug", "Bass", "Harmonie", "Gesang"};
const char* const stemSymbol[4] = {"drum", "guitars", "pianokeys", "mic.fill"};

// The progress of a running separation: a small bar and its per cent.
class Fortschritt : public QWidget {
public:
    explicit Fortschritt(double wert) : wert_(wert) { setFixedSize(150, 34); }
    // The number goes in before the doubled per cent sign is reduced to one. floor keeps 100 for
    // the very end: 0.999 shows 99.
    QString text() const {
        return QString::fromStdString(T("Spuren werden getrennt … %d %%"))
            .replace(QStringLiteral("%d"),
                     QString::number(int(std::floor(std::clamp(wert_, 0.0, 1.0) * 100))))
            .replace(QStringLiteral("%%"), QStringLiteral("%"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF balken(0, 0, 150, 4);
        p.fillPath(sKapsel(balken), SDJFarbe::weiss(0.15));
        p.fillPath(sKapsel(QRectF(0, 0, 150 * std::clamp(wert_, 0.0, 1.0), 4)), SDJFarbe::blau());
        p.setFont(sSchrift(11));
        p.setPen(SDJFarbe::weiss(0.6));
        p.drawText(QRectF(0, 8, 150, 26), Qt::AlignHCenter | Qt::AlignTop, text());
    }

private:
    double wert_;
};

} // namespace

// m is kept by reference and must outlive the bank. The first build uses the width before any
// layout; resizeEvent repeats it when the real width calls for other faders.
SDJFaderBank::SDJFaderBank(SoundDJPlayer& m, int d, double hoehe, QWidget* eltern)
    : QWidget(eltern), m_(m), d_(d), hoehe_(hoehe) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(std::ceil(hoehe_ + 68)));
    reihe_ = new QHBoxLayout(this);
    reihe_->setContentsMargins(0, 0, 0, 0);
    reihe_->setSpacing(2);
    reihe_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    connect(&m_, &SoundDJPlayer::geaendert, this, [this](SoundDJPlayer::Feld f) {
        using F = SoundDJPlayer::Feld;
        if (f == F::stemFortschritt || f == F::stemsBereit) {
            // Fortschritt holds a fixed value, so while a separation runs new progress needs a
            // rebuild even though the state is the same.
            if (spuren() != gebaut_ || spuren() == Spuren::trennt) aufbauen();
        }
        folgen();
    });
    aufbauen();
}

// 600 points give 560 / 9.3, about 60; below 412 it stays at 40, above 1063 at 110.
double SDJFaderBank::faderBreite(double w) {
    return std::clamp((w - 40) / 9.3, 40.0, 110.0);
}

double SDJFaderBank::schrift(double breite) {
    if (breite > 62) return 12.5;
    if (breite > 50) return 11;
    return 9.5;
}

// The first match wins: without the model nothing else counts, and finished stems hide a progress
// still present. A progress of 0 counts as running, since only its presence is tested.
SDJFaderBank::Spuren SDJFaderBank::spuren() const {
    const auto i = std::size_t(d_);
    if (!SDJBedienung::stemsDa(m_)) return Spuren::ohneModell;
    if (m_.stemsBereit()[i]) return Spuren::bereit;
    if (m_.stemFortschritt()[i]) return Spuren::trennt;
    return Spuren::nichts;
}

int SDJFaderBank::gesamtHoehe() const {
    if (!knapp_) return int(std::ceil(hoehe_ + 68));
    // Counted from the parts, not the layout: parts made while the bank is
    // shown stay hidden, and count as nothing there, until the event loop
    // shows them.
    int h = int(std::ceil(hoehe_ + 40));
    for (const SDJFader* f : fader_)
        if (f) h = std::max(h, f->sizeHint().height());
    for (std::size_t st = 0; st < stemFader_.size(); ++st)
        if (stemFader_[st] && stumm_[st])
            h = std::max(h, stemFader_[st]->sizeHint().height() + 2 + stumm_[st]->sizeHint().height());
    // 30 is the top margin that aufbauen gives the progress column, so the bar counts 30 + 34 =
    // 64.
    if (auto* f = dynamic_cast<const Fortschritt*>(hinweis_)) h = std::max(h, 30 + f->height());
    if (auto* t = dynamic_cast<const SText*>(hinweis_)) h = std::max(h, t->heightForWidth(t->maximumWidth()));
    return h;
}

QSize SDJFaderBank::sizeHint() const {
    return {1000, gesamtHoehe()};
}

QSize SDJFaderBank::minimumSizeHint() const {
    return {0, gesamtHoehe()};
}

// Resizes the parts in place, since a rebuild would end a running drag.
void SDJFaderBank::setzeHoehe(double hoehe, bool knapp) {
    if (hoehe == hoehe_ && knapp == knapp_) return;
    hoehe_ = hoehe;
    knapp_ = knapp;
    if (fertig_) {
        for (auto* f : fader_)
            f->setzeHoehe(hoehe_);
        // Stem faders are 20 shorter, which leaves room for the mute button of 18 and the gap of 2
        // beneath them.
        for (auto* f : stemFader_)
            if (f) f->setzeHoehe(hoehe_ - 20);
        pegel_->setFixedSize(10, int(hoehe_));
        trenner_->setFixedSize(1, int(hoehe_ + 40));
    }
    setFixedHeight(gesamtHoehe());
}

void SDJFaderBank::resizeEvent(QResizeEvent*) {
    // SDJFader takes its width only when it is made, so a new fader width means a rebuild. Between
    // strip widths with the same result, such as 1100 and 1200, nothing is rebuilt.
    if (!fertig_ || faderBreite(width()) != breite_) aufbauen();
}

void SDJFaderBank::aufbauen() {
    // Recorded first: setFixedHeight below can bring a resizeEvent, which must find the build
    // marked and its width stored, or it would start another.
    fertig_ = true;
    breite_ = faderBreite(width());
    gebaut_ = spuren();
    // The control with the focus keeps it in its new build.
    const auto fokusIn = [](const auto& reihe) {
        for (std::size_t i = 0; i < reihe.size(); ++i)
            if (reihe[i] && reihe[i]->hasFocus()) return int(i);
        return -1;
    };
    // Read before the row and the arrays are cleared; afterwards the index finds the successor of
    // the focused control.
    const int fokusFader = fokusIn(fader_), fokusStem = fokusIn(stemFader_), fokusStumm = fokusIn(stumm_);
    sLeeren(reihe_);
    fader_ = {};
    stemFader_ = {};
    stumm_ = {};
    hinweis_ = nullptr;
    const double s = schrift(breite_);
    const QColor deck = SDJFarbe::deck(d_);
    const auto i = std::size_t(d_);

    const auto neuerFader = [&](SDJFader::Werte w) {
        w.breite = breite_;
        w.schrift = s;
        auto* f = new SDJFader(std::move(w));
        reihe_->addWidget(f, 0, Qt::AlignTop);
        return f;
    };
    // The bands keep the defaults of Werte, -5 to 5 with rest 0 and step 1; SDJSkala::lage turns
    // that scale into the model's, and folgen goes back with skala.
    for (int b = 0; b < 3; ++b) {
        SDJFader::Werte w;
        w.titel = tq(bandTitel[b]);
        w.farbe = deck;
        w.hoehe = hoehe_;
        w.hilfe =
            tq("Ziehen oder klicken (oberhalb = mehr, unterhalb = weniger). Der Knopf darunter setzt auf 0 "
               "zurück.");
        w.setze = [this, b, i](double v) {
            m_.eq.aendere([&](auto& eq) { eq[i][std::size_t(b)] = SDJSkala::lage(v); });
        };
        fader_[std::size_t(b)] = neuerFader(std::move(w));
    }
    {
        SDJFader::Werte w;
        w.titel = tq("Filter");
        w.farbe = deck;
        w.hoehe = hoehe_;
        w.hilfe = tq("Unter 0 wird der Ton dumpf, über 0 dünn. Der Knopf darunter setzt auf 0 zurück.");
        w.setze = [this, i](double v) { m_.filter.aendere([&](auto& f) { f[i] = SDJSkala::lage(v); }); };
        fader_[3] = neuerFader(std::move(w));
    }
    {
        // The model keeps the volume as a tenth of the fader's scale: 7 is stored as 0.7. Rest is
        // 10, the upper end, so the fill runs down from the top.
        SDJFader::Werte w;
        w.titel = tq("Lautstärke");
        w.von = 0;
        w.bis = 10;
        w.ruhe = 10;
        w.farbe = SDJFarbe::gruen();
        w.hoehe = hoehe_;
        w.hilfe = tq("Lautstärke dieses Plattentellers.");
        w.anzeige = [](double v) { return QString::asprintf("%.0f", v); };
        w.setze = [this, i](double v) { m_.kanalLaut.aendere([&](auto& k) { k[i] = v / 10; }); };
        fader_[4] = neuerFader(std::move(w));
    }

    auto* pegelSpalte = new QVBoxLayout;
    // Lowers the meter towards the tracks, which start under the numbers: a size of 9.5 gives
    // round(15.5) = 16.
    pegelSpalte->setContentsMargins(0, int(std::round(s + 6)), 0, 0);
    pegel_ = new SDJPegelSenkrecht(0);
    pegel_->setFixedSize(10, int(hoehe_));
    pegelSpalte->addWidget(pegel_);
    pegelSpalte->addStretch(1);
    reihe_->addLayout(pegelSpalte);

    reihe_->addSpacing(4);
    auto* trenner = new QWidget;
    trenner_ = trenner;
    trenner->setFixedSize(1, int(hoehe_ + 40));
    trenner->setAttribute(Qt::WA_StyledBackground);
    trenner->setStyleSheet(QStringLiteral("background: rgba(255,255,255,36);"));
    reihe_->addWidget(trenner, 0, Qt::AlignTop);
    reihe_->addSpacing(4);

    switch (gebaut_) {
    case Spuren::ohneModell: {
        auto* t =
            new SText(tq("Für Stimme, Schlagzeug und Bass einzeln: KI-Modul laden (Kalvero-Einstellungen → "
                         "KI-Stimmentrennung)."),
                      10, QFont::Normal, SDJFarbe::weiss(0.5));
        t->setzeUmbruch(true);
        t->setMaximumWidth(220);
        hinweis_ = t;
        reihe_->addWidget(t, 0, Qt::AlignTop);
        break;
    }
    case Spuren::trennt: {
        auto* spalte = new QVBoxLayout;
        spalte->setContentsMargins(0, 30, 0, 0);
        auto* f = new Fortschritt(m_.stemFortschritt()[i].value_or(0));
        hinweis_ = f;
        spalte->addWidget(f);
        spalte->addStretch(1);
        reihe_->addLayout(spalte);
        break;
    }
    case Spuren::bereit:
        // Gains run from 0 to 1.5 in steps of 0.25 and show as per cent, so rest 1 reads 100 % and
        // the top 150 %.
        for (int st = 0; st < 4; ++st) {
            auto* spalte = new QVBoxLayout;
            spalte->setSpacing(2);
            SDJFader::Werte w;
            w.titel = tq(stemTitel[st]);
            w.von = 0;
            w.bis = 1.5;
            w.ruhe = 1;
            w.schritt = 0.25;
            w.farbe = SDJFarbe::spur(st);
            w.hoehe = hoehe_ - 20;
            w.breite = breite_;
            w.schrift = s;
            w.hilfe = QString::fromStdString(mitWert(T("Lautstärke der Spur %@."), T(stemTitel[st])));
            w.anzeige = [](double v) { return QString::asprintf("%.0f %%", v * 100); };
            w.setze = [this, st](double v) { SDJBedienung::stem(m_, d_, st, float(v)); };
            stemFader_[std::size_t(st)] = new SDJFader(std::move(w));
            spalte->addWidget(stemFader_[std::size_t(st)], 0, Qt::AlignHCenter);
            // Made without a look; folgen at the end of aufbauen gives it symbol, size and
            // colours.
            auto* k = new SDJKnopf({}, [this, st] { SDJBedienung::stemUmschalten(m_, d_, st); });
            k->setToolTip(QString::fromStdString(mitWert(T("%@ an oder aus"), T(stemTitel[st]))));
            stumm_[std::size_t(st)] = k;
            spalte->addWidget(k, 0, Qt::AlignHCenter);
            spalte->addStretch(1);
            reihe_->addLayout(spalte);
        }
        break;
    case Spuren::nichts:
        break;
    }
    reihe_->addStretch(1);
    // The face follows the width, and a close bank the face.
    if (knapp_) setFixedHeight(gesamtHoehe());
    folgen();
    QWidget* fokus = nullptr;
    // At most one of the three indexes is set, as one widget has the focus. If the stem controls
    // are not built again, their slot is null and the focus is not restored.
    if (fokusFader >= 0) fokus = fader_[std::size_t(fokusFader)];
    if (fokusStem >= 0) fokus = stemFader_[std::size_t(fokusStem)];
    if (fokusStumm >= 0) fokus = stumm_[std::size_t(fokusStumm)];
    if (fokus) fokus->setFocus(Qt::OtherFocusReason);
}

QString SDJFaderBank::spurenText() const {
    if (auto* t = dynamic_cast<SText*>(hinweis_)) return t->text();
    if (auto* f = dynamic_cast<Fortschritt*>(hinweis_)) return f->text();
    return {};
}

void SDJFaderBank::folgen() {
    if (!fertig_) return;
    const auto i = std::size_t(d_);
    // ist holds the bands in 0 to 2, the filter in 3 and the volume in 4, the order of fader_.
    const auto& ist = m_.reglerIst()[i];
    for (int b = 0; b < 3; ++b)
        fader_[std::size_t(b)]->setzeWerte(SDJSkala::skala(m_.eq()[i][std::size_t(b)]),
                                           SDJSkala::skala(ist[std::size_t(b)]));
    fader_[3]->setzeWerte(SDJSkala::skala(m_.filter()[i]), SDJSkala::skala(ist[3]));
    fader_[4]->setzeWerte(m_.kanalLaut()[i] * 10, ist[4] * 10);
    pegel_->setzeWert(m_.pegel()[i]);
    if (gebaut_ == Spuren::bereit) {
        for (int st = 0; st < 4; ++st) {
            const float g = m_.stemGain()[i][std::size_t(st)];
            // The same gain goes in twice, so a stem fader shows no drift.
            stemFader_[std::size_t(st)]->setzeWerte(g, g);
            // Compared as the stored 32-bit value: a gain of exactly 0.05 is silent.
            const bool klingt = g > 0.05f;
            SDJKnopf::Aussehen a;
            a.symbol = QString::fromLatin1(stemSymbol[st]);
            a.symbolPunkte = 11;
            a.hoehe = 18;
            a.breite = std::min(48.0, breite_ - 6);
            a.marke = klingt;
            a.fuellung = SDJFarbe::weiss(0.1);
            a.schrift = klingt ? QColor(Qt::black) : SDJFarbe::weiss(0.7);
            stumm_[std::size_t(st)]->setze(a);
        }
    }
}

void SDJFaderBank::paintEvent(QPaintEvent*) {}
