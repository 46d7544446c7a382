#pragma once
// The buffer of a list of values. Until it shows its elements as child
// buffers, it paints the variable's name; `children` stays empty unless a
// caller fills it.
#include "ZenBaseBuffer.h"

class ZenWidgetTable;

class ZenMultiBuffer : public ZenBaseBuffer {
    Q_OBJECT
public:
    ZenMultiBuffer(QWidget *parent, davaveType *value, int index, const QString &name);
    ZenMultiBuffer(ZenMultiBuffer *parent, davaveType *value, int index, const QString &name);
    ~ZenMultiBuffer() override;
    void activateBuffer() override;
    ToolbarOptions updateToolbarOptions() override;
    ZenBaseBuffer *getDataBuffer() override;
    int indexOfChild(const ZenBaseBuffer *child) const { return children.indexOf(const_cast<ZenBaseBuffer *>(child)); }
    ZenWidgetTable *getTableWidget() const { return nullptr; }

    QList<ZenBaseBuffer *> children;
    bool linked = false;
    QString shownName;

protected:
    void paintEvent(QPaintEvent *event) override;
};
