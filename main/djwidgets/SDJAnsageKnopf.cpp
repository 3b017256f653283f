/*
 * Places the announcement button beside the field for the DJ name. The button calls the model
 * directly, while the name runs both ways: typing writes it to the model, and the model's
 * geaendert signal brings changes from elsewhere back into the field.
 */
#include "main/djwidgets/SDJAnsageKnopf.h"

#include "main/djplayer/SoundDJPlayer.h"
#include "main/djwidgets/SDJFarbe.h"
#include "main/djwidgets/SDJKnopf.h"
#include "main/panel/SPanelTeile.h"

#include <QHBoxLayout>
#include <QLineEdit>

SDJAnsageKnopf::SDJAnsageKnopf(SoundDJPlayer& m, QWidget* eltern) : QWidget(eltern), m_(m) {
    auto* reihe = new QHBoxLayout(this);
    reihe->setContentsMargins(0, 0, 0, 0);
    reihe->setSpacing(6);

    SDJKnopf::Aussehen a;
    a.symbol = QStringLiteral("mic.badge.plus");
    a.text = tq("DJ-Ansage");
    a.symbolPunkte = 12;
    a.textPunkte = 12;
    a.gewicht = QFont::Black;
    a.hoehe = 26;
    a.innen = 11;
    a.fuellung = SDJFarbe::rot();
    a.schrift = Qt::white;
    knopf_ = new SDJKnopf(
        a, [this] { m_.djAnsageSprechen(); }, this);
    // Measured only after the look is set, since the width follows from symbol, text and padding.
    knopf_->setFixedWidth(knopf_->sizeHint().width());
    knopf_->setToolTip(tq(
        "Spricht sofort eine Ansage mit deinem DJ-Namen und dem Titel über die Musik – jedes Mal anders."));
    reihe->addWidget(knopf_, 0, Qt::AlignVCenter);

    name_ = new QLineEdit(this);
    name_->setPlaceholderText(tq("DJ-Name"));
    name_->setFixedWidth(100);
    name_->setAttribute(Qt::WA_MacSmallSize);
    QFont klein = name_->font();
    klein.setPointSizeF(11);
    name_->setFont(klein);
    name_->setToolTip(tq("Dein DJ-Name für die Ansagen, zum Beispiel „DJ Nachtfalter“."));
    name_->setText(QString::fromStdString(m_.djName()));
    // textEdited fires for typing but not for setText(), so the update below cannot write back to
    // the model and start a loop.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) { m_.djName = t.toStdString(); });
    connect(&m_, &SoundDJPlayer::geaendert, this, [this](SoundDJPlayer::Feld f) {
        if (f != SoundDJPlayer::Feld::djName) return;
        const QString neu = QString::fromStdString(m_.djName());
        // setText() moves the cursor to the end. Without the comparison, the echo of one's own
        // typing would throw the cursor out of the middle of a name.
        if (name_->text() != neu) name_->setText(neu);
    });
    reihe->addWidget(name_, 0, Qt::AlignVCenter);
}
