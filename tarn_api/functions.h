#pragma once

// The library's functions outside the socket server, through TarnLib::instance(). Each
// fails with TarnStateError while the bindings are not initialised.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "tarn_api/stream.h"
#include "tarn_api/types.h"

namespace korvel::tarn {

// Runs `script` (which defines main(config)) over `config` (JSON text) and answers main's
// result as JSON text. A script error, or one that runs past its time limit, fails with
// TarnError carrying the reason.
QCoro::Task<std::string> evaluateScript(std::string script, std::string config);

// The ids of registered hotkeys as they are pressed, system-wide. Where global hotkeys
// cannot work (no X11 display) the stream fails with the reason and ends; in a Wayland
// session it stays open without presses.
Subscription hotKeyEvents(StreamHandlers<std::uint32_t> handlers);

// Registers exactly `specs` (none for an empty list); answers one failure per spec that could
// not be registered (every one in a Wayland session). TarnError when hotkeys cannot work at
// all (no X11 display).
QCoro::Task<std::vector<HotKeyFailure>> setHotKeys(std::vector<HotKeySpec> specs);

// `bytes` in the character set named `label`, as UTF-8. With `lossy`, bytes that do not
// convert become U+FFFD instead of failing. Nothing when the library did not convert.
QCoro::Task<std::optional<std::vector<std::uint8_t>>> transcodeCharset(std::vector<std::uint8_t> bytes,
                                                                      std::string label, bool lossy);

}  // namespace korvel::tarn
