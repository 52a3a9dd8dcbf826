#pragma once

// Awaiting the application's coroutines from a benchmark, and the native library they need.

#include <QCoreApplication>
#include <QEventLoop>
#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include <qcoro/qcorotask.h>

#include "tarn_api/tarn_lib.h"

namespace korvel::bench {

// Runs the event loop until `task` ends. It turns the application's loop as a caller on it
// would, rather than nesting a loop per call, whose quit() costs a wake-up of its own.
template <class T>
T await(QCoro::Task<T> task) {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
  auto runner = [&]() -> QCoro::Task<> {
    try {
      value.emplace(co_await std::move(task));
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
  };
  auto running = runner();
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

inline void awaitVoid(QCoro::Task<> task) {
  await([](QCoro::Task<> t) -> QCoro::Task<bool> {
    co_await std::move(t);
    co_return true;
  }(std::move(task)));
}

// Loads the native library with its diagnostics dropped; false (and a line on stderr) when it
// cannot be loaded.
inline bool loadNativeLibrary() {
  tarn::TarnLib::Options options;
  options.log = [](int, std::string_view) {};
  try {
    await([](tarn::TarnLib::Options o) -> QCoro::Task<bool> {
      co_await tarn::TarnLib::instance().init(std::move(o));
      co_return true;
    }(std::move(options)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot load the native library: %s\n", e.what());
    return false;
  }
  return true;
}

}  // namespace korvel::bench
