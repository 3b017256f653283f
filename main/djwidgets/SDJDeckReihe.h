#pragma once

#include <QWidget>
#include <array>

class SDJKnopf;
class SSchieber;
class SText;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QVBoxLayout;
class SoundDJPlayer;

// The performance buttons under one deck: pre-listen it in the DJ's
// headphones, lay the other deck's vocals over it, the stem effects, and the
// level of overlaid vocals. Dimmed and without reaction while the deck is
// empty. Shows the model's state and calls its operations. Main thread.
class SDJDeckReihe : public QWidget {
public:
    SDJDeckReihe(SoundDJPlayer& m, int d, QWidget* eltern = nullptr);

    // For tests.
    SDJKnopf* kopfhoerer() const { return kopfhoerer_; }
    SDJKnopf* gesang() const { return gesang_; }
    SDJKnopf* effekt(int i) const { return effekte_[std::size_t(i)]; }
    SSchieber* laut() const { return laut_; }
    SText* lautText() const { return lautText_; }
    bool gedimmt() const;
    // "Gesang %d %%" for a level.
    static QString lautTitel(double gesangLaut);
    // The stem effects sit on a second row (the row is too narrow for one).
    bool zweiZeilen() const { return zweiZeilen_; }
    // Lower buttons and no room around the vocal level, for a low window.
    void setzeKnapp(bool knapp);
    bool knapp() const { return knapp_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void folgen();
    void zeilenWaehlen();
    SoundDJPlayer& m_;
    int d_;
    SDJKnopf* kopfhoerer_ = nullptr;
    SDJKnopf* gesang_ = nullptr;
    std::array<SDJKnopf*, 3> effekte_{};
    SText* lautText_ = nullptr;
    SSchieber* laut_ = nullptr;
    QWidget* inhalt_ = nullptr;
    QWidget* spaltenTeil_ = nullptr;
    QHBoxLayout* oben_ = nullptr;
    QHBoxLayout* unten_ = nullptr;
    QVBoxLayout* zeilen_ = nullptr;
    bool zweiZeilen_ = false;
    bool knapp_ = false;
    QGraphicsOpacityEffect* dimmer_ = nullptr;
};
