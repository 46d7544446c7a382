#pragma once
// The colour wedge: a bar 10 pixels high along the bottom of the main view
// that shows the display colours of the current image, index 255 at the
// left edge falling to index 0 at the right.
#include <QImage>
#include <QWidget>

class ZenWedge : public QWidget {
    Q_OBJECT
public:
    explicit ZenWedge(QWidget *parent = nullptr);
    ~ZenWedge() override;

    // The wedge image: column j holds the index (W - j) * 255 / W.
    const QImage &wedgeImage() const { return *wedge; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *parentWidget_ = nullptr;
    QImage *wedge = nullptr;
};
