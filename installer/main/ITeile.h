#pragma once

#include <QBrush>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <vector>

class QPainter;

// Small pieces every installer view is built from. Main thread.

// The installer's symbols (SVG), painted with any brush.
struct ISymbol {
    static void malen(QPainter& p, const QString& name, const QRectF& ort, const QBrush& pinsel);
};

// The system font at a size in points (1 point = 1 pixel, as the window is
// laid out in points) and weight.
QFont iSchrift(double punkte, QFont::Weight gewicht);

// A fixed text looked up for translation with the German text as its key,
// shown as it is when there is none.
QString iText(const char* deutsch);

// What a column needs to know of a piece: the size of its content and the
// margin around it that leaves room for glows and growth.
class IMass {
public:
    virtual ~IMass() = default;
    virtual QSize inhalt() const = 0;
    virtual int rand() const { return 0; }
};

// Paints a soft glow around `form` (a shadow without offset).
void iGlanz(QPainter& p, const class QPainterPath& form, const QColor& farbe, double radius);

// A view that can be faded and scaled about its centre as a whole. Its
// content lies `rand` inside its edges.
class IStueck : public QWidget, public IMass {
public:
    explicit IStueck(QWidget* eltern = nullptr, int rand = 0) : QWidget(eltern), rand_(rand) {}
    void setzeAuftritt(double deckkraft, double skala);
    int rand() const override { return rand_; }

protected:
    void paintEvent(QPaintEvent*) override;
    // Paints the content into `r` (the widget less its margin).
    virtual void malen(QPainter& p, const QRectF& r) = 0;

private:
    int rand_;
    double deckkraft_ = 1, skala_ = 1;
};

// One or more centred lines of text in one font and colour, wrapped at
// `breite` when given.
class IText : public IStueck {
public:
    IText(const QString& text, const QFont& schrift, const QBrush& farbe, int breite = 0,
          QWidget* eltern = nullptr);
    void setzeText(const QString& text);
    void setzeFarbe(const QBrush& farbe);
    const QString& text() const { return text_; }
    QSize inhalt() const override { return groesse_; }

protected:
    void malen(QPainter& p, const QRectF& r) override;

private:
    void messen();
    QString text_;
    QFont schrift_;
    QBrush farbe_;
    int breite_;
    QSize groesse_;
};

// A vertical column laid out like a stack: fixed pieces with spacing,
// flexible spaces sharing what is left; a column taller than its room
// overflows evenly at top and bottom.
struct ISpalte {
    struct Eintrag {
        QWidget* w = nullptr; // none: a flexible space
        double hoehe = 0;     // of a piece; of a space its least height
        double davor = 0;     // extra space above
        double versatz = 0;   // moved down by this much (entrances)
        bool dehnbar = true;  // a space that takes a share of what is left
    };
    static void anordnen(const std::vector<Eintrag>& eintraege, const QRectF& raum, double abstand);
};
