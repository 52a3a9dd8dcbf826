#include "korvel_app/screens/proxies/group_tabs.h"

#include <QLinearGradient>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <map>

#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/controls/press_transform.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/navigation/tab_bar_view.h"
#include "brisel_ui/overlays/popup_anchor.h"
#include "brisel_ui/text/emoji_font.h"
#include "brisel_ui/text/text_runs.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/proxies/proxies_glyphs.h"

namespace korvel::screens::proxies {

using std::chrono::milliseconds;

namespace {

constexpr milliseconds kTabScrollDuration{300};
constexpr milliseconds kTabLabelDuration{200};
// Tabs built beyond each end of the strip's view, in view widths.
constexpr double kTabCacheViews = 1;

brisel::VisualDensity themeDensityOf(brisel::ScopeWatcher& watcher) { return brisel::Theme::of(watcher).visualDensity(); }

}  // namespace

QSizeF densityMinSizeOf(brisel::ScopeWatcher& watcher, const QSizeF& size) {
  return brisel::densityAdjustedMinimum(size, themeDensityOf(watcher));
}

QMarginsF densityPaddingOf(brisel::ScopeWatcher& watcher, const QMarginsF& padding) {
  return brisel::densityAdjustedPadding(padding, themeDensityOf(watcher));
}

namespace detail {

TabExtents measureTabExtents(TabExtentsKey key, const std::function<double(const QString&)>& labelWidth) {
  TabExtents out;
  out.widths.reserve(key.names.size());
  out.offsets.reserve(key.names.size());
  double offset = 0;
  for (const std::string& name : key.names) {
    const double width =
        std::max(std::ceil(labelWidth(QString::fromStdString(name))) + 2 * key.horizontalPadding, key.minWidth);
    out.offsets.push_back(offset);
    out.widths.push_back(width);
    offset += width + GroupTabs::kGap;
  }
  out.key = std::move(key);
  return out;
}

}  // namespace detail

// One pill: the group's name on the application's card, filled while selected. It hears the
// strip's selection and changes only when its own state does.
class GroupTabs::Tab : public brisel::Card {
 public:
  Tab(GroupTabs* owner, QWidget* parent)
      : brisel::Card(parent),
        _owner(owner),
        _label(new EmojiText({}, std::nullopt, 1, TextOverflow::ellipsis)),
        _tickers(new brisel::WidgetTickerProvider(this)),
        _scopes(new brisel::ScopeWatcher(this, [this] { applyLabel(); })) {
    _look = std::make_unique<brisel::AnimationController>(*_tickers, kTabLabelDuration);
    _lookTicks = _look->addListener([this] { applyLabel(); });
    setHighlightSelected(true);
    setChild(_label);
    setOnTap([this] {
      if (_owner->_controller) _owner->_controller->animateTo(_index);
    });
    _selection = _owner->_selected.addListener([this] { follow(true); });
  }

  void bind(int index, const QString& name, double padding, double radius) {
    _index = index;
    if (_label->text() != name) {
      _label->setText(name);
      setAccessibleName(name);
    }
    setCardPadding(QMarginsF(padding, 0, padding, 0));
    setRadius(radius);
    follow(false);
  }
  int index() const { return _index; }
  bool isSelectedTab() const { return _isSelected; }

 private:
  void follow(bool animate) {
    const bool selected = _owner->_selected.value() == _index;
    if (selected == _isSelected && _bound) return;
    _isSelected = selected;
    _bound = true;
    setSelected(selected);
    const auto duration = brisel::motionDurationOf(kTabLabelDuration);
    if (!animate || duration.count() == 0) {
      _look->setValue(selected ? 1 : 0);
      applyLabel();
      return;
    }
    _look->animateTo(selected ? 1 : 0, duration, brisel::curves::kEase);
  }
  void applyLabel() {
    if (!_look) return;
    const brisel::ThemeData& theme = brisel::Theme::of(*_scopes);
    brisel::TextStyle style = brisel::resolveAppTextStyle(brisel::AppTextStyle::subheadline, theme, true);
    style.color = brisel::Color::lerp(theme.colorScheme().onSurfaceVariant, theme.colorScheme().onPrimary,
                                      _look->value());
    _label->setStyle(style);
  }

  GroupTabs* _owner;
  EmojiText* _label;
  brisel::WidgetTickerProvider* _tickers;
  brisel::ScopeWatcher* _scopes;
  std::unique_ptr<brisel::AnimationController> _look;
  korvel::Subscription _lookTicks;
  korvel::Subscription _selection;
  int _index = -1;
  bool _isSelected = false;
  bool _bound = false;
};

// The strip's view: the pills in view (and one view beyond each side) at their cached
// offsets, moved by the strip's scroll pixels; the wheel scrolls it.
class GroupTabs::Strip : public QWidget {
 public:
  explicit Strip(GroupTabs* owner) : QWidget(owner), _owner(owner) {}

  void place() {
    const TabExtents* extents = _owner->extents();
    std::map<int, Tab*> next;
    if (extents && !extents->widths.empty()) {
      const double pixels = _owner->_pixels;
      const double view = width();
      const double from = pixels - kTabCacheViews * view;
      const double to = pixels + (1 + kTabCacheViews) * view;
      const bool rtl = layoutDirection() == Qt::RightToLeft;
      const auto first = std::upper_bound(extents->offsets.begin(), extents->offsets.end(), from - kEndPadding);
      int i = std::max(0, int(first - extents->offsets.begin()) - 1);
      for (; i < int(extents->widths.size()); ++i) {
        const double start = kEndPadding + extents->offsets[std::size_t(i)];
        const double w = extents->widths[std::size_t(i)];
        if (start > to) break;
        if (start + w < from) continue;
        Tab* tab = take(i, next);
        tab->bind(i, QString::fromStdString(extents->key.names[std::size_t(i)]), _owner->_padding, height() / 2);
        double x = start - pixels;
        if (rtl) x = view - x - w;
        const QRect box = QRectF(x, 0, w, height()).toAlignedRect();
        if (tab->geometry() != box) tab->setGeometry(box);
        if (!tab->isVisible()) tab->show();
        next.emplace(i, tab);
      }
    }
    for (auto& [index, tab] : _live) {
      tab->hide();
      _pool.push_back(tab);
    }
    _live = std::move(next);
  }
  Tab* tabAt(int index) const {
    auto found = _live.find(index);
    return found == _live.end() ? nullptr : found->second;
  }
  // Names changed: every pill is bound again.
  void rebindAll() {
    for (auto& [index, tab] : _live) {
      tab->hide();
      _pool.push_back(tab);
    }
    _live.clear();
    place();
  }

 protected:
  void resizeEvent(QResizeEvent*) override { _owner->stripMetricsChanged(); }
  void wheelEvent(QWheelEvent* event) override {
    const QPoint pixelDelta = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    double d = 0;
    if (!pixelDelta.isNull()) d = std::abs(pixelDelta.x()) > std::abs(pixelDelta.y()) ? pixelDelta.x() : pixelDelta.y();
    else d = (std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y()) / 120.0 * 60;
    if (_owner->maxScrollExtent() <= 0 || d == 0) return event->ignore();
    _owner->_scroll->stop();
    _owner->jumpTo(_owner->_pixels - d);
    event->accept();
  }

 private:
  using TabExtents = detail::TabExtents;
  Tab* take(int index, std::map<int, Tab*>&) {
    if (auto found = _live.find(index); found != _live.end()) {
      Tab* tab = found->second;
      _live.erase(found);
      return tab;
    }
    if (!_pool.empty()) {
      Tab* tab = _pool.back();
      _pool.pop_back();
      return tab;
    }
    return new Tab(_owner, this);
  }

  GroupTabs* _owner;
  std::map<int, Tab*> _live;
  std::vector<Tab*> _pool;
};

namespace {

// The end of the strip fades into the surface behind it in proportion to what is hidden
// beyond it: the last 24 px go from clear to the surface colour at `fade`.
class TabFadeEdge final : public QWidget {
 public:
  TabFadeEdge(QWidget* parent, std::function<double()> fade)
      : QWidget(parent), _fade(std::move(fade)), _scopes(new brisel::ScopeWatcher(this, [this] { refresh(); })) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _scopes->refreshNow();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const double fade = _fade();
    if (fade <= 0 || width() <= 0) return;
    QPainter painter(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QLinearGradient gradient(rtl ? QPointF(width(), 0) : QPointF(0, 0), rtl ? QPointF(0, 0) : QPointF(width(), 0));
    gradient.setColorAt(0, _surface.withAlpha(0).toQColor());
    gradient.setColorAt(1, _surface.withOpacity(fade).toQColor());
    painter.fillRect(rect(), gradient);
  }

 private:
  void refresh() {
    const brisel::ThemeData& theme = brisel::Theme::of(*_scopes);
    _surface = theme.colorScheme().surfaceForLevel(brisel::surfaceLevelOf(*_scopes));
    update();
  }

  std::function<double()> _fade;
  brisel::Color _surface;
  brisel::ScopeWatcher* _scopes;
};

}  // namespace

GroupTabs::GroupTabs(QWidget* parent)
    : QWidget(parent),
      _tickers(new brisel::WidgetTickerProvider(this)),
      _strip(new Strip(this)),
      _fadeEdge(new TabFadeEdge(this, [this] { return _fade.value(); })),
      _scopes(new brisel::ScopeWatcher(this, [this] { refreshScopes(); })),
      _alive(std::make_shared<bool>(true)) {
  _scroll = std::make_unique<brisel::AnimationController>(*_tickers, kTabScrollDuration);
  _scrollTicks = _scroll->addListener([this] {
    const double t = brisel::curves::kEaseOutCubic.transform(_scroll->value());
    jumpTo(_scrollFrom + (_scrollTo - _scrollFrom) * t);
  });
  // The button and the fade change only through their own values.
  _overflowListener = _overflow.addListener([this] {
    placeMenu();
    std::weak_ptr<bool> alive = _alive;
    brisel::FrameClock::instance().addPostFrameCallback([this, alive] {
      if (alive.lock()) scrollToSelected(true);
    });
  });
  _fadeListener = _fade.addListener([this] { _fadeEdge->update(); });
  _scopes->refreshNow();
}

GroupTabs::~GroupTabs() {
  _controllerListener = {};
  _alive.reset();
}

QSize GroupTabs::sizeHint() const { return QSize(320, int(std::ceil(_height))); }

void GroupTabs::setController(brisel::TabController* controller) {
  if (controller == _controller) return;
  _controllerListener = {};
  _controller = controller;
  if (!_controller) return;
  _selected.setValue(_controller->index());
  _controllerListener = _controller->addListener([this] { handleAnimation(); });
  std::weak_ptr<bool> alive = _alive;
  brisel::FrameClock::instance().addPostFrameCallback([this, alive] {
    if (alive.lock()) scrollToSelected(true);
  });
  _strip->place();
}

void GroupTabs::setGroups(const List<models::Group>& groups) {
  std::vector<std::string> names;
  names.reserve(groups.size());
  for (const models::Group& group : groups) names.push_back(group.name);
  if (names == _names) return;
  _names = std::move(names);
  remeasure();
}

void GroupTabs::refreshScopes() {
  const brisel::ThemeData& theme = brisel::Theme::of(*_scopes);
  _tabStyle = brisel::resolveAppTextStyle(brisel::AppTextStyle::subheadline, theme, true);
  _textScale = brisel::MeasureScope::textScaleOf(*_scopes);
  _minWidth = densityMinSizeOf(*_scopes).width();
  _padding = densityPaddingOf(*_scopes, QMarginsF(16, 0, 16, 0)).left();
  _height = brisel::tonalExtentOf(brisel::TonalButtonSize::section);
  setFixedHeight(int(std::ceil(_height)));
  remeasure();
}

void GroupTabs::remeasure() {
  detail::TabExtentsKey key{.names = _names,
                            .style = _tabStyle,
                            // The platform layer reports no bold-text preference.
                            .boldText = false,
                            .textScale = _textScale,
                            .direction = layoutDirection(),
                            .locale = locale(),
                            .minWidth = _minWidth,
                            .horizontalPadding = _padding};
  if (_extents && _extents->key == key) return;
  // Made before it joins the page: measured again once the root's measurer is there.
  const std::shared_ptr<brisel::Measure>* scoped = brisel::MeasureScope::maybeOf(*_scopes);
  const brisel::Measure* measure = scoped ? scoped->get() : nullptr;
  if (!measure) return;
  const brisel::EmojiFontData* emoji = brisel::EmojiFont::maybeOf(*_scopes);
  const Qt::LayoutDirection direction = layoutDirection();
  ++_measureCount;
  _extents = detail::measureTabExtents(std::move(key), [&](const QString& name) {
    double width = 0;
    for (const brisel::TextRun& run : brisel::emojiTextRuns(name, _tabStyle, emoji))
      width += measure->sizeOf(run.text, run.style, 2, direction).width();
    return width;
  });
  if (_selected.value() >= int(_names.size())) _selected.setValue(std::max(0, int(_names.size()) - 1));
  _strip->rebindAll();
  stripMetricsChanged();
}

double GroupTabs::maxScrollExtent() const {
  if (!_extents || _extents->widths.empty()) return 0;
  const double end = _overflow.value() ? 0 : kEndPadding;
  return std::max(0.0, kEndPadding + _extents->total() + end - _strip->width());
}

void GroupTabs::jumpTo(double pixels) {
  const double clamped = std::clamp(pixels, 0.0, maxScrollExtent());
  if (clamped == _pixels) return;
  _pixels = clamped;
  _strip->place();
  stripMetricsChanged();
}

void GroupTabs::stripMetricsChanged() {
  // Not laid out yet: nothing to judge against.
  if (width() <= 0) return;
  // Whether the content overflows decides the end padding, which the extent counts: overflow
  // is judged against the padded content, as the list reports its metrics.
  const double content = _extents ? kEndPadding + _extents->total() + kEndPadding : 0;
  const bool overflows = _extents && !_extents->widths.empty() && content > width() + 0.5;
  _overflow.setValue(overflows);
  const double max = maxScrollExtent();
  if (_pixels > max) {
    _pixels = max;
    _strip->place();
  }
  _fade.setValue(std::clamp(std::max(max - _pixels, 0.0) / kFadeExtent, 0.0, 1.0));
  _strip->place();
}

void GroupTabs::placeMenu() {
  const bool show = _overflow.value();
  if (show && !_menu) {
    const QString tooltip = l10n::currentAppLocalizations().proxyGroup();
    _menu = new brisel::PopupAnchor(
        [tooltip](std::function<void()> open) -> QWidget* {
          auto* button = new brisel::IconButton(brisel::glyphButtonIcon(glyphs::chevronDown()));
          button->setTooltip(tooltip);
          button->setOnPressed(std::move(open));
          new brisel::ElasticPress(button, {});
          return button;
        },
        [this] { return menuEntries(); }, brisel::PopupAnchor::Options{.placement = brisel::PopupPlacement::overAnchorEnd},
        this);
    _menu->setObjectName(QStringLiteral("group menu"));
  }
  if (_menu) _menu->setVisible(show);
  resizeEvent(nullptr);
}

std::vector<brisel::PopupMenuItem> GroupTabs::menuEntries() const {
  std::vector<brisel::PopupMenuItem> entries;
  const int current = _controller ? _controller->index() : -1;
  for (int i = 0; i < int(_names.size()); ++i) {
    entries.push_back({.label = QString::fromStdString(_names[std::size_t(i)]),
                       .onTap =
                           [this, i, alive = std::weak_ptr<bool>(_alive)] {
                             if (alive.lock() && _controller) _controller->animateTo(i);
                           },
                       .checked = i == current});
  }
  return entries;
}

brisel::PopupAnchor* GroupTabs::menuAnchor() const { return _menu && _menu->isVisible() ? _menu : nullptr; }

QWidget* GroupTabs::tabAt(int index) const { return _strip->tabAt(index); }

void GroupTabs::resizeEvent(QResizeEvent*) {
  const bool menu = _menu && _overflow.value();
  const int button = menu ? std::max(_menu->sizeHint().width(), height()) : 0;
  const int stripWidth = std::max(0, width() - button);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  _strip->setGeometry(rtl ? button : 0, 0, stripWidth, height());
  const int fadeWidth = int(std::min(kFadeExtent, double(stripWidth)));
  _fadeEdge->setGeometry(rtl ? button : stripWidth - fadeWidth, 0, fadeWidth, height());
  _fadeEdge->raise();
  if (menu) _menu->setGeometry(rtl ? 0 : stripWidth, 0, button, height());
}

void GroupTabs::handleAnimation() {
  if (!_controller) return;
  const int candidate = _controller->indexIsChanging()
                            ? _controller->index()
                            : int(std::lround(_controller->animationValue() + _controller->offset()));
  if (candidate == _selected.value()) return;
  _selected.setValue(candidate);
  scrollToSelected(false);
}

void GroupTabs::scrollToSelected(bool jump) {
  if (!_extents || _strip->width() <= 0) return;
  const int i = _selected.value();
  if (i < 0 || i >= int(_extents->widths.size())) return;
  const double target = std::clamp(_extents->offsets[std::size_t(i)] + kEndPadding +
                                       _extents->widths[std::size_t(i)] / 2 - _strip->width() / 2.0,
                                   0.0, maxScrollExtent());
  if (jump) {
    _scroll->stop();
    jumpTo(target);
    return;
  }
  ++_selectionScrolls;
  const auto duration = brisel::motionDurationOf(kTabScrollDuration);
  if (duration.count() == 0) {
    _scroll->stop();
    jumpTo(target);
    return;
  }
  _scrollFrom = _pixels;
  _scrollTo = target;
  _scroll->setValue(0);
  _scroll->setDuration(duration);
  _scroll->forward();
}

}  // namespace korvel::screens::proxies
