/*
 * Builds the sound settings page and guards the step to a higher loudness level with a question.
 * The level lives in the central control object's store, while curve, limiter and buffer live in
 * the options. The pickers work with text keys, so numbers are turned into text for reading and
 * parsed back for writing. A picked level takes the way through the page's own method rather than
 * straight to the setter, since that is where the question is asked. The warning label follows the
 * stored level, not the tap.
 */
#include "main/einstellfenster/KlangSeite.h"

#include "main/einstellfenster/SEinstellUmgebung.h"
#include "main/einstellungen/SoundOptionen.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SSchalter.h"
#include "main/steuerung/VozurOrude.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <charconv>
#include <string>

// Splits off one sign, reads the digits as an unsigned amount and applies the sign at the end.
// This way the whole signed 64-bit range can be read, including its lowest value. "+512" gives
// 512, while "", "-" and "+-5" give none.
std::optional<std::int64_t> KlangSeite::ganzzahl(std::string_view text) {
    bool negativ = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negativ = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    std::uint64_t betrag = 0;
    const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), betrag);
    // The end must be reached, so "512x" or "5 " is refused instead of being read as 512 or 5.
    // Amounts beyond 64 bits arrive here as an error code.
    if (fehler != std::errc() || ende != text.data() + text.size()) return std::nullopt;
    // The negative side reaches one further: 9223372036854775808 is accepted with a minus sign and
    // refused without.
    const std::uint64_t grenze = std::uint64_t(INT64_MAX) + (negativ ? 1 : 0);
    if (betrag > grenze) return std::nullopt;
    // The lowest value is returned directly, because its amount does not fit into a positive
    // int64_t that could then be negated.
    if (negativ) return betrag == grenze ? INT64_MIN : -std::int64_t(betrag);
    return std::int64_t(betrag);
}

// Every level other than 2 gets the Mega text. Level 0 is never asked about, because the question
// comes only when raising.
QString KlangSeite::warnung(std::int64_t n) {
    return n == 2 ? tt("Achtung: ULTRA laut – Gehörschäden möglich!")
                  : tt("Achtung: MEGA laut – das wird richtig laut!");
}

QString KlangSeite::warnungInfo(std::int64_t n) {
    QString info = n == 2 ? tt("Ultra holt bei leiser Musik etwa 10 dB mehr Lautstärke heraus – das ist rund "
                               "dreimal so laut wie normal. ")
                          : tt("Mega holt bei leiser Musik etwa 6 dB mehr Lautstärke heraus – das ist rund "
                               "doppelt so laut wie normal. ");
    info +=
        tt("Dauerhaft laute Musik kann dein Gehör schädigen: ab etwa 85 dB(A) schon nach Stunden, bei noch "
           "mehr Pegel in Minuten – oft ohne dass du es sofort merkst. Fang mit leiser Systemlautstärke an, "
           "dreh langsam auf, mach Pausen und sei mit Kopfhörern besonders vorsichtig. Lautsprecher können "
           "bei Dauerbetrieb überlastet werden.");
    // Only level 2 promises the return to normal after an hour, so the sentence is added for that
    // level alone.
    if (n == 2)
        info += QStringLiteral("\n\n") +
                tt("Ultra schaltet sich zu deinem Schutz nach einer Stunde von selbst auf Normal zurück.");
    return info;
}

// The empty text for 0 and below doubles as the signal to hide the label. Values above 2 are
// treated like Ultra.
QString KlangSeite::hinweis(std::int64_t stufe) {
    if (stufe >= 2)
        return tt("ULTRA LAUT ist an – Ohren schützen! Schaltet sich nach einer Stunde von selbst zurück.");
    if (stufe == 1) return tt("MEGA LAUT ist an – Ohren schützen!");
    return {};
}

namespace {

bool standardBestaetigen(QWidget* eltern, const QString& nachricht, const QString& info,
                         const QString& abbrechen, const QString& weiter) {
    QMessageBox box(QMessageBox::Critical, QString(), nachricht, QMessageBox::NoButton, eltern);
    box.setInformativeText(info);
    QPushButton* nein = box.addButton(abbrechen, QMessageBox::RejectRole);
    QPushButton* ja = box.addButton(weiter, QMessageBox::AcceptRole);
    // Cancel is the default, so pressing Enter by reflex does not raise the level.
    box.setDefaultButton(nein);
    box.exec();
    // Compares the button itself, since the return value of exec() is not meaningful for custom
    // buttons. Closing the box or pressing Escape does not count as consent.
    return box.clickedButton() == ja;
}

} // namespace

void KlangSeite::stufeGewaehlt(std::int64_t n) {
    VozurOrude& regie = *umgebung().regie;
    const std::int64_t c = regie.speicher().lautStufe;
    // Going from 2 to 1 is applied without a question, going from 1 to 2 is not. Picking the
    // current level again also takes this branch.
    if (n <= c) {
        regie.setzeLautStufe(n);
        return;
    }
    // A function supplied through the environment takes the place of the message box, for instance
    // to answer without a dialog. Both take the same five arguments and return true only for going
    // ahead.
    const auto& frage = umgebung().bestaetigen ? umgebung().bestaetigen : standardBestaetigen;
    if (frage(window(), warnung(n), warnungInfo(n), tt("Abbrechen"), tt("Ich verstehe – einschalten")))
        regie.setzeLautStufe(n);
    // Reached after either answer, so also after a refusal, when the user has tapped a level that
    // was not stored.
    vormerken();
}

KlangSeite::KlangSeite(SEinstellUmgebung& u, QWidget* eltern) : SEinstellSeitenAnsicht(u, eltern) {
    SoundOptionen& o = *u.optionen;
    VozurOrude& regie = *u.regie;

    auto* karte1 = new Karte;
    auto* kopf = new SText(tt("Lautstärke-Stufe"), 15, QFont::Bold);
    kopf->setzeSymbol(QStringLiteral("speaker.wave.3.fill"), true);
    karte1->dazu(kopf);
    karte1->dazu(
        sSeitenText(tt("Holt mehr Lautstärke aus dem Rechner, als der Systemregler hergibt – für alle "
                       "Programme zugleich. Der Regler der Bühne zeigt dabei weiter 100 %; die Stufe "
                       "sitzt dahinter."),
                    11, QFont::Normal, 0.6, true));
    // A key that cannot be parsed counts as level 0, the quietest, so a bad key can never raise
    // the loudness.
    SBindung<std::string> stufe{[&regie] { return std::to_string(regie.speicher().lautStufe); },
                                [this](const std::string& k) { stufeGewaehlt(ganzzahl(k).value_or(0)); }};
    karte1->dazu(new Wahl({{"0", tt("Normal")}, {"1", tt("Mega laut")}, {"2", tt("Ultra laut")}}, stufe));
    auto* warn = new SText(QString(), 12, QFont::Bold, QColor(255, 149, 0));
    warn->setzeSymbol(QStringLiteral("exclamationmark.triangle.fill"));
    warn->setzeUmbruch(true);
    warn->setObjectName(QStringLiteral("stufenHinweis"));
    // Reads the stored level each time, so the label is also right when the level changes without
    // a tap here, such as when Ultra ends by itself.
    auto warnStand = [warn, &regie] {
        const QString t = hinweis(regie.speicher().lautStufe);
        warn->setzeText(t);
        warn->setVisible(!t.isEmpty());
    };
    // Run once by hand, because the label starts with an empty text and would otherwise wait for
    // the first change.
    warnStand();
    beiAenderung(warnStand, warn);
    karte1->dazu(warn);
    karte1->dazu(
        sSeitenText(tt("Gemessen im Prüfstand: Mega ≈ +6 dB, Ultra ≈ +10 dB lauter – bei unter 0,1 % "
                       "Verzerrung; nichts übersteuert. Sehr laut abgemischte Musik hat von Natur aus "
                       "wenig Reserve. Mit der Regel „Lautstärke begrenzen (Ohren-Schutz)“ kannst du zu "
                       "bestimmten Zeiten eine Obergrenze setzen."),
                    10, QFont::Normal, 0.45, true));
    spalte()->addWidget(karte1);

    auto* karte2 = new Karte;
    SBindung<std::string> kurve{[&o] { return o.kurve(); }, [&o](const std::string& k) { o.setzeKurve(k); }};
    SBindung<bool> begrenzer{[&o] { return o.begrenzerStandard(); },
                             [&o](const bool& an) { o.setzeBegrenzerStandard(an); }};
    // The same text conversion as for the level, but an unreadable key falls back to 512, the
    // value the picker calls normal.
    SBindung<std::string> puffer{[&o] { return std::to_string(o.puffer()); },
                                 [&o](const std::string& k) { o.setzePuffer(ganzzahl(k).value_or(512)); }};
    // These three write straight to the options without asking. According to the texts shown,
    // limiter default and buffer concern newly set up or newly started programs, so a change here
    // is not expected to alter one already running.
    karte2->zeilen(
        {sZeile(tt("Lautstärke-Kurve"),
                tt("Wie der Regler in Lautstärke übersetzt wird. „Fein“ regelt leise Pegel besonders genau – "
                   "gut "
                   "für Kopfhörer."),
                new Wahl({{"linear", tt("Linear")}, {"quadratisch", tt("Natürlich")}, {"fein", tt("Fein")}},
                         kurve)),
         sZeile(tt("Begrenzer für neu eingestellte Programme"),
                tt("Schützt vor Übersteuern und Knacken, besonders bei Turbo 2× bis 4×."),
                new SSchalter(begrenzer)),
         sZeile(tt("Verarbeitungs-Puffer"),
                tt("Klein = geringere Verzögerung, groß = stabiler bei hoher Last. Gilt für neu gestartete "
                   "Programme."),
                new Wahl({{"256", tt("256 schnell")}, {"512", tt("512 normal")}, {"1024", tt("1024 sicher")}},
                         puffer))});
    spalte()->addWidget(karte2);

    spalte()->addWidget(
        sSeitenText(tt("Hinweis: Alles Hörbare (Equalizer, Effekte, Turbo) stellst du je Programm "
                       "im Fenster ein: auf das Programm klicken und aufklappen."),
                    12, QFont::Normal, 0.55, true));
}
