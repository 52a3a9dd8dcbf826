#pragma once

// The native library that the application's coroutines need in a benchmark.

#include <cstdio>
#include <exception>
#include <string_view>

#include "bench/await.h"
#include "tarn_api/tarn_lib.h"

namespace korvel::bench {

// Loads the native library with its diagnostics dropped; false (and a line on stderr) when it
// cannot be loaded.
inline bool loadNativeLibrary() {
  tarn::TarnLib::Options options;
  options.log = [](int, std::string_view) {};
  try {
    await(tarn::TarnLib::instance().init(std::move(options)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot load the native library: %s\n", e.what());
    return false;
  }
  return true;
}

}  // namespace korvel::bench
