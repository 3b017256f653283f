/*
 * Builds one row per plug-in control and keeps the rows in step with the instance. A move by the
 * user is turned into a value, handed to geaendert_, and then every row is read again from the
 * instance, so the view shows what the instance holds and not what the widget was set to. That
 * refresh sets the widgets with their signals blocked, as it would otherwise look like another
 * move and call back without need.
 */
#include "main/klangfenster/SAUReglerAnsicht.h"

#include "main/einstellungen/SoundSprache.h"
#include "main/klang/SAUInstanz.h"
#include "plattform/plugins/SPluginWirt.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// Maps 0 to 1000 onto the range. Logarithmic from 20 to 20000, position 500 gives 20 * 1000^0.5,
// about 632; linear from 0 to 10, position 250 gives 2.5, or 3 for whole numbers. A minimum of 0
// or less has no usable ratio, so such a control is treated as linear.
float SAUReglerAnsicht::Bereich::wert(int position) const {
    const float t = std::clamp(position, 0, schritte) / static_cast<float>(schritte);
    float w = logarithmisch && minimum > 0.0f && maximum > minimum ? minimum * std::pow(maximum / minimum, t)
                                                                   : minimum + t * (maximum - minimum);
    if (ganzzahl) w = std::round(w);
    // Rounding can leave the range: with a maximum of 4.6 the top position rounds to 5 and is
    // brought back to 4.6.
    return std::clamp(w, minimum, maximum);
}

// The inverse of wert(): 632 between 20 and 20000 lands at about 500 again. The linear branch
// divides by the width of the range, so maximum has to lie above minimum.
int SAUReglerAnsicht::Bereich::position(float w) const {
    w = std::clamp(w, minimum, maximum);
    const float t = logarithmisch && minimum > 0.0f && maximum > minimum
                        ? std::log(w / minimum) / std::log(maximum / minimum)
                        : (w - minimum) / (maximum - minimum);
    return static_cast<int>(std::lround(std::clamp(t, 0.0f, 1.0f) * schritte));
}

SAUReglerAnsicht::SAUReglerAnsicht(std::shared_ptr<SAUInstanz> instanz,
                                   std::function<void(int, float)> geaendert, QWidget* eltern)
    : QScrollArea(eltern), instanz_(std::move(instanz)), geaendert_(std::move(geaendert)) {
    setMinimumSize(380, 260);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette dunkel;
    dunkel.setColor(QPalette::Window, QColor(30, 30, 32));
    dunkel.setColor(QPalette::Base, QColor(30, 30, 32));
    dunkel.setColor(QPalette::WindowText, QColor(235, 235, 240));
    dunkel.setColor(QPalette::Text, QColor(235, 235, 240));
    dunkel.setColor(QPalette::Button, QColor(58, 58, 62));
    dunkel.setColor(QPalette::ButtonText, QColor(235, 235, 240));
    dunkel.setColor(QPalette::Highlight, QColor(10, 132, 255));
    setPalette(dunkel);
    setAutoFillBackground(true);

    auto* inhalt = new QWidget;
    inhalt->setPalette(dunkel);
    inhalt->setAutoFillBackground(true);
    auto* stapel = new QVBoxLayout(inhalt);
    stapel->setContentsMargins(18, 18, 18, 18);
    stapel->setSpacing(10);
    stapel->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    const auto& regler = instanz_->regler();
    if (regler.empty()) {
        auto* hinweis = new QLabel(QString::fromStdString(T("Dieses Modul hat keine einstellbaren Regler.")));
        QFont f = hinweis->font();
        f.setPointSizeF(13);
        hinweis->setFont(f);
        stapel->addWidget(hinweis);
    }
    // Row and control share the same index, as the rows are simply the first controls in order.
    const int anzahl = std::min(static_cast<int>(regler.size()), maxRegler);
    for (int i = 0; i < anzahl; ++i) {
        const SPluginRegler& r = regler[static_cast<std::size_t>(i)];
        // Bounds of 0 and 0 become 0 and 0.0001, which gives position() a width to divide by.
        Zeile z{i, {r.minimum, std::max(r.maximum, r.minimum + 0.0001f), r.logarithmisch, r.ganzzahl}};
        auto* block = new QVBoxLayout;
        block->setSpacing(2);
        z.label = new QLabel;
        QFont f = z.label->font();
        f.setPointSizeF(12);
        z.label->setFont(f);
        block->addWidget(z.label);
        if (r.schalter) {
            z.schalter = new QCheckBox;
            block->addWidget(z.schalter);
            // A switch knows two values, the ends of its range, and the handler keeps copies of
            // them.
            const float aus = r.minimum, ein = r.maximum;
            connect(z.schalter, &QCheckBox::toggled, this, [this, i, aus, ein](bool an) {
                if (geaendert_) geaendert_(i, an ? ein : aus);
                aktualisiere();
            });
        } else {
            z.schieber = new QSlider(Qt::Horizontal);
            z.schieber->setRange(0, schritte);
            block->addWidget(z.schieber);
            // Copied for the handler, since the row z is gone after this pass of the loop.
            const Bereich b = z.bereich;
            connect(z.schieber, &QSlider::valueChanged, this, [this, i, b](int position) {
                if (geaendert_) geaendert_(i, b.wert(position));
                aktualisiere();
            });
        }
        stapel->addLayout(block);
        // Stored as a copy, so the widget pointers have to be filled in before this.
        zeilen_.push_back(z);
    }
    // The scroll area takes ownership here. The content needs its layout by now, or it would not
    // show.
    setWidget(inhalt);
    aktualisiere();
}

SAUReglerAnsicht::~SAUReglerAnsicht() = default;

void SAUReglerAnsicht::aktualisiere() {
    for (const Zeile& z : zeilen_)
        zeige(z);
}

void SAUReglerAnsicht::zeige(const Zeile& z) {
    const auto& regler = instanz_->regler();
    // If the instance reports fewer controls than when the rows were built, the surplus rows keep
    // their last text.
    if (z.regler >= static_cast<int>(regler.size())) return;
    const SPluginRegler& r = regler[static_cast<std::size_t>(z.regler)];
    const float w = instanz_->wert(z.regler);
    z.label->setText(QString::fromStdString(r.name) + QStringLiteral(": ") + QString::number(w, 'f', 2) +
                     QStringLiteral(" ") + QString::fromStdString(r.einheit));
    if (z.schalter) {
        QSignalBlocker sperre(z.schalter);
        // The middle of the range decides: between 0 and 1, a value of 0.5 already counts as on.
        z.schalter->setChecked(w >= 0.5f * (r.minimum + r.maximum));
    } else {
        QSignalBlocker sperre(z.schieber);
        // The handle settles where the value is. For whole numbers from 0 to 4, position 300 means
        // 1.2, which becomes 1, and an instance holding 1 puts the handle at 250.
        z.schieber->setValue(z.bereich.position(w));
    }
}
