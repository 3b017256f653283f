/*
 * Drives the announcement button and its name field with the speech hooks replaced by fakes. A tap
 * fetches a sentence, hands it to the clip maker and mixes the finished clip over the music. The
 * hooks belong to the class, not to one model, so they have to be cleared again at the end.
 */
#include "main/djwidgets/SDJAnsageKnopf.h"
#include "main/djwidgets/SDJKnopf.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/player/SPlayerTitel.h"
#include "tests/djwidgets/DJModellStand.h"
#include "tests/djwidgets/DJWidgetsTestHilfe.h"

#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace djtest;

TEST(SDJAnsageKnopf, KnopfSprichtUndFeldBindetDenDJNamen) {
    ModellStand s("ansageknopf");
    s.geraet("lautsprecher", "Lautsprecher");
    s.standard("lautsprecher");
    auto& m = *s.m;
    std::vector<std::string> gesprochen;
    SDJAnsagen a;
    a.spruchTexte = [](const std::string& dj, const std::optional<std::string>&,
                       const std::optional<std::string>&,
                       bool) { return std::vector<std::string>{"Hier ist " + dj}; };
    // Notes the sentence at once but delivers the clip, 4410 samples, from a zero timer. The
    // sentence can therefore be checked right after the tap, the voice only after the event loop
    // has turned.
    a.erzeugen = [&](const std::string& satz, std::function<void(SDJAnsagen::Clip)> fertig) {
        gesprochen.push_back(satz);
        QTimer::singleShot(0, [fertig] { fertig(std::vector<float>(4410, 0.1f)); });
    };
    a.sprich = [](SPlayerMischer& mi, const std::vector<float>& c) { mi.legeEin(c, c, 0.22f); };
    SoundDJPlayer::setzeAnsagen(a);

    m.djName = "DJ Alt";
    SDJAnsageKnopf k(m);
    k.resize(k.sizeHint());
    EXPECT_EQ(k.name()->text(), QStringLiteral("DJ Alt"));
    EXPECT_EQ(k.name()->placeholderText(), QStringLiteral("DJ-Name"));
    EXPECT_EQ(k.name()->width(), 100);
    EXPECT_EQ(k.knopf()->aussehen().text, QStringLiteral("DJ-Ansage"));
    EXPECT_EQ(k.knopf()->toolTip(),
              QStringLiteral("Spricht sofort eine Ansage mit deinem DJ-Namen und dem Titel "
                             "über die Musik – jedes Mal anders."));
    EXPECT_FALSE(k.name()->toolTip().isEmpty());

    // Typing writes the model's name; a change in the model shows in the field.
    k.name()->clear();
    // The keys go in without Return or a change of focus, so the field has to write the name while
    // typing.
    QTest::keyClicks(k.name(), "DJ Nova");
    EXPECT_EQ(m.djName(), "DJ Nova");
    m.djName = "Kalle";
    EXPECT_EQ(k.name()->text(), QStringLiteral("Kalle"));

    const QImage bild = rendere(k, "ansageknopf");
    // The red capsule behind the white label.
    const QColor knopf = mittel(bild, QRect(4, 8, 12, 10));
    EXPECT_GT(knopf.red(), knopf.green() + 80);

    // Without a track the button only tells why.
    k.knopf()->tippe();
    EXPECT_EQ(m.meldung(), std::optional<std::string>(T("Erst ein Lied starten.")));
    EXPECT_TRUE(gesprochen.empty());

    // Five seconds of track at 44100 frames per second. The clock step after loading lets the
    // model notice the deck before the tap.
    auto t = std::make_shared<SPlayerTitel>(std::int64_t(44100 * 5));
    t->name = "lied";
    m.starten();
    m.mischer().deck(0).laden(t);
    s.schritt();
    k.knopf()->tippe();
    EXPECT_EQ(gesprochen, (std::vector<std::string>{"Hier ist Kalle"}));
    EXPECT_EQ(m.meldung(), std::optional<std::string>("🎙 Hier ist Kalle"));
    // Runs the zero timer, which brings the clip to the mixer.
    s.ruhen();
    EXPECT_TRUE(m.mischer().einblendungLaeuft()) << "the voice lies over the music";
    // The clip hook holds a reference to the local list of sentences and must not outlive it.
    SoundDJPlayer::setzeAnsagen({});
}
