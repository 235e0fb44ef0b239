#pragma once

#include <QRect>

class QWidget;

// Keeps a window whole on its screen. A window that grows past the screen's edge (an error box
// opening its details, the main window making room for a long message) is moved back onto the
// screen's available area, so that its buttons and the ends of its lines stay in reach.
namespace ScreenFit {

// `frame` moved to lie within `available`; one larger than `available` keeps its top left
// corner (its caption and the beginning of its lines) on the screen.
QRect Within(const QRect& frame, const QRect& available);

// Moves `window` onto the available area of the screen it lies on, now and whenever it is shown
// or changes its size.
void KeepOnScreen(QWidget& window);

} // namespace ScreenFit
