#pragma once

// The X server the host's X11 tests run on (xvfb-run), as a client sees it: the top-level
// windows shown, by title or by the process that owns them, and the close a window manager
// sends.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vornix::testing {

class XServer {
 public:
  XServer() : _c(xcb_connect(nullptr, nullptr)) {}
  ~XServer() { xcb_disconnect(_c); }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  bool connected() const { return _c && !xcb_connection_has_error(_c); }

  // The viewable top-level window titled `title`, if there is one.
  std::optional<xcb_window_t> shown(const std::string& title) {
    for (const xcb_window_t child : children(root()))
      if (viewable(child) && this->title(child) == title) return child;
    return std::nullopt;
  }
  // A viewable top-level window of the process `pid` (its _NET_WM_PID), if it shows one.
  std::optional<xcb_window_t> shownBy(std::int64_t pid) {
    const xcb_atom_t property = atom("_NET_WM_PID");
    for (const xcb_window_t child : children(root())) {
      if (!viewable(child)) continue;
      std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> owner(
          xcb_get_property_reply(_c, xcb_get_property(_c, 0, child, property, XCB_ATOM_CARDINAL, 0, 1), nullptr),
          &std::free);
      if (owner && xcb_get_property_value_length(owner.get()) == 4 &&
          *static_cast<const std::uint32_t*>(xcb_get_property_value(owner.get())) == std::uint32_t(pid))
        return child;
    }
    return std::nullopt;
  }
  // How many windows stand inside `window`, at any depth: a tray host's grow by the icons it
  // takes in.
  int descendants(xcb_window_t window) {
    int count = 0;
    for (const xcb_window_t child : children(window)) count += 1 + descendants(child);
    return count;
  }

  // What a window manager sends when its close button is pressed.
  void close(xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(_c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(_c);
  }

 private:
  xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(_c)).data->root; }

  std::vector<xcb_window_t> children(xcb_window_t parent) {
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(_c, xcb_query_tree(_c, parent), nullptr), &std::free);
    if (!tree) return {};
    const xcb_window_t* first = xcb_query_tree_children(tree.get());
    return {first, first + xcb_query_tree_children_length(tree.get())};
  }

  bool viewable(xcb_window_t window) {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(_c, xcb_get_window_attributes(_c, window), nullptr), &std::free);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  }

  std::string title(xcb_window_t window) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> name(
        xcb_get_property_reply(_c, xcb_get_property(_c, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256), nullptr),
        &std::free);
    if (!name) return {};
    return {static_cast<const char*>(xcb_get_property_value(name.get())), std::size_t(xcb_get_property_value_length(name.get()))};
  }

  xcb_atom_t atom(const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(_c, xcb_intern_atom(_c, 0, std::uint16_t(std::strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  }

  xcb_connection_t* _c;
};

}  // namespace vornix::testing
