// The real Vornix with a new user at the keyboard and mouse: every step is a click or a key
// on the window's own widgets, as QTest sends them. Run by the day-one test, one phase a run:
//   KORVEL_DAY_ONE_PHASE=import: adds the link of KORVEL_DAY_ONE_URL, starts the proxy and picks
//     a proxy, then writes what it picked to KORVEL_DAY_ONE_RESULT and quits;
//   KORVEL_DAY_ONE_PHASE=restart: checks that the profile and the pick written by the first
//     phase are still there, and quits;
//   KORVEL_DAY_ONE_PHASE=link: the program was started with a link: answers its question yes
//     and waits for the profile of KORVEL_DAY_ONE_URL.
// The result file holds {"ok": true, …} or {"ok": false, "failure": text}.

#include <QApplication>
#include <QFile>
#include <QSaveFile>
#include <QTest>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/navigation/navigation_sidebar.h"
#include "brisel_ui/overlays/alert_dialog.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/popup_anchor.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/text/text_field.h"
#include "host/runner.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/system.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/form/named_url_form.h"
#include "korvel_app/screens/dashboard/start_toggle.h"
#include "korvel_app/screens/home/app_sidebar.h"
#include "korvel_app/screens/home/home_page.h"
#include "korvel_app/screens/profiles/add_profile_menu.h"
#include "korvel_app/screens/profiles/profiles_view.h"
#include "korvel_app/screens/proxies/group_header.h"
#include "korvel_app/screens/proxies/proxies_view.h"
#include "korvel_app/screens/proxies/proxy_card.h"
#include "platform/async/detach.h"
#include "platform/testsupport/event_loop.h"

namespace {

using Json = nlohmann::json;
using namespace korvel;
using namespace std::chrono_literals;

// Waiting for the application: generous, never a measure.
constexpr auto kPatience = 60s;

struct StepFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void waitUntil(const std::function<bool()>& done, const std::string& what) {
  if (!korvel::testing::processEventsUntil(done, kPatience)) throw StepFailed("still waiting for " + what);
}

container::ProviderContainer& appContainer() { return providers::globalState().container(); }

// Every widget of type T in the application's windows that is shown.
template <class T>
std::vector<T*> shown() {
  std::vector<T*> found;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* widget = dynamic_cast<T*>(top); widget && widget->isVisible()) found.push_back(widget);
    for (QWidget* child : top->findChildren<QWidget*>())
      if (auto* widget = dynamic_cast<T*>(child); widget && widget->isVisible()) found.push_back(widget);
  }
  return found;
}

// The first widget of type T under `root` (the kit's widgets have no meta-object of their own,
// so findChild cannot tell them apart).
template <class T>
T* findIn(QWidget* root) {
  for (QWidget* child : root->findChildren<QWidget*>())
    if (auto* widget = dynamic_cast<T*>(child)) return widget;
  return nullptr;
}

template <class T>
T* waitForShown(const std::string& what) {
  T* found = nullptr;
  waitUntil(
      [&] {
        const auto all = shown<T>();
        found = all.empty() ? nullptr : all.front();
        return found != nullptr;
      },
      what);
  return found;
}

void click(QWidget* widget, QPoint at) {
  QTest::mouseMove(widget, at);
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}
void click(QWidget* widget) { click(widget, widget->rect().center()); }

// The sidebar's destination of that title.
void openPage(const QString& title) {
  auto* home = waitForShown<screens::HomePage>("the home page");
  brisel::SidebarPane* pane = home->sidebarContainer()->sidebar()->pane();
  int index = -1;
  waitUntil(
      [&] {
        const auto& destinations = pane->destinations();
        for (std::size_t i = 0; i < destinations.size(); ++i)
          if (destinations[i].label == title) index = int(i);
        return index >= 0;
      },
      "the sidebar's entry " + title.toStdString());
  click(pane->regionAt(index));
}

std::vector<std::string> coreCalls() {
  QFile file(qEnvironmentVariable("KORVEL_CORE_CALL_LOG"));
  std::vector<std::string> calls;
  if (!file.open(QIODevice::ReadOnly)) return calls;
  for (const QByteArray& line : file.readAll().split('\n'))
    if (!line.isEmpty()) calls.push_back(Json::parse(line.toStdString(), nullptr, false).value("method", ""));
  return calls;
}
bool coreWasCalled(const std::string& method) {
  const auto calls = coreCalls();
  return std::find(calls.begin(), calls.end(), method) != calls.end();
}

void waitForTheStart() {
  waitUntil(
      [] {
        if (!providers::globalState().bootstrapped()) return false;
        return appContainer().read(providers::coreStatusProvider) == models::CoreStatus::connected;
      },
      "the start and the core's connection");
}

// Adds the link through the empty profiles page: its add button, the menu's "Link", the form.
Json importLink(const QString& url) {
  openPage(QStringLiteral("Profiles"));
  auto* view = waitForShown<screens::ProfilesView>("the profiles page");
  screens::AddProfileMenu* menu = nullptr;
  waitUntil([&] { return (menu = view->emptyAddMenu()) != nullptr && menu->isVisible(); }, "the empty state's add button");
  click(menu->anchor()->view());
  waitUntil([&] { return menu->anchor()->popup() != nullptr; }, "the add menu");
  brisel::PopupMenu* popup = nullptr;
  waitUntil([&] { return (popup = dynamic_cast<brisel::PopupMenu*>(menu->anchor()->popup()->content())) != nullptr; },
            "its entries");
  // Grown out of its anchor, the menu has the keyboard: Down past "QR code" and "File" onto
  // "Link", Return picks it.
  waitUntil([&] { return !popup->platter(); }, "the add menu to open");
  for (int step = 0; step < 3; ++step) QTest::keyClick(popup, Qt::Key_Down);
  QTest::keyClick(popup, Qt::Key_Return);
  auto* form = waitForShown<screens::form::NamedUrlForm>("the link form");
  QWidget* field = form->urlField()->input();
  click(field);
  QTest::keyClicks(field, url);
  form->submit();
  waitUntil(
      [] {
        const auto profiles = appContainer().read(providers::profilesProvider);
        const auto current = appContainer().read(providers::currentProfileIdProvider);
        return profiles.size() == 1 && current == profiles.front().id;
      },
      "the imported profile to become current");
  const models::Profile profile = appContainer().read(providers::profilesProvider).front();
  return {{"profileId", profile.id}, {"label", profile.label}};
}

void startTheProxy() {
  openPage(QStringLiteral("Dashboard"));
  auto* toggle = waitForShown<screens::detail::StartToggle>("the start toggle");
  click(toggle->pressRegion());
  waitUntil([] { return appContainer().read(providers::isStartProvider) && coreWasCalled("config.setup"); },
            "the proxy to run on the applied profile");
}

// The first selector group unfolded by a click on its header, then a click on one of its
// cards that is not its current choice.
Json pickAProxy() {
  openPage(QStringLiteral("Proxies"));
  waitForShown<screens::ProxiesView>("the proxies page");
  screens::proxies::ListHeader* header = nullptr;
  waitUntil(
      [&] {
        for (screens::proxies::ListHeader* candidate : shown<screens::proxies::ListHeader>())
          if (candidate->group().type == models::GroupType::Selector) {
            header = candidate;
            return true;
          }
        return false;
      },
      "the header of a selector group");
  const std::string group = header->group().name;
  if (!header->headerState().unfolded) click(header->card());
  screens::proxies::ProxyCard* pick = nullptr;
  waitUntil(
      [&] {
        for (screens::proxies::ProxyCard* card : shown<screens::proxies::ProxyCard>())
          if (card->data().groupName == group && !card->isSelected() &&
              card->visibleRegion().boundingRect().contains(card->rect().center())) {
            pick = card;
            return true;
          }
        return false;
      },
      "a card of " + group + " that is not its choice");
  const std::string proxy = pick->data().proxy.name;
  click(pick->card());
  waitUntil(
      [&] {
        const auto selected = appContainer().read(providers::selectedMapProvider);
        const std::string* now = selected.find(group);
        return now && *now == proxy && coreWasCalled("proxy.select");
      },
      "the pick of " + proxy + " in " + group);
  return {{"group", group}, {"proxy", proxy}};
}

Json runImport() {
  waitForTheStart();
  Json result = importLink(qEnvironmentVariable("KORVEL_DAY_ONE_URL"));
  startTheProxy();
  result.update(pickAProxy());
  return result;
}

Json runRestart() {
  waitForTheStart();
  QFile file(qEnvironmentVariable("KORVEL_DAY_ONE_RESULT"));
  if (!file.open(QIODevice::ReadOnly)) throw StepFailed("no result of the first phase");
  const Json first = Json::parse(file.readAll().toStdString(), nullptr, false);
  file.close();
  if (!first.is_object() || !first.value("ok", false) || !first.contains("profileId") || !first.contains("group"))
    throw StepFailed("the first phase did not finish");
  waitUntil([&] { return appContainer().read(providers::currentProfileIdProvider) == first["profileId"].get<std::int64_t>(); },
            "the imported profile to be current again");
  const std::string group = first["group"], proxy = first["proxy"];
  waitUntil(
      [&] {
        const auto selected = appContainer().read(providers::selectedMapProvider);
        const std::string* found = selected.find(group);
        return found && *found == proxy;
      },
      "the pick of " + group + " to be kept");
  return {{"profileId", first["profileId"]}, {"group", group}, {"proxy", proxy}};
}

// The question that the start's link asks, answered with its last button (the confirming one).
Json runLink() {
  waitForTheStart();
  auto* dialog = waitForShown<brisel::AlertDialog>("the question of the link");
  const brisel::SelectableText* text = findIn<brisel::SelectableText>(dialog);
  // Read before the answer: the dialog goes with it.
  const std::string question = text ? text->text().toStdString() : "";
  brisel::TextButton* confirm = nullptr;
  for (QWidget* child : dialog->findChildren<QWidget*>())
    if (auto* button = dynamic_cast<brisel::TextButton*>(child)) confirm = button;
  if (!confirm) throw StepFailed("the question has no button");
  const std::string answered = confirm->text().toStdString();
  click(confirm);
  const std::string url = qEnvironmentVariable("KORVEL_DAY_ONE_URL").toStdString();
  waitUntil(
      [&] {
        const auto profiles = appContainer().read(providers::profilesProvider);
        return profiles.size() == 1 && profiles.front().url == url;
      },
      "the profile of the link");
  return {{"question", question}, {"answered", answered}};
}

void writeResult(const Json& result) {
  QSaveFile file(qEnvironmentVariable("KORVEL_DAY_ONE_RESULT"));
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(QByteArray::fromStdString(result.dump()));
  file.commit();
}

void drive() {
  const QString phase = qEnvironmentVariable("KORVEL_DAY_ONE_PHASE");
  Json result;
  try {
    result = phase == QLatin1String("import") ? runImport()
             : phase == QLatin1String("link") ? runLink()
                                              : runRestart();
    result["ok"] = true;
  } catch (const std::exception& error) {
    result = {{"ok", false}, {"failure", error.what()}};
  }
  writeResult(result);
  // Ends as a user's quit does: the exit handler, then the process.
  auto system = appContainer().read(providers::systemActionProvider.notifier());
  async::detach(system->handleExit());
}

}  // namespace

int main(int argc, char** argv) {
  return vornix::run(argc, argv, [] { drive(); });
}
