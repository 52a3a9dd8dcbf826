#pragma once

// What the home tab's painted pieces share: their text style and their card.

#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <utility>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/html/readable_color.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/container/widget_watcher.h"

namespace korvel::xboard::detail {

inline QFont homeFont(brisel::ScopeWatcher& watcher, double size, int weight, double letterSpacing = 0) {
  QFont font = xbTextStyle(brisel::Theme::of(watcher), screens::measureIn(watcher), size, weight, {}).toFont();
  if (letterSpacing > 0) font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return font;
}

// `ink` as text on `background`, darkened or lightened where it would not reach 4.5:1.
inline QColor readableInk(brisel::Color ink, brisel::Color background) {
  return html::ensureReadableColor(ink.toQColor(), background.toQColor());
}

// A rounded card in the token colours, outlined in the border colour.
inline void paintHomeCard(QPainter& p, const QRectF& box, const XbTokens& tokens, double radius) {
  p.setPen(QPen(tokens.border.toQColor(), 1));
  p.setBrush(tokens.card.toQColor());
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// A painted piece's two watchers: the theme (a change lays it out and repaints it) and the
// providers its `refresh` reads. The caller keeps them, then runs each once.
inline std::pair<brisel::ScopeWatcher*, container::WidgetWatcher*> watchForHome(QWidget* widget, container::ProviderContainer& container,
                                 std::function<void()> refresh) {
  auto* theme = new brisel::ScopeWatcher(widget, [widget] {
    widget->updateGeometry();
    widget->update();
  });
  return {theme, new container::WidgetWatcher(widget, container, std::move(refresh))};
}

}  // namespace korvel::xboard::detail
