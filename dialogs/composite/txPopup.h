#pragma once
// The buffer list of a combine-dialog row: opening it lists "<none>" (item
// data -1) and every array variable whose name is not empty and holds no
// "_" (item data: the variable index), read under the data lock.
#include <QComboBox>

class txPopup : public QComboBox {
    Q_OBJECT
public:
    explicit txPopup(QWidget *parent = nullptr);
    void showPopup() override;
    // Fills the list as opening it does, without opening it.
    void refill();
};
