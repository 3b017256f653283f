#pragma once

#include "main/panel/SBausatzRechnung.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QString>
#include <optional>

class SoundOptionen;

// The tray icon: shows whether any application's sound is being processed
// right now, in the style the user picked ("farbig" or "einfarbig"). It
// keeps the two observed values, which its owner sets from the controller's
// route count and the app options, and draws the image anew from them on
// every change; there is no cache. Main thread.
class SoundMenueSymbol : public QObject {
    Q_OBJECT
public:
    explicit SoundMenueSymbol(QObject* eltern = nullptr);
    ~SoundMenueSymbol() override;

    // Takes the icon style from `optionen` now and at each of its changes,
    // for as long as this object lives.
    void folge(SoundOptionen& optionen);
    // Takes the route count from the controller (`VozurOrude`, or anything
    // with `aktiveWege()` and the signal `aktiveWegeGeaendert`) now and at
    // each of its changes.
    template <class Regie> void folgeWegen(Regie& regie) {
        setzeAktiveWege(regie.aktiveWege());
        connect(&regie, &Regie::aktiveWegeGeaendert, this,
                [this, &regie] { setzeAktiveWege(regie.aktiveWege()); });
    }

    void setzeAktiveWege(int anzahl);
    void setzeSymbolStil(const QString& stil);
    // Colour of the monochrome symbols: that of the tray's text.
    void setzeVordergrund(const QColor& farbe);
    // Where the colour image lives; tests point it elsewhere.
    void setzeRessource(const QString& pfad);

    int aktiveWege() const { return aktiveWege_; }
    QString symbolStil() const { return symbolStil_; }

    // What is shown now, and the image itself: 18 × 18 points at twice the
    // pixel density (36 × 36 pixels).
    SRechnung::menue::Wahl wahl() const;
    QImage bild() const;
    QIcon symbol() const;

    // The colour image, or none when the resource is missing or unreadable.
    static std::optional<QImage> laden(const QString& pfad);
    static QString standardRessource();

signals:
    // The icon has to be drawn anew.
    void geaendert();

private:
    int aktiveWege_ = 0;
    QString symbolStil_ = QStringLiteral("farbig");
    QColor vordergrund_;
    QString ressource_;
    SoundOptionen* optionen_ = nullptr;
    int beobachter_ = -1;
};
