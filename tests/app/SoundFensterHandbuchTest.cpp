// The manual command: before the settings window exists it opens the window
// on the manual page through the page wish; afterwards it switches the
// existing window through the page notification.
#include "main/app/SoundFenster.h"
#include "main/einstellfenster/SEinstellUmgebung.h"
#include "main/einstellfenster/SoundEinstellungenAnsicht.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

namespace {

SoundEinstellungenAnsicht* ansicht() {
    QWidget* w = SoundFenster::fenster(SoundFenster::Art::einstellungen);
    return w ? w->findChild<SoundEinstellungenAnsicht*>() : nullptr;
}

void weiter() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(SoundFenster, HandbuchZuerstUeberDenWunschDannUeberDieMitteilung) {
    SoundFenster::allesVergessen();
    SoundEinstellungenAnsicht::wunsch.reset();
    // Only pages that need neither controller nor options are visited here.
    SEinstellUmgebung u;
    u.handbuchOrdner = QStringLiteral("/gibt/es/nicht");
    int gebaut = 0;
    SoundFenster::setzeBau(SoundFenster::Art::einstellungen, [&] {
        ++gebaut;
        return new SoundEinstellungenAnsicht(u);
    });

    SoundFenster::handbuchOeffnen();
    weiter();
    ASSERT_NE(ansicht(), nullptr);
    EXPECT_EQ(ansicht()->seite(), SEinstellSeite::handbuch);
    EXPECT_FALSE(SoundEinstellungenAnsicht::wunsch.has_value());

    ansicht()->zeigeSeite(SEinstellSeite::tasten);
    weiter();
    SoundFenster::fenster(SoundFenster::Art::einstellungen)->hide();
    SoundFenster::handbuchOeffnen();
    weiter();
    EXPECT_EQ(gebaut, 1);
    EXPECT_TRUE(SoundFenster::fenster(SoundFenster::Art::einstellungen)->isVisible());
    EXPECT_EQ(ansicht()->seite(), SEinstellSeite::handbuch);
    EXPECT_FALSE(SoundEinstellungenAnsicht::wunsch.has_value()) << "no wish once the window exists";

    SoundFenster::setzeBau(SoundFenster::Art::einstellungen, nullptr);
    SoundFenster::allesVergessen();
}

// Any page by its raw name, as a later start's "--einstellungen --seite"
// hands it over: the first opens the window on it, later ones switch the
// window; a name that is no page leaves it where it is.
TEST(SoundFenster, SeiteOeffnenWieEinSpaeterStartSieUebergibt) {
    SoundFenster::allesVergessen();
    SoundEinstellungenAnsicht::wunsch.reset();
    SEinstellUmgebung u;
    u.handbuchOrdner = QStringLiteral("/gibt/es/nicht");
    SoundFenster::setzeBau(SoundFenster::Art::einstellungen, [&] { return new SoundEinstellungenAnsicht(u); });
    const struct {
        const char* seite;
        SEinstellSeite erwartet;
    } faelle[] = {
        {"tasten", SEinstellSeite::tasten},
        {"handbuch", SEinstellSeite::handbuch},
        {"quatsch", SEinstellSeite::handbuch},
        {"tasten", SEinstellSeite::tasten},
    };
    for (const auto& f : faelle) {
        SoundFenster::seiteOeffnen(f.seite);
        weiter();
        ASSERT_NE(ansicht(), nullptr) << f.seite;
        EXPECT_TRUE(SoundFenster::fenster(SoundFenster::Art::einstellungen)->isVisible()) << f.seite;
        EXPECT_EQ(ansicht()->seite(), f.erwartet) << f.seite;
    }
    SoundFenster::setzeBau(SoundFenster::Art::einstellungen, nullptr);
    SoundFenster::allesVergessen();
}
