#include "korvel_app/screens/entry/panel_probes.h"

#include <QWidget>

#include "korvel_app/xboard/shell/tabs/home/xb_connect_orb.h"
#include "korvel_app/xboard/shell/tabs/home/xb_mode_controls.h"

namespace korvel::screens::entry {

std::optional<ShownModeHalves> shownModeHalves(const QWidget& root) {
  const xboard::XbModeSegment* segment = nullptr;
  // The segment has no meta-object of its own: a cast, not a typed search.
  for (const QWidget* w : root.findChildren<QWidget*>())
    if (const auto* s = dynamic_cast<const xboard::XbModeSegment*>(w); s && s->isVisible()) segment = s;
  if (!segment || !segment->indicatorRect()) return std::nullopt;
  const QRectF on = *segment->indicatorRect();
  const QRectF off = segment->pillRect(on == segment->pillRect(models::XbMode::smart) ? models::XbMode::global
                                                                                      : models::XbMode::smart);
  const QPointF at = segment->mapTo(&root, QPoint());
  return ShownModeHalves{on.translated(at), off.translated(at)};
}

std::vector<ShownOrb> shownOrbs(const QWidget& root) {
  std::vector<ShownOrb> orbs;
  for (const QWidget* w : root.findChildren<QWidget*>()) {
    const auto* orb = dynamic_cast<const xboard::XbConnectOrb*>(w);
    if (!orb || !orb->isVisible()) continue;
    const QPointF at = orb->mapTo(&root, QPoint());
    orbs.push_back({QRectF(at, QSizeF(orb->size())), orb->orbRect().translated(at)});
  }
  return orbs;
}

}  // namespace korvel::screens::entry
