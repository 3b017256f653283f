#include "main/djfenster/SDJPlayerFenster.h"

#include "main/djfenster/DJPlayerAnsicht.h"
#include "main/djplayer/SDJMasse.h"
#include "main/djplayer/SoundDJPlayer.h"
#include "main/djwidgets/SDJAusgaenge.h"
#include "main/panel/SPanelTeile.h"
#include "plattform/vorgaben/VorgabenSpeicher.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* schluesselOben = "djPlayerOben";
constexpr const char* schluesselModus = "djMischpultModus";
// Where the window's place and size are kept between openings.
constexpr const char* schluesselRahmen = DJPlayerAnsicht::fensterName;

SDJPlayerFenster::Anbindung& anbindung() {
    static SDJPlayerFenster::Anbindung a;
    return a;
}

QPointer<QWidget>& offen() {
    static QPointer<QWidget> f;
    return f;
}

class Fenster : public QWidget {
public:
    Fenster() {
        setAttribute(Qt::WA_DeleteOnClose);
        sTitelFolgtSprache(*this, [] { return tq("Kalvero – DJ-Player"); });
        setObjectName(DJPlayerAnsicht::fensterName);
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        ansicht_ = new DJPlayerAnsicht;
        l->addWidget(ansicht_);
        // The focus the window takes goes to the view, whose keys are the window's.
        setFocusProxy(ansicht_);
        // A secondary window of the program, as the others.
        sSchliesstMitTasten(this);
    }

protected:
    void closeEvent(QCloseEvent* e) override {
        auto& v = VorgabenSpeicher::standard();
        // The frame's corner and the content's size: what move and resize
        // take back at the next opening.
        const QPoint ecke = frameGeometry().topLeft();
        v.setzeText(schluesselRahmen,
                    QString::asprintf("%d %d %d %d", ecke.x(), ecke.y(), width(), height()).toStdString());
        QWidget::closeEvent(e);
        SDJPlayerFenster::geschlossen();
    }

private:
    DJPlayerAnsicht* ansicht_;
};

// The frame corner and content size saved at the last closing, when it
// still meets a screen; `einpassen` moves it fully onto that screen.
std::optional<QRect> gespeicherterRahmen() {
    const auto text = VorgabenSpeicher::standard().text(schluesselRahmen);
    if (!text) return std::nullopt;
    int x = 0, y = 0, b = 0, h = 0;
    if (std::sscanf(text->c_str(), "%d %d %d %d", &x, &y, &b, &h) != 4 || b <= 0 || h <= 0)
        return std::nullopt;
    const QRect r(x, y, b, h);
    for (const QScreen* s : QGuiApplication::screens())
        if (s->availableGeometry().intersects(r)) return r;
    return std::nullopt;
}

// Moves the window's frame, title bar included, into the free area of its
// screen and shrinks the window when the frame is larger. move() places the
// frame of a window, resize() its content.
void einpassen(QWidget* f, bool mittig) {
    const QScreen* s = f->screen() ? f->screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect frei = s->availableGeometry();
    QRect rahmen = f->frameGeometry();
    const QSize rand = rahmen.size() - f->size();
    if (mittig) rahmen.moveCenter(frei.center());
    const QRect ziel = SDJPlayerFenster::aufBildschirm(rahmen, frei);
    if (ziel.size() != rahmen.size()) f->resize(ziel.size() - rand);
    f->move(ziel.topLeft());
}

} // namespace

void SDJPlayerFenster::setzeAnbindung(Anbindung a) {
    anbindung() = std::move(a);
}

QWidget* SDJPlayerFenster::fenster() {
    return offen().data();
}

void SDJPlayerFenster::zeigen() {
    if (QWidget* f = offen()) {
        f->show();
        f->raise();
        f->activateWindow();
        return;
    }
    auto& m = SoundDJPlayer::gemeinsam();
    SDJAusgaenge(m).ausgabeZuruecksetzen();
    auto* f = new Fenster;
    const auto start = SDJMasse::startGroesse();
    f->setMinimumSize(int(SDJMasse::mindestBreite), int(SDJMasse::mindestHoehe));
    f->resize(int(start.breite), int(start.hoehe));
    auto& v = VorgabenSpeicher::standard();
    f->setWindowFlag(Qt::WindowStaysOnTopHint, v.wahrheit(schluesselOben).value_or(false));
    const auto gespeichert = gespeicherterRahmen();
    if (gespeichert) {
        f->resize(gespeichert->size());
        f->move(gespeichert->topLeft());
    }
    // A first guess before the frame exists; once shown, the real frame is
    // centred or moved onto the screen, never above its top edge.
    einpassen(f, !gespeichert);
    offen() = f;
    v.setzeGanzzahl(schluesselModus, 1);
    if (anbindung().angemeldet) anbindung().angemeldet(f);
    f->show();
    einpassen(f, !gespeichert);
    // Some window managers add the frame only after the first events.
    QTimer::singleShot(0, f, [f, mittig = !gespeichert] { einpassen(f, mittig); });
    // And some only later still: it is kept on the screen while it comes.
    sImFreienBereich(f);
    f->raise();
    f->activateWindow();
    // No control holds the keyboard focus when the window opens.
    QTimer::singleShot(0, f, [f] {
        if (QWidget* w = f->focusWidget()) w->clearFocus();
        f->setFocus();
    });
}

QRect SDJPlayerFenster::aufBildschirm(QRect r, const QRect& frei) {
    r.setWidth(std::min(r.width(), frei.width()));
    r.setHeight(std::min(r.height(), frei.height()));
    r.moveLeft(std::clamp(r.left(), frei.left(), frei.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), frei.top(), frei.bottom() + 1 - r.height()));
    return r;
}

void SDJPlayerFenster::geschlossen() {
    offen() = nullptr;
    if (SoundDJPlayer::gibtEs()) {
        auto& m = SoundDJPlayer::gemeinsam();
        m.vorhoerenBeenden();
        SDJAusgaenge(m).ausgabeZuruecksetzen();
    }
    if (anbindung().abgemeldet) anbindung().abgemeldet();
}

void SDJPlayerFenster::verkleinern() {
    if (QWidget* f = offen()) f->close();
}

void SDJPlayerFenster::immerOben(bool an) {
    VorgabenSpeicher::standard().setzeWahrheit(schluesselOben, an);
    if (QWidget* f = offen()) {
        f->setWindowFlag(Qt::WindowStaysOnTopHint, an);
        f->show();
    }
}
