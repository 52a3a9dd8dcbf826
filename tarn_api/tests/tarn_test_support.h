#pragma once

#include <string>
#include <vector>

#include "tarn_api/tarn_lib.h"

namespace korvel::tarn::testing {

// Options whose log collects the library's diagnostics (see libraryLog()).
TarnLib::Options collectingOptions();

// Initialises TarnLib::instance() with the library of this build, once per process. The
// library's diagnostics are collected rather than printed.
void initTarnLib();

// The library's diagnostics since the process started (or the last clear).
std::vector<std::string> libraryLog();
void clearLibraryLog();

}  // namespace korvel::tarn::testing
