#pragma once

// Small painted pieces the panel's views are built from: texts, chips,
// menu buttons, a wrapping layout, the card frame and the view state kept in
// the options store. Main thread.

#include "main/panel/SBindung.h"
#include "main/panel/SFarbe.h"
#include "main/panel/SZeichnung.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLayout>
#include <QObject>
#include <QPainter>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QMenu;
class QVBoxLayout;
class QHBoxLayout;
class VorgabenSpeicher;

// View state that outlives a view (shown sections, collapsed cards, chosen
// styles), kept under plain keys of the options store. Every open panel
// shares one instance, so a change shows in all of them at once.
class SPanelVorgaben : public QObject {
    Q_OBJECT
public:
    explicit SPanelVorgaben(VorgabenSpeicher& speicher, QObject* eltern = nullptr);
    // The instance on the program's options store.
    static SPanelVorgaben& gemeinsam();

    bool wahr(const QString& schluessel, bool standard) const;
    void setzeWahr(const QString& schluessel, bool wert);
    QString text(const QString& schluessel, const QString& standard) const;
    void setzeText(const QString& schluessel, const QString& wert);
    double zahl(const QString& schluessel, double standard) const;
    void setzeZahl(const QString& schluessel, double wert);
    // A binding to a Bool key.
    SBindung<bool> bindung(const QString& schluessel, bool standard);

signals:
    void geaendert(const QString& schluessel);

private:
    VorgabenSpeicher& speicher_;
};

// An icon by symbol name, coloured; cached per name, size and colour.
QImage sSymbolBild(const QString& name, double groesse, const QColor& farbe);
// The same filled with the short brand gradient.
QImage sSymbolMarke(const QString& name, double groesse);
QString qs(const std::string& s);
// T() for Qt texts.
QString tq(const char* deutsch);
QString tq(const std::string& deutsch);

// A rounded dark field around an equalizer curve of the given height.
class SKurvenFeld : public QWidget {
public:
    SKurvenFeld(QWidget* innen, int hoehe, QWidget* eltern = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SBildCache cache_;
};

// A painted text: one line or wrapped, in a colour or a gradient.
class SText : public QWidget {
public:
    SText(QString text, double punkte, QFont::Weight gewicht = QFont::Normal, QColor farbe = Qt::white,
          QWidget* eltern = nullptr);
    void setzeText(const QString& text);
    const QString& text() const { return text_; }
    void setzeFarbe(const QColor& farbe);
    void setzeVerlauf(const SFarbe::Verlauf* verlauf); // null: the colour
    void setzeUmbruch(bool an);
    void setzeZeichenAbstand(double punkte);
    void setzeSymbol(const QString& name, bool marke = false);
    void setzeAusrichtung(Qt::Alignment a) { ausrichtung_ = a; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return umbruch_; }
    int heightForWidth(int breite) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    QFont schrift() const;
    void zeichne(QPainter& p);
    SBildCache cache_;
    // A single line's size hint, kept while text and font stay: layouts and
    // live views (a deck's clock) ask for it at every refresh.
    mutable std::optional<QSize> hinweis_;
    QString text_;
    double punkte_;
    QFont::Weight gewicht_;
    QColor farbe_;
    const SFarbe::Verlauf* verlauf_ = nullptr;
    bool umbruch_ = false;
    double zeichenAbstand_ = 0;
    QString symbol_;
    bool symbolMarke_ = false;
    Qt::Alignment ausrichtung_ = Qt::AlignLeft | Qt::AlignVCenter;
};

// A capsule with a text and an optional symbol: chips, tabs, small buttons.
// A click, or Space or Enter while it has the focus, calls `tippen`; `hover`
// hears the pointer come and go.
class SKapsel : public QWidget {
public:
    struct Stil {
        double punkte = 11;
        QFont::Weight gewicht = QFont::DemiBold;
        double innenH = 10, innenV = 6;
        QColor text = Qt::white;
        QColor fuellung = QColor::fromRgbF(1, 1, 1, 0.08f);
        bool markeFuellung = false; // the short brand gradient instead of `fuellung`
        QColor rand = Qt::transparent;
        double randBreite = 1;
        QSize feste;             // fixed size when valid
        bool kapsel = true;      // false: no background at all (plain button)
        double symbolPunkte = 0; // 0: like the text
    };

    SKapsel(QString text, QString symbol, Stil stil, std::function<void()> tippen = {},
            QWidget* eltern = nullptr);

    // A bare symbol button (a row's or a hint's close mark): no capsule, a
    // white symbol at the given opacity and size.
    static Stil blank(float deckkraft, double punkte);

    void setzeStil(const Stil& stil);
    void setzeText(const QString& text);
    const QString& text() const { return text_; }
    const Stil& stil() const { return stil_; }
    std::function<void(bool)> hover;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // For tests: acts as a click does.
    void tippe() {
        if (tippen_) tippen_();
    }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void zeichne(QPainter& p);
    SBildCache cache_;
    QString text_, symbol_;
    Stil stil_;
    std::function<void()> tippen_;
    bool gedrueckt_ = false;
};

// A borderless menu button: a symbol, optionally with a text; a click (or
// Space or Enter) opens the menu that `fuellen` builds at that moment.
class SMenueKnopf : public QWidget {
public:
    SMenueKnopf(QString symbol, double punkte, QColor farbe, QString text,
                std::function<void(QMenu&)> fuellen, QWidget* eltern = nullptr);
    // Builds the menu as a click would, without showing it (tests).
    void baue(QMenu& menue) const { fuellen_(menue); }
    void setzeText(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void oeffnen();
    QString symbol_;
    double punkte_;
    QColor farbe_;
    QString text_;
    std::function<void(QMenu&)> fuellen_;
};

// Places its items left to right and wraps to a new row when the next item
// would pass the right edge and the row holds one already.
class SFluss : public QLayout {
public:
    explicit SFluss(int abstand, QWidget* eltern = nullptr);
    ~SFluss() override;
    void addItem(QLayoutItem* item) override;
    int count() const override { return int(teile_.size()); }
    QLayoutItem* itemAt(int i) const override;
    QLayoutItem* takeAt(int i) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int breite) const override;
    void setGeometry(const QRect& r) override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    int ordne(const QRect& r, bool setzen) const;
    int abstand_;
    QList<QLayoutItem*> teile_;
};

// The panel card: a column (spacing 10, padded 14) on the glass background
// whose header row begins with the chevron bound to `eingeklappt`; while
// collapsed only the header row shows.
class SPanelKarte : public QWidget {
public:
    SPanelKarte(SBindung<bool> eingeklappt, QWidget* eltern = nullptr);
    QHBoxLayout* kopf() const { return kopf_; }
    QVBoxLayout* inhalt() const { return inhalt_; }
    QWidget* unterteil() const { return unter_; }
    // Shows or hides the lower part from the bound value.
    void folgen();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SBildCache cache_;
    SBindung<bool> zu_;
    QHBoxLayout* kopf_;
    QWidget* unter_;
    QVBoxLayout* inhalt_;
};

// A secondary window closes on Escape and on Ctrl+W (the desktop's "close"
// keys), as a dialog does, when no control inside it used the key.
void sSchliesstMitTasten(QWidget* fenster);

// Gives the window its title now and again at every change of the interface
// language, for as long as it lives.
void sTitelFolgtSprache(QWidget& fenster, std::function<QString()> titel);

// Keeps a window, its window manager's frame included, inside the free area
// of its screen: moved in, and where it is larger, made smaller through
// `schrumpfen`, which gets the largest content size that fits (without it
// the window is resized). The window manager adds the frame only after the
// window is shown, so the window is fitted again when its frame comes or
// changes in its first seconds; the program's and the user's own moves and
// resizes are left alone.
void sImFreienBereich(QWidget* fenster, std::function<void(QSize)> schrumpfen = {});
// Where a frame goes inside the free area: no larger than it, moved in.
QRect sInBereich(QRect rahmen, const QRect& frei);

// Removes and deletes every item and widget of a layout.
void sLeeren(QLayout* layout);
