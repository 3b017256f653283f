#pragma once

#include "main/klangbild/SKlangBild.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class KlangBildInhalt;
class SPanelVorgaben;

// The visualiser's own window: frameless, see-through, resizable by its
// content's handle. It can become the active window. A close from the
// window manager (Alt+F4) closes it through its controller, so the counts
// stay balanced. Main thread.
class KlangFenster : public QWidget {
public:
    explicit KlangFenster(std::function<void()> schliessen);
    // Frame changes while shown (to keep the frame for the next opening).
    std::function<void()> rahmenGeaendert;

protected:
    // On X11 every opening puts it on every workspace, out of the taskbar
    // and of window cycling (the window manager forgets states at closing).
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    std::function<void()> schliessen_;
};

// Owns at most one visualiser window: opens, closes, toggles and reopens it
// at start when it was open at the end of the last run. While it is open it
// counts as one visual consumer of the controller and as the detached card
// "klang". Main thread.
class KlangBildFenster : public QObject {
public:
    struct Umgebung {
        SPanelVorgaben* vorgaben = nullptr;
        std::function<void(bool)> visualAnmelden;
        // The card-detaching controller (the shell); empty until it is wired.
        std::function<void(QWidget*)> angemeldet;
        std::function<void()> abgemeldet;
        // The canvas's spectrum; none: the shared controller's.
        SKlangBild::Quelle quelle;
    };

    explicit KlangBildFenster(Umgebung u, QObject* eltern = nullptr);
    ~KlangBildFenster() override;
    static KlangBildFenster& gemeinsam();

    void setzeAuslagern(std::function<void(QWidget*)> angemeldet, std::function<void()> abgemeldet);

    void zeigen();
    void schliessen();
    void umschalten();
    void wiederherstellen();
    // The program ends: the window goes without counting as closed, so it
    // comes back at the next start.
    void beimBeenden();
    // The level rule: in front of every window with "klangbildVorn", else
    // below every normal window, on the desktop.
    void niveauAnwenden(QWidget* fenster = nullptr);

    bool offen() const { return fenster_ != nullptr; }
    KlangFenster* fenster() const { return fenster_; }
    KlangBildInhalt* inhalt() const { return inhalt_; }
    SPanelVorgaben& vorgaben() const { return *u_.vorgaben; }
    const Umgebung& umgebung() const { return u_; }

    static constexpr const char* rahmenSchluessel = "fensterRahmen.KalveroKlangBild2";
    static constexpr QRect startRahmen{120, 120, 560, 320};
    static constexpr QSize kleinste{220, 120};

private:
    void rahmenMerken();
    void rahmenHolen(QWidget& f);

    Umgebung u_;
    QPointer<KlangFenster> fenster_;
    KlangBildInhalt* inhalt_ = nullptr;
};
