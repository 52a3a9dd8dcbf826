// The form kit driven as a user drives it: keys into its fields, clicks on its buttons.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/text/text_field.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/form/named_url_form.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::form {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;

class NamedUrlFormTest : public KitRootTest {
 protected:
  NamedUrlFormTest() : KitRootTest(/*reducedMotion=*/false, /*rootKey=*/false) {}

  NamedUrlForm* open(NamedUrlFormOptions options) {
    NamedUrlForm* form = openNamedUrlForm(root.home(), std::move(options), [this](auto entries) {
      closed = true;
      result = std::move(entries);
    });
    processEventsUntil([form] { return form->isVisible() && form->width() > 0; }, 2s);
    return form;
  }

  // Types into the field's editor, which takes the focus first.
  static void type(brisel::TextField* field, const QString& text) {
    field->input()->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(field->input(), text);
  }
  static void press(QWidget* widget, Qt::Key key) { QTest::keyClick(widget, key); }
  void waitClosed() { ASSERT_TRUE(processEventsUntil([this] { return closed; }, 3s)); }

  bool closed = false;
  std::optional<std::vector<NamedUrl>> result;
};

TEST_F(NamedUrlFormTest, TheKeyboardWalksTheRowsAndSubmitsTrimmedTexts) {
  NamedUrlForm* form = open({.title = "Add", .withAgeSecretKey = true});
  type(form->nameField(), QStringLiteral("  Home  "));
  press(form->nameField()->input(), Qt::Key_Return);
  EXPECT_TRUE(form->urlField()->input()->hasFocus());
  QTest::keyClicks(form->urlField()->input(), QStringLiteral(" https://sub.example.com/a "));
  // With the key row the URL field's action moves on instead of submitting.
  press(form->urlField()->input(), Qt::Key_Return);
  EXPECT_FALSE(closed);
  EXPECT_TRUE(form->keyField()->input()->hasFocus());
  EXPECT_TRUE(form->keyField()->isObscured());
  QTest::keyClicks(form->keyField()->input(), QStringLiteral(" AGE-SECRET-KEY-1X "));
  press(form->keyField()->input(), Qt::Key_Return);
  waitClosed();
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, (std::vector<NamedUrl>{{.ageSecretKey = "AGE-SECRET-KEY-1X", .label = "Home",
                                             .url = "https://sub.example.com/a"}}));
}

TEST_F(NamedUrlFormTest, AFailedSubmitMarksTheRowAndTheMessageFollowsTheText) {
  NamedUrlForm* form = open({.title = "Add"});
  // Nothing is shown before the first submit.
  type(form->urlField(), QStringLiteral("not a url"));
  EXPECT_EQ(form->page()->errorBanner()->message(), std::nullopt);
  press(form->urlField()->input(), Qt::Key_Return);
  EXPECT_FALSE(closed);
  EXPECT_EQ(form->page()->errorBanner()->message(), QStringLiteral("URL must be a URL"));
  EXPECT_TRUE(form->urlRow()->hasError());
  EXPECT_FALSE(form->nameRow()->hasError());
  form->urlField()->editor()->selectAll();
  press(form->urlField()->input(), Qt::Key_Backspace);
  EXPECT_EQ(form->page()->errorBanner()->message(), QStringLiteral("URL cannot be empty"));
  QTest::keyClicks(form->urlField()->input(), QStringLiteral("ftp://files.example.com/x"));
  EXPECT_EQ(form->page()->errorBanner()->message(), std::nullopt);
  EXPECT_FALSE(form->urlRow()->hasError());
  // An empty name is accepted without a name check.
  press(form->urlField()->input(), Qt::Key_Return);
  waitClosed();
  ASSERT_TRUE(result && result->size() == 1);
  EXPECT_EQ(result->front().label, "");
}

TEST_F(NamedUrlFormTest, ANameCheckFailsBeforeTheUrlAndTheNameStopsAt64Characters) {
  NamedUrlForm* form = open({.title = "Add", .labelValidator = [](const QString& text) -> std::optional<QString> {
                               if (text.isEmpty()) return QStringLiteral("Name needed");
                               return std::nullopt;
                             }});
  form->submit();
  EXPECT_EQ(form->page()->errorBanner()->message(), QStringLiteral("Name needed"));
  EXPECT_TRUE(form->nameRow()->hasError());
  type(form->nameField(), QString(70, QLatin1Char('n')));
  EXPECT_EQ(form->nameField()->text().size(), kMaxNameLength);
  EXPECT_EQ(form->page()->errorBanner()->message(), QStringLiteral("URL cannot be empty"));
  EXPECT_TRUE(form->urlRow()->hasError());
}

TEST_F(NamedUrlFormTest, TheFieldTypedInKeepsTheFocusWhileTheFormRefreshes) {
  NamedUrlForm* form = open({.title = "Add", .allowBatch = true});
  form->toggleBatch();
  QWidget* box = form->batchSection()->field()->input();
  ASSERT_EQ(QApplication::focusWidget(), box);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("https://a.example.com/1"));
  EXPECT_EQ(QApplication::focusWidget(), box) << "every key refreshes the preview";
  EXPECT_EQ(form->batchSection()->text(), QStringLiteral("https://a.example.com/1"));
  // After a failed submit, every key of the single form refreshes its message.
  form->toggleBatch();
  QWidget* url = form->urlField()->input();
  form->urlField()->editor()->selectAll();
  press(url, Qt::Key_Backspace);
  press(url, Qt::Key_Return);
  ASSERT_EQ(QApplication::focusWidget(), url);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("https://b.example.com"));
  EXPECT_EQ(QApplication::focusWidget(), url);
  EXPECT_EQ(form->urlField()->text(), QStringLiteral("https://b.example.com"));
}

TEST_F(NamedUrlFormTest, BatchModePreviewsWhatItAddsAndSkipsWhatExists) {
  NamedUrlForm* form =
      open({.title = "Add", .allowBatch = true, .existing = {"https://old.example.com/s"}});
  type(form->urlField(), QStringLiteral("https://new.example.com/1"));
  // The toggle names the other mode; entering batch mode takes the typed URL along.
  EXPECT_EQ(form->toggleButton()->text(), QStringLiteral("Batch import"));
  QTest::mouseClick(form->toggleButton(), Qt::LeftButton, {}, form->toggleButton()->rect().center());
  ASSERT_TRUE(form->isBatch());
  EXPECT_EQ(form->toggleButton()->text(), QStringLiteral("Single import"));
  EXPECT_EQ(form->page()->appBar()->titleRect().isEmpty(), false);
  EXPECT_EQ(form->batchSection()->text(), QStringLiteral("https://new.example.com/1"));
  EXPECT_EQ(form->batchSection()->previewText(), QStringLiteral("1 to add, 0 skipped as existing"));

  QWidget* box = form->batchSection()->field()->input();
  box->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(box, Qt::Key_Return);
  QTest::keyClicks(box, QStringLiteral("https://old.example.com/s https://two.example.com/2"));
  QTest::keyClick(box, Qt::Key_Return);
  QTest::keyClicks(box, QStringLiteral("https://two.example.com/2"));
  EXPECT_EQ(form->batchSection()->previewText(), QStringLiteral("2 to add, 1 skipped as existing"));
  EXPECT_EQ(form->page()->errorBanner()->message(), std::nullopt);
  form->page()->submit();
  waitClosed();
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, (std::vector<NamedUrl>{{.url = "https://new.example.com/1"}, {.url = "https://two.example.com/2"}}));
}

TEST_F(NamedUrlFormTest, BatchModeReportsBadLinesAndAnInputOfOnlyExistingUrls) {
  NamedUrlForm* form = open({.title = "Add", .allowBatch = true, .existing = {"https://old.example.com/s"}});
  form->toggleBatch();
  QWidget* box = form->batchSection()->field()->input();
  box->setFocus(Qt::MouseFocusReason);
  QTest::keyClicks(box, QStringLiteral("https://old.example.com/s"));
  EXPECT_EQ(form->batchSection()->previewText(), QStringLiteral("0 to add, 1 skipped as existing"));
  form->submit();
  EXPECT_FALSE(closed);
  EXPECT_EQ(form->page()->errorBanner()->message(), QStringLiteral("URL cannot be empty"));

  QTest::keyClick(box, Qt::Key_Return);
  QTest::keyClicks(box, QStringLiteral("nonsense"));
  // A pasted line too long to type; the next keystroke parses it.
  form->batchSection()->field()->setText(form->batchSection()->text() + "\nhttp://" + QString(2100, QLatin1Char('x')));
  QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(box, QStringLiteral("!"));
  EXPECT_EQ(form->page()->errorBanner()->message(),
            QStringLiteral("Line 2: URL must be a URL\nLine 3: URL must be at most 2048 characters"));
  form->submit();
  EXPECT_FALSE(closed);
}

TEST_F(NamedUrlFormTest, ADismissedSheetGivesNothing) {
  NamedUrlForm* form = open({.title = "Add"});
  type(form->urlField(), QStringLiteral("https://x.example.com"));
  QTest::keyClick(form->urlField()->input(), Qt::Key_Escape);
  waitClosed();
  EXPECT_EQ(result, std::nullopt);
}

TEST(FormPage, TheSubmitButtonSaysSaveAndDoesNothingWhileBusy) {
  brisel::BriselApp root(nullptr, nullptr);
  using namespace std::chrono_literals;
  int submitted = 0;
  auto* page = new FormPage({.title = "Edit", .onSubmit = [&] { ++submitted; }});
  root.setHome(page);
  root.setAttribute(Qt::WA_DontShowOnScreen);
  root.resize(600, 400);
  root.show();
  EXPECT_EQ(page->submitButton()->data().tooltip, QStringLiteral("Save"));
  page->setBusy(true);
  page->submit();
  EXPECT_EQ(submitted, 0);
  EXPECT_TRUE(page->submitButton()->data().isLoading);
  page->setBusy(false);
  page->submit();
  EXPECT_EQ(submitted, 1);
  // A banner takes room only with a message: it slides open, and closed again.
  ErrorBanner* banner = page->errorBanner();
  EXPECT_EQ(banner->heightForWidth(400), 0);
  page->setError(QStringLiteral("Something is wrong"));
  ASSERT_TRUE(processEventsUntil([&] { return banner->openFraction() == 1; }, 2s));
  const int open = banner->heightForWidth(400);
  EXPECT_GT(open, 0);
  page->setError(std::nullopt);
  EXPECT_EQ(banner->message(), std::nullopt);
  ASSERT_TRUE(processEventsUntil([&] { return banner->openFraction() < 1; }, 2s));
  EXPECT_LT(banner->heightForWidth(400), open);
  ASSERT_TRUE(processEventsUntil([&] { return banner->heightForWidth(400) == 0; }, 2s));

  // Each line of a message of several takes a line of its own, however wide the banner.
  page->setError(QStringLiteral("First"));
  ASSERT_TRUE(processEventsUntil([&] { return banner->openFraction() == 1; }, 2s));
  const int one = banner->heightForWidth(2000);
  page->setError(QStringLiteral("First\nSecond\nThird"));
  const int three = banner->heightForWidth(2000);
  EXPECT_GT(three, one);
  page->setError(QStringLiteral("First Second Third"));
  EXPECT_EQ(banner->heightForWidth(2000), one);
}

}  // namespace
}  // namespace korvel::screens::form
