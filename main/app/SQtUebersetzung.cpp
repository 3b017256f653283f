/*
 * Keeps one German Qt translator and installs or removes it to match the interface language, with
 * installiert_ making repeated calls harmless.
 */
#include "main/app/SQtUebersetzung.h"

#include "main/einstellungen/SoundSprache.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

SQtUebersetzung::SQtUebersetzung() = default;

SQtUebersetzung::~SQtUebersetzung() {
    if (installiert_) QCoreApplication::removeTranslator(deutsch_.get());
}

bool SQtUebersetzung::anwenden() {
    const bool englisch = SoundSprache::englisch();
    if (englisch) {
        // The translator is only taken out, not destroyed, so switching back needs no second load.
        if (installiert_) QCoreApplication::removeTranslator(deutsch_.get());
        installiert_ = false;
        return true;
    }
    if (installiert_) return true;
    if (!deutsch_) {
        auto t = std::make_unique<QTranslator>();
        if (!t->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            return false;
        // Kept only after a successful load, so a failed one is tried again next call.
        deutsch_ = std::move(t);
    }
    installiert_ = QCoreApplication::installTranslator(deutsch_.get());
    return installiert_;
}
