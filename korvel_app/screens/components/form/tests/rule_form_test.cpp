// The rule form, the rule rows and the preset sheet driven as a user drives them: picks from the
// option menus, keys into the content field, clicks on switches, rows and the bar's buttons.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/switch.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/overlays/popup_anchor.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/text/text_field.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/form/rule_form.h"
#include "korvel_app/screens/components/form/rule_item.h"
#include "korvel_app/screens/components/form/rule_presets.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/popup_value_text.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::form {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using korvel::testing::TaskProbe;
using models::Rule;
using models::RuleAction;

void ruleFormSettle() { processEventsUntil([] { return false; }, 60ms); }

void ruleFormClick(QWidget* widget) {
  ASSERT_NE(widget, nullptr);
  clickWhereUserWould(widget);
  ruleFormSettle();
}

class RuleFormTest : public KitRootTest {
 protected:
  RuleForm* openForm(std::optional<Rule> rule) {
    RuleForm* shown = nullptr;
    _probe.emplace(showRuleForm(root.home(), std::move(rule), [&](RuleForm* form) { shown = form; }));
    processEventsUntil([&] { return shown && shown->isVisible(); }, 3s);
    ruleFormSettle();
    return shown;
  }
  std::optional<Rule> closedWith() {
    processEventsUntil([&] { return _probe->done(); }, 3s);
    return _probe->done() ? _probe->get() : std::nullopt;
  }
  bool isClosed() {
    ruleFormSettle();
    return _probe->done();
  }

  // Opens the row's menu and clicks the entry with `label`, scrolling the menu to it.
  static void choose(ListItem* row, const QString& label) {
    ASSERT_NE(row, nullptr);
    // A tap on the row's title opens the menu, as one on its value does.
    clickCentre(row, QPoint(24, row->height() / 2));
    brisel::AnchoredPopup* popup = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (popup = row->optionsAnchor()->popup()) != nullptr; }, 3s));
    ruleFormSettle();
    auto* menu = static_cast<brisel::PopupMenu*>(popup->content());
    const auto& entries = menu->state().entries();
    int index = -1;
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].label == label) index = int(i);
    ASSERT_GE(index, 0) << "no entry " << label.toStdString();
    // Rows under the card's edges (where its shadow falls) do not take the press.
    const QRect inside = menu->rect().adjusted(0, brisel::PopupMenu::kShadowRoom, 0, -brisel::PopupMenu::kShadowRoom);
    for (int turn = 0; turn < 60; ++turn) {
      const std::optional<QRectF> rect = menu->rowRect(0, index);
      if (!rect) break;
      const QPoint centre = rect->center().toPoint();
      if (inside.contains(centre)) {
        QTest::mouseClick(menu, Qt::LeftButton, {}, centre);
        ruleFormSettle();
        return;
      }
      // The wheel scrolls the menu toward the entry.
      const QPoint at = inside.center();
      const QPoint delta(0, centre.y() < inside.top() ? 120 : -120);
      QWheelEvent wheel(at, menu->mapToGlobal(at), {}, delta, Qt::NoButton, {}, Qt::ScrollUpdate, false);
      QApplication::sendEvent(menu, &wheel);
      ruleFormSettle();
    }
    ADD_FAILURE() << "entry " << label.toStdString() << " never came into view";
  }
  static void typeContent(RuleForm* form, const QString& text) {
    QWidget* input = form->contentField()->input();
    input->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(input, Qt::Key_Backspace);
    if (!text.isEmpty()) QTest::keyClicks(input, text);
    ruleFormSettle();
  }
  static std::optional<QString> banner(RuleForm* form) { return form->page()->errorBanner()->message(); }
  static void submit(RuleForm* form) { ruleFormClick(form->page()->submitButton()); }

 private:
  std::optional<TaskProbe<std::optional<Rule>>> _probe;
};

TEST_F(RuleFormTest, ANewRuleStartsAsADirectDomainAndClosesWithWhatWasTyped) {
  RuleForm* form = openForm(std::nullopt);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->actionRow()->valueText()->text(), QStringLiteral("DOMAIN"));
  EXPECT_EQ(form->targetRow()->valueText()->text(), QStringLiteral("DIRECT"));
  EXPECT_FALSE(form->showsFlags());

  // Empty content: the banner, the row marked, the form stays; typing clears it at once.
  submit(form);
  EXPECT_EQ(banner(form), QStringLiteral("Content cannot be empty"));
  EXPECT_TRUE(form->contentRow()->hasError());
  EXPECT_FALSE(isClosed());
  typeContent(form, QStringLiteral(" example.com"));
  EXPECT_EQ(banner(form), std::nullopt);
  EXPECT_FALSE(form->contentRow()->hasError());

  QTest::keyClick(form->contentField()->input(), Qt::Key_Return);
  const std::optional<Rule> rule = closedWith();
  ASSERT_TRUE(rule);
  EXPECT_NE(rule->id, -1);
  EXPECT_EQ(rule->ruleAction, RuleAction::DOMAIN);
  EXPECT_EQ(rule->content, " example.com") << "kept as typed";
  EXPECT_EQ(rule->ruleTarget, "DIRECT");
  EXPECT_FALSE(rule->noResolve);
  EXPECT_FALSE(rule->src);
}

TEST_F(RuleFormTest, TheContentIsCheckedForTheChosenType) {
  struct Case {
    QString action;
    QString content;
    std::optional<QString> message;
  };
  const std::vector<Case> cases{
      {"DST-PORT", "http", "Enter numbers or ranges such as 80 or 8000-9000, separated by /"},
      {"DST-PORT", "80/8000-9000", std::nullopt},
      {"NETWORK", "icmp", "Only tcp or udp is supported"},
      {"NETWORK", "UDP", std::nullopt},
      {"DSCP", "64", "A DSCP mark cannot exceed 63"},
      {"DSCP", "63", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.action + " " + c.content).toStdString());
    QPointer<RuleForm> form = openForm(std::nullopt);
    ASSERT_NE(form, nullptr);
    choose(form->actionRow(), c.action);
    ASSERT_TRUE(form) << "the form stays open while its type is chosen";
    typeContent(form, c.content);
    submit(form);
    if (c.message) {
      ASSERT_TRUE(form) << "refused content keeps the form open";
      EXPECT_EQ(banner(form), c.message);
      EXPECT_FALSE(isClosed());
      QTest::keyClick(root.focusWidget() ? root.focusWidget() : form, Qt::Key_Escape);
      processEventsUntil([&] { return isClosed(); }, 3s);
    } else {
      const std::optional<Rule> rule = closedWith();
      ASSERT_TRUE(rule);
      EXPECT_EQ(QString::fromStdString(std::string(models::ruleKeyword(rule->ruleAction))), c.action);
    }
  }
}

TEST_F(RuleFormTest, AnEditKeepsAnUnofferedTargetAndTheFlagsTheTypeHides) {
  const Rule edited{.id = 42, .ruleAction = RuleAction::DOMAIN, .content = "example.com", .ruleTarget = "Proxies",
                    .order = "a5"};
  RuleForm* form = openForm(edited);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->targetRow()->valueText()->text(), QStringLiteral("Proxies"));
  clickCentre(form->targetRow(), QPoint(24, form->targetRow()->height() / 2));
  brisel::AnchoredPopup* popup = nullptr;
  ASSERT_TRUE(processEventsUntil([&] { return (popup = form->targetRow()->optionsAnchor()->popup()) != nullptr; }, 3s));
  const auto& entries = static_cast<brisel::PopupMenu*>(popup->content())->state().entries();
  ASSERT_EQ(entries.size(), 9u);
  EXPECT_EQ(entries.front().label, QStringLiteral("Proxies")) << "the rule's own target first";
  EXPECT_EQ(entries.back().label, QStringLiteral("MATCH-TARGET"));
  QTest::keyClick(popup, Qt::Key_Escape);
  ruleFormSettle();

  // IP-CIDR takes the flags: both switch on by taps on their rows.
  choose(form->actionRow(), QStringLiteral("IP-CIDR"));
  ASSERT_TRUE(form->showsFlags());
  ASSERT_TRUE(form->noResolveRow()->isVisible());
  ruleFormClick(form->noResolveRow()->decoration() ? static_cast<QWidget*>(form->noResolveRow()->decoration())
                                           : form->noResolveRow());
  ruleFormClick(form->srcRow()->toggleSwitch());
  EXPECT_TRUE(form->noResolveRow()->toggleSwitch()->value());
  EXPECT_TRUE(form->srcRow()->toggleSwitch()->value());
  // Back to a type without flags: the section goes, the values stay.
  choose(form->actionRow(), QStringLiteral("DOMAIN"));
  EXPECT_FALSE(form->showsFlags());
  submit(form);
  const std::optional<Rule> rule = closedWith();
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->id, 42);
  EXPECT_EQ(rule->order, "a5");
  EXPECT_EQ(rule->ruleTarget, "Proxies");
  EXPECT_TRUE(rule->noResolve);
  EXPECT_TRUE(rule->src);
}

// ---- rule rows ----

class RuleRowTest : public KitPageTest {};

TEST_F(RuleRowTest, TargetsAreColouredByKindAndUnknownOnesFlagged) {
  struct Case {
    const char* line;
    bool allowMatch;
    bool withChecker;
    RuleTargetTone tone;
    bool flagged;
    QString shown;
    QString tip;
  };
  const std::vector<Case> cases{
      {"DOMAIN,a.com,DIRECT", true, false, RuleTargetTone::success, false, "DIRECT", ""},
      {"DOMAIN,a.com,compatible", true, false, RuleTargetTone::success, false, "compatible", ""},
      {"DOMAIN,a.com,reject-drop", true, false, RuleTargetTone::warning, false, "reject-drop", ""},
      {"DOMAIN,a.com,GLOBAL", true, false, RuleTargetTone::tertiary, false, "GLOBAL", ""},
      {"MATCH,MATCH", true, false, RuleTargetTone::tertiary, false, "MATCH-TARGET", ""},
      {"MATCH,MATCH", false, false, RuleTargetTone::error, true, "MATCH", "MATCH is an invalid policy"},
      {"DOMAIN,a.com,Proxies", true, false, RuleTargetTone::error, true, "Proxies", "Proxies is an invalid policy"},
      {"SUB-RULE,(NETWORK,tcp),inner", true, false, RuleTargetTone::error, true, "inner", "inner is an invalid SUB_RULE"},
      // A list that checks its rules flags only what the checker reports.
      {"DOMAIN,a.com,Proxies", false, true, RuleTargetTone::tertiary, false, "Proxies", ""},
      {"DOMAIN,bad.com,Proxies", false, true, RuleTargetTone::error, true, "Proxies", "bad rule"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    RuleIssueOf checker;
    if (c.withChecker)
      checker = [](const Rule& rule) -> std::optional<QString> {
        if (rule.content == "bad.com") return QStringLiteral("bad rule");
        return std::nullopt;
      };
    auto* item = new RuleItem({.rule = Rule::parse(c.line), .allowMatchTarget = c.allowMatch, .issueOf = checker});
    item->setParent(page);
    item->setGeometry(0, 0, 600, item->heightForWidth(600));
    item->show();
    EXPECT_EQ(item->labelColor().tone, c.tone);
    EXPECT_EQ(item->labelColor().flagged, c.flagged);
    ASSERT_NE(item->targetText(), nullptr);
    EXPECT_EQ(item->targetText()->text(), c.shown);
    EXPECT_EQ(item->tipButton() != nullptr, c.flagged);
    if (c.flagged) {
      EXPECT_EQ(item->tipMessage(), c.tip);
    }
    delete item;
  }
}

TEST_F(RuleRowTest, TheTipButtonSaysWhatIsWrongAndTheRowSelectsOrEdits) {
  int toggled = 0;
  std::vector<Rule> tapped;
  auto* item = new RuleItem({.isSelecting = false,
                             .rule = Rule::parse("DOMAIN-SUFFIX,example.com,Proxies"),
                             .onToggleSelected = [&] { ++toggled; },
                             .onTap = [&](const Rule& rule) { tapped.push_back(rule); }});
  item->setParent(page);
  item->setGeometry(0, 0, 600, item->heightForWidth(600));
  item->show();
  ruleFormSettle();
  ruleFormClick(item->tipButton()->button());
  brisel::AlertRoute* alert = standingAlert();
  ASSERT_NE(alert, nullptr);
  auto* message = brisel::childOfType<brisel::SelectableText>(alert);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), QStringLiteral("Proxies is an invalid policy"));
  QTest::keyClick(alert, Qt::Key_Escape);
  ruleFormSettle();
  EXPECT_TRUE(tapped.empty());
  clickCentre(item, QPoint(120, item->height() / 2));
  ruleFormSettle();
  ASSERT_EQ(tapped.size(), 1u);
  EXPECT_EQ(tapped[0].content, "example.com");
  ruleFormClick(static_cast<QWidget*>(item->item()->checkbox()));
  EXPECT_EQ(toggled, 1);
}

// ---- presets ----

class RulePresetTest : public KitRootTest {
 protected:
  RulePresetSheet* open(std::function<void(std::vector<Rule>)> onConfirm) {
    RulePresetSheet* sheet = showRulePresetSheet(root.home(), std::move(onConfirm));
    processEventsUntil([&] { return sheet->isVisible(); }, 3s);
    ruleFormSettle();
    return sheet;
  }
  static QWidget* confirmButton(RulePresetSheet* sheet) {
    for (auto* button : brisel::childrenOfType<brisel::AppBarActionButton>(sheet->scaffold()->appBar()))
      if (button->data().tooltip == u"Confirm" && button->isVisible()) return button;
    return nullptr;
  }
};

TEST_F(RulePresetTest, TheChosenPresetsComeInTheirOwnOrderOnceTheSheetHasClosed) {
  std::optional<std::vector<Rule>> received;
  bool closedFirst = false;
  QPointer<RulePresetSheet> sheet;
  sheet = open([&](std::vector<Rule> rules) {
    // The sheet is on its way out before the list hears of the rules.
    for (QWidget* w = sheet; w; w = w->parentWidget())
      if (auto* modal = dynamic_cast<brisel::ModalSheet*>(w)) {
        const brisel::AnimationStatus status = modal->routeAnimation().status();
        closedFirst = status == brisel::AnimationStatus::reverse || status == brisel::AnimationStatus::dismissed;
      }
    received = std::move(rules);
  });
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(confirmButton(sheet), nullptr) << "nothing chosen yet";
  ruleFormClick(sheet->rowOf(models::RulePreset::blockDot));
  EXPECT_NE(confirmButton(sheet), nullptr);
  ruleFormClick(sheet->rowOf(models::RulePreset::blockDot));
  EXPECT_EQ(confirmButton(sheet), nullptr) << "un-choosing the last one removes it again";

  ruleFormClick(sheet->rowOf(models::RulePreset::bittorrentDirect));
  ruleFormClick(sheet->rowOf(models::RulePreset::blockQuic));
  ruleFormClick(confirmButton(sheet));
  ASSERT_TRUE(processEventsUntil([&] { return received.has_value(); }, 3s));
  ASSERT_EQ(received->size(), 4u);
  EXPECT_EQ((*received)[0].value(), "AND,((NETWORK,UDP),(DST-PORT,443)),REJECT-DROP");
  EXPECT_EQ((*received)[1].value(), "GEOSITE,category-public-tracker,DIRECT");
  EXPECT_EQ((*received)[3].ruleAction, models::RuleAction::PROCESS_NAME_REGEX);
  EXPECT_NE((*received)[0].id, (*received)[1].id) << "each rule gets its own id";
  EXPECT_TRUE(closedFirst);
}

TEST(RulePresets, KeepTheirOrderAndLines) {
  std::vector<QString> titles;
  for (models::RulePreset preset : records::enumValues<models::RulePreset>()) titles.push_back(rulePresetTitle(preset));
  EXPECT_EQ(titles, (std::vector<QString>{"Block QUIC", "Block STUN", "Block DNS over TLS", "Block proxy loopback",
                                          "LAN direct", "Apple and Microsoft direct", "BitTorrent direct"}));
  const std::vector<Rule> loopback = rulePresetRules({models::RulePreset::blockLoopback});
  ASSERT_EQ(loopback.size(), 5u);
  EXPECT_EQ(loopback.back().value(), "AND,((IN-TYPE,TUN),(DST-PORT,853)),REJECT");
  EXPECT_TRUE(loopback.front().noResolve);
}

}  // namespace
}  // namespace korvel::screens::form
