#include "brisel_ui/overlays/alert_dialog.h"

#include <gtest/gtest.h>

#include <QScrollArea>

#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/text/input_decoration_theme.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/glass/liquid_glass_scope.h"
#include "brisel_ui/controls/press_transform.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {
namespace {

// An action of a fixed natural size.
class FixedAction : public QWidget {
 public:
  FixedAction(int width, int height) : _hint(width, height) { setFocusPolicy(Qt::TabFocus); }
  QSize sizeHint() const override { return _hint; }

 private:
  QSize _hint;
};

std::vector<QWidget*> actionsOf(std::initializer_list<QSize> sizes) {
  std::vector<QWidget*> actions;
  for (QSize s : sizes) actions.push_back(new FixedAction(s.width(), s.height()));
  return actions;
}

TEST(AlertActions, TwoShortActionsLieSideBySideAndLongOrManyStack) {
  struct Case {
    const char* name;
    std::vector<QSize> sizes;
    Qt::LayoutDirection direction;
    std::vector<QRect> expected;
    int height;
  };
  const Case cases[] = {
      {"SideBySide", {{100, 48}, {80, 40}}, Qt::LeftToRight, {{0, 0, 146, 48}, {154, 4, 146, 40}}, 48},
      {"SideBySideRightToLeft", {{100, 48}, {80, 48}}, Qt::RightToLeft, {{154, 0, 146, 48}, {0, 0, 146, 48}}, 48},
      // One wider than (300 − 8) / 2: the second on top, the first below it.
      {"OneTooWide", {{147, 48}, {80, 40}}, Qt::LeftToRight, {{0, 48, 300, 48}, {0, 0, 300, 40}}, 96},
      {"ThreeStackSecondThirdFirst",
       {{50, 48}, {50, 48}, {50, 48}},
       Qt::LeftToRight,
       {{0, 112, 300, 48}, {0, 0, 300, 48}, {0, 56, 300, 48}},
       160},
      {"OneAction", {{50, 48}}, Qt::LeftToRight, {{0, 0, 300, 48}}, 48},
      {"None", {}, Qt::LeftToRight, {}, 0},
  };
  for (const Case& c : cases) {
    AlertActions row;
    row.setAttribute(Qt::WA_DontShowOnScreen);
    row.show();
    row.setLayoutDirection(c.direction);
    std::vector<QWidget*> actions;
    for (QSize s : c.sizes) actions.push_back(new FixedAction(s.width(), s.height()));
    row.setActions(actions);
    EXPECT_EQ(row.heightForWidth(300), c.height) << c.name;
    row.resize(300, row.heightForWidth(300));
    for (std::size_t i = 0; i < actions.size(); ++i) EXPECT_EQ(actions[i]->geometry(), c.expected[i]) << c.name << i;
  }
}

TEST(Divider, SeventeenTallWithAFaintLineInTheMiddle) {
  Divider divider;
  EXPECT_EQ(divider.sizeHint().height(), 17);
  EXPECT_EQ(divider.lineColor(), ThemeData::create({})->colorScheme().onSurface.withOpacity(0.14));
  divider.resize(40, 17);
  QImage image(divider.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  divider.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_GT(qAlpha(image.pixel(20, 8)), 0);
  EXPECT_EQ(qAlpha(image.pixel(20, 7)), 0);
  EXPECT_EQ(qAlpha(image.pixel(20, 9)), 0);
}

TEST(AlertDialog, TheLastActionIsTheDefaultUnlessTheAlertIsDestructive) {
  AlertDialog plain;
  plain.setActions(actionsOf({{60, 48}, {60, 48}}));
  EXPECT_FALSE(plain.isDefaultAction(0));
  EXPECT_TRUE(plain.isDefaultAction(1));
  EXPECT_FALSE(plain.isDestructiveAction(1));
  AlertDialog destructive;
  destructive.setDestructive(true);
  destructive.setActions(actionsOf({{60, 48}, {60, 48}}));
  EXPECT_FALSE(destructive.isDefaultAction(1));
  EXPECT_TRUE(destructive.isDestructiveAction(1));
}

TEST(AlertDialog, ContentWidthAndTheCardFollowTheForm) {
  AlertDialog message;
  EXPECT_EQ(message.contentMaxWidth(), 316);
  AlertDialog form;
  form.setForm(true);
  EXPECT_EQ(form.contentMaxWidth(), 288);
  form.setContentPadding(QMarginsF(10, 10, 10, 10));
  EXPECT_EQ(form.contentMaxWidth(), 300);

  QWidget window;
  auto* dialog = new AlertDialog(&window);
  dialog->setTitle(QStringLiteral("Delete profile?"));
  dialog->setMessage(QStringLiteral("The profile and its overrides are removed."));
  dialog->setActions(actionsOf({{60, 48}, {60, 48}}));
  dialog->setGeometry(0, 0, 600, 500);
  test::showOffscreen(window, {600, 500});
  const QRectF card = dialog->surfaceRect();
  EXPECT_GE(card.width(), 280);
  EXPECT_NEAR(card.center().x(), 300, 1);
  EXPECT_NEAR(card.center().y(), 250, 1);
  // The actions sit 16 in from the card's sides and bottom.
  const QRect row = dialog->actionsRow()->geometry();
  EXPECT_NEAR(row.left(), card.left() + 16, 1);
  EXPECT_NEAR(row.bottom() + 1, card.bottom() - 16, 1);
}

// A theme's dialog look fills the card and rounds its corners; without one the kit's own stay.
TEST(AlertDialog, TakesTheCardFillAndCornersOfTheThemesDialogLook) {
  for (const bool own : {false, true}) {
    QWidget window;
    ThemeDataOptions options{.brightness = Brightness::light};
    if (own) options.dialog = {.background = Color(0xFF00FF00), .radius = 4};
    new Theme(&window, ThemeData::create(options));
    auto* dialog = new AlertDialog(&window);
    dialog->setTitle(QStringLiteral("Delete profile?"));
    dialog->setMessage(QStringLiteral("The profile and its overrides are removed."));
    dialog->setGeometry(0, 0, 600, 500);
    test::showOffscreen(window, {600, 500});
    const QImage picture = dialog->grab().toImage();
    const QRectF card = dialog->surfaceRect();
    const QColor middle = picture.pixelColor(card.center().toPoint() + QPoint(0, card.height() / 2 - 4));
    const QColor corner = picture.pixelColor((card.topLeft() + QPointF(3, 3)).toPoint());
    EXPECT_EQ(middle == QColor(0, 255, 0), own);
    // Within 3 of the corner: outside a 34 rounding, inside a 4 one.
    EXPECT_EQ(corner == QColor(0, 255, 0), own);
  }
}

TEST(AlertDialog, AMessageThatFitsShowsNoScrollBarAndOneThatDoesNotScrolls) {
  // A bar shown for a message that fits would narrow it into more lines than the card has room
  // for, and cut it.
  const QString text = QStringLiteral("This deletes all profiles, settings, and local data, then closes the app. "
                                      "Open it again to start fresh.");
  for (const auto& [height, scrolls] : {std::pair{500, false}, std::pair{150, true}}) {
    QWidget window;
    auto* dialog = new AlertDialog(&window);
    dialog->setTitle(QStringLiteral("Clear data"));
    dialog->setMessage(text);
    dialog->setActions(actionsOf({{60, 48}, {60, 48}}));
    dialog->setGeometry(0, 0, 600, height);
    test::showOffscreen(window, {600, height});
    test::settle();
    auto* area = childOfType<QScrollArea>(dialog);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->verticalScrollBarPolicy(), scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff) << height;
  }
}

TEST(AlertActionStyle, FollowsTheStatesDisabledFirst) {
  const ThemeDataPtr light = ThemeData::create({.brightness = Brightness::light});
  const ThemeDataPtr dark = ThemeData::create({.brightness = Brightness::dark});
  const ColorScheme& l = light->colorScheme();
  const ColorScheme& k = dark->colorScheme();
  const Color base(0xFF808080);
  struct Case {
    const char* name;
    const ThemeData* theme;
    bool isDefault;
    bool isDestructive;
    WidgetStates states;
    Color foreground;
    Color background;
    std::optional<Color> overlay;
  };
  const Case cases[] = {
      {"DefaultAtRest", light.get(), true, false, {}, l.onPrimary, l.primary, std::nullopt},
      {"DefaultPressedLight", light.get(), true, false, {.pressed = true}, l.onPrimary,
       l.primary.withAlpha(int(std::lround(255 * 0.4))), Color(0)},
      {"DefaultPressedDark", dark.get(), true, false, {.pressed = true}, k.onPrimary,
       k.primary.withAlpha(int(std::lround(255 * 0.5))), Color(0)},
      {"OtherPressedDarkKeepsItsFill", dark.get(), false, false, {.pressed = true}, k.onSurface, base, Color(0)},
      {"DisabledDefaultShowsTheBase", light.get(), true, false, {.pressed = true, .disabled = true},
       l.onSurface.withOpacity(0.38), base, Color(0)},
      {"DestructiveIsTheErrorColourOnTheBase", light.get(), false, true, {.hovered = true}, l.error, base,
       l.error.withOpacity(0.08)},
      {"DestructiveDark", dark.get(), false, true, {.focused = true}, k.error, base, k.error.withOpacity(0.1)},
  };
  for (const Case& c : cases) {
    const ButtonStyle style = alertActionStyle(*c.theme, c.isDefault, c.isDestructive, base);
    EXPECT_EQ(style.foregroundColor(c.states), c.foreground) << c.name;
    EXPECT_EQ(style.backgroundColor(c.states), c.background) << c.name;
    EXPECT_EQ(style.overlayColor(c.states), c.overlay) << c.name;
    EXPECT_EQ(style.ringStandsOff, c.isDefault) << c.name;
    EXPECT_EQ(style.textStyle->fontWeight, c.isDefault ? 600 : 500) << c.name;
  }
}

TEST(AlertDialog, TextButtonsTakeTheAlertLookOfTheirPlace) {
  QWidget window;
  auto* dialog = new AlertDialog(&window);
  auto* cancel = new TextButton(QStringLiteral("Cancel"));
  auto* ok = new TextButton(QStringLiteral("Delete"));
  ok->setOnPressed([] {});
  cancel->setOnPressed([] {});
  dialog->setActions({cancel, ok});
  dialog->setGeometry(0, 0, 600, 500);
  test::showOffscreen(window, {600, 500});
  test::settle();
  const ColorScheme& scheme = Theme::of(*new ScopeWatcher(dialog, [] {})).colorScheme();
  EXPECT_EQ(ok->resolved().background, scheme.primary);
  EXPECT_EQ(ok->resolved().foreground, scheme.onPrimary);
  EXPECT_EQ(cancel->resolved().foreground, scheme.onSurface);
  EXPECT_EQ(dialog->action(1), ok);
  dialog->setDestructive(true);
  test::settle();
  EXPECT_EQ(ok->resolved().foreground, scheme.error);
  EXPECT_NE(ok->resolved().background, scheme.primary);
}

TEST(AlertDialog, UnderGlassThePaneFollowsTheCardAndActionsSitOnTheDividerColour) {
  QWidget window;
  new LiquidGlassScope(&window, LiquidGlassSettings{.enabled = true});
  auto* dialog = new AlertDialog(&window);
  dialog->setTitle(QStringLiteral("Rename"));
  dialog->setMessage(QStringLiteral("Choose a new name."));
  auto* cancel = new TextButton(QStringLiteral("Cancel"));
  cancel->setOnPressed([] {});
  dialog->setActions({cancel, new TextButton(QStringLiteral("Save"))});
  dialog->setGeometry(0, 0, 600, 500);
  test::showOffscreen(window, {600, 500});
  test::settle();
  ASSERT_NE(dialog->glassPane(), nullptr);
  LiquidGlass* pane = dialog->glassPane();
  EXPECT_EQ(pane->paneRect().translated(pane->pos()), QRectF(dialog->surfaceRect().toAlignedRect()));
  EXPECT_EQ(dialog->glassPane()->style().blur, 16);
  // A light scheme: black at 0.13 under the plain action and in text fields.
  EXPECT_EQ(cancel->resolved().background, Color(0xFF000000).withOpacity(0.13));
  auto* field = new QWidget;
  dialog->setContent(field);
  test::Reader reader(field, [](ScopeWatcher& w) { InputDecorationTheme::of(w); });
  const InputDecorationThemeData& inputs = InputDecorationTheme::of(*reader.watcher);
  EXPECT_TRUE(inputs.filled);
  EXPECT_EQ(inputs.fillColor, Color(0xFF000000).withOpacity(0.13));
  EXPECT_EQ(std::get<AppInputBorder>(*inputs.border).borderRadius, 24);
  dialog->setForm(true);
  EXPECT_FALSE(InputDecorationTheme::of(*reader.watcher).filled);
}

TEST(AlertDialog, APressOnTheCardSwellsItAndAPressBesideItDoesNot) {
  test::ManualFrames manual;
  QWidget window;
  new Theme(&window, ThemeData::create({.brightness = Brightness::light}));
  auto* alert = new AlertDialog(&window);
  alert->setTitle(QStringLiteral("Delete?"));
  alert->setMessage(QStringLiteral("The profile goes."));
  alert->setGeometry(0, 0, 600, 400);
  test::showOffscreen(window, QSize(600, 400));
  ElasticPress* press = ElasticPress::attachedTo(alert);
  ASSERT_TRUE(press);
  const QRectF card = alert->surfaceRect();
  const auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) manual.clock.advance(std::chrono::milliseconds(16));
    test::settle();
  };
  test::sendMouse(alert, QEvent::MouseButtonPress, QPointF(5, 5));
  frames(30);
  EXPECT_EQ(press->values().lift, 0) << "the overlay around the card";
  test::sendMouse(alert, QEvent::MouseButtonRelease, QPointF(5, 5));
  const QColor rest = window.grab().toImage().pixelColor(QPoint(int(card.left()) - 1, int(card.center().y())));
  test::sendMouse(alert, QEvent::MouseButtonPress, card.center());
  frames(30);
  EXPECT_GT(press->values().lift, 0.9);
  // The card grows by 4 px along its longest side, so it reaches past its resting edge.
  const QColor swollen = window.grab().toImage().pixelColor(QPoint(int(card.left()) - 1, int(card.center().y())));
  EXPECT_NE(swollen, rest);
  // A drag pulls it by at most 3 px.
  test::sendMouse(alert, QEvent::MouseMove, card.center() + QPointF(400, 0));
  frames(30);
  EXPECT_GT(press->values().offset.x(), 0);
  EXPECT_LE(press->values().offset.x(), 3);
  test::sendMouse(alert, QEvent::MouseButtonRelease, card.center() + QPointF(400, 0));
  frames(120);
  EXPECT_NEAR(press->values().lift, 0, 1e-2);
}

}  // namespace
}  // namespace brisel
