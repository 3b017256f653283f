#pragma once

#include "main/djplayer/SDJEintrag.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class DJPlayerAnsicht;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QScrollArea;
class QVBoxLayout;
class SDJCover;
class SDJKnopf;
class SText;
class SoundDJPlayer;

// One of the DJ window's two play lists (side 0 = A, 1 = B): a header with
// the count, search, file choice, sorting and clearing; one row per entry
// with its state, cover, name, key, tempo and length; files and rows dropped
// before a row or at the end. It keeps no data: every change is an
// operation of the model, and the search text and the insertion mark are
// the root view's. Rows address entries by their position in the whole
// list, never by their place among the rows shown. Main thread.
class DJPlayerListe : public QWidget {
public:
    using Pfad = std::filesystem::path;

    // What a row shows besides the cover and the name.
    struct Spalten {
        QString symbol;
        QColor symbolFarbe;
        QString hilfe; // of the status symbol; empty: none
        QString tonart;
        QString tempo;
        QColor tempoFarbe;
        QString dauer;
        QColor dauerFarbe;
        bool operator==(const Spalten&) const = default;
    };
    static Spalten spalten(const SDJEintrag& e);

    DJPlayerListe(DJPlayerAnsicht& a, int seite, QWidget* eltern = nullptr);
    ~DJPlayerListe() override;

    int seite() const { return seite_; }
    void auffrischen();
    bool suchtFokus() const;

    // Positions of the entries shown, in their order (after the search).
    const std::vector<int>& gezeigt() const { return gezeigt_; }
    // The mark of a row under a drag: side, hyphen-minus, position.
    QString schluessel(int position) const;

    // The file choice, appended to this list as chosen (folders opened).
    void dateiWaehlen();
    // Dropped files and folders placed before the entry at `vor`, or at the
    // end; the music only, a file either list holds is moved. Always taken.
    bool dateienAufnehmen(const std::vector<Pfad>& urls, std::optional<int> vor);
    // The list's delete action on rows shown (indices into gezeigt()).
    void zeilenLoeschen(const std::vector<int>& zeilen);
    void baueSortierMenue(QMenu& menue);
    void baueZeilenMenue(int position, QMenu& menue);
    // What a dragged row carries: its file's address.
    static QMimeData* ziehDaten(const Pfad& url);

    // The file dialog; tests put their own choice here.
    std::function<std::optional<std::vector<Pfad>>()> waehler;

    // The height of one row; the list shows at least five.
    static int zeilenHoehe();

    // Parts, for tests.
    SText* anzahlText() const { return anzahl_; }
    // "1 Titel", "2 Titel" (English "1 track", "2 tracks").
    static QString anzahlBeschriftung(int n);
    QLineEdit* suchfeld() const { return suche_; }
    SDJKnopf* hinzufuegenKnopf() const { return hinzufuegen_; }
    SDJKnopf* sortierKnopf() const { return sortieren_; }
    SDJKnopf* leerenKnopf() const { return leeren_; }
    QWidget* leerHinweis() const { return hinweis_; }
    QScrollArea* listenFeld() const { return rolle_; }
    class Zeile;
    // The row widget at place i among the rows shown.
    Zeile* zeile(int i) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void sortierMenueZeigen();
    void hinweisLegen();
    // Makes the row at place `tabZeile_` among those shown the list's stop of
    // the Tab chain.
    void tabStelleSetzen();

    DJPlayerAnsicht& a_;
    SoundDJPlayer& m_;
    int seite_;
    SText* anzahl_;
    QLineEdit* suche_;
    SDJKnopf* hinzufuegen_;
    SDJKnopf* sortieren_;
    SDJKnopf* leeren_;
    QScrollArea* rolle_;
    QVBoxLayout* zeilen_;
    QWidget* hinweis_;
    // Row widgets are kept and reused; surplus ones are hidden, never
    // deleted, so a row that is being dragged outlives the drop it causes.
    std::vector<Zeile*> vorrat_;
    std::vector<int> gezeigt_;
    int tabZeile_ = 0;
};

// One row of a play list. Double-click loads the entry on the list's deck;
// dragged out as its file; files dropped on it land before it. The rows are
// one stop of the Tab chain, as a Qt list is: the row that had the focus
// last takes it; Up, Down, Home and End move it along the rows, the menu key
// opens the row's menu and Delete removes it.
class DJPlayerListe::Zeile : public QWidget {
public:
    explicit Zeile(DJPlayerListe& l);
    void setze(int position, const SDJEintrag& e);
    int position() const { return position_; }
    const Spalten& inhalt() const { return inhalt_; }
    const QString& name() const { return name_; }
    bool markiert() const;
    QWidget* symbolFeld() const;
    QWidget* ziehHinweis() const;
    SDJCover* cover() const { return cover_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent*) override;
    void dropEvent(QDropEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    DJPlayerListe& l_;
    int position_ = -1;
    Pfad url_;
    Spalten inhalt_;
    QString name_;
    qint64 coverSchluessel_ = -1;
    QPoint druck_;
    QLabel* symbol_;
    SDJCover* cover_;
    QLabel* ziehen_;
    QWidget* nameFeld_;
    SText* tonart_;
    QLabel* tempo_;
    QLabel* dauer_;
};
