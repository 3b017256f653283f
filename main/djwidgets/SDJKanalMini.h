#pragma once

#include <QWidget>

class SoundDJPlayer;
class SDJPegelBalken;
class SSchieber;

// The compact channel strip of one deck: a lamp that lights in the deck
// colour while the deck plays, the deck letter, the deck's level bar and its
// channel volume slider. The slider writes the model's kanalLaut, which the
// model's clock hands to the engine. Main thread.
class SDJKanalMini : public QWidget {
public:
    SDJKanalMini(SoundDJPlayer& m, int deck, QWidget* eltern = nullptr);

    // For tests: the parts as they stand.
    bool lampeAn() const { return an_; }
    SDJPegelBalken* pegel() const { return pegel_; }
    SSchieber* schieber() const { return schieber_; }

private:
    void folgen();

    SoundDJPlayer& m_;
    int d_;
    bool an_ = false;
    QWidget* lampe_ = nullptr;
    SDJPegelBalken* pegel_ = nullptr;
    SSchieber* schieber_ = nullptr;
};
