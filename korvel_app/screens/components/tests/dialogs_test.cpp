// The standard dialogs driven as a user drives them: clicks on their buttons, keys into their
// fields, Escape to dismiss them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/overlays/alert_dialog.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/routes/navigator_key.h"
#include "brisel_ui/text/form_fields.h"
#include "brisel_ui/text/text_field.h"
#include "korvel_app/models/resources.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/entry_dialog.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/qr/qr_code_view.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using korvel::testing::TaskProbe;

using brisel::childrenOfType;

class DialogsTest : public KitRootTest {
 protected:
  static std::vector<QString> buttonTexts(QWidget* alert) {
    std::vector<QString> texts;
    for (auto* button : childrenOfType<brisel::TextButton>(alert)) texts.push_back(button->text());
    return texts;
  }
  static void click(QWidget* alert, const QString& text) {
    for (auto* button : childrenOfType<brisel::TextButton>(alert)) {
      if (button->text() == text) return QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    ADD_FAILURE() << "no button " << text.toStdString();
  }
  template <class T>
  static void waitDone(const TaskProbe<T>& probe) {
    ASSERT_TRUE(processEventsUntil([&] { return probe.done(); }, 3s));
  }

};

TEST_F(DialogsTest, AMessageHasOnlyConfirmUnderTipAndADismissalAnswersNothing) {
  TaskProbe<std::optional<bool>> confirmed(dialogs().showMessage(QStringLiteral("Saved.")));
  brisel::AlertRoute* alert = standingAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(buttonTexts(alert), std::vector<QString>{QStringLiteral("Confirm")});
  auto* dialog = brisel::childOfType<brisel::AlertDialog>(alert);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(brisel::childOfType<brisel::SelectableText>(dialog)) << "the message can be selected and copied";
  click(alert, QStringLiteral("Confirm"));
  waitDone(confirmed);
  EXPECT_EQ(confirmed.get(), true);

  TaskProbe<std::optional<bool>> dismissed(dialogs().showMessage(QStringLiteral("Saved."), {.title = QStringLiteral("Backup")}));
  alert = standingAlert();
  ASSERT_NE(alert, nullptr);
  QTest::keyClick(alert, Qt::Key_Escape);
  waitDone(dismissed);
  EXPECT_EQ(dismissed.get(), std::nullopt);
}

TEST_F(DialogsTest, AConfirmationOffersCancelThenConfirmAndTellsThemApart) {
  for (const auto& [press, expected] : {std::pair{QStringLiteral("Keep"), false}, std::pair{QStringLiteral("Delete"), true}}) {
    TaskProbe<std::optional<bool>> answer(dialogs().showConfirm(
        QStringLiteral("Delete the profile?"),
        {.cancelText = QStringLiteral("Keep"), .confirmText = QStringLiteral("Delete"), .destructive = true}));
    brisel::AlertRoute* alert = standingAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(buttonTexts(alert), (std::vector<QString>{QStringLiteral("Keep"), QStringLiteral("Delete")}));
    auto* dialog = brisel::childOfType<brisel::AlertDialog>(alert);
    EXPECT_TRUE(dialog->isDestructiveAction(1));
    click(alert, press);
    waitDone(answer);
    EXPECT_EQ(answer.get(), expected);
  }
}

// Only a confirmation is a yes: a cancel, Escape and a tap beside the dialog all answer no.
TEST_F(DialogsTest, ATipAnswersTrueOnlyWhenConfirmed) {
  enum class Answer { cancel, confirm, escape, barrier };
  for (const auto& [how, expected] : {std::pair{Answer::cancel, false}, std::pair{Answer::confirm, true},
                                      std::pair{Answer::escape, false}, std::pair{Answer::barrier, false}}) {
    SCOPED_TRACE(int(how));
    TaskProbe<bool> answer(dialogs().showTips(QStringLiteral("Restart the core?")));
    brisel::AlertRoute* alert = standingAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(buttonTexts(alert), (std::vector<QString>{QStringLiteral("Cancel"), QStringLiteral("Confirm")}));
    auto* dialog = brisel::childOfType<brisel::AlertDialog>(alert);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->accessibleName(), QStringLiteral("Tip"));
    EXPECT_FALSE(dialog->isDestructiveAction(1));
    if (how == Answer::cancel) click(alert, QStringLiteral("Cancel"));
    if (how == Answer::confirm) click(alert, QStringLiteral("Confirm"));
    if (how == Answer::escape) QTest::keyClick(alert, Qt::Key_Escape);
    if (how == Answer::barrier) QTest::mouseClick(alert, Qt::LeftButton, {}, QPoint(4, 4));
    waitDone(answer);
    EXPECT_EQ(answer.get(), expected);
  }

  // The caller's title and button texts, and the destructive mark.
  TaskProbe<bool> stopping(dialogs().showTips(
      QStringLiteral("Stop downloading the update?"),
      {.title = QStringLiteral("Downloading update"), .confirmText = QStringLiteral("Stop"),
       .cancelText = QStringLiteral("Go on"), .destructive = true}));
  brisel::AlertRoute* alert = standingAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(buttonTexts(alert), (std::vector<QString>{QStringLiteral("Go on"), QStringLiteral("Stop")}));
  auto* dialog = brisel::childOfType<brisel::AlertDialog>(alert);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->accessibleName(), QStringLiteral("Downloading update"));
  EXPECT_TRUE(dialog->isDestructiveAction(1));
  EXPECT_EQ(alertQuestionOver(&root), QStringLiteral("Stop downloading the update?"));
  click(alert, QStringLiteral("Stop"));
  waitDone(stopping);
  EXPECT_TRUE(stopping.get());
}

TEST(UrlInputValidation, RefusesEmptyThenLetsTheCallerDecideElseTheUrlTest) {
  const Dialogs::UrlAccepts undecided = [](const QString&) { return std::optional<bool>(); };
  const Dialogs::UrlAccepts anyCode = [](const QString& text) -> std::optional<bool> {
    if (text.startsWith(QStringLiteral("code:"))) return true;
    if (text.contains(QStringLiteral("blocked"))) return false;
    return std::nullopt;
  };
  const std::optional<QString> empty = QStringLiteral("Value cannot be empty");
  const std::optional<QString> notUrl = QStringLiteral("Value must be a URL");
  struct Case {
    QString text;
    Dialogs::UrlAccepts accepts;
    std::optional<QString> error;
  };
  const Case cases[] = {
      {QString(), {}, empty},
      {QString(), anyCode, empty},
      {QStringLiteral("https://sub.example/link?token=1"), {}, std::nullopt},
      {QStringLiteral("not a link"), {}, notUrl},
      {QStringLiteral("not a link"), undecided, notUrl},
      {QStringLiteral("code:1234"), anyCode, std::nullopt},
      {QStringLiteral("https://blocked.example/"), anyCode, notUrl},
      {QStringLiteral("https://sub.example/"), anyCode, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Dialogs::urlInputError(c.text, c.accepts), c.error) << c.text.toStdString();
}

TEST_F(DialogsTest, TheUrlDialogChecksAsTheUserTypesAndStopsAt2048Characters) {
  TaskProbe<std::optional<QString>> entered(dialogs().showUrlInputDialog(QStringLiteral("Import"), {}));
  brisel::AlertRoute* alert = standingAlert();
  ASSERT_NE(alert, nullptr);
  auto* field = brisel::childOfType<brisel::TextFormField>(alert);
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(processEventsUntil([&] { return field->editor()->hasFocus() || field->input()->hasFocus(); }, 2s));
  QTest::keyClicks(field->input(), QStringLiteral("nope"));
  EXPECT_EQ(field->errorText(), QStringLiteral("Value must be a URL"));
  // A long link typed up to the limit and past it.
  field->setText(QStringLiteral("https://sub.example/") + QString(2020, QLatin1Char('a')));
  QTest::keyClick(field->input(), Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(field->input(), QString(12, QLatin1Char('b')));
  EXPECT_EQ(field->text().size(), 2048);
  EXPECT_TRUE(field->text().endsWith(QStringLiteral("bbbbbbbb")));
  EXPECT_EQ(field->errorText(), std::nullopt);
  QTest::keyClick(field->input(), Qt::Key_Return);
  waitDone(entered);
  ASSERT_TRUE(entered.get());
  EXPECT_TRUE(entered.get()->startsWith(QStringLiteral("https://sub.example/aaa")));
}

TEST_F(DialogsTest, TheAgeKeyIsObscuredAndBlankIsRefused) {
  EXPECT_EQ(Dialogs::ageSecretKeyError(QStringLiteral("   ")), QStringLiteral("Age secret key cannot be empty"));
  EXPECT_EQ(Dialogs::ageSecretKeyError(QStringLiteral("AGE-SECRET-KEY-1XYZ")), std::nullopt);
  TaskProbe<std::optional<QString>> key(dialogs().showAgeSecretKeyDialog());
  brisel::AlertRoute* alert = standingAlert();
  ASSERT_NE(alert, nullptr);
  auto* field = brisel::childOfType<brisel::SecretTextFormField>(alert);
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->isObscured());
  QTest::keyClick(alert, Qt::Key_Escape);
  waitDone(key);
  EXPECT_EQ(key.get(), std::nullopt);
}

TEST_F(DialogsTest, ADialogOpenedInsideASheetLiesAboveItAndClosingItLeavesTheSheet) {
  auto* sheetPage = new QLineEdit;
  brisel::showSideSheet(root.home(), sheetPage);
  ASSERT_TRUE(processEventsUntil([&] { return sheetPage->isVisible(); }, 2s));
  sheetPage->setFocus();
  ASSERT_TRUE(processEventsUntil([&] { return sheetPage->hasFocus(); }, 2s));
  QWidget* context = Dialogs::defaultContext();
  EXPECT_NE(context, brisel::rootNavigatorKey().currentWidget()) << "the sheet's host, not the root navigator";

  TaskProbe<std::optional<bool>> answer(dialogs().showMessage(QStringLiteral("Above the sheet")));
  brisel::AlertRoute* alert = nullptr;
  ASSERT_TRUE(processEventsUntil(
      [&] {
        const auto routes = childrenOfType<brisel::AlertRoute>(root.window());
        alert = routes.empty() ? nullptr : routes.back();
        return alert && alert->value() >= 1;
      },
      3s));
  // Above: the alert comes after the sheet among their parent's children.
  QWidget* sheet = nullptr;
  for (QWidget* w = sheetPage; w; w = w->parentWidget()) {
    if (dynamic_cast<brisel::ModalSheet*>(w)) sheet = w;
  }
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(alert->parentWidget(), sheet->parentWidget());
  const QObjectList siblings = sheet->parentWidget()->children();
  EXPECT_GT(siblings.indexOf(alert), siblings.indexOf(sheet));
  click(alert, QStringLiteral("Confirm"));
  waitDone(answer);
  EXPECT_TRUE(sheet->isVisible());
}

TEST_F(DialogsTest, WithoutFocusADialogGoesOnTheRootNavigatorAndWithoutOneItFails) {
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  EXPECT_EQ(Dialogs::defaultContext(), brisel::rootNavigatorKey().currentWidget());
  brisel::rootNavigatorKey().attach(nullptr);
  EXPECT_THROW(Dialogs::defaultContext(), std::logic_error);
  root.setNavigatorKey(&brisel::rootNavigatorKey());
}

TEST(FailureGroups, OneGroupPerMessageInTheOrderEachFirstOccurs) {
  const std::vector<models::UpdatingMessage> failures{
      {.label = "Provider A", .message = "Timed out"},
      {.label = "Provider B", .message = "Not found"},
      {.label = "Provider C", .message = "Timed out"},
      {.label = "Provider D", .message = "Timed out"},
  };
  const std::vector<FailureGroup> groups = groupFailuresByMessage(failures);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].message, QStringLiteral("Timed out"));
  EXPECT_EQ(groups[0].labels, (std::vector<QString>{QStringLiteral("Provider A"), QStringLiteral("Provider C"),
                                                    QStringLiteral("Provider D")}));
  EXPECT_EQ(groups[1].message, QStringLiteral("Not found"));
  EXPECT_EQ(groups[1].labels, std::vector<QString>{QStringLiteral("Provider B")});
}

TEST_F(DialogsTest, FailuresShowOneBannerAndSeveralOpenTheirDetailsOnTap) {
  std::vector<std::pair<QString, std::function<void()>>> banners;
  const Dialogs::ShowBanner record = [&](const QString& text, brisel::BannerLevel level, std::function<void()> onTap) {
    EXPECT_EQ(level, brisel::BannerLevel::error);
    banners.emplace_back(text, std::move(onTap));
  };
  dialogs().showUpdateFailures({}, record);
  EXPECT_TRUE(banners.empty());
  dialogs().showUpdateFailures({{.label = "Work", .message = "Timed out"}}, record);
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_EQ(banners[0].first, QStringLiteral("Work: Timed out"));
  dialogs().showUpdateFailures({{.label = "Work", .message = "Timed out"},
                                {.label = "Home", .message = "Not found"},
                                {.label = "Travel", .message = "Timed out"}},
                               record);
  ASSERT_EQ(banners.size(), 2u);
  EXPECT_EQ(banners[1].first, QStringLiteral("3 items failed. Tap to view"));
  ASSERT_TRUE(banners[1].second);
  banners[1].second();
  brisel::SideSheet* sheet = nullptr;
  ASSERT_TRUE(processEventsUntil(
      [&] {
        sheet = brisel::childOfType<brisel::SideSheet>(root.window());
        return sheet && sheet->isVisible();
      },
      2s));
  auto* bar = brisel::childOfType<brisel::AppBar>(sheet);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->title(), QStringLiteral("Error details"));
  std::vector<QString> footers;
  std::vector<std::size_t> rows;
  ASSERT_TRUE(processEventsUntil(
      [&] {
        footers.clear();
        rows.clear();
        for (auto* section : childrenOfType<ListSection>(sheet)) {
          if (section->footer()) footers.push_back(section->footer()->text()->text());
          rows.push_back(section->items()->columnChildren().size());
        }
        return footers.size() == 2;
      },
      2s));
  EXPECT_EQ(footers, (std::vector<QString>{QStringLiteral("Timed out"), QStringLiteral("Not found")}));
  EXPECT_EQ(rows, (std::vector<std::size_t>{2, 1}));
}

TEST_F(DialogsTest, ATipTextIsTitledCantSave) {
  TaskProbe<void> shown(showTipText(QStringLiteral("The name is taken")));
  brisel::AlertRoute* alert = standingAlert();
  ASSERT_NE(alert, nullptr);
  auto* dialog = brisel::childOfType<brisel::AlertDialog>(alert);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(brisel::childOfType<brisel::SelectableText>(dialog)->text(), QStringLiteral("The name is taken"));
  click(alert, QStringLiteral("Confirm"));
  waitDone(shown);
}

TEST_F(DialogsTest, TheQrDialogShowsTheCodeWithItsCaptionOrTheHintWhenTheLinkIsTooLong) {
  const QString link = QStringLiteral("https://sub.example/api/subscribe?token=1");
  TaskProbe<void> shown(dialogs().showQrCode(link, QStringLiteral("Work"), QStringLiteral("Share profile")));
  brisel::AlertRoute* alert = standingAlert();
  ASSERT_NE(alert, nullptr);
  auto* code = brisel::childOfType<QrCodeView>(alert);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->text(), link);
  EXPECT_TRUE(code->matrix());
  EXPECT_EQ(buttonTexts(alert), std::vector<QString>{QStringLiteral("Close")});
  click(alert, QStringLiteral("Close"));
  waitDone(shown);

  TaskProbe<void> tooLong(dialogs().showQrCode(link + QString(2400, QLatin1Char('x')), QStringLiteral("Work"),
                                               QStringLiteral("Share profile")));
  alert = standingAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(brisel::childOfType<QrCodeView>(alert), nullptr);
  std::vector<QString> texts;
  for (auto* text : childrenOfType<brisel::StyledText>(alert)) texts.push_back(text->text());
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      QStringLiteral("This link is too long for a QR code. Use Copy link instead.")),
            texts.end());
  QTest::keyClick(alert, Qt::Key_Escape);
  waitDone(tooLong);
}

class EntryDialogTest : public DialogsTest {
 protected:
  TaskProbe<std::optional<int>> open(std::optional<int> maxLength) {
    EntryDialog::Options options{
        .title = QStringLiteral("Add"),
        .field = {.label = QStringLiteral("Value"), .value = {}, .validator = [](const QString&) {
                    return std::optional<QString>();  // accepts anything, empty included
                  }},
        .maxLength = maxLength};
    return TaskProbe<std::optional<int>>(
        showEntryDialog<int>(std::move(options), [](const QString& text) { return text.toInt(); }));
  }
  brisel::TextFormField* fieldOf(brisel::AlertRoute* alert) {
    auto* field = brisel::childOfType<brisel::TextFormField>(alert);
    processEventsUntil([&] { return field && field->input()->hasFocus(); }, 2s);
    return field;
  }
};

TEST_F(EntryDialogTest, AnEmptyTextIsRefusedWhateverTheFieldsOwnCheckSays) {
  auto entered = open(std::nullopt);
  brisel::AlertRoute* alert = standingAlert();
  ASSERT_NE(alert, nullptr);
  brisel::TextFormField* field = fieldOf(alert);
  ASSERT_NE(field, nullptr);
  click(alert, QStringLiteral("Confirm"));
  processEventsUntil([] { return false; }, 50ms);
  EXPECT_FALSE(entered.done());
  EXPECT_EQ(field->errorText(), QStringLiteral("Value cannot be empty"));
  EXPECT_FALSE(alert->isClosing());
  QTest::keyClick(alert, Qt::Key_Escape);
  waitDone(entered);
  EXPECT_EQ(entered.get(), std::nullopt);
}

TEST_F(EntryDialogTest, ReturnConfirmsTheParsedValueAndTheLimitStopsTyping) {
  auto entered = open(10);
  brisel::AlertRoute* alert = standingAlert();
  ASSERT_NE(alert, nullptr);
  brisel::TextFormField* field = fieldOf(alert);
  ASSERT_NE(field, nullptr);
  QTest::keyClicks(field->input(), QStringLiteral("12345678901"));
  EXPECT_EQ(field->text(), QStringLiteral("1234567890"));
  QTest::keyClick(field->input(), Qt::Key_Return);
  waitDone(entered);
  EXPECT_EQ(entered.get(), 1234567890);
}

}  // namespace
}  // namespace korvel::screens
