#include "tarn_api/tests/tarn_test_support.h"

#include <QProcess>
#include <QStandardPaths>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include "platform/testsupport/event_loop.h"

#ifdef TARN_TEST_HAS_XCB
#include <xcb/xcb.h>
#endif
#include "tarn_api/tarn_lib.h"

namespace korvel::tarn::testing {

namespace {

std::mutex& logMutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<std::string>& lines() {
  static std::vector<std::string> collected;
  return collected;
}

}  // namespace

TarnLib::Options collectingOptions() {
  TarnLib::Options options;
  options.log = [](int, std::string_view text) {
    std::lock_guard lock(logMutex());
    lines().emplace_back(text);
  };
  return options;
}

void initTarnLib() {
  if (TarnLib::instance().isInitialised()) return;
  korvel::testing::runUntilComplete(TarnLib::instance().init(collectingOptions()));
}

std::vector<std::string> libraryLog() {
  std::lock_guard lock(logMutex());
  return lines();
}

void clearLibraryLog() {
  std::lock_guard lock(logMutex());
  lines().clear();
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : _name(std::move(name)) {
  if (const char* previous = std::getenv(_name.c_str())) _previous = previous;
  if (value) {
    ::setenv(_name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(_name.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (_previous) {
    ::setenv(_name.c_str(), _previous->c_str(), 1);
  } else {
    ::unsetenv(_name.c_str());
  }
}

struct VirtualDisplay::Process {
  QProcess process;
};

VirtualDisplay::VirtualDisplay() : _process(std::make_unique<Process>()) {
  using namespace std::chrono_literals;
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (xvfb.isEmpty()) return;
  QProcess& process = _process->process;
  process.setProgram(xvfb);
  process.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("640x480x24")});
  process.start();
  QByteArray number;
  korvel::testing::processEventsUntil(
      [&] {
        number += process.readAllStandardOutput();
        return number.contains('\n') || process.state() == QProcess::NotRunning;
      },
      10s);
  if (number.contains('\n')) _name = ":" + number.trimmed().toStdString();
}

VirtualDisplay::~VirtualDisplay() {
  _process->process.terminate();
  _process->process.waitForFinished(5000);
}

#ifdef TARN_TEST_HAS_XCB
struct OtherX11Client::Connection {
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
};

OtherX11Client::OtherX11Client(const std::string& display) : _connection(std::make_unique<Connection>()) {
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(display.c_str(), &screenNumber);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return;
  }
  _connection->connection = connection;
  _connection->root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

OtherX11Client::~OtherX11Client() {
  if (_connection->connection) xcb_disconnect(_connection->connection);
}

bool OtherX11Client::connected() const { return _connection->connection != nullptr; }

bool OtherX11Client::grabWithControlAlt(char letter) {
  xcb_connection_t* connection = _connection->connection;
  if (!connection) return false;
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const int count = setup->max_keycode - setup->min_keycode + 1;
  auto* mapping = xcb_get_keyboard_mapping_reply(
      connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr);
  if (!mapping) return false;
  const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
  xcb_keycode_t keycode = 0;
  for (int i = 0; i < count && !keycode; ++i) {
    if (keysyms[i * mapping->keysyms_per_keycode] == static_cast<xcb_keysym_t>(letter)) {
      keycode = static_cast<xcb_keycode_t>(setup->min_keycode + i);
    }
  }
  std::free(mapping);
  if (!keycode) return false;
  xcb_generic_error_t* error = xcb_request_check(
      connection, xcb_grab_key_checked(connection, 1, _connection->root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, keycode,
                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  std::free(error);
  return error == nullptr;
}
#endif

}  // namespace korvel::tarn::testing
