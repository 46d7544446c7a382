#pragma once
// The display widget of a cube buffer in the three-dimensional view mode:
// the volume view fills it and answers the buffer's requests.
#include "ZenBaseWidget.h"

class ZenView3D;

class ZenWidget3D : public ZenBaseWidget {
    Q_OBJECT
public:
    // The parent is the owning buffer.
    explicit ZenWidget3D(QWidget *parent);
    ~ZenWidget3D() override;

    ZenView3D *getView3D() const { return view; }

    void applyZoom(double factor) override;
    void updateScaling() override;
    void reset() override;
    void newData() override;
    void updateColours() override;
    void setImageCenter(double x, double y) override;
    // The volume view is no plot or image view.
    QWidget *getView() override { return nullptr; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The volume is drawn in its own OpenGL window: a paint asked of this
    // widget is passed on to it.
    void paintEvent(QPaintEvent *event) override;

private:
    ZenView3D *view = nullptr;
};
