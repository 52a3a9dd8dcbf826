#include "korvel_app/screens/components/form/rule_form.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "brisel_ui/overlays/sheets.h"
#include "korvel_app/common/snowflake.h"
#include "korvel_app/l10n/custom_profile_helpers.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/l10n/labels.h"
#include "korvel_app/models/custom_issue.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "platform/async/completer.h"

namespace korvel::screens::form {

namespace {

const l10n::AppLocalizations& ruleFormTexts() { return l10n::currentAppLocalizations(); }

QString ruleText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

const std::vector<std::string>& ruleFormTargetNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all = models::ruleTargetNames().toVector();
    all.emplace_back("MATCH");
    return all;
  }();
  return names;
}

// Holds one row that the form makes anew when what it shows changes (the option and switch
// rows keep no state of their own), in a fixed place of its section.
class RuleForm::RowSlot final : public QWidget {
 public:
  RowSlot() = default;
  void setRow(QWidget* row) {
    delete _row.data();
    _row = row;
    row->setParent(this);
    row->setGeometry(rect());
    row->show();
    updateGeometry();
  }
  QSize sizeHint() const override { return _row ? _row->sizeHint() : QSize(); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    if (!_row) return 0;
    return _row->hasHeightForWidth() ? _row->heightForWidth(width) : _row->sizeHint().height();
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (_row) _row->setGeometry(rect());
  }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
  }

 private:
  QPointer<QWidget> _row;
};

RuleForm::RuleForm(std::optional<models::Rule> rule, std::function<void(models::Rule)> done, QWidget* parent)
    : QWidget(parent), _rule(std::move(rule)), _done(std::move(done)) {
  const l10n::AppLocalizations& t = ruleFormTexts();
  _ruleAction = _rule ? _rule->ruleAction : models::payloadRuleActions().front();
  _ruleTarget = _rule && _rule->ruleTarget ? *_rule->ruleTarget : models::ruleTargetNames().front();
  _noResolve = _rule && _rule->noResolve;
  _src = _rule && _rule->src;

  _page = new FormPage({.title = _rule ? t.editRule() : t.addRule(), .onSubmit = [this] { _handleSubmit(); }}, this);
  _contentController = new FormRowTextField({.initialValue = _rule ? ruleText(_rule->content.value_or("")) : QString(),
                                             .hintText = t.inputRuleContent(),
                                             .inputFormatters = maxLengthFormatters(kMaxRuleContentLength),
                                             .onChanged = [this](const QString&) {
                                               // After a failed submit the message follows the typing.
                                               if (_submitted) refresh();
                                             },
                                             .onSubmitted = [this](const QString&) { _handleSubmit(); }});
  _contentRow = new FormRow({.label = t.content(), .trailing = _contentController});
  _actionSlot = new RowSlot;
  _targetSlot = new RowSlot;
  _noResolveSlot = new RowSlot;
  _srcSlot = new RowSlot;
  _basicSection = buildListSection({_actionSlot, _contentRow, _targetSlot}, {.title = t.basicInfo()});
  _flagSection = buildListSection({_noResolveSlot, _srcSlot}, {.title = t.additionalParameters()});
  rebuildChoices();
  rebuildFlags();
  refresh();
}

RuleForm::~RuleForm() {
  // The page keeps a section it does not show; that one is the form's.
  if (!showsFlags()) delete _flagSection;
}

bool RuleForm::showsFlags() const { return models::supportsNoResolve(_ruleAction); }

QString RuleForm::_targetLabel(const std::string& target) const { return l10n::targetLabel(ruleText(target)); }

std::optional<RuleForm::FieldError> RuleForm::_validate() const {
  const l10n::AppLocalizations& t = ruleFormTexts();
  const QString content = _contentController->text();
  if (content.isEmpty()) return FieldError{RuleField::content, t.emptyTip(t.content())};
  const models::Rule probe{.id = -1, .ruleAction = _ruleAction, .content = content.toStdString()};
  if (const std::optional<models::RulePayloadError> error = probe.payloadError())
    return FieldError{RuleField::content, l10n::localizedText(models::describeRulePayloadError(*error))};
  if (_ruleTarget.empty()) return FieldError{RuleField::target, t.splitStrategyNotEmpty()};
  return std::nullopt;
}

void RuleForm::rebuildChoices() {
  const l10n::AppLocalizations& t = ruleFormTexts();
  const std::vector<models::RuleAction> actions = models::payloadRuleActions().toVector();
  _actionRow = ListItem::options<models::RuleAction>(
      t.ruleType(), actions, _ruleAction,
      [](const models::RuleAction& action) { return QString::fromUtf8(models::ruleKeyword(action)); },
      [this](const models::RuleAction& action) {
        _ruleAction = action;
        scheduleRebuild();
      });
  _actionSlot->setRow(_actionRow);

  std::vector<std::string> targets;
  const std::vector<std::string>& offered = ruleFormTargetNames();
  // A target the form does not offer (a proxy group's name) stays first, and chosen.
  if (std::find(offered.begin(), offered.end(), _ruleTarget) == offered.end()) targets.push_back(_ruleTarget);
  targets.insert(targets.end(), offered.begin(), offered.end());
  _targetRow = ListItem::options<std::string>(
      t.splitStrategy(), targets, _ruleTarget, [this](const std::string& target) { return _targetLabel(target); },
      [this](const std::string& target) {
        _ruleTarget = target;
        scheduleRebuild();
      });
  _targetSlot->setRow(_targetRow);
}

void RuleForm::rebuildFlags() {
  const l10n::AppLocalizations& t = ruleFormTexts();
  _noResolveRow = ListItem::toggle(t.noResolveHostname(), _noResolve, [this](bool on) {
    _noResolve = on;
    scheduleRebuild();
  });
  _noResolveSlot->setRow(_noResolveRow);
  _srcRow = ListItem::toggle(t.matchSourceIp(), _src, [this](bool on) {
    _src = on;
    scheduleRebuild();
  });
  _srcSlot->setRow(_srcRow);
}

void RuleForm::scheduleRebuild() {
  // The row that asked is replaced after its own event: it may still be running its menu.
  if (_rebuildScheduled) return;
  _rebuildScheduled = true;
  QTimer::singleShot(0, this, [this] {
    _rebuildScheduled = false;
    rebuildChoices();
    rebuildFlags();
    refresh();
  });
}

void RuleForm::refresh() {
  const std::optional<FieldError> error = _submitted ? _validate() : std::nullopt;
  std::vector<QWidget*> children{_basicSection};
  if (showsFlags()) children.push_back(_flagSection);
  _page->setChildren(std::move(children));
  _contentRow->setHasError(error && error->field == RuleField::content);
  _page->setError(error ? std::optional(error->message) : std::nullopt);
  updateGeometry();
}

void RuleForm::_handleSubmit() {
  if (_validate()) {
    _submitted = true;
    refresh();
    return;
  }
  models::Rule result = _rule.value_or(models::Rule{.id = common::snowflake().nextId(), .ruleAction = models::RuleAction::DOMAIN});
  result.ruleAction = _ruleAction;
  result.content = _contentController->text().toStdString();
  result.ruleTarget = _ruleTarget;
  // Written whatever the type: switching back to a type that takes them finds them again.
  result.noResolve = _noResolve;
  result.src = _src;
  if (_done) _done(std::move(result));
}

QSize RuleForm::sizeHint() const { return _page->sizeHint(); }
int RuleForm::heightForWidth(int width) const { return _page->heightForWidth(width); }
void RuleForm::resizeEvent(QResizeEvent*) { _page->setGeometry(rect()); }

bool RuleForm::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(event);
}

QCoro::Task<std::optional<models::Rule>> showRuleForm(QWidget* from, std::optional<models::Rule> rule,
                                                      std::function<void(RuleForm*)> shown) {
  auto result = std::make_shared<std::optional<models::Rule>>();
  auto formRef = std::make_shared<QPointer<RuleForm>>();
  auto* form = new RuleForm(std::move(rule), [result, formRef](models::Rule done) {
    if (result->has_value()) return;
    *result = std::move(done);
    if (*formRef) closeSheetAround(*formRef);
  });
  *formRef = form;
  // The sheet alone holds the completer: a sheet gone with its window ends the wait unanswered.
  try {
    auto closing = async::awaitProduced<std::optional<models::Rule>>([&](auto& closed) {
      brisel::showSheet(from, form, [result, closed]() mutable { closed.complete(std::move(*result)); });
      if (shown) shown(form);
    });
    co_return co_await std::move(closing);
  } catch (const async::BrokenPromise&) {
    co_return std::nullopt;
  }
}

}  // namespace korvel::screens::form
