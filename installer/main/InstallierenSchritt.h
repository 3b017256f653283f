#pragma once

#include "installer/main/ITeile.h"

#include <QWidget>

class InstallerAblauf;
class GrosserKnopf;
class Pegelbalken;
class Ring;

// The rows of the phase list: a tick in the gradient for each phase done, a
// dotted circle for those to come. Main thread.
class PhasenListe : public IStueck {
public:
    explicit PhasenListe(InstallerAblauf& a, QWidget* eltern = nullptr);
    QSize inhalt() const override;

protected:
    void malen(QPainter& p, const QRectF& r) override;

private:
    InstallerAblauf& a_;
};

// The install step: starts the install run when it first comes on screen and
// shows its progress; after a failure the message and a retry button.
// Main thread.
class InstallierenSchritt : public QWidget {
public:
    explicit InstallierenSchritt(InstallerAblauf& a, QWidget* eltern = nullptr);
    void bild(double t);
    // "42 %  ·  Programm kopieren"
    static QString fortschrittsZeile(double anteil, const QString& phase);

    bool gestartet() const { return gestartet_; }
    const IText& ueberschrift() const { return *ueberschrift_; }
    const IText& zeile() const { return *zeile_; }
    const IText& fehlerText() const { return *fehler_; }
    GrosserKnopf& nochmal() { return *nochmal_; }
    Ring& ring() { return *ring_; }

protected:
    void showEvent(QShowEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void uebernehmen();
    InstallerAblauf& a_;
    bool gestartet_ = false;
    Ring* ring_;
    Pegelbalken* balken_;
    IText* ueberschrift_;
    IText* zeile_;
    PhasenListe* liste_;
    IText* fehler_;
    GrosserKnopf* nochmal_;
};
