#include "main/app/SoundFenster.h"

#include "main/app/SoundUeber.h"
#include "main/einstellfenster/SoundEinstellungenAnsicht.h"
#include "main/einstellungen/SoundOptionen.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/panel/SPanelRahmen.h"
#include "main/panel/SPanelTeile.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <map>
#include <string>

namespace {

std::map<SoundFenster::Art, QPointer<QWidget>>& registry() {
    static std::map<SoundFenster::Art, QPointer<QWidget>> r;
    return r;
}

void betiteln(SoundFenster::Art art, QWidget& w) {
    const std::string t(SoundFenster::titel(art));
    w.setWindowTitle(QString::fromStdString(art == SoundFenster::Art::haupt ? t : T(t)));
}

// Windows are kept for the rest of the run; their titles follow a change of
// the interface language like their content does.
void spracheFolgen() {
    static const bool einmal = [] {
        SoundOptionen::gemeinsam().beobachte([](SoundOptionen::Feld f) {
            if (f != SoundOptionen::Feld::sprache) return;
            for (auto& [art, w] : registry())
                if (w) betiteln(art, *w);
        });
        return true;
    }();
    (void)einmal;
}

std::map<SoundFenster::Art, SoundFenster::Bau>& bauten() {
    static std::map<SoundFenster::Art, SoundFenster::Bau> b;
    return b;
}

QWidget* baueAnsicht(SoundFenster::Art art) {
    if (auto it = bauten().find(art); it != bauten().end() && it->second) return it->second();
    if (art == SoundFenster::Art::ueber) return new SoundUeber;
    return nullptr;
}

// The screen under the pointer, else the first one; null without screens.
QScreen* bildschirmUnterZeiger() {
    const QPoint zeiger = QCursor::pos();
    for (QScreen* s : QGuiApplication::screens())
        if (s->geometry().contains(zeiger)) return s;
    const auto alle = QGuiApplication::screens();
    return alle.isEmpty() ? nullptr : alle.first();
}

// The window, its frame included, inside its screen's free area. The views
// are laid out to a fixed size; the panel alone can be shorter (its sections
// scroll), any other view would be cut.
void einpassen(SoundFenster::Art art, QWidget* w) {
    sImFreienBereich(w, [art, w](QSize inhalt) {
        if (art == SoundFenster::Art::haupt)
            if (auto* rahmen = SPanelRahmen::in(w)) {
                rahmen->setzeHoehenGrenze(inhalt.height());
                w->setFixedSize(w->sizeHint().boundedTo(inhalt));
                return;
            }
        w->setFixedSize(w->size().boundedTo(inhalt));
    });
}

void nachVorn(SoundFenster::Art art, QWidget* w) {
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
    einpassen(art, w);
    w->raise();
    w->activateWindow();
}

} // namespace

std::string_view SoundFenster::schluessel(Art art) {
    switch (art) {
    case Art::haupt:
        return "haupt";
    case Art::ueber:
        return "ueber";
    case Art::einstellungen:
        return "einstellungen";
    case Art::update:
        return "update";
    case Art::mischpult:
        return "mischpult";
    case Art::kaffee:
        return "kaffee";
    }
    return "";
}

std::string_view SoundFenster::titel(Art art) {
    switch (art) {
    case Art::haupt:
        return "Kalvero";
    case Art::ueber:
        return "Über Kalvero";
    case Art::einstellungen:
        return "Kalvero – Einstellungen";
    case Art::update:
        return "Kalvero-Update";
    case Art::mischpult:
        return "DJ-Mischpult";
    case Art::kaffee:
        return "Kaffee spendieren";
    }
    return "";
}

void SoundFenster::setzeBau(Art art, Bau bau) {
    bauten()[art] = std::move(bau);
}

QWidget* SoundFenster::fenster(Art art) {
    auto it = registry().find(art);
    return it == registry().end() ? nullptr : it->second.data();
}

void SoundFenster::zeigen(Art art) {
    if (QWidget* w = fenster(art)) {
        nachVorn(art, w);
        return;
    }
    if (QWidget* w = bauen(art)) nachVorn(art, w);
}

void SoundFenster::verkleinertOeffnen(Art art) {
    QWidget* w = fenster(art);
    if (w && w->isVisible()) return;
    if (!w) w = bauen(art);
    if (w) w->showMinimized();
}

QWidget* SoundFenster::bauen(Art art) {
    QWidget* ansicht = baueAnsicht(art);
    if (!ansicht) return nullptr;

    auto* w = new QWidget(nullptr, Qt::Window);
    auto* spalte = new QVBoxLayout(w);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->addWidget(ansicht);
    betiteln(art, *w);
    spracheFolgen();
    Qt::WindowFlags flaggen = Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (verkleinerbar(art)) flaggen |= Qt::WindowMinimizeButtonHint;
    w->setWindowFlags(flaggen);
    // Every window but the main one is a secondary window.
    if (art != Art::haupt) sSchliesstMitTasten(w);
    // Not resizable: the window takes the size its view lays itself out to.
    w->adjustSize();
    w->setFixedSize(w->sizeHint().expandedTo(w->minimumSizeHint()));
    // Centred; with the window manager's frame, once it is known, it is
    // moved fully onto the screen.
    if (QScreen* s = bildschirmUnterZeiger()) {
        const QRect frei = s->availableGeometry();
        w->move(frei.center().x() - w->width() / 2, frei.center().y() - w->height() / 2);
    }
    registry()[art] = w;
    return w;
}

void SoundFenster::handbuchOeffnen() {
    seiteOeffnen("handbuch");
}

void SoundFenster::seiteOeffnen(const std::string& seite) {
    // A window that exists is switched over; a new one reads the wish when it is built.
    if (fenster(Art::einstellungen))
        SoundEinstellungenAnsicht::melden(QString::fromStdString(seite));
    else
        SoundEinstellungenAnsicht::wunsch = seite;
    zeigen(Art::einstellungen);
}

void SoundFenster::obenAnwenden() {
    QWidget* w = fenster(Art::haupt);
    if (!w) return;
    const bool sichtbar = w->isVisible();
    w->setWindowFlag(Qt::WindowStaysOnTopHint, SoundOptionen::gemeinsam().fensterOben());
    if (sichtbar) w->show(); // changing the flags hides the window
}

void SoundFenster::allesVergessen() {
    for (auto& [art, w] : registry())
        delete w.data();
    registry().clear();
}
