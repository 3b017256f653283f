#pragma once

#include <QString>
#include <QWidget>
#include <array>

class QGraphicsOpacityEffect;
class SDJKnopf;
class SDJVorhoerKnopf;
class SoundDJPlayer;
struct SDJStellenStand;

// The small row under a deck for the quick moves: a wide button that names
// the marked spots and steps to the next one, the previous-spot key (full
// layout) or the deck's headphone key (compact layout), two loop keys and
// two 8-beat jump keys. Dimmed and without reaction while the deck is
// empty. Shows the model's state and calls its moves. Main thread.
class SDJStellenZeile : public QWidget {
public:
    SDJStellenZeile(SoundDJPlayer& m, int d, bool klein, QWidget* eltern = nullptr);

    // The spot button's text for a spot state.
    static QString stellenText(const SDJStellenStand& s, bool klein);

    // For tests.
    SDJKnopf* stelle() const { return stelle_; }
    SDJKnopf* vorige() const { return vorige_; }                // full layout only
    SDJVorhoerKnopf* kopfhoerer() const { return kopfhoerer_; } // compact layout only
    // The keys ⟲4, ⟲8, ◀8, 8▶.
    SDJKnopf* taste(int i) const { return tasten_[std::size_t(i)]; }
    bool gedimmt() const;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void folgen();
    SoundDJPlayer& m_;
    int d_;
    bool klein_;
    SDJKnopf* stelle_ = nullptr;
    SDJKnopf* vorige_ = nullptr;
    SDJVorhoerKnopf* kopfhoerer_ = nullptr;
    std::array<SDJKnopf*, 4> tasten_{};
    QWidget* inhalt_ = nullptr;
    QGraphicsOpacityEffect* dimmer_ = nullptr;
    // Hidden with its window, it skips the model's changes (every tick while
    // a deck plays) and catches up when shown again.
    bool verborgen_ = false;
};
