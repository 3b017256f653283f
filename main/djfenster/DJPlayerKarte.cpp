/*
 * Wraps a view supplied by the caller in a collapsible card frame. The collapsed state lives
 * behind the `zu` binding; the frame's callback and the options signal both lead to
 * aktualisieren(), which reads that state and builds or deletes the view to match.
 */
#include "main/djfenster/DJPlayerKarte.h"

#include "main/djwidgets/DJPlayerKompakt.h"
#include "main/panel/SKartenRahmen.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SPanelUmgebung.h"

#include <QVBoxLayout>

// The card copies this hook when it is constructed, so it has to be set beforehand; a later change
// doesn't reach an existing card.
std::function<void()>& DJPlayerKarte::auslagernHaken() {
    static std::function<void()> haken;
    return haken;
}

DJPlayerKarte::DJPlayerKarte(QWidget* eltern)
    : DJPlayerKarte(Umgebung{SPanelVorgaben::gemeinsam().bindung("playerKarteEingeklappt", false),
                             auslagernHaken(), [] { return new DJPlayerKompakt; }},
                    eltern) {
    connect(&SPanelVorgaben::gemeinsam(), &SPanelVorgaben::geaendert, this, [this](const QString& s) {
        if (s == "playerKarteEingeklappt") aktualisieren();
    });
}

DJPlayerKarte::DJPlayerKarte(Umgebung u, QWidget* eltern) : QWidget(eltern), u_(std::move(u)) {
    const auto rahmen = SKartenRahmen::bauen(
        *this, tq("DJ-Player"), tq("Zwei Plattenteller, Playlisten, KI-DJ"), u_.zu,
        [this] { aktualisieren(); }, u_.auslagern);
    stapel_ = rahmen.stapel;
    auslagernKnopf_ = rahmen.auslagernKnopf;
    aktualisieren();
}

// Repeated calls are harmless: the view is built or deleted only when its presence disagrees with
// the binding.
void DJPlayerKarte::aktualisieren() {
    const bool offen = !u_.zu();
    // A collapsed card holds no player view at all.
    if (offen && !inhalt_ && u_.inhalt) {
        inhalt_ = u_.inhalt();
        stapel_->addWidget(inhalt_);
    } else if (!offen && inhalt_) {
        stapel_->removeWidget(inhalt_);
        delete inhalt_;
        inhalt_ = nullptr;
    }
}
