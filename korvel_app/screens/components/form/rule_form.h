#pragma once

// The form that adds or edits one of the user's added rules: the rule type, its content and
// its target, and for the types that take them the "no-resolve" and "src" flags. It checks the
// content as typed (not trimmed), shows the first problem in its banner after a failed submit
// and follows every edit from then on.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/rule.h"

namespace korvel::screens {
class ListItem;
class ListSection;
}  // namespace korvel::screens

namespace korvel::screens::form {

class FormPage;
class FormRow;
class FormRowTextField;

// The longest rule content the form takes.
inline constexpr int kMaxRuleContentLength = 1024;

// The targets the form offers: the built-in ones, GLOBAL, then MATCH.
const std::vector<std::string>& ruleFormTargetNames();

class RuleForm : public QWidget {
 public:
  // `done` is told once, with the rule of a valid submit; a dismissal is the opener's to see.
  RuleForm(std::optional<models::Rule> rule, std::function<void(models::Rule)> done, QWidget* parent = nullptr);
  ~RuleForm() override;

  FormPage* page() const { return _page; }
  ListItem* actionRow() const { return _actionRow; }
  FormRow* contentRow() const { return _contentRow; }
  FormRowTextField* contentField() const { return _contentController; }
  ListItem* targetRow() const { return _targetRow; }
  // The flag rows; shown only for the types that take the flags.
  ListItem* noResolveRow() const { return _noResolveRow; }
  ListItem* srcRow() const { return _srcRow; }
  bool showsFlags() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  enum class RuleField { content, target };
  struct FieldError {
    RuleField field;
    QString message;
  };
  class RowSlot;

  std::optional<FieldError> _validate() const;
  QString _targetLabel(const std::string& target) const;
  void _handleSubmit();
  void rebuildChoices();
  void rebuildFlags();
  void scheduleRebuild();
  void refresh();

  std::optional<models::Rule> _rule;
  std::function<void(models::Rule)> _done;
  models::RuleAction _ruleAction;
  std::string _ruleTarget;
  bool _noResolve = false;
  bool _src = false;
  bool _submitted = false;
  bool _rebuildScheduled = false;
  FormPage* _page = nullptr;
  FormRowTextField* _contentController = nullptr;
  FormRow* _contentRow = nullptr;
  RowSlot* _actionSlot = nullptr;
  RowSlot* _targetSlot = nullptr;
  RowSlot* _noResolveSlot = nullptr;
  RowSlot* _srcSlot = nullptr;
  ListItem* _actionRow = nullptr;
  ListItem* _targetRow = nullptr;
  ListItem* _noResolveRow = nullptr;
  ListItem* _srcRow = nullptr;
  ListSection* _basicSection = nullptr;
  ListSection* _flagSection = nullptr;
};

// Opens the form in a sheet over the window of `from`: the rule, or none when it was left.
// `shown` is told the form once it is shown.
QCoro::Task<std::optional<models::Rule>> showRuleForm(QWidget* from, std::optional<models::Rule> rule,
                                                      std::function<void(RuleForm*)> shown = {});

}  // namespace korvel::screens::form
