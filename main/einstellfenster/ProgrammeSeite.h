#pragma once

#include "main/einstellfenster/SEinstellTeile.h"

#include <string>
#include <vector>

struct SEinstellUmgebung;

// The page "Programme": whether silent programs are listed, the favourites
// (each can be removed) and the exceptions, programs the sound processing
// never touches.
class ProgrammeSeite : public SEinstellSeitenAnsicht {
public:
    explicit ProgrammeSeite(SEinstellUmgebung& u, QWidget* eltern = nullptr);

    // The exceptions picker's result: each chosen desktop entry's id is
    // appended once and stored at once; entries that are no program are skipped.
    void ausnahmenHinzufuegen(const std::vector<std::string>& pfade);
    void ausnahmeEntfernen(const std::string& id);
    // Opens the picker.
    void ausnahmenWaehlen();
};

// The kit's small plain button with a symbol: removes, deletes, clears; Space
// or Enter works it while it has the focus.
class SymbolKnopf : public QWidget {
public:
    SymbolKnopf(const QString& symbol, QColor farbe, std::function<void()> tippen, QWidget* eltern = nullptr);
    QSize sizeHint() const override { return {18, 18}; }
    void tippe() const {
        if (tippen_) tippen_();
    }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    QString symbol_;
    QColor farbe_;
    std::function<void()> tippen_;
};
