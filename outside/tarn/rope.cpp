#include "outside/tarn/rope.h"

#include <algorithm>
#include <cstring>

namespace tarn {

// A leaf holds up to kMaxLeaf bytes of text, split only between characters; an inner node
// holds two subtrees whose heights differ by at most one.
struct Rope::Node {
  std::uint64_t bytes = 0;
  std::uint64_t chars = 0;
  std::uint64_t newlines = 0;
  int height = 0;  // 0 for a leaf
  std::shared_ptr<const Node> left;
  std::shared_ptr<const Node> right;
  std::string text;

  bool isLeaf() const { return height == 0; }
};

namespace {

using Node = Rope::Node;
using NodePtr = std::shared_ptr<const Node>;

// Small enough that an edit copies little, large enough that the tree stays shallow.
constexpr std::size_t kMaxLeaf = 1024;
// A new rope's leaves leave room, so that the first edits in them copy only one leaf.
constexpr std::size_t kBuiltLeaf = kMaxLeaf * 3 / 4;

bool isContinuation(unsigned char c) { return (c & 0xc0) == 0x80; }

std::uint64_t countChars(std::string_view text) {
  std::uint64_t n = 0;
  for (const unsigned char c : text) n += !isContinuation(c);
  return n;
}

[[noreturn]] void outside(const std::string& what) { throw RopeRangeError(what); }

int heightOf(const NodePtr& n) { return n ? n->height : -1; }

std::uint64_t countNewlines(std::string_view text) {
  return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
}

// `chars` and `newlines`: the text's counts, when the caller knows them.
NodePtr leaf(std::string text, std::uint64_t chars, std::uint64_t newlines) {
  auto n = std::make_shared<Node>();
  n->bytes = text.size();
  n->chars = chars;
  n->newlines = newlines;
  n->text = std::move(text);
  return n;
}

NodePtr leaf(std::string text) {
  const std::uint64_t chars = countChars(text);
  const std::uint64_t newlines = countNewlines(text);
  return leaf(std::move(text), chars, newlines);
}

NodePtr inner(NodePtr l, NodePtr r) {
  auto n = std::make_shared<Node>();
  n->bytes = l->bytes + r->bytes;
  n->chars = l->chars + r->chars;
  n->newlines = l->newlines + r->newlines;
  n->height = std::max(l->height, r->height) + 1;
  n->left = std::move(l);
  n->right = std::move(r);
  return n;
}

// Two balanced trees whose heights differ by at most two, made one balanced tree.
NodePtr balanced(NodePtr l, NodePtr r) {
  if (heightOf(l) > heightOf(r) + 1) {
    if (heightOf(l->left) >= heightOf(l->right)) return inner(l->left, inner(l->right, std::move(r)));
    const NodePtr& lr = l->right;
    return inner(inner(l->left, lr->left), inner(lr->right, std::move(r)));
  }
  if (heightOf(r) > heightOf(l) + 1) {
    if (heightOf(r->right) >= heightOf(r->left)) return inner(inner(std::move(l), r->left), r->right);
    const NodePtr& rl = r->left;
    return inner(inner(std::move(l), rl->left), inner(rl->right, r->right));
  }
  return inner(std::move(l), std::move(r));
}

// All of `l`, then all of `r`; neighbouring small leaves become one.
NodePtr join(NodePtr l, NodePtr r) {
  if (!l || l->bytes == 0) return r;
  if (!r || r->bytes == 0) return l;
  if (l->isLeaf() && r->isLeaf() && l->bytes + r->bytes <= kMaxLeaf) {
    return leaf(l->text + r->text, l->chars + r->chars, l->newlines + r->newlines);
  }
  if (l->height > r->height + 1) return balanced(l->left, join(l->right, std::move(r)));
  if (r->height > l->height + 1) return balanced(join(std::move(l), r->left), r->right);
  return inner(std::move(l), std::move(r));
}

// The byte of character `offset` within a leaf's text.
std::size_t byteInText(std::string_view text, std::uint64_t offset) {
  std::uint64_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isContinuation(static_cast<unsigned char>(text[i]))) continue;
    if (chars == offset) return i;
    ++chars;
  }
  return text.size();
}

std::size_t byteInLeaf(const Node& n, std::uint64_t offset) {
  return n.chars == n.bytes ? static_cast<std::size_t>(offset) : byteInText(n.text, offset);
}

std::pair<NodePtr, NodePtr> split(const NodePtr& n, std::uint64_t offset) {
  if (!n) return {nullptr, nullptr};
  if (offset == 0) return {nullptr, n};
  if (offset >= n->chars) return {n, nullptr};
  if (n->isLeaf()) {
    const std::size_t at = byteInLeaf(*n, offset);
    std::string head = n->text.substr(0, at);
    const std::uint64_t headNewlines = countNewlines(head);
    return {leaf(std::move(head), offset, headNewlines),
            leaf(n->text.substr(at), n->chars - offset, n->newlines - headNewlines)};
  }
  if (offset <= n->left->chars) {
    auto [a, b] = split(n->left, offset);
    return {std::move(a), join(std::move(b), n->right)};
  }
  auto [a, b] = split(n->right, offset - n->left->chars);
  return {join(n->left, std::move(a)), std::move(b)};
}

// Leaves of at most kMaxLeaf bytes, cut between characters, in a tree of least height.
NodePtr build(std::string_view text) {
  if (text.size() <= kMaxLeaf) return text.empty() ? nullptr : leaf(std::string(text));
  std::vector<NodePtr> level;
  level.reserve(text.size() / (kBuiltLeaf - 3) + 1);
  while (!text.empty()) {
    std::size_t cut = std::min(text.size(), kBuiltLeaf);
    while (cut < text.size() && isContinuation(static_cast<unsigned char>(text[cut]))) --cut;
    level.push_back(leaf(std::string(text.substr(0, cut))));
    text.remove_prefix(cut);
  }
  // Halving the range at each level keeps sibling heights within one of each other.
  struct Builder {
    const std::vector<NodePtr>& leaves;
    NodePtr operator()(std::size_t from, std::size_t to) const {
      if (to - from == 1) return leaves[from];
      const std::size_t mid = from + (to - from) / 2;
      return inner((*this)(from, mid), (*this)(mid, to));
    }
  };
  return Builder{level}(0, level.size());
}

// The same tree with the leaf that holds character `offset` replaced by what `f` makes of it
// (on a boundary between leaves, the earlier one when `earlier`); nullptr when `f` declines.
template <class F>
NodePtr withLeaf(const NodePtr& n, std::uint64_t offset, bool earlier, const F& f) {
  if (n->isLeaf()) return f(n, offset);
  if (offset < n->left->chars || (earlier && offset == n->left->chars)) {
    NodePtr l = withLeaf(n->left, offset, earlier, f);
    return l ? inner(std::move(l), n->right) : nullptr;
  }
  NodePtr r = withLeaf(n->right, offset - n->left->chars, earlier, f);
  return r ? inner(n->left, std::move(r)) : nullptr;
}

bool chunksFrom(const Node& n, std::uint64_t from, const std::function<bool(std::string_view)>& visit) {
  if (n.isLeaf()) return from >= n.bytes || visit(std::string_view(n.text).substr(from));
  if (from < n.left->bytes) {
    if (!chunksFrom(*n.left, from, visit)) return false;
    return chunksFrom(*n.right, 0, visit);
  }
  return chunksFrom(*n.right, from - n.left->bytes, visit);
}

bool chunksBefore(const Node& n, std::uint64_t to, const std::function<bool(std::string_view)>& visit) {
  if (n.isLeaf()) return to == 0 || visit(std::string_view(n.text).substr(0, std::min<std::uint64_t>(to, n.bytes)));
  if (to > n.left->bytes) {
    if (!chunksBefore(*n.right, to - n.left->bytes, visit)) return false;
    return chunksBefore(*n.left, n.left->bytes, visit);
  }
  return chunksBefore(*n.left, to, visit);
}

// The leaves from the start, one after another.
class LeafCursor {
 public:
  explicit LeafCursor(const NodePtr& root) {
    if (root && root->bytes) descend(root.get());
  }
  bool atEnd() const { return _leaf == nullptr; }
  std::string_view rest() const { return std::string_view(_leaf->text).substr(_at); }
  void advance(std::size_t n) {
    _at += n;
    if (_at < _leaf->bytes) return;
    _leaf = nullptr;
    _at = 0;
    while (!_pending.empty()) {
      const Node* next = _pending.back();
      _pending.pop_back();
      if (next->bytes) {
        descend(next);
        return;
      }
    }
  }

 private:
  void descend(const Node* n) {
    while (!n->isLeaf()) {
      _pending.push_back(n->right.get());
      n = n->left.get();
    }
    _leaf = n;
  }

  std::vector<const Node*> _pending;
  const Node* _leaf = nullptr;
  std::size_t _at = 0;
};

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

Rope::Rope() = default;
Rope::Rope(std::string_view text) : _root(build(text)) {}
Rope::Rope(std::shared_ptr<const Node> root) : _root(std::move(root)) {}

std::uint64_t Rope::lenBytes() const { return _root ? _root->bytes : 0; }
std::uint64_t Rope::lenChars() const { return _root ? _root->chars : 0; }
std::uint64_t Rope::lenLines() const { return 1 + (_root ? _root->newlines : 0); }
int Rope::height() const { return _root ? _root->height : 0; }

std::uint64_t Rope::charToByte(std::uint64_t offset) const {
  const std::uint64_t chars = lenChars();
  if (offset > chars) {
    outside("offset " + std::to_string(offset) + " is past the end of the text (" + std::to_string(chars) +
            " characters)");
  }
  if (offset == chars) return lenBytes();
  std::uint64_t bytes = 0;
  const Node* n = _root.get();
  while (!n->isLeaf()) {
    if (offset < n->left->chars) {
      n = n->left.get();
    } else {
      offset -= n->left->chars;
      bytes += n->left->bytes;
      n = n->right.get();
    }
  }
  return bytes + byteInLeaf(*n, offset);
}

std::uint64_t Rope::byteToChar(std::uint64_t byte) const {
  if (byte >= lenBytes()) return lenChars();
  std::uint64_t chars = 0;
  const Node* n = _root.get();
  while (!n->isLeaf()) {
    if (byte < n->left->bytes) {
      n = n->left.get();
    } else {
      byte -= n->left->bytes;
      chars += n->left->chars;
      n = n->right.get();
    }
  }
  return chars + countChars(std::string_view(n->text).substr(0, byte));
}

void Rope::insert(std::uint64_t offset, std::string_view text) {
  if (offset > lenChars()) {
    outside("offset " + std::to_string(offset) + " is past the end of the text (" + std::to_string(lenChars()) +
            " characters)");
  }
  if (text.empty()) return;
  if (!_root) {
    _root = build(text);
    return;
  }
  // Most edits are a few characters within one leaf: only the path to it is copied.
  if (text.size() < kMaxLeaf) {
    NodePtr changed = withLeaf(_root, offset, true, [&](const NodePtr& l, std::uint64_t at) -> NodePtr {
      if (l->bytes + text.size() > kMaxLeaf) return nullptr;
      std::string joined;
      joined.reserve(l->bytes + text.size());
      const std::size_t byte = byteInLeaf(*l, at);
      joined.append(l->text, 0, byte).append(text).append(l->text, byte);
      return leaf(std::move(joined), l->chars + countChars(text), l->newlines + countNewlines(text));
    });
    if (changed) {
      _root = std::move(changed);
      return;
    }
  }
  auto [before, after] = split(_root, offset);
  _root = join(join(std::move(before), build(text)), std::move(after));
}

void Rope::remove(std::uint64_t start, std::uint64_t end) {
  if (start > end) outside("the range " + std::to_string(start) + "…" + std::to_string(end) + " runs backwards");
  if (end > lenChars()) {
    outside("the range " + std::to_string(start) + "…" + std::to_string(end) + " ends past the text (" +
            std::to_string(lenChars()) + " characters)");
  }
  if (start == end) return;
  NodePtr changed = withLeaf(_root, start, false, [&](const NodePtr& l, std::uint64_t at) -> NodePtr {
    // Only a range inside this leaf that leaves some of it.
    if (at + (end - start) > l->chars || end - start == l->chars) return nullptr;
    const std::size_t from = byteInLeaf(*l, at);
    const std::size_t to = byteInLeaf(*l, at + (end - start));
    std::string text;
    text.reserve(l->bytes - (to - from));
    text.append(l->text, 0, from).append(l->text, to);
    const std::uint64_t newlines = l->newlines - countNewlines(std::string_view(l->text).substr(from, to - from));
    return leaf(std::move(text), l->chars - (end - start), newlines);
  });
  if (changed) {
    _root = std::move(changed);
    return;
  }
  auto [before, rest] = split(_root, start);
  auto [removed, after] = split(rest, end - start);
  _root = join(std::move(before), std::move(after));
}

std::string Rope::slice(std::uint64_t start, std::uint64_t end) const {
  if (start > end) outside("the range " + std::to_string(start) + "…" + std::to_string(end) + " runs backwards");
  const std::uint64_t to = charToByte(end);
  const std::uint64_t from = charToByte(start);
  std::string out;
  out.reserve(to - from);
  forEachChunk(from, [&](std::string_view chunk) {
    const std::size_t take = std::min<std::size_t>(chunk.size(), to - from - out.size());
    out.append(chunk.substr(0, take));
    return out.size() < to - from;
  });
  return out;
}

std::string Rope::text() const {
  std::string out;
  out.reserve(lenBytes());
  forEachChunk(0, [&](std::string_view chunk) {
    out.append(chunk);
    return true;
  });
  return out;
}

std::uint64_t Rope::charToLine(std::uint64_t offset) const {
  if (offset > lenChars()) {
    outside("offset " + std::to_string(offset) + " is past the end of the text (" + std::to_string(lenChars()) +
            " characters)");
  }
  if (offset == lenChars()) return lenLines() - 1;
  std::uint64_t lines = 0;
  const Node* n = _root.get();
  while (!n->isLeaf()) {
    if (offset < n->left->chars) {
      n = n->left.get();
    } else {
      offset -= n->left->chars;
      lines += n->left->newlines;
      n = n->right.get();
    }
  }
  const std::size_t at = byteInLeaf(*n, offset);
  return lines + static_cast<std::uint64_t>(std::count(n->text.begin(), n->text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

namespace {

// Bytes and characters before line `line` (0 < line < line count).
std::pair<std::uint64_t, std::uint64_t> lineStart(const Node* n, std::uint64_t line) {
  std::uint64_t bytes = 0, chars = 0;
  while (!n->isLeaf()) {
    if (line <= n->left->newlines) {
      n = n->left.get();
    } else {
      line -= n->left->newlines;
      bytes += n->left->bytes;
      chars += n->left->chars;
      n = n->right.get();
    }
  }
  std::size_t at = 0;
  for (; line > 0; --line) at = n->text.find('\n', at) + 1;
  return {bytes + at, chars + countChars(std::string_view(n->text).substr(0, at))};
}

}  // namespace

std::uint64_t Rope::lineToChar(std::uint64_t line) const {
  const std::uint64_t lines = lenLines();
  if (line > lines) outside("line " + std::to_string(line) + " is past the end of the text (" + std::to_string(lines) + " lines)");
  if (line == 0) return 0;
  if (line == lines) return lenChars();
  return lineStart(_root.get(), line).second;
}

std::vector<std::string> Rope::lines(std::uint64_t first, std::uint64_t end) const {
  const std::uint64_t count = lenLines();
  if (first > end || end > count) {
    outside("the lines " + std::to_string(first) + "…" + std::to_string(end) + " are not within the text's " +
            std::to_string(count));
  }
  std::vector<std::string> out;
  if (first == end) return out;
  out.reserve(end - first);
  out.emplace_back();
  const std::uint64_t from = first == 0 ? 0 : lineStart(_root.get(), first).first;
  forEachChunk(from, [&](std::string_view chunk) {
    while (!chunk.empty()) {
      const std::size_t newline = chunk.find('\n');
      if (newline == std::string_view::npos) {
        out.back().append(chunk);
        return true;
      }
      out.back().append(chunk.substr(0, newline));
      if (out.size() == end - first) return false;
      out.emplace_back();
      chunk.remove_prefix(newline + 1);
    }
    return true;
  });
  return out;
}

std::string Rope::line(std::uint64_t line) const {
  const std::uint64_t lines = lenLines();
  if (line >= lines) outside("line " + std::to_string(line) + " is past the end of the text (" + std::to_string(lines) + " lines)");
  return std::move(this->lines(line, line + 1).front());
}

bool Rope::sameTextAs(const Rope& other, std::uint64_t spliceStart, std::uint64_t spliceLength,
                      std::string_view spliceText) const {
  if (spliceLength > lenChars() || spliceStart > lenChars() - spliceLength) {
    outside("the splice " + std::to_string(spliceStart) + "+" + std::to_string(spliceLength) + " is not within the text");
  }
  Rope spliced = *this;
  spliced.remove(spliceStart, spliceStart + spliceLength);
  spliced.insert(spliceStart, spliceText);
  if (spliced._root == other._root) return true;
  if (spliced.lenBytes() != other.lenBytes()) return false;
  LeafCursor a(spliced._root), b(other._root);
  while (!a.atEnd() && !b.atEnd()) {
    const std::string_view x = a.rest(), y = b.rest();
    const std::size_t n = std::min(x.size(), y.size());
    if (std::memcmp(x.data(), y.data(), n) != 0) return false;
    a.advance(n);
    b.advance(n);
  }
  return a.atEnd() && b.atEnd();
}

void Rope::forEachChunk(std::uint64_t from, const std::function<bool(std::string_view)>& visit) const {
  if (_root && from < _root->bytes) chunksFrom(*_root, from, visit);
}

void Rope::forEachChunkBackward(std::uint64_t to, const std::function<bool(std::string_view)>& visit) const {
  if (_root && to > 0) chunksBefore(*_root, std::min(to, _root->bytes), visit);
}

}  // namespace tarn
