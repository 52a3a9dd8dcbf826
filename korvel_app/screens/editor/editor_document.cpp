// How the editor page brings documents in: loads ordered by their generation, a document
// held until the page's route has arrived, the opener's change applied once the editor
// exists, and every document that does not end up shown released at once.

#include <QFileInfo>

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "codeloom/controller.h"
#include "codeloom/document.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/editor/editor_page.h"
#include "korvel_app/screens/editor/editor_view.h"
#include "tarn_api/rope_bridge.h"

namespace korvel::screens {

namespace {

// The edited text of a page, read only when a handler asks. The controller is looked up at
// each read, so a handle kept past the page fails instead of reaching a freed editor.
class EditedContent final : public EditorContent {
 public:
  explicit EditedContent(QPointer<EditorPage> page) : _page(std::move(page)) {}

  QCoro::Task<QString> readText() override {
    QCoro::Task<QString> reading = editor().readText();
    co_return co_await std::move(reading);
  }
  QCoro::Task<QByteArray> readBytes() override {
    QCoro::Task<QByteArray> reading = editor().toBytes();
    co_return co_await std::move(reading);
  }

 private:
  codeloom::CodeLoomController& editor() const {
    codeloom::CodeLoomController* controller = _page ? _page->controller() : nullptr;
    if (!controller) throw std::runtime_error("The editor holds no document");
    return *controller;
  }

  QPointer<EditorPage> _page;
};

void release(const EditorPage::Document& document) {
  if (document) document->dispose();
}

QCoro::Task<EditorPage::Document> documentOf(QString text) {
  std::unique_ptr<codeloom::CodeLoomDocument> document = co_await codeloom::CodeLoomDocument::load(std::move(text));
  co_return EditorPage::Document(std::move(document));
}

// A failure once the page has gone is nobody's business: it yields nothing.
QCoro::Task<EditorPage::Document> runLoader(EditorPage::Loader loader, QPointer<EditorPage> page) {
  try {
    QCoro::Task<EditorPage::Document> loading = loader();
    co_return co_await std::move(loading);
  } catch (...) {
    if (!page) co_return EditorPage::Document();
    throw;
  }
}

}  // namespace

QCoro::Task<EditorPage::Document> loadDocumentOrDefault(QString path, QString ifMissing) {
  if (!QFileInfo::exists(path)) {
    auto loading = documentOf(std::move(ifMissing));
    co_return co_await std::move(loading);
  }
  std::unique_ptr<codeloom::Rope> rope;
  try {
    auto opening = codeloom::Rope::openFile(path);
    rope = co_await std::move(opening);
  } catch (const tarn::EditorOpenError& e) {
    switch (e.kind()) {
      case tarn::EditorOpenErrorKind::notUtf8: throw codeloom::FormatError{e.message()};
      case tarn::EditorOpenErrorKind::notFound:
        throw std::filesystem::filesystem_error(e.message(), path.toStdString(),
                                                std::make_error_code(std::errc::no_such_file_or_directory));
      case tarn::EditorOpenErrorKind::unreadable:
        break;
    }
    throw std::filesystem::filesystem_error(e.message(), path.toStdString(), std::make_error_code(std::errc::io_error));
  }
  co_return std::make_shared<codeloom::CodeLoomDocument>(std::move(rope), std::nullopt);
}

EditorPage::Loader EditorPage::_contentLoader(QString text) {
  return [text = std::move(text)] { return documentOf(text); };
}

EditorContentPtr EditorPage::_content() { return std::make_shared<EditedContent>(QPointer<EditorPage>(this)); }

QCoro::Task<> EditorPage::loadDocument(Loader loader) {
  const std::int64_t generation = ++_loadSequence;
  QPointer<EditorPage> self(this);
  // Named, not a temporary of the co_await expression: GCC destroys such a capture twice.
  QCoro::Task<std::optional<Document>> running = providers::globalState().safeRun<Document>(
      [loader = std::move(loader), self] { return runLoader(loader, self); }, {.silence = false});
  std::optional<Document> loaded = co_await std::move(running);
  Document document = loaded ? std::move(*loaded) : nullptr;
  if (!self || self->_loadSequence != generation) {
    release(document);
    co_return;
  }
  if (!document) {
    self->_closeSelf();
    co_return;
  }
  if (self->_routeArrived) {
    self->_showDocument(std::move(document));
  } else {
    release(self->_pendingDocument);
    self->_pendingDocument = std::move(document);
  }
}

void EditorPage::_showDocument(Document document) {
  Document shown = std::exchange(_document, std::move(document));
  _barState = _computeBarState();
  _rebuild();
  release(shown);
}

QCoro::Task<> EditorPage::applyEdit(codeloom::CodeLoomController* controller, Edit edit) {
  QPointer<EditorPage> self(this);
  auto current = [&] { return self && self->controller() == controller; };
  std::unique_ptr<codeloom::CodeLoomDocument> next;
  try {
    QCoro::Task<QString> reading = controller->readText();
    const QString text = co_await std::move(reading);
    if (!current()) co_return;
    QCoro::Task<std::unique_ptr<codeloom::CodeLoomDocument>> loading = codeloom::CodeLoomDocument::load(edit(text));
    next = co_await std::move(loading);
    if (current()) controller->replaceDocument(*next);
  } catch (...) {
    // The document stays as it was; the user hears why the change was not made.
    if (self) providers::globalState().reportFailure(std::current_exception(), std::nullopt, true);
  }
  if (next) next->dispose();
}

}  // namespace korvel::screens
