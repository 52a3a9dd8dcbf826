// The sheets' link row, the state colour of panel buttons, the theme host
// for the kit's standard controls and where panel dialogs open, driven with real input events.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/text/text_field.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_auth_parts.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/async/detach.h"
#include "platform/async/microtask.h"

namespace korvel::xboard {
namespace {

using xbtest::ManualFrames;
using xbtest::PanelWindow;

void click(PanelWindow& w, QWidget* target) {
  xbtest::clickAt(w.window, target->mapTo(&w.window, target->rect().center()));
}

TEST(XbAuthLinks, RunsTheClickedLinkAndLeavesOneWithoutAnActionDisabled) {
  PanelWindow w({500, 200});
  int registers = 0;
  auto* links = new XbAuthLinks(QStringLiteral("还没有账号？"),
                                {{QStringLiteral("立即注册"), [&] { ++registers; }}, {QStringLiteral("忘记密码？"), nullptr}},
                                w.page);
  links->setGeometry(0, 0, 500, links->heightForWidth(500));
  links->show();
  QCoreApplication::processEvents();
  ASSERT_EQ(links->buttons().size(), 2u);
  EXPECT_EQ(links->buttons()[0]->text(), QStringLiteral("立即注册"));
  EXPECT_TRUE(links->buttons()[0]->isActive());
  EXPECT_FALSE(links->buttons()[1]->isActive());
  click(w, links->buttons()[0]);
  click(w, links->buttons()[1]);
  EXPECT_EQ(registers, 1);
}

TEST(XbAuthLinks, PutsADotBeforeEveryLinkButTheFirst) {
  PanelWindow w;
  const struct {
    std::vector<XbAuthLinks::Link> links;
    std::size_t dots;
  } cases[] = {{{{QStringLiteral("返回登录"), [] {}}}, 0},
               {{{QStringLiteral("立即注册"), [] {}}, {QStringLiteral("忘记密码？"), [] {}}}, 1},
               {{}, 0}};
  for (const auto& c : cases) {
    XbAuthLinks links(QStringLiteral("已有账号？"), c.links, w.page);
    EXPECT_EQ(links.dots().size(), c.dots) << c.links.size();
  }
}

// On one line when it fits, centred; narrower, a link goes to the next line, still centred, and
// a dot stays with the link after it.
TEST(XbAuthLinks, WrapsIntoCentredLines) {
  PanelWindow w({600, 300});
  auto* links = new XbAuthLinks(QStringLiteral("还没有账号？"),
                                {{QStringLiteral("立即注册"), [] {}}, {QStringLiteral("忘记密码？"), [] {}}}, w.page);
  links->show();
  // The items take their fonts from the theme on a later turn.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  links->setGeometry(0, 0, 600, links->heightForWidth(600));
  QWidget* first = links->buttons()[0];
  QWidget* last = links->buttons()[1];
  QWidget* dot = links->dots()[0];
  QWidget* prompt = links->prompt();
  const int oneLine = links->height();
  EXPECT_EQ(first->y(), last->y());
  EXPECT_NEAR(prompt->x() + (last->geometry().right() + 1), 600, 2);

  const int natural = last->geometry().right() + 1 - prompt->x();
  const int narrow = natural - last->width();
  links->setGeometry(0, 0, narrow, links->heightForWidth(narrow));
  EXPECT_GT(links->height(), oneLine);
  EXPECT_GT(last->y(), first->y());
  EXPECT_EQ(dot->y() + dot->height() / 2, last->y() + last->height() / 2);
  // The second line is the dot and the link, centred.
  EXPECT_NEAR(dot->x() + (last->geometry().right() + 1), narrow, 2);
}

TEST(XbStateColor, GivesTheDisabledColourOnlyWhileDisabled) {
  using brisel::Color;
  using Opt = std::optional<Color>;
  EXPECT_FALSE(xbStateColor(std::nullopt, std::nullopt));
  const struct {
    Opt normal;
    Opt disabled;
  } cases[] = {{Color(0xFF112233), std::nullopt}, {std::nullopt, Color(0xFF445566)}, {Color(0xFF112233), Color(0xFF445566)}};
  for (const auto& c : cases) {
    const brisel::StateValue<Color> colour = xbStateColor(c.normal, c.disabled);
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour({.disabled = true}), c.disabled);
    EXPECT_EQ(colour({.hovered = true, .disabled = true}), c.disabled);
    for (const brisel::WidgetStates& states : {brisel::WidgetStates{}, brisel::WidgetStates{.hovered = true},
                                               brisel::WidgetStates{.pressed = true}, brisel::WidgetStates{.selected = true}})
      EXPECT_EQ(colour(states), c.normal);
  }
}

// The panel theme's text buttons take their label colour from it: the brand made readable on the
// surface, faded while disabled.
TEST(XbStateColor, ColoursThePanelsButtons) {
  PanelWindow w;
  brisel::TextButton on(QStringLiteral("立即注册"), w.page);
  on.setOnPressed([] {});
  brisel::TextButton off(QStringLiteral("忘记密码？"), w.page);
  QCoreApplication::processEvents();
  EXPECT_EQ(on.resolved().foreground, xbBrandInk(kXbDefaultBrand, XbTokens::light.surface));
  EXPECT_EQ(off.resolved().foreground, XbTokens::light.textPrimary.withOpacity(0.38));
}

TEST(XbCompatibilityTheme, CopiesTheThemeAroundAndItsTapTargets) {
  for (const brisel::TapTargetSize tap : {brisel::TapTargetSize::padded, brisel::TapTargetSize::shrinkWrap}) {
    const brisel::ThemeDataPtr around = brisel::ThemeData::create({.brightness = brisel::Brightness::dark,
                                                                   .fontFamily = QStringLiteral("Inter"),
                                                                   .fontFamilyFallback = QStringList{"Noto Sans CJK SC"},
                                                                   .platform = brisel::TargetPlatform::windows,
                                                                   .scaffoldBackgroundColor = brisel::Color(0xFF101010),
                                                                   .tapTargetSize = tap,
                                                                   .visualDensity = brisel::VisualDensity::compact()});
    const brisel::ThemeDataPtr made = xbCompatibilityTheme(around);
    EXPECT_EQ(made->colorSchemePtr(), around->colorSchemePtr());
    EXPECT_EQ(made->fontFamily(), around->fontFamily());
    EXPECT_EQ(made->fontFamilyFallback(), around->fontFamilyFallback());
    EXPECT_EQ(made->platform(), brisel::TargetPlatform::windows);
    EXPECT_EQ(made->scaffoldBackgroundColor(), brisel::Color(0xFF101010));
    EXPECT_EQ(made->visualDensity(), brisel::VisualDensity::compact());
    EXPECT_EQ(made->tapTargetSize(), tap);
  }
  EXPECT_EQ(xbCompatibilityTheme(nullptr)->platform(), brisel::TargetPlatform::macOS);
}

TEST(XbUiCompatibilityHost, FollowsTheThemeAroundIt) {
  QWidget window;
  auto* outer = new brisel::Theme(&window, brisel::ThemeData::create({.brightness = brisel::Brightness::light}));
  auto* child = new QWidget;
  auto* host = new XbUiCompatibilityHost(child, &window);
  QCoreApplication::processEvents();
  {
    brisel::ScopeWatcher watcher(child, [] {});
    EXPECT_EQ(brisel::Theme::dataOf(watcher), host->theme());
    EXPECT_FALSE(brisel::Theme::colorSchemeOf(watcher).isDark());
  }
  outer->setValue(brisel::ThemeData::create({.brightness = brisel::Brightness::dark}));
  QCoreApplication::processEvents();
  brisel::ScopeWatcher watcher(child, [] {});
  EXPECT_TRUE(brisel::Theme::colorSchemeOf(watcher).isDark());
  EXPECT_EQ(host->child(), child);
}

// Opened from a page of a nested navigator, a panel dialog covers the whole window: it stands
// over the outermost navigator.
TEST(ShowXbDialog, OpensOverTheOutermostNavigator) {
  ManualFrames frames;
  PanelWindow w({800, 600});
  auto* innerHome = new QWidget;
  auto* holder = new QWidget;
  auto* inner = new brisel::Navigator(innerHome, holder);
  inner->setGeometry(400, 0, 400, 600);
  auto* outer = new brisel::Navigator(holder, w.page);
  outer->setGeometry(w.page->rect());
  outer->show();
  QCoreApplication::processEvents();
  std::optional<QVariant> answer;
  async::detach([](QWidget* at, std::optional<QVariant>& out) -> QCoro::Task<void> {
    out = co_await showXbDialog(at, [] { return new XbLabel(QStringLiteral("提示"), {}); }, kXbDefaultBrand);
  }(innerHome, answer));
  frames.advance(std::chrono::milliseconds(600));
  QCoreApplication::processEvents();
  const std::optional<XbOpenSheet> open = xbOpenSheetIn(&w.window);
  ASSERT_TRUE(open);
  EXPECT_TRUE(outer->isAncestorOf(open->frame));
  EXPECT_FALSE(inner->isAncestorOf(open->frame));
  // Centred in the window, not in the inner navigator's half.
  const QPointF centre = open->frame->mapTo(&w.window, open->card.center().toPoint());
  EXPECT_NEAR(centre.x(), 400, 2);
  xbtest::clickAt(w.window, QPoint(10, 10));
  for (int i = 0; i < 50 && !answer; ++i) {
    frames.advance(std::chrono::milliseconds(50));
    async::drainMicrotasks();
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->isValid());
}

// The links of a sign-in sheet, opened as the panel opens its sheets, answer real clicks.
TEST(XbSheetScaffold, ItsLinksAnswerClicksInAnOpenSheet) {
  for (const QSize size : {QSize(800, 640), QSize(420, 760)}) {
    ManualFrames frames;
    PanelWindow w(size);
    QStringList pressed;
    XbAuthLinks* links = nullptr;
    std::optional<QVariant> closed;
    async::detach([](QWidget* at, QStringList& pressed, XbAuthLinks*& links,
                     std::optional<QVariant>& out) -> QCoro::Task<void> {
      out = co_await showXbSheet(at, [&] {
        links = new XbAuthLinks(QStringLiteral("还没有账号？"),
                                {{QStringLiteral("立即注册"), [&] { pressed << QStringLiteral("register"); }},
                                 {QStringLiteral("忘记密码？"), [&] {
                                    pressed << QStringLiteral("reset");
                                    closeXbSheet(links, QStringLiteral("reset"));
                                  }}});
        return new XbSheetScaffold({.title = QStringLiteral("登录"),
                                    .subtitle = QStringLiteral("使用注册邮箱登录你的账号"),
                                    .footer = links});
      });
    }(w.page, pressed, links, closed));
    frames.advance(std::chrono::milliseconds(800));
    QCoreApplication::processEvents();
    ASSERT_NE(links, nullptr);
    ASSERT_TRUE(links->isVisible()) << size.width();
    click(w, links->buttons()[0]);
    EXPECT_EQ(pressed, QStringList{QStringLiteral("register")}) << size.width();
    click(w, links->buttons()[1]);
    for (int i = 0; i < 50 && !closed; ++i) {
      frames.advance(std::chrono::milliseconds(50));
      async::drainMicrotasks();
      QCoreApplication::processEvents();
    }
    ASSERT_TRUE(closed) << size.width();
    EXPECT_EQ(closed->toString(), QStringLiteral("reset"));
  }
}

}  // namespace
}  // namespace korvel::xboard
