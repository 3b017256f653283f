/*
 * Keeps one editor window per plug-in entry and connects the plug-in registry with the rest of the
 * program. Setup stores the registry and the callbacks in file-wide variables; zeigen, schliessen,
 * the windows and the quit handler read them later, so without setup zeigen ends in a hint instead
 * of a window. A moved control goes from the view to the registry and starts a timer, and the
 * state is saved when that timer runs out or the window closes. The map of open windows is shared
 * by zeigen, schliessen, fenster and the windows themselves, which take themselves out on closing.
 */
#include "main/klangfenster/SAUFenster.h"

#include "main/einstellungen/SEinstellung.h"
#include "main/einstellungen/SoundProtokoll.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/klang/SAUInstanz.h"
#include "main/klang/SAUVerwaltung.h"
#include "main/klang/SEffektFabrik.h"
#include "main/klang/SoundKette.h"
#include "main/klangfenster/SAUReglerAnsicht.h"
#include "plattform/plugins/SLv2Wirt.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <map>
#include <memory>

namespace {

// Orders ids by their raw bytes, just so that the map can use them as keys.
struct Vergleich {
    bool operator()(const SUUID& a, const SUUID& b) const { return a.bytes < b.bytes; }
};

class Fenster;

// Null until einrichten has run, which is why its users test it first.
SAUVerwaltung* verwaltung_ = nullptr;
SAUFenster::Anbindung anbindung_;
QMetaObject::Connection beendenVerbindung_;
// The QPointer turns null when its window is destroyed, so finding the key is not enough: readers
// check the pointer as well.
std::map<SUUID, QPointer<Fenster>, Vergleich> offen_;

// One entry's editor. It owns an instance of its own, which holds the entry's
// state while the window is open; moved controls reach every instance of
// the entry through the registry.
class Fenster : public QWidget {
public:
    Fenster(SUUID id, std::shared_ptr<SAUInstanz> instanz, const QString& titel)
        : QWidget(nullptr,
                  Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint),
          id_(id), instanz_(std::move(instanz)) {
        // Closing deletes the window later, from the event loop. Nobody else owns it.
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(titel);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        ansicht_ = new SAUReglerAnsicht(
            instanz_,
            [this](int regler, float wert) {
                // Without a registry the value still reaches the instance this window holds.
                if (verwaltung_)
                    verwaltung_->setzeWert(id_, regler, wert);
                else
                    instanz_->setzeWert(regler, wert);
                // Starting a running timer begins its wait anew, so a long drag leads to one save,
                // 1000 ms after the last move by default.
                sicherung_.start(SAUFenster::sicherungsVerzoegerungMs);
            },
            this);
        layout->addWidget(ansicht_);
        sicherung_.setSingleShot(true);
        connect(&sicherung_, &QTimer::timeout, this, [this] { instanz_->zustandSichern(); });
        resize(ansicht_->minimumSize());
        // Puts the middle of the window on the middle of the free screen area. On 1920 x 1080 a
        // window of 380 x 260 goes to (959 - 189, 539 - 129) = (770, 410). Without a screen the
        // position is left alone.
        if (QScreen* s = QGuiApplication::primaryScreen())
            move(s->availableGeometry().center() - rect().center());
    }

    SAUReglerAnsicht* ansicht() const { return ansicht_; }

protected:
    // Escape and Ctrl+W close it, as a secondary window, when no control used the key.
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) ||
            e->matches(QKeySequence::Close))
            close();
        else
            QWidget::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent* e) override {
        // The save below makes the pending one needless, and the timer could otherwise still fire
        // before the deferred deletion.
        sicherung_.stop();
        instanz_->zustandSichern();
        // Leaves the map now and not at the deletion, so a zeigen in between opens a new window
        // instead of raising the closing one.
        offen_.erase(id_);
        QWidget::closeEvent(e);
    }

private:
    SUUID id_;
    std::shared_ptr<SAUInstanz> instanz_;
    SAUReglerAnsicht* ansicht_ = nullptr;
    QTimer sicherung_;
};

void hinweis(const std::string& text) {
    if (anbindung_.meldeHinweis) anbindung_.meldeHinweis(text);
}

} // namespace

void SAUFenster::einrichten(Anbindung anbindung) {
    // Both live until the process is gone, never destroyed: output streams
    // that outlive main() (the DJ player's) may still run chains with
    // plug-ins while static objects are destroyed. Instances keep lilv's
    // world alive.
    static auto* wirt = new SLv2Wirt(true);
    // Its lines are all about a plug-in that fails; they go to the terminal too.
    static auto* verwaltung = new SAUVerwaltung(*wirt, SoundKette::maxBloecke, [](std::string_view text) {
        SoundProtokoll::schreibe(text);
        // The length is passed along because a string_view need not end in a zero byte.
        std::fprintf(stderr, "Kalvero: %.*s\n", int(text.size()), text.data());
        std::fflush(stderr);
    });
    einrichten(*verwaltung, std::move(anbindung));
}

// May be called again: the last registry and callbacks replace the earlier ones. The registry is
// held by pointer and reference, so it has to outlive these hooks.
void SAUFenster::einrichten(SAUVerwaltung& verwaltung, Anbindung anbindung) {
    verwaltung_ = &verwaltung;
    anbindung_ = std::move(anbindung);
    SAUVerwaltung::setzeGemeinsam(&verwaltung);
    SEffektFabrik::audioUnitFabrik = [&verwaltung](const SEffektEinstellung& fx, float fs) {
        return verwaltung.neuerEffekt(fx, fs);
    };
    verwaltung.zustandSichern = [](const SUUID& id, const std::vector<std::uint8_t>& zustand) {
        // It reads and changes the controller's settings.
        Q_ASSERT(!QCoreApplication::instance() ||
                 QThread::currentThread() == QCoreApplication::instance()->thread());
        if (anbindung_.zustandZurueck) anbindung_.zustandZurueck(id, zustand);
    };
    if (auto* app = QCoreApplication::instance()) {
        // Removes the handler of an earlier setup, otherwise quitting would save the states once
        // per setup.
        QObject::disconnect(beendenVerbindung_);
        beendenVerbindung_ = QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
            if (verwaltung_) verwaltung_->alleSichern();
        });
    }
}

void SAUFenster::zeigen(const std::string& programm, const SEffektEinstellung& fx) {
    // A key whose window is already gone counts as not open; the new window then takes over its
    // place in the map.
    if (auto it = offen_.find(fx.id); it != offen_.end() && it->second) {
        // Also brings back a minimised window, which raise() alone would not do.
        it->second->showNormal();
        it->second->raise();
        it->second->activateWindow();
        return;
    }
    std::shared_ptr<SAUInstanz> instanz;
    // The instance stays null without a registry or without a plug-in identifier, and both end in
    // the same hint as a registry that returns none.
    if (verwaltung_ && fx.auKennung && !fx.auKennung->empty())
        instanz = verwaltung_->instanz(fx.id, *fx.auKennung, fx.auZustand, 48000.0f);
    if (!instanz) {
        hinweis(T(hinweisFehlt));
        return;
    }
    // Here the plug-in was found but did not get ready, so the user sees its own error text, or a
    // general one if it gives none.
    if (!instanz->bereit()) {
        hinweis("Zusatzmodul „" + instanz->name() +
                "“: " + instanz->fehler().value_or("Modul konnte nicht geladen werden"));
        return;
    }
    // The id serves as the name when the program is not running.
    std::string name = programm;
    if (anbindung_.programmName)
        if (auto n = anbindung_.programmName(programm)) name = *n;
    // Has to be built before the instance is moved into the window, since it reads the instance's
    // name.
    const QString titel = QString::fromStdString(instanz->name() + " – " + name);
    auto* f = new Fenster(fx.id, std::move(instanz), titel);
    offen_[fx.id] = f;
    f->show();
    f->raise();
    f->activateWindow();
}

void SAUFenster::schliessen(const SUUID& eintrag) {
    if (auto it = offen_.find(eintrag); it != offen_.end()) {
        // A copy, because close() runs closeEvent, which erases the map entry and leaves the
        // iterator invalid.
        QPointer<Fenster> f = it->second;
        if (f) f->close();
        // Erasing by key does nothing if closeEvent was here first, and clears an entry whose
        // window had already gone.
        offen_.erase(eintrag);
    }
    // Comes after the closing, so the editor's last save happens before the registry forgets the
    // entry.
    if (verwaltung_) verwaltung_->vergessen(eintrag);
}

// Null both for an entry without a window and for one whose window has been destroyed.
QWidget* SAUFenster::fenster(const SUUID& eintrag) {
    auto it = offen_.find(eintrag);
    return it == offen_.end() ? nullptr : it->second.data();
}
