#pragma once
// Fixed pixel layouts were drawn for a narrower font than many desktops
// use. This widens the labels, check boxes, radio buttons, push buttons
// and lists of such a layout that are narrower than their texts need.
class QWidget;

// Widens each label, check box, radio button, push button and list among the
// direct children of container that is narrower than its text needs, and
// moves what stands to its right in the same row (the children whose
// heights overlap) along by as much, so that the gaps of the layout stay.
// Fields keep their widths. Returns the right edge of the rightmost child.
int fitRowsToText(QWidget *container);

// The width a label's, check box's, radio button's, push button's or
// list's text needs in it (0 for any other widget and for one without text).
int textWidthOf(QWidget *w);
