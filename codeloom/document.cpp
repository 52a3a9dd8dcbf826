#include "codeloom/document.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "codeloom/controller.h"
#include "platform/async/background.h"
#include "tarn_api/rope_bridge.h"

namespace korvel::codeloom {

QCoro::Task<std::unique_ptr<CodeLoomDocument>> CodeLoomDocument::load(QString text) {
  if (text.size() >= kLongTextThreshold) {
    QByteArray bytes = co_await async::runInBackground([](QString t) { return t.toUtf8(); }, std::move(text));
    co_return co_await openNative(std::move(bytes));
  }
  if (text.contains(QLatin1Char('\r'))) text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  auto rope = Rope::fromText(text);
  co_return std::make_unique<CodeLoomDocument>(std::move(rope), std::move(text));
}

QCoro::Task<std::unique_ptr<CodeLoomDocument>> CodeLoomDocument::openNative(QByteArray bytes) {
  std::unique_ptr<Rope> rope;
  try {
    auto call = Rope::fromBytes(std::move(bytes));
    rope = co_await std::move(call);
  } catch (const tarn::EditorOpenError& e) {
    throw FormatError(e.message());
  }
  co_return std::make_unique<CodeLoomDocument>(std::move(rope), std::nullopt);
}

DocumentLines::DocumentLines(CodeLoomController& controller)
    : _controller(&controller), _length(controller.lineCount()) {}

const QString& DocumentLines::at(std::int64_t index) {
  if (index < 0 || index >= _length) throw std::out_of_range("line index out of range");
  const std::int64_t block = index / kBlock;
  auto it = _blocks.find(block);
  if (it == _blocks.end()) {
    const std::int64_t first = block * kBlock;
    it = _blocks.emplace(block, _controller->lineTexts(first, std::min(first + kBlock, _length))).first;
  }
  return it->second[static_cast<qsizetype>(index % kBlock)];
}

}  // namespace korvel::codeloom
