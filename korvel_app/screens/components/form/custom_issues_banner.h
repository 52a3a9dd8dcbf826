#pragma once

// The problems found in what an editor of a custom profile edits: the banner over the editor,
// and the info button of a row. One issue's message stands alone, several are lines starting
// with "• "; the banner takes no room without any.

#include <QString>
#include <optional>

#include "korvel_app/models/custom_issue.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/list_item.h"

namespace korvel::screens::form {

// The banner's text; none for no issues.
std::optional<QString> describeCustomIssues(const models::CustomIssues& issues);

class CustomIssuesBanner final : public ErrorBanner {
 public:
  explicit CustomIssuesBanner(const models::CustomIssues& issues = {}, QWidget* parent = nullptr);
  void setIssues(const models::CustomIssues& issues);
};

// The info button of a row with issues; pressing it shows their text.
class CustomIssueButton final : public InfoMessageButton {
 public:
  explicit CustomIssueButton(const models::CustomIssues& issues, QWidget* parent = nullptr);
};

}  // namespace korvel::screens::form
