#include "codeloom/rope.h"

#include <algorithm>
#include <stdexcept>
#include <string>

// In-process text until the library serves ropes.

namespace korvel::codeloom {

struct Rope::Native {
  std::u32string text;
  bool disposed = false;
};

namespace {

std::u32string toU32(const QString& s) {
  const QList<uint> ucs = s.toUcs4();
  return std::u32string(ucs.begin(), ucs.end());
}

QString fromU32(std::u32string_view s) { return QString::fromUcs4(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

Rope::Rope(std::unique_ptr<Native> native) : _native(std::move(native)) {}
Rope::~Rope() = default;

std::unique_ptr<Rope> Rope::fromText(const QString& text) {
  auto native = std::make_unique<Native>();
  native->text = toU32(text);
  return std::unique_ptr<Rope>(new Rope(std::move(native)));
}

QCoro::Task<std::unique_ptr<Rope>> Rope::fromBytes(QByteArray bytes) {
  const QString text = QString::fromUtf8(bytes);
  if (text.toUtf8() != bytes) throw FormatError("the text is not UTF-8");
  co_return fromText(text);
}

QCoro::Task<std::unique_ptr<Rope>> Rope::openFile(QString) {
  throw FormatError("not served");
  co_return std::unique_ptr<Rope>();
}

std::int64_t Rope::charCount() const {
  if (!_cachedCharCount) _cachedCharCount = static_cast<std::int64_t>(_native->text.size());
  return *_cachedCharCount;
}

std::int64_t Rope::lineCount() const {
  if (!_cachedLineCount) _cachedLineCount = std::count(_native->text.begin(), _native->text.end(), U'\n') + 1;
  return *_cachedLineCount;
}

std::int64_t Rope::charToLine(std::int64_t offset) const {
  offset = std::clamp<std::int64_t>(offset, 0, charCount());
  return std::count(_native->text.begin(), _native->text.begin() + offset, U'\n');
}

std::int64_t Rope::lineToChar(std::int64_t line) const {
  if (line <= 0) return 0;
  std::int64_t seen = 0;
  for (std::size_t i = 0; i < _native->text.size(); ++i)
    if (_native->text[i] == U'\n' && ++seen == line) return static_cast<std::int64_t>(i) + 1;
  return charCount();
}

QString Rope::lineText(std::int64_t line) const {
  const auto start = lineToChar(line);
  auto end = start;
  while (end < charCount() && _native->text[static_cast<std::size_t>(end)] != U'\n') ++end;
  return slice(start, end);
}

QString Rope::slice(std::int64_t start, std::optional<std::int64_t> end) const {
  const auto e = std::clamp<std::int64_t>(end.value_or(charCount()), 0, charCount());
  const auto s = std::clamp<std::int64_t>(start, 0, e);
  return fromU32(std::u32string_view(_native->text).substr(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s)));
}

QStringList Rope::lineTexts(std::int64_t first, std::int64_t end) const {
  QStringList out;
  for (auto l = first; l < end && l < lineCount(); ++l) out << lineText(l);
  return out;
}

QString Rope::text() const { return fromU32(_native->text); }

QCoro::Task<QByteArray> Rope::toUtf8() const { co_return text().toUtf8(); }

bool Rope::sameTextAs(const Rope& other, std::int64_t spliceStart, std::int64_t spliceLength,
                      const QString& spliceText) const {
  std::u32string mine = _native->text;
  mine.replace(static_cast<std::size_t>(spliceStart), static_cast<std::size_t>(spliceLength), toU32(spliceText));
  return mine == other._native->text;
}

std::optional<std::int64_t> Rope::matchingBracket(std::int64_t) const { return std::nullopt; }

void Rope::insert(std::int64_t offset, const QString& text) {
  _cachedCharCount.reset();
  _cachedLineCount.reset();
  _native->text.insert(static_cast<std::size_t>(offset), toU32(text));
}

void Rope::remove(std::int64_t start, std::int64_t end) {
  _cachedCharCount.reset();
  _cachedLineCount.reset();
  _native->text.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::unique_ptr<Rope> Rope::clone() const {
  auto native = std::make_unique<Native>();
  native->text = _native->text;
  return std::unique_ptr<Rope>(new Rope(std::move(native)));
}

void Rope::dispose() { _native->disposed = true; }
bool Rope::isDisposed() const { return _native->disposed; }

}  // namespace korvel::codeloom
