#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "brisel_ui/theme/theme_data.h"

namespace brisel {
class ScopeWatcher;
}

namespace brisel::gallery {

class Label;

// A table of controls in their states: one row per control, one column per state (rest,
// hover, pressed, focused, disabled). Hover and press are posed on the live controls once the
// page is shown; the focused column is a picture of the control focused by keyboard in a
// window of its own, since one window holds one focus.
class StateTable : public QWidget {
 public:
  // Makes the control, enabled or not.
  using Factory = std::function<QWidget*(bool enabled)>;

  explicit StateTable(QWidget* parent = nullptr);
  void addRow(const QString& name, Factory factory, QSize cell);
  QSize sizeHint() const override;

  int rowCount() const;
  QString rowName(int row) const;
  // The control of `row` focused by keyboard, alone in an off-screen window over the page's
  // colour: what the focused column shows.
  std::unique_ptr<QWidget> focusedWindow(int row) const;
  // The state of the column that holds `widget`, or nothing when it lies in no cell.
  QString stateOf(const QWidget* widget) const;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Row;
  void pose();
  void picture(Row& row);
  void relayout();

  std::vector<Row> _rows;
  std::vector<Label*> _headers;
  ThemeDataPtr _theme;
  ScopeWatcher* _watcher;
  bool _posed = false;
};

// Switches, sliders, collapsible headers and icon buttons in their states; badges and
// expand icons.
class TogglesPage : public QWidget {
 public:
  explicit TogglesPage(QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  StateTable* _table;
  std::vector<QWidget*> _extras;
  Label* _extrasLabel;
  QWidget* _split;
  QWidget* _fade;
  QWidget* _divider;
  Label* _viewsLabel;
};

// Cards, chips and rows in their states, the chip kinds side by side, the dashboard's
// statistics cells and a fade box holding a relay indicator.
class CardsPage : public QWidget {
 public:
  explicit CardsPage(QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  StateTable* _table;
  std::vector<QWidget*> _chips;
  QWidget* _rowCard;
  QWidget* _more;
  QWidget* _info;
  QWidget* _stats;
  QWidget* _fadeBox;
  ScopeWatcher* _watcher;
};

// Two alerts: one with its actions side by side, and one under glass with them stacked.
class AlertsPage : public QWidget {
 public:
  explicit AlertsPage(QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _sideBySide;
  QWidget* _glassHost;
  QWidget* _stacked;
};

}  // namespace brisel::gallery
