#pragma once

#include "main/mischpult/SMixTypen.h"
#include "main/steuerung/SProgramm.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class MixKnopf;
class Plattenteller;
class SChip;
class SMenueKnopf;
class SMixAnbindung;
class SSchieber;
class SText;
class QHBoxLayout;
class QMenu;

// The app mixing desk's view: header, the two channel columns with their
// program menus, turntables, tempo lines and volume bars, the crossfader
// with the status line, the transition kinds, the length and start button,
// the recording row, the desk's message and the help text. It holds only
// its two view states (kind and length of the next transition) and calls
// the desk binding's operations. Main thread.
class DJMischpult : public QWidget {
    Q_OBJECT
public:
    // What the view reads of the controller, and the program picker.
    struct Quellen {
        std::function<std::vector<SProgramm>()> sichtbar;
        std::function<std::vector<SProgramm>()> programme;
        std::function<bool(const std::string&)> favorit;
        // Makes a picked program a favourite (with its desktop entry).
        std::function<void(const std::string& id, const std::string& pfad)> favoritMachen;
        // Lets the user pick an installed program: its id and desktop entry, or none.
        std::function<std::optional<std::pair<std::string, std::string>>(QWidget*)> programmWaehlen;
        // Shows a file in the file manager.
        std::function<void(const std::string&)> dateiZeigen;
    };

    explicit DJMischpult(QWidget* eltern = nullptr);
    DJMischpult(SMixAnbindung& mix, Quellen quellen, QWidget* eltern = nullptr);

    static constexpr std::array<std::int64_t, 4> laengen{4, 8, 16, 32};

    // The programs a channel's menu offers.
    std::vector<SProgramm> waehlbar() const;
    // Builds a channel's menu as a click does.
    void menueBauen(SMixKanal k, QMenu& m);
    // Picks a program through the picker and puts it on the channel.
    void eigeneAppWaehlen(SMixKanal k);

    // Texts and states as shown, for tests.
    static QString statusText(const SMixStatus& s, std::int64_t phase, bool gleichtAn);
    static QString aufnahmeZeit(std::int64_t sekunden);
    struct TempoZeile {
        QColor punkt;
        QString text;
    };
    static TempoZeile tempoZeile(bool belegt, double bpm, double sicher);
    static bool tempoSicher(double bpm, double sicher) { return bpm > 0 && sicher >= 0.5; }
    bool gesperrt(SMixArt a) const;

    SMixArt art() const { return art_; }
    std::int64_t schlaege() const { return schlaege_; }
    void setzeArt(SMixArt a);
    void setzeSchlaege(std::int64_t n);

    // The controls, for tests.
    MixKnopf* zuruecksetzenKnopf() const { return zurueck_; }
    MixKnopf* startKnopf() const { return start_; }
    MixKnopf* aufnahmeKnopf() const { return aufnahme_; }
    MixKnopf* zeigenKnopf() const { return zeigen_; }
    SSchieber* crossfader() const { return cf_; }
    SChip* artChip(SMixArt a) const { return artChips_[static_cast<std::size_t>(a)]; }
    SText* statusZeile() const { return status_; }
    SText* meldungZeile() const { return meldung_; }
    SText* tempoText(SMixKanal k) const { return spalten_[static_cast<std::size_t>(k)].tempo; }
    SMenueKnopf* menueKnopf(SMixKanal k) const { return spalten_[static_cast<std::size_t>(k)].menue; }
    Plattenteller* teller(SMixKanal k) const { return spalten_[static_cast<std::size_t>(k)].teller; }
    QWidget* lautstaerkeBalken(SMixKanal k) const { return spalten_[static_cast<std::size_t>(k)].balken; }
    QWidget* laengenZeile() const { return laengenZeile_; }
    SText* planText() const { return plan_; }

public slots:
    void aktualisieren();

protected:
    void paintEvent(QPaintEvent*) override;
    bool focusNextPrevChild(bool weiter) override;

private:
    struct Spalte {
        Plattenteller* teller = nullptr;
        SMenueKnopf* menue = nullptr;
        QWidget* punkt = nullptr;
        SText* tempo = nullptr;
        QWidget* balken = nullptr;
    };
    void baue();
    QWidget* baueSpalte(SMixKanal k);
    std::optional<SProgramm> aufgeloest(SMixKanal k) const;
    bool beschaeftigt() const;
    SChip* artChipBauen(SMixArt a, bool gesperrt);

    SMixAnbindung& mix_;
    Quellen q_;
    SMixArt art_ = SMixArt::ueberblenden;
    std::int64_t schlaege_ = 16;

    MixKnopf* zurueck_ = nullptr;
    std::array<Spalte, 2> spalten_{};
    SSchieber* cf_ = nullptr;
    SText* status_ = nullptr;
    std::array<SChip*, 4> artChips_{};
    QHBoxLayout* arten_ = nullptr;
    std::optional<bool> stimmenGesperrt_;
    std::array<SChip*, 4> laengenChips_{};
    QWidget* laengenZeile_ = nullptr;
    SText* plan_ = nullptr;
    MixKnopf* start_ = nullptr;
    MixKnopf* aufnahme_ = nullptr;
    QWidget* punktRot_ = nullptr;
    SText* zeit_ = nullptr;
    SText* datei_ = nullptr;
    MixKnopf* zeigen_ = nullptr;
    SText* meldung_ = nullptr;
};

// A small painted button: a drawn symbol and a text, in the prominent
// (filled), bordered or plain style, dimmed while disabled. Space or Enter
// works it while it has the focus.
class MixKnopf : public QWidget {
public:
    enum class Symbol { keins, play, stop, aufnahme, stopKreis, strom };
    enum class Stil { gefuellt, umrandet, schlicht };
    MixKnopf(QString text, Symbol symbol, Stil stil, std::function<void()> tippen, QWidget* eltern = nullptr);
    void setze(QString text, Symbol symbol, Stil stil);
    void setzeTon(QColor ton) {
        ton_ = ton;
        update();
    }
    void setzeSchrift(double punkte, QFont::Weight gewicht);
    const QString& text() const { return text_; }
    Stil stil() const { return stil_; }
    void tippe() {
        if (isEnabled() && tippen_) tippen_();
    }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void changeEvent(QEvent*) override;

private:
    QString text_;
    Symbol symbol_;
    Stil stil_;
    std::function<void()> tippen_;
    QColor ton_;
    double punkte_ = 11;
    QFont::Weight gewicht_ = QFont::Black;
};

// The icon of a program: its showcase symbol, or its desktop icon; null when none.
QImage mixProgrammSymbol(const SProgramm& p, int groesse = 32);
