#pragma once

// The scripts page: the override scripts with their source (written here or downloaded), the
// editor for each, imports from a file or a URL, synchronisation of remote scripts and
// deletion. The work on the data is the scripts action's; the page asks and shows.

#include <QString>
#include <QWidget>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/resources.h"
#include "korvel_app/screens/components/form/list_editor_page.h"

namespace korvel::providers {
class ScriptsAction;
}

namespace korvel::screens {

class EditorPage;

class ScriptsView final : public QWidget {
 public:
  using Page = form::ListEditorPage<models::Script, std::int64_t>;

  explicit ScriptsView(container::ProviderContainer& container, QWidget* parent = nullptr);

  Page* page() const { return _page; }

  // Opens the editor on `script`, or on the template for a new one.
  EditorPage* handleToEditor(std::optional<models::Script> script);
  QCoro::Task<> handleImportFromFile();
  QCoro::Task<> handleImportFromUrl();
  // Stores a new script of `text`, labelled after `nameBase`; remote when `url` is given.
  QCoro::Task<> storeImported(std::string nameBase, std::string text, std::optional<std::string> url);
  // Saving from the editor: true when stored (the editor may close).
  QCoro::Task<bool> saveFromEditor(QWidget* editor, QString title, QString text, std::optional<models::Script> script);
  QCoro::Task<> handleSync(models::Script script);
  QCoro::Task<> handleChangeUrl(models::Script script);
  QCoro::Task<> handleDelete(models::Script script);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  List<models::Script> scripts() const;
  std::vector<brisel::PopupMenuItem> menuOf(const models::Script& script);

  container::ProviderContainer& _container;
  std::shared_ptr<providers::ScriptsAction> _scriptsAction;
  Page* _page;
};

}  // namespace korvel::screens
