#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

class QMenu;

// Cards moved out of the panel into windows of their own, and back. A
// detached card's window is a normal window with its own taskbar entry (the
// taskbar stands in for the Dock); the windows of detached cards are listed
// in the tray menu so they can be brought forward. The DJ window and the
// visualiser window register themselves through angemeldet/abgemeldet.
// Main thread.
class SAuslagern : public QObject {
    Q_OBJECT
public:
    enum class Karte { mischpult, player, pult, pads, klang };
    static constexpr std::array<Karte, 5> alle{Karte::mischpult, Karte::player, Karte::pult, Karte::pads,
                                               Karte::klang};
    static std::string_view rohwert(Karte k);
    static std::optional<Karte> ausRohwert(std::string_view text);
    // German title, translated.
    static std::string titel(Karte k);

    static SAuslagern& gemeinsam();

    // What builds a card's content (mischpult, pult, pads), or opens and
    // closes its own window (player, klang). A card without one is not
    // detached.
    using Bau = std::function<QWidget*()>;
    void setzeInhalt(Karte k, Bau bau) { inhalt_[k] = std::move(bau); }
    void setzeOeffner(Karte k, std::function<void()> oeffnen) { oeffner_[k] = std::move(oeffnen); }
    void setzeKlangSchliessen(std::function<void()> schliessen) { klangSchliessen_ = std::move(schliessen); }

    void auslagern(Karte k);
    void zurueckholen(Karte k);
    bool istDraussen(Karte k) const { return draussen_.count(std::string(rohwert(k))) > 0; }
    void angemeldet(Karte k, QWidget* fenster);
    void abgemeldet(Karte k);
    void nachVorn(Karte k);

    const std::set<std::string>& draussen() const { return draussen_; }
    QWidget* fenster(Karte k) const;
    // One entry "Kalvero – <title>" per detached card, in card order.
    void menueEintraege(QMenu& m);

    // The panel's wrapper of a card: the card while it is in the panel, a
    // one-line placeholder with a button to bring it back while it is out.
    static QWidget* huelle(Karte k, QWidget* inhalt, QWidget* eltern);

    // The window title of a detached card.
    static std::string fensterTitel(Karte k) { return "Kalvero – " + titel(k); }

signals:
    void geaendert();

private:
    SAuslagern() = default;
    void eigenesFenster(Karte k, int breite, int hoehe, int minB, int minH, bool scroll);

    std::set<std::string> draussen_;
    std::map<std::string, QPointer<QWidget>> fenster_;
    std::map<Karte, Bau> inhalt_;
    std::map<Karte, std::function<void()>> oeffner_;
    std::function<void()> klangSchliessen_;
};
