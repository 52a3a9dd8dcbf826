#pragma once

// The hex dump page of a recorded body: one line per row of bytes (offset, the bytes in hex,
// the bytes as characters), as many bytes per row as the page's width allows. Only the rows in
// view are laid out and painted, so a body of many megabytes scrolls as lightly as a small one.

#include <QAbstractScrollArea>
#include <QFont>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <span>

#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "platform/records/collections.h"

namespace brisel {
class FloatingScrollbar;
class ScopeWatcher;
}  // namespace brisel

namespace korvel::screens::mitm {

// Hex digits of the offsets: those of `length`, at least 6.
int mitmHexOffsetDigits(std::size_t length);
// Bytes per row: the first of 16, 12 and 8 whose row (d + 4b + 3 characters of width
// `zeroWidth`) fits in `availableWidth`, else 4.
int mitmHexBytesPerRow(int offsetDigits, double zeroWidth, double availableWidth);
// Row `row`: its offset in `offsetDigits` lower-case hex digits, two blanks, each of the
// `bytesPerRow` positions as "xx " (three blanks past the end), a blank, then the bytes as
// characters (32 to 126 as themselves, the rest as ".").
QString mitmHexRowText(std::span<const std::uint8_t> bytes, std::size_t row, int bytesPerRow, int offsetDigits);

namespace detail {

// The rows of the dump, painted in view only, under the truncated note when there is one.
class HexRows final : public QAbstractScrollArea {
 public:
  HexRows(List<std::uint8_t> bytes, bool truncated, QWidget* parent = nullptr);

  int offsetDigits() const { return _offsetDigits; }
  int bytesPerRow() const { return _bytesPerRow; }
  std::size_t rowCount() const;
  double lineHeight() const { return _lineHeight; }
  // Where the first row starts in the content (below the note).
  double rowsTop() const;
  // The rows painted now, first and one past the last.
  std::pair<std::size_t, std::size_t> visibleRows() const;
  // The text of a row as painted.
  QString rowText(std::size_t row) const;
  bool showsNote() const { return _truncated; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void _readScopes();
  void _relayout();
  double _noteHeight() const;

  List<std::uint8_t> _bytes;
  bool _truncated;
  int _offsetDigits;
  int _bytesPerRow = 16;
  QFont _font;
  QFont _noteFont;
  QColor _color;
  QColor _noteColor;
  double _lineHeight = 0;
  double _zeroWidth = 0;
  // Clear of the bar above and of what floats below, as the page's insets say.
  double _top = 0;
  double _bottom = 0;
  brisel::ScopeWatcher* _watcher;
};

}  // namespace detail

// The page, titled with the body section's title; its menu copies the bytes as Base64.
class MitmHexView final : public Scaffold {
 public:
  MitmHexView(const QString& title, List<std::uint8_t> bytes, bool truncated, QWidget* parent = nullptr);

  detail::HexRows* rows() const { return _rows; }
  // The menu's action: encodes in a background worker, then copies and (while the page is
  // shown) says so.
  void copyAsBase64();

 private:
  detail::HexRows* _rows;
  List<std::uint8_t> _bytes;
};

}  // namespace korvel::screens::mitm
