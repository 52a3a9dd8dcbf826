#pragma once

// The editor's text ropes, kept inside the native library.
//
// The rope's rules, the same for every function here:
// - Offsets and counts are characters, and a character is one Unicode code point. Texts
//   cross as UTF-8. A UTF-16 string (QString) counts a character outside the BMP as two
//   units, a surrogate pair, and the rope as one: whoever holds UTF-16 positions converts
//   them before they cross, never the rope. A text that is not valid UTF-8 (a lone
//   surrogate among them) is refused with TarnPanicError and the rope is left as it was.
// - Only "\n" breaks a line; "\r" is an ordinary character to the edits and queries. A
//   rope has one line more than it has "\n": "" is one empty line, and "a\n" is two lines,
//   "a" and an empty last one. Line texts never hold their "\n".
// - Opening from bytes, a path or an upload turns every "\r\n" into "\n" (a lone "\r"
//   stays), as a short text loaded into the editor is turned, so that a document has the
//   same lines whatever way it came in. Edits and fromText keep what they are given.
// - Offsets run from 0 to lenChars() and lines from 0 to lenLines() - 1; lineToChar() also
//   takes lenLines() and answers lenChars(). An offset, range or line outside these fails
//   with TarnPanicError and changes nothing; matchingBracket() and guideBlocks() answer
//   nothing for positions outside the text instead.
// - A copy (duplicate()) costs no more than a few node references: ropes share their
//   unchanged parts, and an edit of one never shows in another. The asynchronous reads
//   (toUtf8, words, foldRanges) read the rope as it was when they were called, so the
//   caller may go on editing it meanwhile.
// - Line numbers in TarnFoldRange and GuideBlock are 32-bit; a rope of more lines than that
//   fails those calls.
//
// Every function fails with TarnStateError while the bindings are not initialised, and on a
// handle that was disposed of. Event-loop thread only.

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "tarn_api/handle.h"
#include "tarn_api/types.h"

namespace korvel::tarn {

class TarnLibApi;

// Why a file or bytes could not become a rope; raised as itself.
class EditorOpenError : public std::exception {
 public:
  EditorOpenError(EditorOpenErrorKind kind, std::string message);

  EditorOpenErrorKind kind() const { return _kind; }
  const std::string& message() const { return _message; }
  const char* what() const noexcept override { return _text.c_str(); }

  bool operator==(const EditorOpenError& other) const { return _kind == other._kind && _message == other._message; }
  std::size_t hash() const;

 private:
  EditorOpenErrorKind _kind;
  std::string _message;
  std::string _text;  // "EditorOpenError(kind: EditorOpenErrorKind.notFound, message: ...)"
};

// A text rope inside the native library. Owns one reference, released by dispose() or when
// this is destroyed.
class RopeBridge {
 public:
  RopeBridge(TarnLibApi& api, const HandleType& type, std::uint64_t pointer, std::uint32_t sizeEstimate);

  static std::unique_ptr<RopeBridge> fromText(std::string_view text);
  // At most kRopeChunkBytes bytes (openRopeFromBytes takes any length). EditorOpenError
  // (notUtf8) for bytes that are not UTF-8.
  static QCoro::Task<std::unique_ptr<RopeBridge>> fromBytes(std::vector<std::uint8_t> bytes);
  // EditorOpenError: notFound when nothing is at the path, unreadable when it cannot be read
  // (no permission, not a regular file, too large), notUtf8 when its bytes are not UTF-8.
  static QCoro::Task<std::unique_ptr<RopeBridge>> openFile(std::string path);

  std::uint64_t lenChars() const;
  std::uint64_t lenLines() const;
  std::uint64_t charToLine(std::uint64_t offset) const;
  std::uint64_t lineToChar(std::uint64_t line) const;
  std::string line(std::uint64_t line) const;
  // Lines [first, end).
  std::vector<std::string> lines(std::uint64_t first, std::uint64_t end) const;
  // Characters [start, end).
  std::string slice(std::uint64_t start, std::uint64_t end) const;
  std::string toText() const;
  void insert(std::uint64_t offset, std::string_view text);
  void remove(std::uint64_t start, std::uint64_t end);
  // True when this text, with `spliceLength` characters at `spliceStart` replaced by
  // `spliceText`, equals the other rope's text.
  bool sameText(const RopeBridge& other, std::uint64_t spliceStart = 0, std::uint64_t spliceLength = 0,
                std::string_view spliceText = {}) const;
  std::unique_ptr<RopeBridge> duplicate() const;
  QCoro::Task<std::vector<std::uint8_t>> toUtf8() const;
  // The distinct words of the text in the order they first appear: runs of word characters
  // (digits, Latin letters, "_", Hebrew, Arabic, kana, CJK ideographs, Hangul syllables)
  // that do not start with a digit.
  QCoro::Task<std::vector<std::string>> words() const;
  // The offset of the bracket that matches one of "()[]{}" at `offset`, counting only
  // brackets of its kind; nothing when there is no bracket there or no match.
  std::optional<std::uint64_t> matchingBracket(std::uint64_t offset) const;
  // Every foldable block, by first line: a line's unclosed opening bracket up to the line
  // that closes it, or a line ending in ":" over the more indented lines after it (the
  // nearer end when both apply). Tabs count up to the next multiple of `indentWidth`.
  QCoro::Task<std::vector<TarnFoldRange>> foldRanges(std::uint64_t indentWidth) const;
  // The indentation blocks whose guides cross lines [first, last]: a line followed by more
  // indented lines, down to the first line after them that is not more indented (past it
  // when the block opens a bracket that line closes). Blocks are looked for up to 1000
  // lines above `first`, and followed up to 1000 lines below `last`: a longer one is
  // reported as ending there.
  std::vector<GuideBlock> guideBlocks(std::uint64_t first, std::uint64_t last, std::uint64_t indentWidth) const;

  void dispose() { _handle.dispose(); }
  bool isDisposed() const { return _handle.isDisposed(); }
  const OpaqueHandle& handle() const { return _handle; }

 private:
  TarnLibApi* _api;
  OpaqueHandle _handle;
};

// A rope being uploaded in pieces.
class RopeUpload {
 public:
  RopeUpload(TarnLibApi& api, const HandleType& type, std::uint64_t pointer, std::uint32_t sizeEstimate);

  // `total`: the byte count the pieces will add up to.
  static std::unique_ptr<RopeUpload> begin(std::uint64_t total);
  // The next piece; TarnPanicError past the total or after finish().
  QCoro::Task<> append(std::vector<std::uint8_t> bytes);
  // The rope of all pieces; EditorOpenError: notUtf8, or unreadable when the pieces fell
  // short of the total.
  QCoro::Task<std::unique_ptr<RopeBridge>> finish();

  void dispose() { _handle.dispose(); }
  const OpaqueHandle& handle() const { return _handle; }

 private:
  TarnLibApi* _api;
  OpaqueHandle _handle;
};

// No single call carries more file content than this.
inline constexpr std::size_t kRopeChunkBytes = 262'144;

// A rope of UTF-8 bytes of any length: up to kRopeChunkBytes in one call, more through an
// upload in pieces of kRopeChunkBytes. The upload is disposed of when it ends, also when it
// fails. EditorOpenError as fromBytes.
QCoro::Task<std::unique_ptr<RopeBridge>> openRopeFromBytes(std::vector<std::uint8_t> bytes);
QCoro::Task<std::unique_ptr<RopeBridge>> openRopeFromBytes(TarnLibApi& api, std::vector<std::uint8_t> bytes);

}  // namespace korvel::tarn
