#pragma once

// The code editor's find and replace bar over its find controller.

#include <QWidget>
#include <vector>

#include "platform/base/subscription.h"

class QKeyEvent;

namespace brisel {
class ButtonTheme;
class GooPane;
class GooSurface;
class ScopeWatcher;
class SearchField;
class StyledButton;
}  // namespace brisel

namespace korvel::codeloom {
class FindController;
}

namespace korvel::screens {

// Shows the find controller's state and hands the user's actions to it: the search row (query,
// match counter, match-case and regular-expression toggles, previous and next, the replace
// toggle, close) and, in replace mode, the replace row. From 440 × the text scale wide the rows
// form a two-column table; narrower, a column. Escape hides the bar and Shift+Enter goes to the
// previous match while the focus is inside it. A read-only bar never offers replacing.
// The rows stand on one goo surface: the fields, the button groups and the bar buttons are its
// panes, and every field, toggle and bar button swells on press.
class FindPanel final : public QWidget {
 public:
  static constexpr double kWideWidth = 440;

  FindPanel(codeloom::FindController& controller, bool readOnly, double topInset, QWidget* parent = nullptr);
  ~FindPanel() override;

  bool isWide() const { return _wide; }
  bool replaceRowShown() const;
  // The counter as shown ("3/17", "None"); empty while the query is.
  QString counterText() const;

  brisel::GooSurface* gooSurface() const { return _surface; }
  // The panes that hold the two fields.
  brisel::GooPane* findPane() const { return _findPane; }
  brisel::GooPane* replacePane() const { return _replacePane; }
  brisel::SearchField* findField() const { return _findField; }
  brisel::SearchField* replaceField() const { return _replaceField; }
  brisel::StyledButton* previousButton() const { return _previous; }
  brisel::StyledButton* nextButton() const { return _next; }
  brisel::StyledButton* matchCaseToggle() const { return _matchCase; }
  brisel::StyledButton* regexToggle() const { return _regex; }
  // Null in a read-only bar.
  brisel::StyledButton* replaceModeButton() const { return _replaceMode; }
  brisel::StyledButton* closeButton() const { return _close; }
  brisel::StyledButton* replaceButton() const { return _replace; }
  brisel::StyledButton* replaceAllButton() const { return _replaceAll; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void _refreshFromScopes();
  void _sync();
  void _relayout();
  bool _wideAt(double width) const;
  // The layout at `width`: the height it takes, and the children placed when `place`.
  double _layout(double width, bool place) const;
  bool _handleKey(QKeyEvent& event);
  void _focusFind();

  codeloom::FindController& _controller;
  bool _readOnly;
  double _topInset;
  brisel::ScopeWatcher* _watcher;
  brisel::GooSurface* _surface = nullptr;
  double _textScale = 1;
  bool _wide = true;
  bool _focusedOnce = false;

  brisel::GooPane* _findPane = nullptr;
  brisel::GooPane* _replacePane = nullptr;
  // The button theme from outside the surface, for the buttons inside the fields.
  std::vector<brisel::ButtonTheme*> _fieldThemes;
  brisel::SearchField* _findField = nullptr;
  brisel::SearchField* _replaceField = nullptr;
  QWidget* _counter = nullptr;
  QWidget* _trailing = nullptr;
  brisel::StyledButton* _matchCase = nullptr;
  brisel::StyledButton* _regex = nullptr;
  QWidget* _navigation = nullptr;
  brisel::StyledButton* _previous = nullptr;
  brisel::StyledButton* _next = nullptr;
  QWidget* _replaceModeHost = nullptr;
  brisel::StyledButton* _replaceMode = nullptr;
  QWidget* _closeHost = nullptr;
  brisel::StyledButton* _close = nullptr;
  QWidget* _replaceButtons = nullptr;
  brisel::StyledButton* _replace = nullptr;
  brisel::StyledButton* _replaceAll = nullptr;
  Subscription _findListener;
};

}  // namespace korvel::screens
