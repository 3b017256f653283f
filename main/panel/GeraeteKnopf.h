#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>
#include <string>

class SDrehregler;
class SText;
class SoundGeraete;
class VozurOrude;

// A knob for the system volume of the default output (or input) device in
// percent; a device without a volume software can read shows a note in its
// place. Reads the device when shown, once a second and at once when the
// default device changes. Main thread.
class GeraeteKnopf : public QWidget {
public:
    GeraeteKnopf(SoundGeraete& geraete, QString titel, bool ausgang, double groesse,
                 QWidget* eltern = nullptr);

    double wert() const { return wert_; }
    bool hat() const { return hat_; }
    // The UID of the device the knob is about.
    std::string uid() const;
    void lesen();
    // As the knob writes a value.
    void schreiben(double prozent);
    SDrehregler* regler() const { return regler_; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void folgen();
    SoundGeraete& geraete_;
    QString titel_;
    bool ausgang_;
    double groesse_;
    double wert_ = 0;
    bool hat_ = false;
    std::string letzteUid_;
    SDrehregler* regler_ = nullptr;
    QTimer takt_;
};

// One row with a switch for the automatic switch to newly connected
// headphones.
class AutomatikZeile : public QWidget {
public:
    explicit AutomatikZeile(VozurOrude& regie, QWidget* eltern = nullptr);
    void schalte(bool an);

private:
    VozurOrude& regie_;
};
