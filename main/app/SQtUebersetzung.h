#pragma once

#include <memory>

class QTranslator;

// Qt's own texts (file dialogs, standard buttons, context menus of text
// fields) in the interface language: Qt's German catalogue while the
// interface is German, Qt's built-in English otherwise. Follows the language
// option while the program runs. Main thread.
class SQtUebersetzung {
public:
    SQtUebersetzung();
    ~SQtUebersetzung();
    SQtUebersetzung(const SQtUebersetzung&) = delete;
    SQtUebersetzung& operator=(const SQtUebersetzung&) = delete;

    // Installs or removes the German catalogue for the current language;
    // false when German is wanted but Qt's catalogue is not installed.
    bool anwenden();

private:
    std::unique_ptr<QTranslator> deutsch_;
    bool installiert_ = false;
};
