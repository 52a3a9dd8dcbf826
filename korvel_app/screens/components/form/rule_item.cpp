#include "korvel_app/screens/components/form/rule_item.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/search_query.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/list_item.h"

namespace korvel::screens::form {

std::string ruleSearchText(const models::Rule& rule) {
  return common::SearchQuery::prepare({std::string(records::enumName(rule.ruleAction)), rule.value()});
}

namespace {

struct RuleItemStyle {
  // The trailing part takes between these fractions of the row's width.
  double trailingMinFraction = 0.3;
  double trailingMaxFraction = 0.5;
  double gap = 8;
  double tipGap = 4;
  int labelLines = 2;
  int payloadLines = 2;
  int statusLines = 4;
};
constexpr RuleItemStyle kRuleItem;

QString ruleItemText(const std::optional<std::string>& text) { return QString::fromStdString(text.value_or("")); }

bool isSubRule(const models::Rule& rule) { return rule.ruleAction == models::RuleAction::SUB_RULE; }

// The text after the type: nothing for MATCH, the rule set's name for RULE-SET, else the content.
QString rulePayloadText(const models::Rule& rule) {
  switch (rule.ruleAction) {
    case models::RuleAction::MATCH: return {};
    case models::RuleAction::RULE_SET: return ruleItemText(rule.ruleProvider);
    default: return ruleItemText(rule.content);
  }
}

// A SUB-RULE rule's target is its sub-rule.
QString ruleTargetText(const models::Rule& rule) { return ruleItemText(isSubRule(rule) ? rule.subRule : rule.ruleTarget); }

brisel::StyledText* ruleText(const QString& text, std::optional<brisel::AppTextStyle> style, int lines) {
  auto* view = new brisel::StyledText(text);
  view->setAppStyle(style);
  view->setFontFamily(kRuleFontFamily);
  view->setMaxLines(lines);
  return view;
}

brisel::Color ruleToneColor(RuleTargetTone tone, const brisel::ColorScheme& scheme) {
  switch (tone) {
    case RuleTargetTone::success: return scheme.success();
    case RuleTargetTone::warning: return scheme.warning();
    case RuleTargetTone::error: return scheme.error;
    case RuleTargetTone::tertiary: break;
  }
  return scheme.tertiary;
}

// Shows the full text of a cut child under the pointer as its tooltip (the kit's texts let the
// pointer pass through them).
bool showCutTextTip(QWidget* host, QEvent* event, std::initializer_list<brisel::StyledText*> texts) {
  if (event->type() != QEvent::ToolTip) return false;
  auto* help = static_cast<QHelpEvent*>(event);
  for (brisel::StyledText* text : texts) {
    if (text && text->isVisible() && text->geometry().contains(help->pos()) && !text->text().isEmpty()) {
      QToolTip::showText(help->globalPos(), text->text(), host);
      return true;
    }
  }
  QToolTip::hideText();
  event->ignore();
  return true;
}

}  // namespace

// The label (type and payload) taking the free space, then the trailing part (tip and target)
// limited to between 0.3 and 0.5 of the width, ideally what the type's name leaves.
class RuleItem::Content final : public QWidget {
 public:
  Content(brisel::StyledText* action, brisel::StyledText* payload, QWidget* tip, brisel::StyledText* target)
      : _action(action), _payload(payload), _tip(tip), _target(target) {
    for (QWidget* part : {static_cast<QWidget*>(action), static_cast<QWidget*>(payload), tip, static_cast<QWidget*>(target)})
      if (part) part->setParent(this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  QSize sizeHint() const override { return {320, heightForWidth(320)}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const Layout layout = layoutAt(width);
    return int(std::ceil(std::max(layout.labelHeight, layout.trailingHeight)));
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const Layout layout = layoutAt(width());
    const double w = width();
    double y = (height() - layout.labelHeight) / 2;
    const int labelWidth = int(layout.labelWidth);
    const int actionHeight = _action->heightForWidth(labelWidth);
    _action->setGeometry(0, int(y), labelWidth, actionHeight);
    if (_payload) _payload->setGeometry(0, int(y) + actionHeight, labelWidth, _payload->heightForWidth(labelWidth));
    double x = w;
    if (_target) {
      const double targetWidth = layout.targetWidth;
      const int targetHeight = _target->sizeHint().height();
      x -= targetWidth;
      _target->setGeometry(int(x), int((height() - targetHeight) / 2), int(targetWidth), targetHeight);
      x -= kRuleItem.tipGap;
    }
    if (_tip) {
      const QSize tip = _tip->sizeHint();
      _tip->setGeometry(int(x - tip.width()), (height() - tip.height()) / 2, tip.width(), tip.height());
    }
  }
  bool event(QEvent* event) override {
    if (showCutTextTip(this, event, {_payload, _target})) return true;
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
  }

 private:
  struct Layout {
    double labelWidth = 0;
    double targetWidth = 0;
    double labelHeight = 0;
    double trailingHeight = 0;
  };
  Layout layoutAt(int width) const {
    Layout layout;
    const double w = std::max(0, width);
    double trailing = 0;
    if (_target || _tip) {
      const double actionWidth = QFontMetricsF(_action->shownStyle().toFont()).horizontalAdvance(_action->text());
      const double limit = std::clamp(w - actionWidth - kRuleItem.gap, kRuleItem.trailingMinFraction * w,
                                      kRuleItem.trailingMaxFraction * w);
      const double tipWidth = _tip ? _tip->sizeHint().width() + (_target ? kRuleItem.tipGap : 0) : 0;
      const double targetWant = _target ? _target->sizeHint().width() : 0;
      layout.targetWidth = std::max(0.0, std::min(targetWant, limit - tipWidth));
      trailing = std::min(limit, tipWidth + layout.targetWidth);
      layout.trailingHeight =
          std::max(_tip ? double(_tip->sizeHint().height()) : 0.0, _target ? double(_target->sizeHint().height()) : 0.0);
    }
    layout.labelWidth = std::max(0.0, w - trailing - (trailing > 0 ? kRuleItem.gap : 0));
    const int labelWidth = int(layout.labelWidth);
    layout.labelHeight = _action->heightForWidth(labelWidth) + (_payload ? _payload->heightForWidth(labelWidth) : 0);
    return layout;
  }

  brisel::StyledText* _action;
  brisel::StyledText* _payload;
  QWidget* _tip;
  brisel::StyledText* _target;
};

RuleItem::RuleItem(RuleItemOptions options, QWidget* parent) : QWidget(parent), _options(std::move(options)) {
  const models::Rule& rule = _options.rule;
  _labelColor = _ruleLabelColor();

  auto* action = ruleText(QString::fromStdString(std::string(records::enumName(rule.ruleAction))), std::nullopt, kRuleItem.labelLines);
  const QString payloadText = rulePayloadText(rule);
  if (!payloadText.isEmpty()) _payload = ruleText(payloadText, brisel::AppTextStyle::subheadline, kRuleItem.payloadLines);
  const QString targetText = ruleTargetText(rule);
  if (!targetText.isEmpty()) {
    const bool match = _options.allowMatchTarget && targetText.toUpper() == u"MATCH";
    _target = ruleText(match ? l10n::currentAppLocalizations().matchTarget() : targetText,
                       brisel::AppTextStyle::subheadline, 1);
  }
  if (_labelColor.flagged) _tip = new InfoMessageButton(tipMessage());
  _content = new Content(action, _payload, _tip, _target);

  _item = new brisel::SelectedDecorationListItem(QString(), _options.onToggleSelected, this);
  _item->row().setTitle(_content);
  _item->setSelected(_options.isSelected);
  _item->setSelectionMode(_options.isSelecting);
  _item->setEmphasised(_labelColor.flagged);
  if (_options.onTap) _item->setOnItemTap([onTap = _options.onTap, rule] { onTap(rule); });

  _watcher = new brisel::ScopeWatcher(this, [this] { restyle(); });
  _watcher->refreshNow();
}

RuleLabelColor RuleItem::_ruleLabelColor() const {
  const models::Rule& rule = _options.rule;
  std::optional<QString> issue = _options.issueOf ? _options.issueOf(rule) : std::nullopt;
  if (!issue && !isSubRule(rule)) {
    const QString target = ruleItemText(rule.ruleTarget).toUpper();
    if (target == u"DIRECT" || target == u"COMPATIBLE") return {.tone = RuleTargetTone::success};
    if (target == u"REJECT" || target == u"REJECT-DROP") return {.tone = RuleTargetTone::warning};
    if (target == u"PASS" || target == u"PASS-RULE" || target == u"GLOBAL" ||
        (target == u"MATCH" && _options.allowMatchTarget))
      return {.tone = RuleTargetTone::tertiary};
  }
  const bool flagged = !_options.issueOf || issue.has_value();
  return {.tone = flagged ? RuleTargetTone::error : RuleTargetTone::tertiary, .flagged = flagged, .issue = std::move(issue)};
}

QString RuleItem::tipMessage() const {
  if (_labelColor.issue) return *_labelColor.issue;
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  const models::Rule& rule = _options.rule;
  if (isSubRule(rule)) return t.invalidSubRule(ruleItemText(rule.subRule));
  return t.invalidPolicy(ruleItemText(rule.ruleTarget));
}

void RuleItem::restyle() {
  const brisel::ColorScheme& scheme = brisel::Theme::dataOf(*_watcher)->colorScheme();
  if (_target) _target->setColor(ruleToneColor(_labelColor.tone, scheme));
  // The payload is muted beside the first line, in the kit's muted text colour: the first
  // line's colour at partial opacity fell under 4.5:1 on a flagged row's error fill.
  if (_payload) _payload->setColor(scheme.onSurfaceVariant);
  if (_tip) _tip->button()->setIcon([glyph = brisel::glyphButtonIcon(glyphs::info()), error = scheme.error](
                                        QPainter& painter, const QRectF& rect, brisel::Color) { glyph(painter, rect, error); });
}

QSize RuleItem::sizeHint() const { return _item->sizeHint(); }
int RuleItem::heightForWidth(int width) const { return _item->heightForWidth(width); }
void RuleItem::resizeEvent(QResizeEvent*) { _item->setGeometry(rect()); }

// ---- RuleStatusItem ----

RuleStatusItem::RuleStatusItem(RuleStatusItemOptions options, QWidget* parent) : QWidget(parent) {
  auto* line = ruleText(QString::fromStdString(options.rule.value()), brisel::AppTextStyle::subheadline, kRuleItem.statusLines);
  const QString full = line->text();
  _item = ListItem::toggle(line, options.enabled, std::move(options.onChanged));
  _item->setParent(this);
  _item->setToolTip(full);
}

QSize RuleStatusItem::sizeHint() const { return _item->sizeHint(); }
int RuleStatusItem::heightForWidth(int width) const { return _item->heightForWidth(width); }
void RuleStatusItem::resizeEvent(QResizeEvent*) { _item->setGeometry(rect()); }

}  // namespace korvel::screens::form
