/*
 * Builds the page that lists favourite and excluded programs, each as a row with a remove button,
 * and lets the user add exclusions from desktop files. Favourites come from the central control
 * object's store, exclusions from the options. Both lists are sections whose key is the joined
 * list of ids, so adding or removing an id changes the key and leads to fresh rows. Rows therefore
 * never edit themselves: a tap changes the stored list and the display follows. The small round
 * button drawn here serves as the remove control.
 */
#include "main/einstellfenster/ProgrammeSeite.h"

#include "main/einstellfenster/SEinstellUmgebung.h"
#include "main/einstellungen/SoundOptionen.h"
#include "main/panel/SPanelTeile.h"
#include "main/panel/SSchalter.h"
#include "main/steuerung/SProgrammDatei.h"
#include "main/steuerung/VozurOrude.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

SymbolKnopf::SymbolKnopf(const QString& symbol, QColor farbe, std::function<void()> tippen, QWidget* eltern)
    : QWidget(eltern), symbol_(symbol), farbe_(farbe), tippen_(std::move(tippen)) {
    setFixedSize(18, 18);
    setCursor(Qt::PointingHandCursor);
    // The button can be reached with the Tab key, but a mouse click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
}

void SymbolKnopf::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The 16 point symbol sits one point inside the 18 point widget, which leaves room for the
    // focus ring around it.
    p.drawImage(QRectF(1, 1, 16, 16), sSymbolBild(symbol_, 16, farbe_));
    if (sFokusSichtbar(*this)) {
        QPainterPath ring;
        ring.addEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        sFokusRing(p, ring);
    }
}

void SymbolKnopf::keyPressEvent(QKeyEvent* e) {
    // Keys that do not trigger the button go to the base class, which leaves them unhandled so
    // that the parent widgets can react to them.
    if (!sAusloeseTaste(*e)) return QWidget::keyPressEvent(e);
    tippe();
}

void SymbolKnopf::mouseReleaseEvent(QMouseEvent* e) {
    // Dragging off the button before letting go cancels the tap, since the release position must
    // lie inside.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tippe();
}

namespace {

// The row knows nothing about which list it belongs to; the caller passes the removal in. The id
// also becomes the object name, by which the row can be found.
QWidget* kennungsZeile(const std::string& id, std::function<void()> entfernen) {
    auto* zeile = new QWidget;
    zeile->setObjectName(qt(id));
    auto* r = new QHBoxLayout(zeile);
    r->setContentsMargins(0, 2, 0, 2);
    r->addWidget(sSeitenText(qt(id), 12));
    r->addStretch(1);
    r->addWidget(new SymbolKnopf(QStringLiteral("minus.circle.fill"), QColor::fromRgbF(1, 1, 1, 0.5f),
                                 std::move(entfernen)));
    return zeile;
}

// The line break after each entry keeps different lists apart: {"ab"} gives "ab\n", while {"a",
// "b"} gives "a\nb\n". A changed order changes the text as well.
QString verbunden(const std::vector<std::string>& liste) {
    QString k;
    for (const auto& s : liste)
        k += qt(s) + '\n';
    return k;
}

std::vector<std::string> standardWahl(QWidget* fenster) {
    // The picker belongs to the settings window: a child of it, modal to it,
    // raised and active, so it comes up in front of it under any window
    // manager. Qt's own dialog, which does all that on every desktop.
    QFileDialog d(fenster, tt("Programm als Ausnahme hinzufügen …"),
                  QStringLiteral("/usr/share/applications"),
                  tt("Programme") + QStringLiteral(" (*.desktop)"));
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setFileMode(QFileDialog::ExistingFiles);
    d.setAcceptMode(QFileDialog::AcceptOpen);
    d.setWindowModality(Qt::WindowModal);
    const auto nachVorn = [&d] {
        d.raise();
        d.activateWindow();
    };
    d.show();
    nachVorn();
    // Once more after the click that opened it has been handled in full: its
    // press may still activate the settings window.
    QTimer::singleShot(0, &d, nachVorn);
    // Cancelling gives an empty list, for which ausnahmenHinzufuegen() does nothing.
    if (d.exec() != QDialog::Accepted) return {};
    const QStringList pfade = d.selectedFiles();
    std::vector<std::string> liste;
    for (const auto& p : pfade)
        liste.push_back(p.toStdString());
    return liste;
}

} // namespace

void ProgrammeSeite::ausnahmenHinzufuegen(const std::vector<std::string>& pfade) {
    SoundOptionen& o = *umgebung().optionen;
    for (const auto& pfad : pfade) {
        const auto p = SProgrammDatei::lies(pfad);
        // A file that cannot be read or has no id is skipped, and the remaining paths are still
        // handled.
        if (!p || p->id.empty()) continue;
        // The list is fetched again for each path, after the previous one was stored. Two files
        // with the same id in one selection thus add only one entry.
        auto liste = o.ausnahmen();
        if (std::find(liste.begin(), liste.end(), p->id) != liste.end()) continue;
        liste.push_back(p->id);
        o.setzeAusnahmen(std::move(liste));
    }
}

void ProgrammeSeite::ausnahmeEntfernen(const std::string& id) {
    SoundOptionen& o = *umgebung().optionen;
    auto liste = o.ausnahmen();
    // Removes every match; an unknown id leaves the list as it was, though it is still stored.
    std::erase(liste, id);
    o.setzeAusnahmen(std::move(liste));
}

void ProgrammeSeite::ausnahmenWaehlen() {
    // A picker supplied by the environment takes precedence over the file dialog. Both get the
    // settings window and return paths to desktop files.
    const auto pfade =
        umgebung().programmeWaehlen ? umgebung().programmeWaehlen(window()) : standardWahl(window());
    ausnahmenHinzufuegen(pfade);
}

ProgrammeSeite::ProgrammeSeite(SEinstellUmgebung& u, QWidget* eltern) : SEinstellSeitenAnsicht(u, eltern) {
    SoundOptionen& o = *u.optionen;
    VozurOrude& regie = *u.regie;

    auto* karte1 = new Karte;
    SBindung<bool> alle{[&regie] { return regie.speicher().alleZeigen; },
                        [&regie](const bool& an) { regie.alleZeigen(an); }};
    karte1->dazu(sZeile(tt("Alle laufenden Programme zeigen"), {}, new SSchalter(alle)));
    spalte()->addWidget(karte1);

    spalte()->addWidget(sSeitenText(tt("Favoriten"), 14, QFont::Bold));
    spalte()->addWidget(
        abschnitt([&regie] { return verbunden(regie.speicher().favoriten); },
                  [&regie](QVBoxLayout* l) {
                      auto* karte = new Karte;
                      karte->setObjectName(QStringLiteral("favoriten"));
                      const auto& favoriten = regie.speicher().favoriten;
                      if (favoriten.empty())
                          karte->dazu(sSeitenText(tt("Noch keine Favoriten."), 12, QFont::Normal, 0.5));
                      // The row can use the toggle as its removal because only current favourites
                      // are listed. The lambda keeps its own copy of the id, since the toggle
                      // changes the very list that the loop variable refers to.
                      for (const auto& id : favoriten)
                          karte->dazu(kennungsZeile(id, [&regie, id] { regie.favoritUmschalten(id); }));
                      l->addWidget(karte);
                  }));

    spalte()->addWidget(sSeitenText(tt("Ausnahmen – diese Programme fasst Kalvero nie an"), 14, QFont::Bold));
    // Unlike the favourites, an empty list shows no placeholder text; the card then holds just the
    // button for adding.
    spalte()->addWidget(abschnitt(
        [&o] { return verbunden(o.ausnahmen()); },
        [this, &o](QVBoxLayout* l) {
            auto* karte = new Karte;
            karte->setObjectName(QStringLiteral("ausnahmen"));
            for (const auto& id : o.ausnahmen())
                karte->dazu(kennungsZeile(id, [this, id] { ausnahmeEntfernen(id); }));
            auto* plus = sMarkenKnopf(tt("Programm als Ausnahme hinzufügen …"),
                                      QStringLiteral("plus.circle.fill"), 12, [this] { ausnahmenWaehlen(); });
            plus->setObjectName(QStringLiteral("ausnahmePlus"));
            // Added through the card's layout directly to pass the alignment, so that the button
            // keeps its own width instead of filling the row.
            karte->inhalt()->addWidget(plus, 0, Qt::AlignLeft);
            l->addWidget(karte);
        }));
}
