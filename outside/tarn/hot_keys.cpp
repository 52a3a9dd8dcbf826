#include "outside/tarn/hot_keys.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tarn {

namespace {

// Keyboard-page usage ids from 0x04 on, with the keysym each stands for (0: none).
constexpr std::uint32_t kKeysymsFrom0x04[] = {
    // 0x04..0x1d: a..z
    0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x6b, 0x6c, 0x6d, 0x6e, 0x6f, 0x70, 0x71, 0x72, 0x73,
    0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    // 0x1e..0x27: 1..9, 0
    0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x30,
    // 0x28..0x38: Return, Escape, BackSpace, Tab, space, minus, equal, bracketleft, bracketright,
    // backslash, (non-US hash), semicolon, apostrophe, grave, comma, period, slash
    0xff0d, 0xff1b, 0xff08, 0xff09, 0x20, 0x2d, 0x3d, 0x5b, 0x5d, 0x5c, 0, 0x3b, 0x27, 0x60, 0x2c, 0x2e, 0x2f,
    // 0x39: Caps_Lock; 0x3a..0x45: F1..F12
    0xffe5, 0xffbe, 0xffbf, 0xffc0, 0xffc1, 0xffc2, 0xffc3, 0xffc4, 0xffc5, 0xffc6, 0xffc7, 0xffc8, 0xffc9,
    // 0x46..0x52: Print, Scroll_Lock, Pause, Insert, Home, Prior, Delete, End, Next, Right, Left, Down, Up
    0xff61, 0xff14, 0xff13, 0xff63, 0xff50, 0xff55, 0xffff, 0xff57, 0xff56, 0xff53, 0xff51, 0xff54, 0xff52,
    // 0x53..0x58: Num_Lock, KP_Divide, KP_Multiply, KP_Subtract, KP_Add, KP_Enter
    0xff7f, 0xffaf, 0xffaa, 0xffad, 0xffab, 0xff8d,
    // 0x59..0x63: KP_1..KP_9, KP_0, KP_Decimal
    0xffb1, 0xffb2, 0xffb3, 0xffb4, 0xffb5, 0xffb6, 0xffb7, 0xffb8, 0xffb9, 0xffb0, 0xffae,
    // 0x64..0x67: (non-US backslash), Menu, (power), KP_Equal
    0, 0xff67, 0, 0xffbd,
    // 0x68..0x73: F13..F24
    0xffca, 0xffcb, 0xffcc, 0xffcd, 0xffce, 0xffcf, 0xffd0, 0xffd1, 0xffd2, 0xffd3, 0xffd4, 0xffd5};

constexpr std::uint16_t kShift = XCB_MOD_MASK_SHIFT;
constexpr std::uint16_t kLock = XCB_MOD_MASK_LOCK;
constexpr std::uint16_t kNumLock = XCB_MOD_MASK_2;
// Masks of alt, capsLock, control, fn (none on X11), meta, shift.
constexpr std::uint16_t kModifierMasks[] = {XCB_MOD_MASK_1, kLock, XCB_MOD_MASK_CONTROL, 0, XCB_MOD_MASK_4, kShift};
constexpr std::int32_t kFnIndex = 3;
constexpr std::int32_t kCapsLockIndex = 1;

struct Grab {
  std::uint32_t id;
  xcb_keycode_t keycode;
  std::uint16_t mask;  // without the lock masks that are ignored for this grab
  std::uint16_t ignored;
};

// Under Wayland an X11 grab (through XWayland) only hears keys while an X11 window has the
// focus: no hotkey would be global, so none is registered.
bool isWaylandSession() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* session = std::getenv("XDG_SESSION_TYPE");
  return (display && *display) || (session && std::strcmp(session, "wayland") == 0);
}

constexpr const char* kWaylandFailure = "global hotkeys are not available in a Wayland session";

std::string hex(std::int32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08x", static_cast<unsigned>(value));
  return text;
}

}  // namespace

std::uint32_t keysymOfHidUsage(std::int32_t keyCode) {
  if ((static_cast<std::uint32_t>(keyCode) >> 16) != 0x07) return 0;
  const std::uint32_t usage = static_cast<std::uint32_t>(keyCode) & 0xffff;
  if (usage < 0x04 || usage - 0x04 >= std::size(kKeysymsFrom0x04)) return 0;
  return kKeysymsFrom0x04[usage - 0x04];
}

struct HotKeys::State {
  // Held by calls; the reader thread never takes it, so a call may join the reader.
  std::mutex mutex;
  // Guards grabs and sinks between calls and the reader thread.
  std::mutex eventMutex;
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
  std::vector<Grab> grabs;
  std::vector<Sink> sinks;
  std::thread reader;
  std::atomic<bool> stopping{false};
  // Wakes the reader, which otherwise sleeps until the server sends something.
  int wake = -1;

  // Connects when there is no healthy connection. Throws the reason when it cannot.
  void connect() {
    if (connection && !xcb_connection_has_error(connection)) return;
    disconnect();
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) throw std::runtime_error("global hotkeys need an X11 display, and DISPLAY is not set");
    int screenNumber = 0;
    xcb_connection_t* opened = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(opened)) {
      xcb_disconnect(opened);
      throw std::runtime_error(std::string("global hotkeys need an X11 display, and \"") + display +
                               "\" cannot be reached");
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(opened));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) {
      xcb_disconnect(opened);
      throw std::runtime_error("the X11 display has no screen " + std::to_string(screenNumber));
    }
    const int woken = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (woken < 0) {
      xcb_disconnect(opened);
      throw std::runtime_error(std::string("global hotkeys cannot wait for key presses: ") + std::strerror(errno));
    }
    connection = opened;
    root = screens.data->root;
    stopping = false;
    wake = woken;
    reader = std::thread([this, opened, woken] { read(opened, woken); });
    ::pthread_setname_np(reader.native_handle(), "tarn hot keys");
  }

  void disconnect() {
    if (!connection) return;
    stopping = true;
    poke();
    if (reader.joinable()) reader.join();
    ::close(wake);
    wake = -1;
    xcb_disconnect(connection);
    connection = nullptr;
    std::lock_guard events(eventMutex);
    grabs.clear();
  }

  xcb_keycode_t keycodeOf(std::uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto cookie = xcb_get_keyboard_mapping(connection, setup->min_keycode, static_cast<std::uint8_t>(count));
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> reply(
        xcb_get_keyboard_mapping_reply(connection, cookie, nullptr), &std::free);
    if (!reply) return 0;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int perKeycode = reply->keysyms_per_keycode;
    for (int i = 0; i < count; ++i) {
      for (int j = 0; j < perKeycode; ++j) {
        if (keysyms[i * perKeycode + j] == keysym) return static_cast<xcb_keycode_t>(setup->min_keycode + i);
      }
    }
    return 0;
  }

  void ungrabAll() {
    for (const auto& grab : grabs) {
      for (std::uint16_t extra : {std::uint16_t(0), kLock, kNumLock, std::uint16_t(kLock | kNumLock)}) {
        if ((extra & grab.ignored) != extra) continue;
        xcb_ungrab_key(connection, grab.keycode, root, grab.mask | extra);
      }
    }
    {
      std::lock_guard events(eventMutex);
      grabs.clear();
    }
    xcb_flush(connection);
  }

  // Empty when grabbed, else the reason.
  std::string grab(const HotKeySpec& spec) {
    const std::uint32_t keysym = keysymOfHidUsage(spec.keyCode);
    if (!keysym) return "the key " + hex(spec.keyCode) + " has no X11 equivalent";
    std::uint16_t mask = 0;
    for (std::int32_t modifier : spec.modifiers) {
      if (modifier == kFnIndex) return "the fn modifier cannot be used on X11";
      if (modifier < 0 || modifier >= static_cast<std::int32_t>(std::size(kModifierMasks))) {
        return "unknown modifier " + std::to_string(modifier);
      }
      mask |= kModifierMasks[modifier];
    }
    const xcb_keycode_t keycode = keycodeOf(keysym);
    if (!keycode) return "the key " + hex(spec.keyCode) + " is not on the current keyboard layout";
    // Num Lock (and Caps Lock unless asked for) must not keep a hotkey from firing.
    bool capsLockAsked = false;
    for (std::int32_t modifier : spec.modifiers) capsLockAsked |= modifier == kCapsLockIndex;
    const std::uint16_t ignored = capsLockAsked ? kNumLock : std::uint16_t(kLock | kNumLock);
    std::vector<std::uint16_t> done;
    for (std::uint16_t extra : {std::uint16_t(0), kLock, kNumLock, std::uint16_t(kLock | kNumLock)}) {
      if ((extra & ignored) != extra) continue;
      auto cookie = xcb_grab_key_checked(connection, 1, root, mask | extra, keycode, XCB_GRAB_MODE_ASYNC,
                                         XCB_GRAB_MODE_ASYNC);
      if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
        std::free(error);
        for (std::uint16_t undo : done) xcb_ungrab_key(connection, keycode, root, undo);
        xcb_flush(connection);
        return "the key combination is already taken by another application";
      }
      done.push_back(mask | extra);
    }
    std::lock_guard events(eventMutex);
    grabs.push_back({static_cast<std::uint32_t>(spec.id), keycode, mask, ignored});
    return {};
  }

  void poke() const {
    if (wake < 0) return;
    const std::uint64_t one = 1;
    // A counter too full to take it wakes the reader all the same.
    [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
  }

  void read(xcb_connection_t* opened, int woken) {
    const int fd = xcb_get_file_descriptor(opened);
    while (!stopping) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(opened)) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) pressed(*reinterpret_cast<xcb_key_press_event_t*>(event));
        std::free(event);
      }
      if (xcb_connection_has_error(opened)) {
        lost();
        return;
      }
      // Asleep until the server writes or a call pokes: replies that other calls read may leave
      // events queued without the socket turning readable, and those calls poke once done.
      pollfd pollers[] = {{fd, POLLIN, 0}, {woken, POLLIN, 0}};
      if (::poll(pollers, 2, -1) > 0 && (pollers[1].revents & POLLIN)) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(woken, &count, sizeof count);
      }
    }
  }

  void pressed(const xcb_key_press_event_t& event) {
    std::lock_guard events(eventMutex);
    for (const auto& grab : grabs) {
      if (grab.keycode == event.detail && (event.state & ~grab.ignored & 0xff) == grab.mask) {
        // Sized up front: GCC 12 misjudges the growth of a one-byte buffer at -O3.
        Writer item(tarn_api::ResultCode::value, 1 + sizeof(std::uint32_t));
        item.putU32(grab.id);
        for (const auto& sink : sinks) sink.add(item);
      }
    }
  }

  void lost() {
    std::lock_guard events(eventMutex);
    constexpr std::string_view kLost = "the connection to the X11 display was lost";
    Writer item(tarn_api::ResultCode::panic, 1 + sizeof(std::uint32_t) + kLost.size());
    item.putString(kLost);
    for (const auto& sink : sinks) {
      post(sink.port(), item.bytes());
      sink.end();
    }
    sinks.clear();
  }
};

HotKeys& HotKeys::instance() {
  // Never destroyed: its reader thread may run until the process ends.
  static auto* hotKeys = new HotKeys();
  return *hotKeys;
}

HotKeys::State& HotKeys::state() {
  static auto* state = new State();
  return *state;
}

std::vector<HotKeyFailure> HotKeys::set(const std::vector<HotKeySpec>& specs) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (isWaylandSession()) {
    if (s.connection && !xcb_connection_has_error(s.connection)) s.ungrabAll();
    std::vector<HotKeyFailure> failures;
    for (const auto& spec : specs) failures.push_back({static_cast<std::uint32_t>(spec.id), kWaylandFailure});
    return failures;
  }
  s.connect();
  s.ungrabAll();
  std::vector<HotKeyFailure> failures;
  for (const auto& spec : specs) {
    std::string reason = s.grab(spec);
    if (!reason.empty()) failures.push_back({static_cast<std::uint32_t>(spec.id), std::move(reason)});
  }
  // A round trip, so that the server has applied every change before the caller goes on.
  std::free(xcb_get_input_focus_reply(s.connection, xcb_get_input_focus(s.connection), nullptr));
  // The replies read here may have queued presses for the reader.
  s.poke();
  return failures;
}

void HotKeys::addSink(Sink sink) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  // Under Wayland the stream stays open and quiet: every registration fails instead.
  if (!isWaylandSession()) s.connect();
  std::lock_guard events(s.eventMutex);
  s.sinks.push_back(sink);
}

}  // namespace tarn
