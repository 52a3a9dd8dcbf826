#pragma once

// The page of the application's own rule providers: named rule sets, remote (fetched from a
// URL) or local (written in the editor or imported from a file), that custom profiles use.
// It creates, imports (one URL, many at once, or a file), edits, previews, syncs, renames,
// reorders and deletes them; every store goes through the rule providers action, under the
// page's busy mark, and a failure is shown under the provider's name.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/profile.h"
#include "korvel_app/screens/components/form/list_editor_page.h"

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::providers {
class ClashProvidersAction;
}

namespace korvel::screens {

class EditorContent;
class LastUpdateTimeText;
class Picker;

namespace detail {

// When a provider's file was last written, in the compact relative form; empty while the
// file is missing. Read again whenever a store, sync or import of the page ends.
class RuleSetUpdateTime final : public QWidget {
 public:
  RuleSetUpdateTime(container::ProviderContainer& container, models::ClashProvider provider, QWidget* parent = nullptr);

  const std::optional<QDateTime>& fileTime() const { return _fileTime; }
  QString text() const;

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _readFileInfo();
  void _rebuild();

  container::ProviderContainer& _container;
  models::ClashProvider _provider;
  std::optional<QDateTime> _fileTime;
  bool _wasBusy = false;
  LastUpdateTimeText* _text = nullptr;
  container::WidgetWatcher* _watcher;
};

}  // namespace detail

class ClashProvidersView final : public QWidget {
 public:
  using ListPage = form::ListEditorPage<models::ClashProvider, std::int64_t>;

  // `picker`: where file imports pick their file; the process's picker when null.
  explicit ClashProvidersView(container::ProviderContainer& container, Picker* picker = nullptr,
                              QWidget* parent = nullptr);
  ~ClashProvidersView() override;

  ListPage* listPage() const { return _page; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _buildRow(const models::ClashProvider& provider);
  std::vector<brisel::PopupMenuItem> _menuItems(const models::ClashProvider& provider);

  void _handleToEditor(std::optional<models::ClashProvider> provider);
  void _handleImportFromUrl();
  void _handleImportFromFile();
  void _handlePreview(const models::ClashProvider& provider);
  void _handleDelete(const models::ClashProvider& provider);
  void _handleOptions(const models::ClashProvider& provider);
  // Stores through the action under the page's busy mark; true when it was stored. A failure
  // has been shown under the provider's label.
  QCoro::Task<bool> _storeProvider(models::ClashProvider provider, std::optional<QByteArray> content = std::nullopt,
                                   std::optional<models::ClashProvider> previous = std::nullopt,
                                   bool refresh = false);
  // The editor's save: asks for a name when the title is empty, refuses a taken one, stores
  // and closes the editor page once stored.
  QCoro::Task<bool> _saveFromEditor(QWidget* page, std::optional<models::ClashProvider> edited, QString title,
                                    std::shared_ptr<EditorContent> content);
  QCoro::Task<> _deleteProvider(models::ClashProvider provider);
  QCoro::Task<> _importFromUrl();
  QCoro::Task<> _importFromFile();

  // The labels of the listed providers but `except`; empty while the list loads.
  std::set<std::string> _providerNames(const std::optional<models::ClashProvider>& except = std::nullopt) const;
  std::optional<QString> _validateName(const QString& text, const std::optional<models::ClashProvider>& except,
                                       bool optional = false) const;
  std::string _uniqueName(const std::string& base, const std::optional<std::set<std::string>>& taken = std::nullopt) const;
  std::string _dataDir() const;

  container::ProviderContainer& _container;
  Picker* _picker;
  std::shared_ptr<providers::ClashProvidersAction> _providersAction;
  ListPage* _page;
};

// The base name of an import: the URL's last non-empty path segment (empty for text that is no
// URL) without its extension.
std::string providerBaseNameOfUrl(const std::string& url);

// The "Options" flow of a stored provider: its form in a sheet and, when it returns an edited
// record, the store under the page's busy mark.
QCoro::Task<> showProviderOptions(QWidget* context, container::ProviderContainer& container,
                                  models::ClashProvider provider);

}  // namespace korvel::screens
