#pragma once

// The rows of the rule lists. RuleItem shows a rule's type and payload with its target at the
// end, coloured by kind (direct green, reject amber, the other built-in policies in the
// tertiary colour) and flagged with a tip button when the list finds a problem with it; rule
// text is set in the monospace face. RuleStatusItem shows a rule's line with a switch.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "brisel_ui/colour/color.h"
#include "korvel_app/models/rule.h"

namespace brisel {
class ScopeWatcher;
class SelectedDecorationListItem;
class StyledText;
class Switch;
}  // namespace brisel

namespace korvel::screens {
class InfoMessageButton;
class ListItem;
}  // namespace korvel::screens

namespace korvel::screens::form {

// Rule text is set in this family.
inline const QString kRuleFontFamily = QStringLiteral("JetBrainsMono");

// What the rule lists search in: the type's name and the rule's line, prepared for a query.
std::string ruleSearchText(const models::Rule& rule);

// The problem of a rule in a list, or none.
using RuleIssueOf = std::function<std::optional<QString>(const models::Rule&)>;

// The colour role of a rule's target.
enum class RuleTargetTone { success, warning, tertiary, error };

// How a row shows a rule's target: its tone, whether it is flagged, and the list's problem.
struct RuleLabelColor {
  RuleTargetTone tone = RuleTargetTone::tertiary;
  bool flagged = false;
  std::optional<QString> issue;
  friend bool operator==(const RuleLabelColor&, const RuleLabelColor&) = default;
};

struct RuleItemOptions {
  bool isSelected = false;
  // Some row of the list is selected.
  bool isSelecting = false;
  models::Rule rule;
  // MATCH is a valid target in this list (it stands for the profile's match target).
  bool allowMatchTarget = false;
  std::function<void()> onToggleSelected;
  std::function<void(const models::Rule&)> onTap;
  // Without a checker every target outside the built-in names is flagged.
  RuleIssueOf issueOf;
};

class RuleItem : public QWidget {
 public:
  explicit RuleItem(RuleItemOptions options, QWidget* parent = nullptr);

  const models::Rule& rule() const { return _options.rule; }
  const RuleLabelColor& labelColor() const { return _labelColor; }
  brisel::SelectedDecorationListItem* item() const { return _item; }
  // The tip button of a flagged rule, else null.
  InfoMessageButton* tipButton() const { return _tip; }
  // The target's text, or null for a rule without target.
  brisel::StyledText* targetText() const { return _target; }
  // What the tip dialog says.
  QString tipMessage() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Content;
  RuleLabelColor _ruleLabelColor() const;
  void restyle();

  RuleItemOptions _options;
  RuleLabelColor _labelColor;
  brisel::SelectedDecorationListItem* _item = nullptr;
  Content* _content = nullptr;
  brisel::StyledText* _payload = nullptr;
  brisel::StyledText* _target = nullptr;
  InfoMessageButton* _tip = nullptr;
  brisel::ScopeWatcher* _watcher = nullptr;
};

struct RuleStatusItemOptions {
  bool enabled = false;
  models::Rule rule;
  std::function<void(bool)> onChanged;
};

// The rule's line (up to four lines, monospace) with a switch at its end; a tap anywhere on
// the row asks for the other state.
class RuleStatusItem : public QWidget {
 public:
  explicit RuleStatusItem(RuleStatusItemOptions options, QWidget* parent = nullptr);
  ListItem* item() const { return _item; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  ListItem* _item;
};

}  // namespace korvel::screens::form
