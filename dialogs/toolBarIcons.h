#pragma once
// The tool bar's small pictures, drawn at run time.
#include <QIcon>
#include <QPixmap>

enum class ToolBarIcon {
    Open,
    Reload,
    Save,
    Copy,
    Print,
    FlipX,
    FlipY,
    RotateClockwise,
    RotateCounterClockwise,
    ZoomIn,
    ZoomOut,
    Add,
    Subtract,
    Multiply,
    Divide,
    Power,
    Convolve,
};

// A 16 x 16 picture of the motif.
QIcon toolBarIcon(ToolBarIcon kind);
// The movie button's 9 x 9 picture: a right-pointing triangle (play) or two
// bars of three columns (pause).
QPixmap moviePicture(bool pause);
