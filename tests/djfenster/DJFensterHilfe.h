#pragma once

// Small helpers of the DJ window's tests: a short audio file with a clear
// beat, a file drag synthesised onto a widget, and views found by type.

#include "plattform/audiodatei/AudioDatei.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace djfenstertest {

// `sekunden` of 120 BPM clicks over a quiet tone, as "<name>.wav".
inline std::filesystem::path schreibeTitel(const std::filesystem::path& ordner, const std::string& name,
                                           int sekunden = 12) {
    AudioPuffer p;
    p.rate = 44100;
    p.kanaele = 2;
    const std::size_t frames = std::size_t(44100) * std::size_t(sekunden);
    p.proben.resize(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / 44100;
        const double schlag = std::fmod(t, 0.5);
        const double v = 0.1 * std::sin(2 * M_PI * 220 * t) + (schlag < 0.02 ? 0.8 * (1 - schlag / 0.02) : 0);
        p.proben[2 * i] = p.proben[2 * i + 1] = float(v);
    }
    const std::filesystem::path pfad = ordner / (name + ".wav");
    EXPECT_TRUE(AudioDatei::schreibenWav(pfad.string(), p, AudioDatei::Format::pcm16));
    return pfad;
}

// Enter, then drop, of file addresses at the widget's middle. Returns
// whether the drop was accepted.
inline bool ablegen(QWidget& ziel, const std::vector<std::filesystem::path>& dateien) {
    QMimeData daten;
    QList<QUrl> urls;
    for (const auto& d : dateien)
        urls << QUrl::fromLocalFile(QString::fromStdString(d.string()));
    daten.setUrls(urls);
    const QPoint mitte = ziel.rect().center();
    QDragEnterEvent rein(mitte, Qt::CopyAction, &daten, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&ziel, &rein);
    QDropEvent ab(mitte, Qt::CopyAction, &daten, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&ziel, &ab);
    return ab.isAccepted();
}

inline bool ablegen(QWidget& ziel, const std::filesystem::path& datei) {
    return ablegen(ziel, std::vector<std::filesystem::path>{datei});
}

// Views without a meta object of their own are found by dynamic_cast.
template <class T> std::vector<T*> nachArt(QWidget& wurzel) {
    std::vector<T*> v;
    for (auto* w : wurzel.findChildren<QWidget*>())
        if (auto* t = dynamic_cast<T*>(w)) v.push_back(t);
    return v;
}

} // namespace djfenstertest
