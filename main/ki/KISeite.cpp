#include "main/ki/KISeite.h"

#include "main/einstellfenster/SEinstellUmgebung.h"
#include "main/ki/SKIFunktionen.h"
#include "main/ki/SoundKI.h"
#include "main/panel/SFarbe.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using Art = SoundKI::Phase::Art;

bool standardFrage(QWidget* eltern, const QString& titel, const QString& nachricht, const QString& abbrechen,
                   const QString& entfernen) {
    QMessageBox box(QMessageBox::Warning, QString(), titel, QMessageBox::NoButton, eltern);
    box.setInformativeText(nachricht);
    QPushButton* nein = box.addButton(abbrechen, QMessageBox::RejectRole);
    QPushButton* ja = box.addButton(entfernen, QMessageBox::DestructiveRole);
    box.setDefaultButton(nein);
    box.exec();
    return box.clickedButton() == ja;
}

// A card's button: a capsule that greys out while the manager is busy.
SKapsel* knopf(const QString& text, const QString& symbol, bool hervor, bool gesperrt,
               std::function<void()> tippen) {
    SKapsel::Stil s;
    s.punkte = 12;
    s.innenH = 14;
    s.innenV = 7;
    if (hervor) s.fuellung = SFarbe::feuer();
    if (gesperrt) {
        s.text = QColor::fromRgbF(1, 1, 1, 0.35f);
        s.fuellung.setAlphaF(s.fuellung.alphaF() * 0.4f);
    }
    auto* k = new SKapsel(text, symbol, s, std::move(tippen));
    k->setEnabled(!gesperrt);
    return k;
}

QString mitWert(QString text, const QString& wert) {
    return text.replace(QStringLiteral("%@"), wert);
}

} // namespace

KISeite::KISeite(SEinstellUmgebung& u, SoundKI& ki, QWidget* eltern)
    : SEinstellSeitenAnsicht(u, eltern), ki_(ki) {
    setObjectName(QStringLiteral("kiSeite"));
    spalte()->setSpacing(14);
    connect(&ki_, &SoundKI::geaendert, this, [this] { vormerken(); });
    const auto stand = [this](SKIModul m) {
        const auto& p = ki_.phase();
        const auto& a = ki_.angebot(m);
        const auto& i = ki_.installiert(m);
        return QString::number(int(ki_.bereit(m))) + QString::number(int(p.art)) +
               QString::number(int(ki_.phaseModul())) + QString::number(int(p.anteil * 100)) + qt(p.meldung) +
               QString::number(ki_.beschaeftigt()) + QString::number(a ? a->groesse : -1) +
               qt(a && a->hinweis ? *a->hinweis : "") + qt(i && i->hinweis ? *i->hinweis : "") +
               QString::number(ki_.belegt(m));
    };
    spalte()->addWidget(abschnitt([this, stand] { return stand(SKIModul::standard); },
                                  [this](QVBoxLayout* l) { zusammenfassung(l); }));
    spalte()->addWidget(abschnitt(
        [this] {
            return QString::number(ki_.bereit(SKIModul::standard)) +
                   QString::number(ki_.bereit(SKIModul::hochwertig));
        },
        [this](QVBoxLayout* l) { funktionen(l); }));
    spalte()->addWidget(abschnitt([this, stand] { return stand(SKIModul::standard); },
                                  [this](QVBoxLayout* l) { modulKarte(l, SKIModul::standard); }));
    spalte()->addStretch(1);
}

void KISeite::showEvent(QShowEvent* e) {
    SEinstellSeitenAnsicht::showEvent(e);
    // The offers fill the sizes in the download labels and the notes.
    if (!ki_.bereit(SKIModul::standard) && !ki_.angebot(SKIModul::standard))
        ki_.angebotSuchen(SKIModul::standard, [this] {
            if (SKIKonfig::zederAngeboten && !ki_.angebot(SKIModul::hochwertig))
                ki_.angebotSuchen(SKIModul::hochwertig);
        });
    else if (SKIKonfig::zederAngeboten && !ki_.angebot(SKIModul::hochwertig))
        ki_.angebotSuchen(SKIModul::hochwertig);
}

void KISeite::zusammenfassung(QVBoxLayout* l) {
    const bool bereit = ki_.bereit(SKIModul::standard);
    auto* karte = new Karte;
    karte->setObjectName(QStringLiteral("zusammenfassung"));
    auto* reihe = new QWidget;
    auto* r = new QHBoxLayout(reihe);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(12);
    auto* bild = new QLabel;
    bild->setPixmap(QPixmap::fromImage(
        bereit ? sSymbolBild(QStringLiteral("checkmark.seal.fill"), 26, QColor(52, 199, 89))
               : sSymbolMarke(QStringLiteral("sparkles"), 26)));
    r->addWidget(bild, 0, Qt::AlignVCenter);
    auto* texte = new QVBoxLayout;
    texte->setSpacing(2);
    auto* titel = sSeitenText(tt(bereit ? "KI-Modul ist installiert" : "KI-Modul ist nicht installiert"), 16,
                              QFont::Bold);
    titel->setObjectName(QStringLiteral("titel"));
    texte->addWidget(titel);
    auto* unter = sSeitenText(bereit ? mitWert(tt("Belegt %@ auf diesem Rechner."),
                                               SoundKI::groesseText(ki_.belegt(SKIModul::standard)))
                                     : tt("Ohne das KI-Modul bleibt Kalvero voll nutzbar – nur einige "
                                          "DJ-Funktionen sind eingeschränkt."),
                              12, QFont::Normal, 0.65, true);
    unter->setObjectName(QStringLiteral("untertitel"));
    texte->addWidget(unter);
    r->addLayout(texte, 1);
    karte->dazu(reihe);
    auto* trenner = sTrenner();
    trenner->setContentsMargins(0, 4, 0, 4);
    karte->dazu(trenner);
    karte->dazu(
        sSeitenText(tt("Die KI trennt in einem Lied Stimme, Schlagzeug, Bass und Rest viel sauberer, als "
                       "es mit der einfachen Methode geht (die nur die Stereo-Mitte abzieht). Sie rechnet "
                       "ganz auf deinem Rechner: kein Konto, keine Verbindung beim Benutzen, keine Kosten."),
                    12, QFont::Normal, 0.8, true));
    karte->dazu(
        sSeitenText(tt("Gut zu wissen: Der Ton kommt mit KI etwa 2 Sekunden später (nur solange eine "
                       "KI-Funktion an ist) – für Musik gut, für Filme und Anrufe nicht gedacht. Ein Lied "
                       "lässt sich damit nicht perfekt trennen; Reste bleiben möglich."),
                    12, QFont::Normal, 0.6, true));
    l->addWidget(karte);
}

void KISeite::funktionen(QVBoxLayout* l) {
    const bool standardDa = ki_.bereit(SKIModul::standard), hochwertigDa = ki_.bereit(SKIModul::hochwertig);
    auto* karte = new Karte;
    karte->setObjectName(QStringLiteral("funktionen"));
    karte->dazu(sSeitenText(tt("Welche Funktionen die KI braucht"), 13, QFont::Bold));
    for (const auto& f : SKIFunktionen::alle) {
        const bool ok = SKIFunktionen::geht(f, standardDa, hochwertigDa);
        auto* zeile = new QWidget;
        zeile->setObjectName(qt(std::string(f.name)));
        auto* r = new QHBoxLayout(zeile);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(8);
        QString symbol;
        QColor farbe;
        if (ok) {
            symbol = QStringLiteral("checkmark.circle.fill");
            farbe = QColor(52, 199, 89);
        } else if (f.ohneKI == SKIFunktionen::OhneKI::nichtMoeglich) {
            symbol = QStringLiteral("xmark.circle.fill"); // the kit has no outlined circle
            farbe = QColor::fromRgbF(1, 0.23f, 0.19f, 0.8f);
        } else {
            symbol = QStringLiteral("exclamationmark.triangle.fill");
            farbe = QColor(255, 204, 0);
        }
        auto* marke = new QLabel;
        marke->setObjectName(QStringLiteral("marke"));
        marke->setProperty("symbol", symbol);
        marke->setPixmap(QPixmap::fromImage(sSymbolBild(symbol, 14, farbe)));
        r->addWidget(marke, 0, Qt::AlignTop);
        auto* texte = new QVBoxLayout;
        texte->setSpacing(1);
        texte->addWidget(sSeitenText(tt(std::string(f.name)), 12, QFont::DemiBold));
        auto* detail =
            sSeitenText(tt(std::string(ok ? f.mitKI : SKIFunktionen::fehlText(f, standardDa, hochwertigDa))),
                        11, QFont::Normal, 0.6, true);
        detail->setObjectName(QStringLiteral("detail"));
        texte->addWidget(detail);
        r->addLayout(texte, 1);
        karte->dazu(zeile);
    }
    l->addWidget(karte);
}

QString KISeite::statusText(const SoundKI::Phase& p, SKIModul m) {
    const bool std = m == SKIModul::standard;
    switch (p.art) {
    case Art::sucht:
        return tt(std ? "Suche das KI-Modul …" : "Suche die Hochwertige Stimme …");
    case Art::laedt:
        return tt(std ? "KI-Modul wird geladen … %d %%" : "Hochwertige Stimme wird geladen … %d %%")
            .replace(QStringLiteral("%d"), QString::number(int(p.anteil * 100)))
            .replace(QStringLiteral("%%"), QStringLiteral("%"));
    case Art::prueft:
        return tt("Prüfe die Echtheit der Datei …");
    case Art::entpackt:
        return tt("Installiere …");
    case Art::fehler:
        return qt(p.meldung); // already translated by the manager
    case Art::ruhig:
        break;
    }
    return {};
}

QWidget* KISeite::anzeige(SKIModul m) {
    const auto& p = ki_.phase();
    if (ki_.phaseModul() != m || p.art == Art::ruhig) return nullptr;
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("status"));
    auto* r = new QHBoxLayout(w);
    r->setContentsMargins(0, 0, 0, 0);
    if (p.art == Art::laedt) {
        auto* balken = new QProgressBar;
        balken->setRange(0, 1000);
        balken->setValue(int(p.anteil * 1000));
        balken->setTextVisible(false);
        balken->setFixedHeight(6);
        r->addWidget(balken, 1);
    }
    const QString text = statusText(p, m);
    auto* t = sSeitenText(text, 12, QFont::Normal, 1.0, true);
    t->setObjectName(QStringLiteral("statusText"));
    if (p.art == Art::fehler) {
        t->setzeFarbe(QColor(255, 204, 0));
        t->setzeSymbol(QStringLiteral("exclamationmark.triangle.fill"));
    } else if (p.art != Art::laedt) {
        t->setzeSymbol(QStringLiteral("arrow.triangle.2.circlepath"));
    }
    r->addWidget(t, p.art == Art::laedt ? 0 : 1);
    return w;
}

void KISeite::modulKarte(QVBoxLayout* l, SKIModul m) {
    auto* karte = new Karte;
    karte->setObjectName(qt("modul:" + std::string(rohwert(m))));
    if (auto* a = anzeige(m)) karte->dazu(a);
    auto* reihe = new QWidget;
    auto* r = new QHBoxLayout(reihe);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(10);
    const bool gesperrt = ki_.beschaeftigt();
    if (!ki_.bereit(m)) {
        const auto& o = ki_.angebot(m);
        const QString text =
            o ? mitWert(tt("KI laden (%@)"), SoundKI::groesseText(o->groesse)) : tt("KI laden");
        auto* k = knopf(text, QStringLiteral("arrow.down.to.line.compact"), true, gesperrt,
                        [this, m] { laden(m); });
        k->setObjectName(QStringLiteral("laden"));
        r->addWidget(k);
    } else {
        auto* neu = knopf(tt("Auf neue Fassung prüfen"), QStringLiteral("arrow.triangle.2.circlepath"), false,
                          gesperrt, [this, m] { laden(m); });
        neu->setObjectName(QStringLiteral("pruefen"));
        r->addWidget(neu);
        auto* weg = knopf(tt("KI entfernen"), QStringLiteral("trash"), false, gesperrt,
                          [this, m] { entfernenFragen(m); });
        weg->setObjectName(QStringLiteral("entfernen"));
        r->addWidget(weg);
    }
    r->addStretch(1);
    karte->dazu(reihe);
    const auto& o = ki_.angebot(m);
    const auto& i = ki_.installiert(m);
    const std::optional<std::string> hinweis = o && o->hinweis ? o->hinweis : (i ? i->hinweis : std::nullopt);
    if (hinweis) {
        auto* h = sSeitenText(qt(*hinweis), 10, QFont::Normal, 0.45, true);
        h->setObjectName(QStringLiteral("hinweis"));
        karte->dazu(h);
    }
    l->addWidget(karte);
}

void KISeite::laden(SKIModul m) {
    if (ki_.beschaeftigt()) return;
    ki_.installieren(m);
}

void KISeite::entfernenFragen(SKIModul m) {
    entfernenFrage_ = m;
    const bool hoch = m == SKIModul::hochwertig;
    const auto& frage = umgebung().bestaetigen ? umgebung().bestaetigen : standardFrage;
    const bool ja =
        frage(window(), tt(hoch ? "Hochwertige Stimme wirklich entfernen?" : "KI-Modul wirklich entfernen?"),
              tt("Das Modul wird gelöscht und der Speicher frei. Du kannst es jederzeit wieder laden. "
                 "Deine Einstellungen bleiben."),
              tt("Abbrechen"), tt(hoch ? "Hochwertige Stimme entfernen" : "KI entfernen"));
    // Any answer, or closing the question, leaves nothing pending.
    entfernenFrage_.reset();
    if (ja) ki_.entfernen(m);
    vormerken();
}
