#pragma once

#include <QWidget>

#include <functional>

// The detach button of the panel's cards: a small symbol that moves the card
// into a window of its own. A release of the left button over it runs
// `tippen`, as does Space or Enter while it has the focus. Main thread.
class SAuslagernKnopf : public QWidget {
public:
    explicit SAuslagernKnopf(std::function<void()> tippen, QWidget* eltern = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    std::function<void()> tippen_;
};
