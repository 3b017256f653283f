#pragma once

#include <QWidget>

#include <optional>
#include <string>

class QLabel;

// The about view: the program's icon, name, version line and a short
// description. No state, no actions. 440 points wide.
class SoundUeber : public QWidget {
public:
    explicit SoundUeber(QWidget* eltern = nullptr);

    // "Version <short> (<build>)"; "1.0" and "1" stand in for missing parts.
    static std::string versionsZeile(const std::optional<std::string>& kurz,
                                     const std::optional<std::string>& bau);
    // The German description, before translation.
    static const char* beschreibung();

    QLabel* versionsText() const { return version_; }
    QLabel* beschreibungsText() const { return text_; }

private:
    QLabel* version_ = nullptr;
    QLabel* text_ = nullptr;
};
