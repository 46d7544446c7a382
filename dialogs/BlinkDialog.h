#pragma once
// The choice of the buffers to blink and the time between two of them. The
// main window fills the list before each use and starts the blinking.
#include <QDialog>

class QListWidget;
class QPushButton;
class QSpinBox;

class BlinkDialog : public QDialog {
    Q_OBJECT
public:
    explicit BlinkDialog(QWidget *parent);

    QListWidget *bufferList = nullptr; // names with check boxes
    QSpinBox *timeStepBox = nullptr;   // milliseconds; 0 is "fastest"
    QPushButton *cancelButton = nullptr;
    QPushButton *okButton = nullptr;

    // Empties the list and adds one checked item per name.
    void setNames(const QStringList &names);
    // The checked names, in list order.
    QStringList checkedNames() const;

public slots:
    void deselectAll();
    void selectAll();

private:
    void setAll(Qt::CheckState state);
};
