#pragma once

#include <QWidget>

class SoundDJPlayer;

// The capsule button of a vocal swap: the vocals of deck `quelle` sing over
// the other deck's music. Lit while the model's running swap has this
// source; a click toggles it through the model, which reports a refusal in
// its status line. The compact DJ player shows one per source deck.
// Main thread.
class SDJGesangKnopf : public QWidget {
public:
    SDJGesangKnopf(SoundDJPlayer& m, int quelle, QWidget* eltern = nullptr);

    int quelle() const { return quelle_; }
    bool aktiv() const;
    QString text() const;
    // Acts as a click does.
    void tippe();

    QSize sizeHint() const override { return {132, 28}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    SoundDJPlayer& m_;
    int quelle_;
};
