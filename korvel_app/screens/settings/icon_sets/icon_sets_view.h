#pragma once

// The icon sets: the list page (imports from a URL or a file, sync, options and delete from a
// row's menu, reordering in sort mode) and the preview page of one set, a searchable grid of
// its icons.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include <qcoro/qcorotask.h>

#include "korvel_app/common/search_query.h"
#include "korvel_app/models/resources.h"
#include "korvel_app/screens/components/form/list_editor_page.h"

namespace korvel::providers {
class IconSetsAction;
}

namespace korvel::screens {

class Picker;
class Scaffold;
class SliverIconGrid;

namespace detail {

using IconSetsPage = form::ListEditorPage<models::IconSet, std::int64_t>;

// One set's icons; its title is the set's name ("Icon sets" while none is found).
class IconSetPreviewView : public QWidget {
 public:
  IconSetPreviewView(container::ProviderContainer& container, std::int64_t id, QWidget* parent = nullptr);
  ~IconSetPreviewView() override;

  Scaffold* scaffold() const { return _scaffold; }
  SliverIconGrid* grid() const { return _grid; }
  // The tiles shown now, and whether the empty view stands in for them.
  std::size_t shownCount() const;
  bool showsEmpty() const;
  void handleSearch(const QString& text);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _refresh();
  const std::string& _labelOf(const models::IconSetIcon& icon);

  container::ProviderContainer& _container;
  std::int64_t _id;
  common::SearchQuery _query;
  std::unordered_map<std::string, std::string> _labels;
  Scaffold* _scaffold = nullptr;
  SliverIconGrid* _grid = nullptr;
  class Body;
  Body* _body = nullptr;
  container::WidgetWatcher* _watcher = nullptr;
};

}  // namespace detail

class IconSetsView : public QWidget {
 public:
  // Files are picked through `picker` (the application's when none).
  explicit IconSetsView(container::ProviderContainer& container, Picker* picker = nullptr, QWidget* parent = nullptr);
  ~IconSetsView() override;

  detail::IconSetsPage* page() const { return _page; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // What the menus run.
  void _handleImportFromUrl();
  void _handleImportFromFile();
  void _sync(const models::IconSet& set);
  void _showOptions(const models::IconSet& set);
  void _deleteSet(const models::IconSet& set);
  void _openPreview(std::int64_t id);
  QWidget* _buildRow(const models::IconSet& set);
  std::vector<brisel::PopupMenuItem> _menuOf(const models::IconSet& set);
  QCoro::Task<> _loadingRun(std::function<QCoro::Task<>()> task, std::optional<std::string> title);

  container::ProviderContainer& _container;
  Picker* _picker;
  std::shared_ptr<providers::IconSetsAction> _iconSetsAction;
  detail::IconSetsPage* _page = nullptr;
};

}  // namespace korvel::screens
