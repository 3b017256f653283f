#pragma once

#include "main/djwidgets/SDJBewegung.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <array>
#include <optional>

// A turntable seen from above: a dark record with grooves and a sheen that
// turn by `winkel` degrees, a centre label with the cover or the title, a
// spindle, a marker line, and the tone arm that swings on while the deck
// plays. Drawn for a 170-point square and scaled to the widget, which leaves
// a margin for the arm and the shadow. No interaction of its own; a platter
// that takes the focus (a tap plays) shows the ring around the record, clear
// of a beat ring drawn next to it. Main thread.
class SDJPlatte : public QWidget {
public:
    struct Werte {
        double winkel = 0;
        QString titel;
        QColor farbe = QColor(255, 159, 10);
        bool spielt = false;
        std::optional<QImage> cover;
        // The same picture: a cover counts as the same image data.
        bool operator==(const Werte& o) const {
            const auto bild = [](const std::optional<QImage>& c) { return c ? c->cacheKey() : qint64(0); };
            return winkel == o.winkel && titel == o.titel && farbe == o.farbe && spielt == o.spielt &&
                   bild(cover) == bild(o.cover);
        }
    };

    explicit SDJPlatte(Werte werte, QWidget* eltern = nullptr);
    void setze(Werte werte);
    const Werte& werte() const { return w_; }

    // The 170-point square inside the widget.
    QRectF teller() const;
    static constexpr double grundSeite = 170;
    static constexpr double rand = 10;
    // The label text: the first 18 characters of the title.
    static QString etikett(const QString& titel);
    double armWinkel() const { return arm_.wert(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    // What a subclass lays over the platter, drawn with it off the widget
    // (see sMaleInBild): it touches no widget.
    virtual void obenauf(QPainter&) {}
    // A ring 3 points wide on the circle in `kreis` (the painter's
    // coordinates, unturned), in `farbe` at `staerke` (0…1) of its opacity:
    // laid on from a kept picture of it, which a fading ring (a beat's)
    // costs less than stroking it in every frame.
    void maleRing(QPainter& p, const QRectF& kreis, const QColor& farbe, double staerke);

private:
    void male(QPainter& p, QSize groesse, double dpr, bool fokus);
    QImage bild_; // the frame
    Werte w_;
    SDJBewegung arm_;
    QImage koerper_;                        // the record's body, which looks the same at any angle
    static constexpr double glanzStufe = 6; // degrees between the kept sheens
    std::array<QImage, 30> glaenze_;        // over half a turn, as needed
    // What the kept label shows.
    struct Etikett {
        QSize groesse;
        double dpr = 0;
        QString titel;
        QRgba64 farbe{};
        qint64 cover = 0;
        bool operator==(const Etikett&) const = default;
    };
    static constexpr double etikettDichte = 2; // the label's pixels per screen pixel, each way
    Etikett etikett_;
    QImage etikettBild_;
    QSize koerperGroesse_;
    double koerperDpr_ = 0;
    QImage armBild_; // the tone arm at armWinkel_
    QRect armFeld_;  // where it draws, in its pixels
    QSize armGroesse_;
    double armDpr_ = 0;
    double armWinkel_ = 0;
    QImage ring_; // the ring at full strength
    QRectF ringKreis_;
    double ringDpr_ = 0;
    QColor ringFarbe_;
};
