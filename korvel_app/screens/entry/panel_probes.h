#pragma once

// What the picture checks measure on the panel's widgets drawn on an entry page, in the root's
// coordinates: found by their types here, as the checks themselves stay clear of the panel.

#include <QColor>
#include <QRectF>
#include <QString>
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

// The panel dialog open over the root: its card, and the brand button labelled `action` in it.
struct ShownPanelDialog {
  QRectF card;
  std::optional<QRectF> action;
};
std::optional<ShownPanelDialog> shownPanelDialog(QWidget& root, const QString& action);

// The brand's colour the panel draws with.
QColor panelBrandColor();

// The back button of the panel page shown on the root, if its bar has one.
QWidget* shownPanelBackButton(const QWidget& root);

// The first shown panel card, in the root's coordinates.
std::optional<QRectF> firstShownPanelCard(const QWidget& root);

}  // namespace korvel::screens::entry
