#include "korvel_app/screens/dashboard/service_status_sheet.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <algorithm>
#include <cmath>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/controls/switch.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/lists/brisel_reorderable_list.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/status/dashboard_colors.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/config.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/outbound_ip.h"
#include "korvel_app/providers/service_status.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/ip_quality_text.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/dashboard/widgets/ip_quality_sheet.h"
#include "korvel_app/screens/dashboard/widgets/service_status_card.h"
#include "platform/container/container.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

using models::ProbePhase;
using models::ServiceTarget;

namespace {

// Three sliders.
const brisel::GlyphPtr& serviceSlidersGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph({
      brisel::glyphLine({{4, 7, 0}, {20, 7, 0}}),
      brisel::glyphLine({{4, 12, 0}, {20, 12, 0}}),
      brisel::glyphLine({{4, 17, 0}, {20, 17, 0}}),
      brisel::GlyphShape(brisel::GlyphRole::body, true, brisel::GlyphCircle{15, 7, 2.2}),
      brisel::GlyphShape(brisel::GlyphRole::body, true, brisel::GlyphCircle{8.5, 12, 2.2}),
      brisel::GlyphShape(brisel::GlyphRole::body, true, brisel::GlyphCircle{13, 17, 2.2}),
  });
  return glyph;
}

// The sheet's lightning: the card's check-all glyph.
const brisel::GlyphPtr& serviceSheetBoltGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph({
      brisel::GlyphShape(brisel::GlyphRole::body, false,
                         brisel::GlyphPath{"M13.5 2.5 L5.5 13.5 H11.5 L10.5 21.5 L18.5 10.5 H12.5 Z"}),
  });
  return glyph;
}

brisel::ItemPosition servicePositionOf(std::size_t index, std::size_t count) {
  if (count <= 1) return brisel::ItemPosition::startAndEnd;
  if (index == 0) return brisel::ItemPosition::start;
  if (index + 1 == count) return brisel::ItemPosition::end;
  return brisel::ItemPosition::middle;
}

brisel::StyledText* serviceFootnote(const QString& text, brisel::Color color, bool emphasized) {
  auto* label = new brisel::StyledText(text);
  label->setAppStyle(brisel::AppTextStyle::footnote, emphasized);
  label->setColor(color);
  return label;
}

// A row of views `gap` apart, centred vertically; the last one takes what is left.
class ServiceLineRow final : public QWidget {
 public:
  ServiceLineRow(std::vector<QWidget*> parts, double gap) : _parts(std::move(parts)), _gap(gap) {
    for (QWidget* shown : _parts) shown->setParent(this);
  }
  QSize sizeHint() const override {
    int w = 0, h = 0;
    for (QWidget* shown : _parts) {
      w += shown->sizeHint().width();
      h = std::max(h, shown->sizeHint().height());
    }
    return {w + int(_gap) * int(std::max<std::size_t>(_parts.size(), 1) - 1), h};
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    int x = 0;
    for (std::size_t i = 0; i < _parts.size(); ++i) {
      QWidget* shown = _parts[i];
      const QSize hint = shown->sizeHint();
      const int w = i + 1 == _parts.size() ? std::max(0, width() - x) : std::min(hint.width(), std::max(0, width() - x));
      shown->setGeometry(x, (height() - hint.height()) / 2, w, hint.height());
      x += w + int(_gap);
    }
  }

 private:
  std::vector<QWidget*> _parts;
  double _gap;
};

// A trailing view held to a width its row gives it.
class ServiceCappedTrailing final : public QWidget {
 public:
  explicit ServiceCappedTrailing(QWidget* child) : _child(child) { child->setParent(this); }
  void setCap(int cap) {
    if (cap == _cap) return;
    _cap = cap;
    updateGeometry();
  }
  QSize sizeHint() const override {
    const int width = std::min(_child->sizeHint().width(), _cap);
    const int height = _child->hasHeightForWidth() ? _child->heightForWidth(width) : _child->sizeHint().height();
    return {width, height};
  }

 protected:
  void resizeEvent(QResizeEvent*) override { _child->setGeometry(rect()); }

 private:
  QWidget* _child;
  int _cap = QWIDGETSIZE_MAX;
};

}  // namespace

std::optional<QString> outboundLineFlag(const OutboundLine& line) {
  std::optional<std::string> country;
  if (line.info && !line.info->countryCode.empty()) country = line.info->countryCode;
  else if (line.region) country = line.region;
  if (!country) return std::nullopt;
  return regionFlagText(QString::fromStdString(*country));
}

bool outboundLineEmpty(const OutboundLine& line) {
  return !outboundLineFlag(line) && !line.info && !line.loading && !line.node;
}

namespace detail {

// One service of the sheet. It holds the exit-address probe of the node that carried its
// check, so the address shows while the row does.
class ServiceRow final : public QWidget {
 public:
  ServiceRow(container::ProviderContainer& container, ServiceTarget service, std::function<void()> onTap)
      : _container(container),
        _service(service),
        _onTap(std::move(onTap)),
        _position(new brisel::ItemPositionProvider(this, brisel::ItemPosition::startAndEnd)) {
    _ips = container.read(providers::outboundIpProbeProvider.notifier());
    // Colours come from the theme the row lies under: a new theme builds the row again.
    _scope = new brisel::ScopeWatcher(this, [this] {
      if (_item) _rebuild();
    });
    _state = new container::WidgetWatcher(this, container, [this] { _follow(); });
  }
  ~ServiceRow() override {
    if (_node) _ips->releaseHold(*_node);
  }

  ServiceTarget service() const { return _service; }
  const ServiceView& view() const { return _view; }
  const OutboundLine& line() const { return _line; }
  std::optional<std::string> heldNode() const { return _node; }
  ListItem* item() const { return _item; }
  QString statusText() const { return serviceStatusText(_view); }

  void setView(const ServiceView& view, brisel::ItemPosition position) {
    _position->setValue(position);
    if (_view == view && _item) return;
    _view = view;
    _state->refreshNow();
  }

  QSize sizeHint() const override { return _item ? _item->sizeHint() : QSize(0, int(kServiceSheetStyle.rowHeight)); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    return _item ? _item->heightForWidth(width) : int(kServiceSheetStyle.rowHeight);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (_trailing) _trailing->setCap(int(width() * kServiceSheetStyle.statusShare));
    if (_item) _item->setGeometry(rect());
  }

 private:
  void _follow() {
    const bool probing = _view.phase == ProbePhase::probing;
    std::optional<std::string> node = _view.result ? _view.result->node() : std::nullopt;
    // The new node is held before the old one goes, so a shared address is not dropped.
    if (node != _node) {
      if (node) _ips->hold(*node);
      if (_node) _ips->releaseHold(*_node);
      _node = node;
    }
    OutboundLine line{.region = _view.result ? _view.result->region : std::nullopt, .node = node};
    if (node) {
      const auto entry = _state->watch(providers::outboundIpProbeProvider).entryFor(*node);
      line.info = entry.value;
      line.loading = entry.phase != ProbePhase::empty && entry.phase != ProbePhase::failed && !entry.value;
    }
    if (_item && line == _line && probing == _probing && _built == _view) return;
    _line = line;
    _probing = probing;
    _built = _view;
    _rebuild();
  }

  void _rebuild() {
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_scope);
    const auto& style = kServiceSheetStyle;
    const std::optional<ServiceTone> dot = serviceDotTone(_view);
    auto* badge = new ServiceBadge({.service = _service,
                                    .size = style.badgeSize,
                                    .radius = style.badgeRadius,
                                    .statusColor = _probing ? std::optional(scheme.onSurfaceVariant)
                                                   : dot    ? std::optional(serviceToneColor(*dot, scheme))
                                                            : std::nullopt,
                                    .enabled = true,
                                    .fill = brisel::DashboardColors::of(*_scope).block});
    QWidget* subtitle = nullptr;
    QWidget* trailing = nullptr;
    _trailing = nullptr;
    if (_probing) {
      subtitle = new brisel::SkeletonText(style.rowSkeleton, brisel::AppTextStyle::footnote);
      trailing = new brisel::SkeletonText(style.statusSkeleton, brisel::AppTextStyle::footnote);
    } else {
      subtitle = _makeLine(scheme);
      auto* status = serviceFootnote(serviceStatusText(_view), serviceToneColor(serviceTextTone(_view), scheme), true);
      status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      status->setMaxLines(2);
      brisel::Tooltip::attach(status, status->text());
      _trailing = new ServiceCappedTrailing(status);
      _trailing->setCap(int(width() * style.statusShare));
      trailing = _trailing;
    }
    auto* title = new brisel::StyledText(serviceLabelText(_service));
    title->setMaxLines(1);
    delete _item;
    _item = new ListItem(title, {.leading = badge,
                                 .subtitle = subtitle,
                                 .trailing = trailing,
                                 .minHeight = style.rowHeight,
                                 .onTap = _probing ? std::function<void()>() : _onTap});
    _item->setParent(this);
    _item->setGeometry(rect());
    _item->show();
    updateGeometry();
  }

  QWidget* _makeLine(const brisel::ColorScheme& scheme) {
    const auto& style = kServiceSheetStyle;
    if (outboundLineEmpty(_line)) {
      auto* none = serviceFootnote(QStringLiteral("—"), scheme.onSurfaceVariant, false);
      none->setAccessibleName({});
      return none;
    }
    std::vector<QWidget*> parts;
    if (const std::optional<QString> flag = outboundLineFlag(_line)) {
      auto* text = new EmojiText(*flag);
      text->setMaxLines(1);
      parts.push_back(text);
    }
    if (_line.info) {
      brisel::TextStyle footnote = brisel::resolveAppTextStyle(brisel::AppTextStyle::footnote, brisel::Theme::of(*_scope));
      footnote.color = scheme.onSurfaceVariant;
      auto* address = new IpQualityText(_container, QString::fromStdString(_line.info->ip), footnote);
      address->setMaxLines(1);
      parts.push_back(address);
    } else if (_line.loading) {
      parts.push_back(new brisel::SkeletonText(style.addressSkeleton, brisel::AppTextStyle::footnote));
    } else if (_line.node) {
      auto* name = serviceFootnote(QString::fromStdString(*_line.node), scheme.onSurfaceVariant, false);
      name->setMaxLines(1);
      parts.push_back(name);
    }
    auto* line = new ServiceLineRow(std::move(parts), style.lineGap);
    if (!_line.info) return line;
    // The line of a known address opens that address's IP-quality sheet.
    auto* region = new brisel::PressRegion;
    region->setShape(brisel::CornerRadii::circular(style.lineRadius));
    region->setCursorShape(Qt::PointingHandCursor);
    region->setChild(line);
    brisel::Tooltip::attach(region, l10n::currentAppLocalizations().outboundIp());
    region->setOnPressed([self = QPointer<ServiceRow>(this), ip = QString::fromStdString(_line.info->ip)] {
      if (self) openIpQualitySheet(self, self->_container, ip);
    });
    return region;
  }

  container::ProviderContainer& _container;
  ServiceTarget _service;
  std::function<void()> _onTap;
  brisel::ItemPositionProvider* _position;
  brisel::ScopeWatcher* _scope = nullptr;
  decltype(std::declval<container::ProviderContainer&>().read(providers::outboundIpProbeProvider.notifier())) _ips;
  container::WidgetWatcher* _state;
  ServiceView _view;
  ServiceView _built;
  OutboundLine _line;
  bool _probing = false;
  std::optional<std::string> _node;
  ListItem* _item = nullptr;
  ServiceCappedTrailing* _trailing = nullptr;
};

}  // namespace detail

namespace {


}  // namespace

// ---- the sheet ----

void openServiceStatusSheet(QWidget* from, container::ProviderContainer& container) {
  if (!from) return;
  brisel::showSideSheet(from, new brisel::NestedPagedSheet(new ServiceStatusSheet(container)));
}

ServiceStatusSheet::ServiceStatusSheet(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  _state = new container::WidgetWatcher(this, container, [this] { _follow(); });
  _state->refreshNow();
}

ServiceStatusSheet::~ServiceStatusSheet() = default;

void ServiceStatusSheet::resizeEvent(QResizeEvent*) {
  if (_scaffold) _scaffold->setGeometry(rect());
}

ServiceStatusSheet::RowFacts ServiceStatusSheet::rowFacts(std::size_t index) const {
  if (index >= _rows.size()) return {};
  const detail::ServiceRow* row = _rows[index];
  return {.service = row->service(),
          .status = row->statusText(),
          .heldNode = row->heldNode(),
          .line = row->line(),
          .item = row->item()};
}

void ServiceStatusSheet::checkAll() {
  _container.read(providers::serviceStatusProvider.notifier())->refresh(_enabled);
}

void ServiceStatusSheet::openManage() {
  if (brisel::Navigator* navigator = brisel::Navigator::of(this)) navigator->push(new ServiceManageView(_container));
}

void ServiceStatusSheet::_follow() {
  const List<ServiceTarget> enabled = _state->watch(providers::enabledServiceTargetsProvider);
  const auto state = _state->watch(providers::serviceStatusProvider);
  const bool coreGone = _state->watch(providers::coreStatusProvider) == models::CoreStatus::disconnected;
  std::vector<ServiceTarget> next(enabled.begin(), enabled.end());
  if (next != _enabled || !_scaffold) {
    // The rows follow the services; a row that stays keeps its node watch.
    std::vector<detail::ServiceRow*> rows;
    for (ServiceTarget service : next) {
      auto found = std::find_if(_rows.begin(), _rows.end(), [&](detail::ServiceRow* r) { return r->service() == service; });
      if (found != _rows.end()) {
        rows.push_back(*found);
        _rows.erase(found);
      } else {
        rows.push_back(new detail::ServiceRow(_container, service, [this, service] {
          _container.read(providers::serviceStatusProvider.notifier())->refresh({service});
        }));
      }
    }
    for (detail::ServiceRow* gone : _rows) delete gone;
    _rows = std::move(rows);
    // The column keeps its children in the order they were added: it is made again.
    auto* column = new ListColumn;
    for (detail::ServiceRow* row : _rows) column->addChild(row);
    delete std::exchange(_column, column);
    // The rows under the bar, scrolled when taller than the sheet.
    auto* body = new ScrolledListColumn(_column, [](brisel::ScopeWatcher& watcher) {
      const QMarginsF sides = sheetPaddingOf(watcher);
      return QMarginsF(sides.left(), topInsetOf(watcher), sides.right(),
                       bottomInsetOf(watcher) + kServiceSheetStyle.bottomExtra);
    });
    _enabled = std::move(next);
    delete std::exchange(_scaffold, nullptr);
    _scaffold = new Scaffold(body, ScaffoldOptions{.title = l10n::currentAppLocalizations().serviceStatus()}, this);
    _scaffold->setGeometry(rect());
    _scaffold->show();
  }
  for (std::size_t i = 0; i < _rows.size(); ++i)
    _rows[i]->setView(serviceViewOf(_rows[i]->service(), state.entryFor(_rows[i]->service()), false, coreGone),
                      servicePositionOf(i, _rows.size()));
  const bool checking =
      !coreGone && std::any_of(_enabled.begin(), _enabled.end(), [&](ServiceTarget s) { return state.isLoading(s); });
  _checking = checking;
  const auto& texts = l10n::currentAppLocalizations();
  ScaffoldOptions options{.title = texts.serviceStatus()};
  options.actions = {
      brisel::IconButtonData{.glyph = serviceSheetBoltGlyph(),
                             .onPressed = std::make_shared<const std::function<void()>>([this] { checkAll(); }),
                             .tooltip = texts.serviceCheckAll(),
                             .isLoading = checking},
      brisel::IconButtonData{.glyph = serviceSlidersGlyph(),
                             .onPressed = std::make_shared<const std::function<void()>>([this] { openManage(); }),
                             .tooltip = texts.serviceManage()},
  };
  _scaffold->setOptions(std::move(options));
}

// ---- the management page ----

namespace {

// A row of the page. A press that moves lifts the row for reordering (the list lets a drag
// start anywhere on a row); one that does not is a tap, which flips the switch. The switch
// itself takes its own presses.
class ServiceManageRow final : public QWidget {
 public:
  void bind(QWidget* item, brisel::Switch* toggle, std::function<void()> onTap) {
    delete _item;
    _item = item;
    _switch = toggle;
    _onTap = std::move(onTap);
    item->setParent(this);
    // The row takes every press: a tap flips the switch, a drag lifts the row.
    item->setAttribute(Qt::WA_TransparentForMouseEvents);
    item->setGeometry(rect());
    item->show();
  }
  ListItem* item() const { return static_cast<ListItem*>(_item.data()); }
  brisel::Switch* toggle() const { return _switch; }

  QSize sizeHint() const override { return {0, int(kServiceSheetStyle.rowHeight)}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (_item) _item->setGeometry(rect());
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _pressedAt = event->globalPosition();
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!_pressedAt) return QWidget::mouseReleaseEvent(event);
    _pressedAt.reset();
    if (_onTap) _onTap();
  }

 private:
  QPointer<QWidget> _item;
  brisel::Switch* _switch = nullptr;
  std::function<void()> _onTap;
  std::optional<QPointF> _pressedAt;
};

}  // namespace

ServiceManageView::ServiceManageView(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _list(new brisel::BriselReorderableListView) {
  _list->setRowFactory([](QWidget*) { return new ServiceManageRow; });
  _list->setDragFromRows(true);
  _list->setRowBinder([this](QWidget* row, std::size_t index) { _bind(row, index); });
  _list->setOnReorder([this](int from, int to) { _reorder(from, to); });
  _list->setItemExtent(kServiceSheetStyle.rowHeight);
  _insets = new brisel::ScopeWatcher(_list, [this] {
    const QMarginsF sides = sheetPaddingOf(*_insets);
    _list->setListPadding(QMarginsF(sides.left(), topInsetOf(*_insets), sides.right(),
                                    bottomInsetOf(*_insets) + kServiceSheetStyle.bottomExtra));
    // The rows take their colours from the theme read here.
    _list->itemsChanged();
  });
  _insets->refreshNow();
  _scaffold = new Scaffold(_list, ScaffoldOptions{.title = l10n::currentAppLocalizations().serviceManage()}, this);
  _state = new container::WidgetWatcher(this, container, [this] { _follow(); });
  _state->refreshNow();
}

void ServiceManageView::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

void ServiceManageView::_follow() {
  _targets = _state->watch(providers::serviceTargetsProvider);
  _enabledTargets = _state->watch(providers::enabledServiceTargetsProvider);
  _shownCount = _state->watch(providers::shownServiceCountProvider);
  if (_list->itemCount() != int(_targets.size())) _list->setItemCount(_targets.size());
  else _list->itemsChanged();
}

void ServiceManageView::_bind(QWidget* row, std::size_t index) {
  auto* host = static_cast<ServiceManageRow*>(row);
  const List<providers::ServiceManageItem> items = providers::serviceManageItems(_targets, _enabledTargets, _shownCount);
  if (index >= items.size()) return;
  const providers::ServiceManageItem& item = items[index];
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_insets);
  auto* title = new brisel::StyledText(serviceLabelText(item.target));
  title->setMaxLines(1);
  if (!item.enabled) title->setColor(scheme.onSurfaceVariant);
  auto* toggle = new brisel::Switch;
  toggle->setValue(item.enabled);
  toggle->setLabel(serviceLabelText(item.target));
  std::function<void()> flip;
  if (item.switchable) {
    const ServiceTarget target = item.target;
    const bool next = !item.enabled;
    toggle->setOnChanged([this, target](bool on) { _toggle(target, on); });
    flip = [this, target, next] { _toggle(target, next); };
  }
  auto* listItem = new ListItem(
      title, {.leading = new ServiceBadge({.service = item.target,
                                           .size = kServiceSheetStyle.badgeSize,
                                           .radius = kServiceSheetStyle.badgeRadius,
                                           .enabled = item.enabled,
                                           .fill = brisel::DashboardColors::of(*_insets).block}),
              .subtitle = item.shown ? ItemView(l10n::currentAppLocalizations().serviceShownOnDashboard()) : ItemView(),
              .trailing = toggle,
              .minHeight = kServiceSheetStyle.rowHeight});
  host->bind(listItem, toggle, std::move(flip));
}

void ServiceManageView::_toggle(ServiceTarget service, bool on) {
  _container.read(providers::appSettingProvider.notifier())->updateState([service, on](models::AppSettingProps settings) {
    return providers::withServiceEnabled(settings, service, on);
  });
}

void ServiceManageView::_reorder(int from, int to) {
  const List<ServiceTarget> targets = _targets;
  _container.read(providers::appSettingProvider.notifier())->updateState([&](models::AppSettingProps settings) {
    return providers::withServiceMoved(settings, targets, std::size_t(from), std::size_t(to));
  });
}

}  // namespace korvel::screens
