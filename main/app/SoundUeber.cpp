/*
 * Builds the about view once, in the constructor, as a single column: icon, name, version line,
 * description and a dividing line. The version comes from two macros fixed at compile time and is
 * put into words by versionsZeile, while the description passes through T before it is shown. The
 * child widgets belong to the view and are deleted with it.
 */
#include "main/app/SoundUeber.h"

#include "main/einstellungen/SoundSprache.h"

#include <QApplication>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

#ifndef KALVERO_VERSION
// Applies only when the build does not define the macro itself.
#define KALVERO_VERSION ""
#endif
#ifndef KALVERO_BAU
#define KALVERO_BAU ""
#endif

std::string SoundUeber::versionsZeile(const std::optional<std::string>& kurz,
                                      const std::optional<std::string>& bau) {
    // Each part falls back on its own: a short version "2.1" without a build gives "Version 2.1
    // (1)".
    return "Version " + kurz.value_or("1.0") + " (" + bau.value_or("1") + ")";
}

const char* SoundUeber::beschreibung() {
    return "Lautstärke, Klang und Ausgabegerät für jedes Programm einzeln –\n"
           "mit 10-Band-Equalizer, Bass, Kompressor und Effekten.\n"
           "Ohne Treiber: nutzt PipeWire, das Tonsystem deines Linux-Desktops.";
}

SoundUeber::SoundUeber(QWidget* eltern) : QWidget(eltern) {
    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(28, 28, 28, 28);
    spalte->setSpacing(14);

    auto* bild = new QLabel(this);
    // The icon is read once, so the application's window icon has to be set before this view is
    // built.
    bild->setPixmap(QApplication::windowIcon().pixmap(128, 128));
    bild->setFixedSize(128, 128);
    bild->setScaledContents(true);
    spalte->addWidget(bild, 0, Qt::AlignHCenter);

    auto* name = new QLabel(QStringLiteral("Kalvero"), this);
    QFont f = name->font();
    f.setPointSizeF(28);
    f.setWeight(QFont::DemiBold);
    name->setFont(f);
    spalte->addWidget(name, 0, Qt::AlignHCenter);

    // An empty macro text becomes none, which lets versionsZeile put in its fallback.
    auto textOr = [](const char* s) -> std::optional<std::string> {
        return *s ? std::optional<std::string>(s) : std::nullopt;
    };
    version_ =
        new QLabel(QString::fromStdString(versionsZeile(textOr(KALVERO_VERSION), textOr(KALVERO_BAU))), this);
    version_->setForegroundRole(QPalette::PlaceholderText);
    spalte->addWidget(version_, 0, Qt::AlignHCenter);

    text_ = new QLabel(QString::fromStdString(T(beschreibung())), this);
    text_->setAlignment(Qt::AlignHCenter);
    text_->setWordWrap(true);
    text_->setForegroundRole(QPalette::PlaceholderText);
    spalte->addWidget(text_);

    auto* linie = new QFrame(this);
    linie->setFrameShape(QFrame::HLine);
    linie->setFrameShadow(QFrame::Sunken);
    auto* zeile = new QHBoxLayout;
    // These margins add to those of the column: the line is 440 - 2*28 - 2*40 = 304 wide.
    zeile->setContentsMargins(40, 0, 40, 0);
    zeile->addWidget(linie);
    spalte->addLayout(zeile);

    setFixedWidth(440);
}
