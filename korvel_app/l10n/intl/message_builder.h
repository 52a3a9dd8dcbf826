#pragma once

// The small vocabulary in which the generated tables build their messages.

#include <initializer_list>

#include "korvel_app/l10n/intl/messages_all.h"

namespace korvel::l10n::builder {

inline QString utf16(const char16_t* text) { return QString::fromUtf16(text); }

inline std::optional<Message> fixed(const char16_t* text) {
  Message m;
  m.fixed = utf16(text);
  return m;
}

inline MessagePiece lit(const char16_t* text) {
  MessagePiece p;
  p.text = utf16(text);
  return p;
}

inline MessagePiece arg(int index) {
  MessagePiece p;
  p.kind = MessagePiece::Kind::argument;
  p.argument = static_cast<std::uint8_t>(index);
  return p;
}

inline MessagePiece num(int index) {
  MessagePiece p;
  p.kind = MessagePiece::Kind::number;
  p.argument = static_cast<std::uint8_t>(index);
  return p;
}

inline MessagePiece plural(int index,
                           std::initializer_list<std::pair<PluralCategory, std::vector<MessagePiece>>> branches) {
  MessagePiece p;
  p.kind = MessagePiece::Kind::plural;
  p.argument = static_cast<std::uint8_t>(index);
  p.branches.assign(branches.begin(), branches.end());
  return p;
}

inline std::optional<Message> pattern(int arity, std::initializer_list<MessagePiece> pieces) {
  Message m;
  m.arity = arity;
  m.pieces.assign(pieces.begin(), pieces.end());
  return m;
}

}  // namespace korvel::l10n::builder
