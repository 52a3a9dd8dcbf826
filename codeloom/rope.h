#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace korvel::tarn {
class RopeBridge;
}

namespace korvel::codeloom {

// A text that cannot be opened as a document (not UTF-8, missing, unreadable); the
// library's message.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text of a document, held by the native library. Offsets are characters (code points);
// lines are separated by "\n" and their texts never hold it. The two counts are read from the
// library at most once between two edits of this object. Each Rope owns its own native rope;
// clone() makes another.
// An indentation block of the text: its guide runs below `startLine` down to, not into,
// `endLine`.
struct IndentBlock {
  std::int64_t startLine = 0;
  std::int64_t endLine = 0;
  std::int64_t indentLevel = 0;
  std::int64_t leadingColumns = 0;
  bool operator==(const IndentBlock&) const = default;
};

class Rope {
 public:
  // Up to this many bytes open in one call; larger inputs are uploaded in chunks of this size.

  static std::unique_ptr<Rope> fromText(const QString& text);
  // Any length (large inputs are uploaded in pieces). The library's EditorOpenError when the
  // bytes are not UTF-8.
  static QCoro::Task<std::unique_ptr<Rope>> fromBytes(QByteArray bytes);
  // EditorOpenError: notFound, notUtf8 or unreadable.
  static QCoro::Task<std::unique_ptr<Rope>> openFile(QString path);

  ~Rope();
  Rope(const Rope&) = delete;
  Rope& operator=(const Rope&) = delete;

  std::int64_t charCount() const;
  std::int64_t lineCount() const;
  std::int64_t charToLine(std::int64_t offset) const;
  std::int64_t lineToChar(std::int64_t line) const;
  QString lineText(std::int64_t line) const;
  QString slice(std::int64_t start, std::optional<std::int64_t> end = std::nullopt) const;
  QStringList lineTexts(std::int64_t first, std::int64_t end) const;
  QString text() const;
  QCoro::Task<QByteArray> toUtf8() const;
  // True when this text, with `spliceLength` characters at `spliceStart` replaced by
  // `spliceText`, equals the other's.
  bool sameTextAs(const Rope& other, std::int64_t spliceStart = 0, std::int64_t spliceLength = 0,
                  const QString& spliceText = {}) const;
  // The offset of the bracket that matches the one at `offset`; none inside the text
  // without one, and none outside the text.
  std::optional<std::int64_t> matchingBracket(std::int64_t offset) const;
  // The distinct words of the text, in the order they first appear (read in the background).
  QCoro::Task<QStringList> words() const;
  // The foldable blocks of the text as (first line, last line), computed by the library in the
  // background on a copy: this rope may change or go meanwhile.
  QCoro::Task<std::vector<std::pair<std::int64_t, std::int64_t>>> foldRanges(std::int64_t indentWidth) const;
  // The indentation blocks whose guides cross lines [first, last]; none outside the text.
  std::vector<IndentBlock> guideBlocks(std::int64_t first, std::int64_t last, std::int64_t indentWidth) const;

  void insert(std::int64_t offset, const QString& text);
  void remove(std::int64_t start, std::int64_t end);
  std::unique_ptr<Rope> clone() const;

  // Releases the native rope; a second call does nothing.
  void dispose();
  bool isDisposed() const;

  // While set, every call of any rope into the native library adds one to `counter`, so tests
  // can tell what an action costs; null stops counting. Built with the tests only.
  static void setNativeCallCounter(std::atomic<std::int64_t>* counter);

 private:
  explicit Rope(std::unique_ptr<tarn::RopeBridge> bridge);
  // The native rope, for one call.
  tarn::RopeBridge& native() const;

  std::unique_ptr<tarn::RopeBridge> _bridge;
  mutable std::optional<std::int64_t> _cachedCharCount;
  mutable std::optional<std::int64_t> _cachedLineCount;
};

}  // namespace korvel::codeloom
