#pragma once

// The registry of message tables and the shape of one table. The tables and the key list are
// generated from the message files; every table holds the same keys in the same order, with
// the same kinds and arities, so a key's enum value indexes every table.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvel_app/l10n/intl/message_keys.h"

namespace korvel::l10n {

class MessageArg;

enum class PluralCategory : std::uint8_t { zero, one, two, few, many, other };

// One piece of a message: literal text, an argument, the plural selector's number written as
// plain digits, or a plural selection over branches.
struct MessagePiece {
  enum class Kind : std::uint8_t { literal, argument, number, plural };
  Kind kind = Kind::literal;
  std::uint8_t argument = 0;  // 0-based
  QString text;
  std::vector<std::pair<PluralCategory, std::vector<MessagePiece>>> branches;
};

// A fixed text, or a pattern over `arity` arguments.
struct Message {
  int arity = 0;
  QString fixed;
  std::vector<MessagePiece> pieces;
  bool isFixed() const { return arity == 0; }
};

// One locale's table: a message per key, indexed by MessageKey. A slot may be empty only in
// hand-built tables (tests); the generated ones are complete.
struct MessageTable {
  explicit MessageTable(std::string name) : localeName(std::move(name)) {}
  std::string localeName;
  std::vector<std::optional<Message>> messages;

  const Message* find(MessageKey key) const {
    const auto index = static_cast<std::size_t>(key);
    return index < messages.size() && messages[index] ? &*messages[index] : nullptr;
  }
};

// A message as the generated tables store it: a fixed text, or a pattern in the generator's
// encoding, decoded when the table is built.
struct EncodedMessage {
  int arity;
  const char16_t* text;
};

MessageTable decodedTable(std::string localeName, std::span<const EncodedMessage> messages);

struct KeyInfo {
  const char* name;
  int arity;          // 0 for a fixed text
  int pluralSelector; // 0-based argument that selects a plural form in some table, or -1
};

const KeyInfo& keyInfo(MessageKey key);
// The key of a name, by exact comparison.
std::optional<MessageKey> messageKeyNamed(std::string_view name);

struct LocaleEntry {
  const char* name;
  const MessageTable& (*table)();
};

// The locales that have a table, the reference (English) first.
std::span<const LocaleEntry> registeredLocales();

// Availability: true exactly when `name` is a registered locale name (exact comparison).
bool messagesAvailableFor(std::string_view name);
// The table filed under exactly `name`, built at its first request; nullptr for other names.
const MessageTable* exactLocaleTable(std::string_view name);
// The English table, which answers every key.
const MessageTable& englishTable();

// The text of `key` in `table`, formatted with `arguments` under the current plural rules;
// the English text, under English's rules, when `table` is nullptr or lacks the key.
QString lookupText(const MessageTable* table, MessageKey key, std::span<const MessageArg> arguments);

// A related name that `accepts` takes: the name itself, its canonical form, language and
// region without the script, the language alone, each with a legacy language code swapped,
// and finally "fallback". Nothing when none is accepted.
std::optional<std::string> verifiedLocaleName(std::string_view name,
                                              const std::function<bool(std::string_view)>& accepts);
// "-" becomes "_" and a two-letter region is upper-cased: "zh-cn" gives "zh_CN".
std::string canonicalLocaleName(std::string_view name);

}  // namespace korvel::l10n
