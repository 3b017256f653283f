#pragma once

#include "installer/main/ITeile.h"
#include "installer/main/IZeit.h"

#include <QAbstractButton>

#include <functional>

// The installer's large capsule button: text and an optional symbol, in the
// warm gradient with a glow, or muted. Grows a little under the pointer.
// Main thread.
class GrosserKnopf : public QAbstractButton, public IMass {
    Q_OBJECT
public:
    GrosserKnopf(const QString& text, const QString& symbol = {}, bool gedaempft = false,
                 std::function<void()> aktion = {}, QWidget* eltern = nullptr);

    QSize inhalt() const override;
    int rand() const override { return 24; }
    QSize sizeHint() const override;
    bool gedaempft() const { return gedaempft_; }
    bool hover() const { return hover_; }
    void setzeDeckkraft(double d);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void setzeHover(bool h);
    QRectF kapsel() const;

    QString symbol_;
    bool gedaempft_;
    bool hover_ = false;
    IWert schwebe_; // 0 → 1 while hovered, on a spring
    double deckkraft_ = 1;
};
