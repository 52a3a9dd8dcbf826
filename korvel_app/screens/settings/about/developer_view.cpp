#include "korvel_app/screens/settings/about/developer_view.h"

#include <QPointer>
#include <QVBoxLayout>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "brisel_ui/overlays/banner.h"
#include "korvel_app/common/print.h"
#include "korvel_app/common/update.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/common.h"
#include "korvel_app/models/config.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/store.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/settings/about/update_entry.h"
#include "platform/async/detach.h"
#include "platform/base/describe_error.h"
#include "platform/container/container.h"
#include "platform/container/widget_watcher.h"
#include "platform/records/enums.h"

namespace korvel::screens {

namespace {

struct DeveloperStyle {
  double sides = 16;
  double bottomExtra = 16;
  int minLength = 20;
  int extraLength = 180;
  std::uint32_t firstIdeograph = 0x4E00;
  std::uint32_t lastIdeograph = 0x9FA5;
};
constexpr DeveloperStyle kDeveloper;

constexpr std::string_view kDeveloperAlphanumerics = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

const l10n::AppLocalizations& developerTexts() { return l10n::currentAppLocalizations(); }

providers::GlobalState& developerStateOf(container::ProviderContainer& container) {
  const auto environment = container.read(providers::actionEnvironmentProvider);
  return environment && environment->state ? *environment->state : providers::globalState();
}

// Development builds only; a page over a state the start-up never set offers nothing.
bool developerCrashTestShown(container::ProviderContainer& container) {
  try {
    return detail::crashTestAllowed(developerStateOf(container).appEnv());
  } catch (const std::logic_error&) {
    return false;
  }
}

void showTestMessages() {
  for (const brisel::BannerLevel level : records::enumValues<brisel::BannerLevel>()) {
    brisel::showBanner(QString::fromStdString(std::string(records::enumName(level))) + QStringLiteral(": ") + developerTexts().messageTestTip(),
                       level);
  }
}

QCoro::Task<> crashCore(container::ProviderContainer& container, QPointer<QWidget> from) {
  auto asking = dialogs().showConfirm(developerTexts().confirmForceCrashCore(), {.destructive = true},
                                      from ? Dialogs::contextOf(from) : nullptr);
  const std::optional<bool> confirmed = co_await std::move(asking);
  if (confirmed != true || !from) co_return;
  try {
    auto crashing = container.read(providers::coreHandlerProvider)->crash();
    co_await std::move(crashing);
  } catch (...) {
    // The core is meant to fail here; whatever the call answers is of no use.
  }
}

QCoro::Task<> clearAllData(container::ProviderContainer& container, QPointer<QWidget> from) {
  const auto& texts = developerTexts();
  auto asking = dialogs().showConfirm(texts.confirmClearAllData(), {.confirmText = texts.clearData(), .destructive = true},
                                      from ? Dialogs::contextOf(from) : nullptr);
  const std::optional<bool> confirmed = co_await std::move(asking);
  if (confirmed != true || !from) co_return;
  auto clearing = container.read(providers::storeActionProvider.notifier())->clearData();
  co_await std::move(clearing);
}

QCoro::Task<> pruneFiles(container::ProviderContainer& container) {
  auto store = container.read(providers::storeActionProvider.notifier());
  auto pruning = developerStateOf(container).safeRun<void>([store] { return store->pruneCache(); });
  co_await std::move(pruning);
}

}  // namespace

namespace detail {

QString randomLogText(std::mt19937& random) {
  std::uniform_int_distribution<int> length(0, kDeveloper.extraLength);
  std::bernoulli_distribution ideograph(0.5);
  std::uniform_int_distribution<std::size_t> alphanumeric(0, kDeveloperAlphanumerics.size() - 1);
  std::uniform_int_distribution<std::uint32_t> cjk(kDeveloper.firstIdeograph, kDeveloper.lastIdeograph);
  const int count = kDeveloper.minLength + length(random);
  std::u32string text;
  text.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i)
    text.push_back(ideograph(random) ? char32_t(cjk(random)) : char32_t(kDeveloperAlphanumerics[alphanumeric(random)]));
  return QString::fromStdU32String(text);
}

void addTestLogs(container::ProviderContainer& container, std::mt19937& random) {
  auto logs = container.read(providers::logsProvider.notifier());
  for (int i = 0; i < kTestLogCount; ++i) {
    logs->add(models::Log::now("[" + std::to_string(i) + "]" + randomLogText(random).toStdString(), models::LogLevel::info));
  }
}

bool crashTestAllowed(const std::string& appEnv) { return appEnv == "dev"; }

}  // namespace detail

DeveloperView::DeveloperView(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _switchSection(new ListSectionRow), _optionsSection(new ListSectionRow) {
  auto* column = new ListColumn;
  column->addChild(_switchSection);
  column->addChild(_optionsSection);
  auto* list = new ScrolledListColumn(column, [](brisel::ScopeWatcher& watcher) {
    return QMarginsF(kDeveloper.sides, topInsetInsidePaddingOf(watcher), kDeveloper.sides,
                     bottomInsetOf(watcher) + kDeveloper.bottomExtra);
  });
  _scaffold = new Scaffold(list, {.title = developerTexts().developerMode()});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_scaffold);

  const auto& texts = developerTexts();
  QPointer<QWidget> self(this);
  std::vector<QWidget*> options{
      new ListItem(ItemView(texts.messageTest()), {.onTap = &showTestMessages}),
      new ListItem(ItemView(texts.logsTest()), {.onTap = [&container] {
                     std::mt19937 random{std::random_device{}()};
                     detail::addTestLogs(container, random);
                   }})};
  if (developerCrashTestShown(container)) {
    options.push_back(new ListItem(ItemView(texts.crashTest()),
                                   {.onTap = [&container, self] { async::detach(crashCore(container, self)); }}));
  }
  if (common::resolveSelfUpdateSuffix && common::resolveSelfUpdateSuffix()) {
    options.push_back(new ListItem(ItemView(texts.updateDownloadTest()), {.onTap = [&container] {
                                     async::detach(detail::startUpdateDownloadTest(container));
                                   }}));
  }
  options.push_back(new ListItem(ItemView(texts.clearData()),
                                 {.onTap = [&container, self] { async::detach(clearAllData(container, self)); }}));
  options.push_back(new ListItem(ItemView(texts.pruneCache()),
                                 {.onTap = [&container] { async::detach(pruneFiles(container)); }}));
  _optionsSection->setSection(buildListSection(std::move(options), {.title = texts.options()}));

  _watcher = new container::WidgetWatcher(this, container, [this, &container] {
    const bool on = _watcher->watch(
        providers::appSettingProvider.select([](const models::AppSettingProps& settings) { return settings.developerMode; }));
    _switchSection->setSection(buildListSection({ListItem::toggle(
        ItemView(developerTexts().developerMode()), on, [&container](bool value) {
          container.read(providers::appSettingProvider.notifier())->updateState([value](models::AppSettingProps settings) {
            settings.developerMode = value;
            return settings;
          });
        })}));
  });
  _watcher->refreshNow();
}

DeveloperView::~DeveloperView() = default;

}  // namespace korvel::screens
