#pragma once

#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include <functional>

struct SEinstellUmgebung;

// The manual document shown in a text browser. Pictures and pages it links
// are read only from the document's own folder; anything outside it is
// refused. Links to that folder's pages are followed inside, http and https
// links open in the user's browser, every other link does nothing.
class HandbuchWeb : public QTextBrowser {
public:
    HandbuchWeb(const QUrl& url, QWidget* eltern = nullptr);
    // What opens web links (default: the desktop's browser); tests set their own.
    void setzeBrowser(std::function<void(const QUrl&)> browser) { browser_ = std::move(browser); }
    // Whether `url` lies in the document's folder.
    bool erlaubt(const QUrl& url) const;
    QVariant loadResource(int art, const QUrl& name) override;

private:
    void folgen(const QUrl& link);
    QString ordner_; // the document's folder, canonical, with a trailing "/"
    std::function<void(const QUrl&)> browser_;
    QString schema_;
};

// The page "Handbuch": the manual in the interface language (the English one
// falls back to the German one), or a notice when the program carries none.
class HandbuchSeite : public QWidget {
public:
    explicit HandbuchSeite(SEinstellUmgebung& u, QWidget* eltern = nullptr);

    // The manual file for the language, or an empty text when there is none.
    static QString dokument(const QString& ordner, bool englisch);
    HandbuchWeb* web() const { return web_; }

private:
    HandbuchWeb* web_ = nullptr;
};
