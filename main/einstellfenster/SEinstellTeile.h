#pragma once

// The building blocks of the settings pages: the labelled row, the glass
// card, the segmented choice, the divider, and a page whose elements are
// refreshed when the options or the controller change. Main thread.

#include "main/panel/SAnimation.h"
#include "main/panel/SBindung.h"
#include "main/panel/SGlas.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SZeichnung.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QVBoxLayout;

struct SEinstellUmgebung;

QString tt(const char* deutsch); // T() as a Qt text
QString tt(const std::string& deutsch);
QString qt(const std::string& s); // a name shown verbatim

// A text of the pages' look: `punkte` points, white at `deckkraft`.
SText* sSeitenText(const QString& text, double punkte, QFont::Weight gewicht = QFont::Normal,
                   double deckkraft = 1.0, bool umbruch = false, QWidget* eltern = nullptr);

// A plain button: a text with a symbol, both in the short brand gradient;
// Space or Enter works it while it has the focus.
QWidget* sMarkenKnopf(const QString& text, const QString& symbol, double punkte, std::function<void()> tippen,
                      QWidget* eltern = nullptr);

// The labelled row: title (13 pt semibold) with an optional help line
// (11 pt, white at 50 %, wrapping) on the left, the control on the right.
QWidget* sZeile(const QString& titel, const QString& hilfe, QWidget* inhalt, QWidget* eltern = nullptr);

// A 1-point line in white at 20 %, between the rows of a card.
QWidget* sTrenner(QWidget* eltern = nullptr);

// The glass card of the settings pages: a column (spacing 6) padded 14 on
// the kit's standard glass, stretched to the full width.
class Karte : public SGlasFlaeche {
public:
    explicit Karte(QWidget* eltern = nullptr);
    QVBoxLayout* inhalt() const { return inhalt_; }
    void dazu(QWidget* w);
    // Adds the rows with a divider between each two.
    void zeilen(const std::vector<QWidget*>& zeilen);

private:
    QVBoxLayout* inhalt_;
};

// The segmented choice: one capsule per option (key, label shown through T
// by the caller), the one whose key equals the bound value filled with the
// short brand gradient. A tap writes the option's key; with the focus the
// arrow keys move the choice to the neighbouring option, as in a Qt radio
// group.
class Wahl : public QWidget {
public:
    using Optionen = std::vector<std::pair<std::string, QString>>;
    Wahl(Optionen optionen, SBindung<std::string> wert, QWidget* eltern = nullptr);

    // The capsule of option i in widget coordinates (tests click its centre).
    QRectF kapsel(int i) const;
    // The selected option's position, or -1 when the value is none of the keys.
    int gewaehlt() const;
    int anzahl() const { return int(optionen_.size()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    double breite(int i) const;
    Optionen optionen_;
    SBindung<std::string> wert_;
    SAnimiert lage_; // the highlight's position (index), springing between options
    STakt takt_;
};

// A page of the settings window: a column (spacing 18) of elements. It
// listens to the options, the controller and its device list, and after any
// change (on the next turn of the event loop, once) repaints itself and runs
// its refreshers; a section rebuilds itself when its key changed.
class SEinstellSeitenAnsicht : public QWidget {
public:
    explicit SEinstellSeitenAnsicht(SEinstellUmgebung& u, QWidget* eltern = nullptr);
    SEinstellUmgebung& umgebung() const { return u_; }
    ~SEinstellSeitenAnsicht() override;

    QVBoxLayout* spalte() const { return spalte_; }
    // Runs after every change, as long as `besitzer` (when given) lives.
    void beiAenderung(std::function<void()> f, QObject* besitzer = nullptr);
    // A part that is built by `bauen` into its own column and built again
    // whenever `schluessel` gives another text.
    QWidget* abschnitt(std::function<QString()> schluessel, std::function<void(QVBoxLayout*)> bauen);
    // Asks for a refresh on the next turn of the event loop.
    void vormerken();
    // Refreshes at once.
    void auffrischen();

private:
    SEinstellUmgebung& u_;
    QVBoxLayout* spalte_;
    struct Auffrischer {
        QPointer<QObject> besitzer;
        bool gebunden = false;
        std::function<void()> f;
    };
    std::vector<Auffrischer> auffrischer_;
    bool vorgemerkt_ = false;
    int optionenBeobachter_ = 0;
};
