#pragma once

#include <QWidget>

// The legend of the four stem colours under the DJ window's waveforms:
// bass, drums, other, vocals, each a small square and its name. Main thread.
class SDJWellenLegende : public QWidget {
public:
    explicit SDJWellenLegende(QWidget* eltern = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
};
