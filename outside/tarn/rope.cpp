#include "outside/tarn/rope.h"

#include <algorithm>

namespace tarn {

// A first, flat form: the whole text in one node.
struct Rope::Node {
  std::string text;
};

namespace {

bool isContinuation(unsigned char c) { return (c & 0xc0) == 0x80; }

std::uint64_t countChars(std::string_view text) {
  std::uint64_t n = 0;
  for (const unsigned char c : text) n += !isContinuation(c);
  return n;
}

[[noreturn]] void outside(const std::string& what) { throw RopeRangeError(what); }

}  // namespace

std::size_t firstInvalidUtf8(std::string_view text) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* p = begin;
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int length = 0;
    std::uint32_t min = 0, code = 0;
    if ((c & 0xe0) == 0xc0) {
      length = 2, min = 0x80, code = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      length = 3, min = 0x800, code = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      length = 4, min = 0x10000, code = c & 0x07;
    } else {
      return static_cast<std::size_t>(p - begin);
    }
    if (end - p < length) return static_cast<std::size_t>(p - begin);
    for (int i = 1; i < length; ++i) {
      if (!isContinuation(p[i])) return static_cast<std::size_t>(p - begin);
      code = (code << 6) | (p[i] & 0x3f);
    }
    if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return static_cast<std::size_t>(p - begin);
    p += length;
  }
  return text.size();
}

Rope::Rope() : _root(std::make_shared<Node>()) {}
Rope::Rope(std::string_view text) : _root(std::make_shared<Node>(Node{std::string(text)})) {}
Rope::Rope(std::shared_ptr<const Node> root) : _root(std::move(root)) {}

std::uint64_t Rope::lenBytes() const { return _root->text.size(); }
std::uint64_t Rope::lenChars() const { return countChars(_root->text); }
std::uint64_t Rope::lenLines() const {
  return 1 + static_cast<std::uint64_t>(std::count(_root->text.begin(), _root->text.end(), '\n'));
}

std::uint64_t Rope::charToByte(std::uint64_t offset) const {
  const std::string& text = _root->text;
  std::uint64_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isContinuation(static_cast<unsigned char>(text[i]))) continue;
    if (chars == offset) return i;
    ++chars;
  }
  if (chars == offset) return text.size();
  outside("offset " + std::to_string(offset) + " is past the end of the text (" + std::to_string(chars) +
          " characters)");
}

std::uint64_t Rope::byteToChar(std::uint64_t byte) const {
  return countChars(std::string_view(_root->text).substr(0, byte));
}

void Rope::insert(std::uint64_t offset, std::string_view text) {
  const std::uint64_t at = charToByte(offset);
  auto node = std::make_shared<Node>(*_root);
  node->text.insert(at, text);
  _root = std::move(node);
}

void Rope::remove(std::uint64_t start, std::uint64_t end) {
  if (start > end) outside("the range " + std::to_string(start) + "…" + std::to_string(end) + " runs backwards");
  const std::uint64_t from = charToByte(start);
  const std::uint64_t to = charToByte(end);
  auto node = std::make_shared<Node>(*_root);
  node->text.erase(from, to - from);
  _root = std::move(node);
}

std::string Rope::slice(std::uint64_t start, std::uint64_t end) const {
  if (start > end) outside("the range " + std::to_string(start) + "…" + std::to_string(end) + " runs backwards");
  const std::uint64_t from = charToByte(start);
  const std::uint64_t to = charToByte(end);
  return _root->text.substr(from, to - from);
}

std::string Rope::text() const { return _root->text; }

std::uint64_t Rope::charToLine(std::uint64_t offset) const {
  const std::uint64_t byte = charToByte(offset);
  return static_cast<std::uint64_t>(std::count(_root->text.begin(), _root->text.begin() + static_cast<std::ptrdiff_t>(byte), '\n'));
}

std::uint64_t Rope::lineToChar(std::uint64_t line) const {
  const std::uint64_t lines = lenLines();
  if (line > lines) outside("line " + std::to_string(line) + " is past the end of the text (" + std::to_string(lines) + " lines)");
  if (line == lines) return lenChars();
  const std::string& text = _root->text;
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < line; ++i) at = text.find('\n', at) + 1;
  return byteToChar(at);
}

std::string Rope::line(std::uint64_t line) const {
  const std::uint64_t lines = lenLines();
  if (line >= lines) outside("line " + std::to_string(line) + " is past the end of the text (" + std::to_string(lines) + " lines)");
  const std::string& text = _root->text;
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < line; ++i) at = text.find('\n', at) + 1;
  const std::size_t end = text.find('\n', at);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::vector<std::string> Rope::lines(std::uint64_t first, std::uint64_t end) const {
  const std::uint64_t count = lenLines();
  if (first > end || end > count) {
    outside("the lines " + std::to_string(first) + "…" + std::to_string(end) + " are not within the text's " +
            std::to_string(count));
  }
  std::vector<std::string> out;
  for (std::uint64_t i = first; i < end; ++i) out.push_back(line(i));
  return out;
}

bool Rope::sameTextAs(const Rope& other, std::uint64_t spliceStart, std::uint64_t spliceLength,
                      std::string_view spliceText) const {
  if (spliceLength > lenChars() || spliceStart > lenChars() - spliceLength) {
    outside("the splice " + std::to_string(spliceStart) + "+" + std::to_string(spliceLength) + " is not within the text");
  }
  Rope spliced = *this;
  spliced.remove(spliceStart, spliceStart + spliceLength);
  spliced.insert(spliceStart, spliceText);
  return spliced._root->text == other._root->text;
}

void Rope::forEachChunk(std::uint64_t from, const std::function<bool(std::string_view)>& visit) const {
  const std::string& text = _root->text;
  if (from < text.size()) visit(std::string_view(text).substr(from));
}

void Rope::forEachChunkBackward(std::uint64_t to, const std::function<bool(std::string_view)>& visit) const {
  const std::string& text = _root->text;
  if (to > 0) visit(std::string_view(text).substr(0, std::min<std::uint64_t>(to, text.size())));
}

int Rope::height() const { return 0; }

}  // namespace tarn
