#pragma once

#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

struct SEinstellUmgebung;

// The manual document shown in a text browser. Pictures and pages it links
// are read only from the document's own folder; anything outside it is
// refused, and links leave nothing but that folder's pages.
class HandbuchWeb : public QTextBrowser {
public:
    HandbuchWeb(const QUrl& url, QWidget* eltern = nullptr);
    // Whether `url` lies in the document's folder.
    bool erlaubt(const QUrl& url) const;
    QVariant loadResource(int art, const QUrl& name) override;

private:
    void folgen(const QUrl& link);
    QString ordner_; // the document's folder, canonical, with a trailing "/"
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
