#pragma once

#include <QWidget>

class QLineEdit;
class SDJKnopf;
class SoundDJPlayer;

// The DJ shout: a red capsule button that has the model speak a DJ
// announcement over the music at once, and the field for the DJ name the
// announcements use. Main thread.
class SDJAnsageKnopf : public QWidget {
public:
    explicit SDJAnsageKnopf(SoundDJPlayer& m, QWidget* eltern = nullptr);

    // For tests: the parts as they stand.
    SDJKnopf* knopf() const { return knopf_; }
    QLineEdit* name() const { return name_; }

private:
    SoundDJPlayer& m_;
    SDJKnopf* knopf_ = nullptr;
    QLineEdit* name_ = nullptr;
};
