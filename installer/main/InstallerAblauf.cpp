/*
 * Keeps the installer's state and runs the install sequence as a chain of callbacks: end the
 * running program, copy, check, then move to the last step. Each file step reports back, and a
 * pause from the clock object follows before the next one starts. State is stored before its
 * signal goes out, so listeners read the new values. A failure ends the chain and leaves the
 * sequence ready to be started again.
 */
#include "installer/main/InstallerAblauf.h"

const QString InstallerAblauf::bereit = QStringLiteral("Bereit");
const QString InstallerAblauf::gestoppt = QStringLiteral("Gestoppt");
const QString InstallerAblauf::fertigText = QStringLiteral("Fertig");
// The order matters: the sequence addresses these texts and their phases by index 0 to 2.
const QStringList InstallerAblauf::phasenTexte = {
    QStringLiteral("Laufendes Kalvero beenden"),
    QStringLiteral("Programm kopieren"),
    QStringLiteral("Echtheit prüfen"),
};

InstallerAblauf::InstallerAblauf(const QStringList& argumente, InstallerSchritte& schritte, InstallerUhr& uhr,
                                 QObject* eltern)
    : QObject(eltern), schritte_(schritte), uhr_(uhr), phase_(bereit) {
    // Only the first "--schritt" counts, and only with a value after it.
    const auto i = argumente.indexOf(QStringLiteral("--schritt"));
    if (i >= 0 && i + 1 < argumente.size()) {
        const QString& wert = argumente[i + 1];
        // Any other value leaves the step at willkommen.
        if (wert == QStringLiteral("installieren"))
            schritt_ = ISchritt::installieren;
        else if (wert == QStringLiteral("fertig"))
            schritt_ = ISchritt::fertig;
    }
}

void InstallerAblauf::setzeKiMitladen(bool an) {
    if (an == kiMitladen_) return;
    kiMitladen_ = an;
    emit zustandGeaendert();
}

void InstallerAblauf::weiter(ISchritt s) {
    schritt_ = s;
    emit schrittGeaendert(s, true);
}

void InstallerAblauf::setzePhase(const QString& p) {
    phase_ = p;
    emit zustandGeaendert();
}

void InstallerAblauf::setzeAnteil(double a, int dauerMs) {
    anteil_ = a;
    emit anteilGeaendert(a, dauerMs);
}

// Sends no signal itself; the setzePhase() that follows in the sequence announces the change.
void InstallerAblauf::erledigt(int index) {
    phasen_[std::size_t(index)].erledigt = true;
}

void InstallerAblauf::scheitern(const std::string& meldung) {
    fehler_ = QString::fromStdString(meldung);
    // Cleared before the signals, so a listener may start a new run at once. The share stays where
    // it stopped.
    laeuft_ = false;
    setzePhase(gestoppt);
    emit laufBeendet();
}

void InstallerAblauf::installieren() {
    if (laeuft_) return;
    laeuft_ = true;
    const int lauf = ++lauf_;
    // Copied into the callbacks, so each one carries the number of the run it belongs to.
    auto aktuell = [this, lauf] { return lauf == lauf_; };

    fehler_.reset();
    phasen_.clear();
    for (const QString& t : phasenTexte)
        phasen_.push_back({t, false});
    setzeAnteil(0, 0);
    // Its signal also announces the cleared error and the fresh phase list.
    setzePhase(phasenTexte[0]);

    schritte_.laufendesBeenden([this, aktuell] {
        if (!aktuell()) return;
        uhr_.nach(500, [this, aktuell] {
            erledigt(0);
            setzePhase(phasenTexte[1]);
            schritte_.kopieren(
                [this, aktuell](double x) {
                    // Copying fills the first 85 % of the ring: half copied shows 0.425. After a
                    // failure the run number is still the same, so laeuft_ is what holds back late
                    // progress.
                    if (aktuell() && laeuft_) setzeAnteil(x * 0.85, 0);
                },
                [this, aktuell](std::optional<std::string> fehler) {
                    if (!aktuell()) return;
                    if (fehler) return scheitern(*fehler);
                    uhr_.nach(400, [this, aktuell] {
                        erledigt(1);
                        setzePhase(phasenTexte[2]);
                        setzeAnteil(0.92, 600);
                        schritte_.echtheitPruefen([this, aktuell](std::optional<std::string> fehler) {
                            if (!aktuell()) return;
                            if (fehler) return scheitern(*fehler);
                            uhr_.nach(700, [this, aktuell] {
                                erledigt(2);
                                // The choice is read only now, so a change made during the run
                                // still counts.
                                schritte_.kiWunschSchreiben(kiMitladen_);
                                setzeAnteil(1.0, 500);
                                setzePhase(fertigText);
                                // The run still counts as under way during this pause, so
                                // installieren() does nothing until it ends. The four pauses add
                                // up to 2.5 s.
                                uhr_.nach(900, [this, aktuell] {
                                    laeuft_ = false;
                                    weiter(ISchritt::fertig);
                                    emit laufBeendet();
                                });
                            });
                        });
                    });
                });
        });
    });
}

void InstallerAblauf::starten() {
    schritte_.starten();
}
