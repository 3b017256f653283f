#pragma once

#include <QWidget>

class QVBoxLayout;
class SoundUpdate;
struct SUpdateInfo;

// The update window's content, 500 × 560: with no offer it says that the
// installed version is current and offers a check; with an offer it shows
// version, size, notes and change notices, the install and dismiss buttons,
// and follows an installation through its phases. It keeps nothing of its
// own: every change of the updater rebuilds it. Main thread.
class SoundUpdateAnsicht : public QWidget {
public:
    explicit SoundUpdateAnsicht(SoundUpdate* u = nullptr, QWidget* eltern = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void aufbauen();
    void aktuellLayout();
    void inhalt(const SUpdateInfo& info);
    QWidget* fuss(const SUpdateInfo& info);
    QWidget* knoepfe(const SUpdateInfo& info);
    QWidget* ladebalken(const QString& text, std::optional<double> anteil);

    SoundUpdate& u_;
    QVBoxLayout* spalte_;
};

// A compact red notice "new update available" whose button opens the update
// window; shows nothing while nothing is offered.
class UpdateKaestchen : public QWidget {
public:
    explicit UpdateKaestchen(SoundUpdate* u = nullptr, QWidget* eltern = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void folgen();
    SoundUpdate& u_;
};
