#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QTimer;

// Small painted pieces of the update and tip views. Main thread.

// A symbol of the shared store, in a colour or the brand gradient.
class SUpdateSymbol : public QWidget {
public:
    SUpdateSymbol(QString name, double punkte, std::optional<QColor> farbe, QWidget* eltern = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString name_;
    double punkte_;
    std::optional<QColor> farbe_; // none: the brand gradient
};

// A linear bar tinted `farbe`: filled to a fraction, or a running stripe
// when there is none.
class SLadebalken : public QWidget {
public:
    SLadebalken(std::optional<double> anteil, QColor farbe, QWidget* eltern = nullptr);
    QSize sizeHint() const override { return {200, 6}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<double> anteil_;
    QColor farbe_;
    QTimer* takt_ = nullptr;
    int schritt_ = 0;
};

// A small turning ring for "something runs".
class SKreisel : public QWidget {
public:
    explicit SKreisel(int groesse, QWidget* eltern = nullptr);
    QSize sizeHint() const override { return {groesse_, groesse_}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int groesse_;
    int schritt_ = 0;
};

namespace SUpdateTexte {
// "12.3 MB": bytes / 1 048 576 with one decimal and a point in every language.
QString groesse(long long bytes);
// Truncated percentage of a fraction: 0.29 → 28.
int prozent(double anteil);
// The time of day with seconds in the user's time style.
QString uhrzeit(const QTime& zeit);
} // namespace SUpdateTexte
