#pragma once

// What the picture checks measure on the panel's widgets drawn on an entry page, in the root's
// coordinates: found by their types here, as the checks themselves stay clear of the panel.

#include <QRectF>
#include <optional>
#include <vector>

class QWidget;

namespace korvel::screens::entry {

// The home tab's mode segment: its raised indicator and the half beside it.
struct ShownModeHalves {
  QRectF on;
  QRectF off;
};
std::optional<ShownModeHalves> shownModeHalves(const QWidget& root);

// Each shown connect orb: the whole widget and its disc.
struct ShownOrb {
  QRectF widget;
  QRectF disc;
};
std::vector<ShownOrb> shownOrbs(const QWidget& root);

}  // namespace korvel::screens::entry
