#pragma once
// The panels, dialogs and the tool bar that the main window builds, in one
// include for the shell.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QWidget>

class Fits;

// The display-side panels the main window builds.
#include "Zen2dFit.h"
#include "ZenCubeSpectrum.h"
#include "ZenViewingTools.h"

// The colour-composite dialogs.
#include "composite/RGBDialog.h"
#include "composite/txCombineDialog.h"

#include "ZenHeaderView.h"

#include "ZenPrefDialog.h"

#include "About.h"
#include "ZenSimplestButton.h"
#include "moreColourmaps.h"
#include "ImageDisplay.h"

#include "CubeDisplayDialog.h"

#include "PlotOptionsDialog.h"
#include "BlinkDialog.h"

// The main tool bar.
#include "ZenToolBar.h"

#include "txFitsExtensionDialog.h"

#include "getSaveImageFileName.h"
