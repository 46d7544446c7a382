#pragma once
// The "Colour Image Combiner": adds the displayed pictures of up to three
// buffers, each shifted and scaled, into one colour picture that can be
// aligned by world coordinates, copied to the clipboard and saved. An image
// buffer contributes its display picture (colour map, scaling, brightness
// and contrast applied), a contour buffer its contour lines in white.
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVector>

class ZenSingleBuffer;
class txCombineItem;

class txCombineDialog : public QDialog {
    Q_OBJECT
public:
    explicit txCombineDialog(QWidget *parent = nullptr);

    // Draws one buffer, as it currently shows it, into target: an image
    // buffer's picture or a contour buffer's lines, shifted and scaled; marks
    // the buffer as taking part (other view modes unmark it and leave target
    // alone). maxWidth and maxHeight grow to the target's size. Takes the
    // read side of the data lock.
    void renderBuffer(ZenSingleBuffer *buffer, QImage &target, int xShift, int yShift,
                      double scale, int &maxWidth, int &maxHeight);

    bool aligning = false;
    QImage colourImage;
    // How many times the combined picture was built (a build is skipped
    // when no input changed since the last one).
    int compositeBuilds = 0;
    QScrollArea *scrollArea = nullptr;
    QLabel *pictureLabel = nullptr;
    QPushButton *copyButton = nullptr;
    QPushButton *saveButton = nullptr;
    QPushButton *alignButton = nullptr;
    txCombineItem *items[3] = {};

public slots:
    void updateColourImage();
    void copyImage();
    void saveImage();
    void alignBuffers();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Places the rows and buttons right of the scroll area.
    void placeControls();
    // What the combined picture is made of: per row the buffer, its view
    // mode and picture (by the picture's cache key, which changes with its
    // pixels and colours) or contour levels, and the shift and scale.
    QVector<double> inputs() const;
    QVector<double> builtFrom;
    // An update came while the dialog was hidden: the picture is built when
    // it shows again.
    bool stale = false;
};
