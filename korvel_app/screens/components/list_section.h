#pragma once

// The sections of the settings lists: a head (the section's title, or a gap without one), its
// rows told their place in the group, and an optional footnote; and the paddings that
// scrolling settings pages and sheets put around them.

#include <QMarginsF>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/scroll_area.h"
#include "brisel_ui/theme/text_style.h"

namespace brisel {
class ListHeader;
class ScopeWatcher;
class ThemeData;
}  // namespace brisel

namespace korvel::screens {

class EmojiText;

// The content padding of a settings page or sheet at a damped text scale: 16, 24, 16, 8, each
// times min(damped scale, 1); larger text never widens it.
QMarginsF sheetPaddingAt(double dampedTextScale);
// The same for the text scale in force. Followed.
QMarginsF sheetPaddingOf(brisel::ScopeWatcher& watcher);
// The top padding of a scrolling settings list: the top inset for scrolled content less the
// top of the sheet padding (which the first section's head supplies), never below 0. Followed.
double topInsetInsidePaddingOf(brisel::ScopeWatcher& watcher);
// The padding of a scrolling sheet or page body: 16 at the sides, the top inset inside the
// page padding above, the bottom inset and 20 below. Followed.
QMarginsF sheetScrollPaddingOf(brisel::ScopeWatcher& watcher);

// Stacks its children top to bottom across its whole width, each as tall as it asks to be
// for that width.
class ListColumn : public QWidget {
 public:
  explicit ListColumn(QWidget* parent = nullptr);
  // The column takes ownership.
  void addChild(QWidget* child);
  const std::vector<QWidget*>& columnChildren() const { return _children; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void relayout();
  std::vector<QWidget*> _children;
};

// The head of a section without a title: an empty box as tall as the top of the sheet padding
// (24 at the normal text scale).
class ListSectionGap : public QWidget {
 public:
  explicit ListSectionGap(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 private:
  brisel::ScopeWatcher* _watcher;
  double _height = 0;
};

// The footnote style of the theme's type scale in its muted text colour: secondary lines of rows.
brisel::TextStyle mutedFootnoteStyleOf(const brisel::ThemeData& theme);

// The note under a section: footnote text in the muted colour, aligned to the start, padded
// 16, 8, 16, 0 times min(damped text scale, 1).
class ListFooter : public QWidget {
 public:
  explicit ListFooter(QString text, QWidget* parent = nullptr);
  EmojiText* text() const { return _text; }
  QMarginsF padding() const { return _padding; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();

  EmojiText* _text;
  QMarginsF _padding;
  brisel::ScopeWatcher* _watcher;
};

struct ListSectionOptions {
  std::optional<QString> title;
  std::optional<QString> footer;
};

class ListSection;
// A section of `items`: with rows, a header showing the title (a gap without one), the rows
// each below an ItemPositionProvider of its place among them, and the footer when given;
// without rows only the empty column of rows. The section takes the rows.
ListSection* buildListSection(std::vector<QWidget*> items, ListSectionOptions options = {});
// Only the rows of such a section, each in its place: for a block under a header of its own.
ListColumn* buildListItems(std::vector<QWidget*> items);

// A section as buildListSection makes it.
class ListSection : public ListColumn {
 public:
  using ListColumn::ListColumn;
  // The parts it holds; null where it has none.
  brisel::ListHeader* header() const { return _header; }
  ListSectionGap* gap() const { return _gap; }
  ListColumn* items() const { return _items; }
  ListFooter* footer() const { return _footer; }

 private:
  friend ListSection* buildListSection(std::vector<QWidget*> items, ListSectionOptions options);
  brisel::ListHeader* _header = nullptr;
  ListSectionGap* _gap = nullptr;
  ListColumn* _items = nullptr;
  ListFooter* _footer = nullptr;
};

// A row of a scrolling list of sections, holding one section as tall as it needs; given
// another, it deletes the one it held.
class ListSectionRow final : public QWidget {
 public:
  explicit ListSectionRow(QWidget* parent = nullptr);
  // Takes ownership.
  void setSection(ListSection* section);
  ListSection* section() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayout();
  QPointer<QWidget> _section;
};

// The scrolling body of a detail sheet: its sections, each made when it comes into view, 16 in
// from the sides, below the page's top inset and above its bottom inset. A sheet that fits its
// content learns the height of all of them (each made once to be measured).
class DetailSectionList final : public brisel::BriselListView {
 public:
  using SectionOf = std::function<ListSection*()>;
  explicit DetailSectionList(std::vector<SectionOf> sections, QWidget* parent = nullptr);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 private:
  void refresh();
  std::shared_ptr<const std::vector<SectionOf>> _sections;
  brisel::ScopeWatcher* _watcher;
  // The last measure: width and height.
  mutable std::optional<std::pair<int, int>> _measured;
};

// Scroll areas of the pages: no frame and no scroll bar of the platform's (the wheel still
// scrolls), and the page's background shows through the viewport.
void makeBareScrollArea(QScrollArea& area);
// Sets the area's content, which lets the page's background through as well; after setWidget,
// which turns its fill on.
void setBareScrollContent(QScrollArea& area, QWidget* content);

// A column of sections scrolled when taller than its page, inside paddings that `paddingOf`
// reads from the page's scopes (followed). No scroll bar of the platform's; the wheel still
// scrolls, and the page's background shows through. Takes ownership of the column.
class ScrolledListColumn final : public brisel::ScrollArea {
 public:
  using PaddingOf = std::function<QMarginsF(brisel::ScopeWatcher&)>;
  ScrolledListColumn(ListColumn* column, PaddingOf paddingOf, QWidget* parent = nullptr);
  ListColumn* column() const { return _column; }
  // Room above the column besides the padding, for what is pinned over its top.
  void setExtraTopPadding(double extra);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void relayout();

  ListColumn* _column;
  QWidget* _content;
  PaddingOf _paddingOf;
  QMarginsF _padding;
  double _extraTop = 0;
  brisel::ScopeWatcher* _watcher = nullptr;
};

}  // namespace korvel::screens
