#pragma once

#include <QMarginsF>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/theme/theme_data.h"

namespace brisel {

class PressRegion;
class ScopeWatcher;

// The insets of a list header: the sheet padding, with top and bottom taken in by half of
// what the button extent exceeds the headline's line height, so that the headline stays
// centred on the buttons; never below 0 at the top nor 6 at the bottom.
QMarginsF listHeaderInsets(const QMarginsF& sheetPadding, double lineHeight, double buttonExtent);

// How the actions are arranged: the first two as one group when there are two or more; every
// other one on its own.
struct ListHeaderArrangement {
  std::size_t grouped = 0;
  std::size_t single = 0;
  friend bool operator==(const ListHeaderArrangement&, const ListHeaderArrangement&) = default;
};
ListHeaderArrangement listHeaderArrangement(std::size_t actions);

// The title row above a section of a list: the headline in the secondary text colour (up to
// 4 lines), an optional trailing component, and the section's actions as tonal icon buttons.
class ListHeader : public QWidget {
 public:
  struct Action {
    GlyphPtr glyph;
    std::function<void()> onPressed;
    QString tooltip;
    // A busy action keeps its button and its press; it loses only the elastic press effect,
    // which the header's buttons do not have yet.
    bool busy = false;
  };

  static constexpr double kButtonExtent = 36;
  static constexpr double kButtonIconSize = 20;
  static constexpr double kSpacing = 12;
  static constexpr double kActionSpacing = 4;
  static constexpr int kMaxTitleLines = 4;

  explicit ListHeader(QString title, std::vector<Action> actions = {}, QWidget* parent = nullptr);

  const QString& title() const { return _title; }
  void setTitle(const QString& title);
  // Takes ownership.
  void setTrailing(QWidget* trailing);
  // The buttons, in order; the first two of a group share one pill.
  const std::vector<PressRegion*>& buttons() const { return _buttons; }
  QMarginsF insets() const { return _insets; }
  QRectF titleRect() const { return _titleRect; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void layoutChildren();
  double actionsWidth() const;
  double titleHeight(double width) const;

  QString _title;
  std::vector<Action> _actions;
  std::vector<PressRegion*> _buttons;
  QWidget* _trailing = nullptr;
  QMarginsF _insets;
  QRectF _titleRect;
  ThemeDataPtr _theme;
  ScopeWatcher* _watcher;
};

}  // namespace brisel
