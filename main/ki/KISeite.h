#pragma once

#include "main/einstellfenster/SEinstellTeile.h"
#include "main/ki/SKIKonfig.h"
#include "main/ki/SoundKI.h"

#include <optional>

// The page "KI-Stimmentrennung" of the settings window: what the AI
// separation does, which functions need it, and the card of the standard
// module with its download, update and removal. A view over the model
// manager; each action is one call of it, every status is read from it.
//
// Threads: main thread.
class KISeite : public SEinstellSeitenAnsicht {
public:
    KISeite(SEinstellUmgebung& u, SoundKI& ki, QWidget* eltern = nullptr);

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
    QWidget* anzeige(SKIModul m);

    SoundKI& ki_;
    std::optional<SKIModul> entfernenFrage_;
};
