#pragma once

#include <memory>

class InstallerAblauf;
class InstallerAnsicht;
class QWidget;

// The installer's one window: 760 × 500, not resizable, only a close
// button, on the window's own dark ground, centred and brought to the front
// when shown. Main thread.
class KalveroInstallerApp {
public:
    explicit KalveroInstallerApp(InstallerAblauf& a);
    ~KalveroInstallerApp();
    InstallerAnsicht& ansicht() { return *ansicht_; }
    void zeigen();

private:
    std::unique_ptr<InstallerAnsicht> ansicht_;
};
