// The tray under a real X server (Xvfb): without any tray host the program
// runs on and its popup still opens; with a tray host (here a minimal
// XEmbed host made in the test) the real program docks its icon; "--fenster"
// opens the panel as a normal window.
#include "main/app/STaskleiste.h"
#include "main/app/SoundStatusMenue.h"
#include "plattform/desktop/X11Fenster.h"
#include "tests/hilfe/Infobereich.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

using testhilfe::atom;

std::string text(xcb_connection_t* c, xcb_window_t w, xcb_atom_t eigenschaft) {
    auto cookie = xcb_get_property(c, 0, w, eigenschaft, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> r(
        xcb_get_property_reply(c, cookie, nullptr), &std::free);
    if (!r) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
}

// Mapped top-level windows with this title.
int fensterMitTitel(const std::string& titel) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t wurzel = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t netName = atom(c, "_NET_WM_NAME");
    int n = 0;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> baum(
        xcb_query_tree_reply(c, xcb_query_tree(c, wurzel), nullptr), &std::free);
    if (baum) {
        const xcb_window_t* kinder = xcb_query_tree_children(baum.get());
        for (int i = 0; i < xcb_query_tree_children_length(baum.get()); ++i) {
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> a(
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kinder[i]), nullptr),
                &std::free);
            if (a && a->map_state == XCB_MAP_STATE_VIEWABLE && text(c, kinder[i], netName) == titel) ++n;
        }
    }
    xcb_disconnect(c);
    return n;
}

bool warte(const std::function<bool()>& bedingung, int sekunden = 20) {
    for (int i = 0; i < sekunden * 10; ++i) {
        if (bedingung()) return true;
        QCoreApplication::processEvents();
        QThread::msleep(100);
    }
    return bedingung();
}

// A tray host as the XEmbed system-tray protocol describes one: it owns the
// selection "_NET_SYSTEM_TRAY_S0", announces itself and collects dock requests.
class Infobereich {
public:
    Infobereich() : c_(xcb_connect(nullptr, nullptr)) {
        opcode_ = atom(c_, "_NET_SYSTEM_TRAY_OPCODE");
        fenster_ = testhilfe::werdeInfobereich(c_);
    }
    ~Infobereich() { xcb_disconnect(c_); }

    // The window of the first icon that asked to dock, 0 while none has.
    xcb_window_t angedockt() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                if (m->type == opcode_ && m->data.data32[1] == 0 && !symbol_) symbol_ = m->data.data32[2];
            }
            std::free(e);
        }
        return symbol_;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t fenster_ = 0;
    xcb_atom_t opcode_ = 0;
    xcb_window_t symbol_ = 0;
};

QProcess* kalvero(const QStringList& argumente) {
    auto* p = new QProcess;
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start(QString::fromLocal8Bit(std::getenv("KALVERO_PROGRAMM")), argumente);
    p->waitForStarted();
    return p;
}

void ende(QProcess* p) {
    p->terminate();
    if (!p->waitForFinished(20000)) p->kill();
    p->waitForFinished(5000);
    delete p;
}

} // namespace

TEST(SoundStatusMenueXvfb, OhneInfobereichOeffnetDasPanelTrotzdem) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    auto& menue = SoundStatusMenue::gemeinsam();
    menue.setzePanelBau([] {
        auto* w = new QWidget;
        w->setMinimumSize(380, 500);
        return w;
    });
    menue.installieren();
    menue.panelUmschalten();
    ASSERT_NE(menue.panel(), nullptr);
    ASSERT_TRUE(
        warte([&] { return menue.panel()->isVisible() && menue.panel()->windowHandle()->isExposed(); }));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(menue.panel()->geometry()));
    menue.panelUmschalten();
    EXPECT_FALSE(menue.panel()->isVisible());
}

TEST(SoundStatusMenueXvfb, ProgrammLegtSeinSymbolInDenInfobereich) {
    Infobereich bereich;
    QProcess* p = kalvero({});
    EXPECT_TRUE(warte([&] { return bereich.angedockt() != 0; })) << "kein Andockwunsch";
    EXPECT_EQ(p->state(), QProcess::Running);
    // With a tray the panel waits there: no window of its own.
    QThread::msleep(SoundStatusMenue::infobereichWarteMs + 1500);
    EXPECT_EQ(fensterMitTitel("Kalvero"), 0);
    ende(p);
}

// No tray host on the display: the program opens its panel as a window and
// says once how to reach it again.
TEST(SoundStatusMenueXvfb, OhneInfobereichOeffnetDasProgrammSeinPanelAlsFenster) {
    // The tray host of an earlier case is gone once its selection is free.
    ASSERT_TRUE(warte([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }));
    auto* p = new QProcess;
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->start(QString::fromLocal8Bit(std::getenv("KALVERO_PROGRAMM")), {});
    ASSERT_TRUE(p->waitForStarted());
    EXPECT_TRUE(warte([] { return fensterMitTitel("Kalvero") == 1; })) << "kein Fenster „Kalvero“";
    QThread::msleep(1000);
    EXPECT_EQ(fensterMitTitel("Kalvero"), 1);
    p->terminate();
    ASSERT_TRUE(p->waitForFinished(20000));
    const QString fehler = QString::fromUtf8(p->readAllStandardError());
    EXPECT_EQ(fehler.count(QStringLiteral("kalvero://fenster")), 1) << fehler.toStdString();
    delete p;
}

TEST(SoundStatusMenueXvfb, FensterSchalterZeigtDasPanelImFenster) {
    QProcess* p = kalvero({"--fenster"});
    EXPECT_TRUE(warte([] { return fensterMitTitel("Kalvero") == 1; })) << "kein Fenster „Kalvero“";
    ende(p);
    EXPECT_TRUE(warte([] { return fensterMitTitel("Kalvero") == 0; }));
}

// The option "Symbol in der Taskleiste anzeigen" on X11: windows shown while
// it is off carry the skip-taskbar state, and a change reaches shown windows.
TEST(SoundStatusMenueXvfb, TaskleistenEintragFolgtDerOption) {
    bool zeigen = false;
    STaskleiste leiste([&zeigen] { return zeigen; });
    QWidget fenster;
    fenster.resize(200, 100);
    fenster.show();
    ASSERT_TRUE(warte([&] { return fenster.windowHandle() && fenster.windowHandle()->isExposed(); }));
    EXPECT_TRUE(X11Fenster::stand(*fenster.windowHandle()).ohneTaskleiste);
    zeigen = true;
    leiste.anwenden();
    EXPECT_FALSE(X11Fenster::stand(*fenster.windowHandle()).ohneTaskleiste);
    zeigen = false;
    leiste.anwenden();
    EXPECT_TRUE(X11Fenster::stand(*fenster.windowHandle()).ohneTaskleiste);
    // A window that manages its own state is left alone.
    QWidget eigen;
    eigen.setProperty(STaskleiste::eigenerZustand, true);
    eigen.resize(200, 100);
    eigen.show();
    ASSERT_TRUE(warte([&] { return eigen.windowHandle() && eigen.windowHandle()->isExposed(); }));
    EXPECT_FALSE(X11Fenster::stand(*eigen.windowHandle()).ohneTaskleiste);
}
