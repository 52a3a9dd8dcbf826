#include "korvel_app/screens/components/form/custom_issues_banner.h"

#include <QStringList>

#include "korvel_app/l10n/custom_profile_helpers.h"

namespace korvel::screens::form {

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

CustomIssueButton::CustomIssueButton(const models::CustomIssues& issues, QWidget* parent)
    : InfoMessageButton(describeCustomIssues(issues).value_or(QString()), parent) {}

}  // namespace korvel::screens::form
