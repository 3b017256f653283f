#pragma once

#include "main/panel/SZeichnung.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

// A painted push button of the DJ rows: a symbol beside a text on a capsule
// or rounded rectangle, filled with a colour or the short brand gradient,
// optionally outlined; the text shrinks down to a share of its size before
// it is cut, never wrapped. A click runs `aktion`, as do Space and Enter
// while it has the focus. Main thread.
class SDJKnopf : public QWidget {
public:
    struct Aussehen {
        QString symbol;
        QString text;
        double symbolPunkte = 11;
        double textPunkte = 11;
        QFont::Weight gewicht = QFont::Black;
        double abstand = 4; // between symbol and text
        double hoehe = 28;
        double breite = 0;  // 0: as wide as the layout allows
        double innen = 4;   // left and right
        double radius = -1; // corner radius; −1: a capsule
        bool marke = false; // filled with the short brand gradient
        QColor fuellung;
        QColor rand = Qt::transparent;
        QColor schrift = Qt::white; // text and symbol
        double schrumpfen = 1.0;    // smallest share of the text size
        bool operator==(const Aussehen&) const = default;
    };

    SDJKnopf(Aussehen a, std::function<void()> aktion, QWidget* eltern = nullptr);
    void setze(const Aussehen& a);
    const Aussehen& aussehen() const { return a_; }
    // Acts as a click does (tests); nothing while disabled.
    void tippe();
    // The text does not fit even at its smallest size and is drawn cut.
    bool gekuerzt() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    // The font the text is drawn in at the current width, and its width.
    std::pair<QFont, double> passendeSchrift() const;
    void zeichne(QPainter& p, bool fokus) const;

    Aussehen a_;
    std::function<void()> aktion_;
    bool gedrueckt_ = false;
    // The size hint shapes the text; rows ask for it on every refresh.
    mutable std::optional<QSize> hinweis_;
    // Buttons on a moving view (the close-up's zoom) are painted with it in
    // every frame: from a kept picture of what they show.
    SBildCache bild_;
    int schriftStand_ = 0; // counts font changes, which the picture follows
};
