#pragma once

// The records that cross the boundary to the native library.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/records/record.h"

namespace korvel::tarn {

KORVEL_ENUM(IpcEventKind, connected, message, disconnected, failed)

// One event of a socket server: a peer connected, one message it sent (`data`), it went away
// (`message`: why, when the connection broke) or the server failed (`message`: the error).
struct IpcEvent {
  IpcEventKind kind = IpcEventKind::connected;
  std::optional<std::uint32_t> connectionId;
  List<std::uint8_t> data;
  std::optional<std::string> message;
  KORVEL_RECORD(IpcEvent, kind, connectionId, data, message)
};

// The order must match the library's.
KORVEL_ENUM(HotKeyModifier, alt, capsLock, control, fn, meta, shift)

// One global hotkey to register: `id` comes back with each press and with a failure.
struct HotKeySpec {
  std::int32_t id = 0;
  std::int32_t keyCode = 0;
  List<HotKeyModifier> modifiers;
  KORVEL_RECORD(HotKeySpec, id, keyCode, modifiers)
};

struct HotKeyFailure {
  std::uint32_t id = 0;
  std::string message;
  KORVEL_RECORD(HotKeyFailure, id, message)
};

KORVEL_ENUM(EditorOpenErrorKind, notFound, notUtf8, unreadable)

// A foldable block of a rope's text: its first and its last line.
struct TarnFoldRange {
  std::int32_t start = 0;
  std::int32_t end = 0;
  KORVEL_RECORD(TarnFoldRange, start, end)
};

// An indentation block for a guide: the guide runs below `startLine` down to, not into,
// `endLine`; `leadingColumns` is the indentation of the start line, `indentLevel` that in
// indent widths.
struct GuideBlock {
  std::int32_t startLine = 0;
  std::int32_t endLine = 0;
  std::int32_t indentLevel = 0;
  std::int32_t leadingColumns = 0;
  KORVEL_RECORD(GuideBlock, startLine, endLine, indentLevel, leadingColumns)
};

}  // namespace korvel::tarn
