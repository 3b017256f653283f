#pragma once

#include "main/einstellfenster/SEinstellSeite.h"

#include <QObject>
#include <QVariant>
#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QScrollArea;
class QVBoxLayout;
struct SEinstellUmgebung;

// Carries the page requests of the running program: a request names a page
// by its raw value; every settings view switches to it.
class SSeitenRuf : public QObject {
    Q_OBJECT
public:
    static SSeitenRuf& gemeinsam();
signals:
    void seite(const QVariant& objekt);
};

// The settings window's root view: a sidebar of pages and the selected
// page's content, 760 × 580 on the background of the option "hintergrund".
// Built once per run; the page it opens on is the requested one (`wunsch`),
// else the one after "--seite", else the general page. Main thread.
class SoundEinstellungenAnsicht : public QWidget {
public:
    using Seite = SEinstellSeite;

    explicit SoundEinstellungenAnsicht(SEinstellUmgebung& u, QWidget* eltern = nullptr);
    ~SoundEinstellungenAnsicht() override;

    // The page another part of the program wants a new window to open on.
    static std::optional<std::string> wunsch;
    // Posts a page request ("KalveroSeite") to every settings view; only a
    // text naming a page switches.
    static void melden(const QVariant& objekt);

    Seite seite() const { return seite_; }
    // Switches the page (as a click in the sidebar does).
    void zeigeSeite(Seite s);
    // The pages the sidebar lists now.
    std::vector<Seite> leiste() const;
    // The sidebar row of a page, null when the page is not listed.
    QWidget* leistenZeile(Seite s) const;
    // The selected page's view (inside the scroll area for all but the manual).
    QWidget* seitenAnsicht() const { return ansicht_; }
    QScrollArea* rolle() const { return rolle_; }
    // Whether the AI page exists in this program.
    bool kiVorhanden() const;

    QSize sizeHint() const override { return {760, 580}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void baueLeiste();
    void baueInhalt();
    QWidget* bauePage(Seite s, QWidget* eltern);
    void beiRuf(const QVariant& objekt);
    void vormerken();

    SEinstellUmgebung& u_;
    Seite seite_;
    QWidget* leisteWidget_ = nullptr;
    QVBoxLayout* leisteSpalte_ = nullptr;
    std::map<Seite, QWidget*> zeilen_;
    QWidget* inhalt_ = nullptr;
    QVBoxLayout* inhaltSpalte_ = nullptr;
    QWidget* ansicht_ = nullptr;
    QScrollArea* rolle_ = nullptr;
    int beobachter_ = 0;
    bool vorgemerkt_ = false;
    std::string sprache_;
};
