#pragma once

// "Proxies": the custom proxies every custom profile may use, in their stored order, with a
// search. A tap opens a proxy in its editor; the add menu adds one or edits the whole list as
// share links; rows are selected to be deleted and dragged into a new order while nothing is
// searched. Every change is written at once through the custom proxies' notifier.
// Leaving after the list changed re-applies the current profile when its groups name any of the
// proxies the page showed.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "korvel_app/models/custom_issue.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/screens/components/form/list_editor_page.h"
#include "platform/base/subscription.h"

namespace brisel {
class PopGuard;
class SelectedDecorationListItem;
}  // namespace brisel

namespace korvel::providers {
class ClashProvidersAction;
}

namespace korvel::screens {
class EditorPage;
}

namespace korvel::screens::form {
class CustomIssueButton;
}

namespace korvel::screens::custom {

namespace detail {

// One proxy's row: its name ("-" without one) on a line, its type under it, the issues button
// when the list finds any and the selection box. A tap edits the proxy, or flips its selection
// while a selection exists.
class NodeItem final : public QWidget {
 public:
  struct Options {
    models::CustomProxy proxy;
    models::CustomIssues issues;
    bool selecting = false;
    bool selected = false;
    std::function<void()> onSelect;
    std::function<void()> onTap;
  };

  explicit NodeItem(Options options, QWidget* parent = nullptr);

  const models::CustomProxy& proxy() const { return _options.proxy; }
  brisel::SelectedDecorationListItem* item() const { return _item; }
  // Null without issues.
  form::CustomIssueButton* issueButton() const { return _issueButton; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  Options _options;
  brisel::SelectedDecorationListItem* _item;
  form::CustomIssueButton* _issueButton = nullptr;
};

}  // namespace detail

class CustomProxiesView final : public form::ListEditorPageBase {
 public:
  explicit CustomProxiesView(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~CustomProxiesView() override;

  const std::vector<models::CustomProxy>& proxies() const { return _proxies; }
  // The row shown at `shown`, while it is live.
  detail::NodeItem* rowAt(int shown) const;
  // What a back request does: a selection is cleared and the page stays; else it leaves.
  bool handleBack();

  // The quick edit's editor while it is open.
  EditorPage* quickEditor() const;

 protected:
  Loaded loadItems(container::WidgetWatcher& watcher) override;
  QString idAt(std::size_t index) const override;
  std::uint64_t versionAt(std::size_t index) const override { return _versions[index]; }
  std::string searchTextAt(std::size_t index) override;
  QWidget* buildRow(std::size_t index, const form::ListEditorRowState& state) override;
  void deleteIds(const std::vector<QString>& ids) override;
  void decorateBar(ScaffoldOptions& options, bool selecting) override;
  void showEvent(QShowEvent* event) override;

 private:
  // What a row shows: a row is built again only when this changes.
  struct Shown {
    models::CustomProxy proxy;
    models::CustomIssues issues;
    friend bool operator==(const Shown&, const Shown&) = default;
  };

  // Opens the editor on the proxy, or on a new one.
  QCoro::Task<> _handleAddOrUpdate(std::optional<models::CustomProxy> proxy);
  QCoro::Task<> _handleQuickEdit();
  // Asks (naming the custom profiles that use them), then deletes the selected proxies the
  // search shows; the hidden selected ones stay selected.
  QCoro::Task<> _deleteSelected();
  void _handleReorder(int from, int to);
  void seeProxies(const List<models::CustomProxy>& proxies);

  std::shared_ptr<providers::ClashProvidersAction> _providersAction;
  std::set<std::string> _seenNames;
  std::optional<std::vector<models::CustomProxy>> _initialProxies;
  std::optional<std::vector<models::CustomProxy>> _latestProxies;
  Subscription _proxiesListener;

  std::vector<models::CustomProxy> _proxies;
  std::vector<models::CustomIssues> _issues;
  std::vector<std::uint64_t> _versions;
  form::ListItemVersions<Shown> _itemVersions;
  // Search texts by proxy id, with the version they were made for.
  std::unordered_map<std::int64_t, std::pair<std::uint64_t, std::string>> _searchCache;
  QPointer<brisel::PopGuard> _guard;
  QPointer<QWidget> _quickEditor;
};

}  // namespace korvel::screens::custom
