// The panel kit's card, brand button and emoji text, driven with real clicks.

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include "brisel_ui/testing/screenshot.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/shell/emoji_pattern.h"
#include "korvel_app/xboard/html/panel_text.h"
#include "korvel_app/xboard/html/readable_color.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_theme.h"

namespace korvel::xboard {
namespace {

using xbtest::PanelWindow;

TEST(XbCard, AClickAnywhereOnATappableCardCallsItAndItsInkStaysInsideTheCorners) {
  PanelWindow w;
  int taps = 0;
  auto* child = new QWidget;
  auto* card = new XbCard(child, {.inset = {16, 16, 16, 16}, .radius = 22, .onTap = [&] { ++taps; }}, w.page);
  card->setGeometry(10, 10, 240, 140);
  card->show();
  // On the child, which lets the click through to the card.
  const QPoint onChild = card->mapTo(&w.window, child->geometry().center());
  EXPECT_EQ(xbtest::clickAt(w.window, onChild, false), card);
  EXPECT_TRUE(card->isPressed());
  const QImage pressed = brisel::screenshot::renderWidget(*card, card->size());
  // Just inside the rounded corner the box is still unpainted by the ink.
  const QPoint corner = card->box().topLeft().toPoint() + QPoint(1, 1);
  const QImage idle = [&] {
    QTest::mouseRelease(card, Qt::LeftButton, {}, card->mapFrom(&w.window, onChild));
    return brisel::screenshot::renderWidget(*card, card->size());
  }();
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(pressed.pixelColor(corner), idle.pixelColor(corner));
  // Within the box the ink darkens the card.
  const QPoint middle = card->box().center().toPoint();
  EXPECT_NE(pressed.pixelColor(middle), idle.pixelColor(middle));

  // A card without onTap leaves the click to what is under it.
  auto* plain = new XbCard(new QWidget, {}, w.page);
  plain->setGeometry(260, 10, 120, 100);
  plain->show();
  EXPECT_NE(xbtest::clickAt(w.window, plain->mapTo(&w.window, plain->rect().center())), plain);
  EXPECT_EQ(taps, 1);
  EXPECT_FALSE(plain->isPressed());
}

TEST(XbGradientAction, ClicksReachOnlyAnEnabledButtonThatIsNotBusy) {
  PanelWindow w;
  int presses = 0;
  auto* button = new XbGradientAction({.onPressed = [&] { ++presses; }, .label = QStringLiteral("确认")}, w.page);
  button->setGeometry(20, 20, 200, 52);
  button->show();
  xbtest::clickAt(w.window, button->mapTo(&w.window, button->rect().center()));
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(button->look(), XbGradientAction::Look::gradient);

  const struct {
    const char* name;
    XbGradientAction::Props props;
    XbGradientAction::Look look;
    brisel::Color fill;
    brisel::Color label;
  } cases[] = {
      {"busy", {.onPressed = [&] { ++presses; }, .label = QStringLiteral("确认"), .busyLabel = QStringLiteral("处理中…")},
       XbGradientAction::Look::busy, xbBusyFill(kXbDefaultBrand), brisel::Color(0xFFFFFFFF)},
      {"disabled", {.label = QStringLiteral("确认")}, XbGradientAction::Look::disabled, XbTokens::light.muted,
       XbTokens::light.textSecondary},
  };
  // Nothing under a busy or disabled button hears its presses either.
  struct PressCount : QObject {
    int presses = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      presses += event->type() == QEvent::MouseButtonPress;
      return false;
    }
  } under;
  w.page->installEventFilter(&under);
  for (const auto& c : cases) {
    button->setProps(c.props);
    EXPECT_FALSE(button->isEnabled()) << c.name;
    xbtest::clickAt(w.window, button->mapTo(&w.window, button->rect().center()));
    EXPECT_EQ(presses, 1) << c.name;
    EXPECT_EQ(under.presses, 0) << c.name;
    EXPECT_EQ(button->look(), c.look) << c.name;
    EXPECT_EQ(button->fillColor(), c.fill) << c.name;
    EXPECT_EQ(button->labelColor(), c.label) << c.name;
  }
  button->setProps({.label = QStringLiteral("确认"), .plainWhenDisabled = true});
  EXPECT_EQ(button->look(), XbGradientAction::Look::plainDisabled);
  EXPECT_NE(button->fillColor(), XbTokens::light.muted);
  // The busy fill is the brand washed towards the pale rose (a fixed rose for the default brand),
  // darkened in its hue until its white label reads at 4.5:1.
  const struct {
    brisel::Color brand;
    brisel::Color washed;
  } brands[] = {{kXbDefaultBrand, brisel::Color(0xFFD7857D)},
                {brisel::Color(0xFF2563EB), brisel::Color::lerp(brisel::Color(0xFF2563EB), brisel::Color(0xFFDDD6D5), 0.45)}};
  for (const auto& b : brands) {
    const QColor fill = xbBusyFill(b.brand).toQColor();
    EXPECT_GE(html::contrastRatioOver(Qt::white, fill), 4.5) << fill.name().toStdString();
    EXPECT_NEAR(fill.toHsl().hslHue(), b.washed.toQColor().toHsl().hslHue(), 6) << fill.name().toStdString();
    EXPECT_NE(fill.rgb(), b.brand.toQColor().rgb());
  }
}

// The text component and the emoji spans of panel HTML find the same emoji: one pattern, made once.
TEST(XbEmojiText, FindsTheEmojiThatPanelHtmlWraps) {
  EXPECT_EQ(&html::xbEmojiPattern(), &shell::emojiPattern());
  const QString texts[] = {
      QString::fromUtf8("\U0001F44D\u200D\U0001F44D"),  // two pictographs joined outside the set: two emoji
      QString::fromUtf8("a\u263A\uFE0Fb\u263A"),
      QString::fromUtf8("\U0001F1EF\U0001F1F5\U0001F1E8\U0001F1F3"),
      QStringLiteral("#1 *\u20E3 9"),
      QString::fromUtf8("\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F"),
  };
  for (const QString& text : texts) {
    QString wrapped;
    for (const XbEmojiSpan& span : xbEmojiSpans(text))
      wrapped += span.emoji ? QStringLiteral("<span class=\"xbemoji\">") + span.text + QStringLiteral("</span>") : span.text;
    EXPECT_EQ(wrapped, html::markEmoji(text, html::xbEmojiPattern())) << text.toStdString();
  }
}

TEST(XbEmojiText, SplitsEmojiFromTheTextAroundThem) {
  const QString flag = QString::fromUtf8("\U0001F1EF\U0001F1F5");
  const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
  const struct {
    QString text;
    std::vector<XbEmojiSpan> spans;
  } cases[] = {
      {QStringLiteral("日本 ") + flag + QStringLiteral("A"),
       {{QStringLiteral("日本 "), false}, {flag, true}, {QStringLiteral("A"), false}}},
      {QStringLiteral("香港节点 01"), {{QStringLiteral("香港节点 01"), false}}},
      {family, {{family, true}}},
      {QStringLiteral("1\uFE0F\u20E3x"), {{QStringLiteral("1\uFE0F\u20E3"), true}, {QStringLiteral("x"), false}}},
      {QString(), {{QString(), false}}},
  };
  for (const auto& c : cases) EXPECT_EQ(xbEmojiSpans(c.text), c.spans) << c.text.toStdString();

  PanelWindow w;
  auto* text = new XbEmojiText(QStringLiteral("日本 ") + flag, std::nullopt, 0, Qt::AlignLeft, w.page);
  EXPECT_EQ(text->emojiFamily(), shell::emojiFontFamily());
  EXPECT_EQ(text->label()->text(), QStringLiteral("日本 ") + flag);
  EXPECT_TRUE(text->hasHeightForWidth());
}

}  // namespace
}  // namespace korvel::xboard
