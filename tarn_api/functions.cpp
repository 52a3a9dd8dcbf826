#include "tarn_api/functions.h"

#include "tarn_api/tarn_lib.h"

namespace korvel::tarn {

QCoro::Task<std::string> evaluateScript(std::string script, std::string config) {
  // In its own statement: GCC 12 destroys temporaries of a co_await expression twice.
  auto call = TarnLib::instance().api().evaluateScript(std::move(script), std::move(config));
  co_return co_await std::move(call);
}

Subscription hotKeyEvents(StreamHandlers<std::uint32_t> handlers) {
  return TarnLib::instance().api().hotKeyEvents(std::move(handlers));
}

QCoro::Task<std::vector<HotKeyFailure>> setHotKeys(std::vector<HotKeySpec> specs) {
  auto call = TarnLib::instance().api().setHotKeys(std::move(specs));
  co_return co_await std::move(call);
}

QCoro::Task<std::optional<std::vector<std::uint8_t>>> transcodeCharset(std::vector<std::uint8_t> bytes,
                                                                      std::string label, bool lossy) {
  auto call = TarnLib::instance().api().transcodeCharset(std::move(bytes), std::move(label), lossy);
  co_return co_await std::move(call);
}

}  // namespace korvel::tarn
