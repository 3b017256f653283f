#pragma once

// Every text a view draws, collected by rendering it onto a paint device
// whose engine records the text items (labels, buttons, custom-painted
// controls alike), and the check that none of them is still a German key of
// the English table while the interface is English.

#include "main/einstellungen/SoundEnglisch.h"

#include <QAction>
#include <QMenu>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextItem>
#include <QWidget>

namespace testhilfe {

class TextFaenger final : public QPaintDevice {
public:
    explicit TextFaenger(QSize groesse) : groesse_(groesse) {}
    QPaintEngine* paintEngine() const override { return &maschine_; }
    const QStringList& texte() const { return maschine_.texte; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
            return groesse_.width();
        case PdmHeight:
            return groesse_.height();
        case PdmWidthMM:
            return groesse_.width() * 254 / 960;
        case PdmHeightMM:
            return groesse_.height() * 254 / 960;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    struct Maschine final : QPaintEngine {
        Maschine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawTextItem(const QPointF&, const QTextItem& t) override {
            const QString s = t.text().trimmed();
            if (!s.isEmpty()) texte << s;
        }
        Type type() const override { return QPaintEngine::User; }
        QStringList texte;
    };
    QSize groesse_;
    mutable Maschine maschine_;
};

// The texts `w` and its children draw, and its window title.
inline QStringList gezeichneteTexte(QWidget& w) {
    w.ensurePolished();
    TextFaenger f(w.size().expandedTo(QSize(1, 1)));
    {
        QPainter p(&f);
        w.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    QStringList r = f.texte();
    if (w.isWindow() && !w.windowTitle().isEmpty()) r << w.windowTitle();
    return r;
}

// The tool tips of `w` and its children: shown texts that no rendering draws.
inline QStringList hinweisTexte(QWidget& w) {
    QStringList r;
    if (!w.toolTip().isEmpty()) r << w.toolTip();
    for (QWidget* k : w.findChildren<QWidget*>())
        if (!k->toolTip().isEmpty()) r << k->toolTip();
    return r;
}

// The entries of a menu, without the check mark in front of the chosen one.
inline QStringList menueTexte(const QMenu& m) {
    QStringList r;
    for (QAction* a : m.actions()) {
        QString t = a->text();
        if (t.startsWith(QString::fromUtf8("\u2713 "))) t.remove(0, 2);
        if (!t.isEmpty()) r << t;
    }
    return r;
}

// Texts that are German keys with a different English text: left German
// in the English interface. A line of several words is checked whole and
// line by line; a wrapped text reaches the paint engine line by line, so
// runs of consecutive texts are checked joined as well.
inline QStringList deutscheReste(const QStringList& texte) {
    const auto& tabelle = SoundEnglisch::tabelle();
    QSet<QString> reste;
    auto pruefe = [&](const QString& t) {
        const QByteArray u = t.toUtf8();
        const auto it = tabelle.find(std::string_view(u.constData(), std::size_t(u.size())));
        if (it != tabelle.end() && it->second != it->first) reste.insert(t);
    };
    for (qsizetype i = 0; i < texte.size(); ++i) {
        const QString& t = texte[i];
        pruefe(t);
        for (const QString& zeile : t.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            pruefe(zeile.trimmed());
        QString mitLeer = t, ohne = t;
        for (qsizetype n = i + 1; n < texte.size() && n < i + 8; ++n) {
            mitLeer += QLatin1Char(' ') + texte[n];
            ohne += texte[n];
            pruefe(mitLeer);
            pruefe(ohne);
        }
    }
    QStringList r(reste.begin(), reste.end());
    r.sort();
    return r;
}

} // namespace testhilfe
