#include "korvel_app/screens/editor/editor_page.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <utility>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/navigation/back_layer.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/routes/route_arrivals.h"
#include "brisel_ui/text/input_decoration_theme.h"
#include "brisel_ui/text/text_field.h"
#include "codeloom/code_area.h"
#include "codeloom/controller.h"
#include "codeloom/document.h"
#include "codeloom/undo_redo.h"
#include "korvel_app/common/print.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/config.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/editor/editor_view.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"
#include "platform/records/enums.h"

namespace korvel::screens {

namespace {

struct EditorPageStyle {
  int titleMaxLength = 64;
};
const EditorPageStyle kEditorPage;

bool isCommand(const QKeyEvent* key, bool alt) {
  const Qt::KeyboardModifiers mods =
      key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  return mods == (alt ? (Qt::ControlModifier | Qt::AltModifier) : Qt::ControlModifier);
}

// The page's keys, wherever in the page the focus is. An application filter rather than the
// page's own key handler, so that a child that takes every key press still leaves these.
class EditorPageKeys final : public QObject {
 public:
  EditorPageKeys(QWidget* page, std::function<bool(QKeyEvent*)> handle)
      : QObject(page), _page(page), _handle(std::move(handle)) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !_page->isVisible() || (focus != _page && !_page->isAncestorOf(focus))) return false;
    return _handle(static_cast<QKeyEvent*>(event));
  }

 private:
  QWidget* _page;
  std::function<bool(QKeyEvent*)> _handle;
};

}  // namespace

EditorPage::EditorPage(container::ProviderContainer& container, Options options, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _options(std::move(options)),
      _readOnly(_options.readOnly.value_or(!_options.onSave)),
      _undoController(std::make_unique<codeloom::UndoRedoController>()) {
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  _undoListener = _undoController->addListener([this] { _syncBarState(); });

  _titleField = new brisel::TextField;
  _titleField->setDecoration(brisel::InputDecoration{
      .hintText = texts.unnamed(), .isCollapsed = true, .border = brisel::InputBorder(brisel::NoInputBorder{})});
  _titleField->setTextStyle(brisel::AppTextStyle::title3);
  _titleField->setInputLimit(kEditorPage.titleMaxLength);
  _titleField->setText(_options.title);
  _titleField->setReadOnly(!_options.titleEditable);
  _titleField->setOnChanged([this](const QString&) { _syncBarState(); });

  _editorView = new EditorView(_container, EditorViewOptions{.document = nullptr,
                                                             .language = _options.language,
                                                             .schema = _options.schema,
                                                             .readOnly = _readOnly,
                                                             .routeArrived = false,
                                                             .undoController = _undoController.get(),
                                                             .onReady = [this] { _handleReady(); }});
  _scaffold = new Scaffold(_editorView, ScaffoldOptions{.titleView = _titleField}, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_scaffold);
  setFocusPolicy(Qt::StrongFocus);

  new EditorPageKeys(this, [this](QKeyEvent* key) {
    if (key->key() == Qt::Key_S && isCommand(key, false)) {
      if (!key->isAutoRepeat()) _handleSave();
      return true;
    }
    if (key->key() == Qt::Key_F && (isCommand(key, false) || isCommand(key, true))) {
      // The editor's own table takes its find keys first.
      QWidget* focus = QApplication::focusWidget();
      QWidget* editor = _editorView->codeLoom();
      if (focus && editor && (focus == editor || editor->isAncestorOf(focus))) return false;
      _handleSearch(isCommand(key, true));
      return true;
    }
    return false;
  });

  _watcher = new container::WidgetWatcher(this, _container, [this] { _rebuild(); });
  _watcher->refreshNow();
  _startLoad();
}

EditorPage::~EditorPage() {
  *_alive = false;
  _arrivals.reset();
  _controllerListener = {};
  _undoListener = {};
  // The view uses the undo controller: it goes first.
  delete _scaffold;
  _scaffold = nullptr;
  _editorView = nullptr;
  _titleField = nullptr;
  _undoController.reset();
  if (_document) _document->dispose();
  if (_pendingDocument) _pendingDocument->dispose();
}

void EditorPage::setOptions(Options options) {
  const std::optional<QString> previous = _options.content;
  _options = std::move(options);
  if (!_options.loader && _options.content && _options.content != previous && editorNativeReady())
    async::detach(loadDocument(_contentLoader(*_options.content)));
}

QString EditorPage::titleText() const { return _titleField ? _titleField->text() : _options.title; }

codeloom::CodeLoomController* EditorPage::controller() const {
  return _editorView ? _editorView->controller() : nullptr;
}

bool EditorPage::isDirty() const {
  codeloom::CodeLoomController* editor = controller();
  if (!editor) return false;
  return editor->isModified() || titleText() != _options.title;
}

EditorBarState EditorPage::_computeBarState() const {
  codeloom::CodeLoomController* editor = controller();
  return {.canRedo = _undoController->canRedo(),
          .canUndo = _undoController->canUndo() || (editor && editor->composition().has_value()),
          .isDirty = isDirty()};
}

void EditorPage::_syncBarState() {
  if (!_scaffold) return;
  const EditorBarState next = _computeBarState();
  if (next == _barState) return;
  _barState = next;
  _rebuild();
}

void EditorPage::_startLoad() {
  if (!editorNativeReady()) return;
  if (_options.loader) {
    async::detach(loadDocument(_options.loader));
  } else if (_options.content) {
    async::detach(loadDocument(_contentLoader(*_options.content)));
  }
}

void EditorPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!hasFocus() && !isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
  if (!_guard) {
    if (QWidget* page = brisel::navigatorPageOf(this)) {
      _guard = new brisel::PopGuard(page, [self = QPointer<EditorPage>(this)](std::function<void(bool)> answer) {
        if (!self) return answer(true);
        self->_handlePop(std::move(answer));
      });
    }
  }
  if (_dependenciesSeen) return;
  _dependenciesSeen = true;
  _arrivals = std::make_unique<brisel::RouteArrivals>(this, [this] { _becomeReady(); });
}

void EditorPage::_becomeReady() {
  if (!*_alive || _routeArrived) return;
  _routeArrived = true;
  if (_closePending) {
    _closeSelf();
    return;
  }
  if (_pendingDocument) {
    _showDocument(std::exchange(_pendingDocument, nullptr));
  } else {
    _rebuild();
  }
}

void EditorPage::_rebuild() {
  if (!_scaffold) return;
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  const models::AppSettingProps settings = _watcher->watch(providers::appSettingProvider);
  ScaffoldOptions options = _scaffold->options();
  QPointer<EditorPage> self(this);

  brisel::IconButtonData search{.glyph = brisel::glyphs::search(), .tooltip = texts.search()};
  if (_document) {
    if (!_searchAction) _searchAction = std::make_shared<const std::function<void()>>([self] {
      if (self) self->_handleSearch();
    });
    search.onPressed = _searchAction;
  }
  options.actions = {search};

  auto setSettings = [self](std::function<void(models::AppSettingProps&)> change) {
    if (!self) return;
    self->_container.read(providers::appSettingProvider.notifier())->updateState([&](models::AppSettingProps next) {
      change(next);
      return next;
    });
  };
  std::vector<brisel::PopupMenuItem> sizes;
  for (const models::EditorFontSize size :
       {models::EditorFontSize::standard, models::EditorFontSize::large, models::EditorFontSize::extraLarge}) {
    const QString label = size == models::EditorFontSize::standard ? texts.standard()
                          : size == models::EditorFontSize::large  ? texts.large()
                                                                   : texts.extraLarge();
    sizes.push_back({.label = label,
                     .onTap = [setSettings, size] { setSettings([size](models::AppSettingProps& s) { s.editorFontSize = size; }); },
                     .checked = settings.editorFontSize == size});
  }
  const bool wrap = settings.editorLineWrap;
  options.menuItems = {
      {.label = texts.undo(),
       .onTap = _barState.canUndo ? std::function<void()>([self] {
         if (self) self->_undoController->undo();
       })
                                  : std::function<void()>()},
      {.label = texts.redo(),
       .onTap = _barState.canRedo ? std::function<void()>([self] {
         if (self) self->_undoController->redo();
       })
                                  : std::function<void()>()},
      {.label = texts.fontSize(), .children = std::move(sizes)},
      {.label = texts.lineWrap(),
       .onTap = [setSettings, wrap] { setSettings([wrap](models::AppSettingProps& s) { s.editorLineWrap = !wrap; }); },
       .checked = wrap},
  };
  for (const MenuAction& action : _options.menuActions) {
    brisel::PopupMenuItem item{.label = action.label};
    if (_document) {
      item.onTap = [self, tap = action.onTap] {
        if (self && tap) tap(self, self->_content());
      };
    }
    options.menuItems.push_back(std::move(item));
  }

  if (_options.onSave) {
    brisel::IconButtonData save{.glyph = brisel::glyphs::check(), .tooltip = texts.save()};
    if (_barState.isDirty && !_saving) {
      if (!_saveAction) _saveAction = std::make_shared<const std::function<void()>>([self] {
        if (self) self->_handleSave();
      });
      save.onPressed = _saveAction;
    }
    options.confirmation = save;
  } else {
    options.confirmation.reset();
  }
  _scaffold->setOptions(std::move(options));

  EditorViewOptions view = _editorView->options();
  if (view.document != _document || view.routeArrived != _routeArrived) {
    view.document = _document;
    view.routeArrived = _routeArrived;
    _editorView->setOptions(std::move(view));
  }
  // While a save runs the editor takes no pointer input.
  _editorView->setAttribute(Qt::WA_TransparentForMouseEvents, _saving);
}

void EditorPage::_handleReady() {
  codeloom::CodeLoomController* editor = controller();
  if (!editor) return;
  _controllerListener = editor->addListener([this] { _syncBarState(); });
  _syncBarState();
  if (_options.edit) async::detach(applyEdit(editor, _options.edit));
}

void EditorPage::_commitComposition() {
  if (codeloom::CodeLoomController* editor = controller(); editor && editor->composition()) editor->commitComposition();
}

void EditorPage::_handleSave() {
  if (!_options.onSave || _readOnly || _saving) return;
  _commitComposition();
  if (!isDirty()) return;
  _popRoutesAbove();
  QCoro::Task<> task = _options.onSave(this, titleText(), _content());
  const bool running = !task.isReady();
  if (running) {
    _saving = true;
    _rebuild();
  }
  async::detach(_runSave(QPointer<EditorPage>(this), std::move(task), running));
}

QCoro::Task<> EditorPage::_runSave(QPointer<EditorPage> self, QCoro::Task<> task, bool running) {
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    // Telling the user is the opener's affair; the log keeps it.
    common::commonPrint().log(std::string("Editor save failed: ") + e.what(), models::LogLevel::warning);
  } catch (...) {
    common::commonPrint().log("Editor save failed", models::LogLevel::warning);
  }
  if (!self || !running) co_return;
  self->_saving = false;
  self->_rebuild();
}

void EditorPage::_handleSearch(bool replace) {
  if (!_editorView->findController()) return;
  _editorView->showFind(replace && !_readOnly);
}

void EditorPage::_handlePop(std::function<void(bool)> answer) {
  _commitComposition();
  if (_options.onPop && isDirty()) {
    async::detach(_askPop(QPointer<EditorPage>(this), std::move(answer)));
    return;
  }
  answer(true);
}

QCoro::Task<> EditorPage::_askPop(QPointer<EditorPage> self, std::function<void(bool)> answer) {
  bool leave = false;
  try {
    QCoro::Task<bool> asking = self->_options.onPop(self, self->titleText(), self->_content());
    leave = co_await std::move(asking);
  } catch (...) {
    // A leave handler that fails keeps the page and its text.
    if (self) providers::globalState().reportFailure(std::current_exception(), std::nullopt, true);
    leave = false;
  }
  answer(leave && self);
}

void EditorPage::_popRoutesAbove() {
  QWidget* window = this->window();
  for (brisel::AnchoredPopup* popup : brisel::childrenOfType<brisel::AnchoredPopup>(window))
    if (!popup->isClosing()) popup->dismiss();
  for (brisel::AlertRoute* alert : brisel::childrenOfType<brisel::AlertRoute>(window))
    if (!alert->isClosing()) alert->close();
  QWidget* page = brisel::navigatorPageOf(this);
  brisel::Navigator* navigator = brisel::Navigator::of(this);
  while (navigator && page && navigator->currentPage() != page && navigator->pop()) {
  }
}

void EditorPage::_closeSelf() {
  QWidget* page = brisel::navigatorPageOf(this);
  brisel::Navigator* navigator = brisel::Navigator::of(this);
  // A load that ended before the page was placed closes it once its route has arrived.
  if (!navigator || !page || !_routeArrived) {
    _closePending = true;
    return;
  }
  // Once no route moves: the page has come in and nothing else is on its way.
  navigator->whenSettled([navigator = QPointer<brisel::Navigator>(navigator), page = QPointer<QWidget>(page)] {
    if (navigator && page && navigator->currentPage() == page) navigator->pop();
  });
}

}  // namespace korvel::screens
