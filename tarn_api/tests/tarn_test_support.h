#pragma once

#include <memory>
#include <optional>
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

// Sets (or with nothing, removes) one environment variable while it lives; then restores it.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string _name;
  std::optional<std::string> _previous;
};

// A private X server (Xvfb) on a display number it picks itself, stopped when this goes.
// The name is empty when Xvfb is not installed or did not start.
class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // Such as ":3".
  const std::string& name() const { return _name; }

 private:
  struct Process;
  std::unique_ptr<Process> _process;
  std::string _name;
};

#ifdef TARN_TEST_HAS_XCB
// Another client of an X server, taking key chords as another application would.
class OtherX11Client {
 public:
  explicit OtherX11Client(const std::string& display);
  ~OtherX11Client();
  OtherX11Client(const OtherX11Client&) = delete;
  OtherX11Client& operator=(const OtherX11Client&) = delete;

  bool connected() const;
  // Grabs control+alt and the key of the lowercase `letter` on the root window, for as long
  // as this lives; false when the server refused (another client holds it) or no key has it.
  bool grabWithControlAlt(char letter);

 private:
  struct Connection;
  std::unique_ptr<Connection> _connection;
};
#endif

}  // namespace korvel::tarn::testing
