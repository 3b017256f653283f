#pragma once

#include <QTimer>
#include <QWidget>

// The loop's beat display: a dot (green when the tempo is sure, yellow when
// unsure, grey without one) and the tempo or what is missing, read twice a
// second from what the loop effect publishes. Main thread.
class TaktAnzeige : public QWidget {
public:
    explicit TaktAnzeige(QWidget* eltern = nullptr);

    // Reads the published tempo again (also done by the timer).
    void lesen();
    const QString& text() const { return text_; }
    const QColor& punkt() const { return punkt_; }
    // The tempo counts as sure at a confidence of at least 0.5.
    static bool sicher(float bpm, float sicherheit) { return bpm > 0.0f && sicherheit >= 0.5f; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QTimer uhr_;
    QString text_;
    QColor punkt_;
};
