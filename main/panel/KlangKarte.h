#pragma once

#include <QString>
#include <QWidget>

class QMenu;
class QVBoxLayout;
class SPanelKarte;
struct SPanelUmgebung;

// The visualiser card: a live preview of the visualiser picture, the style
// menu, the image import and the button that opens or closes the visualiser
// window. Counts as one visual consumer of the controller while on screen.
// Main thread.
class KlangKarte : public QWidget {
public:
    explicit KlangKarte(const SPanelUmgebung& u, QWidget* eltern = nullptr);
    ~KlangKarte() override;

    // The twelve styles: raw value and German name.
    static const std::vector<std::pair<const char*, const char*>>& stile();
    // The raw value in use: the stored one when it names a style, else the first.
    static QString gueltig(const QString& roh, const std::vector<QString>& erlaubt);
    void stilMenue(QMenu& m);
    bool angemeldet() const { return angemeldet_; }

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void baueVorschau();
    const SPanelUmgebung& u_;
    SPanelKarte* karte_ = nullptr;
    QWidget* vorschau_ = nullptr;
    bool angemeldet_ = false;
};
