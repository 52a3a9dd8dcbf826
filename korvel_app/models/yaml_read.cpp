#include "korvel_app/models/yaml_read.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <istream>
#include <limits>
#include <streambuf>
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

// The parser writes the escapes \N and \_ as the single bytes 0x85 and 0xA0 instead of the
// UTF-8 of U+0085 and U+00A0. Such a byte can only stand where a character starts (inside a
// well-formed sequence it would be a continuation byte), so there it is re-encoded.
std::string repairEscapedBytes(const std::string& text) {
  if (text.find_first_of("\x85\xA0") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 4);
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0) {
      if (lead == 0x85 || lead == 0xA0) out += '\xC2';
      out += text[i++];
      continue;
    }
    length = std::min(length, text.size() - i);
    out.append(text, i, length);
    i += length;
  }
  return out;
}

constexpr std::string_view kCoreTag = "tag:yaml.org,2002:";

// An input stream over text that is not copied.
class MemoryBuffer : public std::streambuf {
 public:
  explicit MemoryBuffer(std::string_view text) {
    char* begin = const_cast<char*>(text.data());  // read only: the buffer never writes
    setg(begin, begin, begin + text.size());
  }
};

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

Json resolvePlain(const std::string& s) {
  if (coreNull(s)) return Json();
  if (auto b = coreBool(s)) return Json(*b);
  if (auto i = coreInt(s)) return std::move(*i);
  if (auto f = coreFloat(s)) return std::move(*f);
  return Json(s);
}

// A scalar with an explicit tag: the standard types read by their own rule when the text
// fits it; every other tag keeps the text.
Json resolveTagged(std::string_view tag, const std::string& s) {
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
  return Json(s);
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

// Builds the plain value from the parser's events. Anchored values are kept (with their
// node counts) so that an alias costs exactly what it adds.
class Builder : public YAML::EventHandler {
 public:
  Builder(const YamlReadLimits& limits, std::size_t textSize)
      : _limits(limits), _aliasBudget(limits.aliasNodeAllowance + limits.aliasNodesPerByte * textSize) {}

  Json takeResult() { return std::move(_root); }

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override { complete(mark, Json(), 1, 0, anchor, false); }

  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    if (anchor >= _anchors.size() || !_anchors[anchor].complete) {
      throw YamlError("an alias refers to a node that is not complete", mark.line + 1, mark.column + 1);
    }
    const Anchored& a = _anchors[anchor];
    _aliasNodes += a.nodes;
    if (_aliasNodes > _aliasBudget) {
      throw YamlLimitError("the document's aliases expand beyond " + std::to_string(_aliasBudget) +
                          " nodes; it is not read",
                      mark.line + 1, mark.column + 1);
    }
    complete(mark, a.value, a.nodes, a.height, 0, false);
  }

  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& value) override {
    Json v;
    bool mergeKey = false;
    if (tag == "?") {
      mergeKey = value == "<<";
      v = resolvePlain(value);
    } else if (std::string_view(tag).starts_with(kCoreTag)) {
      v = resolveTagged(tag, value);
    } else {
      v = repairEscapedBytes(value);  // quoted ("!") or a tag of its own
    }
    complete(mark, std::move(v), 1, 0, anchor, mergeKey);
  }

  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    open(mark, Json::array(), false, anchor);
  }
  void OnSequenceEnd() override { close(); }

  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    open(mark, Json::object(), true, anchor);
  }
  void OnMapEnd() override {
    applyMerges(_frames.back(), _limits.mergedKeysLast);
    close();
  }

 private:
  struct Merge {
    std::size_t position;  // explicit entries before the merge key
    Json value;
  };
  struct Frame {
    Json value;
    bool mapping = false;
    YAML::anchor_t anchor = 0;
    YAML::Mark mark;
    std::size_t nodes = 1;
    std::size_t height = 1;  // levels of lists and maps, this one included
    bool haveKey = false;
    bool keyIsMerge = false;
    std::string key;
    std::vector<Merge> merges;
    std::unordered_map<std::string, std::size_t> index;  // for large mappings only
  };
  struct Anchored {
    Json value;
    std::size_t nodes = 0;
    std::size_t height = 0;
    bool complete = false;
  };
  static constexpr std::size_t kIndexFrom = 16;
  // The mapping's entries as a plain vector: the map's own operator[] looks keys up.
  using Entries = Json::object_t::Container;

  [[noreturn]] void failTooDeep(const YAML::Mark& mark) const {
    throw YamlLimitError("the document is nested deeper than " + std::to_string(_limits.maxDepth) + " levels",
                    mark.line + 1, mark.column + 1);
  }

  void open(const YAML::Mark& mark, Json value, bool mapping, YAML::anchor_t anchor) {
    if (_frames.size() >= _limits.maxDepth) failTooDeep(mark);
    Frame f;
    f.value = std::move(value);
    f.mapping = mapping;
    f.anchor = anchor;
    f.mark = mark;
    _frames.push_back(std::move(f));
  }

  void close() {
    Frame f = std::move(_frames.back());
    _frames.pop_back();
    complete(f.mark, std::move(f.value), f.nodes, f.height, f.anchor, false);
  }

  void remember(YAML::anchor_t anchor, const Json& value, std::size_t nodes, std::size_t height) {
    if (anchor == 0) return;
    if (_anchors.size() <= anchor) _anchors.resize(anchor + 1);
    _anchors[anchor] = Anchored{value, nodes, height, true};
  }

  void complete(const YAML::Mark& mark, Json value, std::size_t nodes, std::size_t height, YAML::anchor_t anchor,
                bool mergeKey) {
    // An alias brings its whole subtree, so the depth is checked again where it lands.
    if (_frames.size() + height > _limits.maxDepth) failTooDeep(mark);
    remember(anchor, value, nodes, height);
    if (_frames.empty()) {
      _root = std::move(value);
      return;
    }
    Frame& parent = _frames.back();
    parent.nodes += nodes;
    parent.height = std::max(parent.height, height + 1);
    if (!parent.mapping) {
      parent.value.get_ref<Json::array_t&>().push_back(std::move(value));
      return;
    }
    if (!parent.haveKey) {
      parent.haveKey = true;
      parent.keyIsMerge = mergeKey;
      parent.key = value.is_string() ? value.get<std::string>() : plainText(value);
      return;
    }
    parent.haveKey = false;
    if (parent.keyIsMerge) {
      addMerge(mark, parent, std::move(value), _limits.mergedKeysLast);
      return;
    }
    put(parent, std::move(parent.key), std::move(value));
  }

  static Entries& entriesOf(Json& object) {
    return static_cast<Entries&>(object.get_ref<Json::object_t&>());
  }

  static void put(Frame& f, std::string key, Json value) {
    Entries& object = entriesOf(f.value);
    if (object.size() < kIndexFrom) {
      for (auto& entry : object) {
        if (entry.first == key) {
          entry.second = std::move(value);  // a repeated key takes the later value
          return;
        }
      }
      object.emplace_back(std::move(key), std::move(value));
      if (object.size() == kIndexFrom)
        for (std::size_t i = 0; i < object.size(); ++i) f.index.emplace(object[i].first, i);
      return;
    }
    auto [it, added] = f.index.emplace(key, object.size());
    if (!added) {
      object[it->second].second = std::move(value);
      return;
    }
    object.emplace_back(std::move(key), std::move(value));
  }

  static void addMerge(const YAML::Mark& mark, Frame& f, Json value, bool lenient) {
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
      throw YamlError("a merge key (<<) must hold a mapping or a list of mappings", mark.line + 1, mark.column + 1);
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
    Entries& object = entriesOf(f.value);
    if (last) {
      for (auto& merge : f.merges) merge.position = object.size();
    }
    std::unordered_set<std::string> taken;
    for (const auto& entry : object) taken.insert(entry.first);
    Json::object_t merged;
    Entries& out = merged;
    std::size_t next = 0;
    auto addFrom = [&](const Json& map) {
      for (const auto& [k, v] : map.items())
        if (taken.insert(k).second) out.emplace_back(k, v);
    };
    for (const auto& merge : f.merges) {
      for (; next < merge.position; ++next) out.emplace_back(object[next].first, std::move(object[next].second));
      if (merge.value.is_object()) addFrom(merge.value);
      else
        for (const auto& m : merge.value) addFrom(m);
    }
    for (; next < object.size(); ++next) out.emplace_back(object[next].first, std::move(object[next].second));
    f.value = Json(std::move(merged));
  }

  const YamlReadLimits& _limits;
  const std::size_t _aliasBudget;
  std::size_t _aliasNodes = 0;
  std::vector<Frame> _frames;
  std::vector<Anchored> _anchors;
  Json _root;
};

}  // namespace

Json readYaml(std::string_view text, const YamlReadLimits& limits) {
  if (text.size() > limits.maxBytes) {
    throw YamlLimitError("the YAML text is larger than " + std::to_string(limits.maxBytes) + " bytes; it is not read");
  }
  MemoryBuffer buffer(text);
  std::istream in(&buffer);
  Builder builder(limits, text.size());
  try {
    YAML::Parser parser(in);
    parser.HandleNextDocument(builder);
  } catch (const YAML::Exception& e) {
    if (e.mark.is_null()) throw YamlError(e.msg);
    throw YamlError(e.msg, e.mark.line + 1, e.mark.column + 1);
  }
  return builder.takeResult();
}

Json readPlainScalar(const std::string& text) { return resolvePlain(text); }

std::string plainText(const Json& value) {
  std::string out;
  appendPlainText(out, value);
  return out;
}

}  // namespace korvel::models
