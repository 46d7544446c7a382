#pragma once
// The variable choices of the image-reduction dialogs: a non-editable list
// of the names of every variable that holds an array, in variable-table
// order, read under the read side of the data lock, the first selected.
#include <QStringList>

class QComboBox;

QStringList arrayVariableNames();
QComboBox *arrayVariableChoice();
