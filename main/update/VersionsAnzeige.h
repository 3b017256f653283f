#pragma once

#include "main/einstellungen/SoundSicherung.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;
class QVariantAnimation;
class SoundUpdate;

// The version label of the panel header: the program's version, or while an
// update is offered a pulsing red badge with the new version. A click opens
// the update window. Main thread.
class VersionsAnzeige : public QWidget {
public:
    // `meine` is the program's short version ("" when unknown: no label).
    explicit VersionsAnzeige(SoundUpdate* u = nullptr, std::optional<QString> meine = std::nullopt,
                             QWidget* eltern = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QString text() const; // what it shows ("" for nothing)
    bool abzeichen() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void folgen();
    QFont schrift() const;
    SoundUpdate& u_;
    QString meine_;
    QVariantAnimation* puls_ = nullptr;
    double pulsWert_ = 0; // 0 … 1 between the two looks
};

// The updates block of the settings window's about page: checking, opening
// an offered update and going back to the previous version; and the list of
// settings backups with a confirmed restore. Main thread.
class UpdateKarte : public QWidget {
public:
    explicit UpdateKarte(SoundUpdate* u = nullptr, SoundSicherung::Orte orte = SoundSicherung::standard(),
                         QWidget* eltern = nullptr);

    // The confirmation for a backup's restore; `antworten` is what its two
    // buttons call (true: restore).
    void fragen(const SoundSicherung::Eintrag& e);
    void antworten(bool ja);
    const std::optional<SoundSicherung::Eintrag>& frage() const { return frage_; }
    const std::optional<QString>& meldung() const { return meldung_; }
    // Why the last return to the previous version was refused.
    const std::optional<QString>& rueckkehrMeldung() const { return rueckkehrMeldung_; }
    const std::vector<SoundSicherung::Eintrag>& sicherungen() const { return sicherungen_; }

    // "<date, time> · <reason with blanks for hyphens>".
    static QString zeilenText(const SoundSicherung::Eintrag& e);

private:
    void aufbauen();
    SoundUpdate& u_;
    SoundSicherung::Orte orte_;
    std::vector<SoundSicherung::Eintrag> sicherungen_;
    std::optional<SoundSicherung::Eintrag> frage_;
    std::optional<QString> meldung_;
    std::optional<QString> rueckkehrMeldung_;
    QVBoxLayout* spalte_;
    QWidget* dialog_ = nullptr;
};
