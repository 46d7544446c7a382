/*
 * Builds a form at run time from a registered menu entry and queues a call of the function of that
 * name. createAndShow() makes an empty dialog, and show() looks up the entry, creates one control
 * per label and records it in fields under its row number. accepted() walks that map and joins the
 * rows' texts into the argument list, so the row order is the argument order. functionName, set in
 * show(), links the form to the call.
 */
#include "imRedUser.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "guiServices.h"
#include "imRedArrayChoice.h"

imRedUser::imRedUser(QWidget *parent) : imRedGeneric(parent) {}

void imRedUser::createAndShow(QWidget *parent, const QString &name) {
    auto *d = new imRedUser(parent);
    d->show(name);
    // An unregistered name shows nothing; the unused dialog goes.
    if (!d->isVisible()) d->deleteLater();
}

// The comparison is exact and case-sensitive; any other text, including the empty one of a missing
// kind, gives a plain text field.
imRedUser::FieldKind imRedUser::kindOf(const QString &text) {
    if (text == QLatin1String("int")) return IntegerField;
    if (text == QLatin1String("fits")) return ArrayField;
    if (text == QLatin1String("real")) return RealField;
    return TextField;
}

void imRedUser::show(const QString &which) {
    // The registry keeps the lists in the order userDialog takes them:
    // labels, kinds, defaults. Kinds and defaults may be shorter than the
    // labels; a missing element is the empty text.
    StringListTriple lists;
    // Leaving here, before anything is built, keeps the dialog hidden, which createAndShow()
    // tests.
    if (!userMenuEntry(which, &lists)) return;
    const QStringList &labels = lists.first, &kinds = lists.second, &defaults = lists.third;
    const auto element = [](const QStringList &list, int i) { return i < list.size() ? list[i] : QString(); };

    fields.clear();
    rowLabels.clear();
    functionName = which;

    const QStringList arrays = arrayVariableNames();
    // indexOf gives -1 when the current buffer is not in the list; max turns that into the first
    // entry.
    const int current = std::max(0, arrays.indexOf(currentBufferName()));

    // The grid goes into the dialog first, so that its controls are the
    // dialog's children when the tab order is set.
    auto *grid = new QGridLayout;
    mainLayout->addLayout(grid);
    QWidget *previous = nullptr;
    for (int i = 0; i < labels.size(); ++i) {
        auto *label = new QLabel(labels[i]);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, i, 0);
        rowLabels.append(label);

        Field field;
        field.kind = kindOf(element(kinds, i));
        const QString initial = element(defaults, i);
        switch (field.kind) {
        case IntegerField: {
            auto *spin = new QSpinBox; // the toolkit's range, 0 to 99
            if (!initial.isEmpty()) spin->setValue(initial.toInt()); // unreadable: 0; clamped to the range
            field.control = spin;
            break;
        }
        case ArrayField: {
            auto *combo = new QComboBox;
            combo->setEditable(false);
            combo->addItems(arrays);
            if (!arrays.isEmpty()) combo->setCurrentIndex(current);
            field.control = combo;
            break;
        }
        case RealField:
        case TextField: {
            auto *edit = new QLineEdit;
            // The edit is the validator's parent and deletes it along with itself.
            if (field.kind == RealField) edit->setValidator(new QDoubleValidator(edit));
            if (!initial.isEmpty()) edit->setText(initial);
            field.control = edit;
            break;
        }
        }
        grid->addWidget(field.control, i, 1);
        // Chains the controls from top to bottom; the first row has no predecessor.
        if (previous) QWidget::setTabOrder(previous, field.control);
        previous = field.control;
        fields.insert(i, field);
    }
    // At this point previous is the last row's control, or null for an entry without labels.
    addButtonRow(previous, true, true);
    newBufferButton->setChecked(true);
    if (!fields.isEmpty()) fields.first().control->setFocus();

    setWindowTitle(which);
    // The base class must be named, because show(const QString &) hides the inherited show().
    QDialog::show();
}

// Goes by the class of the control, not by its kind, since real and text rows both use a line
// edit. A null control gives the empty text.
QString imRedUser::rowText(const Field &field) const {
    if (auto *spin = qobject_cast<QSpinBox *>(field.control)) return spinText(spin);
    if (auto *combo = qobject_cast<QComboBox *>(field.control)) return combo->currentText();
    if (auto *edit = qobject_cast<QLineEdit *>(field.control)) return edit->text();
    return QString();
}

void imRedUser::accepted() {
    QStringList arguments;
    // A QMap is walked in ascending key order, so the arguments follow the rows. Rows with 3, a
    // and x for a function f give "f(3, a, x)"; no quotes are added round any text.
    for (const Field &field : fields) arguments << rowText(field);
    queueAndClose(target() + QStringLiteral(" = ") + functionName + QLatin1Char('(') +
                  arguments.join(QStringLiteral(", ")) + QLatin1Char(')'));
}
