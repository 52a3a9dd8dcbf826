#include "korvel_app/screens/editor/editor_view.h"

#include "codeloom/code_area.h"
#include "codeloom/controller.h"
#include "codeloom/document.h"
#include "codeloom/find_controller.h"
#include "tarn_api/tarn_lib.h"

namespace korvel::screens {

std::function<bool()> editorNativeReady = [] { return tarn::TarnLib::instance().isInitialised(); };

struct EditorView::Body {};

EditorView::EditorView(container::ProviderContainer& container, EditorViewOptions options, QWidget* parent)
    : QWidget(parent), _container(container), _options(std::move(options)) {
  if (!editorNativeReady()) _errorMessage = QStringLiteral("TarnLib is not initialized");
}

EditorView::~EditorView() {
  *_alive = false;
  if (_findController) _findController->dispose();
  _findController.reset();
  _controller.reset();
}

void EditorView::setOptions(EditorViewOptions options) { _options = std::move(options); }

void EditorView::showFind(bool replace) {
  if (_findController) _findController->show(replace && !_options.readOnly);
}

std::optional<QString> EditorView::error() const {
  if (!_errorMessage) return std::nullopt;
  return QStringLiteral("Bad state: ") + *_errorMessage;
}

bool EditorView::showsLoading() const { return _options.routeArrived && !_errorMessage && !_controller; }

codeloom::CodeLoom* EditorView::codeLoom() const { return nullptr; }

FindPanel* EditorView::findPanel() const { return nullptr; }

void EditorView::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }

void EditorView::_attachDocument() {}

void EditorView::_syncBody() {}

}  // namespace korvel::screens
