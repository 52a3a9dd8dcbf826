#include "korvel_app/models/yaml_read.h"

#include <yaml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/records/record.h"

namespace korvel::models {

YamlError::YamlError(const std::string& message, std::optional<int> line, std::optional<int> column)
    : FormatError(line && column ? "line " + std::to_string(*line) + ", column " + std::to_string(*column) + ": " + message
                                 : message),
      _line(line),
      _column(column) {}

namespace {

constexpr std::string_view kCoreTag = "tag:yaml.org,2002:";

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isOctalDigit(char c) { return c >= '0' && c <= '7'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

template <class Pred>
bool allOf(std::string_view s, Pred pred) {
  if (s.empty()) return false;
  for (char c : s)
    if (!pred(c)) return false;
  return true;
}

std::optional<bool> coreBool(std::string_view s) {
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  return std::nullopt;
}

bool coreNull(std::string_view s) { return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL"; }

// [-+]?[0-9]+, 0o[0-7]+ or 0x[0-9a-fA-F]+. Whole numbers beyond the signed 64-bit range read
// as unsigned ones while they fit, else (decimal ones) as floating-point numbers.
std::optional<Json> coreInt(std::string_view s) {
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'o' || s[1] == 'x')) {
    const int base = s[1] == 'o' ? 8 : 16;
    std::string_view digits = s.substr(2);
    if (!allOf(digits, base == 8 ? isOctalDigit : isHexDigit)) return std::nullopt;
    std::uint64_t v = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
    if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
    if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return Json(static_cast<std::int64_t>(v));
    return Json(v);
  }
  std::string_view digits = s;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (!allOf(digits, isDigit)) return std::nullopt;
  std::string_view signedText = negative ? s : digits;
  std::int64_t v = 0;
  auto [ptr, ec] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), v);
  if (ec == std::errc() && ptr == signedText.data() + signedText.size()) return Json(v);
  if (!negative) {
    std::uint64_t u = 0;
    auto [uptr, uec] = std::from_chars(digits.data(), digits.data() + digits.size(), u);
    if (uec == std::errc() && uptr == digits.data() + digits.size()) return Json(u);
  }
  return Json(std::strtod(std::string(s).c_str(), nullptr));
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?, [-+]?\.(inf|Inf|INF), \.(nan|NaN|NAN).
std::optional<Json> coreFloat(std::string_view s) {
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return Json(std::numeric_limits<double>::quiet_NaN());
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body == ".inf" || body == ".Inf" || body == ".INF") {
    return Json(negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
  }
  std::size_t i = 0;
  std::size_t intDigits = 0;
  while (i < body.size() && isDigit(body[i])) ++i, ++intDigits;
  std::size_t fracDigits = 0;
  bool dot = false;
  if (i < body.size() && body[i] == '.') {
    dot = true;
    ++i;
    while (i < body.size() && isDigit(body[i])) ++i, ++fracDigits;
  }
  if (intDigits == 0 && (!dot || fracDigits == 0)) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '-' || body[i] == '+')) ++i;
    std::size_t expDigits = 0;
    while (i < body.size() && isDigit(body[i])) ++i, ++expDigits;
    if (expDigits == 0) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;
  return Json(std::strtod(std::string(s).c_str(), nullptr));
}

Json textValue(std::string_view s) {
  Json v(Json::value_t::string);
  v.get_ref<std::string&>().assign(s);
  return v;
}

// No null, boolean or number starts with another character: such a plain scalar is text.
bool mayBeTyped(std::string_view s) {
  if (s.empty()) return true;
  switch (s[0]) {
    case '~': case 'n': case 'N': case 't': case 'T': case 'f': case 'F': case '-': case '+': case '.':
      return true;
    default:
      return isDigit(s[0]);
  }
}

Json resolvePlain(std::string_view s) {
  if (!mayBeTyped(s)) return textValue(s);
  if (coreNull(s)) return Json();
  if (auto b = coreBool(s)) return Json(*b);
  if (auto i = coreInt(s)) return std::move(*i);
  if (auto f = coreFloat(s)) return std::move(*f);
  return textValue(s);
}

// A scalar with an explicit tag: the standard types read by their own rule when the text
// fits it; every other tag keeps the text.
Json resolveTagged(std::string_view tag, std::string_view s) {
  std::string_view type = tag.substr(kCoreTag.size());
  if (type == "null" && coreNull(s)) return Json();
  if (type == "bool")
    if (auto b = coreBool(s)) return Json(*b);
  if (type == "int")
    if (auto i = coreInt(s)) return std::move(*i);
  if (type == "float") {
    if (auto f = coreFloat(s)) return std::move(*f);
    if (auto i = coreInt(s)) return Json(i->get<double>());
  }
  return textValue(s);
}

void appendPlainText(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::string:
      out += v.get_ref<const std::string&>();
      break;
    case Json::value_t::null:
      out += "null";
      break;
    case Json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_integer:
      out += std::to_string(v.get<std::int64_t>());
      break;
    case Json::value_t::number_unsigned:
      out += std::to_string(v.get<std::uint64_t>());
      break;
    case Json::value_t::number_float:
      records::appendText(out, v.get<double>());
      break;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ", ";
        first = false;
        appendPlainText(out, e);
      }
      out += ']';
      break;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [k, e] : v.items()) {
        if (!first) out += ", ";
        first = false;
        out += k;
        out += ": ";
        appendPlainText(out, e);
      }
      out += '}';
      break;
    }
    default:
      out += v.dump();
  }
}

std::string_view chars(const yaml_char_t* text, std::size_t length) {
  return {reinterpret_cast<const char*>(text), length};
}

std::string_view chars(const yaml_char_t* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// What a node is counted as taking besides its text: about what a value takes in its list
// or map, with the string of a text and what the allocator adds.
constexpr std::size_t kNodeBytes = 64;

// Thrown where a list's items cannot be handed out in the order they end up in.
struct HandOutStopped {};

// Builds the plain value from the parser's events. Anchored values are kept (with their
// sizes) so that an alias costs what its copy takes.
class Builder {
 public:
  Builder(const YamlReadLimits& limits, std::size_t textSize)
      : _limits(limits), _aliasBudget(limits.aliasByteAllowance + limits.aliasBytesPerByte * textSize) {}

  Json takeResult() { return std::move(_root); }

  // Hands out the items of the list under `key` in the top-level map (readYamlHandingOut).
  void handOut(std::string_view key, const std::function<void(std::string_view)>* item) {
    _handOutKey = key;
    _item = item;
  }
  bool handedOut() const { return _handedOut; }

  void scalar(const yaml_event_t& event) {
    const auto& e = event.data.scalar;
    const std::string_view text = chars(e.value, e.length);
    const std::string_view tag = chars(e.tag);
    const bool plain = tag.empty() && e.style == YAML_PLAIN_SCALAR_STYLE;
    // A key that reads as text goes straight into the key, without a value made for it; so
    // does such an item to where it is handed out.
    if (_depth > 0 && e.anchor == nullptr) {
      Frame& parent = _frames[_depth - 1];
      const bool isText =
          (!plain || !mayBeTyped(text)) && (plain || tag.empty() || !tag.starts_with(kCoreTag));
      if (parent.mapping && !parent.haveKey && isText) {
        parent.haveKey = true;
        parent.keyIsMerge = plain && text == "<<";
        parent.key.assign(text);
        parent.bytes += kNodeBytes + text.size();
        keyed(parent);
        return;
      }
      if (parent.handedOut && isText) {
        parent.bytes += kNodeBytes + text.size();
        (*_item)(text);
        return;
      }
    }
    Json v = plain ? resolvePlain(text) : tag.starts_with(kCoreTag) ? resolveTagged(tag, text) : textValue(text);
    complete(event.start_mark, std::move(v), kNodeBytes + text.size(), 0, 0, chars(e.anchor), plain && text == "<<");
  }

  void alias(const yaml_event_t& event) {
    const yaml_mark_t& mark = event.start_mark;
    auto it = _anchors.find(std::string(chars(event.data.alias.anchor)));
    if (it == _anchors.end()) throw YamlError("an alias refers to an anchor that is not defined", line(mark), column(mark));
    if (!it->second.complete) {
      throw YamlError("an alias refers to a node that is not complete", line(mark), column(mark));
    }
    const Anchored& a = it->second;
    spend(mark, a.bytes);  // before the copy is made: the copy is what takes the memory
    complete(mark, a.value, a.bytes, 0, a.height, {}, false);
  }

  void open(const yaml_event_t& event, bool mapping) {
    if (_depth >= _limits.maxDepth) failTooDeep(event.start_mark);
    const std::string_view anchor =
        chars(mapping ? event.data.mapping_start.anchor : event.data.sequence_start.anchor);
    // An anchored list stays whole: an alias may copy it.
    const bool handOut = _item && _depth == 1 && !mapping && anchor.empty() && _frames[0].mapping &&
                         _frames[0].haveKey && _frames[0].key == _handOutKey;
    if (!anchor.empty()) {
      // Until the node is complete, an alias to its name may not land inside it.
      Anchored& a = _anchors[std::string(anchor)];
      a = Anchored{};
    }
    if (_depth == _frames.size()) _frames.emplace_back();
    Frame& f = _frames[_depth++];
    // The frame's list or map of the kind is filled again where it holds one.
    if (mapping ? f.value.is_object() : f.value.is_array()) f.value.clear();
    else f.value = mapping ? Json::object() : Json::array();
    f.mapping = mapping;
    f.anchor.assign(anchor);
    f.mark = event.start_mark;
    f.bytes = kNodeBytes;
    f.anchored = 0;
    f.height = 1;
    f.haveKey = false;
    f.keyIsMerge = false;
    f.merges.clear();
    f.handedOut = handOut;
    _handedOut = _handedOut || handOut;
  }

  void close() {
    Frame& f = _frames[_depth - 1];
    if (f.mapping) applyMerges(f, _limits.mergedKeysLast);
    Json value = exactCopy(f.value);
    --_depth;
    // The frame stays for the next collection this deep; its anchor is read before then.
    complete(f.mark, std::move(value), f.bytes, f.anchored, f.height, f.anchor, false);
  }

 private:
  struct Merge {
    std::size_t position;  // explicit entries before the merge key
    Json value;
  };
  struct Frame {
    Json value;
    bool mapping = false;
    std::string anchor;
    yaml_mark_t mark{};
    std::size_t bytes = kNodeBytes;  // its nodes and texts, aliased ones included
    std::size_t anchored = 0;        // what the outermost anchored nodes in it take
    std::size_t height = 1;          // levels of lists and maps, this one included
    bool haveKey = false;
    bool keyIsMerge = false;
    std::string key;
    std::vector<Merge> merges;
    bool handedOut = false;  // its items go to _item
  };
  struct Anchored {
    Json value;
    std::size_t bytes = 0;
    std::size_t height = 0;
    bool complete = false;
  };

  static int line(const yaml_mark_t& mark) { return static_cast<int>(mark.line) + 1; }
  static int column(const yaml_mark_t& mark) { return static_cast<int>(mark.column) + 1; }

  // A key of the top-level map was read: one that makes the place of the handed-out list
  // unsure stops the hand-out.
  void keyed(const Frame& parent) {
    if (!_item || _depth != 1) return;
    if (parent.keyIsMerge) throw HandOutStopped{};
    if (parent.key == _handOutKey) {
      if (_handOutKeySeen) throw HandOutStopped{};
      _handOutKeySeen = true;
    }
  }

  void handOutItem(const Json& value) {
    if (value.is_string()) (*_item)(value.get_ref<const std::string&>());
    else if (value.is_null()) (*_item)({});
    else (*_item)(plainText(value));
  }

  [[noreturn]] void failTooDeep(const yaml_mark_t& mark) const {
    throw YamlLimitError("the document is nested deeper than " + std::to_string(_limits.maxDepth) + " levels",
                         line(mark), column(mark));
  }

  // What aliases add, and anchored nodes copied once more inside anchored nodes, may take
  // only the budget.
  void spend(const yaml_mark_t& mark, std::size_t bytes) {
    _spent += bytes;
    if (_spent > _aliasBudget) {
      throw YamlLimitError("the document's anchors and aliases expand beyond " + std::to_string(_aliasBudget) +
                               " bytes; it is not read",
                           line(mark), column(mark));
    }
  }

  // `anchored`: what the outermost anchored nodes inside the value take.
  void complete(const yaml_mark_t& mark, Json value, std::size_t bytes, std::size_t anchored, std::size_t height,
                std::string_view anchor, bool mergeKey) {
    // An alias brings its whole subtree, so the depth is checked again where it lands.
    if (_depth + height > _limits.maxDepth) failTooDeep(mark);
    if (!anchor.empty()) {
      // An anchored node is kept as a copy. One copy of each node is no more than the document
      // itself; what a copy holds of the anchored nodes inside it is a copy more, charged, as
      // nested anchors would otherwise multiply a large node by their depth without an alias.
      spend(mark, anchored);
      _anchors[std::string(anchor)] = Anchored{value, bytes, height, true};
      anchored = bytes;
    }
    if (_depth == 0) {
      _root = std::move(value);
      return;
    }
    Frame& parent = _frames[_depth - 1];
    parent.bytes += bytes;
    parent.anchored += anchored;
    parent.height = std::max(parent.height, height + 1);
    if (!parent.mapping) {
      if (parent.handedOut) handOutItem(value);
      else parent.value.get_ref<Json::array_t&>().push_back(std::move(value));
      return;
    }
    if (!parent.haveKey) {
      parent.haveKey = true;
      parent.keyIsMerge = mergeKey;
      if (value.is_string()) parent.key = std::move(value.get_ref<std::string&>());
      else parent.key = plainText(value);
      keyed(parent);
      return;
    }
    parent.haveKey = false;
    if (parent.keyIsMerge) {
      addMerge(mark, parent, std::move(value), _limits.mergedKeysLast);
      return;
    }
    put(parent, std::move(value));
  }

  static Json::object_t& entriesOf(Json& object) { return object.get_ref<Json::object_t&>(); }

  // The frame's list or map moved into one of its exact size, made after all it holds, so
  // that the frame's own grows once per depth and a read value is not left with spare room.
  static Json exactCopy(Json& built) {
    if (built.is_array()) {
      Json::array_t& items = built.get_ref<Json::array_t&>();
      Json::array_t exact;
      exact.reserve(items.size());
      std::move(items.begin(), items.end(), std::back_inserter(exact));
      items.clear();
      return Json(std::move(exact));
    }
    Json::object_t& entries = entriesOf(built);
    Json::object_t exact;
    exact.reserve(entries.size());
    // The keys are unique already: appended without a lookup.
    for (auto& entry : entries) exact.emplace_back(entry.first, std::move(entry.second));
    entries.clear();
    return Json(std::move(exact));
  }

  static void put(Frame& f, Json value) {
    auto [it, added] = entriesOf(f.value).emplace(std::move(f.key), std::move(value));
    if (!added) it->second = std::move(value);  // a repeated key takes the later value
  }

  static void addMerge(const yaml_mark_t& mark, Frame& f, Json value, bool lenient) {
    if (lenient) {
      if (value.is_array()) {
        Json maps = Json::array();
        for (auto& item : value)
          if (item.is_object()) maps.push_back(std::move(item));
        value = std::move(maps);
      } else if (!value.is_object()) {
        return;
      }
      f.merges.push_back(Merge{f.value.size(), std::move(value)});
      return;
    }
    auto fail = [&] {
      throw YamlError("a merge key (<<) must hold a mapping or a list of mappings", line(mark), column(mark));
    };
    if (value.is_array()) {
      for (const auto& item : value)
        if (!item.is_object()) fail();
    } else if (!value.is_object()) {
      fail();
    }
    f.merges.push_back(Merge{f.value.size(), std::move(value)});
  }

  // Merged entries go where their merge key stood; keys written in the mapping itself win,
  // and among merged mappings the earlier one wins.
  static void applyMerges(Frame& f, bool last) {
    if (f.merges.empty()) return;
    Json::object_t& object = entriesOf(f.value);
    if (last) {
      for (auto& merge : f.merges) merge.position = object.size();
    }
    std::unordered_set<std::string> taken;
    for (const auto& entry : object) taken.insert(entry.first);
    // Each key is put once (`taken`), so the entries are appended without a lookup.
    Json::object_t out;
    auto next = object.begin();
    auto addFrom = [&](const Json& map) {
      for (const auto& [k, v] : map.items())
        if (taken.insert(k).second) out.emplace_back(k, v);
    };
    for (const auto& merge : f.merges) {
      for (const auto end = object.begin() + static_cast<std::ptrdiff_t>(merge.position); next != end; ++next)
        out.emplace_back(next->first, std::move(next->second));
      if (merge.value.is_object()) addFrom(merge.value);
      else
        for (const auto& m : merge.value) addFrom(m);
    }
    for (; next != object.end(); ++next) out.emplace_back(next->first, std::move(next->second));
    f.value = Json(std::move(out));
  }

  const YamlReadLimits& _limits;
  const std::size_t _aliasBudget;
  std::size_t _spent = 0;
  // Frames of the open lists and maps, [0, _depth); those past it are kept for reuse.
  std::vector<Frame> _frames;
  std::size_t _depth = 0;
  std::unordered_map<std::string, Anchored> _anchors;  // the latest node of each name
  Json _root;
  std::string_view _handOutKey;
  const std::function<void(std::string_view)>* _item = nullptr;
  bool _handOutKeySeen = false;
  bool _handedOut = false;
};

// The parser and its current event, released however reading ends.
struct Parser {
  yaml_parser_t parser;
  yaml_event_t event{};

  explicit Parser(std::string_view text) {
    if (!yaml_parser_initialize(&parser)) throw std::bad_alloc();
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  }
  ~Parser() {
    yaml_event_delete(&event);
    yaml_parser_delete(&parser);
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
};

// The reader names only a byte offset; the line and column (in characters) are counted here.
std::pair<int, int> positionOf(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  int line = 1;
  int column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++column;
    }
  }
  return {line, column};
}

[[noreturn]] void failParse(const yaml_parser_t& parser, std::string_view text) {
  if (parser.error == YAML_MEMORY_ERROR) throw std::bad_alloc();
  std::string message = parser.problem ? parser.problem : "the text is not YAML";
  if (parser.error == YAML_READER_ERROR) {
    const auto [line, column] = positionOf(text, parser.problem_offset);
    throw YamlError(message, line, column);
  }
  if (parser.context) {
    message += std::string(", ") + parser.context;
    const yaml_mark_t& at = parser.context_mark;
    if (at.line != parser.problem_mark.line || at.column != parser.problem_mark.column) {
      message += " that starts at line " + std::to_string(at.line + 1) + ", column " + std::to_string(at.column + 1);
    }
  }
  throw YamlError(message, static_cast<int>(parser.problem_mark.line) + 1,
                  static_cast<int>(parser.problem_mark.column) + 1);
}

void checkSize(std::string_view text, const YamlReadLimits& limits) {
  if (text.size() > limits.maxBytes) {
    throw YamlLimitError("the YAML text is larger than " + std::to_string(limits.maxBytes) + " bytes; it is not read");
  }
}

// The first document of `text`, built by `builder`.
Json readWith(std::string_view text, Builder& builder) {
  Parser p(text);
  for (;;) {
    yaml_event_delete(&p.event);
    if (!yaml_parser_parse(&p.parser, &p.event)) failParse(p.parser, text);
    switch (p.event.type) {
      case YAML_SCALAR_EVENT:
        builder.scalar(p.event);
        break;
      case YAML_SEQUENCE_START_EVENT:
        builder.open(p.event, false);
        break;
      case YAML_MAPPING_START_EVENT:
        builder.open(p.event, true);
        break;
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        builder.close();
        break;
      case YAML_ALIAS_EVENT:
        builder.alias(p.event);
        break;
      case YAML_DOCUMENT_END_EVENT:  // only the first document is read
      case YAML_STREAM_END_EVENT:
        return builder.takeResult();
      default:
        break;
    }
  }
}

}  // namespace

Json readYaml(std::string_view text, const YamlReadLimits& limits) {
  checkSize(text, limits);
  Builder builder(limits, text.size());
  return readWith(text, builder);
}

std::optional<YamlWithList> readYamlHandingOut(std::string_view text, std::string_view key,
                                               const std::function<void(std::string_view)>& item,
                                               const YamlReadLimits& limits) {
  checkSize(text, limits);
  Builder builder(limits, text.size());
  builder.handOut(key, &item);
  try {
    Json document = readWith(text, builder);
    return YamlWithList{.document = std::move(document), .handedOut = builder.handedOut()};
  } catch (const HandOutStopped&) {
    return std::nullopt;
  }
}

std::optional<YamlTopLevel> readYamlTopLevel(std::string_view text, const YamlReadLimits& limits,
                                             const std::function<bool(const YamlTopLevel&)>& enough) {
  if (text.size() > limits.maxBytes) {
    throw YamlLimitError("the YAML text is larger than " + std::to_string(limits.maxBytes) + " bytes; it is not read");
  }
  Parser p(text);
  std::optional<YamlTopLevel> top;
  // Each name's latest node; none while that node is still open.
  std::unordered_map<std::string, std::optional<YamlNodeKind>> anchors;
  // Per open collection: its kind and anchor, kept until it closes.
  std::vector<std::pair<YamlNodeKind, std::string>> open;
  bool expectKey = true;
  bool valueOpen = false;  // a list or map value of the root map is being read
  std::optional<std::string> key;
  // A node that starts with the root map open is one of its keys or values.
  // `opens`: a list or map starts here; `text`: a scalar's.
  const auto atTop = [&](YamlNodeKind kind, std::optional<std::string_view> text, bool opens = false) {
    if (open.empty()) {
      top.emplace().kind = kind;
      return false;
    }
    if (open.size() != 1 || open.front().first != YamlNodeKind::map) return false;
    const bool value = !expectKey;
    if (value) top->entries.emplace_back(std::move(key), kind);
    else key = text ? std::optional<std::string>(*text) : std::nullopt;
    expectKey = !expectKey;
    // A list or map value is asked about once it is complete.
    if (value && opens) valueOpen = true;
    return value && !valueOpen && enough && enough(*top);
  };
  for (;;) {
    yaml_event_delete(&p.event);
    if (!yaml_parser_parse(&p.parser, &p.event)) failParse(p.parser, text);
    const yaml_event_t& e = p.event;
    switch (e.type) {
      case YAML_SCALAR_EVENT: {
        const std::string_view anchor = chars(e.data.scalar.anchor);
        if (!anchor.empty()) anchors[std::string(anchor)] = YamlNodeKind::scalar;
        if (atTop(YamlNodeKind::scalar, chars(e.data.scalar.value, e.data.scalar.length))) return top;
        break;
      }
      case YAML_ALIAS_EVENT: {
        auto it = anchors.find(std::string(chars(e.data.alias.anchor)));
        if (it == anchors.end()) {
          throw YamlError("an alias refers to an anchor that is not defined", int(e.start_mark.line) + 1,
                          int(e.start_mark.column) + 1);
        }
        if (!it->second) {
          throw YamlError("an alias refers to a node that is not complete", int(e.start_mark.line) + 1,
                          int(e.start_mark.column) + 1);
        }
        if (atTop(*it->second, std::nullopt)) return top;
        break;
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        if (open.size() >= limits.maxDepth) {
          throw YamlLimitError("the document is nested deeper than " + std::to_string(limits.maxDepth) + " levels",
                               int(e.start_mark.line) + 1, int(e.start_mark.column) + 1);
        }
        const bool mapping = e.type == YAML_MAPPING_START_EVENT;
        const YamlNodeKind kind = mapping ? YamlNodeKind::map : YamlNodeKind::list;
        atTop(kind, std::nullopt, true);
        const std::string_view anchor = chars(mapping ? e.data.mapping_start.anchor : e.data.sequence_start.anchor);
        if (!anchor.empty()) anchors[std::string(anchor)] = std::nullopt;
        open.emplace_back(kind, anchor);
        break;
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        // An anchor names its node once the node is complete, as readYaml has it.
        if (!open.back().second.empty()) anchors[open.back().second] = open.back().first;
        open.pop_back();
        if (valueOpen && open.size() == 1) {
          valueOpen = false;
          if (enough && enough(*top)) return top;
        }
        break;
      case YAML_DOCUMENT_END_EVENT:  // only the first document is read
      case YAML_STREAM_END_EVENT:
        return top;
      default:
        break;
    }
  }
}

Json readPlainScalar(const std::string& text) { return resolvePlain(text); }

std::string plainText(const Json& value) {
  std::string out;
  appendPlainText(out, value);
  return out;
}

}  // namespace korvel::models
