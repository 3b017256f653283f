#pragma once

#include <QObject>

class QWidget;

// A window of the program that others cover completely does not paint: Qt
// paints and sends every window's pictures to the X server whether anything
// of it shows or not (a main window behind the DJ window cost a sixth of the
// GUI thread). What it shows goes on being followed; once any of it shows
// again (the server says so, it is exposed, shown or made active), it paints
// anew in full. Without X11 (Wayland, offscreen) nothing is held. Popups,
// tool tips and menus are never held. Main thread.
class SVerdeckt final : public QObject {
public:
    explicit SVerdeckt(QObject* eltern = nullptr);
    ~SVerdeckt() override;

    // Whether `w` is held from painting now.
    static bool ruht(const QWidget& w);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void anmelden(QWidget& w);
};
