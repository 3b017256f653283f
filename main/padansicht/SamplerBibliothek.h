#pragma once

#include <QColor>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QMenu;
class SChip;
class SKapsel;
class SText;
class SamplerKarte;

// Entry tiles laid out left to right and wrapped, all painted by one widget:
// a dot in the entry's colour and its name on a capsule. A tap calls the
// entry's action (when it is ready), a drag carries its text payload.
class KachelFeld : public QWidget {
public:
    struct Kachel {
        QString text;
        QColor farbe;
        bool bereit = true;
        QString tooltip;  // empty: none
        QString nutzlast; // the drag's plain text
        std::function<void()> tippen;
    };

    explicit KachelFeld(QWidget* eltern = nullptr);
    void setzeKacheln(std::vector<Kachel> k);
    const std::vector<Kachel>& kacheln() const { return kacheln_; }
    // The tile's rectangle at the current width.
    QRectF rechteck(std::size_t i) const;
    // The tile under a point, if any.
    std::optional<std::size_t> kachelBei(QPointF p) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int breite) const override;
    // The tile the keyboard is on: Tab reaches the field, the arrow keys
    // (and Home, End) move along the tiles, Space or Return plays it.
    std::size_t aktuell() const { return aktuell_; }

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    std::vector<QRectF> anordnen(double breite) const;
    QSizeF groesse(const Kachel& k) const;

    std::vector<Kachel> kacheln_;
    std::vector<QRectF> lage_;
    std::optional<std::size_t> gedrueckt_;
    QPoint druckPunkt_;
    std::size_t aktuell_ = 0;
};

// The library panel of the sampler card: category chips, the speaker menu,
// a search field and the matching catalogue sounds, or the own phrases with
// the button that opens their sheet. Tapping an entry plays it once; dragging
// it onto a pad puts it there. Its state is view state of the card (open
// flag under "padsBibliothek"). Main thread.
class SamplerBibliothek : public QWidget {
public:
    SamplerBibliothek(SamplerKarte& karte, QWidget* eltern);

    // The catalogue rows that pass the category and search tests, in
    // catalogue order.
    static std::vector<long long> treffer(int bibBank, int bibSprecher, const QString& suche);

    bool offen() const;
    void setzeOffen(bool offen);
    int bibBank() const { return bibBank_; }
    void setzeBibBank(int i);
    int bibSprecher() const { return bibSprecher_; }
    void setzeBibSprecher(int i);
    const QString& suche() const { return suche_; }
    void setzeSuche(const QString& s);
    // The speaker menu as it is built when opened.
    void sprecherMenue(QMenu& m);
    QString sprecherText() const;

    KachelFeld* kacheln() const { return feld_; }
    QWidget* sprecherKnopf() const { return sprecherKnopf_; }
    QWidget* erzeugenKnopf() const { return erzeugen_; }
    SText* leerHinweis() const { return leer_; }
    QLineEdit* suchFeld() const { return suchFeld_; }
    QWidget* inhalt() const { return inhalt_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void liste();
    void anwenden();

    SamplerKarte& karte_;
    int bibBank_ = 0;
    int bibSprecher_ = -1;
    QString suche_;

    SText* kopfText_ = nullptr;
    QWidget* inhalt_ = nullptr;
    std::vector<SChip*> chips_;
    QWidget* sprecherKnopf_ = nullptr;
    QLineEdit* suchFeld_ = nullptr;
    QWidget* erzeugen_ = nullptr;
    QScrollArea* rolle_ = nullptr;
    KachelFeld* feld_ = nullptr;
    SText* leer_ = nullptr;
};
