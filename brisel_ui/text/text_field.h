#pragma once

// The kit's text inputs. Qt's line editor owns the text, caret, selection, input methods,
// bidirectional layout, undo and the clipboard; the kit paints the decoration around it (fill,
// border, hint, prefix and suffix, error and counter line), counts what the user sees and
// offers its own context menu.

#include <QFont>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/text/input_decorator.h"
#include "brisel_ui/text/text_runs.h"
#include "brisel_ui/text/text_selection_menu.h"
#include "platform/base/subscription.h"

class QLineEdit;
class QPlainTextEdit;
class QTimer;

namespace brisel {

class AnchoredPopup;
class AnimationController;
class ScopeWatcher;
class ThemeData;
class WidgetTickerProvider;
class UiLocalizations;

// Characters as the user sees them (grapheme clusters): an emoji family or a letter with its
// combining marks counts once.
int graphemeCount(const QString& text);
// The first `count` grapheme clusters of `text`.
QString leadingGraphemes(const QString& text, int count);

// The grapheme count of a text that is edited a little at a time: each new text is counted
// only where it differs from the last one, so a keystroke costs the same in a long text as in
// a short one.
class GraphemeTally {
 public:
  int count(const QString& text);

 private:
  QString _text;
  int _count = 0;
  bool _counted = false;
};

// A text input with the kit's decoration; without a decoration it is bare. One line by default
// (Qt's line editor); with more lines, or no limit, the text wraps and the field grows with it
// between its least and most lines, scrolling past the most (Qt's plain text editor).
class TextField : public QWidget {
 public:
  explicit TextField(QWidget* parent = nullptr);
  ~TextField() override;

  // The line editor; hidden while the field is multi-line.
  QLineEdit* editor() const;
  // The multi-line editor while the field is multi-line, else null.
  QPlainTextEdit* linesEditor() const;
  // The editor in use.
  QWidget* input() const;

  // Line limits; none means no limit. More than one line, or none, makes the field
  // multi-line, except while its text is obscured.
  void setMaxLines(std::optional<int> maxLines);
  std::optional<int> maxLines() const { return _maxLines; }
  void setMinLines(std::optional<int> minLines);
  std::optional<int> minLines() const { return _minLines; }
  bool isMultiLine() const { return _lines != nullptr; }
  // The lines the field shows now.
  int shownLines() const;
  // The hint's line limit: the decoration's, else the field's; none means no limit.
  std::optional<int> hintMaxLines() const;
  // The hint as it is shown at `width`: wrapped, the last line elided when more would follow.
  QStringList hintLines(double width) const;
  // Return breaks the line in a multi-line field instead of submitting.
  void setNewlineOnReturn(bool on);
  void selectAll();
  // The selected text of the editor in use.
  QString selectedText() const;
  QString text() const;
  // Replaces the text as a program edit: no length limit applies and `onChanged` is not called.
  void setText(const QString& text);

  void setDecoration(std::optional<InputDecoration> decoration);
  const std::optional<InputDecoration>& decoration() const { return _decoration; }
  // The decoration drawn: the given one with the field's enabled flag and the counter.
  InputDecoration effectiveDecoration() const;

  // Drives the counter; typing stops at the limit, text set by the program may exceed it.
  void setMaxLength(std::optional<int> maxLength);
  std::optional<int> maxLength() const { return _maxLength; }
  // A further limit on what the user types, without a counter.
  void setInputLimit(std::optional<int> limit) { _inputLimit = limit; }

  void setReadOnly(bool readOnly);
  bool isReadOnly() const { return _readOnly; }
  void setObscureText(bool obscure);
  bool obscureText() const { return _obscure; }
  // Absent: the decoration's flag decides.
  void setFieldEnabled(std::optional<bool> enabled);
  bool isFieldEnabled() const;
  void setTextStyle(AppTextStyle style) { _style = style; refresh(); }
  void setAlignment(Qt::Alignment alignment);
  void setInteractiveSelection(bool on) { _interactiveSelection = on; }
  // While the field is not focused, a line too wide for it is drawn cut with "…" at its end;
  // focused, it shows and scrolls as typed.
  void setElidesWhileUnfocused(bool elides);
  // The line the editor draws now: the text, or its elided form.
  QString shownText() const;
  // Focus comes only by pointer, never by Tab.
  void setSkipsTraversal(bool skips);
  // A secret: the input method keeps no history of it, its text never becomes an accessible
  // value, and selecting it never reaches the selection clipboard.
  void setSensitive(bool sensitive);

  void setOnChanged(std::function<void(const QString&)> callback) { _onChanged = std::move(callback); }
  void setOnSubmitted(std::function<void(const QString&)> callback) { _onSubmitted = std::move(callback); }

  // Components before and after the input, owned by the field; null removes.
  void setPrefixIcon(QWidget* icon);
  void setSuffixIcon(QWidget* icon);
  QWidget* suffixIcon() const { return _suffixIcon; }
  // Height of the box around the input when fixed (the search field's 44).
  void setFixedBoxHeight(std::optional<double> height);

  int currentLength() const;
  bool hasIntrinsicError() const;
  bool hasError() const;
  bool isHovering() const { return _hovering; }
  // The colour scheme the field reads now.
  const ColorScheme& colorScheme() const;
  bool isFocusedLook() const;
  // How far the error line has faded in, 0 to 1.
  double errorLineOpacity() const;
  // How far the hint and the prefix and suffix texts show, 0 to 1.
  double hintOpacity() const;
  double affixOpacity() const;
  // The caret's colour: the error colour while the field is in error, else primary.
  Color caretColor() const;
  // Draws the focused look whatever the focus (for still pictures of the field).
  void setFocusedLook(bool on);

  std::vector<TextMenuItem> contextMenuItems() const;
  // Opens the kit's menu of selected text below a global position; the open menu, if any.
  void openContextMenu(QPoint globalPos);
  AnchoredPopup* contextMenu() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Called after each edit by the user, before `onChanged`.
  virtual void userEdited(const QString& text);
  // Called after each refresh from the scopes, once the editor has its font.
  virtual void styleRefreshed() {}
  // The text style as resolved on the last refresh, and the scope's text scale then.
  const TextStyle& resolvedTextStyle() const { return _bodyStyle; }
  double textScale() const { return _textScale; }
  // Runs `change`, which only restyles the text: what the editor then tells is no edit.
  void restyleText(const std::function<void()>& change);
  const std::function<void(const QString&)>& onChangedCallback() const { return _onChanged; }

 private:
  class Editor;
  class Lines;
  using Layout = InputDecorator::Layout;
  struct SelectionRange {
    int start = 0;
    int end = 0;
    int cursor = 0;
  };
  void refresh();
  void relayout();
  void textChanged();
  void updateMode();
  void updateFades();
  void updateScrollBar();
  // Gives the line editor the text style's font, unshaped while its text is long and needs no
  // shaping.
  void updateEditorFont();
  void restartBlink();
  bool caretShown() const;
  int linesAt(double editorWidth) const;
  double editorHeightAt(double editorWidth) const;
  double oneLineHeight() const;
  double linePadding() const;
  void applyInputHints();
  Layout computeLayout(double width) const;
  SelectionRange selectionRange() const;
  TextMenuState menuState() const;
  std::unique_ptr<TextSelectionMenu> makeSelectionMenu();
  QRect caretGlobalRect() const;
  void handleEdited(const QString& text);
  void runMenuAction(TextMenuAction action);
  Layout computeLayout() const;
  // The decorator of the input as the field stands now.
  InputDecorator decorator() const;
  InputBorder targetBorder() const;
  // Moves the border towards what the state asks for: at once on a new theme, else over 167 ms.
  void updateBorder();
  InputBorder shownBorder() const;
  // A new error line fades in over 167 ms, sliding down a quarter of its height.
  void updateErrorFade();

  Editor* _editor;
  Lines* _lines = nullptr;
  std::optional<int> _maxLines = 1;
  std::optional<int> _minLines;
  int _shownLines = 1;
  bool _newlineOnReturn = false;
  bool _settingText = false;
  Qt::Alignment _alignment = Qt::AlignLeading;
  ScopeWatcher* _watcher;
  std::optional<InputDecoration> _decoration;
  std::optional<int> _maxLength;
  std::optional<int> _inputLimit;
  std::optional<bool> _enabled;
  std::optional<double> _boxHeight;
  AppTextStyle _style = AppTextStyle::body;
  bool _readOnly = false;
  bool _obscure = false;
  bool _interactiveSelection = true;
  bool _elidesWhileUnfocused = false;
  bool _skipsTraversal = false;
  bool _hovering = false;
  bool _focusedLook = false;
  QPointer<QWidget> _prefixIcon;
  QPointer<QWidget> _suffixIcon;
  std::function<void(const QString&)> _onChanged;
  std::function<void(const QString&)> _onSubmitted;
  // Read from the scopes on each refresh.
  std::shared_ptr<const ThemeData> _themeData;
  const ColorScheme* _scheme = nullptr;
  InputDecorationThemeData _theme;
  TextStyle _bodyStyle;
  TextStyle _footnoteStyle;
  // The text style's font at the scale of the scope, as the decoration draws it.
  QFont _font;
  double _textScale = 1;
  double _densityY = 0;
  WidgetTickerProvider* _tickers;
  std::unique_ptr<AnimationController> _borderMotion;
  korvel::Subscription _borderListener;
  std::optional<InputBorder> _borderFrom;
  std::optional<InputBorder> _borderTo;
  // The text's grapheme count, kept across edits.
  mutable GraphemeTally _length;
  std::unique_ptr<AnimationController> _errorFade;
  korvel::Subscription _errorListener;
  std::unique_ptr<AnimationController> _hintFade;
  korvel::Subscription _hintListener;
  std::unique_ptr<AnimationController> _affixFade;
  korvel::Subscription _affixListener;
  QTimer* _blink;
  bool _blinkOn = true;
  bool _errorShown = false;
  std::unique_ptr<TextSelectionMenu> _selectionMenu;
};

namespace detail {
class SpanController;
}

// Read-only text that the user can select and copy, wrapped over as many lines as it needs;
// bare, and never reached by Tab. A new text drops the selection; the same text keeps it.
// Given a span, each piece shows in its own style; pieces without one in the text's style.
class SelectableText : public TextField {
 public:
  explicit SelectableText(const QString& text, AppTextStyle style = AppTextStyle::body, QWidget* parent = nullptr);
  explicit SelectableText(TextSpan span, AppTextStyle style = AppTextStyle::body, QWidget* parent = nullptr);
  ~SelectableText() override;

  // Shows the span's plain text in its styles. A span that changes only in style keeps the
  // selection.
  void setTextSpan(TextSpan span);
  // A span of the text alone.
  void setText(const QString& text);
  // The span shown; the text alone when none was given.
  const TextSpan& textSpan() const;

 protected:
  void styleRefreshed() override;

 private:
  std::unique_ptr<detail::SpanController> _controller;
};

}  // namespace brisel

namespace brisel {

class GlyphIcon;

// The kit texts above `widget`, read once (not followed); English outside any scope.
const UiLocalizations& kitTextsNear(const QWidget* widget);

// The glyph icon that is `widget` or lies inside it.
GlyphIcon* glyphIconIn(QWidget* widget);

// The kit icon button inside a field (the search field's clear button, the secret field's
// eye). `key` names it for tests and automation; the tooltip is also its accessible name.
QWidget* fieldGlyphButton(QWidget* parent, GlyphPtr glyph, const QString& tooltip, const QString& key,
                          std::function<void()> onPressed, double fill = 0);
// Colours a field's icon: a kit button's foreground, or a glyph icon inside it.
void setFieldIconColor(QWidget* icon, Color color, Color disabled);

}  // namespace brisel
