#pragma once

#include <QObject>

#include <functional>

class QKeyEvent;

// While it listens, every key press of the application comes here ahead of
// the widget with focus and is handed to `taste`; shortcut checks are
// answered too, so no menu shortcut fires instead. Owners stop it when
// they leave the screen: otherwise it would keep swallowing the program's
// next key. Main thread.
class QtTastenLauscher : public QObject {
public:
    explicit QtTastenLauscher(std::function<void(const QKeyEvent&)> taste, QObject* eltern = nullptr);
    ~QtTastenLauscher() override;

    void starten();
    void stoppen();
    bool laeuft() const { return laeuft_; }

protected:
    bool eventFilter(QObject* ziel, QEvent* ereignis) override;

private:
    std::function<void(const QKeyEvent&)> taste_;
    bool laeuft_ = false;
};
