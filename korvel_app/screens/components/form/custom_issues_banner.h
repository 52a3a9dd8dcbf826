#pragma once

// The problems found in what an editor of a custom profile edits: the banner over the editor,
// and the info button of a row. One issue's message stands alone, several are lines starting
// with "• "; the banner takes no room without any.

#include <QString>
#include <optional>

#include "korvel_app/models/custom_issue.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/list_item.h"

namespace brisel {
class ScopeWatcher;
}

namespace korvel::screens {
class ScrolledListColumn;
}

namespace korvel::screens::form {

// The banner's text; none for no issues.
std::optional<QString> describeCustomIssues(const models::CustomIssues& issues);

class CustomIssuesBanner final : public ErrorBanner {
 public:
  explicit CustomIssuesBanner(const models::CustomIssues& issues = {}, QWidget* parent = nullptr);
  void setIssues(const models::CustomIssues& issues);
};

// A scrolling body with the issues banner pinned over its top, just below the page's top inset:
// the body's content starts below the banner and follows it as it opens and closes.
class SliverCustomIssuesBanner final : public QWidget {
 public:
  // Takes over `body`, which fills the widget.
  explicit SliverCustomIssuesBanner(ScrolledListColumn* body, QWidget* parent = nullptr);
  void setIssues(const models::CustomIssues& issues);
  CustomIssuesBanner* banner() const { return _banner; }
  ScrolledListColumn* body() const { return _body; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void relayout();

  ScrolledListColumn* _body;
  CustomIssuesBanner* _banner;
  brisel::ScopeWatcher* _watcher;
};

// The info button of a row with issues; pressing it shows their text.
class CustomIssueButton final : public InfoMessageButton {
 public:
  explicit CustomIssueButton(const models::CustomIssues& issues, QWidget* parent = nullptr);
};

}  // namespace korvel::screens::form
