/*
 * Shows the manual as an HTML page inside the settings window, or a short notice if no file is
 * found. The page widget picks the file for the language and hands its URL to a text browser,
 * which derives the permitted folder from it once. From then on each resource the browser loads
 * and each link to a page is tested against that folder, while web links go to a replaceable
 * function. Paths come in two forms, plain files and Qt resources, and two small helpers convert
 * between them and URLs.
 */
#include "main/einstellfenster/HandbuchSeite.h"

#include "main/einstellfenster/SEinstellTeile.h"
#include "main/einstellfenster/SEinstellUmgebung.h"
#include "main/einstellungen/SoundSprache.h"
#include "main/panel/SPanelTeile.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

// Outside any namespace: the macro declares the resource's init function.
static void handbuchEinbinden() {
    // The static local runs the registration on the first call only; later calls cost nothing.
    static const bool einmal = [] {
        Q_INIT_RESOURCE(handbuch);
        return true;
    }();
    (void)einmal;
}

namespace {

// A resource path (":/…") as a URL the browser can load.
QUrl alsUrl(const QString& pfad) {
    // ":/hilfe/a.html" becomes "qrc:/hilfe/a.html"; alsPfad turns it back.
    if (pfad.startsWith(QLatin1Char(':'))) return QUrl(QStringLiteral("qrc") + pfad);
    return QUrl::fromLocalFile(pfad);
}

// The path of a URL the browser hands over (":/…" for resources).
QString alsPfad(const QUrl& url) {
    // Any other scheme ends in an empty path, which erlaubt() refuses.
    if (url.scheme() == QLatin1String("qrc")) return QLatin1Char(':') + url.path();
    if (url.isLocalFile()) return url.toLocalFile();
    return {};
}

} // namespace

QString HandbuchSeite::dokument(const QString& ordner, bool englisch) {
    // Has to come before the file tests, because a ":/" path is found only once its resource is
    // registered.
    handbuchEinbinden();
    const QDir d(ordner);
    if (englisch && QFileInfo(d.filePath(QStringLiteral("Handbuch-en.html"))).isFile())
        return d.filePath(QStringLiteral("Handbuch-en.html"));
    if (QFileInfo(d.filePath(QStringLiteral("Handbuch.html"))).isFile())
        return d.filePath(QStringLiteral("Handbuch.html"));
    return {};
}

HandbuchWeb::HandbuchWeb(const QUrl& url, QWidget* eltern) : QTextBrowser(eltern) {
    const QString pfad = alsPfad(url);
    QFileInfo info(pfad);
    QString ordner = info.absolutePath();
    if (!ordner.startsWith(QLatin1Char(':'))) ordner = QFileInfo(ordner).canonicalFilePath();
    // The trailing slash makes the prefix test stop at a folder boundary: "/opt/hilfe/" does not
    // match "/opt/hilfe-alt/x.html", which "/opt/hilfe" would.
    ordner_ = ordner.endsWith(QLatin1Char('/')) ? ordner : ordner + QLatin1Char('/');
    // With this off, a click only emits anchorClicked, and folgen() decides what happens.
    setOpenLinks(false);
    browser_ = [](const QUrl& u) { QDesktopServices::openUrl(u); };
    setFrameShape(QFrame::NoFrame);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& l) { folgen(l); });
    // Must stay last: it calls loadResource(), which needs ordner_ to be set.
    setSource(url);
}

bool HandbuchWeb::erlaubt(const QUrl& url) const {
    QString pfad = alsPfad(url);
    if (pfad.isEmpty()) return false;
    if (!pfad.startsWith(QLatin1Char(':'))) {
        const QFileInfo info(pfad);
        // An existing file is compared with its links resolved, so a symbolic link is judged by
        // its target. A missing one has no canonical path and is only freed of "." and ".." parts.
        pfad = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    } else {
        pfad = QDir::cleanPath(pfad);
    }
    return pfad.startsWith(ordner_);
}

QVariant HandbuchWeb::loadResource(int art, const QUrl& name) {
    // Pictures are usually named relative to the page, so the name is made absolute before the
    // folder test.
    const QUrl ziel = name.isRelative() ? source().resolved(name) : name;
    if (!erlaubt(ziel)) return {};
    return QTextBrowser::loadResource(art, ziel);
}

void HandbuchWeb::folgen(const QUrl& link) {
    // A bare "#kapitel" only scrolls within the current page, without loading anything.
    if (link.isRelative() && link.path().isEmpty() && link.hasFragment()) {
        scrollToAnchor(link.fragment());
        return;
    }
    const QUrl ziel = link.isRelative() ? source().resolved(link) : link;
    const QString schema = ziel.scheme().toLower();
    if ((schema == QLatin1String("http") || schema == QLatin1String("https")) && ziel.isValid() &&
        !ziel.host().isEmpty()) {
        if (browser_) browser_(ziel);
        return;
    }
    // setSource() passes through loadResource(), so the page is tested there again. Other targets
    // are dropped silently.
    if (erlaubt(ziel)) setSource(ziel);
}

HandbuchSeite::HandbuchSeite(SEinstellUmgebung& u, QWidget* eltern) : QWidget(eltern) {
    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(0, 0, 0, 0);
    const QString datei = dokument(u.handbuchOrdner, SoundSprache::englisch());
    if (!datei.isEmpty()) {
        web_ = new HandbuchWeb(alsUrl(datei), this);
        web_->setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; color: white; }"));
        web_->viewport()->setAutoFillBackground(false);
        // The heading keeps its distance from the window's top edge.
        spalte->setContentsMargins(14, 16, 4, 0);
        spalte->addWidget(web_);
        return;
    }
    // This stretch and the one at the end share the spare height and keep symbol and notice in the
    // middle.
    spalte->addStretch(1);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(QPixmap::fromImage(sSymbolBild(QStringLiteral("book.closed"), 30, Qt::white)));
    symbol->setAlignment(Qt::AlignCenter);
    spalte->addWidget(symbol, 0, Qt::AlignHCenter);
    spalte->addSpacing(8);
    auto* text = sSeitenText(tt("Das Handbuch liegt diesem Programmpaket nicht bei."), 13);
    text->setObjectName(QStringLiteral("hinweis"));
    spalte->addWidget(text, 0, Qt::AlignHCenter);
    spalte->addStretch(1);
}
