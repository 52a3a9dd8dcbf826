// The real Vornix with a new user at the keyboard and mouse: every step is a click or a key
// on the window's own widgets, as QTest sends them. Run by the day-one test, one phase a run:
//   KORVEL_DAY_ONE_PHASE=import: adds the link of KORVEL_DAY_ONE_URL, starts the proxy and picks
//     a proxy, then writes what it picked to KORVEL_DAY_ONE_RESULT and quits;
//   KORVEL_DAY_ONE_PHASE=restart: checks that the profile and the pick written by the first
//     phase are still there, and quits;
//   KORVEL_DAY_ONE_PHASE=link: the program was started with a link: answers its question yes
//     and waits for the profile of KORVEL_DAY_ONE_URL.
//   KORVEL_DAY_ONE_PHASE=language: adds the link, visits the pages, opens the theme sheet and,
//     with it open, switches the language on the settings' row to Chinese and back; after each
//     switch no text of the other language may be left on screen or in the tray's menu, nor in
//     the banners still waiting, nor in the rows of a menu left open through the switch back;
//     the dashboard's Allow LAN subtitle and mode title, which the banners hold too, are read
//     apart; then the theme page, opened from Tools, through a switch and back.
// The result file holds {"ok": true, …} or {"ok": false, "failure": text}.

#include <QApplication>
#include <QFile>
#include <QSaveFile>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <QPointer>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/segmented_control.h"
#include "brisel_ui/lists/collapsible_header.h"
#include "brisel_ui/lists/collapsible_section.h"
#include "brisel_ui/lists/table_layout.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/navigation/navigation_sidebar.h"
#include "brisel_ui/overlays/alert_dialog.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/popup_anchor.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/text/text_field.h"
#include "host/runner.h"
#include "host/tests/driver_steps.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/system.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/l10n/intl/messages_all.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/popup_value_text.h"
#include "korvel_app/screens/components/record/record_table.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/form/named_url_form.h"
#include "korvel_app/screens/dashboard/start_toggle.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_rows.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_segments.h"
#include "korvel_app/screens/dashboard/widgets/outbound_mode_card.h"
#include "korvel_app/screens/dashboard/widgets/takeover_cards.h"
#include "korvel_app/screens/home/app_sidebar.h"
#include "korvel_app/screens/home/home_page.h"
#include "korvel_app/screens/profiles/add_profile_menu.h"
#include "korvel_app/screens/profiles/profiles_view.h"
#include "korvel_app/screens/proxies/group_header.h"
#include "korvel_app/screens/proxies/proxies_view.h"
#include "korvel_app/screens/proxies/proxy_card.h"
#include "korvel_app/screens/settings/look/locale_item.h"
#include "korvel_app/screens/settings/look/theme_view.h"
#include "korvel_app/screens/settings/tools/tools_view.h"
#include "platform/async/detach.h"
#include "platform/channels/method_channel.h"
#include "platform/testsupport/event_loop.h"

namespace {

using Json = nlohmann::json;
using namespace korvel;
using namespace std::chrono_literals;
using namespace vornix::driver;

// The sidebar's destination of that page.
void openPageOf(models::PageLabel label) {
  auto* home = waitForShown<screens::HomePage>("the home page");
  int index = -1;
  waitUntil(
      [&] {
        int at = 0;
        for (const models::NavigationItem& item : appContainer().read(providers::navigationStateProvider).navigationItems) {
          if (item.label == label) index = at;
          ++at;
        }
        return index >= 0;
      },
      "the sidebar's entry of " + std::string(records::enumName(label)));
  click(home->sidebarContainer()->sidebar()->pane()->regionAt(index));
  waitUntil([&] { return home->shownLabel() == label; }, "the page " + std::string(records::enumName(label)));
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

// The link form, opened from the empty profiles page: its add button, the menu's "Link".
screens::form::NamedUrlForm* openLinkForm() {
  openPageOf(models::PageLabel::profiles);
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
  return waitForShown<screens::form::NamedUrlForm>("the link form");
}

// Adds the link through the form.
Json importLink(const QString& url) {
  auto* form = openLinkForm();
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
  openPageOf(models::PageLabel::dashboard);
  auto* toggle = waitForShown<screens::detail::StartToggle>("the start toggle");
  click(toggle->pressRegion());
  waitUntil([] { return appContainer().read(providers::isStartProvider) && coreWasCalled("config.setup"); },
            "the proxy to run on the applied profile");
}

// The first selector group unfolded by a click on its header, then a click on one of its
// cards that is not its current choice.
Json pickAProxy() {
  openPageOf(models::PageLabel::proxies);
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

// ---- the language, switched in place ----


// The texts of a menu's entries, at every level.
void addMenuTexts(const std::vector<brisel::PopupMenuItem>& entries, std::vector<QString>& texts) {
  for (const brisel::PopupMenuItem& entry : entries) {
    texts.push_back(entry.label);
    if (entry.subtitle) texts.push_back(*entry.subtitle);
    if (entry.section && entry.section->title) texts.push_back(*entry.section->title);
    addMenuTexts(entry.children, texts);
  }
}

// Every text a user can read in the windows shown: what the text widgets of the kit and of
// the pages hold, and the names, descriptions and tips they give assistive technology; the
// rows of open menus, and the banners shown and waiting.
std::vector<QString> shownTexts() {
  std::vector<QString> texts;
  const auto add = [&texts](const QString& text) {
    if (!text.isEmpty()) texts.push_back(text);
  };
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* widget : widgets) {
      if (!widget->isVisible()) continue;
      add(widget->accessibleName());
      add(widget->accessibleDescription());
      add(widget->toolTip());
      if (auto* text = dynamic_cast<brisel::StyledText*>(widget)) add(text->text());
      if (auto* text = dynamic_cast<screens::EmojiText*>(widget)) add(text->text());
      if (auto* text = dynamic_cast<screens::PopupValueText*>(widget)) add(text->text());
      if (auto* text = dynamic_cast<screens::DashboardFitText*>(widget)) add(text->text());
      if (auto* cell = dynamic_cast<screens::RecordHeaderCell*>(widget)) add(cell->label());
      if (auto* text = dynamic_cast<brisel::TooltipLabel*>(widget)) add(text->text());
      if (auto* text = dynamic_cast<brisel::TableCellText*>(widget)) add(text->text());
      if (auto* header = dynamic_cast<brisel::InfoHeader*>(widget)) add(header->info().title);
      if (auto* control = dynamic_cast<brisel::SegmentedControl*>(widget))
        for (const brisel::SegmentedControl::Segment& segment : control->segments()) add(segment.label);
      if (auto* groups = dynamic_cast<brisel::CollapsibleGroups*>(widget))
        for (const brisel::CollapsibleGroup& group : groups->groups()) add(group.title);
      if (auto* segment = dynamic_cast<screens::DashboardConnectedButton*>(widget)) add(segment->semanticLabel());
      if (auto* menu = dynamic_cast<brisel::PopupMenu*>(widget)) addMenuTexts(menu->state().entries(), texts);
      if (auto* host = dynamic_cast<brisel::BannerHost*>(widget)) {
        for (const brisel::BannerEntry& entry : *host->queue().entries()) add(entry.message.text);
        for (const brisel::BannerMessage& message : host->queue().queue()) add(message.text);
      }
      if (auto* button = dynamic_cast<brisel::StyledButton*>(widget)) add(button->text());
      if (auto* bar = dynamic_cast<brisel::AppBar*>(widget)) add(bar->title());
      if (auto* header = dynamic_cast<brisel::CollapsibleHeader*>(widget)) add(header->shownTitle());
      if (auto* pane = dynamic_cast<brisel::SidebarPane*>(widget))
        for (const brisel::SidebarDestination& destination : pane->destinations()) add(destination.label);
    }
  }
  return texts;
}

bool hasHan(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x3400 && c.unicode() <= 0x9FFF; });
}

// The English texts of the catalogue that read otherwise in Chinese.
const std::set<QString>& englishOnlyTexts() {
  static const std::set<QString> texts = [] {
    std::set<QString> out;
    const l10n::MessageTable* chinese = l10n::exactLocaleTable("zh_CN");
    const l10n::MessageTable& english = l10n::englishTable();
    for (std::size_t i = 0; chinese && i < english.messages.size(); ++i) {
      const auto& message = english.messages[i];
      const l10n::Message* other = chinese->find(l10n::MessageKey(i));
      if (message && message->isFixed() && other && other->fixed != message->fixed) out.insert(message->fixed);
    }
    return out;
  }();
  return texts;
}

// Texts of the other language among `texts`: Chinese ones after a switch to English, English
// catalogue texts after a switch to Chinese.
std::vector<std::string> leftovers(const std::vector<QString>& texts, bool nowChinese) {
  std::vector<std::string> found;
  for (const QString& text : texts) {
    const bool old = nowChinese ? englishOnlyTexts().contains(text) : hasHan(text);
    if (old && std::find(found.begin(), found.end(), text.toStdString()) == found.end())
      found.push_back(text.toStdString());
  }
  return found;
}

// The labels of the tray menus that the application hands the host, the last one first: this
// driver answers the host's end of the channel (a test display has no tray).
struct TrayMenus {
  std::vector<std::vector<std::string>> shown;

  void listen() {
    channels::MethodChannel(channels::Messenger::process(), "tray", channels::Side::host)
        .setMethodCallHandler([this](const channels::MethodCall& call, channels::MethodResult result) {
          if (call.method == "show" && call.arguments.is_object() && call.arguments.contains("menu")) {
            std::vector<std::string> labels;
            collect(call.arguments["menu"], labels);
            shown.insert(shown.begin(), std::move(labels));
          }
          result.success(true);
        });
  }
  static void collect(const channels::Value& items, std::vector<std::string>& labels) {
    if (!items.is_array()) return;
    for (const channels::Value& item : items) {
      if (!item.is_object()) continue;
      if (item.contains("label") && item["label"].is_string()) labels.push_back(item["label"].get<std::string>());
      if (item.contains("items")) collect(item["items"], labels);
    }
  }
};

// Opens the language row's menu; the row is clicked as it lies under the open sheet.
brisel::PopupMenu* openLanguageMenu() {
  openPageOf(models::PageLabel::tools);
  auto* item = waitForShown<screens::detail::LocaleItem>("the language row");
  const std::vector<QWidget*> titles = [&] {
    std::vector<QWidget*> found;
    for (QWidget* child : item->row()->findChildren<QWidget*>())
      if (dynamic_cast<screens::EmojiText*>(child)) found.push_back(child);
    return found;
  }();
  if (titles.empty()) throw StepFailed("the language row has no title");
  click(titles.front());
  brisel::PopupMenu* menu = nullptr;
  waitUntil(
      [&] {
        brisel::AnchoredPopup* popup = item->row()->optionsAnchor()->popup();
        menu = popup ? dynamic_cast<brisel::PopupMenu*>(popup->content()) : nullptr;
        return menu && !menu->platter();
      },
      "the language menu");
  return menu;
}

// Picks entry `index` of the language row's menu.
void pickLanguage(int index) {
  brisel::PopupMenu* menu = openLanguageMenu();
  const std::optional<QRectF> at = menu->rowRect(0, index);
  if (!at) throw StepFailed("the language menu has no entry " + std::to_string(index));
  click(menu, at->center().toPoint());
}

// The text of the first shown widget of type T under `root` that holds it.
template <class T>
QString shownTextIn(QWidget* root) {
  for (QWidget* child : root->findChildren<QWidget*>())
    if (auto* text = dynamic_cast<T*>(child); text && text->isVisible()) return text->text();
  return {};
}

// The dashboard's texts that the banners hold too, each read where the dashboard shows it:
// those that do not read as the current catalogue's, with what they show.
Json dashboardTextsLeft() {
  const auto& texts = l10n::currentAppLocalizations();
  Json left = Json::object();
  const auto expect = [&](const char* what, const QString& shown, const QString& wanted) {
    if (shown != wanted) left[what] = shown.toStdString();
  };
  auto* lan = waitForShown<screens::IntranetIpCard>("the intranet address card");
  waitUntil([&] { return lan->switchRow() != nullptr; }, "the Allow LAN row");
  expect("allowLanSubtitle", shownTextIn<screens::DashboardFitText>(lan->switchRow()), texts.disabled());
  // The wide dashboard shows the mode as a bar, the narrow one as a card.
  const auto bars = shown<screens::OutboundModeBar>();
  const auto cards = shown<screens::OutboundModeCard>();
  if (!bars.empty())
    expect("outboundModeTitle", bars.front()->label()->text(), texts.outboundMode());
  else if (!cards.empty())
    expect("outboundModeTitle", shownTextIn<brisel::StyledText>(findIn<screens::DashboardCardHeader>(cards.front())),
           texts.outboundMode());
  else
    left["outboundModeTitle"] = "not shown";
  return left;
}

// After a switch: the pages one by one, and the tray, hold nothing of the other language.
Json checkLanguage(const TrayMenus& tray, bool nowChinese, const std::vector<models::PageLabel>& pages) {
  const std::string table = nowChinese ? "zh_CN" : "en";
  waitUntil([&] { return l10n::currentTableName() == table; }, "the texts of " + table);
  Json found = Json::object();
  for (models::PageLabel page : pages) {
    openPageOf(page);
    // The refreshes that showing the page scheduled have run.
    for (int round = 0; round < 3; ++round) QCoreApplication::sendPostedEvents();
    const auto left = leftovers(shownTexts(), nowChinese);
    if (!left.empty()) found[std::string(records::enumName(page))] = left;
    if (page == models::PageLabel::dashboard)
      if (Json texts = dashboardTextsLeft(); !texts.empty()) found["dashboardTexts"] = texts;
  }
  const QString show = l10n::currentAppLocalizations().show();
  waitUntil(
      [&] {
        if (tray.shown.empty()) return false;
        const auto& labels = tray.shown.front();
        return std::find(labels.begin(), labels.end(), show.toStdString()) != labels.end();
      },
      "a tray menu in " + table);
  std::vector<QString> labels;
  for (const std::string& label : tray.shown.front()) labels.push_back(QString::fromStdString(label));
  if (const auto left = leftovers(labels, nowChinese); !left.empty()) found["tray"] = left;
  return found;
}

// Switches the language as the language row does, for a page that covers the row.
void chooseLanguage(const std::string& locale) {
  appContainer().read(providers::appSettingProvider.notifier())->updateState([&](models::AppSettingProps props) {
    props.locale = locale;
    return props;
  });
  const std::string table = locale == "en" ? "en" : locale;
  waitUntil([&] { return l10n::currentTableName() == table; }, "the texts of " + table);
  for (int round = 0; round < 3; ++round) QCoreApplication::sendPostedEvents();
}

// The theme page, opened by a click on its row under Tools.
void openThemePage() {
  openPageOf(models::PageLabel::tools);
  auto* tools = waitForShown<screens::ToolsView>("the tools page");
  const QString title = l10n::currentAppLocalizations().theme();
  QWidget* row = nullptr;
  for (QWidget* child : tools->findChildren<QWidget*>())
    if (auto* text = dynamic_cast<screens::EmojiText*>(child); text && text->isVisible() && text->text() == title)
      row = text;
  if (!row) throw StepFailed("the tools page has no theme row");
  click(row);
  waitForShown<screens::ThemeView>("the theme page");
}

Json runLanguage() {
  waitForTheStart();
  // The walk starts from English, as for a user who picked it, whatever the system speaks.
  chooseLanguage("en");
  // The handler stays installed until the process ends.
  static TrayMenus tray;
  tray.listen();
  // The link form's sheet, half filled in, stays open through both switches.
  const QPointer<screens::form::NamedUrlForm> form = openLinkForm();
  const QString url = qEnvironmentVariable("KORVEL_DAY_ONE_URL");
  click(form->urlField()->input());
  QTest::keyClicks(form->urlField()->input(), url);
  const std::vector<models::PageLabel> pages{models::PageLabel::dashboard, models::PageLabel::requests,
                                             models::PageLabel::tools, models::PageLabel::profiles};
  for (models::PageLabel page : pages) openPageOf(page);
  const auto formKept = [&](const char* when) {
    if (!form || !form->isVisible()) throw StepFailed(std::string("the link form closed ") + when);
    if (form->urlField()->text() != url) throw StepFailed(std::string("the link form lost its text ") + when);
  };

  // Banners of catalogue texts: as many as are shown at once, and one waiting behind them
  // (errors stay longest, so that they are still there for the walks).
  const auto& texts = l10n::currentAppLocalizations();
  for (const QString& text : {texts.copySuccess(), texts.noNetwork(), texts.disabled(), texts.outboundMode()})
    brisel::showBanner(text, brisel::BannerLevel::error);
  // And one of the application's own, which reaches the banners as a finished sentence.
  providers::globalState().showErrorBanner(
      common::Sentence{"coreStoppedRestarting", {}, "The core stopped unexpectedly and is being started again"});
  const auto queued = [] {
    for (brisel::BannerHost* host : shown<brisel::BannerHost>())
      if (!host->queue().queue().empty()) return true;
    return false;
  };
  waitUntil(queued, "a banner waiting");

  pickLanguage(7);
  Json result{{"chinese", checkLanguage(tray, true, pages)}};
  formKept("on the switch");
  // The switch back comes with the language menu open (its "Default" row a catalogue text), as
  // no click reaches the row through an open menu: the setting changes as the row changes it.
  brisel::PopupMenu* menu = openLanguageMenu();
  appContainer().read(providers::appSettingProvider.notifier())->updateState([](models::AppSettingProps props) {
    props.locale = "en";
    return props;
  });
  waitUntil([] { return l10n::currentTableName() == "en"; }, "the texts of en");
  std::vector<QString> menuTexts;
  addMenuTexts(menu->state().entries(), menuTexts);
  // Each language is named in its own words, whatever the language shown.
  std::erase_if(menuTexts, [](const QString& text) {
    return std::any_of(screens::localeChoices().begin(), screens::localeChoices().end(), [&](const auto& choice) {
      return choice.text && text == screens::localeLabel(*choice.text);
    });
  });
  if (const auto left = leftovers(menuTexts, false); !left.empty()) result["menu"] = left;
  QTest::keyClick(menu, Qt::Key_Escape);
  result["english"] = checkLanguage(tray, false, pages);
  formKept("on the switch back");

  // A page pushed under Tools follows too, through a switch and back.
  openThemePage();
  chooseLanguage("zh_CN");
  if (const auto left = leftovers(shownTexts(), true); !left.empty()) result["themeChinese"] = left;
  chooseLanguage("en");
  if (const auto left = leftovers(shownTexts(), false); !left.empty()) result["themeEnglish"] = left;
  return result;
}

// The fixed texts of table `ours` that table `theirs` words otherwise.
std::set<QString> textsOnlyIn(const l10n::MessageTable& ours, const l10n::MessageTable& theirs) {
  std::set<QString> out;
  for (std::size_t i = 0; i < ours.messages.size(); ++i) {
    const auto& message = ours.messages[i];
    const l10n::Message* other = theirs.find(l10n::MessageKey(i));
    if (message && message->isFixed() && other && other->fixed != message->fixed) out.insert(message->fixed);
  }
  // A text that is also the other table's (another key's) is no sign of the old language.
  for (const auto& message : theirs.messages)
    if (message && message->isFixed()) out.erase(message->fixed);
  return out;
}

std::vector<std::string> textsAmong(const std::vector<QString>& texts, const std::set<QString>& old) {
  std::vector<std::string> found;
  for (const QString& text : texts)
    if (old.contains(text) && std::find(found.begin(), found.end(), text.toStdString()) == found.end())
      found.push_back(text.toStdString());
  return found;
}

// The pages one by one, and the tray, after a switch to `table`: what they show of `old`.
Json textsLeft(const TrayMenus& tray, const std::string& table, const std::set<QString>& old,
               const std::vector<models::PageLabel>& pages) {
  waitUntil([&] { return l10n::currentTableName() == table; }, "the texts of " + table);
  Json found = Json::object();
  for (models::PageLabel page : pages) {
    openPageOf(page);
    for (int round = 0; round < 3; ++round) QCoreApplication::sendPostedEvents();
    if (const auto left = textsAmong(shownTexts(), old); !left.empty()) found[std::string(records::enumName(page))] = left;
  }
  const QString show = l10n::currentAppLocalizations().show();
  waitUntil(
      [&] {
        return !tray.shown.empty() &&
               std::find(tray.shown.front().begin(), tray.shown.front().end(), show.toStdString()) != tray.shown.front().end();
      },
      "a tray menu in " + table);
  std::vector<QString> labels;
  for (const std::string& label : tray.shown.front()) labels.push_back(QString::fromStdString(label));
  if (const auto left = textsAmong(labels, old); !left.empty()) found["tray"] = left;
  return found;
}

// The first face the root's theme names for Han text.
std::string firstHanFace() {
  const std::vector<brisel::BriselApp*> roots = shown<brisel::BriselApp>();
  if (roots.empty()) throw StepFailed("no window shows the application");
  const auto& fallbacks = roots.front()->theme()->fontFamilyFallback();
  if (!fallbacks) return {};
  for (const QString& family : *fallbacks)
    if (family.contains(QLatin1String("CJK")) || family.contains(QLatin1String("PingFang")) ||
        family.contains(QLatin1String("Hiragino")) || family.contains(QLatin1String("Gothic")))
      return family.toStdString();
  return {};
}

// Every language with a table beside English and Chinese, picked by a click in the language
// row and left by a click on English: nothing of the other language stays shown.
Json runLanguages() {
  waitForTheStart();
  static TrayMenus tray;
  tray.listen();
  const std::vector<models::PageLabel> pages{models::PageLabel::dashboard, models::PageLabel::requests,
                                             models::PageLabel::tools, models::PageLabel::profiles};
  const std::vector<screens::LocaleChoice>& choices = screens::localeChoices();
  const auto indexOf = [&](const std::string& text) {
    for (std::size_t i = 0; i < choices.size(); ++i)
      if (choices[i].text == text) return int(i);
    throw StepFailed("the language row has no " + text);
  };
  const l10n::MessageTable& english = l10n::englishTable();
  Json result = Json::object();
  for (const l10n::LocaleEntry& entry : l10n::registeredLocales()) {
    const std::string locale = entry.name;
    if (locale == "en" || locale == "zh_CN") continue;
    const l10n::MessageTable& table = entry.table();
    pickLanguage(indexOf(locale));
    Json checked{{"left", textsLeft(tray, locale, textsOnlyIn(english, table), pages)},
                 {"hanFace", firstHanFace()},
                 {"stored", appContainer().read(providers::appSettingProvider).locale.value_or("")}};
    pickLanguage(indexOf("en"));
    checked["back"] = textsLeft(tray, "en", textsOnlyIn(table, english), pages);
    result[locale] = checked;
  }
  return result;
}

void drive() {
  const QString phase = qEnvironmentVariable("KORVEL_DAY_ONE_PHASE");
  Json result;
  try {
    result = phase == QLatin1String("import")     ? runImport()
             : phase == QLatin1String("link")     ? runLink()
             : phase == QLatin1String("language") ? runLanguage()
             : phase == QLatin1String("languages") ? runLanguages()
                                                  : runRestart();
    result["ok"] = true;
  } catch (const std::exception& error) {
    result = {{"ok", false}, {"failure", error.what()}};
  }
  writeResult("KORVEL_DAY_ONE_RESULT", result);
  quit();
}

}  // namespace

int main(int argc, char** argv) {
  return vornix::run(argc, argv, [] { drive(); });
}
