#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <map>
#include <string>

class QLineEdit;
class QMenu;
class QScrollArea;
class QVBoxLayout;
class SMenueKnopf;
class SText;
struct SPanelUmgebung;

// Trims spaces, tabs and the other horizontal space characters (not line
// breaks) from both ends.
QString sOhneRandLeerzeichen(const QString& text);

// The panel: the window under the tray icon and the content of the main
// window. Background, header with the program's menus, the permission and
// hint banners, the scrolling sections and the footer with the profiles.
// Holds view state only. Main thread.
class SoundPanel : public QWidget {
public:
    explicit SoundPanel(const SPanelUmgebung& u, QWidget* eltern = nullptr);
    ~SoundPanel() override;

    // A panel on the program's shared environment (the tray popup and the
    // main window show one each).
    static QWidget* bauen();

    // Size for the size option's factor: 580 × 780 points scaled.
    static QSize groesseFuer(double faktor);

    // --- What the header and footer offer, for tests and the shell.
    void bereichsMenue(QMenu& m);
    void programmMenue(QMenu& m);
    void profilMenue(QMenu& m);
    QLineEdit* profilFeld() const { return profilFeld_; }
    void profilSpeichern();
    QString wegeText() const;
    bool freigabeSichtbar() const;
    bool verbindungSichtbar() const;
    bool hinweisSichtbar() const;
    QString hinweisText() const;
    double glimmer() const { return glimmer_; }
    bool glimmerLaeuft() const { return glimmerLaeuft_; }
    // The glow's drawn phase t seconds into its cycle, in whole steps, and
    // the seconds from t until it takes its next step.
    static double glimmerStufe(double t);
    static double glimmerWarten(double t);
    double halo() const;

    // --- Sections.
    // Identifier → the section widget now shown ("kalveroPlayer", "kalveroDJ",
    // "kalveroPads", "kalveroGesamt"; "buehne", "eingabe", "klang" for the others).
    const std::map<QString, QPointer<QWidget>>& bereiche() const { return bereiche_; }
    bool leerHinweisSichtbar() const;
    QScrollArea* rolle() const { return rolle_; }
    // Brings the section to the top of the visible area.
    bool rolleZu(const QString& kennung, bool animiert = false);
    // The stage's lab panel opened: scroll it into view (0.45 s ease-in-out).
    void laborOffen();
    // Which launch switch acts, and what it does, in order of time: (delay in
    // seconds, scroll target or "pult:an"). Empty when none acts.
    static std::vector<std::pair<double, QString>> startSchalterPlan(const QStringList& argumente);
    // Runs the plan of these switches once, as a later start hands them
    // over, from now on.
    void schalterAnwenden(const QStringList& schalter);

    // At most this tall (a window on a low screen): the sections scroll in
    // what is left. 0: the size the option gives.
    void setzeHoehenGrenze(int hoehe);

    // Draws the background at the glow phase g (0…1).
    void zeichneHintergrund(QPainter& p, double g) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    class Kopfsymbol;
    class Banner;
    void baueBereiche();
    void folgeOptionen();
    void folgeRegie();
    void glimmerFolgen();
    void glimmerSchritt();

    const SPanelUmgebung& u_;
    QWidget* kopf_ = nullptr;
    Kopfsymbol* symbol_ = nullptr;
    SText* wege_ = nullptr;
    Banner* freigabe_ = nullptr;
    Banner* verbindung_ = nullptr;
    Banner* hinweis_ = nullptr;
    QScrollArea* rolle_ = nullptr;
    QWidget* flaeche_ = nullptr;
    QVBoxLayout* spalte_ = nullptr;
    SText* leer_ = nullptr;
    QLineEdit* profilFeld_ = nullptr;
    std::map<QString, QPointer<QWidget>> bereiche_;
    double glimmer_ = 0;
    QImage hintergrund_;
    QString hintergrundFuer_;
    QTimer glimmerUhr_;
    QElapsedTimer glimmerZeit_;
    double glimmerSeit_ = 0; // seconds of drift before the current run
    bool glimmerLaeuft_ = false;
    bool symbolAktiv_ = false;
    int beobachter_ = -1;
    int hoehenGrenze_ = 0;
    std::vector<QPointer<QTimer>> geplant_;
};
