// The welcome dialog answered with real clicks: a tap outside keeps it, a link opens its page
// over it and closing the page comes back to it, and only "同意并开始" answers true.

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QTest>
#include <memory>
#include <functional>

#include "brisel_ui/routes/navigator.h"
#include "korvel_app/xboard/pages/xb_legal_pages.h"
#include "korvel_app/xboard/pages/xb_welcome_dialog.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "platform/async/detach.h"
#include "platform/async/microtask.h"

namespace korvel::xboard {
namespace {

using Link = XbWelcomeDialogBody::Link;

// A window whose navigator holds one page, as the application's root does.
struct RootWindow {
  RootWindow() {
    window.setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(&window, brisel::ThemeData::create({.brightness = brisel::Brightness::light}));
    navigator = new brisel::Navigator(new QWidget, &window);
    window.resize(800, 640);
    navigator->setGeometry(window.rect());
    window.show();
  }
  QWidget window;
  brisel::Navigator* navigator;
};

struct WelcomeRun {
  explicit WelcomeRun(RootWindow& root) : root(root) {
    // The answer outlives the run: a dialog still open goes with the window after it.
    async::detach([](QWidget* at, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
      QCoro::Task<bool> shown = XbWelcomeDialog::show(at);
      *out = co_await std::move(shown);
    }(root.navigator->currentPage(), answered));
    pass(600);
  }
  void pass(int ms) {
    frames.advance(std::chrono::milliseconds(ms));
    async::drainMicrotasks();
    QCoreApplication::processEvents();
  }
  XbWelcomeDialogBody* body() {
    const std::optional<XbOpenSheet> open = xbOpenSheetIn(&root.window);
    if (!open) return nullptr;
    for (QWidget* child : open->frame->findChildren<QWidget*>())
      if (auto* body = dynamic_cast<XbWelcomeDialogBody*>(child)) return body;
    return nullptr;
  }
  void click(QWidget* inside, QPoint local) {
    xbtest::clickAt(root.window, inside->mapTo(&root.window, local));
    for (int i = 0; i < 20 && !answer; ++i) pass(50);
  }
  xbtest::ManualFrames frames;
  RootWindow& root;
  std::shared_ptr<std::optional<bool>> answered = std::make_shared<std::optional<bool>>();
  const std::optional<bool>& answer = *answered;
};

TEST(XbWelcomeDialog, ATapOutsideKeepsItAndOnlyItsButtonsAnswer) {
  for (const bool accept : {true, false}) {
    RootWindow root;
    WelcomeRun run(root);
    ASSERT_NE(run.body(), nullptr);
    xbtest::clickAt(root.window, QPoint(8, 8));
    run.pass(600);
    QTest::keyClick(&root.window, Qt::Key_Escape);
    run.pass(600);
    ASSERT_NE(run.body(), nullptr) << "the barrier and Escape do not close it";
    EXPECT_FALSE(run.answer);
    QWidget* button = accept ? static_cast<QWidget*>(run.body()->acceptButton()) : run.body()->exitButton();
    run.click(button, button->rect().center());
    ASSERT_TRUE(run.answer);
    EXPECT_EQ(*run.answer, accept);
    EXPECT_EQ(run.body(), nullptr);
  }
}

// Each link pushes its page over the dialog; closing the page shows the same dialog again, and
// accepting afterwards still answers true.
TEST(XbWelcomeDialog, ALinkOpensItsPageOverTheDialogAndComesBack) {
  for (const auto& [link, heading] : {std::pair{Link::terms, "用户协议"}, {Link::privacy, "隐私政策"}}) {
    RootWindow root;
    WelcomeRun run(root);
    XbWelcomeDialogBody* body = run.body();
    ASSERT_NE(body, nullptr);
    const int depth = root.navigator->depth();
    run.click(body, body->linkRect(link).center());
    ASSERT_EQ(root.navigator->depth(), depth + 1);
    XbLegalPage* shown = nullptr;
    for (QWidget* child : root.navigator->currentPage()->findChildren<QWidget*>())
      if (auto* legal = dynamic_cast<XbLegalPage*>(child)) shown = legal;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->heading(), QString::fromUtf8(heading));
    EXPECT_FALSE(run.answer);
    ASSERT_TRUE(root.navigator->pop());
    run.pass(600);
    EXPECT_EQ(root.navigator->depth(), depth);
    ASSERT_EQ(run.body(), body) << "the dialog as it was";
    run.click(body->acceptButton(), body->acceptButton()->rect().center());
    ASSERT_TRUE(run.answer);
    EXPECT_TRUE(*run.answer);
  }
}

// The sentence between the links opens nothing.
TEST(XbWelcomeDialog, TheConsentTextBesideTheLinksOpensNothing) {
  RootWindow root;
  WelcomeRun run(root);
  XbWelcomeDialogBody* body = run.body();
  ASSERT_NE(body, nullptr);
  const int depth = root.navigator->depth();
  const QRect line = body->consentLine()->geometry();
  run.click(body, QPoint(line.left() + 4, body->linkRect(Link::terms).center().y()));
  EXPECT_EQ(root.navigator->depth(), depth);
  EXPECT_NE(run.body(), nullptr);
}

}  // namespace
}  // namespace korvel::xboard

namespace korvel::xboard {
namespace {

// The label of `page` whose text holds `words`.
XbLabel* labelWith(QWidget& page, const QString& words) {
  // No meta-object of its own: findChildren<XbLabel*> would match any widget.
  for (QWidget* child : page.findChildren<QWidget*>())
    if (auto* label = dynamic_cast<XbLabel*>(child); label && label->text().contains(words)) return label;
  return nullptr;
}

TEST(XbLegalPages, TheNamedWordsAloneAreBold) {
  struct Case {
    std::function<QWidget*()> page;
    QString sentence;
    QString bold;
  };
  const std::vector<Case> cases = {
      {[] { return new TermsPage; }, QStringLiteral("本协议适用新加坡法律"), QStringLiteral("新加坡")},
      {[] { return new PrivacyPage; }, QStringLiteral("存储在新加坡的服务器"), QStringLiteral("新加坡")},
      {[] { return new PrivacyPage; }, QStringLiteral("我们不记录你访问的网站与内容"), QStringLiteral("不记录")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentence.toStdString());
    std::unique_ptr<QWidget> page(c.page());
    XbLabel* label = labelWith(*page, c.sentence);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->style().weight, 400);
    const std::vector<std::pair<int, int>> expected = {{int(label->text().indexOf(c.bold)), int(c.bold.size())}};
    EXPECT_EQ(label->style().bold, expected);
  }
}

// The bold words are drawn bold: the same text without them paints other pixels, at the same
// height. (Latin text: the machine's CJK fallback face may have no bold weight of its own.)
TEST(XbLegalPages, BoldWordsPaintBoldAtTheSameHeight) {
  RootWindow root;
  const QString text = QStringLiteral("Under the law of Singapore.");
  auto* plain = new XbLabel(text, {.size = 14, .lineHeight = 1.6}, &root.window);
  auto* bold = new XbLabel(text, {.size = 14, .lineHeight = 1.6, .bold = {{17, 9}}}, &root.window);
  for (XbLabel* label : {plain, bold}) label->resize(400, label->heightForWidth(400));
  EXPECT_EQ(plain->height(), bold->height());
  const QImage a = plain->grab().toImage(), b = bold->grab().toImage();
  EXPECT_NE(a, b);
  // The words before the bold ones are drawn alike.
  const int before = int(QFontMetricsF(plain->textStyle().toFont()).horizontalAdvance(text.left(17)));
  EXPECT_EQ(a.copy(0, 0, before - 1, a.height()), b.copy(0, 0, before - 1, b.height()));
}

}  // namespace
}  // namespace korvel::xboard
