#pragma once

// The "Added rules" page: the rules the user keeps outside any profile, which every applied
// profile puts ahead of its own. It lists, searches, adds, edits, reorders (while no search is
// entered), selects and deletes them, and adds rules from presets. New rules and presets go to
// the top. Each change is stored at once; the list's notifier schedules the new apply.

#include <QPointer>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/rule.h"
#include "korvel_app/screens/components/form/list_editor_page.h"

namespace brisel {
class PopGuard;
}

namespace korvel::screens::settings {

class AddedRulesView final : public form::ListEditorPageBase {
 public:
  explicit AddedRulesView(container::ProviderContainer& container, QWidget* parent = nullptr);
  ~AddedRulesView() override;

  const std::vector<models::Rule>& rules() const { return _rules; }
  const std::string& selectionKey() const { return *options().selectionKey; }
  // What a back request does: a selection is cleared and the page stays; else it leaves.
  bool handleBack();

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
  QCoro::Task<> _handleAddOrUpdate(std::optional<models::Rule> rule);
  void _handleQuickActions();
  void handleReorder(int from, int to);

  std::vector<models::Rule> _rules;
  std::vector<std::uint64_t> _versions;
  form::ListItemVersions<models::Rule> _itemVersions;
  QPointer<brisel::PopGuard> _guard;
};

}  // namespace korvel::screens::settings
