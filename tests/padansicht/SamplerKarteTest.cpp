/*
 * Tests the pads card as a whole: colours and payload strings as plain functions, then bank
 * paging, playing, switching off, drops, and the menus on a built card. The card and the test
 * share the sampler of a PadUmfeld, so tests change the sampler directly and expect the card to
 * follow without a refresh call. Waveforms arrive later through the event loop, which
 * wellenAbwarten waits for. Many tests use bank 31, whose drum sounds play without the phrase
 * recordings that the test folder lacks.
 */
#include "PadTestHilfe.h"

#include "main/padansicht/EigenerSpruchBlatt.h"
#include "main/padansicht/PadFlaeche.h"
#include "main/padansicht/SamplerBibliothek.h"
#include "main/panel/SSchalter.h"
#include "main/sampler/SSampleKatalog.h"
#include "main/sampler/SSprache.h"

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <fstream>
#include <set>

namespace {

// Counts separators that carry a title; a bare dividing line does not count.
int abschnitte(const QMenu& m) {
    int n = 0;
    for (QAction* a : m.actions())
        n += a->isSeparator() && !a->text().isEmpty();
    return n;
}

// Keeps the order of the menu and drops the separators, so that in the bank menu an index into the
// result equals the bank number.
std::vector<QAction*> eintraege(const QMenu& m) {
    std::vector<QAction*> r;
    for (QAction* a : m.actions())
        if (!a->isSeparator()) r.push_back(a);
    return r;
}

// Compares the whole label, including a shortcut in brackets, and yields null when no entry
// matches.
QAction* eintrag(const QMenu& m, const QString& text) {
    for (QAction* a : m.actions())
        if (a->text() == text) return a;
    return nullptr;
}

// The caller owns the data and has to keep it alive while the drag events that point to it are
// delivered.
std::unique_ptr<QMimeData> text(const QString& t) {
    auto d = std::make_unique<QMimeData>();
    d->setText(t);
    return d;
}

void maus(QWidget& w, QEvent::Type art, QPointF wo, Qt::MouseButtons knoepfe) {
    QMouseEvent e(art, wo, w.mapToGlobal(wo), art == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  knoepfe, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

// The drop as Qt delivers it to the tile; true when it was taken.
// The drag arrives over the tile and is dropped there, as Qt delivers it.
void wellenAbwarten(SamplerKarte& k) {
    // Waveforms are delivered through the event loop. The limit of 200 rounds turns a missing one
    // into a failure instead of an endless wait.
    for (int i = 0; i < 200 && k.wellenAusstehend(); ++i)
        QApplication::processEvents();
    ASSERT_FALSE(k.wellenAusstehend());
}

bool fallenLassen(PadFlaeche& p, const QMimeData& d) {
    // A drop is only sent when the tile accepted the enter event, as a refused drag never leads to
    // a drop in Qt. False can thus mean a refusal at either step.
    QDragEnterEvent rein(QPoint(10, 10), Qt::CopyAction, &d, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&p, &rein);
    if (!rein.isAccepted()) return false;
    QDropEvent e(QPointF(10, 10), Qt::CopyAction, &d, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&p, &e);
    return e.isAccepted();
}
// A temporary from text() lives until the end of the calling expression, long enough for both
// events.
bool fallenLassen(PadFlaeche& p, const std::unique_ptr<QMimeData>& d) {
    return fallenLassen(p, *d);
}

TEST(SamplerKarte, Farben) {
    struct Fall {
        const char* kategorie;
        float r, g, b;
    };
    // Names are matched exactly: "drums" in small letters and an empty name both fall back to the
    // neutral blue that an unknown category gets.
    const Fall faelle[] = {
        {"Stimme", 1.0f, 0.38f, 0.72f}, {"Sirene", 1.0f, 0.38f, 0.36f}, {"Horn", 1.0f, 0.6f, 0.28f},
        {"Laser", 0.3f, 0.82f, 1.0f},   {"Riser", 0.38f, 0.58f, 1.0f},  {"Effekt", 0.7f, 0.48f, 1.0f},
        {"Wucht", 1.0f, 0.74f, 0.28f},  {"Drums", 1.0f, 0.86f, 0.34f},  {"Bass", 0.4f, 0.9f, 0.72f},
        {"Stab", 0.52f, 0.95f, 0.4f},   {"Eigene", 1.0f, 0.98f, 0.8f},  {"drums", 0.6f, 0.7f, 1.0f},
        {"", 0.6f, 0.7f, 1.0f},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(SamplerKarte::farbe(f.kategorie), QColor::fromRgbF(f.r, f.g, f.b)) << f.kategorie;

    struct PadFall {
        const char* kategorie;
        int nr;
        QColor farbe;
    };
    // Spoken and own sounds take the colour of the pad's row of five: pad 12 is in row 12 / 5 = 2
    // and pad 19 in row 3. Numbers outside 0 to 24 are held at the nearest row, so 25 looks like
    // 24 and -3 like 0. The other categories keep their own colour on whatever pad they lie.
    const PadFall pads[] = {
        {"Stimme", 0, QColor::fromRgbF(0.72f, 0.52f, 1.0f)},
        {"Stimme", 4, QColor::fromRgbF(0.72f, 0.52f, 1.0f)},
        {"Eigene", 5, QColor::fromRgbF(0.4f, 0.62f, 1.0f)},
        {"Stimme", 12, QColor::fromRgbF(0.42f, 0.9f, 0.72f)},
        {"Eigene", 19, QColor::fromRgbF(1.0f, 0.86f, 0.36f)},
        {"Stimme", 24, QColor::fromRgbF(1.0f, 0.5f, 0.36f)},
        {"Stimme", 25, QColor::fromRgbF(1.0f, 0.5f, 0.36f)},
        {"Stimme", -3, QColor::fromRgbF(0.72f, 0.52f, 1.0f)},
        {"Drums", 12, SamplerKarte::farbe("Drums")},
        {"Gibts", 3, QColor::fromRgbF(0.6f, 0.7f, 1.0f)},
    };
    for (const PadFall& f : pads)
        EXPECT_EQ(SamplerKarte::padFarbe(f.kategorie, f.nr), f.farbe) << f.kategorie << " " << f.nr;
}

TEST(SamplerKarte, LautstaerkeText) {
    // The percentage is cut, not rounded: 0.995 is 99.5 percent and reads "99 %", and 0.005 reads
    // "0 %".
    const std::pair<float, const char*> faelle[] = {
        {0.8f, "80 %"}, {0.995f, "99 %"}, {0.005f, "0 %"}, {1.0f, "100 %"}, {0.0f, "0 %"}};
    for (const auto& [v, t] : faelle)
        EXPECT_EQ(SamplerKarte::lautstaerkeText(v), QString::fromUtf8(t)) << v;
}

TEST(SamplerKarte, Nutzlasten) {
    // The whole rest after the prefix has to be a number, so a blank or a trailing letter refuses
    // it, and the prefix is case sensitive. A negative number passes, which means that this
    // function does not check the range of the catalogue.
    const std::pair<const char*, std::optional<long long>> sounds[] = {
        {"kalvero-sound:12", 12},
        {"kalvero-sound:761", 761},
        {"kalvero-sound:", std::nullopt},
        {"kalvero-sound:x", std::nullopt},
        {"kalvero-sound:12a", std::nullopt},
        {"kalvero-sound: 12", std::nullopt},
        {"kalvero-sound:-4", -4},
        {"KALVERO-SOUND:12", std::nullopt},
        {"kalvero-datei:12", std::nullopt},
    };
    for (const auto& [t, n] : sounds)
        EXPECT_EQ(SamplerKarte::katalogAusNutzlast(t), n) << t;
    EXPECT_EQ(SamplerKarte::soundNutzlast(761), "kalvero-sound:761");

    using Teile = std::optional<std::pair<QString, std::optional<QString>>>;
    // Leading bars are skipped, the next bar ends the file name, and all that follows is the
    // display name. So "||abc.caf|Hallo · Nova|x" gives abc.caf and "Hallo · Nova|x", with the
    // later bar kept. An empty display name counts as none, an empty file name refuses the
    // payload.
    const std::pair<const char*, Teile> dateien[] = {
        {"kalvero-datei:abc.caf|Hallo", std::make_pair(QString("abc.caf"), std::optional<QString>("Hallo"))},
        {"kalvero-datei:abc.caf", std::make_pair(QString("abc.caf"), std::optional<QString>())},
        {"kalvero-datei:abc.caf|", std::make_pair(QString("abc.caf"), std::optional<QString>())},
        {"kalvero-datei:||abc.caf|Hallo · Nova|x",
         std::make_pair(QString("abc.caf"), std::optional<QString>("Hallo · Nova|x"))},
        {"kalvero-datei:", std::nullopt},
        {"kalvero-datei:|", std::nullopt},
        {"kalvero-datei:|||", std::nullopt},
        {"kalvero-sound:1", std::nullopt},
    };
    for (const auto& [t, teile] : dateien)
        EXPECT_EQ(SamplerKarte::dateiAusNutzlast(QString::fromUtf8(t)), teile) << t;
    EXPECT_EQ(SamplerKarte::dateiNutzlast("a_1.caf", "Hallo · Echo"),
              QString::fromUtf8("kalvero-datei:a_1.caf|Hallo · Echo"));
}

TEST(SamplerKarte, ErsterStart) {
    PadUmfeld u;
    SamplerKarte k(u.karte());
    k.show();
    EXPECT_FALSE(k.zu());
    EXPECT_TRUE(k.padsAn());
    EXPECT_TRUE(k.bibliothek()->offen());
    EXPECT_TRUE(k.rumpf()->isVisible());
    EXPECT_EQ(k.bankText(), QString::fromUtf8("1 · Onyx (EN) 1"));
    EXPECT_TRUE(u.s->imBetrieb());
    // The missing phrase recordings are not reported at the start; the message comes when such a
    // pad is pressed.
    EXPECT_FALSE(k.meldung());
    // The volume row shows the default 80 %.
    EXPECT_EQ(SamplerKarte::lautstaerkeText(u.s->lautstaerke()), "80 %");
    // Bank 0 consists of spoken phrases, so the colours follow the rows of the pads.
    for (int nr = 0; nr < 25; ++nr) {
        const auto& d = k.pad(nr)->daten();
        EXPECT_EQ(d.nummer, nr);
        EXPECT_EQ(d.name, qs(u.s->name(nr)));
        EXPECT_EQ(d.farbe, SamplerKarte::padFarbe("Stimme", nr));
        EXPECT_FALSE(d.leer);
        EXPECT_FALSE(d.bereit); // no phrase recordings in the test folder
    }
    rendere(k, "karte-erster-start");
}

TEST(SamplerKarte, BankKnoepfeUndMenue) {
    PadUmfeld u;
    SamplerKarte k(u.karte());
    QMenu m;
    k.bankMenue(m);
    EXPECT_EQ(abschnitte(m), 16);
    const auto e = eintraege(m);
    // Two banks for each of the 15 speakers and three banks of effects make 33.
    ASSERT_EQ(e.size(), 33u);
    EXPECT_EQ(e[0]->text(), QString::fromUtf8("1–25"));
    EXPECT_EQ(e[1]->text(), QString::fromUtf8("26–50"));
    EXPECT_EQ(e[30]->text(), "DJ-Effekte");
    // A menu reads a lone "&" as the mark of a shortcut letter.
    EXPECT_EQ(e[32]->text(), "Bass && Stabs");
    int mitHaken = 0;
    for (QAction* a : e)
        mitHaken += !a->icon().isNull();
    // Exactly one entry has an icon, the mark at the current bank.
    EXPECT_EQ(mitHaken, 1);
    EXPECT_FALSE(e[0]->icon().isNull());
    const auto sektionen = m.actions();
    EXPECT_EQ(sektionen[0]->text(), QString::fromUtf8("Onyx – männlich (EN)"));

    e[25]->trigger(); // Seraphina 26–50 is bank 12 × 2 + 1
    EXPECT_EQ(u.s->bank(), 25);
    // The label counts from 1, so bank 25 reads 26, and the 2 at the end is the second half of
    // this speaker's phrases.
    EXPECT_EQ(k.bankText(), QString::fromUtf8("26 · Seraphina (DE) 2"));

    u.s->waehleBank(30);
    EXPECT_EQ(k.bankText(), QString::fromUtf8("31 · DJ-Effekte"));
    u.s->waehleBank(0);
    // The arrows wrap around: back from bank 0 to 32, on from 32 to 0.
    auto* zurueck = k.findChildren<SKapsel*>().at(0);
    ASSERT_TRUE(zurueck);
    // The paging arrows are found by their fixed size of 26 × 26 and their lack of text; the first
    // one found pages back.
    for (SKapsel* knopf : k.findChildren<SKapsel*>())
        if (knopf->text().isEmpty() && knopf->stil().feste == QSize(26, 26)) {
            zurueck = knopf;
            break;
        }
    zurueck->tippe();
    EXPECT_EQ(u.s->bank(), 32);
    // Outside a menu the name is drawn as it stands, so the "&" is not doubled here.
    EXPECT_EQ(k.bankText(), QString::fromUtf8("33 · Bass & Stabs"));
    std::vector<SKapsel*> pfeile;
    for (SKapsel* knopf : k.findChildren<SKapsel*>())
        if (knopf->stil().feste == QSize(26, 26)) pfeile.push_back(knopf);
    ASSERT_EQ(pfeile.size(), 2u);
    // The second button of this size pages forward, from the last bank 32 to 0.
    pfeile[1]->tippe();
    EXPECT_EQ(u.s->bank(), 0);
}

// The bank name's width changes from bank to bank; the paging arrow beside
// it stays where it is, so clicking on it again pages on.
TEST(SamplerKarte, BankPfeileBleibenStehen) {
    PadUmfeld u;
    SamplerKarte k(u.karte());
    // Wide enough to give the bank name room to change its width, which is what could push the
    // arrow aside.
    k.resize(560, 700);
    k.show();
    std::vector<SKapsel*> pfeile;
    for (SKapsel* knopf : k.findChildren<SKapsel*>())
        if (knopf->stil().feste == QSize(26, 26)) pfeile.push_back(knopf);
    ASSERT_EQ(pfeile.size(), 2u);
    std::set<int> lagen;
    // Goes through all banks, so that the shortest and the longest name both occur.
    for (int b = 0; b < SSampleKatalog::bankAnzahl(); ++b) {
        u.s->waehleBank(b);
        // Layout requests are posted events, so a few rounds let the new name take its space
        // before the position is read.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        lagen.insert(pfeile[1]->mapTo(&k, QPoint(0, 0)).x());
    }
    // The set keeps different x positions only; one element means that the arrow stood still for
    // each bank.
    EXPECT_EQ(lagen.size(), 1u);
    // Within the card.
    EXPECT_LE(*lagen.begin() + 26, k.width());
}

// Pads are played from the keyboard as every control is: Tab reaches a
// pad, Space holds it as a press does, Return taps it.
TEST(SamplerKarte, PadsMitDerTastatur) {
    PadUmfeld u;
    u.s->waehleBank(31);
    // In hold mode the sound ends with the release, which makes press and release visible in the
    // number of voices.
    u.s->setzeModus(0, SoundSampler::Modus::halten);
    SamplerKarte k(u.karte());
    k.show();
    PadFlaeche& p = *k.pad(0);
    EXPECT_TRUE(p.focusPolicy() & Qt::TabFocus);
    p.setFocus(Qt::TabFocusReason);
    QKeyEvent runter(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(&p, &runter);
    EXPECT_TRUE(p.unten());
    EXPECT_EQ(u.s->laufendeStimmen(), 1);
    // The last argument marks the event as an automatic repeat, as a key held down produces them.
    QKeyEvent wieder(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(&p, &wieder);
    EXPECT_EQ(u.s->laufendeStimmen(), 1) << "a repeated key is the same press";
    QKeyEvent hoch(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(&p, &hoch);
    EXPECT_FALSE(p.unten());
    EXPECT_EQ(u.s->laufendeStimmen(), 0) << "hold mode: letting go stops it";

    PadFlaeche& einmal = *k.pad(1);
    einmal.setFocus(Qt::TabFocusReason);
    // Return presses and releases within the one event, so the pad is up again at once. Pad 1 is
    // not in hold mode, so its sound goes on.
    QKeyEvent eingabe(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&einmal, &eingabe);
    EXPECT_FALSE(einmal.unten());
    EXPECT_EQ(u.s->laufendeStimmen(), 1);
    rendere(k, "karte-pad-fokus");
}

// A key without a character shows its name, not the stored key code.
TEST(SamplerKarte, TasteZeigtIhrenNamen) {
    PadUmfeld u;
    // The stored text is only the fallback built from the key code. The card looks up the code
    // instead: 100 is shown as F8, and 101 with the modifier bit 0x100 as ⌘F9.
    u.s->setzeTaste(0, TastenKuerzel{100, 0, "Taste 100"});
    u.s->setzeTaste(1, TastenKuerzel{101, 0x100, "Taste 101"});
    SamplerKarte k(u.karte());
    EXPECT_EQ(k.pad(0)->daten().taste, QStringLiteral("F8"));
    EXPECT_EQ(k.pad(1)->daten().taste, QString::fromUtf8("⌘F9"));
}

TEST(SamplerKarte, PadsAusschalten) {
    PadUmfeld u;
    SamplerKarte k(u.karte());
    k.show();
    u.s->waehleBank(31);
    k.pad(0)->druecken();
    EXPECT_EQ(u.s->laufendeStimmen(), 1);
    k.setzePadsAn(false);
    EXPECT_FALSE(k.padsAn());
    EXPECT_FALSE(u.s->imBetrieb());
    // Switching off also silences what is already sounding, not just later presses.
    EXPECT_EQ(u.s->laufendeStimmen(), 0);
    EXPECT_FALSE(k.feld()->isEnabled());
    auto* blass = qobject_cast<QGraphicsOpacityEffect*>(k.feld()->graphicsEffect());
    ASSERT_TRUE(blass);
    EXPECT_DOUBLE_EQ(blass->opacity(), 0.45);
    // Waits so that the picture shows the pads with their waveforms.
    wellenAbwarten(k);
    rendere(k, "karte-aus");
    // The state survives a new card and is applied when it comes on screen.
    SamplerKarte zweite(u.karte());
    zweite.show();
    // The second card reads the switch from the same settings; nothing was called on it except
    // show.
    EXPECT_FALSE(zweite.feld()->isEnabled());
    EXPECT_FALSE(u.s->imBetrieb());
    zweite.setzePadsAn(true);
    EXPECT_TRUE(u.s->imBetrieb());
    EXPECT_TRUE(zweite.feld()->isEnabled());
    // The effect is removed when the pads come back, not left in place at full opacity.
    EXPECT_FALSE(zweite.feld()->graphicsEffect());
}

TEST(SamplerKarte, EingeklapptNurImPanel) {
    PadUmfeld u;
    SamplerKarte k(u.karte());
    k.show();
    k.setzeZu(true);
    EXPECT_FALSE(k.rumpf()->isVisible());
    rendere(k, "karte-eingeklappt");

    SamplerKarte fenster(u.karte());
    // Marks the card as standing in its own window, where collapsing must not hide the body.
    fenster.setzeImFenster(true);
    fenster.show();
    EXPECT_TRUE(fenster.rumpf()->isVisible());
    // Opened first, so that the call after it is a real change whatever state the card started
    // with.
    fenster.setzeZu(false);
    fenster.setzeZu(true);
    EXPECT_TRUE(fenster.rumpf()->isVisible());
    // The detach button speaks of where the card is and asks the shell to move it.
    auto* knopf = dynamic_cast<SKapsel*>(fenster.auslagernKnopf());
    ASSERT_TRUE(knopf);
    EXPECT_EQ(knopf->text(), QString::fromUtf8("Zurück ins Menü"));
    knopf->tippe();
    dynamic_cast<SKapsel*>(k.auslagernKnopf())->tippe();
    // The card in the window asks to go back with false, the one in the panel asks to be moved out
    // with true, in the order of the two taps.
    EXPECT_EQ(u.auslagern, (std::vector<bool>{false, true}));
    EXPECT_EQ(dynamic_cast<SKapsel*>(k.auslagernKnopf())->text(), "Auf den Schreibtisch");
}

TEST(SamplerKarte, PadZeigtModusTasteUndLeuchten) {
    PadUmfeld u;
    u.s->waehleBank(31);
    SamplerKarte k(u.karte());
    k.show();
    // These changes go to the sampler after the card is on screen, so the checks below also show
    // that the card follows it.
    u.s->setzeModus(1, SoundSampler::Modus::schleife);
    u.s->setzeModus(2, SoundSampler::Modus::halten);
    u.s->setzeTaste(3, TastenKuerzel{40, 0x300, "K"});
    u.s->leeren(4);
    k.pad(0)->druecken();
    // The waveforms are still under way at this point; reading p0.welle before the wait would be
    // too early.
    EXPECT_TRUE(k.wellenAusstehend());
    wellenAbwarten(k);
    const auto& p0 = k.pad(0)->daten();
    EXPECT_TRUE(p0.leuchtet);
    EXPECT_TRUE(p0.bereit);
    EXPECT_EQ(p0.welle.size(), 24u);
    EXPECT_EQ(p0.farbe, SamplerKarte::farbe(qs(u.s->kategorie(0))));
    // The loop and hold modes have a symbol; playing once is the normal case and has an empty one.
    EXPECT_EQ(PadFlaeche::modusSymbol(k.pad(1)->daten().modus), "repeat");
    EXPECT_EQ(PadFlaeche::modusSymbol(k.pad(2)->daten().modus), "hand.tap.fill");
    EXPECT_EQ(PadFlaeche::modusSymbol(k.pad(0)->daten().modus), "");
    EXPECT_EQ(k.pad(3)->daten().taste, QString::fromUtf8("⇧⌘K"));
    EXPECT_FALSE(k.pad(0)->daten().taste);
    const auto& leer = k.pad(4)->daten();
    EXPECT_TRUE(leer.leer);
    EXPECT_TRUE(leer.welle.empty());
    EXPECT_FALSE(k.pad(4)->hell());
    // Exact values can be compared because the test program lets animations reach their end at
    // once.
    EXPECT_DOUBLE_EQ(k.pad(0)->licht(), 1.0);
    EXPECT_DOUBLE_EQ(k.pad(1)->licht(), 0.0);
    rendere(k, "karte-drums");
    // A new sound on a pad gets its own waveform.
    const auto alteWelle = k.pad(5)->daten().welle;
    // Compared with the sampler's own waveform and with the earlier copy, since an outdated one
    // would otherwise go unnoticed.
    u.s->setzeKatalog(5, 820);
    wellenAbwarten(k);
    EXPECT_EQ(k.pad(5)->daten().welle, u.s->welle(5));
    EXPECT_NE(k.pad(5)->daten().welle, alteWelle);
    u.s->alleStoppen();
    EXPECT_FALSE(k.pad(0)->daten().leuchtet);
    EXPECT_DOUBLE_EQ(k.pad(0)->licht(), 0.0);
}

TEST(SamplerKarte, DruckenUndLoslassen) {
    PadUmfeld u;
    u.s->waehleBank(31);
    u.s->setzeModus(0, SoundSampler::Modus::halten);
    SamplerKarte k(u.karte());
    k.show();
    PadFlaeche& p = *k.pad(0);
    // Fixes the tile's size, so that (40, 30) lies inside it and (300, 300) well outside.
    p.resize(60, 75);
    // Press, drag across and out of the tile, release far away: one press, one release.
    maus(p, QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton);
    EXPECT_TRUE(p.unten());
    EXPECT_TRUE(p.hell());
    maus(p, QEvent::MouseMove, {40, 30}, Qt::LeftButton);
    maus(p, QEvent::MouseMove, {300, 300}, Qt::LeftButton);
    // Moving across the tile and leaving it neither starts the sound again nor ends it.
    EXPECT_EQ(u.s->laufendeStimmen(), 1);
    // Delivered to the pad although the pointer is outside, because Qt keeps sending mouse events
    // to the widget that took the press.
    maus(p, QEvent::MouseButtonRelease, {300, 300}, Qt::NoButton);
    EXPECT_FALSE(p.unten());
    EXPECT_EQ(u.s->laufendeStimmen(), 0); // hold mode: the release stops it

    // An empty pad opens the file dialog instead of playing.
    u.s->leeren(7);
    // The answer of the dialog is fixed before the press, and the file is written before the pad
    // loads it.
    u.gewaehlt = u.basis / "ton.wav";
    tonDatei(*u.gewaehlt, 0.5);
    maus(*k.pad(7), QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    maus(*k.pad(7), QEvent::MouseButtonRelease, {10, 10}, Qt::NoButton);
    // Press and release together open the dialog once. The pad then takes the file name without
    // its extension as its name.
    EXPECT_EQ(u.dialoge, 1);
    EXPECT_FALSE(u.s->istLeer(7));
    EXPECT_EQ(u.s->name(7), "ton");
    EXPECT_EQ(u.s->kategorie(7), "Eigene");
    EXPECT_FALSE(k.meldung());

    // A pad whose spoken phrase is missing stays silent and says why.
    u.s->waehleBank(0);
    ASSERT_FALSE(k.pad(3)->daten().bereit);
    k.pad(3)->druecken();
    EXPECT_EQ(u.s->laufendeStimmen(), 0);
    // A pad without its recording is not an empty pad, so the count stays at 1 and no second
    // dialog opens.
    EXPECT_EQ(u.dialoge, 1);
    ASSERT_TRUE(k.meldung());
    // The message names the folder in which the recordings are expected.
    EXPECT_TRUE(k.meldung()->contains(QString::fromStdString(SSprache::ordner().string())))
        << k.meldung()->toStdString();
    EXPECT_TRUE(k.meldung()->contains(QStringLiteral("kalvero_sprueche")));
    rendere(k, "karte-sprueche-fehlen");
}

TEST(SamplerKarte, AblegenAusDerBibliothek) {
    PadUmfeld u;
    SamplerKarte k(u.karte());
    k.show();
    PadFlaeche& p = *k.pad(5);
    EXPECT_TRUE(fallenLassen(p, text("kalvero-sound:761")));
    EXPECT_EQ(u.s->einstellung(5).katalogNr, 761);
    EXPECT_EQ(u.s->laufendeStimmen(), 1); // the preview
    EXPECT_EQ(k.pad(5)->daten().name, qs(SSampleKatalog::alle()[761].name));

    // These texts are refused as if they were foreign to the card: no change and no message. A
    // file payload has to be a bare name in the phrase folder. The one with "../../" would lead
    // from Pads/EigeneSprueche up to the options file of the test folder, and the other is an
    // absolute path.
    for (const char* nein :
         {"kalvero-sound:", "kalvero-sound:x", "irgendwas", "kalvero-datei:", "kalvero-datei:|",
          "kalvero-datei:../../optionen.json|Weg", "kalvero-datei:/etc/hostname"}) {
        // A copy of all pad settings, so that a change on a pad other than the target would show
        // as well.
        const auto vorher = u.s->einstellungen();
        EXPECT_FALSE(fallenLassen(p, text(nein))) << nein;
        EXPECT_EQ(u.s->einstellungen(), vorher) << nein;
        EXPECT_FALSE(k.meldung()) << nein;
    }

    // An own phrase file by name, with and without a display name.
    const fs::path ordner = u.eigene->eigenerOrdner();
    // Written as WAV and then renamed, so the content does not match the extension; the pads must
    // load it all the same.
    tonDatei(ordner / "abc.caf.wav", 0.4);
    fs::rename(ordner / "abc.caf.wav", ordner / "abc.caf");
    EXPECT_TRUE(fallenLassen(*k.pad(6), text(QString::fromUtf8("kalvero-datei:abc.caf|Hallo · Nova"))));
    EXPECT_EQ(u.s->name(6), "Hallo · Nova");
    EXPECT_TRUE(fallenLassen(*k.pad(8), text("kalvero-datei:abc.caf")));
    // Without a display name the file name minus its extension is used.
    EXPECT_EQ(u.s->name(8), "abc");
    EXPECT_FALSE(k.meldung());

    // A missing file: refused, with the sampler's message in orange.
    EXPECT_FALSE(fallenLassen(*k.pad(9), text("kalvero-datei:fehlt.caf|X")));
    // Unlike the refused texts above, this payload is well formed and only its file is missing, so
    // the user is told.
    ASSERT_TRUE(k.meldung());
    EXPECT_EQ(*k.meldung(), "Die Datei ist keine lesbare Audiodatei oder länger als 30 Sekunden.");
    EXPECT_TRUE(k.meldungsZeile()->isVisibleTo(&k));
    wellenAbwarten(k);
    rendere(k, "karte-meldung");
    // The next good placement clears it.
    EXPECT_TRUE(fallenLassen(*k.pad(9), text("kalvero-datei:abc.caf")));
    EXPECT_FALSE(k.meldung());
    EXPECT_FALSE(k.meldungsZeile()->isVisibleTo(&k));
}

TEST(SamplerKarte, AblegenVonDateien) {
    PadUmfeld u;
    SamplerKarte k(u.karte());
    k.show();
    tonDatei(u.basis / "eins.wav", 0.3);
    tonDatei(u.basis / "zwei.wav", 0.3);
    // One second over the limit of 30; the low rate keeps the file small.
    tonDatei(u.basis / "lang.wav", 31, 8000);
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the drop.
    std::ofstream(u.basis / "text.txt") << "kein Ton";

    QMimeData drei;
    // Of several files the first is placed and the rest are ignored, including the unreadable one
    // at the end.
    drei.setUrls({QUrl::fromLocalFile(qs((u.basis / "eins.wav").string())),
                  QUrl::fromLocalFile(qs((u.basis / "zwei.wav").string())),
                  QUrl::fromLocalFile(qs((u.basis / "text.txt").string()))});
    EXPECT_TRUE(fallenLassen(*k.pad(0), drei));
    EXPECT_EQ(u.s->name(0), "eins");
    EXPECT_TRUE(k.pad(0)->daten().bereit);

    struct Fall {
        QUrl url;
    };
    // Not audio, too long, and not a local file: each leads to the same refusal and the same
    // message.
    const Fall schlecht[] = {
        {QUrl::fromLocalFile(qs((u.basis / "text.txt").string()))},
        {QUrl::fromLocalFile(qs((u.basis / "lang.wav").string()))},
        {QUrl("https://example.org/ton.wav")},
    };
    for (const Fall& f : schlecht) {
        QMimeData d;
        d.setUrls({f.url});
        EXPECT_FALSE(fallenLassen(*k.pad(1), d)) << f.url.toString().toStdString();
        EXPECT_EQ(k.meldung(),
                  QString::fromUtf8("Die Datei ist keine lesbare Audiodatei oder länger als 30 Sekunden."));
        // The pad keeps its former sound; only a loaded file would have turned its category into
        // "Eigene".
        EXPECT_NE(u.s->kategorie(1), "Eigene");
    }
}

TEST(SamplerKarte, PadMenue) {
    PadUmfeld u;
    SamplerKarte k(u.karte());
    QMenu m;
    // Fills a menu without opening it, so the entries can be triggered directly and no card needs
    // to be on screen.
    k.padMenue(3, m);
    QStringList titel;
    for (QAction* a : m.actions())
        titel << (a->isSeparator() ? QStringLiteral("—") : a->text());
    EXPECT_EQ(titel, (QStringList{"Sound aus der Bibliothek", QString::fromUtf8("Eigene Datei laden …"), "—",
                                  "Modus", QString::fromUtf8("Taste belegen …"), "—", "Pad leeren",
                                  QString::fromUtf8("Pad zurücksetzen")}));

    QMenu* bib = m.actions()[0]->menu();
    ASSERT_TRUE(bib);
    // One submenu for each of the 33 banks, with the 25 sounds of the bank in it.
    ASSERT_EQ(bib->actions().size(), 33);
    EXPECT_EQ(bib->actions()[30]->text(), QString::fromUtf8("31 · DJ-Effekte"));
    QMenu* drums = bib->actions()[31]->menu();
    ASSERT_EQ(drums->actions().size(), 25);
    // Bank 31 starts at catalogue number 31 × 25 = 775.
    EXPECT_EQ(drums->actions()[0]->text(), qs(SSampleKatalog::alle()[775].name));
    drums->actions()[0]->trigger();
    EXPECT_EQ(u.s->einstellung(3).katalogNr, 775);
    EXPECT_EQ(u.s->laufendeStimmen(), 0); // no preview from the menu

    QMenu* modus = m.actions()[3]->menu();
    ASSERT_EQ(modus->actions().size(), 3);
    // The checked entry is the current mode: a pad starts with playing once, and the third entry
    // is holding.
    EXPECT_TRUE(modus->actions()[0]->isChecked());
    modus->actions()[2]->trigger();
    EXPECT_EQ(u.s->modus(3), SoundSampler::Modus::halten);

    // Key entries: record, then change and remove.
    u.taste = TastenKuerzel{40, 0x300, "K"};
    eintrag(m, QString::fromUtf8("Taste belegen …"))->trigger();
    EXPECT_EQ(u.s->einstellung(3).taste, u.taste);
    // The first menu was built while the pad had no key and keeps its old label, so a second one
    // is needed to see the entries for a bound key.
    QMenu mitTaste;
    k.padMenue(3, mitTaste);
    ASSERT_TRUE(eintrag(mitTaste, QString::fromUtf8("Taste ändern (⇧⌘K)")));
    u.taste.reset(); // a cancelled recording keeps the binding
    eintrag(mitTaste, QString::fromUtf8("Taste ändern (⇧⌘K)"))->trigger();
    EXPECT_TRUE(u.s->einstellung(3).taste);
    eintrag(mitTaste, "Taste entfernen")->trigger();
    EXPECT_FALSE(u.s->einstellung(3).taste);

    // Still the first menu: its entries act on pad 3 as it is now, not as it was when the menu was
    // built.
    eintrag(m, "Pad leeren")->trigger();
    EXPECT_TRUE(u.s->istLeer(3));
    EXPECT_TRUE(k.pad(3)->daten().leer);
    eintrag(m, QString::fromUtf8("Pad zurücksetzen"))->trigger();
    EXPECT_FALSE(u.s->istLeer(3));
    // The reset brings back the sound and also the mode, which had been set to hold above.
    EXPECT_EQ(u.s->modus(3), SoundSampler::Modus::einmal);
}

TEST(SamplerKarte, SchaufensterStartNurMitPadsSchalter) {
    struct Fall {
        bool demo;
        QStringList argumente;
        bool geleert;
    };
    // Both conditions are needed: the demo flag without --pads clears nothing, nor does --pads
    // without the demo flag.
    const Fall faelle[] = {
        {true, {"--pads"}, true}, {false, {"--pads"}, false}, {true, {}, false}, {true, {"--dj"}, false}};
    for (const Fall& f : faelle) {
        // Built anew in each round on an emptied folder, so pads cleared in the first case do not
        // carry over to the next.
        PadUmfeld u(f.demo);
        SamplerKarte k(u.karte(f.argumente, f.demo));
        k.show();
        for (int nr : {2, 13, 21})
            EXPECT_EQ(u.s->istLeer(nr), f.geleert) << f.demo << " " << f.argumente.join(' ').toStdString();
        // Pad 0 is a control: the showcase start empties chosen pads, not the whole bank.
        EXPECT_FALSE(u.s->istLeer(0));
        if (f.geleert) rendere(k, "karte-schaufenster");
    }
}

} // namespace
