// The share-link quick edit against the stand-in core: the link shown, the text typed and
// confirmed as a user does, what the dialog refuses and what the merge keeps.

#include "korvel_app/screens/custom/custom_proxies/share_link_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/text/form_fields.h"
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/editing.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/components/tests/standin_app_test.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::custom {
namespace share_link_dialog_test {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using korvel::testing::TaskProbe;
using models::CustomProxy;

void settleLink() { processEventsUntil([] { return false; }, 60ms); }

const Json kSocks = {{"name", "s"}, {"type", "socks5"}, {"server", "1.2.3.4"}, {"port", 1080}, {"udp", true}};

class ShareLinkDialogTest : public KitRootTest {
 protected:
  void SetUp() override {
    KitRootTest::SetUp();
    standIn.open();
    standIn.start();
    if (HasFatalFailure()) return;
    standIn.init();
  }
  void TearDown() override {
    // A dialog a failed test left open is dismissed before its core goes.
    if (auto* dialog = brisel::childOfType<detail::ShareLinkDialog>(&root); dialog && probe && !probe->done()) {
      QTest::keyClick(dialog, Qt::Key_Escape);
      processEventsUntil([&] { return probe->done(); }, 3s);
    }
    scope.reset();
    standIn.close();
    KitRootTest::TearDown();
  }

  void editing(Json definition) {
    scope = std::make_unique<container::ProviderContainer>(std::vector<container::Override>{
        providers::coreHandlerProvider.overrideWithBuild(
            [core = recorder](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return core; }),
        providers::customProxyProvider.overrideWithBuild(
            [definition](container::Ref, providers::CustomProxyProvider&) {
              return CustomProxy{.id = 3, .definition = definitionOf(definition)};
            })});
  }
  // Opens the quick edit on the edited proxy and waits for its dialog.
  detail::ShareLinkDialog* open() {
    probe = std::make_unique<TaskProbe<std::optional<Definition>>>(editProxyAsShareLink(root.home(), *scope));
    detail::ShareLinkDialog* dialog = nullptr;
    processEventsUntil(
        [&] {
          dialog = brisel::childOfType<detail::ShareLinkDialog>(&root);
          return dialog && dialog->isVisible() && standingAlert();
        },
        10s);
    settleLink();
    return dialog;
  }
  // Replaces the field's text by typing, as a user does (Return breaks the line).
  static void type(detail::ShareLinkDialog* dialog, const QString& text) {
    QWidget* input = dialog->field()->input();
    input->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(input, Qt::Key_Backspace);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
      if (i > 0) QTest::keyClick(input, Qt::Key_Return);
      QTest::keyClicks(input, lines[i]);
    }
  }
  static void confirm(detail::ShareLinkDialog* dialog) { clickWhereUserWould(dialog->confirmButton()); }
  // Confirms and waits for the answer; the error shown, if any.
  std::optional<QString> confirmAndWait(detail::ShareLinkDialog* dialog) {
    confirm(dialog);
    processEventsUntil([&] { return !dialog || !dialog->busy(); }, 10s);
    settleLink();
    return probe->done() ? std::nullopt : dialog->error();
  }
  bool closedWith(std::optional<Json> expected) {
    if (!processEventsUntil([&] { return probe->done(); }, 10s)) return false;
    const std::optional<Definition> result = probe->get();
    EXPECT_EQ(result ? std::optional(definitionJson(*result)) : std::nullopt, expected);
    return true;
  }
  std::size_t decodes() const {
    return std::size_t(std::count_if(recorder->calls.begin(), recorder->calls.end(),
                                     [](const auto& call) { return call.first == core::CoreMethod::shareLinkDecode; }));
  }

  core::testing::StandInCore standIn;
  std::shared_ptr<StandInCallRecorder> recorder = std::make_shared<StandInCallRecorder>(standIn.handler);
  std::unique_ptr<container::ProviderContainer> scope;
  std::unique_ptr<TaskProbe<std::optional<Definition>>> probe;
};

TEST_F(ShareLinkDialogTest, TheDialogRefusesWhatIsNotOneLinkAndClosesUnchangedOnTheOwnLink) {
  editing(kSocks);
  detail::ShareLinkDialog* dialog = open();
  ASSERT_NE(dialog, nullptr);
  const QString link = dialog->field()->text();
  EXPECT_TRUE(link.startsWith(QStringLiteral("socks5://"))) << link.toStdString();

  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  struct Case {
    const char* what;
    QString text;
    QString error;
  };
  for (const Case& c : {Case{"two links", QStringLiteral("socks5://5.6.7.8:1\nsocks5://5.6.7.9:2"), t.singleShareLinkOnly()},
                        Case{"no link", QStringLiteral("not a link"), t.shareLinksInvalid()}}) {
    type(dialog, c.text);
    EXPECT_EQ(confirmAndWait(dialog), c.error) << c.what;
    EXPECT_FALSE(dialog->busy()) << c.what;
    EXPECT_TRUE(dialog->confirmButton()->isActive()) << "usable again: " << c.what;
    EXPECT_EQ(dialog->field()->effectiveDecoration().errorText, c.error) << "shown under the field: " << c.what;
  }
  const std::size_t asked = decodes();

  // The own link with white space around it is no change, and the core is not asked.
  type(dialog, QStringLiteral("  ") + link + QStringLiteral(" "));
  confirm(dialog);
  ASSERT_TRUE(closedWith(std::nullopt));
  EXPECT_EQ(decodes(), asked);
  EXPECT_EQ(definitionJson(scope->read(providers::customProxyProvider).definition), kSocks);
}

TEST_F(ShareLinkDialogTest, OneSubmitRunsAtATimeAndTheNextClearsTheLastError) {
  editing(kSocks);
  detail::ShareLinkDialog* dialog = open();
  ASSERT_NE(dialog, nullptr);
  type(dialog, QStringLiteral("nothing"));
  ASSERT_TRUE(confirmAndWait(dialog));
  const std::size_t asked = decodes();

  type(dialog, QStringLiteral("socks5://9.9.9.9:99#n"));
  confirm(dialog);
  // The core answers later: until then Confirm is off and a second press does nothing.
  ASSERT_TRUE(dialog->busy());
  EXPECT_EQ(dialog->error(), std::nullopt) << "the last error goes as the next submit starts";
  EXPECT_FALSE(dialog->confirmButton()->isActive());
  confirm(dialog);
  ASSERT_TRUE(processEventsUntil([&] { return probe->done(); }, 10s));
  EXPECT_EQ(decodes(), asked + 1);
}

TEST_F(ShareLinkDialogTest, WhatTheOldLinkCouldNotCarryStaysWhileTheTypeStays) {
  editing(kSocks);
  detail::ShareLinkDialog* dialog = open();
  ASSERT_NE(dialog, nullptr);
  QString link = dialog->field()->text();
  ASSERT_TRUE(link.contains(QStringLiteral(":1080")));
  type(dialog, link.replace(QStringLiteral(":1080"), QStringLiteral(":2080")));
  confirm(dialog);
  ASSERT_TRUE(processEventsUntil([&] { return probe->done(); }, 10s));
  const std::optional<Definition> kept = probe->get();
  ASSERT_TRUE(kept);
  const Json keptJson = definitionJson(*kept);
  EXPECT_EQ(keptJson.value("port", Json()), Json(2080));
  EXPECT_EQ(keptJson.value("udp", Json()), Json(true)) << "no link carries udp";

  // Another type takes only what its link says.
  dialog = open();
  ASSERT_NE(dialog, nullptr);
  type(dialog, QStringLiteral("http://5.6.7.8:8080#web"));
  confirm(dialog);
  ASSERT_TRUE(processEventsUntil([&] { return probe->done(); }, 10s));
  const std::optional<Definition> replaced = probe->get();
  ASSERT_TRUE(replaced);
  EXPECT_EQ(definitionJson(*replaced).value("type", Json()), Json("http"));
  EXPECT_FALSE(definitionJson(*replaced).contains("udp"));
}

TEST_F(ShareLinkDialogTest, AProxyWithoutALinkOpensEmptyAndTakesThePastedOneWhole) {
  // A type the core knows no link form of.
  const Json unknown = {{"name", "w"}, {"type", "teleport"}, {"server", "1.2.3.4"}, {"port", 51820}, {"udp", true}};
  editing(unknown);
  detail::ShareLinkDialog* dialog = open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->field()->text(), QString());
  EXPECT_EQ(dialog->error(), std::nullopt);
  type(dialog, QStringLiteral("socks5://5.6.7.8:1080#five"));
  confirm(dialog);
  ASSERT_TRUE(processEventsUntil([&] { return probe->done(); }, 10s));
  const std::optional<Definition> result = probe->get();
  ASSERT_TRUE(result);
  const Json json = definitionJson(*result);
  EXPECT_EQ(json.value("type", Json()), Json("socks5"));
  EXPECT_FALSE(json.contains("udp")) << "nothing to merge without an old link";
  // One decode call, of the new text alone.
  ASSERT_FALSE(recorder->calls.empty());
  EXPECT_EQ(recorder->calls.back().second.dump(), R"({"lines":["socks5://5.6.7.8:1080#five"]})");
}

}  // namespace share_link_dialog_test
}  // namespace korvel::screens::custom
