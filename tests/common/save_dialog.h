#pragma once
// Answers the next file save dialog as a user would.
#include <QFileDialog>
#include <QLineEdit>
#include <QString>

#include "gui_harness.h"

namespace gui {

// Fills the next save dialog with the filter (an empty one leaves the
// dialog's own) and the name and accepts it; an empty name cancels it. Reports the dialog's caption, start folder and
// first filter where asked.
inline void answerSaveDialog(const QString &filter, const QString &name, QString *caption = nullptr,
                             QString *start = nullptr, QString *firstFilter = nullptr) {
    onNextModalOf<QFileDialog>([=](QFileDialog *dialog) {
        if (caption) *caption = dialog->windowTitle();
        if (start) *start = dialog->directory().absolutePath();
        if (firstFilter) *firstFilter = dialog->nameFilters().value(0);
        if (name.isEmpty()) {
            dialog->reject();
            return;
        }
        if (!filter.isEmpty()) dialog->selectNameFilter(filter);
        // The name goes straight into the name field, as typed: selectFile
        // leaves the field alone while it has the focus.
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!edit) {
            dialog->reject();
            return;
        }
        edit->setText(name);
        static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
    });
}

} // namespace gui
