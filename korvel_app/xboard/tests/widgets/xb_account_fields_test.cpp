// The account form fields of the registration and password sheets: the e-mail helpers, the
// e-mail field with its suffix chooser, the code field with its countdown and the line re-check
// hint, driven with real input events.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/text/text_field.h"
#include "brisel_ui/theme/measure.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/xboard/html/readable_color.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/services/endpoint_race_controller.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_auth_parts.h"
#include "platform/async/completer.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard {
namespace {

using xbtest::ManualFrames;
using xbtest::PanelWindow;
using namespace std::chrono_literals;

std::optional<QString> opt(const char* text) { return text ? std::optional(QString::fromUtf8(text)) : std::nullopt; }

QStringList listOf(std::initializer_list<const char*> items) {
  QStringList list;
  for (const char* item : items) list << QString::fromUtf8(item);
  return list;
}

void click(PanelWindow& w, QWidget* target) {
  xbtest::clickAt(w.window, target->mapTo(&w.window, target->rect().center()));
}

// The chooser's drop-down, once it stands.
brisel::PopupMenu* openMenu(XbEmailSuffixChooser* chooser) {
  brisel::PopupMenu* menu = nullptr;
  korvel::testing::processEventsUntil(
      [&] {
        brisel::AnchoredPopup* popup = chooser->popup();
        menu = popup ? dynamic_cast<brisel::PopupMenu*>(popup->content()) : nullptr;
        return menu && !menu->platter();
      },
      3s);
  korvel::testing::processEventsUntil([] { return false; }, 30ms);
  return menu;
}

}  // namespace

TEST(EmailSuffixes, NormaliseTrimmedWithoutAtInLowerCaseOnceEach) {
  const struct {
    const char* name;
    QStringList in;
    QStringList out;
  } cases[] = {
      {"one domain in four spellings", listOf({" @Example.COM", "example.com", "exa mple.com", "", "@"}),
       listOf({"example.com"})},
      {"order kept, later duplicates dropped", listOf({"b.org", "A.org", "@b.org"}), listOf({"b.org", "a.org"})},
      {"only one leading @ removed", listOf({"@@x.org", "x.org"}), listOf({"x.org"})},
      {"control characters and tabs dropped", listOf({"x\ty.org", "z\x01.org", "ok.org"}), listOf({"ok.org"})},
      {"DEL dropped", QStringList{QStringLiteral("d") + QChar(0x7F) + QStringLiteral(".org")}, {}},
      {"an @ inside dropped", listOf({"a@b.org"}), {}},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizeEmailSuffixes(c.in), c.out) << c.name;
}

TEST(EmailSuffixes, PickTheChosenOneWhenListedElseTheFirst) {
  const QStringList list = listOf({"Example.com", "mail.org"});
  const struct {
    const char* chosen;
    const char* picked;
  } cases[] = {{"mail.org", "mail.org"}, {" @MAIL.org ", "mail.org"}, {"other.net", "example.com"}, {nullptr, "example.com"}};
  for (const auto& c : cases) EXPECT_EQ(pickEmailSuffix(list, opt(c.chosen)), opt(c.picked)) << c.chosen;
  EXPECT_EQ(pickEmailSuffix({}, opt("mail.org")), std::nullopt);
  EXPECT_EQ(pickEmailSuffix(listOf({" ", "a b"}), std::nullopt), std::nullopt);
}

TEST(EmailSuffixes, ComposeTheAddressFromTheFieldAndTheChoice) {
  const QStringList list = listOf({"@Example.com", "mail.org"});
  const struct {
    const char* text;
    QStringList suffixes;
    const char* chosen;
    const char* address;
  } cases[] = {
      {"Ada", list, "mail.org", "Ada@mail.org"},
      {"  Ada  ", list, nullptr, "Ada@example.com"},
      {"ada", list, "gone.net", "ada@example.com"},
      {"ada@MAIL.org", list, "example.com", "ada@MAIL.org"},
      {"ada@other.net", list, nullptr, nullptr},
      {"ada@other.net", {}, nullptr, "ada@other.net"},
      {"ada", {}, nullptr, nullptr},
      {"a da", list, nullptr, nullptr},
      {"@mail.org", list, nullptr, nullptr},
      {"ada@", {}, nullptr, nullptr},
      {"a@b@mail.org", list, nullptr, nullptr},
      {"ada@mail.org\t", list, nullptr, "ada@mail.org"},
      {"a\x01" "da", list, nullptr, nullptr},
      {"", list, nullptr, nullptr},
  };
  for (const auto& c : cases)
    EXPECT_EQ(composeEmailAddress(QString::fromUtf8(c.text), c.suffixes, opt(c.chosen)), opt(c.address)) << c.text;
}

TEST(EmailSuffixes, RuleTextNamesTheAllowedSuffixes) {
  EXPECT_EQ(emailSuffixRuleText({}), QStringLiteral("请输入完整有效的邮箱地址"));
  EXPECT_EQ(emailSuffixRuleText(listOf({" ", "@"})), QStringLiteral("请输入完整有效的邮箱地址"));
  EXPECT_EQ(emailSuffixRuleText(listOf({"@A.com", "b.org", "a.com"})),
            QStringLiteral("请输入有效邮箱，允许的后缀：@a.com、@b.org"));
}

// Typing an "@" hides the chooser, deleting it brings the same choice back; the field keeps its
// focus and caret throughout.
TEST(XbEmailAccountField, TheChooserGoesWhileAnAtIsTyped) {
  PanelWindow w({500, 200});
  QApplication::setActiveWindow(&w.window);
  auto* field = new brisel::TextField;
  auto* email = new XbEmailAccountField(
      {.field = field, .suffixes = listOf({" @Example.COM", "mail.org", "example.com"}), .selectedSuffix = opt("mail.org")},
      w.page);
  email->setGeometry(0, 0, 480, email->heightForWidth(480));
  email->show();
  QCoreApplication::processEvents();
  ASSERT_TRUE(email->chooser());
  EXPECT_EQ(email->chooser()->chosen(), QStringLiteral("mail.org"));
  EXPECT_EQ(email->chooserKey(), QStringLiteral("example.com,mail.org|mail.org"));
  EXPECT_EQ(field->decoration()->hintText, QStringLiteral("邮箱账号"));
  field->editor()->setFocus();
  QTest::keyClicks(field->editor(), QStringLiteral("ada"));
  EXPECT_TRUE(email->chooser());
  QTest::keyClicks(field->editor(), QStringLiteral("@"));
  EXPECT_FALSE(email->chooser());
  EXPECT_EQ(field->geometry().width(), email->width());
  EXPECT_TRUE(field->editor()->hasFocus());
  EXPECT_EQ(field->editor()->cursorPosition(), 4);
  QTest::keyClick(field->editor(), Qt::Key_Backspace);
  ASSERT_TRUE(email->chooser());
  EXPECT_EQ(email->chooser()->chosen(), QStringLiteral("mail.org"));
  EXPECT_TRUE(field->editor()->hasFocus());
  // A program edit counts as well.
  field->setText(QStringLiteral("x@example.com"));
  EXPECT_FALSE(email->chooser());
}

TEST(XbEmailAccountField, AChoiceNotInTheListShowsTheFirstAndNoListShowsNoChooser) {
  PanelWindow w;
  auto* email = new XbEmailAccountField(
      {.field = new brisel::TextField, .suffixes = listOf({"a.org", "b.org"}), .selectedSuffix = opt("gone.net")}, w.page);
  ASSERT_TRUE(email->chooser());
  EXPECT_EQ(email->chooser()->chosen(), QStringLiteral("a.org"));
  email->setSuffixes(listOf({" ", "a b"}), std::nullopt);
  EXPECT_FALSE(email->chooser());
  EXPECT_EQ(email->chooserKey(), QString());
}

// Beside the field while it leaves the field 112 (scaled) and the gap; under it otherwise, as
// wide as the field. Doubling the text scale moves a chooser that fit on the line below it.
TEST(XbEmailAccountField, TheChooserMovesBelowByWidthAndTextScale) {
  struct Seen {
    int chooserWidth;
    bool belowAt400;
  };
  std::map<double, Seen> seen;
  for (const double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    PanelWindow w({400, 300});
    new brisel::MeasureScope(w.page, std::make_shared<brisel::Measure>(scale));
    auto* host = new QWidget(w.page);
    host->setGeometry(w.page->rect());
    host->show();
    auto* email = new XbEmailAccountField({.field = new brisel::TextField, .suffixes = listOf({"example.com"})}, host);
    email->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(email->chooser());
    const int chooser = email->chooserWidth();
    const int threshold = XbEmailAccountField::kGap + chooser + int(std::ceil(112 * scale));
    EXPECT_FALSE(email->chooserBelow(threshold));
    EXPECT_TRUE(email->chooserBelow(threshold - 1));
    seen[scale] = {chooser, email->chooserBelow(400)};

    for (const int width : {threshold, threshold - 1}) {
      email->setGeometry(0, 0, width, email->heightForWidth(width));
      QCoreApplication::processEvents();
      const QRect field = email->field()->geometry();
      const QRect box = email->chooser()->geometry();
      if (width == threshold) {
        EXPECT_EQ(box.width(), chooser);
        EXPECT_EQ(box.left(), field.right() + 1 + XbEmailAccountField::kGap);
        EXPECT_EQ(box.top(), field.top());
        EXPECT_EQ(email->height(), field.height());
      } else {
        EXPECT_EQ(box.width(), width);
        EXPECT_EQ(field.width(), width);
        EXPECT_EQ(box.top(), field.bottom() + 1 + XbEmailAccountField::kGap);
        EXPECT_EQ(email->height(), box.bottom() + 1);
      }
    }
  }
  EXPECT_GT(seen[2.0].chooserWidth, seen[1.0].chooserWidth);
  EXPECT_FALSE(seen[1.0].belowAt400);
  EXPECT_TRUE(seen[2.0].belowAt400);
}

// A click opens the drop-down with "@" before every suffix and the chosen one checked; picking
// another with the menu's keys reports it, and the sheet's new choice rebuilds the chooser.
TEST(XbEmailAccountField, TheDropDownReportsThePickedSuffix) {
  PanelWindow w({500, 400});
  QApplication::setActiveWindow(&w.window);
  XbEmailAccountField* email = nullptr;
  QStringList picked;
  email = new XbEmailAccountField({.field = new brisel::TextField,
                                   .suffixes = listOf({"a.org", "b.org"}),
                                   .selectedSuffix = opt("a.org"),
                                   .onSuffixChanged =
                                       [&](QString suffix) {
                                         picked << suffix;
                                         email->setSuffixes(listOf({"a.org", "b.org"}), suffix);
                                       }},
                                  w.page);
  email->setGeometry(10, 10, 460, email->heightForWidth(460));
  email->show();
  QCoreApplication::processEvents();
  XbEmailSuffixChooser* before = email->chooser();
  ASSERT_TRUE(before);
  click(w, before);
  brisel::PopupMenu* menu = openMenu(before);
  ASSERT_TRUE(menu);
  const std::vector<brisel::detail::MenuLevel> levels = menu->state().levels();
  const std::vector<brisel::PopupMenuItem>& rows = *levels.back().entries;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].label, QStringLiteral("@a.org"));
  EXPECT_EQ(rows[0].checked, true);
  EXPECT_EQ(rows[1].label, QStringLiteral("@b.org"));
  EXPECT_EQ(rows[1].checked, false);
  ASSERT_TRUE(screens::pickMenuRow(menu, QStringLiteral("@b.org")));
  korvel::testing::processEventsUntil([&] { return !picked.isEmpty(); }, 3s);
  EXPECT_EQ(picked, QStringList{QStringLiteral("b.org")});
  ASSERT_TRUE(email->chooser());
  EXPECT_EQ(email->chooser()->chosen(), QStringLiteral("b.org"));
  EXPECT_EQ(email->chooserKey(), QStringLiteral("a.org,b.org|b.org"));
}

TEST(XbVerifyCodeField, TheButtonCountsDownAndSendsOnlyAtZero) {
  PanelWindow w({500, 200});
  QApplication::setActiveWindow(&w.window);
  int sent = 0;
  auto* code = new XbVerifyCodeField({.field = new brisel::TextField, .countdown = 0, .onSend = [&] { ++sent; }}, w.page);
  code->setGeometry(0, 0, 480, code->heightForWidth(480));
  code->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(code->field()->decoration()->hintText, QStringLiteral("邮箱验证码"));
  const struct {
    int countdown;
    const char* label;
    bool enabled;
    int sentAfterClick;
  } cases[] = {{0, "获取验证码", true, 1}, {59, "59s", false, 1}, {1, "1s", false, 1}, {-3, "获取验证码", true, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.countdown);
    code->setCountdown(c.countdown);
    QCoreApplication::processEvents();
    EXPECT_EQ(code->button()->text(), QString::fromUtf8(c.label));
    const brisel::Color tinted = brisel::Color::lerp(XbTokens::light.muted, kXbDefaultBrand, 0.09);
    EXPECT_EQ(code->button()->resolved().background, c.enabled ? tinted : XbTokens::light.muted);
    // The brand, kept readable on its fill.
    const brisel::Color ink = *code->button()->resolved().foreground;
    EXPECT_EQ(ink, c.enabled ? ink : XbTokens::light.textSecondary);
    if (c.enabled) {
      EXPECT_GE(html::contrastRatioOver(ink.toQColor(), tinted.toQColor()), 4.5);
      EXPECT_EQ(ink.toQColor().hue(), kXbDefaultBrand.toQColor().hue());
    }
    click(w, code->button());
    EXPECT_EQ(sent, c.sentAfterClick);
  }
  // Six digits at most, and no counter drawn for them.
  code->field()->editor()->setFocus();
  QTest::keyClicks(code->field()->editor(), QStringLiteral("12345678"));
  EXPECT_EQ(code->field()->text(), QStringLiteral("123456"));
  EXPECT_EQ(code->field()->effectiveDecoration().counterText.value_or(QString()), QString());
}

// Right of the field from 180 (scaled) plus 56; under it, at the right edge, below that.
TEST(XbVerifyCodeField, TheButtonGoesUnderTheFieldWhenNarrow) {
  for (const double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    PanelWindow w({500, 300});
    new brisel::MeasureScope(w.page, std::make_shared<brisel::Measure>(scale));
    auto* host = new QWidget(w.page);
    host->setGeometry(w.page->rect());
    host->show();
    auto* code = new XbVerifyCodeField({.field = new brisel::TextField, .countdown = 59}, host);
    code->show();
    QCoreApplication::processEvents();
    const int threshold = int(std::ceil(180 * scale)) + 56;
    for (const int width : {threshold, threshold - 1}) {
      code->setGeometry(0, 0, width, code->heightForWidth(width));
      QCoreApplication::processEvents();
      const QRect field = code->field()->geometry();
      const QRect button = code->button()->geometry();
      EXPECT_EQ(button.height(), XbVerifyCodeField::kButtonHeight);
      if (width == threshold) {
        EXPECT_FALSE(code->buttonBelow(width));
        EXPECT_EQ(button.left(), field.right() + 1 + XbVerifyCodeField::kGap);
        EXPECT_EQ(button.right(), width - 1);
      } else {
        EXPECT_TRUE(code->buttonBelow(width));
        EXPECT_EQ(field.width(), width);
        EXPECT_EQ(button.top(), field.bottom() + 1 + XbVerifyCodeField::kBelowGap);
        EXPECT_EQ(button.right(), width - 1);
      }
    }
  }
}

TEST(XbEmailSuffixHint, WrapsItsTextBesideTheMark) {
  PanelWindow w({500, 200});
  auto* hint = new XbEmailSuffixHint(QString::fromUtf8(XbEmailSuffixHint::kNotLoadedText), w.page);
  QCoreApplication::processEvents();
  EXPECT_EQ(hint->text(), QStringLiteral("邮箱后缀暂未加载，请输入完整邮箱；网络恢复后会重新获取。"));
  EXPECT_GT(hint->heightForWidth(120), hint->heightForWidth(600));
}

// The hint on a sheet's page, with the panel's lines answering when the test says so.
class AuthNetworkHintTest : public ::testing::Test {
 public:
  void SetUp() override {
    controller = makeController();
    container.read(injectedRaceControllerProvider.notifier())->set(controller);
    sheet = new QWidget;
    navigator = new brisel::Navigator(new QWidget, w.page);
    navigator->setGeometry(w.page->rect());
    navigator->show();
    navigator->push(sheet);
    frames.advance(600ms);
    hint = new AuthNetworkHint(&container, sheet);
    hint->setGeometry(0, 0, 400, hint->heightForWidth(400));
    hint->show();
    QCoreApplication::processEvents();
  }

  std::shared_ptr<EndpointRaceController> makeController() {
    auto made = std::make_shared<EndpointRaceController>(
        EndpointRaceHooks{}, EndpointRaceSettings{.probe = [this](std::string, http::CancelToken) -> QCoro::Task<bool> {
          async::Completer<bool> answer;
          answers.push_back(answer);
          co_return co_await answer.future();
        }});
    made->setEndpoints({BootstrapEndpoint{.url = "https://panel.example"}}, {});
    made->start();
    return made;
  }

  void press() {
    xbtest::clickAt(w.window, hint->button()->mapTo(&w.window, hint->button()->rect().center()));
    korvel::testing::processEventsUntil([&] { return !answers.empty(); }, 3s);
  }
  void answer(bool works) {
    ASSERT_FALSE(answers.empty());
    answers.front().complete(works);
    answers.clear();
    korvel::testing::processEventsUntil([&] { return !hint->checking(); }, 3s);
  }

  ManualFrames frames;
  PanelWindow w{{500, 400}};
  container::ProviderContainer container;
  std::shared_ptr<EndpointRaceController> controller;
  std::vector<async::Completer<bool>> answers;
  brisel::Navigator* navigator = nullptr;
  QWidget* sheet = nullptr;
  AuthNetworkHint* hint = nullptr;
};

TEST_F(AuthNetworkHintTest, SaysWhetherALineWorks) {
  EXPECT_EQ(hint->button()->text(), QStringLiteral("重新检测线路"));
  EXPECT_FALSE(hint->message());
  for (const bool works : {true, false}) {
    SCOPED_TRACE(works);
    press();
    EXPECT_TRUE(hint->checking());
    EXPECT_EQ(hint->button()->text(), QStringLiteral("检测中…"));
    // A second press while checking starts nothing.
    xbtest::clickAt(w.window, hint->button()->mapTo(&w.window, hint->button()->rect().center()));
    QCoreApplication::processEvents();
    EXPECT_EQ(answers.size(), 1u);
    answer(works);
    EXPECT_EQ(hint->button()->text(), QStringLiteral("重新检测线路"));
    EXPECT_EQ(hint->message(), works ? QStringLiteral("线路可用，请先核对上次操作结果。")
                                     : QStringLiteral("暂未找到可用线路，请稍后重试。"));
  }
}

TEST_F(AuthNetworkHintTest, NoMessageAfterTheSheetWasLeftOrTheLinesChanged) {
  const struct {
    const char* name;
    std::function<void(AuthNetworkHintTest&)> meanwhile;
  } cases[] = {
      {"another page over the sheet",
       [](AuthNetworkHintTest& t) {
         t.navigator->push(new QWidget);
         t.frames.advance(600ms);
       }},
      {"another race controller", [](AuthNetworkHintTest& t) {
         t.container.read(injectedRaceControllerProvider.notifier())->set(t.makeController());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    press();
    ASSERT_TRUE(hint->checking());
    c.meanwhile(*this);
    answer(true);
    EXPECT_FALSE(hint->checking());
    EXPECT_FALSE(hint->message());
    EXPECT_EQ(hint->button()->text(), QStringLiteral("重新检测线路"));
    // Back as it was for the next case.
    if (navigator->depth() > 2) {
      navigator->pop();
      frames.advance(600ms);
    }
    container.read(injectedRaceControllerProvider.notifier())->set(controller);
  }
}

TEST(AuthNetworkHint, WithoutRaceControllerFindsNoLine) {
  ManualFrames frames;
  PanelWindow w({500, 400});
  container::ProviderContainer container;
  auto* sheet = new QWidget;
  auto* navigator = new brisel::Navigator(sheet, w.page);
  navigator->setGeometry(w.page->rect());
  navigator->show();
  auto* hint = new AuthNetworkHint(&container, sheet);
  hint->setGeometry(0, 0, 400, hint->heightForWidth(400));
  hint->show();
  QCoreApplication::processEvents();
  click(w, hint->button());
  korvel::testing::processEventsUntil([&] { return hint->message().has_value(); }, 3s);
  EXPECT_EQ(hint->message(), QStringLiteral("暂未找到可用线路，请稍后重试。"));
}

}  // namespace korvel::xboard
