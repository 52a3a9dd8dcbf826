#pragma once

// Reading YAML into plain values. Mapping keys become texts (their text form when they are
// not texts), insertion order is kept, and plain scalars are typed by the YAML 1.2 core
// schema (null, bool, int, float); a quoted scalar stays text. Merge keys ("<<") are
// applied as the core applies them. The input size, the nesting depth and what aliases may
// add are capped: a document over a cap is rejected, never expanded.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvel_app/models/format_error.h"
#include "platform/records/any_value.h"

namespace korvel::models {

// Deeper documents are refused, saying why, before their values are built.
inline constexpr std::size_t kMaxYamlNestingDepth = 256;

struct YamlReadLimits {
  std::size_t maxBytes = std::size_t{64} << 20;
  std::size_t maxDepth = kMaxYamlNestingDepth;
  // What aliases may add to the document, in bytes of its values (each node counted as its
  // text and a few words): this many, plus aliasBytesPerByte for every byte of the text. An
  // alias copies its node, so this keeps a document's value near the size of its text. The
  // copies that nested anchors keep of one another count as well.
  std::size_t aliasByteAllowance = std::size_t{1} << 20;
  std::size_t aliasBytesPerByte = 2;
  // Where the keys of merge sources ("<<") go: where the merge key stood, as the core reads
  // them, or after the mapping's own keys. With mergedKeysLast, items of a merge list that are
  // not mappings, and merge values that are neither, are passed over instead of refused.
  bool mergedKeysLast = false;
};

// A text that is not YAML, or a document over a cap. The message names the line and column
// (from 1) when they are known.
class YamlError : public FormatError {
 public:
  YamlError(const std::string& message, std::optional<int> line = std::nullopt,
            std::optional<int> column = std::nullopt);
  std::optional<int> line() const { return _line; }
  std::optional<int> column() const { return _column; }

 private:
  std::optional<int> _line;
  std::optional<int> _column;
};

// A document over one of the caps (size, nesting depth, what anchors and aliases add).
class YamlLimitError : public YamlError {
 public:
  using YamlError::YamlError;
};

// The first document of `text` as a plain value; null when the text holds no document.
Json readYaml(std::string_view text, const YamlReadLimits& limits = {});

// readYaml, but each item of the list under `key` in the top-level map is handed to `item` as
// it is read, in its text form (a text as it is, anything else as plainText gives it), instead
// of being kept: a long list is never held as values. The document then holds an empty list
// under `key`, and `handedOut` says so; when that value is anchored, or is no list, it stays in
// the document and nothing is handed out. None when the items cannot be handed out in order,
// `key` standing twice in the top-level map or a merge key ("<<") there: what was handed out is
// to be dropped, and the text read with readYaml.
struct YamlWithList {
  Json document;
  bool handedOut = false;
};
std::optional<YamlWithList> readYamlHandingOut(std::string_view text, std::string_view key,
                                               const std::function<void(std::string_view)>& item,
                                               const YamlReadLimits& limits = {});

enum class YamlNodeKind { scalar, list, map };

// The first document's top level, without its values: the kind of its root and, for a map,
// each key (a key that is not a scalar has none) with the kind of its value, in order, a
// repeated key again. An alias has the kind of its anchor.
struct YamlTopLevel {
  YamlNodeKind kind = YamlNodeKind::scalar;
  std::vector<std::pair<std::optional<std::string>, YamlNodeKind>> entries;
};

// The top level of `text` for a shape check; none when the text holds no document. Nothing
// below the top level is built. The text is parsed to its end, so that what readYaml refuses as
// not YAML, too large or too deep, this refuses as well, unless `enough` answers true for what
// was read so far (it is asked after each entry of a top-level map): then reading stops there.
std::optional<YamlTopLevel> readYamlTopLevel(std::string_view text, const YamlReadLimits& limits = {},
                                             const std::function<bool(const YamlTopLevel&)>& enough = {});

// What a plain (unquoted) scalar of this text reads as: null, a boolean, a number, or the
// text itself. A writer quotes every text for which this is not the text.
Json readPlainScalar(const std::string& text);

// The text form of a plain value: a text as it is, null as "null", numbers and booleans as
// written ("3", "1.5", "true"), lists as "[a, b]" and maps as "{k: v}".
std::string plainText(const Json& value);

}  // namespace korvel::models
