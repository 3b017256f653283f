#pragma once

#include <QWidget>

class QPainter;

// The glass background of cards and floating panels: a faint white rounded
// rectangle behind the content and a 1-point border over its edge that is
// brightest at the top-left corner. Pure decoration; main thread.
struct SGlas {
    double radius = 18; // corner radius in points
    double hell = 0.06; // opacity of the white fill, 0…1

    // Behind the content, exactly the size of `r`.
    void hinten(QPainter& p, const QRectF& r) const;
    // Over the content: the border.
    void vorne(QPainter& p, const QRectF& r) const;
};

// A widget on the glass background. Its own children are the content; the
// border is kept above them.
class SGlasFlaeche : public QWidget {
public:
    explicit SGlasFlaeche(SGlas glas = {}, QWidget* eltern = nullptr);
    const SGlas& glas() const { return glas_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void childEvent(QChildEvent*) override;

private:
    SGlas glas_;
    QWidget* rand_ = nullptr;
};

// Wraps `inhalt` in a glass background (no padding added). Callers that want
// the standard card leave out radius and opacity.
SGlasFlaeche* sGlas(QWidget* inhalt, double radius = 18, double hell = 0.06);
