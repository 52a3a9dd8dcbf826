#include "codeloom/rope.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "tarn_api/rope_bridge.h"

namespace korvel::codeloom {

namespace {

std::uint64_t toSize(std::int64_t value) { return static_cast<std::uint64_t>(std::max<std::int64_t>(value, 0)); }

std::int64_t fromSize(std::uint64_t value) { return static_cast<std::int64_t>(value); }

#ifdef KORVEL_ROPE_CALL_COUNTER
std::atomic<std::atomic<std::int64_t>*>& nativeCallCounter() {
  static std::atomic<std::atomic<std::int64_t>*> counter{nullptr};
  return counter;
}

void countNativeCall() {
  if (std::atomic<std::int64_t>* counter = nativeCallCounter().load(std::memory_order_acquire))
    counter->fetch_add(1, std::memory_order_relaxed);
}
#else
void countNativeCall() {}
#endif

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

Rope::Rope(std::unique_ptr<tarn::RopeBridge> bridge) : _bridge(std::move(bridge)) {}

Rope::~Rope() = default;

#ifdef KORVEL_ROPE_CALL_COUNTER
void Rope::setNativeCallCounter(std::atomic<std::int64_t>* counter) {
  nativeCallCounter().store(counter, std::memory_order_release);
}
#endif

tarn::RopeBridge& Rope::native() const {
  countNativeCall();
  return *_bridge;
}

std::unique_ptr<Rope> Rope::fromText(const QString& text) {
  countNativeCall();
  return std::unique_ptr<Rope>(new Rope(tarn::RopeBridge::fromText(text.toStdString())));
}

QCoro::Task<std::unique_ptr<Rope>> Rope::fromBytes(QByteArray bytes) {
  countNativeCall();
  std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
  bytes = QByteArray();
  auto call = tarn::openRopeFromBytes(std::move(data));
  std::unique_ptr<tarn::RopeBridge> bridge = co_await std::move(call);
  co_return std::unique_ptr<Rope>(new Rope(std::move(bridge)));
}

QCoro::Task<std::unique_ptr<Rope>> Rope::openFile(QString path) {
  countNativeCall();
  auto call = tarn::RopeBridge::openFile(path.toStdString());
  std::unique_ptr<tarn::RopeBridge> bridge = co_await std::move(call);
  co_return std::unique_ptr<Rope>(new Rope(std::move(bridge)));
}

std::int64_t Rope::charCount() const {
  if (!_cachedCharCount) _cachedCharCount = fromSize(native().lenChars());
  return *_cachedCharCount;
}

std::int64_t Rope::lineCount() const {
  if (!_cachedLineCount) _cachedLineCount = fromSize(native().lenLines());
  return *_cachedLineCount;
}

std::int64_t Rope::charToLine(std::int64_t offset) const {
  return fromSize(native().charToLine(toSize(std::min(offset, charCount()))));
}

std::int64_t Rope::lineToChar(std::int64_t line) const {
  return fromSize(native().lineToChar(toSize(std::min(line, lineCount()))));
}

QString Rope::lineText(std::int64_t line) const { return fromUtf8(native().line(toSize(line))); }

QString Rope::slice(std::int64_t start, std::optional<std::int64_t> end) const {
  const std::int64_t count = charCount();
  const std::int64_t e = std::clamp<std::int64_t>(end.value_or(count), 0, count);
  const std::int64_t s = std::clamp<std::int64_t>(start, 0, e);
  if (s == e) return QString();
  return fromUtf8(native().slice(toSize(s), toSize(e)));
}

QStringList Rope::lineTexts(std::int64_t first, std::int64_t end) const {
  end = std::min(end, lineCount());
  QStringList out;
  if (first >= end) return out;
  const std::vector<std::string> lines = native().lines(toSize(first), toSize(end));
  out.reserve(static_cast<qsizetype>(lines.size()));
  for (const std::string& line : lines) out.append(fromUtf8(line));
  return out;
}

QString Rope::text() const { return fromUtf8(native().toText()); }

QCoro::Task<QByteArray> Rope::toUtf8() const {
  auto call = native().toUtf8();
  const std::vector<std::uint8_t> bytes = co_await std::move(call);
  co_return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

bool Rope::sameTextAs(const Rope& other, std::int64_t spliceStart, std::int64_t spliceLength,
                      const QString& spliceText) const {
  return native().sameText(*other._bridge, toSize(spliceStart), toSize(spliceLength), spliceText.toStdString());
}

std::optional<std::int64_t> Rope::matchingBracket(std::int64_t offset) const {
  if (offset < 0 || offset >= charCount()) return std::nullopt;
  const auto found = native().matchingBracket(toSize(offset));
  if (!found) return std::nullopt;
  return fromSize(*found);
}

QCoro::Task<QStringList> Rope::words() const {
  auto call = native().words();
  const std::vector<std::string> found = co_await std::move(call);
  QStringList out;
  out.reserve(static_cast<qsizetype>(found.size()));
  for (const std::string& word : found) out.append(fromUtf8(word));
  co_return out;
}

QCoro::Task<std::vector<std::pair<std::int64_t, std::int64_t>>> Rope::foldRanges(std::int64_t indentWidth) const {
  // The copy keeps the text alive for the call whatever happens to this rope.
  const std::shared_ptr<tarn::RopeBridge> copy = native().duplicate();
  auto call = copy->foldRanges(toSize(std::max<std::int64_t>(0, indentWidth)));
  const std::vector<tarn::TarnFoldRange> found = co_await std::move(call);
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  out.reserve(found.size());
  for (const tarn::TarnFoldRange& range : found) out.emplace_back(range.start, range.end);
  co_return out;
}

std::vector<IndentBlock> Rope::guideBlocks(std::int64_t first, std::int64_t last, std::int64_t indentWidth) const {
  if (first < 0 || last < first) return {};
  std::vector<IndentBlock> out;
  for (const tarn::GuideBlock& block :
       native().guideBlocks(toSize(first), toSize(last), toSize(std::max<std::int64_t>(0, indentWidth)))) {
    out.push_back({block.startLine, block.endLine, block.indentLevel, block.leadingColumns});
  }
  return out;
}

void Rope::insert(std::int64_t offset, const QString& text) {
  _cachedCharCount.reset();
  _cachedLineCount.reset();
  native().insert(toSize(offset), text.toStdString());
}

void Rope::remove(std::int64_t start, std::int64_t end) {
  _cachedCharCount.reset();
  _cachedLineCount.reset();
  native().remove(toSize(start), toSize(end));
}

std::unique_ptr<Rope> Rope::clone() const { return std::unique_ptr<Rope>(new Rope(native().duplicate())); }

void Rope::dispose() { native().dispose(); }

bool Rope::isDisposed() const { return _bridge->isDisposed(); }

}  // namespace korvel::codeloom
