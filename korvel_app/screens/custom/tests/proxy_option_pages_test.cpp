// The list and map option pages of the custom proxy editor, driven as a user drives them, over
// the edited proxy in its own scope: what each action stores in the definition.

#include "korvel_app/screens/custom/custom_proxies/proxy_option_pages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/brisel_reorderable_list.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/lists/sortable.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/overlays/popup_anchor.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/status/null_status.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/editing.h"
#include "korvel_app/screens/components/entry_dialog.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/form/list_edit_view.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/scaffold/scaffold_parts.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_fields.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::custom {
namespace option_pages_test {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using models::CustomProxy;
using models::ProxyField;

void settleOptions() { processEventsUntil([] { return false; }, 60ms); }

class ProxyOptionPagesTest : public KitRootTest {
 protected:
  void open(Json definition) {
    scope = std::make_unique<container::ProviderContainer>(std::vector<container::Override>{
        providers::customProxyProvider.overrideWithBuild(
            [definition](container::Ref, providers::CustomProxyProvider&) {
              return CustomProxy{.id = 7, .definition = definitionOf(definition)};
            })});
  }
  template <class View, class... Args>
  View* show(Args&&... args) {
    auto* view = new View(*scope, std::forward<Args>(args)...);
    // One layout for every page a test shows in turn.
    auto* layout = qobject_cast<QVBoxLayout*>(root.home()->layout());
    if (!layout) {
      layout = new QVBoxLayout(root.home());
      layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(view);
    processEventsUntil([&] { return view->page()->shownCount().has_value(); }, 2s);
    settleOptions();
    return view;
  }
  void TearDown() override {
    delete root.home()->layout();
    qDeleteAll(root.home()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    scope.reset();
    KitRootTest::TearDown();
  }

  std::string stored() { return definitionJson(scope->read(providers::customProxyProvider).definition).dump(); }

  template <class T>
  T* waitFor() {
    T* found = shownChildOver<T>(&root);
    settleOptions();
    return found;
  }
  static void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    clickWhereUserWould(widget);
    settleOptions();
  }
  static brisel::SelectedDecorationListItem* row(form::ListEditorPageBase* page, int index) {
    QWidget* host = page->list()->rowOf(index);
    return host ? brisel::childOfType<brisel::SelectedDecorationListItem>(host) : nullptr;
  }
  static std::vector<std::string> keysOf(ProxyEntriesView* view) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : view->page()->items()) keys.push_back(key);
    return keys;
  }
  static QWidget* barButton(Scaffold* scaffold, const QString& tooltip) {
    for (auto* button : brisel::childrenOfType<brisel::AppBarActionButton>(scaffold->appBar()))
      if (button->data().tooltip == tooltip && button->isVisible()) return button;
    for (auto* button : brisel::childrenOfType<brisel::StyledButton>(scaffold->appBar()))
      if ((button->toolTip() == tooltip || button->accessibleName() == tooltip) && button->isVisible()) return button;
    return nullptr;
  }
  // The add control opens its menu ("Add", "Quick edit"); picks "Add" with the menu's keys.
  void pickAdd(form::ListEditorPageBase* page) {
    click(page->addAction()->button());
    ASSERT_TRUE(processEventsUntil([&] { return page->addAction()->anchor()->popup() != nullptr; }, 3s));
    brisel::PopupMenu* menu = nullptr;
    ASSERT_TRUE(processEventsUntil(
        [&] {
          menu = dynamic_cast<brisel::PopupMenu*>(page->addAction()->anchor()->popup()->content());
          return menu && !menu->platter();
        },
        3s));
    settleOptions();
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    settleOptions();
  }
  // Types into the focused field and presses Return.
  static void typeAndReturn(const QString& text) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClicks(focus, text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settleOptions();
  }
  // Selects the row by its check box, then deletes the selection and confirms.
  void deleteRow(form::ListEditorPageBase* page, int index) {
    auto* item = row(page, index);
    ASSERT_NE(item, nullptr);
    click(item->checkbox());
    click(barButton(page->scaffold(), QStringLiteral("Delete")));
    answer(QStringLiteral("Delete"));
    settleOptions();
  }
  // Moves the first row one place down with the sort handle's keys.
  void moveFirstDown(form::ListEditorPageBase* page) {
    click(barButton(page->scaffold(), QStringLiteral("Sort")));
    ASSERT_TRUE(page->scaffold()->isSorting());
    // The handles slide in before they take keys.
    processEventsUntil([] { return false; }, 400ms);
    QApplication::setActiveWindow(&root);
    brisel::SortHandle* grip = nullptr;
    processEventsUntil(
        [&] {
          grip = brisel::childOfType<brisel::SortHandle>(page->list()->rowOf(0));
          return grip && grip->isVisible();
        },
        2s);
    ASSERT_NE(grip, nullptr);
    // The move is stored as it lands, and the rows are built again from the record.
    QPointer<brisel::SortHandle> held(grip);
    held->setFocus(Qt::TabFocusReason);
    QTest::keyClick(held, Qt::Key_Space);
    if (held) QTest::keyClick(held, Qt::Key_Down);
    if (held) QTest::keyClick(held, Qt::Key_Space);
    settleOptions();
  }

  std::unique_ptr<container::ProviderContainer> scope;
};

TEST_F(ProxyOptionPagesTest, AListOptionGrowsFromOneTextToAListAndGoesWithItsLastItem) {
  open({{"type", "vless"}, {"alpn", "h2"}});
  auto* view = show<ProxyValuesView>(QStringLiteral("ALPN"), KeyPath{"alpn"}, 64);
  EXPECT_EQ(view->page()->scaffold()->options().title, QStringLiteral("ALPN"));
  EXPECT_EQ(view->page()->items(), std::vector<std::string>{"h2"}) << "a single text is one item";
  EXPECT_NE(row(view->page(), 0), nullptr);
  EXPECT_FALSE(view->page()->isSearching());

  pickAdd(view->page());
  ASSERT_NE(waitFor<EntryDialog>(), nullptr);
  typeAndReturn(QStringLiteral("http/1.1"));
  EXPECT_EQ(stored(), R"({"type":"vless","alpn":["h2","http/1.1"]})");
  EXPECT_EQ(view->page()->items(), (std::vector<std::string>{"h2", "http/1.1"})) << "the page follows the record";

  deleteRow(view->page(), 0);
  EXPECT_EQ(stored(), R"({"type":"vless","alpn":["http/1.1"]})");
  deleteRow(view->page(), 0);
  EXPECT_EQ(stored(), R"({"type":"vless"})") << "the last item takes the key with it";
  EXPECT_EQ(view->page()->shownCount(), 0u);
}

TEST_F(ProxyOptionPagesTest, EditingAValueReplacesEveryOccurrenceAndReorderingMovesTheRawValues) {
  open({{"type", "vless"}, {"ws-opts", {{"path", "/p"}, {"peers", {"a", "b", "a"}}}}});
  auto* view = show<ProxyValuesView>(QStringLiteral("Peers"), KeyPath{"ws-opts", "peers"}, 64);
  click(row(view->page(), 2));
  auto* dialog = waitFor<EntryDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->field()->text(), QStringLiteral("a"));
  dialog->field()->editor()->selectAll();
  typeAndReturn(QStringLiteral("c"));
  EXPECT_EQ(stored(), R"({"type":"vless","ws-opts":{"path":"/p","peers":["c","b","c"]}})");

  moveFirstDown(view->page());
  EXPECT_EQ(stored(), R"({"type":"vless","ws-opts":{"path":"/p","peers":["b","c","c"]}})");
}

// An empty header page says so in its own words in every language, not by setting the field's
// title into a sentence ("No Request headers yet").
TEST_F(ProxyOptionPagesTest, AnEmptyHeaderPageSaysSoInItsOwnWordsInEveryLanguage) {
  struct EnglishAgain {
    ~EnglishAgain() { l10n::AppLocalizations::load("en"); }
  } english;
  const struct Case {
    const char* language;
    const char* requestHeaders;
    const char* transportHeaders;
  } cases[] = {
      {"en", "No request headers yet", "No headers yet"},
      {"es", "Aún no hay encabezados de solicitud", "Aún no hay encabezados"},
      {"fr", "Aucun en-tête de requête pour le moment", "Aucun en-tête pour le moment"},
      {"ja", "リクエストヘッダーはまだありません", "ヘッダーはまだありません"},
      {"ko", "요청 헤더가 아직 없습니다", "헤더가 아직 없습니다"},
      {"ru", "Заголовков запроса пока нет", "Заголовков пока нет"},
      {"zh_CN", "暂无请求头", "暂无请求头"},
  };
  for (const Case& c : cases) {
    l10n::AppLocalizations::load(c.language);
    for (const ProxyField field : {ProxyField::headers, ProxyField::wsHeaders, ProxyField::httpHeaders}) {
      SCOPED_TRACE(std::string(c.language) + " " + fieldLabel(field).toStdString());
      open({{"type", "vmess"}});
      auto* view = show<ProxyEntriesView>(fieldLabel(field), field);
      auto* empty = brisel::childOfType<brisel::NullStatus>(view);
      ASSERT_NE(empty, nullptr);
      QStringList texts;
      for (const QWidget* text : empty->findChildren<QWidget*>())
        if (!text->accessibleName().isEmpty()) texts << text->accessibleName();
      EXPECT_EQ(texts, QStringList{QString::fromUtf8(field == ProxyField::headers ? c.requestHeaders
                                                                                   : c.transportHeaders)});
      delete view;
      settleOptions();
    }
  }
}

TEST_F(ProxyOptionPagesTest, TheHeaderPagesLeaveHostToItsOwnOptionThroughEveryStore) {
  open({{"type", "vmess"},
        {"network", "http"},
        {"http-opts", {{"headers", {{"Host", {"h.example"}}, {"Accept", {"a", "b"}}, {"X-Id", {"1"}}}}}}});
  auto* view = show<ProxyEntriesView>(QStringLiteral("HTTP headers"), ProxyField::httpHeaders);
  EXPECT_EQ(keysOf(view), (std::vector<std::string>{"Accept", "X-Id"})) << "Host is not listed";
  EXPECT_EQ(view->page()->items()[0].second, "a, b");

  // "host" in any case is taken.
  pickAdd(view->page());
  auto* form = waitFor<form::detail::MapEntryForm>();
  ASSERT_NE(form, nullptr);
  typeAndReturn(QStringLiteral("hOST"));
  typeAndReturn(QStringLiteral("other"));
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->check()->message, QStringLiteral("Key already exists"));
  QTest::keyClick(form, Qt::Key_Escape);
  ASSERT_TRUE(processEventsUntil([&] { return !brisel::childOfType<form::detail::MapEntryForm>(&root); }, 3s));
  settleOptions();
  const std::string untouched =
      R"({"type":"vmess","network":"http","http-opts":{"headers":{"Host":["h.example"],"Accept":["a","b"],"X-Id":["1"]}}})";
  EXPECT_EQ(stored(), untouched);

  // A map option offers no sorting: its entries' order is no part of the record.
  EXPECT_EQ(barButton(view->page()->scaffold(), QStringLiteral("Sort")), nullptr);

  // A changed header value becomes a list of one.
  click(row(view->page(), 0));
  form = waitFor<form::detail::MapEntryForm>();
  ASSERT_NE(form, nullptr);
  form->valueField()->input()->setFocus(Qt::TabFocusReason);
  form->valueField()->editor()->selectAll();
  typeAndReturn(QStringLiteral("2"));
  EXPECT_EQ(stored(),
            R"({"type":"vmess","network":"http","http-opts":{"headers":{"Host":["h.example"],"Accept":["2"],"X-Id":["1"]}}})");

  // Deleting every listed entry leaves Host alone.
  view->page()->selectAll();
  settleOptions();
  click(barButton(view->page()->scaffold(), QStringLiteral("Delete")));
  answer(QStringLiteral("Delete"));
  settleOptions();
  EXPECT_EQ(stored(), R"({"type":"vmess","network":"http","http-opts":{"headers":{"Host":["h.example"]}}})");
}

TEST_F(ProxyOptionPagesTest, AChangedValueOfAnotherMapOptionIsStoredAsText) {
  open({{"type", "vless"},
        {"network", "ws"},
        {"ws-opts", {{"headers", {{"Origin", "o"}, {"Host", "w.example"}, {"Cookie", "c"}}}}}});
  auto* view = show<ProxyEntriesView>(QStringLiteral("WebSocket headers"), ProxyField::wsHeaders);
  EXPECT_EQ(keysOf(view), (std::vector<std::string>{"Origin", "Cookie"})) << "in the stored order";
  pickAdd(view->page());
  ASSERT_NE(waitFor<form::detail::MapEntryForm>(), nullptr);
  typeAndReturn(QStringLiteral("X-Ray"));
  typeAndReturn(QStringLiteral("on"));
  EXPECT_EQ(stored(),
            R"({"type":"vless","network":"ws","ws-opts":{"headers":{"Host":"w.example","Origin":"o","Cookie":"c","X-Ray":"on"}}})");
}

}  // namespace option_pages_test
}  // namespace korvel::screens::custom
