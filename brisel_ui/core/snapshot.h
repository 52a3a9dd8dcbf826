#pragma once

#include <QPixmap>
#include <QSize>

class QWidget;

namespace brisel {

// A picture of `widget` and its subtree laid out at `size`, for a transition to paint while
// the real widget is hidden. Works on hidden widgets.
QPixmap snapshotOf(QWidget& widget, QSize size);

}  // namespace brisel
