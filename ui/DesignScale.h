// Layouts are designed in pixels at 120 pixels per inch. Scaling them by the
// screen's logical density keeps every window the same size in inches (and
// in proportion to its fonts, which are given in points) at 96 dpi and on
// high-density screens alike.
#pragma once

class QWidget;

inline constexpr double DesignDpi = 120.0;

// Logical dots per inch of the screen `widget` is on, over the design's 120.
double DesignScale(const QWidget* widget);

// Design pixels to device-independent pixels.
int Scaled(int designPixels, double scale);

// Moves and sizes every descendant of `root` (and root's own size) from its
// designed geometry by `scale`.
void ScaleDesignGeometry(QWidget* root, double scale);
