#pragma once

#include <QDialog>

#include <functional>

class QComboBox;
class QMouseEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class SEigeneSprueche;
class SKapsel;
class SText;

// The generate button: icon and text in black on the short brand gradient,
// drawn at 0.45 opacity while disabled.
class ErzeugenKnopf : public QWidget {
public:
    ErzeugenKnopf(QString text, std::function<void()> tippen, QWidget* eltern);
    double deckkraft() const { return isEnabled() ? 1.0 : 0.45; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // For tests: acts as a click does (only while enabled, as the mouse would).
    void tippe() {
        if (isEnabled() && tippen_) tippen_();
    }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QString text_;
    std::function<void()> tippen_;
};

// The sheet of the own phrases: a text field, the choice of voices, the
// generate button with its progress, the remaining count, the last message
// and the list of phrases made so far with a delete button each. Holds only
// the typed text and the chosen selection; everything else comes from the
// store and goes through its operations. A running generation belongs to
// the store and goes on when the sheet closes. Main thread.
class EigenerSpruchBlatt : public QDialog {
public:
    // `schliessen` runs when the sheet closes ("Fertig" or the window's close).
    EigenerSpruchBlatt(SEigeneSprueche& e, std::function<void()> schliessen, QWidget* eltern = nullptr);
    ~EigenerSpruchBlatt() override;

    QLineEdit* textFeld() const { return text_; }
    QComboBox* auswahl() const { return auswahl_; }
    ErzeugenKnopf* erzeugenKnopf() const { return erzeugen_; }
    bool erzeugenMoeglich() const;
    QLabel* zaehler() const { return zaehler_; }
    QProgressBar* fortschritt() const { return balken_; }
    QLabel* fortschrittText() const { return balkenText_; }
    SText* frei() const { return frei_; }
    SText* meldung() const { return meldung_; }
    QWidget* liste() const { return liste_; }
    QPushButton* fertig() const { return fertig_; }
    // Presses the generate button as a click does.
    void erzeugen();

protected:
    void paintEvent(QPaintEvent*) override;
    void done(int r) override;

private:
    void zustand();
    void eintraege();
    void textGeaendert();

    SEigeneSprueche& e_;
    std::function<void()> schliessen_;
    QLineEdit* text_ = nullptr;
    QLabel* zaehler_ = nullptr;
    QComboBox* auswahl_ = nullptr;
    ErzeugenKnopf* erzeugen_ = nullptr;
    QProgressBar* balken_ = nullptr;
    QLabel* balkenText_ = nullptr;
    SText* frei_ = nullptr;
    SText* meldung_ = nullptr;
    QWidget* liste_ = nullptr;
    QVBoxLayout* listenSpalte_ = nullptr;
    QPushButton* fertig_ = nullptr;
};
