#include "korvel_app/screens/components/form/custom_issues_banner.h"

#include <QEvent>
#include <QStringList>
#include <algorithm>

#include "brisel_ui/core/scope.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"

#include "korvel_app/l10n/custom_profile_helpers.h"

namespace korvel::screens::form {

namespace {
constexpr double kPinnedBannerGap = 12;
}  // namespace

std::optional<QString> describeCustomIssues(const models::CustomIssues& issues) {
  if (issues.empty()) return std::nullopt;
  if (issues.size() == 1) return l10n::localizedText(models::describeCustomIssue(issues[0]));
  QStringList lines;
  for (const models::CustomIssue& issue : issues)
    lines << QStringLiteral("• ") + l10n::localizedText(models::describeCustomIssue(issue));
  return lines.join(QLatin1Char('\n'));
}

CustomIssuesBanner::CustomIssuesBanner(const models::CustomIssues& issues, QWidget* parent)
    : ErrorBanner(describeCustomIssues(issues), parent) {}

void CustomIssuesBanner::setIssues(const models::CustomIssues& issues) { setMessage(describeCustomIssues(issues)); }

SliverCustomIssuesBanner::SliverCustomIssuesBanner(ScrolledListColumn* body, QWidget* parent)
    : QWidget(parent), _body(body), _banner(new CustomIssuesBanner({}, this)) {
  _body->setParent(this);
  _banner->raise();
  _watcher = new brisel::ScopeWatcher(this, [this] { relayout(); });
  _watcher->refreshNow();
}

void SliverCustomIssuesBanner::setIssues(const models::CustomIssues& issues) { _banner->setIssues(issues); }

void SliverCustomIssuesBanner::resizeEvent(QResizeEvent*) { relayout(); }

bool SliverCustomIssuesBanner::event(QEvent* event) {
  // The banner asks for a new height on every step of its motion.
  if (event->type() == QEvent::LayoutRequest) relayout();
  return QWidget::event(event);
}

void SliverCustomIssuesBanner::relayout() {
  _body->setGeometry(rect());
  const QMarginsF sides = sheetPaddingOf(*_watcher);
  const int inner = std::max(0, int(width() - sides.left() - sides.right()));
  const int height = _banner->heightForWidth(inner);
  _banner->setGeometry(int(sides.left()), int(topInsetOf(*_watcher)), inner, height);
  // The gap under the banner opens with it.
  _body->setExtraTopPadding(height > 0 ? height + kPinnedBannerGap * _banner->openFraction() : 0);
}

CustomIssueButton::CustomIssueButton(const models::CustomIssues& issues, QWidget* parent)
    : InfoMessageButton(describeCustomIssues(issues).value_or(QString()), parent) {}

}  // namespace korvel::screens::form
