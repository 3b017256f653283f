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
        setWindowTitle(tq("Kalvero – DJ-Mischpult"));
        setObjectName(DJPlayerAnsicht::fensterName);
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        ansicht_ = new DJPlayerAnsicht;
        l->addWidget(ansicht_);
    }

protected:
    void closeEvent(QCloseEvent* e) override {
        auto& v = VorgabenSpeicher::standard();
        const QRect r = geometry();
        v.setzeText(schluesselRahmen,
                    QString::asprintf("%d %d %d %d", r.x(), r.y(), r.width(), r.height()).toStdString());
        QWidget::closeEvent(e);
        SDJPlayerFenster::geschlossen();
    }

private:
    DJPlayerAnsicht* ansicht_;
};

// The frame saved at the last closing, moved and shrunk into the screen it
// lies on (a smaller screen than at the last closing cuts nothing off).
std::optional<QRect> gespeicherterRahmen() {
    const auto text = VorgabenSpeicher::standard().text(schluesselRahmen);
    if (!text) return std::nullopt;
    int x = 0, y = 0, b = 0, h = 0;
    if (std::sscanf(text->c_str(), "%d %d %d %d", &x, &y, &b, &h) != 4) return std::nullopt;
    const QRect r(x, y, b, h);
    for (const QScreen* s : QGuiApplication::screens())
        if (s->availableGeometry().intersects(r))
            return SDJPlayerFenster::aufBildschirm(r, s->availableGeometry());
    return std::nullopt;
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
    if (const auto r = gespeicherterRahmen()) {
        f->setGeometry(*r);
    } else if (const QScreen* s = QGuiApplication::primaryScreen()) {
        QRect r = f->frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        f->move(aufBildschirm(r, s->availableGeometry()).topLeft());
    }
    offen() = f;
    v.setzeGanzzahl(schluesselModus, 1);
    if (anbindung().angemeldet) anbindung().angemeldet(f);
    f->show();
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
