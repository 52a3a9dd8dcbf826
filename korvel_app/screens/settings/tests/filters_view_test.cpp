// The filters page driven as a user drives it: the add button, keys into the form, a tap on a
// row; the core's check answered by a fake.

#include "korvel_app/screens/settings/filters/filters_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/brisel_reorderable_list.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/motion/frame_clock.h"
#include "korvel_app/core/method.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using core::CoreErrorCode;
using core::CoreMethod;
using core::CoreMethodException;
using korvel::testing::processEventsUntil;
using models::Filter;

void settleFilters() { processEventsUntil([] { return false; }, 60ms); }

void clickFilters(QWidget* widget) {
  ASSERT_NE(widget, nullptr);
  QPoint at = widget->rect().center();
  QWidget* target = widget;
  while (QWidget* child = target->childAt(at)) {
    at = child->mapFrom(target, at);
    target = child;
  }
  QTest::mouseClick(target, Qt::LeftButton, {}, at);
  settleFilters();
}

TEST(CheckFilterPattern, GivesTheCoresMessageAndSaysWhenTheCheckCouldNotRun) {
  struct Case {
    const char* name;
    std::optional<const char*> answer;
    std::optional<CoreErrorCode> failure;
    std::optional<std::string> expected;  // "…" ends a prefix
  };
  const std::string notChecked = "The pattern could not be checked: …";
  for (const Case& c : std::vector<Case>{
           {"accepted", "[]", {}, std::nullopt},
           {"rejected", R"j([{"index": 0, "message": "missing closing )"}])j", {}, "missing closing )"},
           {"other indexes and malformed entries skipped", R"([{"index": 1, "message": "x"}, {"index": "0", "message": "y"}])",
            {}, std::nullopt},
           {"core stopped", {}, CoreErrorCode::coreUnavailable, notChecked},
           {"transport", {}, CoreErrorCode::transportError, notChecked},
           {"empty answer", {}, {}, notChecked},
       }) {
    auto fake = std::make_shared<core::testing::FakeCoreHandler>();
    if (c.answer) fake->answer(CoreMethod::filterValidate, *c.answer);
    if (c.failure) fake->fail(CoreMethod::filterValidate, std::make_exception_ptr(CoreMethodException(*c.failure, "down")));
    const std::optional<std::string> message =
        korvel::testing::runUntilComplete(checkFilterPattern(fake, "(hk"), 5s);
    if (c.expected && c.expected->ends_with("…")) {
      ASSERT_TRUE(message) << c.name;
      EXPECT_TRUE(message->starts_with(c.expected->substr(0, c.expected->size() - std::string("…").size()))) << *message;
    } else {
      EXPECT_EQ(message, c.expected) << c.name;
    }
    ASSERT_EQ(fake->count(CoreMethod::filterValidate), 1u) << c.name;
    EXPECT_EQ(fake->last(CoreMethod::filterValidate)->arguments.dump(), R"j({"filters":["(hk"]})j") << c.name;
  }
  auto idle = std::make_shared<core::testing::FakeCoreHandler>();
  EXPECT_EQ(korvel::testing::runUntilComplete(checkFilterPattern(idle, ""), 5s), std::nullopt);
  EXPECT_EQ(idle->count(CoreMethod::filterValidate), 0u);
}

class FiltersViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _wasReduced = brisel::FrameClock::instance().reducedMotion();
    brisel::FrameClock::instance().setReducedMotion(true);
    settings([](std::vector<Filter>& filters) {
      filters = {{.label = "Japan", .regex = "jp"}, {.label = "hk", .regex = "hong"}};
    });
    root = entry::makeEntryRoot(fixture, entry::EntryPage::filters, false);
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->resize(1000, 720);
    root->show();
    QApplication::setActiveWindow(root.get());
    view = brisel::childOfType<FiltersView>(root.get());
    ASSERT_NE(view, nullptr);
    processEventsUntil([&] { return view->page()->list()->rowOf(1) != nullptr; }, 3s);
  }
  void TearDown() override { brisel::FrameClock::instance().setReducedMotion(_wasReduced); }

  void settings(const std::function<void(std::vector<Filter>&)>& change) {
    fixture.container().read(providers::appSettingProvider.notifier())->updateState([&](models::AppSettingProps props) {
      std::vector<Filter> filters = props.filters.toVector();
      change(filters);
      props.filters = List<Filter>(std::move(filters));
      return props;
    });
  }
  std::vector<Filter> stored() { return fixture.container().read(providers::appSettingProvider).filters.toVector(); }

  detail::FilterForm* openForm(QWidget* trigger) {
    clickFilters(trigger);
    detail::FilterForm* form = nullptr;
    processEventsUntil(
        [&] {
          form = brisel::childOfType<detail::FilterForm>(root.get());
          return form && form->isVisible();
        },
        3s);
    settleFilters();
    return form;
  }
  static void type(form::FormRowTextField* field, const QString& text) {
    field->input()->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(field->input(), text);
  }
  static void clear(form::FormRowTextField* field) {
    field->editor()->selectAll();
    field->input()->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(field->input(), Qt::Key_Backspace);
  }
  static void submitFrom(form::FormRowTextField* field) {
    QTest::keyClick(field->input(), Qt::Key_Return);
    settleFilters();
  }
  std::optional<QString> banner(detail::FilterForm* form) { return form->page()->errorBanner()->message(); }
  QWidget* rowAt(int index) {
    QWidget* host = view->page()->list()->rowOf(index);
    return host ? brisel::childOfType<brisel::SelectedDecorationListItem>(host) : nullptr;
  }

  entry::ScreensFixture fixture;
  std::unique_ptr<brisel::BriselApp> root;
  FiltersView* view = nullptr;

 private:
  bool _wasReduced = false;
};

TEST_F(FiltersViewTest, TheFormChecksInOrderAndSavesOnlyWhatTheCoreAccepted) {
  detail::FilterForm* form = openForm(view->page()->addAction()->button());
  ASSERT_NE(form, nullptr);
  submitFrom(form->regexField());
  EXPECT_EQ(banner(form), QStringLiteral("Label cannot be empty"));
  EXPECT_TRUE(form->labelRow()->hasError());
  type(form->labelField(), QStringLiteral("Japan"));
  EXPECT_EQ(banner(form), QStringLiteral("Label already exists"));
  clear(form->labelField());
  type(form->labelField(), QStringLiteral("  japan "));  // another case is another filter
  EXPECT_EQ(banner(form), QStringLiteral("Regex cannot be empty"));
  EXPECT_TRUE(form->regexRow()->hasError());
  EXPECT_EQ(fixture.core().count(CoreMethod::filterValidate), 0u);

  // The core's own words stand in the banner; nothing is saved.
  fixture.core().answer(CoreMethod::filterValidate, R"j([{"index": 0, "message": "missing closing )"}])j");
  type(form->regexField(), QStringLiteral(" (jp "));
  submitFrom(form->regexField());
  ASSERT_TRUE(processEventsUntil([&] { return !form->busy(); }, 3s));
  EXPECT_EQ(banner(form), QStringLiteral("missing closing )"));
  EXPECT_TRUE(form->regexRow()->hasError());
  EXPECT_EQ(fixture.core().last(CoreMethod::filterValidate)->arguments.dump(), R"j({"filters":["(jp"]})j");
  QTest::keyClick(form->regexField()->input(), Qt::Key_Backspace);
  EXPECT_EQ(banner(form), std::nullopt) << "an edit forgets the core's message";

  // A check that cannot run is no acceptance.
  fixture.core().fail(CoreMethod::filterValidate,
                      std::make_exception_ptr(CoreMethodException(CoreErrorCode::coreUnavailable, "stopped")));
  type(form->regexField(), QStringLiteral("|japan)"));
  submitFrom(form->regexField());
  ASSERT_TRUE(processEventsUntil([&] { return !form->busy(); }, 3s));
  ASSERT_TRUE(banner(form));
  EXPECT_TRUE(banner(form)->startsWith(QStringLiteral("The pattern could not be checked: "))) << banner(form)->toStdString();
  EXPECT_EQ(stored().size(), 2u);

  fixture.core().answer(CoreMethod::filterValidate, "[]");
  submitFrom(form->regexField());
  ASSERT_TRUE(processEventsUntil([&] { return stored().size() == 3; }, 3s));
  EXPECT_EQ(stored().back(), (Filter{.label = "japan", .regex = "(jp|japan)"}));
  EXPECT_EQ(fixture.core().count(CoreMethod::filterValidate), 3u);
}

TEST_F(FiltersViewTest, EditingReplacesInPlaceAndKeepsItsOwnLabel) {
  fixture.core().answer(CoreMethod::filterValidate, "[]");
  detail::FilterForm* form = openForm(rowAt(0));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->labelField()->text(), QStringLiteral("Japan"));
  // Renaming onto the other entry is refused; keeping its own label is not.
  clear(form->labelField());
  type(form->labelField(), QStringLiteral("hk"));
  submitFrom(form->labelField());
  submitFrom(form->regexField());
  EXPECT_EQ(banner(form), QStringLiteral("Label already exists"));
  clear(form->labelField());
  type(form->labelField(), QStringLiteral("Tokyo"));
  // Two quick submits run one check.
  fixture.core().hold(CoreMethod::filterValidate);
  submitFrom(form->regexField());
  submitFrom(form->regexField());
  EXPECT_EQ(fixture.core().count(CoreMethod::filterValidate), 1u);
  fixture.core().release(CoreMethod::filterValidate);
  ASSERT_TRUE(processEventsUntil([&] { return stored()[0].label == "Tokyo"; }, 3s));
  EXPECT_EQ(stored(), (std::vector<Filter>{{.label = "Tokyo", .regex = "jp"}, {.label = "hk", .regex = "hong"}}));
}

}  // namespace
}  // namespace korvel::screens
