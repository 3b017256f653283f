#pragma once

#include "installer/main/ITeile.h"

#include <QWidget>

#include <functional>

class InstallerAblauf;
class GrosserKnopf;

// The burst of sparks behind the final step: 110 sparks thrown up from one
// point that fall back and fade, over 3.5 s from the step's appearance.
// Main thread.
class Funkenregen : public QWidget {
public:
    explicit Funkenregen(QWidget* eltern = nullptr);
    // The spark burst `t` seconds after its start in a W × H box; nothing
    // from 3.5 s on.
    static void malen(class QPainter& p, double w, double h, double t);
    double start() const { return start_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double start_;
};

// The round badge with the tick.
class Abzeichen : public IStueck {
public:
    explicit Abzeichen(QWidget* eltern = nullptr);
    QSize inhalt() const override { return QSize(110, 110); }

protected:
    void malen(QPainter& p, const QRectF& r) override;
};

// The final step: badge, heading, hint and the button that opens the
// installed program and then ends the installer. Main thread.
class FertigSchritt : public QWidget {
public:
    // `beenden` ends the installer (1.5 s after the program was opened).
    FertigSchritt(InstallerAblauf& a, std::function<void()> beenden, QWidget* eltern = nullptr);
    void bild(double t);
    double auftritt(double t) const;
    GrosserKnopf& oeffnen() { return *oeffnen_; }

protected:
    void showEvent(QShowEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    InstallerAblauf& a_;
    Funkenregen* funken_;
    Abzeichen* abzeichen_;
    IText* ueberschrift_;
    IText* hinweis_;
    GrosserKnopf* oeffnen_;
    double da_ = -1;
};
