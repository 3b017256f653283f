#include "main/app/SoundStatusMenue.h"

#include "main/djfenster/SDJPlayerFenster.h"

#include "main/app/SAuslagern.h"
#include "main/app/SoundApp.h"
#include "main/app/SoundFenster.h"
#include "main/einstellungen/SoundOptionen.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/panel/SoundMenueSymbol.h"
#include "main/steuerung/VozurOrude.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The popup that holds the panel; it remembers when it closed so that the
// click on the icon that closed it does not open it again at once.
class PanelHuelle final : public QWidget {
public:
    explicit PanelHuelle(QElapsedTimer& geschlossen)
        : QWidget(nullptr, flaggen()), geschlossen_(geschlossen) {
        setAttribute(Qt::WA_DeleteOnClose, false);
        setWindowTitle(QStringLiteral("Kalvero"));
    }

    // Wayland gives popups only to windows that have a parent; there the
    // panel is a frameless window that closes when it loses the focus.
    static bool wayland() { return QGuiApplication::platformName().startsWith(QStringLiteral("wayland")); }
    static Qt::WindowFlags flaggen() {
        if (wayland()) return Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
        return Qt::Popup | Qt::FramelessWindowHint;
    }

protected:
    void changeEvent(QEvent* e) override {
        QWidget::changeEvent(e);
        if (wayland() && e->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible()) hide();
    }
    void hideEvent(QHideEvent* e) override {
        geschlossen_.restart();
        QWidget::hideEvent(e);
    }

private:
    QElapsedTimer& geschlossen_;
};

QString t(const char* deutsch) {
    return QString::fromStdString(T(deutsch));
}

} // namespace

SoundStatusMenue& SoundStatusMenue::gemeinsam() {
    static SoundStatusMenue* m = new SoundStatusMenue;
    return *m;
}

void SoundStatusMenue::installieren() {
    if (tray_) return;
    bild_ = new SoundMenueSymbol(this);
    bild_->folge(SoundOptionen::gemeinsam());
    bild_->folgeWegen(VozurOrude::gemeinsam());
    tray_ = new QSystemTrayIcon(bild_->symbol(), this);
    tray_->setToolTip(QStringLiteral("Kalvero"));
    connect(bild_, &SoundMenueSymbol::geaendert, this, [this] { tray_->setIcon(bild_->symbol()); });

    // One menu object for the tray (exported to the desktop's tray host),
    // refilled before it shows and when the pause state changes.
    trayMenue_ = new QMenu;
    menueFuellen(*trayMenue_);
    connect(trayMenue_, &QMenu::aboutToShow, this, [this] { menueFuellen(*trayMenue_); });
    connect(&VozurOrude::gemeinsam(), &VozurOrude::pausiertGeaendert, this,
            [this] { menueFuellen(*trayMenue_); });
    tray_->setContextMenu(trayMenue_);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason grund) {
        if (grund == QSystemTrayIcon::Trigger) panelUmschalten();
    });
    // Without a tray host show() does nothing; the program runs on.
    tray_->show();
    // Offscreen (no display at all) nobody could see a window either.
    const QString plattform = QGuiApplication::platformName();
    if (plattform == QStringLiteral("offscreen") || plattform == QStringLiteral("minimal")) return;
    QTimer::singleShot(infobereichWarteMs, this, [this] {
        if (QSystemTrayIcon::isSystemTrayAvailable() || !ohneInfobereich_) return;
        ohneInfobereich_();
    });
}

namespace {

const QKeySequence tasteDJ(Qt::CTRL | Qt::Key_D);
const QKeySequence tasteEinstellungen(Qt::CTRL | Qt::Key_Comma);
const QKeySequence tasteBeenden(Qt::CTRL | Qt::Key_Q);

} // namespace

void SoundStatusMenue::kuerzelAnbringen(QWidget* w) {
    const std::pair<QKeySequence, void (SoundStatusMenue::*)()> tasten[] = {
        {tasteDJ, &SoundStatusMenue::djPlayer},
        {tasteEinstellungen, &SoundStatusMenue::einstellungen},
        {tasteBeenden, &SoundStatusMenue::beenden},
    };
    for (const auto& [taste, aktion] : tasten) {
        auto* a = new QAction(w);
        a->setShortcut(taste);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, aktion);
        w->addAction(a);
    }
}

void SoundStatusMenue::menueFuellen(QMenu& m) {
    m.clear();
    m.setTitle(QStringLiteral("Kalvero"));
    m.addAction(t("Kalvero-Fenster öffnen"), this, &SoundStatusMenue::fenster);
    m.addAction(t("DJ-Player öffnen"), tasteDJ, this, &SoundStatusMenue::djPlayer);
    m.addAction(t("Einstellungen …"), tasteEinstellungen, this, &SoundStatusMenue::einstellungen);
    m.addAction(t("Handbuch"), this, &SoundStatusMenue::handbuch);
    m.addAction(t("Über Kalvero (Info)"), this, &SoundStatusMenue::ueber);
    m.addSeparator();
    m.addAction(VozurOrude::gemeinsam().pausiert() ? t("Kalvero wieder einschalten")
                                                   : t("Kalvero pausieren (alles klingt normal)"),
                this, &SoundStatusMenue::pause);
    m.addAction(t("Kalvero neu starten"), this, &SoundStatusMenue::neustart);
    m.addAction(t("Kalvero beenden"), tasteBeenden, this, &SoundStatusMenue::beenden);
    // What the Dock menu lists elsewhere: the windows of detached cards.
    if (!SAuslagern::gemeinsam().draussen().empty()) {
        m.addSeparator();
        SAuslagern::gemeinsam().menueEintraege(m);
    }
}

QMenu* SoundStatusMenue::menue(QWidget* eltern) {
    auto* m = new QMenu(eltern);
    menueFuellen(*m);
    return m;
}

void SoundStatusMenue::fenster() {
    SoundFenster::zeigen(SoundFenster::Art::haupt);
}

void SoundStatusMenue::djPlayer() {
    SDJPlayerFenster::zeigen();
}

void SoundStatusMenue::einstellungen() {
    SoundFenster::zeigen(SoundFenster::Art::einstellungen);
}

void SoundStatusMenue::handbuch() {
    SoundFenster::handbuchOeffnen();
}

void SoundStatusMenue::ueber() {
    SoundFenster::zeigen(SoundFenster::Art::ueber);
}

void SoundStatusMenue::pause() {
    auto& s = VozurOrude::gemeinsam();
    s.pausieren(!s.pausiert());
}

void SoundStatusMenue::neustart() {
    neustarten();
}

void SoundStatusMenue::beenden() {
    SoundApp::beenden();
}

const char* SoundStatusMenue::neustartSkript() {
    return "i=0; while kill -0 \"$1\" 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done; exec "
           "\"$0\"";
}

void SoundStatusMenue::neustarten() {
    // The program path and the pid travel as the script's parameters, never
    // inside the script text. Waiting for the old process (instead of a
    // fixed pause) keeps the new one from finding it still running.
    QProcess::startDetached(QStringLiteral("/bin/sh"),
                            {QStringLiteral("-c"), QString::fromLatin1(neustartSkript()),
                             QCoreApplication::applicationFilePath(),
                             QString::number(QCoreApplication::applicationPid())});
    SoundApp::beenden();
}

QRect SoundStatusMenue::lage(QSize groesse, QRect anker, QRect frei) {
    QRect r(QPoint(0, 0), groesse);
    const bool oben = anker.center().y() < frei.center().y();
    r.moveLeft(anker.center().x() - groesse.width() / 2);
    if (oben)
        r.moveTop(anker.bottom() + 1 + 4);
    else
        r.moveBottom(anker.top() - 1 - 4);
    if (r.right() > frei.right()) r.moveRight(frei.right());
    if (r.left() < frei.left()) r.moveLeft(frei.left());
    if (r.bottom() > frei.bottom()) r.moveBottom(frei.bottom());
    if (r.top() < frei.top()) r.moveTop(frei.top());
    return r;
}

void SoundStatusMenue::panelUmschalten() {
    if (panel_ && panel_->isVisible()) {
        panel_->hide();
        return;
    }
    // The click on the icon that just closed the popup (outside it) is not a new request.
    if (zuletztGeschlossen_.isValid() && zuletztGeschlossen_.elapsed() < 250) return;
    if (!panel_) {
        auto* huelle = new PanelHuelle(zuletztGeschlossen_);
        auto* spalte = new QVBoxLayout(huelle);
        spalte->setContentsMargins(0, 0, 0, 0);
        if (panelBau_)
            if (QWidget* inhalt = panelBau_()) spalte->addWidget(inhalt);
        huelle->adjustSize();
        panel_ = huelle;
    }
    QRect anker = tray_ ? tray_->geometry() : QRect();
    if (!anker.isValid()) anker = QRect(QCursor::pos(), QSize(1, 1));
    QScreen* s = QGuiApplication::screenAt(anker.center());
    if (!s) s = QGuiApplication::primaryScreen();
    const QRect frei = s ? s->availableGeometry() : QRect(QPoint(0, 0), panel_->size());
    panel_->setGeometry(lage(panel_->sizeHint().expandedTo(panel_->size()), anker, frei));
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}
