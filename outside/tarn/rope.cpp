#include "outside/tarn/rope.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>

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

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

std::uint64_t word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// How many bytes of `w` have their top bit set (no other bit may be).
std::uint64_t topBits(std::uint64_t w) { return ((w >> 7) * 0x0101010101010101ull) >> 56; }

// Counted a word at a time: a leaf is counted whenever it is made.
std::uint64_t countChars(std::string_view text) {
  std::uint64_t continuations = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    const std::uint64_t w = word(text.data() + i);
    // A continuation byte has its top bit set and the next one clear.
    continuations += topBits(w & ~(w << 1) & kHighBits);
  }
  for (; i < text.size(); ++i) continuations += isContinuation(static_cast<unsigned char>(text[i]));
  return text.size() - continuations;
}

[[noreturn]] void outside(const std::string& what) { throw RopeRangeError(what); }

int heightOf(const NodePtr& n) { return n ? n->height : -1; }

std::uint64_t countNewlines(std::string_view text) {
  constexpr std::uint64_t kLow = 0x7f7f7f7f7f7f7f7full;
  std::uint64_t n = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    const std::uint64_t y = word(text.data() + i) ^ 0x0a0a0a0a0a0a0a0aull;
    // The top bit of each byte of `t` is clear exactly where `y` has a zero byte.
    const std::uint64_t t = ((y & kLow) + kLow) | y;
    n += topBits(~t & kHighBits);
  }
  for (; i < text.size(); ++i) n += text[i] == '\n';
  return n;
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

// What an edit inside one leaf changed.
struct LeafChange {
  std::uint64_t bytes, chars, newlines;  // added (or, by wrap-around, taken away)
};

// When no other rope shares the path to the leaf of `offset` (chosen as withLeaf does), the
// leaf is changed where it is by `f`, which answers the change or nothing to decline, and
// the counts above it follow. False when the path is shared or `f` declined.
template <class F>
bool editUniqueLeaf(const NodePtr& root, std::uint64_t offset, bool earlier, const F& f) {
  Node* path[128];
  int depth = 0;
  const NodePtr* n = &root;
  for (;;) {
    if (n->use_count() != 1 || depth == static_cast<int>(std::size(path))) return false;
    Node* node = const_cast<Node*>(n->get());
    path[depth++] = node;
    if (node->isLeaf()) break;
    if (offset < node->left->chars || (earlier && offset == node->left->chars)) {
      n = &node->left;
    } else {
      offset -= node->left->chars;
      n = &node->right;
    }
  }
  // Pairs with the release of a reference dropped on another thread, whose reads of these
  // nodes must end before they change.
  std::atomic_thread_fence(std::memory_order_acquire);
  const std::optional<LeafChange> change = f(*path[depth - 1], offset);
  if (!change) return false;
  for (int i = depth - 2; i >= 0; --i) {
    path[i]->bytes += change->bytes;
    path[i]->chars += change->chars;
    path[i]->newlines += change->newlines;
  }
  return true;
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
  // The leaf when the cursor stands at its start.
  const Node* wholeLeaf() const { return _at == 0 ? _leaf : nullptr; }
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

// The leaf in which the `value`-th unit of `metric` (bytes, chars or newlines, from 0) lies,
// with the counts of everything before that leaf and the unit's index within it.
struct Located {
  const Node* leaf;
  std::uint64_t bytes = 0, chars = 0, newlines = 0;
  std::uint64_t within;
};

Located locate(const Node* n, std::uint64_t Node::*metric, std::uint64_t value) {
  Located at{nullptr, 0, 0, 0, value};
  while (!n->isLeaf()) {
    const Node& left = *n->left;
    if (at.within < left.*metric) {
      n = n->left.get();
    } else {
      at.within -= left.*metric;
      at.bytes += left.bytes;
      at.chars += left.chars;
      at.newlines += left.newlines;
      n = n->right.get();
    }
  }
  at.leaf = n;
  return at;
}

void checkOffset(std::uint64_t offset, std::uint64_t chars) {
  if (offset > chars) {
    outside("offset " + std::to_string(offset) + " is past the end of the text (" + std::to_string(chars) +
            " characters)");
  }
}

}  // namespace

Rope::Rope() = default;
Rope::Rope(std::string_view text) : _root(build(text)) {}
Rope::Rope(std::shared_ptr<const Node> root) : _root(std::move(root)) {}

std::uint64_t Rope::lenBytes() const { return _root ? _root->bytes : 0; }
std::uint64_t Rope::lenChars() const { return _root ? _root->chars : 0; }
std::uint64_t Rope::lenLines() const { return 1 + (_root ? _root->newlines : 0); }
int Rope::height() const { return _root ? _root->height : 0; }

std::uint64_t Rope::charToByte(std::uint64_t offset) const {
  checkOffset(offset, lenChars());
  if (offset == lenChars()) return lenBytes();
  const Located at = locate(_root.get(), &Node::chars, offset);
  return at.bytes + byteInLeaf(*at.leaf, at.within);
}

std::uint64_t Rope::byteToChar(std::uint64_t byte) const {
  if (byte >= lenBytes()) return lenChars();
  const Located at = locate(_root.get(), &Node::bytes, byte);
  return at.chars + countChars(std::string_view(at.leaf->text).substr(0, at.within));
}

void Rope::insert(std::uint64_t offset, std::string_view text) {
  checkOffset(offset, lenChars());
  if (text.empty()) return;
  if (!_root) {
    _root = build(text);
    return;
  }
  // Most edits are a few characters within one leaf: it changes in place when this rope
  // alone holds it, else only the path to it is copied.
  if (text.size() < kMaxLeaf) {
    const bool changedInPlace = editUniqueLeaf(_root, offset, true, [&](Node& l, std::uint64_t at) -> std::optional<LeafChange> {
      if (l.bytes + text.size() > kMaxLeaf) return std::nullopt;
      l.text.insert(byteInLeaf(l, at), text);
      const LeafChange change{text.size(), countChars(text), countNewlines(text)};
      l.bytes += change.bytes;
      l.chars += change.chars;
      l.newlines += change.newlines;
      return change;
    });
    if (changedInPlace) return;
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
  const bool changedInPlace = editUniqueLeaf(_root, start, false, [&](Node& l, std::uint64_t at) -> std::optional<LeafChange> {
    if (at + (end - start) > l.chars || end - start == l.chars) return std::nullopt;
    const std::size_t from = byteInLeaf(l, at);
    const std::size_t to = byteInLeaf(l, at + (end - start));
    const std::uint64_t newlines = countNewlines(std::string_view(l.text).substr(from, to - from));
    l.text.erase(from, to - from);
    // Subtracted by wrap-around in the nodes above.
    const LeafChange change{0 - std::uint64_t(to - from), 0 - (end - start), 0 - newlines};
    l.bytes += change.bytes;
    l.chars += change.chars;
    l.newlines += change.newlines;
    return change;
  });
  if (changedInPlace) return;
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
  checkOffset(offset, lenChars());
  if (offset == lenChars()) return lenLines() - 1;
  const Located at = locate(_root.get(), &Node::chars, offset);
  const std::string& text = at.leaf->text;
  const auto end = text.begin() + static_cast<std::ptrdiff_t>(byteInLeaf(*at.leaf, at.within));
  return at.newlines + static_cast<std::uint64_t>(std::count(text.begin(), end, '\n'));
}

namespace {

// Bytes and characters before line `line` (0 < line < line count).
std::pair<std::uint64_t, std::uint64_t> lineStart(const Node* n, std::uint64_t line) {
  // The line starts after the text's newline number line - 1 (from 0).
  const Located at = locate(n, &Node::newlines, line - 1);
  const std::string& text = at.leaf->text;
  std::size_t after = 0;
  for (std::uint64_t i = 0; i <= at.within; ++i) after = text.find('\n', after) + 1;
  return {at.bytes + after, at.chars + countChars(std::string_view(text).substr(0, after))};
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
    // Ropes that share leaves (a copy and its original) skip the shared ones unread.
    const bool shared = a.wholeLeaf() && a.wholeLeaf() == b.wholeLeaf();
    if (!shared && std::memcmp(x.data(), y.data(), n) != 0) return false;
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
