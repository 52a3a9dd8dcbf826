#include "korvel_app/screens/components/resource_item.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/lists/list_row.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/motion/fade_boxes.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/subscription_views.h"
#include "korvel_app/providers/app.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

struct ResourceItemStyle {
  double indicatorSize = 24;
  int titleLines = 1;
  // A file time in this year or before is no time.
  int noTimeYear = 1970;
};
constexpr ResourceItemStyle kResourceItem;

// Nothing at the row's end: the third state of the trailing fade.
class ResourceNoTrailing final : public QWidget {
 public:
  QSize sizeHint() const override { return {0, 0}; }
};

// The chip at the row's end: one tonal step in from the row, which itself sits one step in from
// the surface under it, in the muted text colour.
class ResourceChip final : public brisel::TonalChip {
 public:
  explicit ResourceChip(const QString& text) : brisel::TonalChip(text) { refreshFromScopes(); }

 protected:
  void refreshFromScopes() override {
    brisel::TonalChip::refreshFromScopes();
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(scopeWatcher());
    const brisel::SurfaceLevel row = brisel::nestedSurfaceLevelOf(scopeWatcher());
    setColors(scheme.surfaceForLevel(brisel::nestedSurfaceLevel(row)), scheme.onSurfaceVariant);
  }
};

}  // namespace

std::optional<models::FileInfo> readFileInfo(const std::string& path) {
  const QFileInfo info(QString::fromStdString(path));
  // A directory or a special file is no resource file.
  if (!info.isFile()) return std::nullopt;
  const QDateTime modified = info.lastModified();
  // Some file systems and archives keep no time and report the epoch.
  const bool known = modified.isValid() && modified.date().year() > kResourceItem.noTimeYear;
  return models::FileInfo{
      .size = info.size(),
      .lastModified = known ? DateTime::fromMillisecondsSinceEpoch(modified.toMSecsSinceEpoch()) : DateTime()};
}

std::optional<QDateTime> lastModifiedOf(const models::FileInfo& info) {
  if (info.lastModified == DateTime()) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(info.lastModified.millisecondsSinceEpoch());
}

std::optional<QDateTime> ruleProviderFileTime(const std::string& dataDir, const models::ClashProvider& provider) {
  const std::optional<models::FileInfo> info = readFileInfo(provider.filePath(dataDir));
  return info ? lastModifiedOf(*info) : std::nullopt;
}

QCoro::Task<std::optional<QDateTime>> fileModifiedTimeOf(std::string dataDir,
                                                               std::optional<models::ClashProvider> provider) {
  if (!provider) co_return std::nullopt;
  co_return ruleProviderFileTime(dataDir, *provider);
}

// ---- ResourceItem ----

ResourceItem::ResourceItem(container::ProviderContainer& container, ResourceItemFields fields, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _fields(std::move(fields)),
      _region(new brisel::ContextMenuRegion(this)),
      _decoration(new brisel::DecorationListItem(QString())),
      _trailing(new brisel::FadeBox(nullptr, Qt::AlignCenter)) {
  _region->setChild(_decoration);
  _title = new brisel::StyledText(_fields.label);
  _title->setMaxLines(kResourceItem.titleLines);
  _decoration->row().setTitle(_title);
  _decoration->setTrailing(_trailing);
  _watcher = new brisel::ScopeWatcher(this, [this] { refreshSubtitle(); });
  setFields(_fields);
}

ResourceItem::~ResourceItem() = default;

void ResourceItem::setFields(ResourceItemFields fields) {
  const bool subtitleChanged =
      !_subtitle || fields.lastUpdate != _fields.lastUpdate || fields.loading != _fields.loading;
  _fields = std::move(fields);
  _title->setText(_fields.label);
  _decoration->setOnTap(_fields.edit);
  if (subtitleChanged) _watcher->refreshNow();
  refreshTrailing();
  _region->setEntries(menuEntries());
  updateGeometry();
}

void ResourceItem::refreshSubtitle() {
  const brisel::TextStyle muted = mutedFootnoteStyleOf(brisel::Theme::of(*_watcher));
  QWidget* next = nullptr;
  if (!_fields.lastUpdate && !_fields.loading) {
    auto* unknown = new brisel::StyledText(l10n::currentAppLocalizations().unknown());
    unknown->setAppStyle(brisel::AppTextStyle::footnote);
    unknown->setColor(muted.color);
    unknown->setMaxLines(1);
    next = unknown;
  } else {
    next = new LastUpdateTimeText(_fields.lastUpdate, {.style = brisel::AppTextStyle::footnote, .color = muted.color});
  }
  _subtitle = next;
  _decoration->setSubtitle(next);
}

QString ResourceItem::subtitleText() const {
  if (auto* text = dynamic_cast<const brisel::StyledText*>(_subtitle)) return text->text();
  if (auto* time = dynamic_cast<const LastUpdateTimeText*>(_subtitle)) return time->text();
  return {};
}

void ResourceItem::refreshTrailing() {
  const Trailing next = _fields.updating ? Trailing::updating : _fields.chip ? Trailing::chip : Trailing::none;
  if (next == _shownTrailing && (next != Trailing::chip || _shownChip == _fields.chip)) return;
  _shownTrailing = next;
  _shownChip = _fields.chip;
  switch (next) {
    case Trailing::updating:
      _trailing->setChild(new brisel::ActivityIndicator({.size = kResourceItem.indicatorSize}), QStringLiteral("updating"));
      break;
    case Trailing::chip:
      _trailing->setChild(new ResourceChip(*_fields.chip), QStringLiteral("chip"));
      break;
    case Trailing::none: _trailing->setChild(new ResourceNoTrailing, QStringLiteral("none")); break;
  }
}

std::vector<brisel::PopupMenuItem> ResourceItem::menuEntries() {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  const QPointer<ResourceItem> self(this);
  std::vector<brisel::PopupMenuItem> entries;
  if (!_fields.updating && _fields.sync)
    entries.push_back({.label = t.sync(), .icon = glyphs::refresh().get(), .onTap = [self] {
                         if (self) async::detach(self->runSync());
                       }});
  if (_fields.edit) entries.push_back({.label = t.edit(), .icon = brisel::glyphs::edit().get(), .onTap = _fields.edit});
  if (_fields.link)
    entries.push_back({.label = t.copyLink(), .icon = glyphs::copy().get(), .onTap = [self, link = *_fields.link] {
                         QGuiApplication::clipboard()->setText(link);
                         if (self) brisel::showBanner(l10n::currentAppLocalizations().copySuccess(), brisel::BannerLevel::success);
                       }});
  return entries;
}

QCoro::Task<> ResourceItem::runSync() {
  if (!_fields.sync) co_return;
  providers::GlobalState* state = _container.read(providers::actionEnvironmentProvider)->state;
  providers::GlobalState& runner = state ? *state : providers::globalState();
  auto running = runner.safeRun<void>(_fields.sync, {.silence = false, .title = _fields.label.toStdString()});
  co_await std::move(running);
}

QSize ResourceItem::sizeHint() const { return _region->sizeHint(); }
int ResourceItem::heightForWidth(int width) const { return _region->heightForWidth(width); }
void ResourceItem::resizeEvent(QResizeEvent*) { _region->setGeometry(rect()); }


// ---- FileInfoBuilder ----

// The reads of one row, shared with the reads in flight: only the newest one's end counts,
// and none once the row is gone.
struct FileInfoBuilder::Load {
  std::uint64_t generation = 0;
  bool pending = false;
  // The newest read that ended.
  std::optional<std::optional<models::FileInfo>> result;
  int loads = 0;
  std::function<void()> changed;

  static QCoro::Task<> follow(std::shared_ptr<Load> load, std::uint64_t generation,
                              QCoro::Task<std::optional<models::FileInfo>> reading) {
    std::optional<models::FileInfo> info;
    try {
      info = co_await std::move(reading);
    } catch (...) {
      // A failed read shows as no file.
    }
    if (load->generation != generation || !load->changed) co_return;
    load->pending = false;
    load->result = std::move(info);
    load->changed();
  }
};

FileInfoBuilder::FileInfoBuilder(container::ProviderContainer& container, std::string key, FileInfoMapPtr preloaded,
                                 Loader loader, Builder builder, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _key(std::move(key)),
      _preloaded(preloaded ? std::move(preloaded) : std::make_shared<const FileInfoMap>()),
      _loader(std::move(loader)),
      _builder(std::move(builder)),
      _load(std::make_shared<Load>()) {
  _item = new ResourceItem(container, {}, this);
  _watcher = new container::WidgetWatcher(this, container, [this] { rebuild(); });
  // A read that ends while the row is being built is picked up by that build.
  _load->changed = [this] {
    if (!_building) _watcher->refreshNow();
  };
  if (!_preloaded->contains(_key)) startLoad();
  _watcher->refreshNow();
}

FileInfoBuilder::~FileInfoBuilder() { _load->changed = nullptr; }

void FileInfoBuilder::setRecord(Loader loader, Builder builder) {
  _loader = std::move(loader);
  _builder = std::move(builder);
  _watcher->refreshNow();
}

std::optional<models::FileInfo> FileInfoBuilder::info() const {
  if (_load->result) return *_load->result;
  const auto entry = _preloaded->find(_key);
  return entry == _preloaded->end() ? std::nullopt : entry->second;
}

bool FileInfoBuilder::isLoading() const { return _load->pending && !info(); }
int FileInfoBuilder::loads() const { return _load->loads; }

void FileInfoBuilder::startLoad() {
  if (!_loader) return;
  const std::uint64_t generation = ++_load->generation;
  _load->pending = true;
  ++_load->loads;
  async::detach(Load::follow(_load, generation, _loader()));
}

void FileInfoBuilder::rebuild() {
  _building = true;
  const bool updating = _watcher->watch(providers::isUpdatingProvider(_key));
  // An update of the resource ended: its file may be new.
  if (_wasUpdating == true && !updating) startLoad();
  _wasUpdating = updating;
  ResourceItemFields fields = _builder ? _builder(*_watcher, info(), isLoading()) : ResourceItemFields{};
  _building = false;
  _item->setFields(std::move(fields));
  updateGeometry();
}

// The row is asked for its size while it is being made (a fade takes a picture of it).
QSize FileInfoBuilder::sizeHint() const { return _item ? _item->sizeHint() : QSize(); }
int FileInfoBuilder::heightForWidth(int width) const { return _item ? _item->heightForWidth(width) : 0; }
void FileInfoBuilder::resizeEvent(QResizeEvent*) {
  if (_item) _item->setGeometry(rect());
}

}  // namespace korvel::screens
