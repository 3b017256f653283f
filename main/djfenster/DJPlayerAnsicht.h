#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class DJPlayerKopf;
class DJPlayerListe;
class DJSetlisteLeiste;
class SoundDJPlayer;

// The DJ window's root view: the header, a plan line, the set-list bar, two
// deck columns around the middle block, the pad bar and the two play lists,
// on a dark gradient; the content scales in steps with the window. In a low
// window only the part below the decks (pads and play lists) scrolls;
// header, decks and mixer stay in view, closing up when the visible height
// is short for them. Holds view state only. Tab and Shift+Tab belong to the
// marked spots of the decks, so Ctrl+Tab and Ctrl+Shift+Tab walk the focus
// from control to control (deck A, the mixer, deck B, each left to right and
// top to bottom); a focused control takes only the keys it works with, the
// window's single keys stay. Main thread.
class DJPlayerAnsicht : public QWidget {
public:
    explicit DJPlayerAnsicht(QWidget* eltern = nullptr);
    explicit DJPlayerAnsicht(SoundDJPlayer& m, QWidget* eltern = nullptr);
    ~DJPlayerAnsicht() override;

    // The DJ window's name: its saved frame and the key monitor know it by it.
    static constexpr const char* fensterName = "kalveroDJMischpult3";
    static constexpr std::array<double, 6> zoomStufen{2, 4, 8, 12, 24, 48};
    // The next zoom step from `sekunden`: a factor above 1 zooms in.
    static double zoomSchritt(double sekunden, double faktor);
    void zoomAendern(int d, double faktor);
    // Minutes and seconds as "%d:%02d"; 0:00 for negative or non-finite values.
    static QString zeit(double sekunden);

    double mass() const { return mass_; }
    double fensterHoehe() const { return fensterHoehe_; }
    // How far decks and mixer close up to stay in view above pads and play
    // lists: 0 at their roomiest, up to 6 in a low window with stems shown.
    int enge() const { return enge_; }
    // Whether the play lists come before the pads below the decks: a
    // window too low for both shows a usable list first.
    bool listenZuerst() const;
    double zoomSek(int d) const { return zoomSek_[std::size_t(d)]; }
    bool dropZiel(int d) const { return dropZiel_[std::size_t(d)]; }
    void setzeDropZiel(int d, bool an);
    std::optional<int> radDeck() const { return radDeck_; }
    void setzeRadDeck(std::optional<int> d) { radDeck_ = d; }
    // Scrolling gathered towards the next wheel zoom step, in points.
    double radSumme() const { return radSumme_; }
    // The play lists' search text per side; not saved.
    const QString& suche(int seite) const { return suche_[std::size_t(seite == 1)]; }
    void setzeSuche(int seite, const QString& text);
    // The play-list row under a file drag ("0-3": side, position); none: none.
    const std::optional<QString>& einfuegeMarke() const { return einfuegeMarke_; }
    void setzeEinfuegeMarke(std::optional<QString> marke);
    bool suchtFokus() const;
    // The single keys of the window (space, a, b, u, k, s); false when the
    // key is none of them or a search field has the focus.
    bool taste(int key);
    SoundDJPlayer& modell() { return m_; }
    // The header and the set-list bar.
    DJPlayerKopf* kopf() const;
    DJSetlisteLeiste* setlisteLeiste() const;
    // The play list of side 0 (A) or 1 (B).
    DJPlayerListe* liste(int seite) const;

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool focusNextPrevChild(bool weiter) override;
    void hideEvent(QHideEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    class Kern;
    // The wheel over a deck's zoomed waveform zooms it; installed while shown.
    void radAnmelden();
    void radAbmelden();
    void auffrischen();
    void massFolgen(double breite, double hoehe, bool erstesMal);

    SoundDJPlayer& m_;
    Kern* kern_ = nullptr;
    double mass_ = 1.0;
    double fensterHoehe_ = 900;
    int enge_ = 0;
    std::optional<int> radDeck_;
    std::array<double, 2> zoomSek_{12, 12};
    std::array<bool, 2> dropZiel_{false, false};
    bool radWaechter_ = false;
    double radSumme_ = 0;
    std::array<QString, 2> suche_;
    std::optional<QString> einfuegeMarke_;
    bool auffrischenGeplant_ = false;
    bool gezeigt_ = false;
};
