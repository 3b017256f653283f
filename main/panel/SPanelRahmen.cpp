/*
 * Hosts the sound panel and replaces it with a freshly built one when the language changes. The
 * option observer only queues the rebuild; neuBauen then runs from the event loop and carries
 * height limit, scroll position and focus over to the new panel.
 */
#include "main/panel/SPanelRahmen.h"

#include "main/einstellungen/SoundOptionen.h"
#include "main/panel/SoundPanel.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>

SPanelRahmen::SPanelRahmen(SoundOptionen& optionen, Bau bau, QWidget* eltern)
    : QWidget(eltern), optionen_(optionen), bau_(std::move(bau)), sprache_(optionen.sprache()) {
    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(0);
    panel_ = bau_();
    spalte->addWidget(panel_);
    beobachter_ = optionen_.beobachte([this](SoundOptionen::Feld f) {
        // sprache_ is the language of the last build. vorgemerkt_ merges several changes before
        // the queued call into one rebuild.
        if (f != SoundOptionen::Feld::sprache || optionen_.sprache() == sprache_ || vorgemerkt_) return;
        // After the option's own handlers, outside whatever control changed it.
        vorgemerkt_ = true;
        QMetaObject::invokeMethod(
            this, [this] { neuBauen(); }, Qt::QueuedConnection);
    });
}

SPanelRahmen::~SPanelRahmen() {
    // The observer captures this, so it is removed here; the options must outlive the frame.
    optionen_.vergiss(beobachter_);
}

void SPanelRahmen::neuBauen() {
    vorgemerkt_ = false;
    sprache_ = optionen_.sprache();
    // Scroll position and focus are read while the old panel is still in place.
    const int stand = panel_ ? panel_->rolle()->verticalScrollBar()->value() : 0;
    const bool fokus = panel_ && panel_->isAncestorOf(focusWidget());
    SoundPanel* neu = bau_();
    if (hoehenGrenze_ > 0) neu->setzeHoehenGrenze(hoehenGrenze_);
    if (panel_) {
        layout()->replaceWidget(panel_, neu);
        panel_->hide();
        panel_->deleteLater();
    } else {
        layout()->addWidget(neu);
    }
    panel_ = neu;
    neu->show();
    // The sections may lay themselves out later: the place is taken again
    // until the range reaches it.
    QScrollBar* leiste = neu->rolle()->verticalScrollBar();
    // The scroll bar clamps to its range: with a place of 400 and a maximum of 120 it stops at
    // 120. Once the maximum reaches 400 or more, the place is restored and the connection ends.
    leiste->setValue(stand);
    if (leiste->value() != stand) {
        // The handler needs its own connection to end it, but that exists only after connect
        // returns, hence the shared holder.
        auto verbindung = std::make_shared<QMetaObject::Connection>();
        *verbindung =
            connect(leiste, &QScrollBar::rangeChanged, neu, [leiste, stand, verbindung](int, int bis) {
                leiste->setValue(stand);
                if (bis >= stand) QObject::disconnect(*verbindung);
            });
    }
    if (fokus) neu->setFocus();
}

SoundPanel* SPanelRahmen::panel() const {
    return panel_.data();
}

void SPanelRahmen::setzeHoehenGrenze(int hoehe) {
    // Remembered so that neuBauen can give it to the next panel.
    hoehenGrenze_ = hoehe;
    if (panel_) panel_->setzeHoehenGrenze(hoehe);
}

SPanelRahmen* SPanelRahmen::in(QWidget* fenster) {
    if (!fenster) return nullptr;
    // findChildren lists only descendants, so the window itself is tested first.
    if (auto* r = dynamic_cast<SPanelRahmen*>(fenster)) return r;
    // The kit's classes carry no meta-object of their own: findChild would
    // take any widget for them.
    for (QWidget* w : fenster->findChildren<QWidget*>())
        if (auto* r = dynamic_cast<SPanelRahmen*>(w)) return r;
    return nullptr;
}
