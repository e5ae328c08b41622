// Layouts are designed in pixels at 120 pixels per inch. Scaling them by the
// screen's logical density keeps every window the same size in inches (and
// in proportion to its fonts, which are given in points) at 96 dpi and on
// high-density screens alike.
#pragma once

class QWidget;

inline constexpr double DesignDpi = 120.0;

// Call before the application object exists. Qt scales windows by the
// screen's density over 96, and by default keeps a fraction (1.25 at 120 dpi):
// every position would then be rounded twice, once to whole logical pixels
// and again to device pixels, and land a pixel off. Whole factors (the
// fraction rounded, halves down) leave the rest to DesignScale, so each
// geometry is rounded once; at the design's 120 dpi it is the design itself.
void PreferWholeScaleFactors();

// Logical dots per inch of the screen `widget` is on, over the design's 120.
double DesignScale(const QWidget* widget);

// Design pixels to device-independent pixels.
int Scaled(int designPixels, double scale);

// Moves and sizes every descendant of `root` (and root's own size) from its
// designed geometry by `scale`.
void ScaleDesignGeometry(QWidget* root, double scale);

// Labels size themselves to their text: each label under `root` grows to fit
// its caption in its own font (a fallback font may be wider than the
// designed one), keeping its position and never shrinking below its design.
void FitLabelsToText(QWidget* root);
