#pragma once

// The banner over an editor of a custom profile that names the problems found in what it
// edits: one issue's message alone, several as lines starting with "• "; no room without any.

#include <QString>
#include <optional>

#include "korvel_app/models/custom_issue.h"
#include "korvel_app/screens/components/form/form_page.h"

namespace korvel::screens::form {

// The banner's text; none for no issues.
std::optional<QString> describeCustomIssues(const models::CustomIssues& issues);

class CustomIssuesBanner final : public ErrorBanner {
 public:
  explicit CustomIssuesBanner(const models::CustomIssues& issues = {}, QWidget* parent = nullptr);
  void setIssues(const models::CustomIssues& issues);
};

}  // namespace korvel::screens::form
