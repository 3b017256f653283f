/*
 * Builds the settings page on which the user loads, checks, selects and removes the two separation
 * modules managed by SoundKI. The constructor sets up sections, each pairing a text drawn from the
 * manager's state with a function that builds the section's content. The builders read ki_ afresh
 * each time and keep no copy of its state. Buttons lead back through laden() and entfernenFragen()
 * to the manager, whose geaendert signal then has the page call vormerken().
 */
#include "main/ki/KISeite.h"

#include "main/einstellfenster/SEinstellUmgebung.h"
#include "main/ki/SKIFunktionen.h"
#include "main/ki/SoundKI.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SSchalter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using Art = SoundKI::Phase::Art;

// Blocks until the user answers and returns true only for the removing button. Cancel is the
// default button, so pressing Enter does not delete anything.
bool standardFrage(QWidget* eltern, const QString& titel, const QString& nachricht, const QString& abbrechen,
                   const QString& entfernen) {
    QMessageBox box(QMessageBox::Warning, QString(), titel, QMessageBox::NoButton, eltern);
    box.setInformativeText(nachricht);
    QPushButton* nein = box.addButton(abbrechen, QMessageBox::RejectRole);
    QPushButton* ja = box.addButton(entfernen, QMessageBox::DestructiveRole);
    box.setDefaultButton(nein);
    box.exec();
    // With custom buttons the value returned by exec() is not meaningful, so the clicked button is
    // compared. Closing the box gives the reject button and therefore false.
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
    // Must follow the choice of fill, because it dims whatever colour is set by then: an opaque
    // fill ends at alpha 0.4. The style is handed to the capsule afterwards, so later changes to s
    // would come too late.
    if (gesperrt) {
        s.text = QColor::fromRgbF(1, 1, 1, 0.35f);
        s.fuellung.setAlphaF(s.fuellung.alphaF() * 0.4f);
    }
    auto* k = new SKapsel(text, symbol, s, std::move(tippen));
    k->setEnabled(!gesperrt);
    return k;
}

// Replaces every "%@" in the text, whereas the function of the same name in SoundSprache replaces
// only the first.
QString mitWert(QString text, const QString& wert) {
    return text.replace(QStringLiteral("%@"), wert);
}

// A module card's head: the symbol beside the title over a dimmed line, and
// a rule below.
void kartenKopf(Karte& karte, QLabel* bild, QWidget* titel, QWidget* unter) {
    auto* reihe = new QWidget;
    auto* r = new QHBoxLayout(reihe);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(12);
    r->addWidget(bild, 0, Qt::AlignVCenter);
    auto* texte = new QVBoxLayout;
    texte->setSpacing(2);
    texte->addWidget(titel);
    texte->addWidget(unter);
    // The stretch gives all spare width to the texts, so the symbol keeps its own size and long
    // lines have room to wrap.
    r->addLayout(texte, 1);
    karte.dazu(reihe);
    auto* trenner = sTrenner();
    trenner->setContentsMargins(0, 4, 0, 4);
    karte.dazu(trenner);
}

} // namespace

KISeite::KISeite(SEinstellUmgebung& u, SoundKI& ki, QWidget* eltern, bool zederAngeboten)
    : SEinstellSeitenAnsicht(u, eltern), ki_(ki), zederAngeboten_(zederAngeboten) {
    setObjectName(QStringLiteral("kiSeite"));
    spalte()->setSpacing(14);
    // Passing this as the context ends the connection when the page is destroyed. The page refers
    // to the manager without owning it, so the manager must outlive the page.
    connect(&ki_, &SoundKI::geaendert, this, [this] { vormerken(); });
    // Sums up the manager's state for one module as a text that can be compared. Phase, message
    // and busy flag belong to the manager as a whole, so a download of one module changes the text
    // for the other as well.
    const auto stand = [this](SKIModul m) {
        const auto& p = ki_.phase();
        const auto& a = ki_.angebot(m);
        const auto& i = ki_.installiert(m);
        // The share is cut to whole percent: 0.451 and 0.458 both give 45, so small steps of a
        // download leave the text the same. A size of -1 marks a missing offer and keeps it
        // distinct from a size of 0.
        return QString::number(int(ki_.bereit(m))) + QString::number(int(p.art)) +
               QString::number(int(ki_.phaseModul())) + QString::number(int(p.anteil * 100)) + qt(p.meldung) +
               QString::number(ki_.beschaeftigt()) + QString::number(a ? a->groesse : -1) +
               qt(a && a->hinweis ? *a->hinweis : "") + qt(i && i->hinweis ? *i->hinweis : "") +
               QString::number(ki_.belegt(m));
    };
    spalte()->addWidget(abschnitt([this, stand] { return stand(SKIModul::standard); },
                                  [this](QVBoxLayout* l) { zusammenfassung(l); }));
    // The list of functions depends only on which modules are ready, so there are just four
    // possible texts and a running download does not alter them.
    spalte()->addWidget(abschnitt(
        [this] {
            return QString::number(ki_.bereit(SKIModul::standard)) +
                   QString::number(ki_.bereit(SKIModul::hochwertig));
        },
        [this](QVBoxLayout* l) { funktionen(l); }));
    spalte()->addWidget(abschnitt([this, stand] { return stand(SKIModul::standard); },
                                  [this](QVBoxLayout* l) { modulKarte(l, SKIModul::standard); }));
    // When the module is not offered, its card is never created and showEvent() does not look for
    // its offer either.
    if (zederAngeboten_)
        spalte()->addWidget(abschnitt(
            [this, stand] {
                // The card also shows the switch and the line about the module in use, so their
                // inputs are added. No active module reads as standard here, which is enough
                // because the card only asks whether hochwertig is active.
                return stand(SKIModul::hochwertig) + QString::number(ki_.bereit(SKIModul::standard)) +
                       QString::number(ki_.hochwertigBenutzen()) +
                       QString::number(int(ki_.aktiv().value_or(SKIModul::standard)));
            },
            [this](QVBoxLayout* l) { hochwertigKarte(l); }));
    spalte()->addStretch(1);
}

// Searches only for what is absent. If the standard module is neither installed nor has an offer,
// its search goes first and the second one is started from its callback, so this page does not
// start both at once. An installed standard module skips straight to the second search.
void KISeite::showEvent(QShowEvent* e) {
    SEinstellSeitenAnsicht::showEvent(e);
    // The offers fill the sizes in the download labels and the notes.
    if (!ki_.bereit(SKIModul::standard) && !ki_.angebot(SKIModul::standard))
        ki_.angebotSuchen(SKIModul::standard, [this] {
            if (zederAngeboten_ && !ki_.angebot(SKIModul::hochwertig))
                ki_.angebotSuchen(SKIModul::hochwertig);
        });
    else if (zederAngeboten_ && !ki_.angebot(SKIModul::hochwertig))
        ki_.angebotSuchen(SKIModul::hochwertig);
}

void KISeite::zusammenfassung(QVBoxLayout* l) {
    const bool bereit = ki_.bereit(SKIModul::standard);
    auto* karte = new Karte;
    karte->setObjectName(QStringLiteral("zusammenfassung"));
    auto* bild = new QLabel;
    bild->setPixmap(QPixmap::fromImage(
        bereit ? sSymbolBild(QStringLiteral("checkmark.seal.fill"), 26, QColor(52, 199, 89))
               : sSymbolMarke(QStringLiteral("sparkles"), 26)));
    auto* titel = sSeitenText(tt(bereit ? "KI-Modul ist installiert" : "KI-Modul ist nicht installiert"), 16,
                              QFont::Bold);
    titel->setObjectName(QStringLiteral("titel"));
    auto* unter = sSeitenText(bereit ? mitWert(tt("Belegt %@ auf diesem Rechner."),
                                               SoundKI::groesseText(ki_.belegt(SKIModul::standard)))
                                     : tt("Ohne das KI-Modul bleibt Kalvero voll nutzbar – nur einige "
                                          "DJ-Funktionen sind eingeschränkt."),
                              12, QFont::Normal, 0.65, true);
    unter->setObjectName(QStringLiteral("untertitel"));
    kartenKopf(*karte, bild, titel, unter);
    // Which separator runs: a downloaded network, else the built-in method.
    const bool netz = bereit || ki_.aktiv() == SKIModul::hochwertig;
    // aktiv() is an optional, and an empty one compares unequal to hochwertig. With nothing
    // installed and nothing active the text therefore names the built-in method.
    auto* trenner =
        sSeitenText(tt(netz ? "Es trennt das installierte KI-Modul."
                            : "Es trennt das eingebaute Verfahren (Stereo-Mitte, Obertöne und "
                              "Anschläge), ohne Download. Ein installiertes KI-Modul ersetzt es."),
                    12, QFont::DemiBold, 0.9, true);
    trenner->setObjectName(QStringLiteral("trenner"));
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
    // The built-in separator is the four-stem model whenever no downloaded
    // vocal network runs instead of it.
    const bool hochwertigDa = ki_.bereit(SKIModul::hochwertig);
    // Only hochwertig installed gives false, so functions needing separate drums are judged
    // without them. With neither module, with standard alone or with both, the result is true.
    const bool standardDa = ki_.bereit(SKIModul::standard) || !hochwertigDa;
    auto* karte = new Karte;
    karte->setObjectName(QStringLiteral("funktionen"));
    karte->dazu(sSeitenText(tt("Welche Funktionen die KI braucht"), 13, QFont::Bold));
    for (const auto& f : SKIFunktionen::alle) {
        const bool ok = SKIFunktionen::geht(f, standardDa, hochwertigDa);
        auto* zeile = new QWidget;
        // The object name uses the untranslated text, so a row can be found by the same name in
        // either language.
        zeile->setObjectName(qt(std::string(f.name)));
        auto* r = new QHBoxLayout(zeile);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(8);
        QString symbol;
        QColor farbe;
        // Three outcomes: green when the function works with what is available, red when it is
        // impossible without the KI, and yellow when it works in a reduced form.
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
        // A pixmap does not reveal which symbol it was drawn from, so the name is kept beside it
        // as a property.
        marke->setProperty("symbol", symbol);
        marke->setPixmap(QPixmap::fromImage(sSymbolBild(symbol, 14, farbe)));
        r->addWidget(marke, 0, Qt::AlignTop);
        auto* texte = new QVBoxLayout;
        texte->setSpacing(1);
        texte->addWidget(sSeitenText(tt(std::string(f.name)), 12, QFont::DemiBold));
        // A working function shows what the KI does for it; otherwise fehlText() picks the words
        // from the same two flags that decided the mark.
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

// Gives the line for the current phase. The module only matters while searching and loading, where
// the wording names it.
QString KISeite::statusText(const SoundKI::Phase& p, SKIModul m) {
    const bool std = m == SKIModul::standard;
    switch (p.art) {
    case Art::sucht:
        return tt(std ? "Suche das KI-Modul …" : "Suche die Hochwertige Stimme …");
    case Art::laedt:
        // The text is translated with its marks still in place, since the table is keyed by the
        // fixed text, and they are filled in afterwards. A share of 0.456 gives "45 %"; cutting
        // instead of rounding keeps 100 from appearing before the share reaches 1.
        return tt(std ? "KI-Modul wird geladen … %d %%" : "Hochwertige Stimme wird geladen … %d %%")
            .replace(QStringLiteral("%d"), QString::number(int(p.anteil * 100)))
            .replace(QStringLiteral("%%"), QStringLiteral("%"));
    case Art::prueft:
        return tt("Prüfe die Echtheit der Datei …");
    case Art::entpackt:
        return tt("Installiere …");
    case Art::fehler:
    case Art::ruhig:
        return qt(p.meldung); // already translated by the manager; mostly none when idle
    }
    // The switch has no default, so a compiler can warn when a new phase is not handled. This
    // return covers values outside the enumeration.
    return {};
}

// Returns null when the phase concerns the other module, or when the manager is idle with nothing
// to say, so callers must test the result. An idle phase with a message still shows, marked with a
// check.
QWidget* KISeite::anzeige(SKIModul m) {
    const auto& p = ki_.phase();
    if (ki_.phaseModul() != m || (p.art == Art::ruhig && p.meldung.empty())) return nullptr;
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("status"));
    auto* r = new QHBoxLayout(w);
    r->setContentsMargins(0, 0, 0, 0);
    if (p.art == Art::laedt) {
        auto* balken = new QProgressBar;
        // The bar takes whole numbers only, so a range of 1000 lets it move in tenths of a
        // percent: 0.456 becomes 456.
        balken->setRange(0, 1000);
        balken->setValue(int(p.anteil * 1000));
        balken->setTextVisible(false);
        balken->setFixedHeight(6);
        r->addWidget(balken, 1);
    }
    const QString text = statusText(p, m);
    auto* t = sSeitenText(text, 12, QFont::Normal, 1.0, true);
    t->setObjectName(QStringLiteral("statusText"));
    // A failure gets a yellow warning, an idle message a check and the other phases turning
    // arrows. Loading gets no symbol because the bar already shows the activity.
    if (p.art == Art::fehler) {
        t->setzeFarbe(QColor(255, 204, 0));
        t->setzeSymbol(QStringLiteral("exclamationmark.triangle.fill"));
    } else if (p.art == Art::ruhig) {
        t->setzeSymbol(QStringLiteral("checkmark.circle.fill"));
    } else if (p.art != Art::laedt) {
        t->setzeSymbol(QStringLiteral("arrow.triangle.2.circlepath"));
    }
    // While loading, the bar takes the spare width and the text keeps its natural size; without a
    // bar the text fills the row.
    r->addWidget(t, p.art == Art::laedt ? 0 : 1);
    return w;
}

// Status and note can each be null and are then left out, while the row of buttons is always
// present.
void KISeite::modulKarte(QVBoxLayout* l, SKIModul m) {
    auto* karte = new Karte;
    karte->setObjectName(qt("modul:" + std::string(rohwert(m))));
    if (auto* a = anzeige(m)) karte->dazu(a);
    karte->dazu(knopfReihe(m));
    if (auto* h = hinweis(m)) karte->dazu(h);
    l->addWidget(karte);
}

// A module that is not ready gets one button to load it; a ready one gets a check for a newer
// release and a removal. The busy state is read once, so it holds for the buttons as built and
// laden() tests it again.
QWidget* KISeite::knopfReihe(SKIModul m) {
    const bool hoch = m == SKIModul::hochwertig;
    auto* reihe = new QWidget;
    auto* r = new QHBoxLayout(reihe);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(10);
    const bool gesperrt = ki_.beschaeftigt();
    if (!ki_.bereit(m)) {
        const auto& o = ki_.angebot(m);
        // The size appears only once an offer is known. Until then the shorter label is used, and
        // the button works all the same.
        const QString text = o ? mitWert(tt(hoch ? "Hochwertige Stimme laden (%@)" : "KI laden (%@)"),
                                         SoundKI::groesseText(o->groesse))
                               : tt(hoch ? "Hochwertige Stimme laden" : "KI laden");
        auto* k = knopf(text, QStringLiteral("arrow.down.to.line.compact"), true, gesperrt,
                        [this, m] { laden(m); });
        k->setObjectName(QStringLiteral("laden"));
        r->addWidget(k);
    } else {
        // Checking takes the same path as the first download, through laden() to installieren().
        auto* neu = knopf(tt("Auf neue Fassung prüfen"), QStringLiteral("arrow.triangle.2.circlepath"), false,
                          gesperrt, [this, m] { laden(m); });
        neu->setObjectName(QStringLiteral("pruefen"));
        r->addWidget(neu);
        auto* weg = knopf(tt(hoch ? "Hochwertige Stimme entfernen" : "KI entfernen"), QStringLiteral("trash"),
                          false, gesperrt, [this, m] { entfernenFragen(m); });
        weg->setObjectName(QStringLiteral("entfernen"));
        r->addWidget(weg);
    }
    r->addStretch(1);
    return reihe;
}

QWidget* KISeite::hinweis(SKIModul m) {
    const auto& o = ki_.angebot(m);
    const auto& i = ki_.installiert(m);
    // The offer's note wins over the installed module's. An offer without a note does not hide the
    // installed one: the choice then falls to i, and to nothing if that is null as well.
    const std::optional<std::string> text = o && o->hinweis ? o->hinweis : (i ? i->hinweis : std::nullopt);
    if (!text) return nullptr;
    auto* h = sSeitenText(qt(*text), 10, QFont::Normal, 0.45, true);
    h->setObjectName(QStringLiteral("hinweis"));
    return h;
}

// Differs from modulKarte() in its own head, the explanations and, once installed, the choice
// between the two modules.
void KISeite::hochwertigKarte(QVBoxLayout* l) {
    const SKIModul m = SKIModul::hochwertig;
    const bool bereit = ki_.bereit(m);
    auto* karte = new Karte;
    karte->setObjectName(QStringLiteral("modul:hochwertig"));

    auto* bild = new QLabel;
    bild->setObjectName(QStringLiteral("zederSymbol"));
    const QString symbol =
        bereit ? QStringLiteral("checkmark.seal.fill") : QStringLiteral("waveform.badge.mic");
    bild->setProperty("symbol", symbol);
    // The installed state draws the seal in plain green, the other state uses the branded symbol;
    // both have the same size, so the head does not shift after an installation.
    bild->setPixmap(
        QPixmap::fromImage(bereit ? sSymbolBild(symbol, 24, QColor(52, 199, 89)) : sSymbolMarke(symbol, 24)));
    auto* titel = sSeitenText(tt("Hochwertige Stimme (größer, sauberer)"), 15, QFont::Bold);
    titel->setObjectName(QStringLiteral("zederTitel"));
    auto* unter = sSeitenText(bereit ? mitWert(tt("Installiert, belegt %@ auf diesem Rechner."),
                                               SoundKI::groesseText(ki_.belegt(m)))
                                     : tt("Nicht installiert (optional, wird nur bei Bedarf geladen)."),
                              12, QFont::Normal, 0.65, true);
    unter->setObjectName(QStringLiteral("zederUntertitel"));
    kartenKopf(*karte, bild, titel, unter);
    karte->dazu(
        sSeitenText(tt("Eine zweite, größere KI nur für die Stimme. „Nur Stimme“, „Stimme weg "
                       "(Karaoke)“ und „Stimme im Hall“ klingen damit deutlich sauberer: In unseren "
                       "Messungen blieb weniger Rest der anderen Instrumente in der Stimme und weniger "
                       "Stimme in der Begleitung."),
                    12, QFont::Normal, 0.8, true));
    karte->dazu(sSeitenText(
        mitWert(
            tt("Gut zu wissen: Sie trennt nur Stimme und Begleitung. Die Pads „Beat-Pause“ und „Nur "
               "Schlagzeug“ brauchen die Standard-KI und sind gesperrt, solange diese hier benutzt wird. Sie "
               "braucht mehr Speicher (etwa %@ Arbeitsspeicher) und mehr Rechenleistung – bei einem "
               "schwachen Rechner schaltet Kalvero selbst auf eine sparsamere Einstellung. Der Ton kommt "
               "etwa 2 Sekunden später. Auch diese KI trennt nicht zu 100 Prozent; hörbare Reste bleiben "
               "möglich."),
            qt(std::string(SoundKI::zederSpeicherText))),
        12, QFont::Normal, 0.6, true));
    // Status and buttons come after the explanations here, so the user reads about memory use and
    // delay before reaching the download.
    if (auto* a = anzeige(m)) karte->dazu(a);
    karte->dazu(knopfReihe(m));

    if (bereit) {
        QString stand;
        // A choice makes sense only when both modules are ready. With hochwertig alone there is no
        // switch, and the line below gives the reason.
        if (ki_.bereit(SKIModul::standard)) {
            // The binding reads and writes the manager directly, so the switch holds no second
            // copy of the setting that could drift from it.
            auto* schalter =
                new SSchalter(SBindung<bool>{[this] { return ki_.hochwertigBenutzen(); },
                                             [this](const bool& an) { ki_.setzeHochwertigBenutzen(an); }},
                              tt("Hochwertige Stimme benutzen"));
            schalter->setObjectName(QStringLiteral("benutzen"));
            karte->dazu(schalter);
            // Asks aktiv() and not the switch's setting, so the line names the module in use and
            // not merely the wish.
            stand =
                tt(ki_.aktiv() == SKIModul::hochwertig ? "Das DJ-Pult benutzt jetzt die Hochwertige Stimme."
                                                       : "Das DJ-Pult benutzt jetzt die Standard-KI.");
        } else {
            stand = tt("Es ist nur die Hochwertige Stimme installiert, deshalb wird sie benutzt.");
        }
        auto* t = sSeitenText(stand, 11, QFont::Normal, 0.6, true);
        t->setObjectName(QStringLiteral("zederStand"));
        karte->dazu(t);
    }
    if (auto* h = hinweis(m)) karte->dazu(h);
    l->addWidget(karte);
}

// A button built before the manager became busy can still be enabled, so a click during a running
// job is dropped here.
void KISeite::laden(SKIModul m) {
    if (ki_.beschaeftigt()) return;
    ki_.installieren(m);
}

void KISeite::entfernenFragen(SKIModul m) {
    // Recorded before the question opens, because a modal dialog runs its own event loop and other
    // code of the page can run while it waits.
    entfernenFrage_ = m;
    const bool hoch = m == SKIModul::hochwertig;
    // The environment may supply its own question; the message box is used otherwise. The
    // conditional yields a temporary, which the const reference keeps alive to the end of the
    // function, so the callable stays valid during the dialog.
    const auto& frage = umgebung().bestaetigen ? umgebung().bestaetigen : standardFrage;
    const bool ja =
        frage(window(), tt(hoch ? "Hochwertige Stimme wirklich entfernen?" : "KI-Modul wirklich entfernen?"),
              tt("Das Modul wird gelöscht und der Speicher frei. Du kannst es jederzeit wieder laden. "
                 "Deine Einstellungen bleiben."),
              tt("Abbrechen"), tt(hoch ? "Hochwertige Stimme entfernen" : "KI entfernen"));
    // Any answer, or closing the question, leaves nothing pending.
    entfernenFrage_.reset();
    // Removal starts only after the pending mark is cleared, so changes it reports do not meet an
    // open question. The call after it also runs on a refusal, so the page is brought up to date
    // either way.
    if (ja) ki_.entfernen(m);
    vormerken();
}
