#pragma once
// One row of the combine dialog: a buffer list, X and Y shift and a scale
// factor. Any change of a field, and a choice in the list, is reported by
// somethingChanged().
#include <QDoubleSpinBox>
#include <QFrame>

class txPopup;

class txCombineItem : public QFrame {
    Q_OBJECT
public:
    explicit txCombineItem(QWidget *parent = nullptr);

    // True when the list shows a buffer (not "<none>").
    bool inUse() const;
    // The variable index stored with the shown entry (-1 for "<none>").
    int variableIndex() const;

    txPopup *bufferList = nullptr;
    QDoubleSpinBox *xShift = nullptr;
    QDoubleSpinBox *yShift = nullptr;
    QDoubleSpinBox *scale = nullptr;

signals:
    void somethingChanged();
};
