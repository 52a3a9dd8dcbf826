#include "korvel_app/screens/proxies/providers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QEvent>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/lists/item_position.h"
#include "brisel_ui/lists/list_header.h"
#include "brisel_ui/lists/list_row.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/motion/fade_boxes.h"
#include "brisel_ui/navigation/back_layer.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/status/dashboard_stat.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/theme/theme.h"
#include "codeloom/document.h"
#include "codeloom/rope.h"
#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/common/atomic_file.h"
#include "korvel_app/common/network_error.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/state.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/clash_providers.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/proxies.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/chip_title.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/picker.h"
#include "korvel_app/screens/components/subscription_views.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"
#include "brisel_ui/controls/card.h"

namespace korvel::screens {

namespace {

struct ProvidersStyle {
  double softAlpha = 0.15;
  double meterGap = 6;
  double meterBarHeight = 4;
  int meterMaxLines = 2;
  double indicatorSize = 24;
  double mutedOpacity = 0.6;
};
constexpr ProvidersStyle kProviders;

constexpr qint64 kFileKindProbeBytes = 1024;
const QByteArray kCompiledRuleSetMagic("\x28\xb5\x2f\xfd", 4);

std::string nonHomeProviderMessage() {
  return l10n::currentAppLocalizations().nonHomeProviderFile().toStdString();
}

// The deepest existing ancestor of `path` resolved, with the rest appended as written.
std::optional<QString> canonicalWithMissingTail(const QString& cleanAbsolute) {
  QString existing = cleanAbsolute;
  QStringList tail;
  while (!QFileInfo::exists(existing)) {
    const QFileInfo info(existing);
    const QString parent = info.path();
    if (parent == existing) return std::nullopt;
    tail.prepend(info.fileName());
    existing = parent;
  }
  const QString canonical = QFileInfo(existing).canonicalFilePath();
  if (canonical.isEmpty()) return std::nullopt;
  return tail.isEmpty() ? canonical : canonical + QLatin1Char('/') + tail.join(QLatin1Char('/'));
}

// A time at or before the epoch is no update at all.
std::optional<QDateTime> updateTimeOf(const models::ExternalProvider& provider) {
  const qint64 micros = provider.updateAt.microsecondsSinceEpoch();
  if (micros < 1) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(micros / 1000).toLocalTime();
}

void runDetached(QCoro::Task<> task) { async::detach(std::move(task)); }

}  // namespace

brisel::Color withSoftAlpha(const brisel::Color& color) { return color.withOpacity(kProviders.softAlpha); }

std::optional<QString> confinedProviderPath(const QString& path, const QString& home) {
  if (path.isEmpty() || home.isEmpty() || !QDir::isAbsolutePath(path)) return std::nullopt;
  const QString canonicalHome = QFileInfo(home).canonicalFilePath();
  if (canonicalHome.isEmpty()) return std::nullopt;
  const std::optional<QString> canonical = canonicalWithMissingTail(QDir::cleanPath(path));
  if (!canonical || !canonical->startsWith(canonicalHome + QLatin1Char('/'))) return std::nullopt;
  return canonical;
}

QString requireConfinedProviderPath(const QString& path, const QString& home) {
  std::optional<QString> confined = confinedProviderPath(path, home);
  if (!confined) throw common::MessageException(nonHomeProviderMessage());
  return *confined;
}

QString providerHomeOf(container::ProviderContainer& container) {
  return container.read(providers::actionEnvironmentProvider)->dataDir();
}

detail::ProviderFile providerFileKindOf(const std::optional<std::string>& path, const QString& home) {
  using detail::ProviderFile;
  if (!path || path->empty()) return ProviderFile::binary;
  const std::optional<QString> confined = confinedProviderPath(QString::fromStdString(*path), home);
  if (!confined) return ProviderFile::binary;
  const QFileInfo info(*confined);
  if (!info.exists()) return ProviderFile::text;
  QFile file(*confined);
  if (!info.isFile() || !file.open(QIODevice::ReadOnly)) return ProviderFile::binary;
  const QByteArray head = file.read(kFileKindProbeBytes);
  if (file.error() != QFileDevice::NoError) return ProviderFile::binary;
  if (head.startsWith(kCompiledRuleSetMagic)) return ProviderFile::ruleSet;
  return head.contains('\0') ? ProviderFile::binary : ProviderFile::text;
}

std::string decodeProviderText(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(bytes);
  if (decoder.hasError()) {
    throw common::MessageException(l10n::currentAppLocalizations().nonTextProviderFile().toStdString());
  }
  return bytes.toStdString();
}

QCoro::Task<EditorPage::Document> openProviderDocument(QString path, QString home) {
  const QString confined = requireConfinedProviderPath(path, home);
  try {
    auto loading = loadDocumentOrDefault(confined);
    co_return co_await std::move(loading);
  } catch (const codeloom::FormatError&) {
    throw common::MessageException(l10n::currentAppLocalizations().nonTextProviderFile().toStdString());
  }
}

QCoro::Task<> sideLoadProviderBytes(container::ProviderContainer& container, models::ExternalProvider provider,
                                    QByteArray bytes) {
  if (!provider.path || provider.path->empty()) co_return;
  const QString path = requireConfinedProviderPath(QString::fromStdString(*provider.path), providerHomeOf(container));
  std::string text = decodeProviderText(bytes);
  auto loading = container.read(providers::proxiesActionProvider.notifier())->sideLoadProvider(provider, std::move(text));
  co_await std::move(loading);
  // Only what the core took reaches the file.
  auto writing = common::safeWriteFile(path.toStdString(), bytes);
  co_await std::move(writing);
}

namespace detail {

std::optional<double> subscriptionRatioOf(const std::optional<models::SubscriptionInfo>& info) {
  if (!info || info->total < 1) return std::nullopt;
  return SubscriptionInfoView::progressOf(*info);
}

std::optional<QDateTime> subscriptionExpiryOf(const std::optional<models::SubscriptionInfo>& info) {
  if (!info || info->expire < 1) return std::nullopt;
  return QDateTime::fromSecsSinceEpoch(info->expire).toLocalTime();
}

QString providerCountText(const models::ExternalProvider& provider) {
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  const QString count = brisel::formatCompactCount(provider.count);
  const double n = double(provider.count);
  return provider.type == "Proxy" ? texts.proxiesCount(n, count) : texts.rulesCount(n, count);
}

// ---- TrafficMeter ----

TrafficMeter::TrafficMeter(models::SubscriptionInfo info, double ratio, QWidget* parent)
    : QWidget(parent),
      _ratio(ratio),
      _text(new EmojiText({}, std::nullopt, kProviders.meterMaxLines, TextOverflow::ellipsis, this)),
      _bar(new brisel::LinearProgressIndicator(ratio, std::nullopt, this)),
      _watcher(new brisel::ScopeWatcher(this, [this] { restyle(); })) {
  _text->setText(subscriptionUsageText(info));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _watcher->refreshNow();
}

QString TrafficMeter::text() const { return _text->text(); }

void TrafficMeter::restyle() {
  const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
  brisel::TextStyle footnote = brisel::resolveAppTextStyle(brisel::AppTextStyle::footnote, theme);
  footnote.color = theme.colorScheme().onSurface.withOpacity(kProviders.mutedOpacity);
  _text->setStyle(footnote);
  delete _bar;
  _bar = new brisel::LinearProgressIndicator(_ratio, withSoftAlpha(theme.colorScheme().primary), this);
  _bar->show();
  updateGeometry();
  resizeEvent(nullptr);
}

QSize TrafficMeter::sizeHint() const {
  const QSize text = _text->sizeHint();
  return {text.width(), heightForWidth(text.width())};
}

int TrafficMeter::heightForWidth(int width) const {
  return _text->heightForWidth(width) + int(std::ceil(kProviders.meterGap + kProviders.meterBarHeight));
}

void TrafficMeter::resizeEvent(QResizeEvent*) {
  const int textHeight = _text->heightForWidth(width());
  _text->setGeometry(0, 0, width(), textHeight);
  _bar->setGeometry(QRectF(0, textHeight + kProviders.meterGap, width(), kProviders.meterBarHeight).toAlignedRect());
}

// ---- ExternalProviderItem ----

ExternalProviderItem::ExternalProviderItem(QWidget* parent)
    : QWidget(parent),
      _decoration(new brisel::DecorationListItem(QString(), this)),
      _title(new ChipTitle({})),
      _status(new brisel::FadeBox(nullptr, Qt::AlignRight | Qt::AlignVCenter)),
      _watcher(new brisel::ScopeWatcher(this, [this] { restyle(); })) {
  _decoration->row().setTitle(_title);
  _decoration->setTrailing(_status);
}

ExternalProviderItem::~ExternalProviderItem() = default;

EmojiText* ExternalProviderItem::countText() const { return dynamic_cast<EmojiText*>(_subtitle.data()); }
TrafficMeter* ExternalProviderItem::meter() const { return dynamic_cast<TrafficMeter*>(_subtitle.data()); }
QString ExternalProviderItem::updateTimeText() const { return _time ? _time->text() : QString(); }

void ExternalProviderItem::setProvider(const models::ExternalProvider& provider, bool updating,
                                       std::function<void()> onTap) {
  _provider = provider;
  _onTap = std::move(onTap);
  _decoration->setOnTap(_onTap ? std::function<void()>([this] {
    if (_onTap) _onTap();
  })
                               : std::function<void()>());
  const std::optional<double> ratio = subscriptionRatioOf(provider.subscriptionInfo);
  _title->setOptions({.title = QString::fromStdString(provider.name),
                      .tag = ratio ? std::optional(brisel::formatCompactCount(provider.count)) : std::nullopt,
                      .expireTime = subscriptionExpiryOf(provider.subscriptionInfo)});
  QWidget* subtitle = nullptr;
  if (ratio) {
    subtitle = new TrafficMeter(*provider.subscriptionInfo, *ratio);
  } else {
    subtitle = new EmojiText(providerCountText(provider), std::nullopt, 1, TextOverflow::ellipsis);
  }
  delete _subtitle;
  _subtitle = subtitle;
  _decoration->row().setSubtitle(subtitle);

  const bool timeChanged = provider.updateAt != _shownUpdateAt;
  _shownUpdateAt = provider.updateAt;
  if (_updating != updating || (!updating && timeChanged)) {
    // The spinner and the time cross-fade; a new time replaces the old one in place.
    _updating = updating;
    QWidget* child = nullptr;
    if (updating) {
      _time = nullptr;
      child = new brisel::ActivityIndicator({.size = kProviders.indicatorSize});
    } else {
      _time = new LastUpdateTimeText(updateTimeOf(provider), {.style = brisel::AppTextStyle::footnote, .compact = true});
      child = _time;
    }
    _status->setChild(child, updating ? QStringLiteral("loading") : QStringLiteral("time"));
  }
  setAccessibleName(QString::fromStdString(provider.name));
  _watcher->refreshNow();
  _decoration->updateGeometry();
}

void ExternalProviderItem::restyle() {
  const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
  brisel::TextStyle footnote = brisel::resolveAppTextStyle(brisel::AppTextStyle::footnote, theme);
  footnote.color = theme.colorScheme().onSurface.withOpacity(kProviders.mutedOpacity);
  if (EmojiText* count = countText()) count->setStyle(footnote);
  updateGeometry();
}

QSize ExternalProviderItem::sizeHint() const { return _decoration->sizeHint(); }
int ExternalProviderItem::heightForWidth(int width) const { return _decoration->heightForWidth(width); }
void ExternalProviderItem::resizeEvent(QResizeEvent*) { _decoration->setGeometry(rect()); }

// ---- EditProviderView ----

namespace {

// Hands the edited text to the core; true once it took it.
QCoro::Task<bool> saveEditedProvider(QPointer<QWidget> page, container::ProviderContainer* container,
                                     models::ExternalProvider provider, EditorContentPtr content) {
  const std::function<bool()> standing = container->standing();
  QCoro::Task<std::optional<bool>> running = providers::globalState().safeRun<bool>(
      [container, provider, content]() -> QCoro::Task<bool> {
        auto reading = content->readBytes();
        QByteArray bytes = co_await std::move(reading);
        auto loading = sideLoadProviderBytes(*container, provider, std::move(bytes));
        co_await std::move(loading);
        co_return true;
      },
      {.silence = false});
  const std::optional<bool> saved = co_await std::move(running);
  if (!saved.value_or(false)) co_return false;
  // The container may be going with the application while the core took the text.
  if (!standing()) co_return true;
  container->read(providers::proxiesActionProvider.notifier())->scheduleUpdateGroups();
  brisel::popPageIfCurrent(page);
  co_return true;
}

}  // namespace

EditorPage::Options EditProviderView::options(container::ProviderContainer& container) const {
  container::ProviderContainer* state = &container;
  return EditorPage::Options{
      .title = QString::fromStdString(provider.name),
      .loader = [path = path, state] { return openProviderDocument(path, providerHomeOf(*state)); },
      .language = Language::yaml,
      .titleEditable = false,
      .onSave = [state, provider = provider](QWidget* context, QString, EditorContentPtr content) -> QCoro::Task<> {
        auto saving = saveEditedProvider(QPointer<QWidget>(context), state, provider, std::move(content));
        co_await std::move(saving);
      },
      .onPop = [state, provider = provider](QWidget* context, QString, EditorContentPtr content) -> QCoro::Task<bool> {
        QPointer<QWidget> page(context);
        auto asking = dialogs().showSaveChangesConfirm(QString::fromStdString(provider.name), context);
        const std::optional<bool> answer = co_await std::move(asking);
        if (!answer) co_return false;
        if (*answer) {
          // The save closes the page once the core took the text.
          runDetached([](QPointer<QWidget> page, container::ProviderContainer* state, models::ExternalProvider provider,
                         EditorContentPtr content) -> QCoro::Task<> {
            auto saving = saveEditedProvider(page, state, provider, content);
            co_await std::move(saving);
          }(page, state, provider, content));
          co_return false;
        }
        co_return true;
      },
      .schema = EditorSchema::provider};
}

}  // namespace detail

// ---- ProviderItem ----

ProviderItem::ProviderItem(container::ProviderContainer& container, Picker* picker, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _picker(picker ? picker : &screens::picker()),
      _position(new brisel::ItemPositionProvider(this, brisel::ItemPosition::startAndEnd)),
      _region(new brisel::ContextMenuRegion(this)),
      _item(new detail::ExternalProviderItem),
      _state(new container::WidgetWatcher(this, container, [this] { _rebuild(); })) {
  _region->setChild(_item);
}

ProviderItem::~ProviderItem() = default;

void ProviderItem::setPosition(brisel::ItemPosition position) { _position->setValue(position); }

void ProviderItem::setProvider(models::ExternalProvider provider) {
  const bool reload = !_bound || provider.path != _provider.path || provider.updateAt != _provider.updateAt;
  _bound = true;
  _provider = std::move(provider);
  _state->refreshNow();
  if (reload) runDetached(refreshFileKind());
}

QCoro::Task<> ProviderItem::refreshFileKind() {
  QPointer<ProviderItem> self(this);
  const std::int64_t sequence = ++_refreshSequence;
  const models::ExternalProvider provider = _provider;
  detail::ProviderFile kind = detail::ProviderFile::binary;
  try {
    kind = providerFileKindOf(provider.path, providerHomeOf(_container));
  } catch (...) {
    // Without a home directory no path is the core's.
  }
  bool stored = false;
  try {
    auto looking = _container.read(providers::clashProvidersActionProvider.notifier())->storedProviderFor(provider);
    stored = (co_await std::move(looking)).has_value();
  } catch (...) {
    // Without the stored list the row offers what the core's provider allows.
  }
  if (!self || self->_refreshSequence != sequence) co_return;
  if (kind == _fileKind && stored == _storedRuleProvider) co_return;
  _fileKind = kind;
  _storedRuleProvider = stored;
  _state->refreshNow();
}

void ProviderItem::_rebuild() {
  if (!_bound) return;
  const bool updating = _state->watch(providers::isUpdatingProvider(_provider.updatingKey()));
  const bool tappable = !updating && _fileKind != detail::ProviderFile::binary;
  _item->setProvider(_provider, updating, tappable ? std::function<void()>([this] { _openViewer(); }) : nullptr);

  std::vector<brisel::PopupMenuItem> entries;
  if (!updating) {
    const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
    if (_fileKind == detail::ProviderFile::text)
      entries.push_back({.label = texts.edit(), .icon = brisel::glyphs::edit().get(), .onTap = [this] { _openEditor(); }});
    if (_fileKind == detail::ProviderFile::ruleSet)
      entries.push_back({.label = texts.preview(), .onTap = [this] { _openViewer(); }});
    entries.push_back({.label = texts.upload(), .onTap = [this] { _upload(); }});
    if (_provider.vehicleType == "HTTP" || _storedRuleProvider)
      entries.push_back({.label = texts.sync(), .icon = glyphs::refresh().get(), .onTap = [this] { _sync(); }});
    if (_provider.subscriptionInfo && _provider.subscriptionInfo->total > 0)
      entries.push_back(
          {.label = texts.subscriptionInfo(), .icon = glyphs::info().get(), .onTap = [this] { _handleShowSubscriptionInfo(); }});
  }
  _region->setEntries(std::move(entries));
  updateGeometry();
}

void ProviderItem::_openViewer() {
  if (!_provider.path || _provider.path->empty()) return;
  const QString path = QString::fromStdString(*_provider.path);
  container::ProviderContainer* container = &_container;
  EditorPage::Loader loader;
  if (_fileKind == detail::ProviderFile::ruleSet) {
    // Compiled rule sets are the core's to read.
    std::shared_ptr<core::CoreHandlerInterface> core = _container.read(providers::coreHandlerProvider);
    loader = [core, path, container]() -> QCoro::Task<EditorPage::Document> {
      const QString confined = requireConfinedProviderPath(path, providerHomeOf(*container));
      auto dumping = core->dumpRuleSet(confined.toStdString());
      const std::string text = co_await std::move(dumping);
      auto loading = codeloom::CodeLoomDocument::load(QString::fromStdString(text));
      co_return EditorPage::Document(co_await std::move(loading));
    };
  } else {
    loader = [path, container] { return openProviderDocument(path, providerHomeOf(*container)); };
  }
  pushEditorPage(this, _container,
                 {.title = QString::fromStdString(_provider.name),
                  .loader = std::move(loader),
                  .language = Language::yaml,
                  .titleEditable = false,
                  .schema = EditorSchema::provider});
}

void ProviderItem::_openEditor() {
  if (!_provider.path || _provider.path->empty()) return;
  const detail::EditProviderView view{.provider = _provider, .path = QString::fromStdString(*_provider.path)};
  pushEditorPage(this, _container, view.options(_container));
}

void ProviderItem::_upload() {
  QPointer<QWidget> self(this);
  container::ProviderContainer* container = &_container;
  Picker* picker = _picker;
  const models::ExternalProvider provider = _provider;
  runDetached([](QPointer<QWidget> self, container::ProviderContainer* container, std::function<bool()> standing,
                 Picker* picker, models::ExternalProvider provider) -> QCoro::Task<> {
    auto running = providers::globalState().safeRun<void>(
        [self, container, picker, provider]() -> QCoro::Task<> {
          auto picking = picker->pickerFile(self);
          const std::optional<PickedPath> picked = co_await std::move(picking);
          if (!picked) co_return;
          auto reading = readPickedFileBytes(picked->path);
          QByteArray bytes = co_await std::move(reading);
          auto loading = sideLoadProviderBytes(*container, provider, std::move(bytes));
          co_await std::move(loading);
        },
        {.silence = true});
    co_await std::move(running);
    if (!standing()) co_return;
    container->read(providers::proxiesActionProvider.notifier())->scheduleUpdateGroups();
  }(self, container, container->standing(), picker, provider));
}

void ProviderItem::_sync() {
  if (_provider.vehicleType != "HTTP" && !_storedRuleProvider) return;
  container::ProviderContainer* container = &_container;
  const models::ExternalProvider provider = _provider;
  runDetached([](container::ProviderContainer* container, std::function<bool()> standing,
                 models::ExternalProvider provider) -> QCoro::Task<> {
    auto running = providers::globalState().safeRun<void>(
        [container, provider]() -> QCoro::Task<> {
          auto updating = container->read(providers::proxiesActionProvider.notifier())->updateProvider(provider);
          co_await std::move(updating);
        },
        {.silence = false});
    co_await std::move(running);
    if (!standing()) co_return;
    container->read(providers::proxiesActionProvider.notifier())->scheduleUpdateGroups();
  }(container, container->standing(), provider));
}

void ProviderItem::_handleShowSubscriptionInfo() {
  if (!_provider.subscriptionInfo) return;
  runDetached(dialogs().showContentDialog(l10n::currentAppLocalizations().subscriptionInfo(),
                                          new SubscriptionInfoDetailView(*_provider.subscriptionInfo),
                                          Dialogs::contextOf(this)));
}

QSize ProviderItem::sizeHint() const { return _item->sizeHint(); }
int ProviderItem::heightForWidth(int width) const { return _item->heightForWidth(width); }
void ProviderItem::resizeEvent(QResizeEvent*) { _region->setGeometry(rect()); }

// ---- ExternalProvidersSliver ----

ExternalProvidersSliver::ExternalProvidersSliver(container::ProviderContainer& container, Picker* picker,
                                                 QWidget* parent)
    : QWidget(parent), _container(container), _picker(picker) {
  _rebuildHeader();
}

ExternalProvidersSliver::~ExternalProvidersSliver() { *_alive = false; }

void ExternalProvidersSliver::_rebuildHeader() {
  delete _header;
  std::function<void()> update;
  if (!_updatingAll) update = [this] { runDetached(_updateProviders()); };
  _header = new brisel::ListHeader(l10n::currentAppLocalizations().providers(),
                                   {{.glyph = glyphs::refresh(),
                                     .onPressed = std::move(update),
                                     .tooltip = l10n::currentAppLocalizations().update(),
                                     .busy = _updatingAll}},
                                   this);
  _header->show();
  _relayout();
}

void ExternalProvidersSliver::setProviders(List<models::ExternalProvider> providers) {
  _providers = std::move(providers);
  // Rows are kept by name, so that a reloaded provider keeps its row and its fades.
  std::map<std::string, ProviderItem*> previous;
  for (ProviderItem* item : _items) previous.emplace(item->provider().name, item);
  std::vector<ProviderItem*> items;
  for (const models::ExternalProvider& provider : _providers) {
    ProviderItem* item = nullptr;
    if (auto found = previous.find(provider.name); found != previous.end()) {
      item = found->second;
      previous.erase(found);
    } else {
      item = new ProviderItem(_container, _picker, this);
      item->show();
    }
    items.push_back(item);
  }
  for (auto& [name, item] : previous) delete item;
  _items = std::move(items);
  for (std::size_t i = 0; i < _items.size(); ++i) {
    _items[i]->setPosition(brisel::itemPositionOf(i, _items.size()));
    _items[i]->setProvider(_providers[i]);
  }
  _relayout();
}

QCoro::Task<> ExternalProvidersSliver::_updateProviders() {
  if (_updatingAll) co_return;
  std::shared_ptr<bool> alive = _alive;
  container::ProviderContainer* container = &_container;
  _updatingAll = true;
  _rebuildHeader();
  auto failures = std::make_shared<std::vector<models::UpdatingMessage>>();
  std::vector<QCoro::Task<>> running;
  for (const models::ExternalProvider& provider : _providers) {
    running.push_back([](container::ProviderContainer* container, models::ExternalProvider provider,
                         std::shared_ptr<std::vector<models::UpdatingMessage>> failures) -> QCoro::Task<> {
      try {
        auto updating = container->read(providers::proxiesActionProvider.notifier())->updateProvider(provider);
        co_await std::move(updating);
      } catch (...) {
        failures->push_back(
            {.label = provider.name,
             .message = common::localizedErrorText(std::current_exception(), providers::globalState().texts())});
      }
    }(container, provider, failures));
  }
  for (auto& task : running) co_await std::move(task);
  if (*alive) {
    _updatingAll = false;
    _rebuildHeader();
  }
  container->read(providers::proxiesActionProvider.notifier())->scheduleUpdateGroups();
  dialogs().showUpdateFailures(*failures);
}

QSize ExternalProvidersSliver::sizeHint() const { return {0, heightForWidth(width())}; }

int ExternalProvidersSliver::heightForWidth(int width) const {
  int height = _header ? _header->heightForWidth(width) : 0;
  for (const ProviderItem* item : _items) height += item->heightForWidth(width);
  return height;
}

void ExternalProvidersSliver::resizeEvent(QResizeEvent*) { _relayout(); }

bool ExternalProvidersSliver::event(QEvent* event) {
  // A row that changed its height asks for a new layout.
  if (event->type() == QEvent::LayoutRequest) _relayout();
  return QWidget::event(event);
}

void ExternalProvidersSliver::_relayout() {
  int y = 0;
  if (_header) {
    const int h = _header->heightForWidth(width());
    _header->setGeometry(0, y, width(), h);
    y += h;
  }
  for (ProviderItem* item : _items) {
    const int h = item->heightForWidth(width());
    item->setGeometry(0, y, width(), h);
    y += h;
  }
  updateGeometry();
}

}  // namespace korvel::screens
