// The visualiser window on a real X server: frameless, and its level
// announced to the window manager as "below" or "above" the other windows.
#include "main/klangbild/KlangBildFenster.h"
#include "main/klangbild/KlangBildInhalt.h"
#include "main/klangbild/SKlangBild.h"
#include "tests/klangbild/KlangBildTestHilfe.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns a name into the server's number for it. A missing reply gives XCB_ATOM_NONE, and free
// accepts the null pointer in that case.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    // The 0 means that the atom is created if the name is not yet in use, so an unknown name does
    // not come back as none.
    auto* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t r = a ? a->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(a);
    return r;
}

// Reads a window property that holds a list of atoms. A missing reply or an unset property gives
// an empty list, so a lookup in it is then just false.
std::vector<xcb_atom_t> atome(xcb_connection_t* c, xcb_window_t w, const char* eigenschaft) {
    auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom(c, eigenschaft), XCB_ATOM_ATOM, 0, 64),
                                     nullptr);
    std::vector<xcb_atom_t> liste;
    if (r) {
        const auto* a = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
        // The length comes in bytes and an atom takes four, so 12 bytes are three atoms; the
        // request asked for at most 64. They are copied because the reply is freed next.
        liste.assign(a, a + xcb_get_property_value_length(r) / 4);
        free(r);
    }
    return liste;
}

QImage orangesBild() {
    QImage bild(64, 48, QImage::Format_ARGB32_Premultiplied);
    bild.fill(QColor(200, 120, 40));
    return bild;
}

bool enthaelt(const std::vector<xcb_atom_t>& l, xcb_atom_t a) {
    return std::find(l.begin(), l.end(), a) != l.end();
}

TEST(KlangBildFensterXvfb, EbeneUndRahmenlosAufEchtemX) {
    testApp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t* c = x11->connection();
    const xcb_atom_t unten = atom(c, "_NET_WM_STATE_BELOW"), oben = atom(c, "_NET_WM_STATE_ABOVE");

    struct Fall {
        bool vorn;
        xcb_atom_t ja, nein;
    };
    for (const Fall& f : {Fall{false, unten, oben}, Fall{true, oben, unten}}) {
        TestVorgaben v;
        v.vorgaben->setzeWahr("klangbildVorn", f.vorn);
        int zaehler = 0;
        KlangBildFenster::Umgebung u;
        u.vorgaben = v.vorgaben.get();
        u.visualAnmelden = [&](bool an) { zaehler += an ? 1 : -1; };
        u.quelle = [] { return std::array<float, 16>{}; };
        KlangBildFenster steuerung(u);
        steuerung.zeigen();
        QWindow* w = steuerung.fenster()->windowHandle();
        ASSERT_NE(w, nullptr);
        // Test and Qt share this connection, and the server handles the requests of one connection
        // in order, so the reads below see the state Qt has set before.
        xcb_flush(c);
        const auto zustand = atome(c, xcb_window_t(w->winId()), "_NET_WM_STATE");
        EXPECT_TRUE(enthaelt(zustand, f.ja)) << f.vorn;
        EXPECT_FALSE(enthaelt(zustand, f.nein)) << f.vorn;
        // On every workspace, out of the taskbar, pagers and window cycling.
        EXPECT_TRUE(enthaelt(zustand, atom(c, "_NET_WM_STATE_STICKY")));
        EXPECT_TRUE(enthaelt(zustand, atom(c, "_NET_WM_STATE_SKIP_TASKBAR")));
        EXPECT_TRUE(enthaelt(zustand, atom(c, "_NET_WM_STATE_SKIP_PAGER")));
        {
            auto* r =
                xcb_get_property_reply(c,
                                       xcb_get_property(c, 0, xcb_window_t(w->winId()),
                                                        atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 0, 1),
                                       nullptr);
            ASSERT_NE(r, nullptr);
            // Checked before the cast, since an unset property gives a reply of length 0 with no
            // number to read.
            ASSERT_EQ(xcb_get_property_value_length(r), 4);
            EXPECT_EQ(*static_cast<const std::uint32_t*>(xcb_get_property_value(r)), 0xFFFFFFFFu);
            free(r);
        }
        EXPECT_TRUE(w->flags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(steuerung.fenster()->isVisible());
        EXPECT_EQ(zaehler, 1);
        // The picture moves on its own clock.
        QElapsedTimer uhr;
        uhr.start();
        // Nothing here calls schritt(), so the data has to come from the window's own timer
        // running inside the event loop; the wait ends after about five seconds.
        while (!steuerung.inhalt()->bild()->daten() && uhr.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_NE(steuerung.inhalt()->bild()->daten(), nullptr);
        steuerung.schliessen();
        EXPECT_EQ(zaehler, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A frame is drawn straight into the window's picture: what the window shows
// (its picture as the X server has it) is, frame after frame, what a fresh
// drawing of the same state gives, at the canvas's place in the window; a
// part repainted shows the same frame.
TEST(SKlangBild, ImFensterWieFrischGemalt) {
    testApp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    for (const KlangBildWahl& wahl :
         {KlangBildWahl{KlangStil::balken, KlangFarbe::neon, KlangReaktion::puls, QImage(), 0.4, 12},
          KlangBildWahl{KlangStil::kreis, KlangFarbe::feuerEis, KlangReaktion::kombi, orangesBild(), 0.4,
                        0}}) {
        QWidget fenster;
        fenster.setAttribute(Qt::WA_TranslucentBackground);
        fenster.resize(360, 150);
        SKlangBild b(wahl, &fenster);
        // Off the window's origin, so a frame painted without this offset would not match.
        b.setGeometry(13, 7, 320, 120);
        double jetzt = 1000;
        // Time stands still between the steps, so the frame on screen and the fresh drawing use
        // the same moment.
        b.setzeUhr([&] { return jetzt; });
        b.setzeQuelle([&] {
            // The values move with the time between 0.1 and 0.9, so the frames do not all look
            // alike.
            std::array<float, 16> s;
            for (std::size_t i = 0; i < s.size(); ++i)
                s[i] = float(0.5 + 0.4 * std::sin(jetzt * 7 + double(i)));
            return s;
        });
        fenster.show();
        // Until the server shows it: before that nothing is painted.
        QElapsedTimer warten;
        warten.start();
        while (!(fenster.windowHandle() && fenster.windowHandle()->isExposed()) && warten.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(fenster.windowHandle()->isExposed());
        // Reads the canvas's area back from the server, in window coordinates, and brings it to
        // the format of the fresh drawing so that the two can be compared.
        const auto gezeigt = [&] {
            QScreen* schirm = QGuiApplication::primaryScreen();
            return schirm->grabWindow(fenster.winId(), 13, 7, 320, 120)
                .toImage()
                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        // A new painter for each call carries nothing over from earlier frames, which makes its
        // result the yardstick. It reads the widget's data, so schritt() has to come first.
        const auto frisch = [&] {
            QImage bild(QSize(320, 120) * b.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
            bild.setDevicePixelRatio(b.devicePixelRatioF());
            KlangMaler().male(bild, jetzt, *b.daten(), wahl);
            return bild;
        };
        for (int i = 0; i < 12; ++i) {
            // The order matters: first the time, then the step that takes in the new values, then
            // the painting.
            jetzt += 1.0 / 60;
            b.schritt();
            // Painted now, whole, as the window's next update would.
            b.repaint();
            ASSERT_NE(b.daten(), nullptr);
            const QImage f = frisch();
            ASSERT_EQ(gezeigt(), f) << "frame " << i;
            if (i == 6) {
                // A part in the canvas's own coordinates; the pixels around it have to stay as
                // they were.
                b.repaint(QRect(40, 30, 50, 40));
                EXPECT_EQ(gezeigt(), f);
            }
        }
    }
}

} // namespace
