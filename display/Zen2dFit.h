#pragma once
// The two-dimensional object fit tool (plain until its own code arrives).
#include <QDialog>

class Zen2dFit : public QDialog {
    Q_OBJECT
public:
    explicit Zen2dFit(QWidget *parent = nullptr) : QDialog(parent) {}
    void setPosition(int, int, int, int) {}
};
