#pragma once

// The application's one full-screen text editor. An opener gives a title, the text or a way to
// load it, the language, the completion schema and optional save and leave handlers; the page
// holds the title field, the undo history, the loaded document and the bar (search, save,
// overflow menu). It never writes anything itself: saving and whether to leave with unsaved
// changes belong to the opener's handlers.

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/screens/editor/editor_language.h"
#include "platform/base/subscription.h"

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::codeloom {
class CodeLoomController;
class CodeLoomDocument;
class UndoRedoController;
}  // namespace korvel::codeloom

namespace brisel {
class PopGuard;
class RouteArrivals;
class TextField;
}  // namespace brisel

namespace korvel::screens {

class EditorView;
class Scaffold;

// The edited text as the handlers read it, only when they need it: a large document is not
// copied for a save that does not happen. Reading after the page has gone fails with
// std::runtime_error.
class EditorContent {
 public:
  virtual ~EditorContent() = default;
  virtual QCoro::Task<QString> readText() = 0;
  virtual QCoro::Task<QByteArray> readBytes() = 0;
};
using EditorContentPtr = std::shared_ptr<EditorContent>;

// The three flags the bar follows.
struct EditorBarState {
  bool canRedo = false;
  bool canUndo = false;
  bool isDirty = false;
  friend bool operator==(const EditorBarState&, const EditorBarState&) = default;
};

class EditorPage final : public QWidget {
 public:
  using Document = std::shared_ptr<codeloom::CodeLoomDocument>;
  // Produces the document; none closes the page.
  using Loader = std::function<QCoro::Task<Document>()>;
  using Edit = std::function<QString(const QString&)>;
  // `context` is the page. A task that has not completed when the call returns marks the page
  // as saving until it does.
  using Save = std::function<QCoro::Task<>(QWidget* context, QString title, EditorContentPtr content)>;
  // True lets the page close.
  using Pop = std::function<QCoro::Task<bool>(QWidget* context, QString title, EditorContentPtr content)>;
  // An entry of the overflow menu after the editor's own, offered once a document is shown;
  // `context` is the page.
  struct MenuAction {
    QString label;
    std::function<void(QWidget* context, EditorContentPtr content)> onTap;
  };

  struct Options {
    QString title;
    // Used when there is no loader.
    std::optional<QString> content;
    Loader loader;
    Language language = Language::yaml;
    bool titleEditable = false;
    // Applied once when the editor is ready, as one undoable change.
    Edit edit;
    // Without it there is no save action.
    Save onSave;
    // Asked before leaving with unsaved changes.
    Pop onPop;
    // None: read-only exactly when there is no onSave.
    std::optional<bool> readOnly;
    EditorSchema schema = EditorSchema::config;
    std::vector<MenuAction> menuActions;
  };

  EditorPage(container::ProviderContainer& container, Options options, QWidget* parent = nullptr);
  ~EditorPage() override;

  // The opener built the page again: a new `content` (without a loader) is loaded.
  void setOptions(Options options);
  const Options& options() const { return _options; }

  bool readOnly() const { return _readOnly; }
  bool isDirty() const;
  bool isSaving() const { return _saving; }
  bool routeArrived() const { return _routeArrived; }
  const EditorBarState& barState() const { return _barState; }
  QString titleText() const;
  const Document& document() const { return _document; }
  const Document& pendingDocument() const { return _pendingDocument; }
  codeloom::UndoRedoController& undoController() const { return *_undoController; }
  brisel::TextField* titleField() const { return _titleField; }
  EditorView* editorView() const { return _editorView; }
  Scaffold* scaffold() const { return _scaffold; }
  // The editor's controller once the first document is attached.
  codeloom::CodeLoomController* controller() const;

  // Runs `loader` and places its document; only the latest load started may show one. Never
  // fails: a failing loader is reported and closes the page.
  QCoro::Task<> loadDocument(Loader loader);
  // Runs `edit` on the controller's text and takes the result as one undoable change, unless
  // the editor has meanwhile another controller. A failing edit is reported; the document
  // stays as it was.
  QCoro::Task<> applyEdit(codeloom::CodeLoomController* controller, Edit edit);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  class Content;

  void _startLoad();
  void _becomeReady();
  void _showDocument(Document document);
  void _closeSelf();
  void _handleReady();
  void _handleSave();
  void _handleSearch(bool replace = false);
  void _handlePop(std::function<void(bool)> answer);
  void _syncBarState();
  EditorBarState _computeBarState() const;
  void _commitComposition();
  void _popRoutesAbove();
  void _rebuild();
  EditorContentPtr _content();
  static QCoro::Task<> _runSave(QPointer<EditorPage> self, QCoro::Task<> task, bool running);
  // A loader that makes the document of `text`.
  static Loader _contentLoader(QString text);
  static QCoro::Task<> _askPop(QPointer<EditorPage> self, std::function<void(bool)> answer);

  container::ProviderContainer& _container;
  Options _options;
  bool _readOnly;
  std::unique_ptr<codeloom::UndoRedoController> _undoController;
  brisel::TextField* _titleField = nullptr;
  Scaffold* _scaffold = nullptr;
  EditorView* _editorView = nullptr;
  container::WidgetWatcher* _watcher = nullptr;
  Document _document;
  Document _pendingDocument;
  std::int64_t _loadSequence = 0;
  bool _saving = false;
  EditorBarState _barState;
  bool _dependenciesSeen = false;
  bool _routeArrived = false;
  bool _closePending = false;
  std::unique_ptr<brisel::RouteArrivals> _arrivals;
  QPointer<brisel::PopGuard> _guard;
  std::shared_ptr<const std::function<void()>> _searchAction;
  std::shared_ptr<const std::function<void()>> _saveAction;
  Subscription _undoListener;
  Subscription _controllerListener;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The document of the file at `path`, opened by the editor library without reading it into
// the page; a file that does not exist gives a document of `ifMissing`. A file that is not
// UTF-8 fails with codeloom::FormatError, one that cannot be read with
// std::filesystem::filesystem_error.
QCoro::Task<EditorPage::Document> loadDocumentOrDefault(QString path, QString ifMissing = {});

// Pushes `page` over the window's navigator around `context` (past the navigators of sheets)
// as a card route on the mobile layout and a fade route elsewhere; null when there is none.
EditorPage* pushEditorPage(QWidget* context, container::ProviderContainer& container, EditorPage::Options page);

}  // namespace korvel::screens
