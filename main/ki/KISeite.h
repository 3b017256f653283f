#pragma once

#include "main/einstellfenster/SEinstellTeile.h"
#include "main/ki/SKIKonfig.h"
#include "main/ki/SoundKI.h"

#include <optional>

// The page "KI-Stimmentrennung" of the settings window: what the AI
// separation does, which functions need it, the card of the standard module
// with its download, update and removal, and, while the vocal module is
// offered, its card with the switch that prefers it. A view over the model
// manager; each action is one call of it, every status is read from it.
//
// Threads: main thread.
class KISeite : public SEinstellSeitenAnsicht {
public:
    // `zederAngeboten`: the vocal module is offered (its card shows, its offer is looked up).
    KISeite(SEinstellUmgebung& u, SoundKI& ki, QWidget* eltern = nullptr,
            bool zederAngeboten = SKIKonfig::zederAngeboten);

    // The module waiting for the removal question's answer.
    std::optional<SKIModul> entfernenFrage() const { return entfernenFrage_; }
    // The status line's text for the manager's phase on the given module's
    // card; empty for the idle phase. Translated, placeholders filled.
    static QString statusText(const SoundKI::Phase& p, SKIModul m);

    // The buttons' actions, as a click does them (tests press them this way too).
    void laden(SKIModul m);
    void entfernenFragen(SKIModul m);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void zusammenfassung(QVBoxLayout* l);
    void funktionen(QVBoxLayout* l);
    void modulKarte(QVBoxLayout* l, SKIModul m);
    void hochwertigKarte(QVBoxLayout* l);
    QWidget* anzeige(SKIModul m);
    QWidget* knopfReihe(SKIModul m);
    QWidget* hinweis(SKIModul m);

    SoundKI& ki_;
    bool zederAngeboten_;
    std::optional<SKIModul> entfernenFrage_;
};
