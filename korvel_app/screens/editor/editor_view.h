#pragma once

// The editor page's body: the code editor over the page's document, a loading cover until the
// first document arrives, or the unavailable state when the native editor cannot be used.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "codeloom/text_selection.h"
#include "korvel_app/screens/editor/editor_language.h"
#include "platform/records/enums.h"

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::codeloom {
class CompletionSource;
class CodeLoom;
class CodeLoomController;
class CodeLoomDocument;
class FindController;
class UndoRedoController;
}  // namespace korvel::codeloom

namespace korvel::screens {

class FindPanel;

namespace detail {

// The completion source of a language and schema, or none; word completion still works
// without one.
std::shared_ptr<codeloom::CompletionSource> completionSourceFor(Language language, EditorSchema schema);

// The scroll bar's label: the line at the top of the view and the line count ("12 / 340").
QString scrollbarLineLabel(std::int64_t topLine, std::int64_t lineCount);

KORVEL_ENUM(EditorMenuAction, cut, copy, paste, selectAll)
// The context menu's entries, in order: Cut with a selection in an editable text, Copy with a
// selection, Paste when editable, Select all unless everything is selected already.
std::vector<EditorMenuAction> editorMenuActions(codeloom::TextSelection selection, std::int64_t documentLength,
                                               bool readOnly);

// Shows its child with the scroll behaviour around it, less dragging with the mouse: a kinetic
// scroller in the child's subtree that would start from a mouse press does not; touch drags, the
// wheel and the trackpad scroll as before.
class NoMouseDragScroll final : public QWidget {
 public:
  explicit NoMouseDragScroll(QWidget* child, QWidget* parent = nullptr);
  QWidget* child() const { return _child; }
  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _watch(QObject* object);

  QWidget* _child;
};

}  // namespace detail

// Whether the native editor's library is ready; asked before anything touches a rope. Its
// default answers whether the library's bindings are initialised; tests replace it.
extern std::function<bool()> editorNativeReady;

// What the page hands the view. The view keeps the document only to open it; the undo
// controller stays the page's.
struct EditorViewOptions {
  // None while the page is still loading.
  std::shared_ptr<codeloom::CodeLoomDocument> document;
  Language language = Language::text;
  EditorSchema schema = EditorSchema::config;
  bool readOnly = false;
  // The page's route has finished arriving: from then on, the loading cover shows until the
  // first document is attached.
  bool routeArrived = false;
  codeloom::UndoRedoController* undoController = nullptr;
  // Once, after the first document was attached.
  std::function<void()> onReady;
};

// Owns the editor controller and the find controller, both made with the first document and
// kept until the view ends. Whether the native editor is available is decided once, when the
// view is made.
class EditorView final : public QWidget {
 public:
  EditorView(container::ProviderContainer& container, EditorViewOptions options, QWidget* parent = nullptr);
  ~EditorView() override;

  // A page that changes what it passes gives the whole set again. Another document opens in
  // the existing controller after the current turn, and clears the undo history.
  void setOptions(EditorViewOptions options);
  const EditorViewOptions& options() const { return _options; }

  // Null until the first document arrives (and for good when unavailable).
  codeloom::CodeLoomController* controller() const { return _controller.get(); }
  codeloom::FindController* findController() const { return _findController.get(); }
  // Opens the find bar, with the replace row only when asked and editable; nothing without a
  // find controller.
  void showFind(bool replace);

  // "Bad state: " and the reason, while the editor is unavailable.
  std::optional<QString> error() const;
  bool showsLoading() const;
  // The editor component, once both controllers exist.
  codeloom::CodeLoom* codeLoom() const;
  // The find bar while it is shown.
  FindPanel* findPanel() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _attachDocument();
  void _syncBody();

  container::ProviderContainer& _container;
  EditorViewOptions _options;
  std::unique_ptr<codeloom::CodeLoomController> _controller;
  std::unique_ptr<codeloom::FindController> _findController;
  std::optional<QString> _errorMessage;
  std::shared_ptr<codeloom::CodeLoomDocument> _attached;
  struct Body;
  std::unique_ptr<Body> _body;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::screens
