#pragma once

#include "main/buehne/FlowLayout.h"

#include <QLayout>
#include <QList>

// The wrapping layout for widgets: each item at its ideal size (its size
// hint), placed by FlowLayout. Main thread.
class FlowLayoutQt : public QLayout {
public:
    explicit FlowLayoutQt(double abstand = 6, QWidget* eltern = nullptr);
    ~FlowLayoutQt() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(teile_.size()); }
    QLayoutItem* itemAt(int i) const override;
    QLayoutItem* takeAt(int i) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int breite) const override;
    void setGeometry(const QRect& r) override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    std::vector<FlowLayout::Groesse> groessen() const;
    FlowLayout rechnung_;
    QList<QLayoutItem*> teile_;
};
