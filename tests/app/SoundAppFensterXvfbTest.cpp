// The real program's windows on an X server with a window manager (Xvfb and
// openbox, no tray), as a user meets them: which window is in front and has
// the focus after a start, the keys of the panel's window and of the other
// windows, and the quit with the visualiser and the DJ player open. Keys are
// typed through XTEST into the window the window manager made active.
#include "plattform/desktop/EinzelInstanz.h"
#include "tests/app/AppWarten.h"
#include "tests/hilfe/Infobereich.h"
#include "tests/plattform/desktop/PrivaterBus.h"
#include "tests/plattform/tasten/XTastatur.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using testhilfe::atom;

using apptest::warteBis;

// The window manager's view of the program's windows.
class Schirm {
public:
    explicit Schirm(const char* anzeige = nullptr) : c_(xcb_connect(anzeige, nullptr)) {
        wurzel_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        liste_ = atom(c_, "_NET_CLIENT_LIST_STACKING");
        aktiv_ = atom(c_, "_NET_ACTIVE_WINDOW");
        name_ = atom(c_, "_NET_WM_NAME");
        utf8_ = atom(c_, "UTF8_STRING");
        // Requests to activate a window reach whoever watches the root (Qt
        // sends them for its structure, others for its substructure).
        const std::uint32_t maske = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, wurzel_, XCB_CW_EVENT_MASK, &maske);
        xcb_flush(c_);
    }
    ~Schirm() { xcb_disconnect(c_); }

    // Managed windows, bottom to top.
    std::vector<xcb_window_t> stapel() {
        std::vector<xcb_window_t> r;
        auto antwort = eigenschaft(wurzel_, liste_, XCB_ATOM_WINDOW, 4096);
        if (!antwort) return r;
        const auto* w = static_cast<const xcb_window_t*>(xcb_get_property_value(antwort.get()));
        r.assign(w, w + xcb_get_property_value_length(antwort.get()) / 4);
        return r;
    }
    std::string titel(xcb_window_t w) {
        auto antwort = eigenschaft(w, name_, utf8_, 256);
        if (!antwort) return {};
        return std::string(static_cast<const char*>(xcb_get_property_value(antwort.get())),
                           std::size_t(xcb_get_property_value_length(antwort.get())));
    }
    // The managed window with this title that is on screen (not minimised).
    std::optional<xcb_window_t> sichtbar(const std::string& t) {
        for (xcb_window_t w : stapel())
            if (titel(w) == t && abgebildet(w)) return w;
        return std::nullopt;
    }
    // The managed window with this title, shown or minimised.
    std::optional<xcb_window_t> verwaltet(const std::string& t) {
        for (xcb_window_t w : stapel())
            if (titel(w) == t) return w;
        return std::nullopt;
    }
    bool abgebildet(xcb_window_t w) {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> a(
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr), &std::free);
        return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    xcb_window_t aktiv() {
        auto antwort = eigenschaft(wurzel_, aktiv_, XCB_ATOM_WINDOW, 1);
        if (!antwort || xcb_get_property_value_length(antwort.get()) < 4) return 0;
        return *static_cast<const xcb_window_t*>(xcb_get_property_value(antwort.get()));
    }
    std::string aktivTitel() { return titel(aktiv()); }
    // How many requests to activate a window programs have sent so far.
    std::size_t anfragen() {
        sammle();
        return anfragen_.size();
    }
    // Whether a program asked to activate `w` after the first `marke` requests.
    bool angefragt(xcb_window_t w, std::size_t marke) {
        sammle();
        return std::find(anfragen_.begin() + std::ptrdiff_t(std::min(marke, anfragen_.size())),
                         anfragen_.end(), w) != anfragen_.end();
    }
    // The stacking with titles, for failure messages.
    std::string beschreibung() {
        std::string r;
        for (xcb_window_t w : stapel())
            r += "[" + titel(w) + (abgebildet(w) ? "" : " (minimised)") + (w == aktiv() ? " *" : "") + "] ";
        return r;
    }
    // Asks the window manager to activate the window, as a taskbar does.
    void aktiviere(xcb_window_t w) {
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = w;
        m.type = aktiv_;
        m.data.data32[0] = 2; // from a pager
        m.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c_, 0, wurzel_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&m));
        xcb_flush(c_);
    }
    // The window with its window manager's frame, in root coordinates.
    QRect mitRahmen(xcb_window_t w) {
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> g(
            xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr), &std::free);
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> o(
            xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, wurzel_, 0, 0), nullptr),
            &std::free);
        if (!g || !o) return {};
        QRect r(o->dst_x, o->dst_y, g->width, g->height);
        auto rand = eigenschaft(w, atom(c_, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4);
        if (rand && xcb_get_property_value_length(rand.get()) == 16) {
            const auto* e = static_cast<const std::uint32_t*>(xcb_get_property_value(rand.get()));
            r.adjust(-int(e[0]), -int(e[2]), int(e[1]), int(e[3]));
        }
        return r;
    }
    // The free area the window manager gives windows.
    QRect arbeitsbereich() {
        auto a = eigenschaft(wurzel_, atom(c_, "_NET_WORKAREA"), XCB_ATOM_CARDINAL, 4);
        if (!a || xcb_get_property_value_length(a.get()) < 16) return {};
        const auto* e = static_cast<const std::uint32_t*>(xcb_get_property_value(a.get()));
        return QRect(int(e[0]), int(e[1]), int(e[2]), int(e[3]));
    }

    // Whether `oben` lies above `unten` in the window manager's stacking.
    bool ueber(xcb_window_t oben, xcb_window_t unten) {
        const auto s = stapel();
        const auto o = std::find(s.begin(), s.end(), oben), u = std::find(s.begin(), s.end(), unten);
        return o != s.end() && u != s.end() && o > u;
    }

private:
    using Antwort = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;
    Antwort eigenschaft(xcb_window_t w, xcb_atom_t a, xcb_atom_t typ, std::uint32_t laenge) {
        return Antwort(xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, a, typ, 0, laenge), nullptr),
                       &std::free);
    }
    // Toolkits ask for a new window's activation once it is mapped, which
    // can be after the window manager focused it on its own.
    void sammle() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
                if (m->type == aktiv_ && m->format == 32 && m->data.data32[0] == 1)
                    anfragen_.push_back(m->window);
            }
            std::free(e);
        }
    }
    xcb_connection_t* c_;
    xcb_window_t wurzel_;
    xcb_atom_t liste_, aktiv_, name_, utf8_;
    std::vector<xcb_window_t> anfragen_;
};

std::string lies(const fs::path& pfad) {
    std::ifstream f(pfad, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The screen as a user sees it, for a look after the run.
void bild(const std::string& name) {
    if (QScreen* s = QGuiApplication::primaryScreen())
        s->grabWindow(0).save(
            QString::fromStdString(std::string(std::getenv("TMPDIR")) + "/" + name + ".png"));
}

class FensterXvfb : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(bus.laeuft());
        // The tray host of another test on this display is gone.
        ASSERT_TRUE(warteBis([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }));
        wurzel = fs::path(std::getenv("TMPDIR")) / ("fenster-" + std::string(GetParam()));
        fs::remove_all(wurzel);
        for (const char* o : {"home", "config/Kalvero", "data", "state", "cache", "tmp"})
            fs::create_directories(wurzel / o);
        fs::permissions(wurzel / "tmp", fs::perms::owner_all, fs::perm_options::replace);
        std::ofstream(wurzel / "config" / "Kalvero" / "optionen.json")
            << R"({"o.sprache":")" << GetParam() << R"("})";
        umgebung.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus.adresse()));
        umgebung.insert("KALVERO_DEMO", "1");
        for (const auto& [name, ordner] : {std::pair{"HOME", "home"},
                                           {"XDG_CONFIG_HOME", "config"},
                                           {"XDG_DATA_HOME", "data"},
                                           {"XDG_STATE_HOME", "state"},
                                           {"XDG_CACHE_HOME", "cache"},
                                           {"TMPDIR", "tmp"},
                                           {"XDG_RUNTIME_DIR", "tmp"}})
            umgebung.insert(name, QString::fromStdString((wurzel / ordner).string()));
        verbindung = QDBusConnection::connectToBus(QString::fromStdString(bus.adresse()), "fenster");
    }
    void TearDown() override {
        for (auto& p : laufend)
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                p->waitForFinished(30000);
            }
        QDBusConnection::disconnectFromBus("fenster");
    }
    bool englisch() const { return std::string(GetParam()) == "en"; }
    std::string t(const char* de, const char* en) const { return englisch() ? en : de; }

    QProcess& starte(const QStringList& argumente) {
        return starte_(qEnvironmentVariable("KALVERO_PROGRAMM"), argumente);
    }
    QProcess& starte_(const QString& befehl, const QStringList& argumente) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(umgebung);
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(befehl, argumente);
        EXPECT_TRUE(p->waitForStarted());
        laufend.push_back(std::move(p));
        return *laufend.back();
    }
    // The start's no-tray step has run once it said so.
    bool ohneInfobereichGemeldet(QProcess& p) {
        return warteBis([&] {
            fehler += QString::fromUtf8(p.readAllStandardError());
            return fehler.contains(QStringLiteral("kalvero://fenster"));
        });
    }
    bool laeuftAlsInstanz() {
        return warteBis([&] {
            return verbindung.interface()->isServiceRegistered(
                QString::fromLatin1(EinzelInstanz::dienstName));
        });
    }
    bool endet(QProcess& p) {
        return warteBis([&] { return p.state() == QProcess::NotRunning; });
    }
    // A later start that hands its switches over and ends.
    void spaeter(const QStringList& argumente) {
        QProcess& p = starte(argumente);
        ASSERT_TRUE(endet(p));
        EXPECT_EQ(p.exitCode(), 0) << argumente.join(' ').toStdString();
    }
    // Makes the window active and types into it. A window that just opened
    // may still take the focus once more, so the request is repeated.
    void tippe(xcb_window_t w, std::vector<xcb_keysym_t> mods, xcb_keysym_t taste) {
        const bool aktiv = warteBis([&] {
            if (schirm.aktiv() == w) return true;
            schirm.aktiviere(w);
            return warteBis([&] { return schirm.aktiv() == w; }, 1);
        });
        ASSERT_TRUE(aktiv) << schirm.titel(w) << ": " << schirm.beschreibung();
        tastatur.tippe(std::move(mods), taste);
    }

    // A window that opens comes up in front with the focus. Waiting for the
    // program's own request for the focus (sent after `marke`) lets it pass,
    // which would otherwise take the focus back from the next window the
    // test activates.
    xcb_window_t oeffnetAktiv(const std::string& titel, std::size_t marke) {
        xcb_window_t w = 0;
        const bool da = warteBis([&] {
            const auto s = schirm.sichtbar(titel);
            w = s ? *s : 0;
            return s && schirm.aktiv() == *s && schirm.angefragt(*s, marke);
        });
        EXPECT_TRUE(da) << titel << ": " << schirm.beschreibung();
        return w;
    }

    PrivaterBus bus;
    QDBusConnection verbindung{QString()};
    fs::path wurzel;
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    std::vector<std::unique_ptr<QProcess>> laufend;
    QString fehler;
    Schirm schirm;
    Tastatur tastatur;
};

constexpr xcb_keysym_t Escape = 0xff1b, W = 'w', Q = 'q', D = 'd', Komma = ',';

} // namespace

// Without a tray the program opens its panel as a window, but a window the
// start asked for stays in front with the focus; the panel waits minimised,
// and a plain later start brings it forward.
TEST_P(FensterXvfb, DasVerlangteFensterBleibtVorn) {
    const struct {
        const char* schalter;
        std::string titel;
    } faelle[] = {
        {"--update", t("Kalvero-Update", "Kalvero update")},
        {"--einstellungen", t("Kalvero – Einstellungen", "Kalvero – Settings")},
        {"--ueber", t("Über Kalvero", "About Kalvero")},
        {"--kaffee", t("Kaffee spendieren", "Buy a coffee")},
        {"--klangbild", t("Kalvero – Klang-Anzeige", "Kalvero – Sound display")},
        {"--mischpult", t("DJ-Mischpult", "DJ mixing desk")},
    };
    for (const auto& f : faelle) {
        fehler.clear();
        QProcess& p = starte({QString::fromLatin1(f.schalter)});
        ASSERT_TRUE(ohneInfobereichGemeldet(p)) << f.schalter << "\n" << fehler.toStdString();
        // The window manager has seen the panel's window by now.
        ASSERT_TRUE(warteBis([&] { return schirm.verwaltet("Kalvero").has_value(); })) << f.schalter;
        const auto verlangt = schirm.sichtbar(f.titel);
        ASSERT_TRUE(verlangt) << f.schalter << ": " << f.titel;
        EXPECT_TRUE(warteBis([&] { return schirm.aktiv() == *verlangt; }, 5))
            << f.schalter << ": active is " << schirm.aktivTitel();
        EXPECT_FALSE(schirm.sichtbar("Kalvero")) << f.schalter << ": the panel covers it";
        bild(std::string("vorn") + f.schalter + "-" + GetParam());

        spaeter({});
        EXPECT_TRUE(warteBis([&] {
            const auto panel = schirm.sichtbar("Kalvero");
            return panel && schirm.aktiv() == *panel;
        })) << f.schalter;
        p.terminate();
        ASSERT_TRUE(endet(p));
        EXPECT_EQ(p.exitCode(), 0);
    }
}

// Escape and Ctrl+W close every window but the main one; in the panel's
// window Ctrl+D opens the DJ player, Ctrl+, the settings and Ctrl+Q quits,
// with the visualiser and the DJ player open; the visualiser, open at the
// quit, comes back at the next start.
TEST_P(FensterXvfb, TastenUndBeenden) {
    const std::string haupt = "Kalvero";
    const std::string klang = t("Kalvero – Klang-Anzeige", "Kalvero – Sound display");
    const std::string dj = t("Kalvero – DJ-Player", "Kalvero – DJ player");
    const std::string einstellungen = t("Kalvero – Einstellungen", "Kalvero – Settings");
    QProcess& p = starte({"--fenster"});
    ASSERT_TRUE(laeuftAlsInstanz());
    ASSERT_TRUE(warteBis([&] { return schirm.sichtbar(haupt).has_value(); }));
    ASSERT_TRUE(ohneInfobereichGemeldet(p));

    // Visualiser and settings: each closes with each key.
    for (const auto& [schalter, titel] :
         {std::pair{"--klangbild", klang}, {"--einstellungen", einstellungen}})
        for (const xcb_keysym_t taste : {Escape, W}) {
            const auto marke = schirm.anfragen();
            spaeter({QString::fromLatin1(schalter)});
            const xcb_window_t w = oeffnetAktiv(titel, marke);
            ASSERT_NE(w, 0u);
            tippe(w, taste == W ? std::vector<xcb_keysym_t>{Control_L} : std::vector<xcb_keysym_t>{}, taste);
            EXPECT_TRUE(warteBis([&] { return !schirm.sichtbar(titel); })) << titel << " key " << taste;
        }
    // The main one stays.
    const xcb_window_t panel = *schirm.sichtbar(haupt);
    tippe(panel, {}, Escape);
    tippe(panel, {Control_L}, W);
    // The keys are through once the next one is.
    auto marke = schirm.anfragen();
    tippe(panel, {Control_L}, D);
    EXPECT_NE(oeffnetAktiv(dj, marke), 0u) << "Ctrl+D";
    EXPECT_TRUE(schirm.sichtbar(haupt));

    // The panel's window has the menu's keys.
    marke = schirm.anfragen();
    tippe(panel, {Control_L}, Komma);
    EXPECT_NE(oeffnetAktiv(einstellungen, marke), 0u) << "Ctrl+,";
    marke = schirm.anfragen();
    spaeter({"--klangbild"});
    EXPECT_NE(oeffnetAktiv(klang, marke), 0u);
    ASSERT_TRUE(schirm.sichtbar(dj) && schirm.sichtbar(einstellungen));
    bild(std::string("vor-dem-beenden-") + GetParam());
    tippe(panel, {Control_L}, Q);
    ASSERT_TRUE(endet(p)) << "Ctrl+Q";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    const std::string log = lies(wurzel / "state" / "Kalvero" / "ereignisse.log");
    EXPECT_NE(log.find("] Kalvero beendet\n"), std::string::npos) << log;
    EXPECT_FALSE(schirm.verwaltet(klang) || schirm.verwaltet(dj) || schirm.verwaltet(haupt));

    QProcess& wieder = starte({});
    EXPECT_TRUE(warteBis([&] { return schirm.sichtbar(klang).has_value(); })) << "the visualiser comes back";
    wieder.terminate();
    ASSERT_TRUE(endet(wieder));
    EXPECT_EQ(wieder.exitCode(), 0);
}

// On a low screen (1280×800) every window fits the free area with the
// window manager's frame: the panel's window gets shorter (its sections
// scroll), the DJ player and a detached card are moved and made smaller.
// The screen is an X server and window manager of the case's own.
TEST_P(FensterXvfb, FensterPassenMitRahmenAufDenBildschirm) {
    QProcess x;
    x.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    ASSERT_TRUE(x.waitForStarted());
    ASSERT_TRUE(warteBis([&] { return x.canReadLine(); }));
    const std::string anzeige = ":" + QString::fromLatin1(x.readLine()).trimmed().toStdString();
    QProcess wm;
    QProcessEnvironment wmUmgebung = QProcessEnvironment::systemEnvironment();
    wmUmgebung.insert("DISPLAY", QString::fromStdString(anzeige));
    wm.setProcessEnvironment(wmUmgebung);
    wm.start("openbox", {"--sm-disable"});
    ASSERT_TRUE(wm.waitForStarted());
    Schirm klein(anzeige.c_str());
    ASSERT_TRUE(warteBis([&] { return klein.arbeitsbereich().isValid(); })) << "openbox is up";
    umgebung.insert("DISPLAY", QString::fromStdString(anzeige));

    const std::vector<std::string> titel = {"Kalvero", t("Kalvero – DJ-Player", "Kalvero – DJ player"),
                                            t("Kalvero – Sound-Pads", "Kalvero – Sound pads"),
                                            t("Kalvero – Einstellungen", "Kalvero – Settings")};
    QProcess& p = starte({"--fenster", "--djplayer", "--auslagern=pads", "--einstellungen"});
    for (const auto& t : titel)
        ASSERT_TRUE(warteBis([&] { return klein.sichtbar(t).has_value(); }))
            << t << ": " << klein.beschreibung();
    const QRect frei = klein.arbeitsbereich();
    for (const auto& t : titel)
        EXPECT_TRUE(warteBis([&] { return frei.contains(klein.mitRahmen(*klein.sichtbar(t))); }))
            << t << ": " << klein.mitRahmen(*klein.sichtbar(t)).y() << " + "
            << klein.mitRahmen(*klein.sichtbar(t)).height() << " in " << frei.height();
    p.terminate();
    ASSERT_TRUE(endet(p));
    wm.terminate();
    wm.waitForFinished(10000);
    x.terminate();
    x.waitForFinished(10000);
}

INSTANTIATE_TEST_SUITE_P(Sprachen, FensterXvfb, ::testing::Values("de", "en"));

// The desktop entry scripts/run writes (scripts/anmelden) takes the
// kalvero: URLs as the no-tray hint says: `xdg-open kalvero://fenster` on a
// bare window manager, where xdg-open splits the Exec line at blanks and
// runs its first word as it stands, starts the program and then hands over
// to it. A build whose path holds a blank and a "$" gets a quoted Exec line,
// which a launcher that reads the format in full (gio) starts.
class DesktopEintragXvfb : public FensterXvfb {};

TEST_P(DesktopEintragXvfb, XdgOpenStartetDenEintragVonScriptsRun) {
    // No desktop xdg-open knows: it takes its generic way.
    for (const char* v : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                          "GNOME_DESKTOP_SESSION_ID", "BROWSER"})
        umgebung.remove(v);
    const fs::path eintrag = wurzel / "data" / "applications" / "kalvero.desktop";
    const struct {
        const char* ordner;
        bool gequotet;
    } faelle[] = {{"bau", false}, {"mein bau $1", true}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.ordner);
        const fs::path programm = wurzel / f.ordner / "build-release" / "main" / "app" / "kalvero";
        fs::create_directories(programm.parent_path());
        fs::remove(programm);
        fs::create_symlink(qEnvironmentVariable("KALVERO_PROGRAMM").toStdString(), programm);
        QProcess anmelden;
        anmelden.setProcessEnvironment(umgebung);
        anmelden.start("bash", {QStringLiteral(KALVERO_QUELLORDNER "/scripts/anmelden"),
                                QString::fromStdString(programm.string())});
        ASSERT_TRUE(anmelden.waitForFinished(60000));
        ASSERT_EQ(anmelden.exitCode(), 0) << anmelden.readAllStandardError().toStdString();
        const std::string text = lies(eintrag);
        std::string exec = programm.string();
        if (f.gequotet)
            exec = "\"" + (wurzel / "mein bau \\\\$1/build-release/main/app/kalvero").string() + "\"";
        EXPECT_NE(text.find("\nExec=" + exec + " %u\n"), std::string::npos) << text;

        // xdg-open 1.1.3 can never start a quoted path: that one is gio's.
        const auto oeffne = [&]() -> QProcess& {
            return f.gequotet ? starte_("gio", {"launch", QString::fromStdString(eintrag.string()),
                                                "kalvero://fenster"})
                              : starte_("xdg-open", {"kalvero://fenster"});
        };
        QProcess& start = oeffne();
        ASSERT_TRUE(laeuftAlsInstanz()) << QString::fromUtf8(start.readAllStandardError()).toStdString();
        EXPECT_TRUE(warteBis([&] { return schirm.sichtbar("Kalvero").has_value(); }))
            << schirm.beschreibung();
        bild(std::string("xdg-open-") + (f.gequotet ? "gio" : "xdg"));
        const QString besitzer =
            verbindung.interface()->serviceOwner(QString::fromLatin1(EinzelInstanz::dienstName)).value();

        // A later one hands over to the running program and ends.
        QProcess& spaeter = oeffne();
        ASSERT_TRUE(endet(spaeter));
        EXPECT_EQ(spaeter.exitCode(), 0) << QString::fromUtf8(spaeter.readAllStandardError()).toStdString();
        EXPECT_EQ(
            verbindung.interface()->serviceOwner(QString::fromLatin1(EinzelInstanz::dienstName)).value(),
            besitzer);

        QDBusMessage beenden = QDBusMessage::createMethodCall(
            QString::fromLatin1(EinzelInstanz::dienstName), QString::fromLatin1(EinzelInstanz::objektPfad),
            QString::fromLatin1(EinzelInstanz::schnittstelle), QStringLiteral("Beenden"));
        verbindung.call(beenden);
        EXPECT_TRUE(warteBis([&] {
            return !verbindung.interface()->isServiceRegistered(
                QString::fromLatin1(EinzelInstanz::dienstName));
        }));
        // xdg-open waited for the program it started, which ended well;
        // gio left it at once.
        ASSERT_TRUE(endet(start));
        EXPECT_EQ(start.exitCode(), 0);
        EXPECT_TRUE(warteBis([&] { return !schirm.verwaltet("Kalvero"); }));
    }
}

INSTANTIATE_TEST_SUITE_P(Deutsch, DesktopEintragXvfb, ::testing::Values("de"));
