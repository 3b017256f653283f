#pragma once

#include "main/einstellfenster/SEinstellTeile.h"

#include <array>
#include <string_view>

struct SEinstellUmgebung;

// The accent colour swatches: five circles, the stored accent's outlined in
// white and glowing in its own colour; a tap stores that accent, and with
// the focus the arrow keys store the neighbouring one.
class Farbfelder : public QWidget {
public:
    struct Feld {
        std::string_view name;
        double rot, gruen, blau;
    };
    static constexpr std::array<Feld, 5> felder{{{"feuer", 0.98, 0.55, 0.20},
                                                 {"eis", 0.25, 0.70, 1.00},
                                                 {"violett", 0.68, 0.42, 1.00},
                                                 {"gruen", 0.30, 0.85, 0.55},
                                                 {"gold", 1.00, 0.80, 0.28}}};

    Farbfelder(SBindung<std::string> akzent, QWidget* eltern = nullptr);
    QRectF feld(int i) const;
    // The selected swatch, -1 for none.
    int gewaehlt() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    SBindung<std::string> akzent_;
};

// The page "Allgemein": language, launch at login, accent, background, panel
// size, tray symbol style, the level display switch, taskbar icon and
// floating windows. Each control writes its option at once.
class AllgemeinSeite : public SEinstellSeitenAnsicht {
public:
    explicit AllgemeinSeite(SEinstellUmgebung& u, QWidget* eltern = nullptr);
    // The launch-at-login switch's view state.
    bool anmeldung() const { return anmeldung_; }

private:
    bool anmeldung_ = false;
};
