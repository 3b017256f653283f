#pragma once

#include "main/einstellfenster/SEinstellTeile.h"

struct SEinstellUmgebung;

// The page "Tastenkürzel": one card with the shell's recording row of every
// global-key action, a divider between each two, and how recording works.
class TastenSeite : public SEinstellSeitenAnsicht {
public:
    explicit TastenSeite(SEinstellUmgebung& u, QWidget* eltern = nullptr);
};
