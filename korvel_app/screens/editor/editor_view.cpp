#include "korvel_app/screens/editor/editor_view.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QChildEvent>
#include <QGuiApplication>
#include <QTimer>

#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/lists/floating_scrollbar.h"
#include "brisel_ui/motion/fade_boxes.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/overlays/popup_layout.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/status/null_status.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/theme/theme.h"
#include "codeloom/code_area.h"
#include "codeloom/completion.h"
#include "codeloom/controller.h"
#include "codeloom/document.h"
#include "codeloom/editor_theme.h"
#include "codeloom/find_controller.h"
#include "codeloom/syntax_highlighter.h"
#include "codeloom/undo_redo.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/enum_constants.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/editor/completion_popup.h"
#include "korvel_app/screens/editor/config_completion.h"
#include "korvel_app/screens/editor/find_panel.h"
#include "korvel_app/screens/editor/script_completion.h"
#include "platform/container/widget_watcher.h"
#include "tarn_api/tarn_lib.h"

namespace korvel::screens {

std::function<bool()> editorNativeReady = [] { return tarn::TarnLib::instance().isInitialised(); };

namespace detail {

std::shared_ptr<codeloom::CompletionSource> completionSourceFor(Language language, EditorSchema schema) {
  if (language == Language::yaml) return std::make_shared<ClashCompletionSource>(yamlSchema(schema));
  if (language == Language::javaScript) return std::make_shared<ScriptCompletionSource>();
  return nullptr;
}

QString scrollbarLineLabel(std::int64_t topLine, std::int64_t lineCount) {
  return QStringLiteral("%1 / %2").arg(topLine).arg(lineCount);
}

std::vector<EditorMenuAction> editorMenuActions(codeloom::TextSelection selection, std::int64_t documentLength,
                                               bool readOnly) {
  std::vector<EditorMenuAction> actions;
  const bool selected = !selection.isCollapsed();
  if (selected && !readOnly) actions.push_back(EditorMenuAction::cut);
  if (selected) actions.push_back(EditorMenuAction::copy);
  if (!readOnly) actions.push_back(EditorMenuAction::paste);
  if (!(selection.start() == 0 && selection.end() == documentLength)) actions.push_back(EditorMenuAction::selectAll);
  return actions;
}

NoMouseDragScroll::NoMouseDragScroll(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
  _child->setParent(this);
  _watch(_child);
}

void NoMouseDragScroll::_watch(QObject* object) {
  if (!object->isWidgetType()) return;
  object->installEventFilter(this);
  for (QObject* child : object->children()) _watch(child);
}

bool NoMouseDragScroll::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded: _watch(static_cast<QChildEvent*>(event)->child()); break;
    case QEvent::ScrollPrepare:
      // A scroller asks whether to start: not under a held mouse button.
      if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        event->ignore();
        return true;
      }
      break;
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

QSize NoMouseDragScroll::sizeHint() const { return _child->sizeHint(); }

void NoMouseDragScroll::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _child->setGeometry(rect());
}

}  // namespace detail

namespace {

using codeloom::CodeLoom;
using codeloom::CodeLoomContextMenuRequest;
using codeloom::CodeLoomController;
using codeloom::FindController;
using codeloom::TextSelection;

struct EditorBodyStyle {
  double findOpenTopPadding = 8;
  double rightPadding = 16;
  double gutterFontSize = 12;
  double darkSelectionOpacity = 0.35;
  double lightSelectionOpacity = 0.2;
};
constexpr EditorBodyStyle kEditorBody;

const QString kCodeFontFamily = QStringLiteral("JetBrainsMono");
const QString kEmojiFontFamily = QStringLiteral("Twemoji");

// The cover over the body while the first document loads: the page's surface with an
// activity indicator in its middle.
class EditorLoadingCover final : public QWidget {
 public:
  EditorLoadingCover() : _indicator(new brisel::ActivityIndicator(this)) {
    _watcher = new brisel::ScopeWatcher(this, [this] { update(); });
    _watcher->refreshNow();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), brisel::Theme::colorSchemeOf(*_watcher).surface.toQColor());
  }
  void resizeEvent(QResizeEvent*) override {
    const QSize size = _indicator->sizeHint();
    _indicator->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
  }

 private:
  brisel::ActivityIndicator* _indicator;
  brisel::ScopeWatcher* _watcher;
};

// A context menu while it is open: what it was opened for, and what closes it.
struct EditorMenuSession {
  QPointer<brisel::AnchoredPopup> popup;
  CodeLoomContextMenuRequest request;
  TextSelection selection;
  std::int64_t version = 0;
  std::optional<codeloom::ImeComposition> composition;
  bool hadFocus = false;
  bool selectingAll = false;
  Subscription controllerListener;
  QMetaObject::Connection focusListener;

  ~EditorMenuSession() { QObject::disconnect(focusListener); }
};

// The code editor as the application shows it: its theme, fonts, insets, find bar, floating
// scrollbar with the line label, and context menu around one CodeLoom.
class CodeEditor final : public QWidget {
 public:
  struct Config {
    codeloom::UndoRedoController* undoController = nullptr;
    bool readOnly = false;
    Language language = Language::text;
    EditorSchema schema = EditorSchema::config;
  };

  CodeEditor(container::ProviderContainer& container, CodeLoomController& controller, FindController& find,
             Config config, QWidget* parent)
      : QWidget(parent), _controller(controller), _find(find), _config(config) {
    _findActive = _find.active();
    _findListener = _find.addListener([this] { _handleFindChanged(); });
    _scopes = new brisel::ScopeWatcher(this, [this] { _readScopes(); });
    _providers = new container::WidgetWatcher(this, container, [this] { _readSettings(); });
    _scopes->refreshNow();
    _providers->refreshNow();
    _loom = new CodeLoom(_options());
    _loom->field()->setHighlighterFactory(codeloom::grammarHighlighterFactory());
    _scroll = new detail::NoMouseDragScroll(_loom);
    // The kit's bar over CodeLoom's own vertical one, which stays its model.
    _scrollbar = new brisel::FloatingScrollbar(
        _scroll, _loom->verticalScrollBar(),
        [this](double) -> std::optional<QString> {
          return detail::scrollbarLineLabel(_loom->topLineNumber().value(), _controller.lineCount());
        },
        false, this);
    // The text's scroll area lies below the find bar while it is open: so does the track.
    _scrollArea = _loom->field()->parentWidget();
    _scrollArea->installEventFilter(this);
    _controller.onClipboardWriteFailed = [self = QPointer<CodeEditor>(this)] {
      if (!self) return;
      brisel::showBanner(l10n::currentAppLocalizations().clipboardWriteFailed(), brisel::BannerLevel::error);
    };
    _applied = true;
    _apply();
  }

  ~CodeEditor() override {
    _menu.reset();
    _findListener.cancel();
    _controller.onClipboardWriteFailed = nullptr;
    _scrollArea->removeEventFilter(this);
    _scrollArea = nullptr;
    // The view lets go of the controllers before they go.
    delete _scrollbar;
  }

  void configure(Config config) {
    const bool languageChanged = config.language != _config.language;
    _config = config;
    // JSON keywords take another style.
    if (languageChanged) _scopes->refreshNow();
    _apply();
  }

  CodeLoom* codeLoom() const { return _loom; }
  brisel::AnchoredPopup* contextMenu() const { return _menu ? _menu->popup.data() : nullptr; }

 protected:
  void resizeEvent(QResizeEvent*) override { _scrollbar->setGeometry(rect()); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _scrollArea && event->type() == QEvent::Move) _syncTrack();
    return QWidget::eventFilter(watched, event);
  }

 private:
  // The colour scheme, the insets and the kit's text styles.
  void _readScopes() {
    const brisel::ThemeData& theme = brisel::Theme::of(*_scopes);
    const brisel::ColorScheme& scheme = theme.colorScheme();
    const bool dark = theme.brightness() == brisel::Brightness::dark;
    _themeMap = codeloom::editorThemeMap(dark, _config.language == Language::json, scheme.onSurface.toQColor(),
                                         scheme.surface.toQColor());
    _selectionStyle.cursorColor = scheme.primary.toQColor();
    _selectionStyle.selectionColor =
        scheme.primary.withOpacity(dark ? kEditorBody.darkSelectionOpacity : kEditorBody.lightSelectionOpacity).toQColor();
    const brisel::TextStyle footnote = brisel::resolveAppTextStyle(brisel::AppTextStyle::footnote, theme);
    _footnoteFamily = footnote.fontFamily;
    _footnoteFallback = footnote.fontFamilyFallback;
    _headerExtent = headerExtentOf(*_scopes);
    _headerFadeReach = headerFadeReachOf(*_scopes);
    _floatingBar = brisel::FloatingBarScope::of(*_scopes);
    if (_scrollArea) _syncTrack();
    _bottomInset = bottomInsetOf(*_scopes);
    _apply();
  }

  void _readSettings() {
    const models::AppSettingProps settings = _providers->watch(providers::appSettingProvider);
    _fontSize = models::editorFontPointSize(settings.editorFontSize);
    _lineWrap = settings.editorLineWrap;
    _apply();
  }

  void _handleFindChanged() {
    if (_find.active() == _findActive) return;
    _findActive = _find.active();
    _apply();
  }

  codeloom::CodeLoomOptions _options() {
    codeloom::CodeLoomOptions options;
    options.controller = &_controller;
    options.findController = &_find;
    options.undoController = _config.undoController;
    options.scrollController = &_verticalController;
    options.syntaxTheme = _themeMap;
    options.language = grammarModeOf(_config.language);
    codeloom::TextStyle code;
    code.fontSize = _fontSize;
    code.fontFamily = kCodeFontFamily;
    code.fontFamilyFallback = QStringList{kEmojiFontFamily};
    if (!_footnoteFamily.isEmpty()) code.fontFamilyFallback << _footnoteFamily;
    code.fontFamilyFallback << _footnoteFallback;
    options.textStyle = code;
    codeloom::TextStyle gutter;
    gutter.fontSize = kEditorBody.gutterFontSize;
    if (!_footnoteFamily.isEmpty()) gutter.fontFamily = _footnoteFamily;
    gutter.fontFamilyFallback = _footnoteFallback;
    options.gutterTextStyle = gutter;
    // The first line starts below the header's fade, whole and at full strength; scrolled, the
    // text still passes under the header.
    options.textPadding = QMarginsF(0, _findActive ? kEditorBody.findOpenTopPadding : _headerExtent + _headerFadeReach,
                                    kEditorBody.rightPadding, _bottomInset);
    options.selectionStyle = _selectionStyle;
    options.readOnly = _config.readOnly;
    options.lineWrap = _lineWrap;
    const bool readOnly = _config.readOnly;
    const double topInset = _headerExtent;
    options.findBarBuilder = [readOnly, topInset](FindController& find) -> QWidget* {
      return new FindPanel(find, readOnly, topInset);
    };
    options.onContextMenu = [this](const CodeLoomContextMenuRequest& request) { _showContextMenu(request); };
    const QMarginsF popupInsets(0, options.textPadding.top(), 0, 0);
    options.suggestionBuilder = [code, popupInsets](QWidget* layer, const codeloom::CodeLoomSuggestionDetails& details,
                                                    QWidget* current) {
      return EditorCompletionPopup::place(layer, details, current, code, popupInsets);
    };
    options.loupeBuilder = [](QWidget* overlay, QWidget* context, brisel::MagnifierController& magnifier,
                              brisel::MagnifierInfoNotifier& info) -> QWidget* {
      return new brisel::TextLoupe(magnifier, info, context, overlay);
    };
    return options;
  }

  // A new set for the view, only when something it shows changed.
  void _apply() {
    if (!_applied || !_loom) return;
    if (_completionFor != std::pair(_config.language, _config.schema)) {
      _completionFor = std::pair(_config.language, _config.schema);
      _completionSource = detail::completionSourceFor(_config.language, _config.schema);
    }
    _controller.wordCompletion = !_config.readOnly;
    _controller.completionSource = _config.readOnly ? nullptr : _completionSource;
    const codeloom::CodeLoomOptions& now = _loom->options();
    codeloom::CodeLoomOptions next = _options();
    const bool same = now.undoController == next.undoController && now.syntaxTheme == next.syntaxTheme &&
                      now.language == next.language && now.textStyle == next.textStyle &&
                      now.textPadding == next.textPadding && now.selectionStyle == next.selectionStyle &&
                      now.readOnly == next.readOnly && now.lineWrap == next.lineWrap &&
                      now.gutterTextStyle == next.gutterTextStyle;
    if (same) return;
    _loom->setOptions(std::move(next));
  }

  // The track starts where the scroll area does, below the find bar, and there at least clear
  // of the bar floating over the page (which the scrollbar keeps clear of itself).
  void _syncTrack() {
    const double top = _scrollArea->mapTo(this, QPoint(0, 0)).y();
    _scrollbar->setTrackInsets(std::max(0.0, top - _floatingBar), 0);
  }

  bool _editorHasFocus() const {
    const QWidget* focused = QApplication::focusWidget();
    return focused && (focused == _loom || _loom->isAncestorOf(focused));
  }

  std::vector<brisel::PopupMenuItem> _menuEntries(const CodeLoomContextMenuRequest& request, TextSelection selection) {
    const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
    std::vector<brisel::PopupMenuItem> entries;
    for (detail::EditorMenuAction action : detail::editorMenuActions(selection, request.documentLength(), request.readOnly)) {
      brisel::PopupMenuItem item;
      switch (action) {
        case detail::EditorMenuAction::cut:
          item.label = texts.cut();
          item.onTap = request.cut;
          break;
        case detail::EditorMenuAction::copy:
          item.label = texts.copy();
          item.onTap = request.copy;
          break;
        case detail::EditorMenuAction::paste:
          item.label = texts.paste();
          item.onTap = request.paste;
          break;
        case detail::EditorMenuAction::selectAll:
          item.label = texts.selectAll();
          item.keepOpen = true;
          item.onTap = [this] { _selectAllInMenu(); };
          break;
      }
      entries.push_back(std::move(item));
    }
    return entries;
  }

  void _showContextMenu(const CodeLoomContextMenuRequest& request) {
    brisel::Navigator* navigator = brisel::Navigator::of(this);
    if (!navigator || navigator->size().isEmpty()) return;
    const TextSelection selection = request.selection();
    std::vector<brisel::PopupMenuItem> entries = _menuEntries(request, selection);
    if (entries.empty()) return;
    if (_menu && _menu->popup && !_menu->popup->isClosing()) _menu->popup->dismiss();
    auto session = std::make_unique<EditorMenuSession>();
    session->request = request;
    session->selection = selection;
    session->version = _controller.version();
    session->composition = _controller.composition();
    session->hadFocus = _editorHasFocus();
    const QPoint at = request.position;
    QPointer<CodeEditor> self(this);
    EditorMenuSession* raw = session.get();
    brisel::PopupMenuLook look;
    look.modal = false;
    look.barrierLabel = l10n::currentAppLocalizations().close();
    look.dismissed = [self, raw] {
      // The closing transition has ended: its entries go with the session.
      if (self && self->_menu.get() == raw) self->_menu.reset();
    };
    session->popup = brisel::showPopupMenu(
        navigator, [at] { return std::optional(QRect(at, QSize(0, 0))); }, std::move(entries),
        brisel::PopupPlacement::belowPoint, std::move(look));
    session->controllerListener = _controller.addListener([this] { _checkMenu(); });
    session->focusListener = QObject::connect(qApp, &QApplication::focusChanged, this, [this] { _checkMenu(); });
    _menu = std::move(session);
  }

  void _checkMenu() {
    if (!_menu || _menu->selectingAll) return;
    brisel::AnchoredPopup* popup = _menu->popup;
    if (!popup || popup->isClosing()) {
      _menu->controllerListener.cancel();
      QObject::disconnect(_menu->focusListener);
      return;
    }
    const bool changed = _controller.selection() != _menu->selection || _controller.version() != _menu->version ||
                         _controller.composition() != _menu->composition || (_menu->hadFocus && !_editorHasFocus());
    if (!changed) return;
    _menu->controllerListener.cancel();
    QObject::disconnect(_menu->focusListener);
    popup->dismiss();
  }

  void _selectAllInMenu() {
    if (!_menu) return;
    _menu->selectingAll = true;
    _menu->request.selectAll();
    _menu->selectingAll = false;
    _menu->selection = _controller.selection();
    // The entries change after the pick that is still running on the old ones.
    QPointer<brisel::AnchoredPopup> popup = _menu->popup;
    QMetaObject::invokeMethod(this, [this, popup] {
      if (!_menu || !popup || popup != _menu->popup || popup->isClosing()) return;
      auto* menu = dynamic_cast<brisel::PopupMenu*>(popup->content());
      if (!menu) return;
      menu->setEntries(_menuEntries(_menu->request, _menu->selection));
      popup->relayout();
    }, Qt::QueuedConnection);
  }

  CodeLoomController& _controller;
  FindController& _find;
  Config _config;
  codeloom::ScrollController _verticalController;
  bool _findActive = false;
  bool _applied = false;
  brisel::ScopeWatcher* _scopes = nullptr;
  container::WidgetWatcher* _providers = nullptr;
  codeloom::SyntaxTheme _themeMap;
  codeloom::CodeSelectionStyle _selectionStyle;
  QString _footnoteFamily;
  QStringList _footnoteFallback;
  double _headerExtent = 0;
  double _headerFadeReach = 0;
  double _bottomInset = 0;
  double _fontSize = codeloom::kDefaultCodeFontSize;
  bool _lineWrap = false;
  std::shared_ptr<codeloom::CompletionSource> _completionSource;
  std::optional<std::pair<Language, EditorSchema>> _completionFor;
  CodeLoom* _loom = nullptr;
  detail::NoMouseDragScroll* _scroll = nullptr;
  brisel::FloatingScrollbar* _scrollbar = nullptr;
  QWidget* _scrollArea = nullptr;
  double _floatingBar = 0;
  Subscription _findListener;
  std::unique_ptr<EditorMenuSession> _menu;
};

}  // namespace

struct EditorView::Body {
  QWidget* content = nullptr;
  CodeEditor* editor = nullptr;
  brisel::FadeBox* cover = nullptr;
  std::optional<bool> coverShown;
};

EditorView::EditorView(container::ProviderContainer& container, EditorViewOptions options, QWidget* parent)
    : QWidget(parent), _container(container), _options(std::move(options)), _body(std::make_unique<Body>()) {
  _body->cover = new brisel::FadeBox(new QWidget, Qt::AlignCenter, this);
  if (editorNativeReady()) {
    _attachDocument();
  } else {
    _errorMessage = QStringLiteral("TarnLib is not initialized");
  }
  _syncBody();
}

EditorView::~EditorView() {
  *_alive = false;
  // The editor lets go of the controllers first; then the find controller goes, then the
  // controller.
  delete _body->content;
  _body->content = nullptr;
  _body->editor = nullptr;
  if (_findController) _findController->dispose();
  _findController.reset();
  if (_controller) _controller->dispose();
  _controller.reset();
}

void EditorView::setOptions(EditorViewOptions options) {
  _options = std::move(options);
  if (!_errorMessage) _attachDocument();
  _syncBody();
}

void EditorView::showFind(bool replace) {
  if (_findController) _findController->show(replace && !_options.readOnly);
}

std::optional<QString> EditorView::error() const {
  if (!_errorMessage) return std::nullopt;
  return QStringLiteral("Bad state: ") + *_errorMessage;
}

bool EditorView::showsLoading() const { return _options.routeArrived && !_errorMessage && !_controller; }

codeloom::CodeLoom* EditorView::codeLoom() const { return _body->editor ? _body->editor->codeLoom() : nullptr; }

FindPanel* EditorView::findPanel() const {
  codeloom::CodeLoom* loom = codeLoom();
  return loom ? dynamic_cast<FindPanel*>(loom->findBar()) : nullptr;
}

void EditorView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (_body->content) _body->content->setGeometry(rect());
  _body->cover->setGeometry(rect());
}

void EditorView::_attachDocument() {
  const std::shared_ptr<codeloom::CodeLoomDocument> document = _options.document;
  if (!document || document == _attached) return;
  _attached = document;
  if (!_controller) {
    _controller = std::make_unique<codeloom::CodeLoomController>();
    _controller->openDocument(*document);
    _findController = std::make_unique<codeloom::FindController>(*_controller);
    QTimer::singleShot(0, this, [this] {
      if (_options.onReady) _options.onReady();
    });
    return;
  }
  // Another document: into the same controller, after this turn, with a fresh history.
  QTimer::singleShot(0, this, [this] {
    const std::shared_ptr<codeloom::CodeLoomDocument> current = _options.document;
    if (!current || !_controller) return;
    _controller->openDocument(*current);
    if (_options.undoController) _options.undoController->clear();
  });
}

void EditorView::_syncBody() {
  Body& body = *_body;
  const CodeEditor::Config config{.undoController = _options.undoController,
                                  .readOnly = _options.readOnly,
                                  .language = _options.language,
                                  .schema = _options.schema};
  if (!body.content) {
    if (_errorMessage) {
      brisel::NullStatus::Options status;
      status.title = l10n::currentAppLocalizations().editorUnavailable();
      status.message = *error();
      status.illustration = brisel::NullStatusIllustration::error;
      body.content = new brisel::NullStatus(std::move(status), this);
    } else if (_controller && _findController) {
      body.editor = new CodeEditor(_container, *_controller, *_findController, config, this);
      body.content = body.editor;
    }
    if (body.content) {
      body.content->setGeometry(rect());
      body.content->show();
      body.cover->raise();
    }
  } else if (body.editor) {
    body.editor->configure(config);
  }
  const bool loading = showsLoading();
  if (body.coverShown != loading) {
    body.coverShown = loading;
    body.cover->setChild(loading ? static_cast<QWidget*>(new EditorLoadingCover) : new QWidget);
    // An empty cover lets the pointer through to the editor.
    body.cover->setAttribute(Qt::WA_TransparentForMouseEvents, !loading);
  }
}

}  // namespace korvel::screens
