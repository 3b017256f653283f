#pragma once

// Keyboard reach of a window in Qt tests: the widgets a user works, one
// round of its Tab chain, and how a control looks with and without focus.

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <typeinfo>
#include <vector>

namespace testhilfe {

// What a user works: Qt's input widgets, painted controls that turn the
// pointer into a hand, and what `auchDas` names (the kit's sliders and
// knobs, which keep the arrow); scroll bars are worked through their area,
// as everywhere in Qt.
inline bool istBedienelement(QWidget* w, const std::function<bool(QWidget*)>& auchDas = {}) {
    if (qobject_cast<QScrollBar*>(w)) return false;
    if (auchDas && auchDas(w)) return true;
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSlider*>(w))
        return true;
    if (qobject_cast<QLineEdit*>(w)) return !qobject_cast<QComboBox*>(w->parentWidget());
    return w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
}

// Shows `fenster` as the active window, where its controls can take the focus.
inline bool zeigeAktiv(QWidget& fenster) {
    fenster.show();
    fenster.activateWindow();
    return QTest::qWaitForWindowActive(&fenster);
}

// Every control inside `fenster` a user can see and work now.
inline std::vector<QWidget*> bedienelemente(QWidget& fenster,
                                            const std::function<bool(QWidget*)>& auchDas = {}) {
    std::vector<QWidget*> v;
    for (QWidget* w : fenster.findChildren<QWidget*>())
        if (w->isVisibleTo(&fenster) && w->isEnabled() && istBedienelement(w, auchDas)) v.push_back(w);
    return v;
}

inline QString beschreibe(QWidget* w) {
    return QStringLiteral("%1 \"%2\" %3").arg(typeid(*w).name(), w->objectName(), w->toolTip().left(40));
}

// One round of the Tab chain: Tab (with `mod` held) pressed on whatever
// has the focus, from the focus there is now, until the focus is back on
// the first control it reached or `hoechstens` presses went by. Each
// control in the order reached, with its picture while it had the focus.
struct TabRunde {
    std::vector<QWidget*> folge;
    std::map<QWidget*, QImage> mitFokus;
    bool rund = false; // came back to the first
};

inline TabRunde tabRunde(Qt::KeyboardModifiers mod, std::size_t hoechstens) {
    TabRunde r;
    for (std::size_t i = 0; i < hoechstens; ++i) {
        QWidget* jetzt = QApplication::focusWidget();
        if (!jetzt) break;
        QTest::keyClick(jetzt, Qt::Key_Tab, mod);
        QWidget* f = QApplication::focusWidget();
        if (!f || f == jetzt) break;
        if (!r.folge.empty() && f == r.folge.front()) {
            r.rund = true;
            break;
        }
        r.folge.push_back(f);
        r.mitFokus[f] = f->grab().toImage();
    }
    return r;
}

// Each of `elemente` was reached by the round and, now without the focus,
// looks different from its picture with it: the ring is gone.
inline void erwarteErreichtMitRing(const std::vector<QWidget*>& elemente, const TabRunde& runde) {
    for (QWidget* w : elemente) {
        const auto it = runde.mitFokus.find(w);
        if (it == runde.mitFokus.end()) {
            ADD_FAILURE() << "the round never reaches " << beschreibe(w).toStdString();
            continue;
        }
        EXPECT_NE(w->grab().toImage(), it->second) << "no focus shown on " << beschreibe(w).toStdString();
    }
}

} // namespace testhilfe
