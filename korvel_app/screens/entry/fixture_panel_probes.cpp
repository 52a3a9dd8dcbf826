#include "korvel_app/screens/entry/panel_probes.h"

#include <QWidget>

#include "korvel_app/xboard/shell/tabs/home/xb_connect_orb.h"
#include "korvel_app/xboard/shell/tabs/home/xb_mode_controls.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"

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

namespace {

QRectF across(const QWidget& root, const QWidget& w) { return QRectF(QPointF(w.mapTo(&root, QPoint())), QSizeF(w.size())); }

}  // namespace

std::optional<ShownPanelDialog> shownPanelDialog(QWidget& root, const QString& action) {
  const std::optional<xboard::XbOpenSheet> open = xboard::xbOpenSheetIn(&root);
  if (!open) return std::nullopt;
  ShownPanelDialog shown{.card = open->card.translated(QPointF(open->frame->mapTo(&root, QPoint()))), .action = {}};
  // The kit's actions have no meta-object of their own: a cast, not a typed search.
  for (const QWidget* w : open->frame->findChildren<QWidget*>())
    if (const auto* b = dynamic_cast<const xboard::XbGradientAction*>(w); b && b->props().label == action)
      shown.action = across(root, *b);
  return shown;
}

QColor panelBrandColor() { return xboard::xbBrandColor().toQColor(); }

QWidget* shownPanelBackButton(const QWidget& root) {
  QWidget* back = nullptr;
  for (QWidget* w : root.findChildren<QWidget*>())
    if (auto* scaffold = dynamic_cast<xboard::XbBrandScaffold*>(w); scaffold && scaffold->isVisible())
      back = scaffold->backButton();
  return back;
}

std::optional<QRectF> firstShownPanelCard(const QWidget& root) {
  for (const QWidget* w : root.findChildren<QWidget*>())
    if (dynamic_cast<const xboard::XbCard*>(w) && w->isVisible()) return across(root, *w);
  return std::nullopt;
}

}  // namespace korvel::screens::entry
