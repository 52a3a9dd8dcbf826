#include "korvel_app/screens/proxies/group_header.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/screens/components/common_target_icon.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/group_monogram.h"
#include "korvel_app/screens/proxies/proxies_geometry.h"
#include "korvel_app/screens/proxies/proxies_glyphs.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens::proxies {

namespace {
constexpr double kSurfaceInset = 4;
constexpr double kRowPadding = 6;
constexpr double kActionsGap = 6;
constexpr double kScrollIconSize = 19;
constexpr double kSpinnerSize = 24;
constexpr double kIconGap = 10;
}  // namespace

namespace detail {

// ---- GroupSummary ----

GroupSummary::GroupSummary(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent),
      _title(new EmojiText({}, std::nullopt, 1, TextOverflow::ellipsis, this)),
      _selected(new EmojiText({}, std::nullopt, 1, TextOverflow::ellipsis, this)),
      _state(new container::WidgetWatcher(this, container, [this] { refresh(); })),
      _scopes(new brisel::ScopeWatcher(this, [this] { _state->refreshNow(); })) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GroupSummary::setGroupName(const std::string& name) {
  if (name == _name && !_title->text().isEmpty()) return;
  _name = name;
  _state->refreshNow();
}

QString GroupSummary::selectedText() const { return _selected->isVisible() ? _selected->text() : QString(); }

void GroupSummary::refresh() {
  const brisel::ThemeData& theme = brisel::Theme::of(*_scopes);
  brisel::TextStyle title = brisel::resolveAppTextStyle(brisel::AppTextStyle::callout, theme, true);
  title.color = theme.colorScheme().onSurface;
  _title->setStyle(title);
  _title->setText(QString::fromStdString(_name));
  brisel::TextStyle caption = brisel::resolveAppTextStyle(brisel::AppTextStyle::caption1, theme, true);
  caption.color = theme.colorScheme().onSurfaceVariant.withOpacity(0.8);
  _selected->setStyle(caption);
  const auto selected = _name.empty() ? std::nullopt : _state->watch(providers::selectedProxyNameProvider(_name));
  _selected->setText(selected ? QString::fromStdString(*selected) : QString());
  _selected->setVisible(selected && !selected->empty());
  resizeEvent(nullptr);
}

void GroupSummary::resizeEvent(QResizeEvent*) {
  const LineHeights lines = lineHeightsOf(*_scopes);
  const double total = lines.callout + 2 + lines.caption1;
  const double top = std::max(0.0, (height() - total) / 2);
  _title->setGeometry(QRectF(0, top, width(), lines.callout).toAlignedRect());
  _selected->setGeometry(QRectF(0, top + lines.callout + 2, width(), lines.caption1).toAlignedRect());
}

// ---- GroupActions ----

GroupActions::GroupActions(QWidget* parent)
    : QWidget(parent),
      _group(nullptr),
      _scroll(new brisel::IconButton(brisel::glyphButtonIcon(glyphs::target()))),
      _delay(new brisel::IconButton(brisel::glyphButtonIcon(glyphs::bolt()))),
      _spinner(nullptr),
      _summary(new brisel::StyledText({}, this)),
      _toggleHost(nullptr),
      _toggle(nullptr),
      _scopes(new brisel::ScopeWatcher(this, [this] { refreshScopes(); })) {
  new brisel::TonalButtonTheme(this, false, false, brisel::TonalButtonSize::compact);
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  _group = new brisel::TonalButtonGroup(brisel::TonalButtonSize::compact, this);
  _scroll->setIconSize(kScrollIconSize);
  _scroll->setTooltip(texts.scrollToSelected());
  _scroll->setOnPressed([this] {
    if (_onScroll) _onScroll();
  });
  _delay->setTooltip(texts.delayTest());
  _group->addButton(_scroll);
  _group->addButton(_delay);
  _spinner = new brisel::ActivityIndicator(brisel::ActivityIndicator::Options{.size = kSpinnerSize}, _delay);
  _spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
  _spinner->hide();
  _summary->setAppStyle(brisel::AppTextStyle::caption1, true);
  _summary->setMaxLines(1);

  auto* elastic = new brisel::ElasticButton(this);
  _toggle = new brisel::IconButton([this](QPainter& painter, const QRectF& rect, brisel::Color color) {
    painter.save();
    painter.translate(rect.center());
    painter.rotate(_turns * 360);
    painter.translate(-rect.center());
    brisel::paintGlyphIcon(painter, rect, *brisel::glyphs::expandTriangle(), rect.height(), 1, color, layoutDirection());
    painter.restore();
  });
  _toggle->setOnPressed([this] {
    if (_onToggle) _onToggle();
  });
  elastic->setButton(_toggle);
  _toggleHost = elastic;
  _scopes->refreshNow();
  setState(false, false, {}, 0);
}

void GroupActions::setActions(std::function<void()> scrollToSelected, std::function<void()> delayTest,
                              std::function<void()> toggle) {
  _onScroll = std::move(scrollToSelected);
  _onDelay = std::move(delayTest);
  _onToggle = std::move(toggle);
}

void GroupActions::setState(bool expanded, bool testing, const QString& summary, double turns) {
  const bool changed = expanded != _expanded || testing != _testing || summary != _summary->text();
  _expanded = expanded;
  _testing = testing;
  if (turns != _turns) {
    _turns = turns;
    _toggle->update();
  }
  if (!changed && _group->isVisibleTo(this) == expanded) return;
  _summary->setText(summary);
  _group->setVisible(expanded);
  _summary->setVisible(!expanded);
  _spinner->setVisible(expanded && testing);
  _delay->setIcon(testing ? brisel::ButtonIcon() : brisel::glyphButtonIcon(glyphs::bolt()));
  if (testing) {
    _delay->setOnPressed(nullptr);
  } else {
    _delay->setOnPressed([this] {
      if (_onDelay) _onDelay();
    });
  }
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  _toggle->setTooltip(expanded ? texts.showLess() : texts.showMore());
  updateGeometry();
  relayout();
}

QString GroupActions::summary() const { return _summary->isVisibleTo(this) ? _summary->text() : QString(); }

void GroupActions::refreshScopes() {
  const brisel::ColorScheme& scheme = brisel::Theme::of(*_scopes).colorScheme();
  _summary->setColor(scheme.onSurfaceVariant.withOpacity(0.8));
  relayout();
}

QSize GroupActions::sizeHint() const {
  const QSize toggle = _toggleHost->sizeHint();
  const QSize left = _expanded ? _group->sizeHint() : _summary->sizeHint();
  return QSize(left.width() + int(kActionsGap) + toggle.width(), std::max(left.height(), toggle.height()));
}

void GroupActions::resizeEvent(QResizeEvent*) { relayout(); }

void GroupActions::relayout() {
  const QSize toggle = _toggleHost->sizeHint();
  const int toggleX = width() - toggle.width();
  _toggleHost->setGeometry(toggleX, (height() - toggle.height()) / 2, toggle.width(), toggle.height());
  const int leftEnd = toggleX - int(kActionsGap);
  if (_expanded) {
    const QSize group = _group->sizeHint();
    _group->setGeometry(leftEnd - group.width(), (height() - group.height()) / 2, group.width(), group.height());
    const QSize button = _delay->size();
    _spinner->setGeometry(QRect(0, 0, int(kSpinnerSize), int(kSpinnerSize)).translated(
        (button.width() - int(kSpinnerSize)) / 2, (button.height() - int(kSpinnerSize)) / 2));
  } else {
    const QSize text = _summary->sizeHint();
    const int w = std::min(text.width(), std::max(0, leftEnd));
    _summary->setGeometry(leftEnd - w, (height() - text.height()) / 2, w, text.height());
  }
}

}  // namespace detail

// ---- ListHeader ----

// The card's content: icon and summary at the start, actions at the end.
class ListHeader::Row : public QWidget {
 public:
  explicit Row(ListHeader* header) : QWidget(nullptr), _header(header) {}

 protected:
  void resizeEvent(QResizeEvent*) override { _header->relayout(); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    _header->paintIconTile(painter);
  }

 private:
  ListHeader* _header;
};

ListHeader::ListHeader(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent),
      _level(new brisel::SurfaceScope(this, brisel::SurfaceLevel::card)),
      _card(new brisel::Card(this)),
      _row(new Row(this)),
      _iconView(new CommonTargetIcon({}, nullptr, _row)),
      _icon(new GroupMonogram({}, _row)),
      _summary(new detail::GroupSummary(container, _row)),
      _actions(new detail::GroupActions(_row)),
      _watcher(new container::WidgetWatcher(this, container, [this] { refresh(); })),
      _scopes(new brisel::ScopeWatcher(this, [this] { refreshLook(); })) {
  _iconView->setFallback(_icon);
  _card->setCardPadding(QMarginsF(kRowPadding, kRowPadding, kRowPadding, kRowPadding));
  _card->setChild(_row);
  _card->setOnTap([this] {
    if (_toggle) _toggle(_group.name);
  });
  _actions->setActions(
      [this] {
        if (_scrollToSelected) _scrollToSelected(_group.name);
      },
      [this] {
        if (_delayTest) _delayTest(_group.name);
      },
      [this] {
        if (_toggle) _toggle(_group.name);
      });
  _scopes->refreshNow();
}

ListHeader::~ListHeader() = default;

void ListHeader::setActions(std::function<void(const std::string&)> toggle,
                            std::function<void(const std::string&)> scrollToSelected,
                            std::function<void(const std::string&)> delayTest) {
  _toggle = std::move(toggle);
  _scrollToSelected = std::move(scrollToSelected);
  _delayTest = std::move(delayTest);
}

void ListHeader::setGroup(const models::Group& group, models::ProxiesIconStyle iconStyle) {
  const bool sameName = group.name == _group.name && !_summary->selectedText().isNull();
  _group = group;
  _iconStyle = iconStyle;
  _icon->setName(QString::fromStdString(group.name));
  _iconView->setSource(QString::fromStdString(group.icon));
  _iconView->setVisible(iconStyle != models::ProxiesIconStyle::hidden);
  _summary->setGroupName(group.name);
  if (!sameName) _watcher->refreshNow();
  else applyActions();
  relayout();
}

void ListHeader::setHeaderState(const GroupHeaderState& state, double headerHeight) {
  if (state == _state && headerHeight == _headerHeight) return;
  const bool lookChanged = state.floating != _state.floating || state.unfolded != _state.unfolded;
  _state = state;
  _headerHeight = headerHeight;
  if (lookChanged) refreshLook();
  applyActions();
  resizeEvent(nullptr);
  update();
}

void ListHeader::refresh() {
  _testing = !_group.name.empty() && _watcher->watch(providers::delayTestingGroupsProvider.select(
                                         [name = _group.name](const Set<std::string>& s) { return s.contains(name); }));
  applyActions();
}

void ListHeader::applyActions() {
  _actions->setState(_state.unfolded, _testing, QString::fromStdString(std::string(records::enumName(_group.type))),
                     0.5 * _state.unfold);
}

void ListHeader::refreshLook() {
  const brisel::ThemeData& theme = brisel::Theme::of(*_scopes);
  const brisel::ColorScheme& scheme = theme.colorScheme();
  _dark = scheme.brightness == brisel::Brightness::dark;
  // Floating, the header stands out from the cards under it.
  const brisel::SurfaceLevel level = _state.floating > 0
                                         ? (_dark ? brisel::SurfaceLevel::block : brisel::SurfaceLevel::card)
                                         : brisel::nestedSurfaceLevel(brisel::surfaceLevelOf(*_scopes));
  _level->setValue(level);
  _surface = scheme.surfaceForLevel(level);
  // The card inside the header hands its content the next level; the tile sits one deeper.
  _iconTile = scheme.surfaceForLevel(brisel::nestedSurfaceLevel(brisel::nestedSurfaceLevel(level)));
  _primary = scheme.primary;
  _shadow = scheme.shadow;
  _damped = dampedTextScaleOf(*_scopes);
  _icon->setColor(_primary);
  update();
}

QRectF ListHeader::surfaceRect() const { return QRectF(0, _state.backdropHeight, width(), _headerHeight); }

void ListHeader::resizeEvent(QResizeEvent*) {
  const QRectF surface = surfaceRect().adjusted(kSurfaceInset, kSurfaceInset, -kSurfaceInset, -kSurfaceInset);
  _card->setGeometry(surface.toAlignedRect());
  _card->setRadius(24 * _damped - kSurfaceInset);
}

void ListHeader::relayout() {
  const double h = _row->height();
  const double w = _row->width();
  double x = 0;
  if (_iconStyle == models::ProxiesIconStyle::hidden) {
    x = 4;
  } else {
    const double pad = _iconStyle == models::ProxiesIconStyle::filled ? 6 * _damped : 0;
    const double side = std::max(1.0, h - 2 * pad);
    if (_icon->side() != side) _icon->setIconSize(side);
    _iconView->setGeometry(QRectF(pad, pad, h - 2 * pad, h - 2 * pad).toAlignedRect());
    x = h + kIconGap;
  }
  const QSize actions = _actions->sizeHint();
  const double actionsWidth = std::min<double>(actions.width(), std::max(0.0, w - x));
  _actions->setGeometry(QRectF(w - actionsWidth, 0, actionsWidth, h).toAlignedRect());
  _summary->setGeometry(QRectF(x, 0, std::max(0.0, w - actionsWidth - x - 8), h).toAlignedRect());
  _row->update();
}

void ListHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (_state.backdropHeight > 0) {
    painter.fillRect(QRectF(0, 0, width(), _state.backdropHeight + _headerHeight / 2), _state.backdropColor.toQColor());
  }
  const QRectF surface = surfaceRect();
  const double r = 24 * _damped;
  const double bottom = _state.fullyUnfolded ? _state.floating * r : r;
  const QPainterPath outline = brisel::roundedSuperellipsePath(surface, brisel::CornerRadii{r, r, bottom, bottom});
  if (_state.lift > 0) {
    const double k = _dark ? 3 : 1;
    const brisel::BoxShadows shadows{
        {.color = _shadow.withOpacity(0.08 * k * _state.lift), .offset = QPointF(0, 4), .blurRadius = 16},
        {.color = _shadow.withOpacity(0.04 * k * _state.lift), .offset = QPointF(0, 1), .blurRadius = 3}};
    brisel::paintPopupShadows(painter, surface, r, shadows, &outline);
  }
  painter.fillPath(outline, _surface.toQColor());
}

void ListHeader::paintIconTile(QPainter& painter) {
  if (_iconStyle != models::ProxiesIconStyle::filled || !_iconView->isVisible()) return;
  // The monogram's tile: the row's height square.
  const double side = _row->height();
  painter.fillPath(brisel::roundedSuperellipsePath(QRectF(0, 0, side, side), std::max(0.0, 24 * _damped - 10)),
                   _iconTile.toQColor());
}

}  // namespace korvel::screens::proxies
