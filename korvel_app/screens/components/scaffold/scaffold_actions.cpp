#include "korvel_app/screens/components/scaffold/scaffold_actions.h"

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/core/localizations.h"
#include "brisel_ui/core/retranslation.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/overlays/popup_anchor.h"
#include "brisel_ui/overlays/popup_layout.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/theme/theme.h"

namespace korvel::screens {

using brisel::IconButtonData;
using brisel::PopupMenuItem;

BarActionsSplit splitBarActions(bool leadSlot, const std::vector<IconButtonData>& items, int extraSlots,
                                const std::optional<IconButtonData>& primary,
                                const std::optional<IconButtonData>& confirmation,
                                const std::vector<PopupMenuItem>& menuItems) {
  std::vector<const IconButtonData*> all;
  if (primary) all.push_back(&*primary);
  for (const IconButtonData& item : items) all.push_back(&item);
  const int used = extraSlots + (leadSlot ? 1 : 0) + (confirmation ? 1 : 0);
  BarActionsSplit split;
  if (int(all.size()) + used + (menuItems.empty() ? 0 : 1) > 3) {
    const std::size_t keep = std::size_t(std::max(2 - used, 0));
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (i < keep) {
        split.visible.push_back(*all[i]);
      } else {
        split.overflow.push_back(overflowEntryOf(*all[i]));
      }
    }
    if (confirmation) split.visible.push_back(*confirmation);
    split.overflow.insert(split.overflow.end(), menuItems.begin(), menuItems.end());
    return split;
  }
  for (const IconButtonData* action : all) split.visible.push_back(*action);
  if (confirmation) split.visible.push_back(*confirmation);
  split.overflow = menuItems;
  return split;
}

PopupMenuItem overflowEntryOf(const IconButtonData& action) {
  PopupMenuItem entry{.label = action.tooltip, .icon = action.glyph.get()};
  if (!action.isLoading && action.onPressed) entry.onTap = [pressed = action.onPressed] { (*pressed)(); };
  if (action.isSelected) entry.checked = true;
  return entry;
}

namespace {

const brisel::UiLocalizations& kitTextsNear(const QWidget* context) {
  static const brisel::EnglishUiLocalizations english;
  const brisel::Localizations* scope = context ? brisel::ScopeBase::nearest<brisel::Localizations>(context) : nullptr;
  return scope && scope->value() ? *scope->value() : english;
}

using brisel::GlyphRole;
using brisel::GlyphShape;
using V = brisel::GlyphVertex;


}  // namespace

IconButtonData sortButtonData(const QWidget* context, std::function<void()> onPressed, bool selected) {
  return IconButtonData{.glyph = scaffold_glyphs::sort(),
                        .onPressed = std::make_shared<const std::function<void()>>(std::move(onPressed)),
                        .tooltip = kitTextsNear(context).sort(),
                        .isSelected = selected};
}

namespace scaffold_glyphs {

const brisel::GlyphPtr& search() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({GlyphShape(GlyphRole::line, false, brisel::GlyphCircle{10.3, 10.3, 6.9}),
                         brisel::glyphLine({{15.18, 15.18, 0}, {20.6, 20.6, 0}})});
  return glyph;
}

const brisel::GlyphPtr& sort() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {brisel::glyphLine({{4, 7, 0}, {20, 7, 0}}), brisel::glyphLine({{4, 12, 0}, {15, 12, 0}}), brisel::glyphLine({{4, 17, 0}, {10, 17, 0}})},
      true);
  return glyph;
}

const brisel::GlyphPtr& more() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({GlyphShape(GlyphRole::body, true, brisel::GlyphCircle{12, 4.2, 1.65}),
                         GlyphShape(GlyphRole::body, true, brisel::GlyphCircle{12, 12, 1.65}),
                         GlyphShape(GlyphRole::body, true, brisel::GlyphCircle{12, 19.8, 1.65})});
  return glyph;
}

const brisel::GlyphPtr& chevronDown() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph({brisel::glyphLine({{5.5, 8.75, 0}, {12, 15.25, 0.5}, {18.5, 8.75, 0}})});
  return glyph;
}

const brisel::GlyphPtr& chevronUp() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph({brisel::glyphLine({{5.5, 15.25, 0}, {12, 8.75, 0.5}, {18.5, 15.25, 0}})});
  return glyph;
}

const brisel::GlyphPtr& cross() {
  static const brisel::GlyphPtr glyph =
      brisel::makeGlyph({brisel::glyphLine({{6, 6, 0}, {18, 18, 0}}), brisel::glyphLine({{18, 6, 0}, {6, 18, 0}})});
  return glyph;
}

const brisel::GlyphPtr& back() {
  // Linux draws the arrow; the chevron belongs to the Apple platforms.
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {brisel::glyphLine({{19.5, 12, 0}, {4.5, 12, 0}}), brisel::glyphLine({{10.5, 5.5, 0}, {4.5, 12, 0.5}, {10.5, 18.5, 0}})}, true);
  return glyph;
}

}  // namespace scaffold_glyphs

QWidget* barIconButton(const IconButtonData& data) { return new brisel::AppBarActionButton(data); }

brisel::StyledButton* groupedBarButton(const IconButtonData& data) {
  auto* button = new brisel::IconButton(brisel::glyphButtonIcon(data.glyph));
  button->setTooltip(data.tooltip);
  button->setSelected(data.isSelected);
  if (data.onPressed && !data.isLoading) button->setOnPressed([pressed = data.onPressed] { (*pressed)(); });
  return button;
}

QWidget* overflowMenuButton(const QWidget* context, std::vector<PopupMenuItem> entries) {
  auto shared = std::make_shared<std::vector<PopupMenuItem>>(std::move(entries));
  const QString tooltip = kitTextsNear(context).more();
  auto* anchor = new brisel::PopupAnchor(
      [tooltip](std::function<void()> open) -> QWidget* {
        return new brisel::AppBarActionButton(IconButtonData{.glyph = scaffold_glyphs::more(),
                                                             .onPressed = std::make_shared<const std::function<void()>>(std::move(open)),
                                                             // The anchor makes its button again later,
                                                             // perhaps in another language.
                                                             .tooltip = brisel::retranslated(tooltip)});
      },
      [shared] { return *shared; }, brisel::PopupAnchor::Options{.placement = brisel::PopupPlacement::overAnchorEnd});
  anchor->setObjectName(QStringLiteral("overflow menu"));
  return anchor;
}

namespace {

// The title text and a chevron down, as narrow as its content.
class TitleMenuContent final : public QWidget {
 public:
  TitleMenuContent(QString title, bool compact, bool chevron, QWidget* parent = nullptr)
      : QWidget(parent), _title(std::move(title)), _compact(compact), _chevron(chevron),
        _watcher(new brisel::ScopeWatcher(this, [this] {
          updateGeometry();
          update();
        })) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _watcher->refreshNow();
  }

  const QString& title() const { return _title; }
  void setTitle(QString title) {
    _title = std::move(title);
    updateGeometry();
    update();
  }

  QSize sizeHint() const override {
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(_title) + gap() + glyphSize())),
            int(std::ceil(std::max(metrics.height(), glyphSize())))};
  }
  QSize minimumSizeHint() const override { return {int(glyphSize()), sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
    const QFont f = font();
    p.setFont(f);
    p.setPen(theme.colorScheme().onSurface.toQColor());
    const double textRoom = std::max(0.0, width() - gap() - glyphSize());
    const QString shown = QFontMetricsF(f).elidedText(_title, Qt::ElideRight, textRoom + 0.5);
    const double textWidth = std::min(textRoom, QFontMetricsF(f).horizontalAdvance(shown));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF textRect(rtl ? width() - textWidth : 0, 0, textWidth, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::TextSingleLine, shown);
    const double g = glyphSize();
    if (g <= 0) return;
    const double x = rtl ? width() - textWidth - gap() - g : textWidth + gap();
    brisel::paintGlyphIcon(p, QRectF(x, (height() - g) / 2, g, g), *scaffold_glyphs::chevronDown(), g, 0,
                           theme.colorScheme().onSurfaceVariant, layoutDirection());
  }

 private:
  QFont font() const {
    return brisel::resolveAppTextStyle(_compact ? brisel::AppTextStyle::headline : brisel::AppTextStyle::pageTitle,
                                       brisel::Theme::of(*_watcher))
        .toFont();
  }
  double glyphSize() const { return !_chevron ? 0 : _compact ? 16 : 20; }
  double gap() const { return !_chevron ? 0 : _compact ? 2 : 4; }

  QString _title;
  bool _compact;
  bool _chevron;
  brisel::ScopeWatcher* _watcher;
};

// The title draws its text itself: a change of language hands it the new one.
void addTitleRetranslation() {
  static const bool added = [] {
    brisel::addWidgetRetranslation([](QWidget* widget) {
      if (auto* content = dynamic_cast<TitleMenuContent*>(widget))
        if (QString title = content->title(); brisel::retranslate(title)) content->setTitle(std::move(title));
    });
    return true;
  }();
  (void)added;
}

}  // namespace

QWidget* titleMenuButton(const QString& title, bool compactTitle, std::vector<PopupMenuItem> items) {
  addTitleRetranslation();
  auto shared = std::make_shared<std::vector<PopupMenuItem>>(std::move(items));
  auto* anchor = new brisel::PopupAnchor(
      [title, compactTitle](std::function<void()> open) -> QWidget* {
        auto* region = new brisel::PressRegion;
        region->setShape(brisel::CornerRadii::circular(8));
        region->setOnPressed(std::move(open));
        region->setFocusable(true);
        region->setAccessibleName(title);
        region->setChild(new TitleMenuContent(title, compactTitle, true));
        return region;
      },
      [shared] { return *shared; }, brisel::PopupAnchor::Options{.placement = brisel::PopupPlacement::overAnchorStart});
  anchor->setObjectName(QStringLiteral("title menu"));
  return anchor;
}

QWidget* titleTextView(const QString& title, bool compactTitle) {
  addTitleRetranslation();
  auto* view = new TitleMenuContent(title, compactTitle, false);
  view->setAccessibleName(title);
  return view;
}

int selectionSlotCount(const std::vector<IconButtonData>& actions) {
  return (actions.empty() ? 0 : 1) + std::max(int(actions.size()) - 2, 0);
}

std::vector<QWidget*> selectionButtonViews(const std::vector<IconButtonData>& actions) {
  std::vector<QWidget*> views;
  if (actions.empty()) return views;
  auto* group = new brisel::TonalButtonGroup(brisel::TonalButtonSize::bar);
  for (std::size_t i = 0; i < std::min<std::size_t>(2, actions.size()); ++i) group->addButton(groupedBarButton(actions[i]));
  views.push_back(group);
  for (std::size_t i = 2; i < actions.size(); ++i) views.push_back(barIconButton(actions[i]));
  return views;
}

}  // namespace korvel::screens
