// The tray menu offscreen: its items in order, their shortcuts and actions,
// the pause item following the controller, and the popup's place.
#include "main/app/SoundStatusMenue.h"
#include "main/app/SoundFenster.h"
#include "main/app/SoundUeber.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/steuerung/VozurOrude.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSystemTrayIcon>

#include <memory>

namespace {

std::vector<QAction*> eintraege(QMenu& m) {
    std::vector<QAction*> v;
    for (QAction* a : m.actions())
        v.push_back(a);
    return v;
}

} // namespace

TEST(SoundStatusMenue, EintraegeInFesterFolge) {
    auto& s = VozurOrude::gemeinsam();
    if (s.pausiert()) s.pausieren(false);
    std::unique_ptr<QMenu> m(SoundStatusMenue::gemeinsam().menue());
    EXPECT_EQ(m->title(), "Kalvero");
    const auto a = eintraege(*m);
    ASSERT_EQ(a.size(), 9u);
    struct Soll {
        const char* titel;
        QKeySequence taste;
    };
    const Soll soll[] = {
        {"Kalvero-Fenster öffnen", {}},
        {"DJ-Player öffnen", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {"Einstellungen …", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {"Handbuch", {}},
        {"Über Kalvero (Info)", {}},
        {"", {}},
        {"Kalvero pausieren (alles klingt normal)", {}},
        {"Kalvero neu starten", {}},
        {"Kalvero beenden", QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i]->isSeparator(), i == 5) << i;
        if (i == 5) continue;
        EXPECT_EQ(a[i]->text().toStdString(), T(soll[i].titel)) << i;
        EXPECT_EQ(a[i]->shortcut(), soll[i].taste) << i;
        EXPECT_TRUE(a[i]->isEnabled()) << i;
    }
}

TEST(SoundStatusMenue, PauseSchaltetUndBenenntSich) {
    auto& s = VozurOrude::gemeinsam();
    if (s.pausiert()) s.pausieren(false);
    {
        std::unique_ptr<QMenu> m(SoundStatusMenue::gemeinsam().menue());
        eintraege(*m)[6]->trigger();
    }
    EXPECT_TRUE(s.pausiert());
    {
        std::unique_ptr<QMenu> m(SoundStatusMenue::gemeinsam().menue());
        EXPECT_EQ(eintraege(*m)[6]->text().toStdString(), T("Kalvero wieder einschalten"));
        eintraege(*m)[6]->trigger();
    }
    EXPECT_FALSE(s.pausiert());
}

TEST(SoundStatusMenue, UeberOeffnetEinFenster) {
    SoundFenster::allesVergessen();
    std::unique_ptr<QMenu> m(SoundStatusMenue::gemeinsam().menue());
    eintraege(*m)[4]->trigger();
    QWidget* w = SoundFenster::fenster(SoundFenster::Art::ueber);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle().toStdString(), T("Über Kalvero"));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_NE(w->findChild<SoundUeber*>(), nullptr);
    // Targets this program does not have yet do nothing.
    eintraege(*m)[1]->trigger();
    eintraege(*m)[2]->trigger();
    eintraege(*m)[3]->trigger();
    EXPECT_EQ(SoundFenster::fenster(SoundFenster::Art::einstellungen), nullptr);
    SoundFenster::allesVergessen();
}

TEST(SoundStatusMenue, KlickOeffnetUndSchliesstDasPanel) {
    auto& menue = SoundStatusMenue::gemeinsam();
    int gebaut = 0;
    menue.setzePanelBau([&gebaut] {
        ++gebaut;
        auto* w = new QWidget;
        w->setMinimumSize(300, 200);
        return w;
    });
    menue.installieren();
    menue.installieren(); // once only
    ASSERT_NE(menue.symbol(), nullptr);
    EXPECT_FALSE(menue.symbol()->icon().isNull());
    ASSERT_NE(menue.symbol()->contextMenu(), nullptr);
    EXPECT_EQ(menue.symbol()->contextMenu()->actions().size(), 9);

    emit menue.symbol()->activated(QSystemTrayIcon::Trigger);
    ASSERT_NE(menue.panel(), nullptr);
    EXPECT_TRUE(menue.panel()->isVisible());
    EXPECT_TRUE(menue.panel()->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_GE(menue.panel()->width(), 300);
    emit menue.symbol()->activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(menue.panel()->isVisible());
    // The context click opens the menu, not the panel.
    emit menue.symbol()->activated(QSystemTrayIcon::Context);
    EXPECT_FALSE(menue.panel()->isVisible());
    EXPECT_EQ(gebaut, 1);
}

TEST(SoundStatusMenue, LageNebenDemSymbol) {
    const QRect frei(0, 30, 1920, 1050);
    struct Fall {
        QRect anker;
        QRect erwartet;
    };
    const Fall faelle[] = {
        // Icon in a top bar: centred under it, not over the bar.
        {{1000, 5, 20, 20}, {809, 30, 400, 300}},
        // Icon in a bottom panel: above it, with a small gap.
        {{1000, 1060, 20, 20}, {809, 756, 400, 300}},
        // At the right edge: kept inside the free area.
        {{1900, 5, 20, 20}, {1520, 30, 400, 300}},
        // At the left edge.
        {{0, 1060, 20, 20}, {0, 756, 400, 300}},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(SoundStatusMenue::lage({400, 300}, f.anker, frei), f.erwartet)
            << f.anker.x() << "," << f.anker.y();
}

// The restart script starts the program only once the old process is gone,
// and takes path and pid as parameters, so quotes in them stay harmless.
TEST(SoundStatusMenue, NeustartWartetAufDasEndeDesAltenProzesses) {
    const QString ordner = QDir::tempPath() + "/neu 'start\"";
    QDir().mkpath(ordner);
    const QString marke = ordner + "/marke";
    const QString programm = ordner + "/programm";
    {
        QFile f(programm);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "#!/bin/sh\nif kill -0 \"$ALT\" 2>/dev/null; then echo lebt; else echo weg; fi > \"$MARKE\"\n");
    }
    QFile::setPermissions(programm, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess alt;
    alt.start("sleep", {"1.5"});
    ASSERT_TRUE(alt.waitForStarted());
    QProcess neu;
    auto umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert("ALT", QString::number(alt.processId()));
    umgebung.insert("MARKE", marke);
    neu.setProcessEnvironment(umgebung);
    neu.start("/bin/sh",
              {"-c", SoundStatusMenue::neustartSkript(), programm, QString::number(alt.processId())});
    // The old process is reaped as soon as it ends, as its parent would.
    for (int i = 0; i < 1200 && neu.state() != QProcess::NotRunning; ++i) {
        alt.waitForFinished(10);
        neu.waitForFinished(40);
    }
    ASSERT_EQ(neu.state(), QProcess::NotRunning);
    QFile f(marke);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().trimmed(), "weg");
}
