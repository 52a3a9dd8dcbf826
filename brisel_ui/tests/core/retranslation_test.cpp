#include "brisel_ui/core/retranslation.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/controls/segmented_control.h"
#include "brisel_ui/lists/collapsible_header.h"
#include "brisel_ui/lists/collapsible_section.h"
#include "brisel_ui/lists/list_header.h"
#include "brisel_ui/lists/table_layout.h"
#include "brisel_ui/navigation/navigation_sidebar.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/text/input_decorator.h"
#include "brisel_ui/text/text_field.h"

namespace brisel {
namespace {

// Texts that the stand-in catalogue made start with "en:"; their retranslations with "zh:".
class Retranslation : public ::testing::Test {
 protected:
  Retranslation() {
    setTextRetranslator([](const QString& shown) -> std::optional<QString> {
      if (!shown.startsWith(QStringLiteral("en:"))) return std::nullopt;
      return QStringLiteral("zh:") + shown.mid(3);
    });
  }
  ~Retranslation() override { setTextRetranslator({}); }
};

// Every text a widget keeps takes its retranslation, on hidden pages too; texts of any other
// origin stay, and so does what the user may edit.
TEST_F(Retranslation, EveryKeptTextTakesItsRetranslation) {
  QWidget window;
  auto* text = new StyledText(QStringLiteral("en:text"), &window);
  auto* button = new TextButton(QStringLiteral("en:button"), &window);
  auto* icon = new TextButton(QString(), &window);
  icon->setTooltip(QStringLiteral("en:tip"));
  auto* chip = new Chip(QStringLiteral("en:chip"), &window);
  auto* tonal = new TonalChip(QStringLiteral("en:tonal"), &window);
  auto* meta = new MetaChip(QStringLiteral("en:meta"), &window);
  auto* action = new AppBarActionButton(IconButtonData{.glyph = nullptr, .tooltip = QStringLiteral("en:action")}, &window);
  auto* bar = new AppBar(&window);
  bar->setTitle(QStringLiteral("en:bar"));
  auto* section = new ListHeader(QStringLiteral("en:section"), {}, &window);
  auto* label = new TooltipLabel(QStringLiteral("en:label"), AppTextStyle::body, 1, &window);
  auto* sidebar = new NavigationSidebar(&window);
  sidebar->setDestinations({{.glyph = nullptr, .label = QStringLiteral("en:page")}});
  auto* message = new SelectableText(QStringLiteral("en:message"), AppTextStyle::body, &window);
  auto* field = new TextField(&window);
  field->setText(QStringLiteral("en:typed"));
  field->setDecoration(InputDecoration{.hintText = QStringLiteral("en:hint")});
  auto* qtLabel = new QLabel(QStringLiteral("en:qt"), &window);
  qtLabel->setToolTip(QStringLiteral("en:qt tip"));
  auto* name = new StyledText(QStringLiteral("Proxy"), &window);
  auto* hiddenPage = new QWidget(&window);
  auto* hidden = new StyledText(QStringLiteral("en:hidden"), hiddenPage);
  test::showOffscreen(window);
  hiddenPage->hide();

  retranslateWidgets();

  EXPECT_EQ(text->text(), QStringLiteral("zh:text"));
  EXPECT_EQ(text->accessibleName(), QStringLiteral("zh:text"));
  EXPECT_EQ(button->text(), QStringLiteral("zh:button"));
  EXPECT_EQ(icon->accessibleName(), QStringLiteral("zh:tip"));
  EXPECT_EQ(icon->toolTip(), QStringLiteral("zh:tip"));
  EXPECT_EQ(chip->accessibleName(), QStringLiteral("zh:chip"));
  EXPECT_EQ(tonal->accessibleName(), QStringLiteral("zh:tonal"));
  EXPECT_EQ(meta->accessibleName(), QStringLiteral("zh:meta"));
  EXPECT_EQ(action->data().tooltip, QStringLiteral("zh:action"));
  EXPECT_EQ(bar->title(), QStringLiteral("zh:bar"));
  EXPECT_EQ(section->title(), QStringLiteral("zh:section"));
  EXPECT_EQ(label->text(), QStringLiteral("zh:label"));
  EXPECT_EQ(sidebar->pane()->destinations().front().label, QStringLiteral("zh:page"));
  EXPECT_EQ(message->text(), QStringLiteral("zh:message"));
  EXPECT_EQ(field->text(), QStringLiteral("en:typed")) << "what the user may edit stays";
  EXPECT_EQ(field->decoration()->hintText, QStringLiteral("zh:hint"));
  EXPECT_EQ(qtLabel->text(), QStringLiteral("zh:qt"));
  EXPECT_EQ(qtLabel->toolTip(), QStringLiteral("zh:qt tip"));
  EXPECT_EQ(name->text(), QStringLiteral("Proxy"));
  EXPECT_EQ(hidden->text(), QStringLiteral("zh:hidden"));
}

// Widgets that keep a text they were given, or a list of them: what they show and what they
// keep for later (headers not made yet, rows of a menu left open, banners still waiting).
TEST_F(Retranslation, KeptListsOfTextsTakeTheirRetranslationInPlace) {
  QWidget window;
  auto* cell = new TableCellText(QStringLiteral("en:cell"), AppTextStyle::body, false, &window);
  auto* header = new InfoHeader({.title = QStringLiteral("en:header")}, &window);
  auto* segments = new SegmentedControl(&window);
  segments->setSegments({{QStringLiteral("a"), QStringLiteral("en:a")}, {QStringLiteral("b"), QStringLiteral("en:b")}});
  segments->setValue(QStringLiteral("b"));
  auto* section = new CollapsibleSection(QStringLiteral("en:group"), 1, [](int) { return new QWidget; }, true, &window);
  section->resize(300, 300);
  auto* menu = new PopupMenu(
      {{.label = QStringLiteral("en:open"),
        .children = {{.label = QStringLiteral("en:inner"), .subtitle = QStringLiteral("en:sub"), .onTap = [] {}}}},
       {.label = QStringLiteral("en:row"), .onTap = [] {}, .section = PopupMenuSection{QStringLiteral("en:section")}}},
      {}, &window);
  auto* banners = new BannerHost(&window);
  banners->showBanner(QStringLiteral("en:shown"));
  banners->showBanner(QStringLiteral("en:waiting"));
  // A sentence that the catalogue did not make as a text of its own is made again by its sender.
  banners->showBanner(QStringLiteral("made: en"), BannerLevel::error, {}, [] { return QStringLiteral("made: zh"); });
  test::showOffscreen(window);
  menu->openSubmenu(0);
  const std::size_t levels = menu->state().levels().size();
  ASSERT_EQ(banners->queue().queue().size(), 2u) << "two banners wait behind the shown one";

  retranslateWidgets();

  EXPECT_EQ(cell->text(), QStringLiteral("zh:cell"));
  EXPECT_EQ(header->info().title, QStringLiteral("zh:header"));
  ASSERT_EQ(segments->segments().size(), 2u);
  EXPECT_EQ(segments->segments()[0].label, QStringLiteral("zh:a"));
  EXPECT_EQ(segments->segments()[1].label, QStringLiteral("zh:b"));
  EXPECT_EQ(segments->selectedIndex(), 1) << "the choice stays";
  EXPECT_EQ(section->groups().front().title, QStringLiteral("zh:group"));
  ASSERT_NE(section->headerOf(0), nullptr);
  EXPECT_EQ(section->headerOf(0)->shownTitle(), QStringLiteral("zh:group (1)"));
  const auto& entries = menu->state().entries();
  EXPECT_EQ(entries[0].label, QStringLiteral("zh:open"));
  EXPECT_EQ(entries[0].children[0].label, QStringLiteral("zh:inner"));
  EXPECT_EQ(entries[0].children[0].subtitle, QStringLiteral("zh:sub"));
  EXPECT_EQ(entries[1].label, QStringLiteral("zh:row"));
  EXPECT_EQ(entries[1].section->title, QStringLiteral("zh:section"));
  EXPECT_EQ(menu->state().levels().size(), levels) << "the open submenu stays open";
  EXPECT_EQ(banners->queue().entries()->front().message.text, QStringLiteral("zh:shown"));
  EXPECT_EQ(banners->queue().queue().front().text, QStringLiteral("zh:waiting"));
  EXPECT_EQ(banners->queue().queue().back().text, QStringLiteral("made: zh"));
}

TEST_F(Retranslation, KindsOfTheApplicationAreAddedAndNothingMovesWithoutARetranslator) {
  QWidget window;
  auto* own = new QWidget(&window);
  own->setObjectName(QStringLiteral("en:own"));
  // A kind of this test's own: what it keeps is its object name. (Added for the whole run.)
  addWidgetRetranslation([](QWidget* widget) {
    if (QString name = widget->objectName(); name.endsWith(QStringLiteral(":own")) && retranslate(name))
      widget->setObjectName(name);
  });
  retranslateWidgets();
  EXPECT_EQ(own->objectName(), QStringLiteral("zh:own"));

  setTextRetranslator({});
  StyledText text(QStringLiteral("en:text"));
  retranslateWidgets();
  EXPECT_EQ(text.text(), QStringLiteral("en:text"));
  EXPECT_EQ(retranslated(QStringLiteral("en:x")), QStringLiteral("en:x"));
}

}  // namespace
}  // namespace brisel
