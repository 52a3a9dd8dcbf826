#include "korvel_app/xboard/shell/xb_settings_page.h"

#include <QScrollArea>
#include <QVBoxLayout>
#include <initializer_list>

#include "brisel_ui/controls/switch.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyphs.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/records/requests/requests_view.h"
#include "korvel_app/screens/settings/backup/backup_and_restore_view.h"
#include "korvel_app/screens/settings/general/general_view.h"
#include "korvel_app/screens/settings/look/theme_view.h"
#include "korvel_app/screens/settings/resources/resources_view.h"
#include "korvel_app/screens/settings/tools/tools_view.h"
#include "korvel_app/xboard/html/readable_color.h"
#include "korvel_app/xboard/shell/widgets/xb_content_header.h"
#include "korvel_app/xboard/shell/xb_native_page_adapter.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_snack_bar.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"
#include "platform/container/widget_watcher.h"

namespace korvel::xboard {

namespace {

using brisel::GlyphRole;
using brisel::GlyphShape;
using Preference = SentryReportingPreference;

GlyphShape line(std::initializer_list<brisel::GlyphVertex> vertices) {
  return GlyphShape(GlyphRole::line, false, brisel::GlyphPolyline{std::vector<brisel::GlyphVertex>(vertices), false});
}
GlyphShape dot(double cx, double cy, double radius) {
  return GlyphShape(GlyphRole::detail, true, brisel::GlyphCircle{cx, cy, radius});
}
GlyphShape path(GlyphRole role, const char* data) { return GlyphShape(role, false, brisel::GlyphPath{data}); }
GlyphShape box(double l, double t, double r, double b, double radius) {
  return GlyphShape(GlyphRole::body, false, brisel::GlyphBox{l, t, r, b, radius});
}

// A line rising and falling through four points: a record over time.
const brisel::GlyphPtr& timelineGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {line({{3, 17, 0}, {9, 10, 0}, {14, 14, 0}, {21, 6, 0}}), dot(3, 17, 1.6), dot(9, 10, 1.6), dot(14, 14, 1.6),
       dot(21, 6, 1.6)});
  return glyph;
}

// A sheet with two ticked boxes and their lines: open connections, one by one.
const brisel::GlyphPtr& ballotGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {box(4, 3.5, 20, 20.5, 2.5), box(7, 7, 10, 10, 0.8), box(7, 14, 10, 17, 0.8), line({{12.5, 8.5, 0}, {17, 8.5, 0}}),
       line({{12.5, 15.5, 0}, {17, 15.5, 0}})});
  return glyph;
}

// Three stacked drives with a light each: stored data.
const brisel::GlyphPtr& storageGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {box(4, 4, 20, 9, 1.5), box(4, 10.5, 20, 15.5, 1.5), box(4, 17, 20, 22, 1.5), dot(7, 6.5, 0.9), dot(7, 13, 0.9),
       dot(7, 19.5, 0.9)});
  return glyph;
}

// A shield holding an "i": what is shared about the user.
const brisel::GlyphPtr& privacyTipGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {path(GlyphRole::body, "M12 2.5l7.5 3v6c0 4.6-3.1 8.6-7.5 10-4.4-1.4-7.5-5.4-7.5-10v-6z"),
       line({{12, 11, 0}, {12, 16, 0}}), dot(12, 8, 1.1)});
  return glyph;
}

// The compact theme row's trailing part: the mode in words, then a chevron.
QWidget* themeModeTrailing(const QString& mode) {
  auto* holder = new QWidget;
  holder->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  auto* label = new XbLabel(mode, {.size = 12.5, .weight = 600, .ink = XbInk::textSecondary, .maxLines = 1});
  label->setObjectName(QStringLiteral("themeMode"));
  row->addWidget(label, 0, Qt::AlignVCenter);
  row->addWidget(new XbChevron, 0, Qt::AlignVCenter);
  return holder;
}

struct RowText {
  const brisel::GlyphPtr& (*icon)();
  const char* title;
  const char* compactSubtitle;
  const char* subtitle;
};

const brisel::GlyphPtr& editGlyph() { return brisel::glyphs::edit(); }

RowText rowText(XbSettingsTarget target) {
  switch (target) {
    case XbSettingsTarget::requests: return {timelineGlyph, "请求", "实时流量请求记录", "查看最近请求记录"};
    case XbSettingsTarget::connections: return {ballotGlyph, "连接", "当前活动连接", "查看当前连接数据"};
    case XbSettingsTarget::resources:
      return {storageGlyph, "资源", "GEOIP / GEOSITE / MMDB / ASN 数据", "外部资源相关信息"};
    case XbSettingsTarget::theme:
      return {screens::glyphs::palette, "主题", "深浅色 / 主题色 / 字号", "设置深色模式，调整色彩"};
    case XbSettingsTarget::backup:
      return {screens::glyphs::cloudSync, "备份与恢复", "导出 / 导入应用数据", "通过 WebDAV 或文件同步数据"};
    case XbSettingsTarget::general: return {editGlyph, "通用设置", "启动、连接及应用设置", "启动、连接及应用设置"};
    case XbSettingsTarget::advanced: return {screens::glyphs::wrench, "进阶配置", "提供多样化配置", "提供多样化配置"};
  }
  return {editGlyph, "", "", ""};
}

bool loadFailed(const container::AsyncValue<Preference>& value) { return value.hasError() && !value.isLoading(); }

// The switch follows the stored choice only where reporting exists; it moves only when nothing
// is under way and no restart is pending.
bool shownValue(const Preference* p) { return p && p->configured && p->enabled; }
bool changeable(const Preference* p) { return p && p->configured && !p->saving && !p->restartRequired; }

QString crashSubtitle(const container::AsyncValue<Preference>& value) {
  const Preference* p = value.valueOrNull();
  if (loadFailed(value)) return QStringLiteral("读取设置失败，点击重试");
  if (!p) return QStringLiteral("正在读取设置…");
  if (!p->configured) return QStringLiteral("当前版本未配置崩溃信息上报");
  if (p->restartRequired) return QStringLiteral("偏好已保存，重启应用后生效；请完全退出后重新打开应用");
  if (p->syncFailed) return QStringLiteral("偏好已保存，当前状态同步失败；点击重试或重启应用");
  if (p->saving) return QStringLiteral("正在保存设置…");
  return QStringLiteral("发送原始错误与设备诊断信息，帮助排查故障；选择将在重启后保留");
}

// The list's column: at most 720 wide and centred, padded 16 beside, 8 above and 24 below.
class CentredColumn : public QWidget {
 public:
  CentredColumn() {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    place(0);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    place(width());
    QWidget::resizeEvent(event);
  }

 private:
  void place(int width) {
    const int side = std::max(0, (width - XbSettingsPage::kMaxListWidth) / 2) + 16;
    if (layout()->contentsMargins().left() != side) layout()->setContentsMargins(side, 8, side, 24);
  }
};

}  // namespace

XbSettingsPage::XbSettingsPage(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  if (!_props.makeView) {
    container::ProviderContainer* container = _props.container;
    _props.makeView = [container](XbSettingsTarget target) -> QWidget* {
      return container ? applicationView(target, *container) : new QWidget;
    };
  }
  _wide = windowIsWide();
  _switch = new brisel::Switch;
  _switch->setLabel(QStringLiteral("崩溃信息上报"));
  // Disabled (a build without crash reporting), the kit's faint track all but vanishes on the
  // card, the dark one above all: an outline in the card's border grey, made to stand out, keeps
  // its shape.
  _switchLook = new brisel::ScopeWatcher(_switch, [this] {
    const XbTokens& tokens = XbTokens::of(*_switchLook);
    _switch->setDisabledTrackOutline(
        brisel::Color(html::ensureShapeColor(tokens.border.toQColor(), tokens.card.toQColor()).rgba()));
  });
  _switchLook->refreshNow();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  _watcher = new container::WidgetWatcher(this, *_props.container, [this] {
    const QString mode = _props.container->read(xbNativePageAdapterProvider)->themeModeLabel(*_watcher);
    if (_frame && mode == _themeMode) return;
    _themeMode = mode;
    rebuild();
  });
  _watcher->refreshNow();
  _watcher->listen(
      sentryReportingPreferenceProvider, [this](const PreferenceValue& value) { showPreference(value); }, true);
}

XbSettingsPage::~XbSettingsPage() {
  // The switch may stand outside every row between two builds.
  if (_switch && !_switch->parent()) delete _switch;
}

QStringList XbSettingsPage::sections() const { return _sections; }

XbListRow* XbSettingsPage::row(XbSettingsTarget target) const {
  const auto it = _rows.find(target);
  return it == _rows.end() ? nullptr : it->second;
}

QWidget* XbSettingsPage::applicationView(XbSettingsTarget target, container::ProviderContainer& container) {
  switch (target) {
    case XbSettingsTarget::requests: return new screens::RequestsView(container, models::RequestFeed::recent);
    case XbSettingsTarget::connections: return new screens::RequestsView(container, models::RequestFeed::live);
    case XbSettingsTarget::resources: return new screens::ResourcesView(container);
    case XbSettingsTarget::theme: return new screens::ThemeView(container);
    case XbSettingsTarget::backup: return new screens::BackupAndRestore(container);
    case XbSettingsTarget::general: return new screens::GeneralView(container);
    case XbSettingsTarget::advanced: return new screens::AdvancedConfigView(container);
  }
  return new QWidget;
}

bool XbSettingsPage::windowIsWide() const { return window()->width() >= kWideFrom; }

void XbSettingsPage::followWindowWidth() {
  if (windowIsWide() == _wide) return;
  _wide = !_wide;
  rebuild();
}

void XbSettingsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  followWindowWidth();
}

void XbSettingsPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  followWindowWidth();
}

void XbSettingsPage::rebuild() {
  // The switch outlives the rows: it keeps its motion across a rebuild.
  _switch->setParent(nullptr);
  _rows.clear();
  _crashRow = nullptr;
  _privacy = nullptr;
  delete _frame;
  _list = buildList();
  if (_props.embedded) {
    _frame = new QWidget;
    auto* column = new QVBoxLayout(_frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new XbContentHeader({.title = QStringLiteral("设置")}));
    column->addWidget(_list, 1);
  } else {
    _frame = new XbBrandScaffold(
        {.title = QStringLiteral("设置"), .body = _list, .maxWidth = XbBrandScaffold::kUnlimited});
  }
  layout()->addWidget(_frame);
  showPreference(_preference);
}

QWidget* XbSettingsPage::buildList() {
  auto* column = new CentredColumn;
  auto* layout = static_cast<QVBoxLayout*>(column->layout());
  _sections.clear();
  const auto section = [&](const QString& title, QWidget* card) {
    if (!_sections.isEmpty()) layout->addSpacing(16);
    _sections << title;
    layout->addWidget(new XbGroupLabel(title));
    layout->addSpacing(8);
    layout->addWidget(card);
  };
  const auto dataCard = [this] {
    return new XbListCard({makeRow(XbSettingsTarget::requests), makeRow(XbSettingsTarget::connections),
                           makeRow(XbSettingsTarget::resources)});
  };
  if (!compact()) section(QStringLiteral("更多"), dataCard());
  section(QStringLiteral("设置"),
          new XbListCard({makeRow(XbSettingsTarget::theme), makeRow(XbSettingsTarget::backup),
                          makeRow(XbSettingsTarget::general), makeRow(XbSettingsTarget::advanced)}));
  if (compact()) section(QStringLiteral("数据与诊断"), dataCard());
  _privacy = new QWidget;
  auto* privacy = new QVBoxLayout(_privacy);
  privacy->setContentsMargins(0, 0, 0, 0);
  section(QStringLiteral("隐私"), _privacy);
  layout->addStretch(1);
  return makeXbScrollArea(column);
}

QWidget* XbSettingsPage::makeRow(XbSettingsTarget target) {
  const RowText text = rowText(target);
  const bool themeMode = target == XbSettingsTarget::theme && compact();
  auto* made = new XbListRow({.icon = text.icon(),
                              .title = QString::fromUtf8(text.title),
                              .subtitle = QString::fromUtf8(compact() ? text.compactSubtitle : text.subtitle),
                              .trailing = themeMode ? themeModeTrailing(_themeMode) : nullptr,
                              .onTap = [this, target] { open(target); },
                              .spacious = _wide});
  _rows[target] = made;
  return made;
}

void XbSettingsPage::open(XbSettingsTarget target) {
  QWidget* view = _props.makeView(target);
  if (!view) return;
  const XbNativePageAdapter* adapter = _props.container->read(xbNativePageAdapterProvider);
  async::detach(adapter->open(this, view));
}

void XbSettingsPage::showPreference(const PreferenceValue& value) {
  _preference = value;
  if (!_privacy) return;
  const Preference* p = value.valueOrNull();
  _switch->setValue(shownValue(p));
  if (changeable(p)) _switch->setOnChanged([this](bool enabled) { apply(enabled, false); });
  else _switch->setOnChanged(nullptr);
  const QString subtitle = crashSubtitle(value);
  if (_crashRow && subtitle == _crashSubtitle) return;
  _crashSubtitle = subtitle;
  XbListRow* previous = _crashRow;
  _switch->setParent(nullptr);
  _crashRow = new XbListRow({.icon = privacyTipGlyph(),
                             .title = QStringLiteral("崩溃信息上报"),
                             .subtitle = subtitle,
                             .trailing = _switch,
                             .onTap = [this] { tapCrashRow(); },
                             .spacious = _wide});
  auto* card = new XbListCard({_crashRow});
  if (previous) {
    QLayoutItem* item = _privacy->layout()->takeAt(0);
    delete item->widget();
    delete item;
  }
  _privacy->layout()->addWidget(card);
}

void XbSettingsPage::tapCrashRow() {
  if (loadFailed(_preference)) return retryLoad();
  const Preference* p = _preference.valueOrNull();
  if (!changeable(p)) return;
  apply(p->syncFailed ? p->enabled : !shownValue(p), false);
}

void XbSettingsPage::apply(bool enabled, bool force) {
  async::detach([](QPointer<XbSettingsPage> self, container::ProviderContainer* container, bool enabled,
                   bool force) -> QCoro::Task<void> {
    const auto notifier = container->read(sentryReportingPreferenceProvider.notifier());
    auto changing = notifier->setEnabled(enabled, force);
    const SentryReportingChangeResult result = co_await std::move(changing);
    if (!self) co_return;
    if (const std::optional<std::string> text = sentryReportingChangeText(result, enabled))
      self->showSnack(QString::fromStdString(*text));
  }(QPointer<XbSettingsPage>(this), _props.container, enabled, force));
}

void XbSettingsPage::retryLoad() {
  async::detach([](QPointer<XbSettingsPage> self, container::ProviderContainer* container) -> QCoro::Task<void> {
    try {
      container->invalidate(sentryReportingPreferenceProvider);
      auto reading = container->read(sentryReportingPreferenceProvider.future());
      const Preference loaded = co_await std::move(reading);
      if (!self || !loaded.configured) co_return;
      self->apply(loaded.enabled, true);
    } catch (...) {
      // The row shows the provider's state, the failure included.
    }
  }(QPointer<XbSettingsPage>(this), _props.container));
}

void XbSettingsPage::showSnack(const QString& text) {
  XbSnackBarMessenger* messenger = XbSnackBarMessenger::of(this);
  if (!messenger) {
    // Outside every compatibility host the page shows its own.
    if (!_ownMessenger) _ownMessenger = new XbSnackBarMessenger(this, _props.container->clock());
    messenger = _ownMessenger;
  }
  messenger->showMessage(text, kSentryReportingMessageDuration);
}

}  // namespace korvel::xboard
