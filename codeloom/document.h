#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "codeloom/rope.h"

namespace korvel::codeloom {

class CodeLoomController;

// Texts of this many UTF-16 units or more are never handled as one string on the event loop.
inline constexpr std::int64_t kLongTextThreshold = 131072;

// A loaded text, ready to open in an editor. A controller takes a clone of its rope, so the
// two end independently.
class CodeLoomDocument {
 public:
  // Short texts become a rope at once, with "\r\n" turned into "\n" (a lone "\r" stays) and
  // the text kept; long ones go to the library as UTF-8, encoded off the event loop, and keep
  // no text.
  static QCoro::Task<std::unique_ptr<CodeLoomDocument>> load(QString text);
  // FormatError with the library's message when the bytes cannot be opened.
  static QCoro::Task<std::unique_ptr<CodeLoomDocument>> openNative(QByteArray bytes);

  CodeLoomDocument(std::unique_ptr<Rope> rope, std::optional<QString> text)
      : _rope(std::move(rope)), _text(std::move(text)) {}

  const Rope& rope() const { return *_rope; }
  const std::optional<QString>& text() const { return _text; }
  void dispose() { _rope->dispose(); }

 private:
  std::unique_ptr<Rope> _rope;
  std::optional<QString> _text;
};

// The lines of an editor as a read-only list, fetched 256 at a time on first use and kept:
// a snapshot for one completion request.
class DocumentLines {
 public:
  static constexpr std::int64_t kBlock = 256;

  explicit DocumentLines(CodeLoomController& controller);

  std::int64_t length() const { return _length; }
  // std::out_of_range outside 0 … length() − 1.
  const QString& at(std::int64_t index);

 private:
  CodeLoomController* _controller;
  std::int64_t _length;
  std::map<std::int64_t, QStringList> _blocks;
};

}  // namespace korvel::codeloom
