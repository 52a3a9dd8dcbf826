#include "outside/tarn/rope_dispatch.h"

#include <atomic>
#include <climits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "outside/tarn/rope.h"
#include "outside/tarn/rope_open.h"
#include "outside/tarn/rope_text.h"
#include "outside/tarn/runtime.h"

namespace tarn {

namespace {

using tarn_api::FunctionId;
using tarn_api::ResultCode;

// A rope behind a handle of the bindings. Its own lock keeps two callers from one rope apart;
// readers that outlive a call take a copy, which shares the tree.
class RopeObject {
 public:
  explicit RopeObject(Rope rope) : _rope(std::move(rope)) {}

  void retain() { _refs.fetch_add(1, std::memory_order_relaxed); }
  void release() {
    if (_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  Rope copy() const {
    std::lock_guard lock(_mutex);
    return _rope;
  }
  template <class F>
  auto with(F&& f) {
    std::lock_guard lock(_mutex);
    return f(_rope);
  }

 private:
  std::atomic<int> _refs{1};
  mutable std::mutex _mutex;
  Rope _rope;
};

// The pieces of a text being uploaded.
class UploadObject {
 public:
  explicit UploadObject(std::uint64_t total) : _total(total) {}

  void retain() { _refs.fetch_add(1, std::memory_order_relaxed); }
  void release() {
    if (_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  void append(std::span<const std::uint8_t> piece) {
    std::lock_guard lock(_mutex);
    if (_finished) throw std::logic_error("the upload was finished already");
    if (piece.size() > _total - _bytes.size()) {
      throw std::length_error("the upload of " + std::to_string(_total) + " bytes would take " +
                              std::to_string(_bytes.size() + piece.size()));
    }
    _bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
  }

  // All pieces, once; the upload is finished afterwards.
  std::string take() {
    std::lock_guard lock(_mutex);
    if (_finished) throw std::logic_error("the upload was finished already");
    _finished = true;
    if (_bytes.size() != _total) {
      throw OpenFailure(OpenFailureKind::unreadable, "the upload ended after " + std::to_string(_bytes.size()) +
                                                         " of its " + std::to_string(_total) + " bytes");
    }
    return std::move(_bytes);
  }

 private:
  std::atomic<int> _refs{1};
  std::mutex _mutex;
  std::uint64_t _total;
  std::string _bytes;
  bool _finished = false;
};

Writer valueAnswer() { return Writer(ResultCode::value); }

void putText(Writer& out, std::string_view text) {
  if (text.size() > UINT32_MAX) throw std::length_error("a text of " + std::to_string(text.size()) + " bytes does not fit an answer");
  out.putString(text);
}

void putCount(Writer& out, std::size_t count) {
  if (count > UINT32_MAX) throw std::length_error("a list of " + std::to_string(count) + " does not fit an answer");
  out.putU32(static_cast<std::uint32_t>(count));
}

std::int32_t lineNumber(std::uint64_t line) {
  if (line > static_cast<std::uint64_t>(INT32_MAX)) throw std::length_error("line " + std::to_string(line) + " does not fit an answer");
  return static_cast<std::int32_t>(line);
}

Answer textAnswer(std::string_view text) {
  Writer answer(ResultCode::value, text.size() + 5);
  putText(answer, text);
  return answer.take();
}

Answer linesAnswer(const std::vector<std::string>& lines) {
  Writer answer = valueAnswer();
  putCount(answer, lines.size());
  for (const auto& line : lines) putText(answer, line);
  return answer.take();
}

Answer sizeAnswer(std::uint64_t value) {
  Writer answer = valueAnswer();
  answer.putSize(value);
  return answer.take();
}

Answer ropeAnswer(Rope rope) {
  const std::uint64_t bytes = rope.lenBytes();
  auto* object = new RopeObject(std::move(rope));
  Writer answer = valueAnswer();
  answer.putSize(reinterpret_cast<std::uintptr_t>(object));
  answer.putU32(static_cast<std::uint32_t>(std::min<std::uint64_t>(sizeof(RopeObject) + bytes, UINT32_MAX)));
  return answer.take();
}

// A text of a request, which must be UTF-8.
std::string_view checkedText(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::size_t bad = firstInvalidUtf8(text);
  if (bad != text.size()) throw std::invalid_argument("the text is not UTF-8: byte " + std::to_string(bad) + " is malformed");
  return text;
}

Answer openFailureAnswer(const OpenFailure& failure) {
  Writer answer(ResultCode::error);
  answer.putI32(static_cast<std::int32_t>(failure.kind()));
  putText(answer, failure.what());
  return answer.take();
}

// Opening answers an OpenFailure as the function's error value.
std::function<Answer()> opening(std::function<Rope()> open) {
  return [open = std::move(open)]() -> Answer {
    try {
      return ropeAnswer(open());
    } catch (const OpenFailure& failure) {
      return openFailureAnswer(failure);
    }
  };
}

}  // namespace

void retainRope(const void* rope) { static_cast<RopeObject*>(const_cast<void*>(rope))->retain(); }
void releaseRope(const void* rope) { static_cast<RopeObject*>(const_cast<void*>(rope))->release(); }
void retainUpload(const void* upload) { static_cast<UploadObject*>(const_cast<void*>(upload))->retain(); }
void releaseUpload(const void* upload) { static_cast<UploadObject*>(const_cast<void*>(upload))->release(); }

std::optional<Answer> runRopeSync(FunctionId function, Reader& request) {
  switch (function) {
    case FunctionId::ropeLines: {
      Lent<RopeObject> rope(request);
      const std::uint64_t first = request.readSize();
      const std::uint64_t end = request.readSize();
      return linesAnswer(rope->with([&](Rope& r) { return r.lines(first, end); }));
    }
    case FunctionId::ropeCharToLine: {
      Lent<RopeObject> rope(request);
      const std::uint64_t offset = request.readSize();
      return sizeAnswer(rope->with([&](Rope& r) { return r.charToLine(offset); }));
    }
    case FunctionId::ropeFromText:
      return ropeAnswer(Rope(checkedText(request.viewBytes())));
    case FunctionId::ropeText: {
      Lent<RopeObject> rope(request);
      return textAnswer(rope->with([](Rope& r) { return r.text(); }));
    }
    case FunctionId::ropeInsert: {
      Lent<RopeObject> rope(request);
      const std::uint64_t offset = request.readSize();
      const std::string_view text = checkedText(request.viewBytes());
      rope->with([&](Rope& r) { r.insert(offset, text); });
      return valueAnswer().take();
    }
    case FunctionId::ropeLenChars: {
      Lent<RopeObject> rope(request);
      return sizeAnswer(rope->with([](Rope& r) { return r.lenChars(); }));
    }
    case FunctionId::ropeLenLines: {
      Lent<RopeObject> rope(request);
      return sizeAnswer(rope->with([](Rope& r) { return r.lenLines(); }));
    }
    case FunctionId::ropeLine: {
      Lent<RopeObject> rope(request);
      const std::uint64_t line = request.readSize();
      return textAnswer(rope->with([&](Rope& r) { return r.line(line); }));
    }
    case FunctionId::ropeLineToChar: {
      Lent<RopeObject> rope(request);
      const std::uint64_t line = request.readSize();
      return sizeAnswer(rope->with([&](Rope& r) { return r.lineToChar(line); }));
    }
    case FunctionId::ropeRemove: {
      Lent<RopeObject> rope(request);
      const std::uint64_t start = request.readSize();
      const std::uint64_t end = request.readSize();
      rope->with([&](Rope& r) { r.remove(start, end); });
      return valueAnswer().take();
    }
    case FunctionId::ropeCompare: {
      Lent<RopeObject> rope(request);
      Lent<RopeObject> other(request);
      const std::uint64_t spliceStart = request.readSize();
      const std::uint64_t spliceLength = request.readSize();
      const std::string_view spliceText = checkedText(request.viewBytes());
      // Copies, so that comparing a rope with itself takes its lock once.
      const Rope theirs = other->copy();
      Writer answer = valueAnswer();
      answer.putBool(rope->copy().sameTextAs(theirs, spliceStart, spliceLength, spliceText));
      return answer.take();
    }
    case FunctionId::ropeSlice: {
      Lent<RopeObject> rope(request);
      const std::uint64_t start = request.readSize();
      const std::uint64_t end = request.readSize();
      return textAnswer(rope->with([&](Rope& r) { return r.slice(start, end); }));
    }
    case FunctionId::ropeCopy: {
      Lent<RopeObject> rope(request);
      return ropeAnswer(rope->copy());
    }
    case FunctionId::uploadNew: {
      const std::uint64_t total = request.readSize();
      if (total > kMaxDocumentBytes) {
        throw std::length_error("an upload of " + std::to_string(total) + " bytes is larger than " +
                                std::to_string(kMaxDocumentBytes >> 20) + " MiB");
      }
      auto* upload = new UploadObject(total);
      Writer answer = valueAnswer();
      answer.putSize(reinterpret_cast<std::uintptr_t>(upload));
      answer.putU32(static_cast<std::uint32_t>(sizeof(UploadObject) + total));
      return answer.take();
    }
    case FunctionId::ropeMatchingBracket: {
      Lent<RopeObject> rope(request);
      const std::uint64_t offset = request.readSize();
      Writer answer = valueAnswer();
      answer.putOptional(rope->with([&](Rope& r) { return matchingBracket(r, offset); }),
                         [](Writer& w, std::uint64_t at) { w.putSize(at); });
      return answer.take();
    }
    case FunctionId::ropeGuideBlocks: {
      Lent<RopeObject> rope(request);
      const std::uint64_t first = request.readSize();
      const std::uint64_t last = request.readSize();
      const std::uint64_t indentWidth = request.readSize();
      const auto blocks = rope->with([&](Rope& r) { return guideBlocks(r, first, last, indentWidth); });
      Writer answer = valueAnswer();
      putCount(answer, blocks.size());
      for (const auto& block : blocks) {
        answer.putI32(lineNumber(block.startLine));
        answer.putI32(lineNumber(block.endLine));
        answer.putI32(lineNumber(block.indentLevel));
        answer.putI32(lineNumber(block.leadingColumns));
      }
      return answer.take();
    }
    default:
      return std::nullopt;
  }
}

std::optional<std::function<Answer()>> prepareRopeLater(FunctionId function, Reader& request) {
  switch (function) {
    case FunctionId::ropeFromBytes: {
      const auto bytes = request.viewBytes();
      return opening([text = std::string(bytes.begin(), bytes.end())] { return ropeFromFileBytes(text); });
    }
    case FunctionId::ropeFromPath:
      return opening([path = request.readString()] { return ropeFromPath(path); });
    case FunctionId::ropeUtf8: {
      Lent<RopeObject> rope(request);
      return [copy = rope->copy()] { return textAnswer(copy.text()); };
    }
    case FunctionId::uploadFinish: {
      Lent<UploadObject> upload(request);
      try {
        return opening([bytes = upload->take()] { return ropeFromFileBytes(bytes); });
      } catch (const OpenFailure& failure) {
        return [answer = openFailureAnswer(failure)] { return answer; };
      }
    }
    case FunctionId::uploadAppend: {
      Lent<UploadObject> upload(request);
      upload->append(request.viewBytes());
      return [] { return valueAnswer().take(); };
    }
    case FunctionId::ropeFoldRanges: {
      Lent<RopeObject> rope(request);
      const std::uint64_t indentWidth = request.readSize();
      return [copy = rope->copy(), indentWidth] {
        const auto blocks = foldBlocks(copy, indentWidth);
        Writer answer = valueAnswer();
        putCount(answer, blocks.size());
        for (const auto& block : blocks) {
          answer.putI32(lineNumber(block.start));
          answer.putI32(lineNumber(block.end));
        }
        return answer.take();
      };
    }
    case FunctionId::ropeWords: {
      Lent<RopeObject> rope(request);
      return [copy = rope->copy()] { return linesAnswer(documentWords(copy)); };
    }
    default:
      return std::nullopt;
  }
}

}  // namespace tarn
