#pragma once

// The editor's text rope (its rules are those of tarn_api/rope_bridge.h): UTF-8 text in a
// persistent balanced tree of chunks. Every node counts its bytes, characters (code points)
// and line breaks, so that offsets and lines are found in logarithmic time. Nodes are never
// changed once built: a copy of a Rope shares them all, an edit builds new nodes along one
// path, and a copy may be read on another thread while the original is edited.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// An offset, range or line outside the rope.
class RopeRangeError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

class Rope {
 public:
  struct Node;

  Rope();
  // `text` must be valid UTF-8 (see firstInvalidUtf8).
  explicit Rope(std::string_view text);

  std::uint64_t lenBytes() const;
  std::uint64_t lenChars() const;
  std::uint64_t lenLines() const;

  void insert(std::uint64_t offset, std::string_view text);
  void remove(std::uint64_t start, std::uint64_t end);

  std::string slice(std::uint64_t start, std::uint64_t end) const;
  std::string text() const;
  std::uint64_t charToLine(std::uint64_t offset) const;
  // Also takes lenLines(), which answers lenChars().
  std::uint64_t lineToChar(std::uint64_t line) const;
  std::string line(std::uint64_t line) const;
  std::vector<std::string> lines(std::uint64_t first, std::uint64_t end) const;
  // This text with [spliceStart, spliceStart + spliceLength) replaced by `spliceText`,
  // compared with `other`'s.
  bool sameTextAs(const Rope& other, std::uint64_t spliceStart, std::uint64_t spliceLength,
                  std::string_view spliceText) const;

  std::uint64_t charToByte(std::uint64_t offset) const;
  std::uint64_t byteToChar(std::uint64_t byte) const;
  // The text from byte `from` on, piece by piece, until `visit` answers false.
  void forEachChunk(std::uint64_t from, const std::function<bool(std::string_view)>& visit) const;
  // The text before byte `to`, piece by piece from the end back, until `visit` answers false.
  void forEachChunkBackward(std::uint64_t to, const std::function<bool(std::string_view)>& visit) const;

  // The tree's height, for tests of its balance.
  int height() const;

 private:
  explicit Rope(std::shared_ptr<const Node> root);
  std::shared_ptr<const Node> _root;
};

// The offset of the first byte of `bytes` that is not part of well-formed UTF-8 (no overlong
// forms, surrogates or values past U+10FFFF), or bytes.size() when all are.
std::size_t firstInvalidUtf8(std::string_view bytes);

}  // namespace tarn
