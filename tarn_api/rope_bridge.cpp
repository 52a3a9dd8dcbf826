#include "tarn_api/rope_bridge.h"

#include <functional>
#include <utility>

#include "platform/records/enums.h"
#include "tarn_api/tarn_lib.h"

namespace korvel::tarn {

EditorOpenError::EditorOpenError(EditorOpenErrorKind kind, std::string message)
    : _kind(kind), _message(std::move(message)) {
  _text = "EditorOpenError(kind: " + std::string(records::enumTypeName<EditorOpenErrorKind>()) + "." +
          std::string(records::enumName(kind)) + ", message: " + _message + ")";
}

std::size_t EditorOpenError::hash() const {
  return std::hash<std::string>()(_message) * 31 + static_cast<std::size_t>(records::enumIndex(_kind));
}

RopeBridge::RopeBridge(TarnLibApi& api, const HandleType& type, std::uint64_t pointer, std::uint32_t sizeEstimate)
    : _api(&api), _handle(type, pointer, sizeEstimate) {}

std::unique_ptr<RopeBridge> RopeBridge::fromText(std::string_view text) {
  return TarnLib::instance().api().ropeFromText(text);
}

QCoro::Task<std::unique_ptr<RopeBridge>> RopeBridge::fromBytes(std::vector<std::uint8_t> bytes) {
  return TarnLib::instance().api().ropeFromBytes(std::move(bytes));
}

QCoro::Task<std::unique_ptr<RopeBridge>> RopeBridge::openFile(std::string path) {
  return TarnLib::instance().api().ropeFromPath(std::move(path));
}

std::uint64_t RopeBridge::lenChars() const { return _api->ropeLenChars(_handle); }
std::uint64_t RopeBridge::lenLines() const { return _api->ropeLenLines(_handle); }
std::uint64_t RopeBridge::charToLine(std::uint64_t offset) const { return _api->ropeCharToLine(_handle, offset); }
std::uint64_t RopeBridge::lineToChar(std::uint64_t line) const { return _api->ropeLineToChar(_handle, line); }
std::string RopeBridge::line(std::uint64_t line) const { return _api->ropeLine(_handle, line); }

std::vector<std::string> RopeBridge::lines(std::uint64_t first, std::uint64_t end) const {
  return _api->ropeLines(_handle, first, end);
}

std::string RopeBridge::slice(std::uint64_t start, std::uint64_t end) const {
  return _api->ropeSlice(_handle, start, end);
}

std::string RopeBridge::toText() const { return _api->ropeText(_handle); }
void RopeBridge::insert(std::uint64_t offset, std::string_view text) { _api->ropeInsert(_handle, offset, text); }
void RopeBridge::remove(std::uint64_t start, std::uint64_t end) { _api->ropeRemove(_handle, start, end); }

bool RopeBridge::sameText(const RopeBridge& other, std::uint64_t spliceStart, std::uint64_t spliceLength,
                          std::string_view spliceText) const {
  return _api->ropeCompare(_handle, other._handle, spliceStart, spliceLength, spliceText);
}

std::unique_ptr<RopeBridge> RopeBridge::duplicate() const { return _api->ropeCopy(_handle); }
QCoro::Task<std::vector<std::uint8_t>> RopeBridge::toUtf8() const { return _api->ropeUtf8(_handle); }
QCoro::Task<std::vector<std::string>> RopeBridge::words() const { return _api->ropeWords(_handle); }

std::optional<std::uint64_t> RopeBridge::matchingBracket(std::uint64_t offset) const {
  return _api->ropeMatchingBracket(_handle, offset);
}

QCoro::Task<std::vector<TarnFoldRange>> RopeBridge::foldRanges(std::uint64_t indentWidth) const {
  return _api->ropeFoldRanges(_handle, indentWidth);
}

std::vector<GuideBlock> RopeBridge::guideBlocks(std::uint64_t first, std::uint64_t last,
                                                std::uint64_t indentWidth) const {
  return _api->ropeGuideBlocks(_handle, first, last, indentWidth);
}

RopeUpload::RopeUpload(TarnLibApi& api, const HandleType& type, std::uint64_t pointer, std::uint32_t sizeEstimate)
    : _api(&api), _handle(type, pointer, sizeEstimate) {}

std::unique_ptr<RopeUpload> RopeUpload::begin(std::uint64_t total) { return TarnLib::instance().api().uploadNew(total); }

QCoro::Task<> RopeUpload::append(std::vector<std::uint8_t> bytes) { return _api->uploadAppend(_handle, std::move(bytes)); }

QCoro::Task<std::unique_ptr<RopeBridge>> RopeUpload::finish() { return _api->uploadFinish(_handle); }

QCoro::Task<std::unique_ptr<RopeBridge>> openRopeFromBytes(std::vector<std::uint8_t> bytes) {
  // In its own statement: GCC 12 destroys temporaries of a co_await expression twice.
  auto call = openRopeFromBytes(TarnLib::instance().api(), std::move(bytes));
  co_return co_await std::move(call);
}

QCoro::Task<std::unique_ptr<RopeBridge>> openRopeFromBytes(TarnLibApi& api, std::vector<std::uint8_t> bytes) {
  if (bytes.size() <= kRopeChunkBytes) {
    auto call = api.ropeFromBytes(std::move(bytes));
    co_return co_await std::move(call);
  }
  // The upload is released however this ends: by its owner going out of scope.
  const std::unique_ptr<RopeUpload> upload = api.uploadNew(bytes.size());
  for (std::size_t at = 0; at < bytes.size(); at += kRopeChunkBytes) {
    const std::size_t end = std::min(bytes.size(), at + kRopeChunkBytes);
    auto append = api.uploadAppend(upload->handle(), std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                                                bytes.begin() + static_cast<std::ptrdiff_t>(end)));
    co_await std::move(append);
  }
  auto finish = api.uploadFinish(upload->handle());
  auto rope = co_await std::move(finish);
  co_return rope;
}

}  // namespace korvel::tarn
