#pragma once
// Marker mask files: the source and background pixels of image views as a
// FITS file of 16-bit masks (1 source, -1 background, 0 unmarked), one per
// image, the further masks of a list as IMAGE extensions. The image view's
// context menu saves and loads them (ZenView2D::saveMarkersSlot,
// ZenView2D::loadMarkersSlot).
#include <QString>

class Fits;
class ZenMarkers;

// The name the save dialog proposes for data read from source: the save
// folder, "/", the file name up to its first dot, "_mask." and the rest of
// the file name ("ngc1068.fits" gives "ngc1068_mask.fits").
QString maskSaveProposal(const QString &saveFolder, const QString &source);

// Sets the elements of a zero-filled mask: 1 for every source pixel of the
// markers, then -1 for every background pixel; pixels outside are skipped.
void fillMask(Fits &mask, const ZenMarkers &markers);

// Adds the marks of a two-dimensional mask to the markers, x outer and y
// inner: a value above 0 marks a source pixel, below 0 a background pixel.
void markFromMask(const Fits &mask, ZenMarkers &markers);
