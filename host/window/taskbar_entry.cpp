#include "host/window/taskbar_entry.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <xcb/xcb.h>

#include "korvel_app/common/print.h"

namespace vornix {

namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* c, std::string_view name) {
  const Reply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.data()), nullptr), &std::free);
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The atoms of an ATOM list property; none when it is absent or of another type.
std::vector<xcb_atom_t> atomList(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
  const Reply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_ATOM, 0, 4096), nullptr),
      &std::free);
  if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32) return {};
  const auto* first = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  return {first, first + xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t))};
}

xcb_window_t rootOf(xcb_connection_t* c, xcb_window_t window) {
  const Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr),
                                                 &std::free);
  return geometry ? geometry->root : xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// A withdrawn window's state is its own to write; the window manager reads it when it maps.
void writeState(xcb_connection_t* c, xcb_window_t window, xcb_atom_t netWmState, xcb_atom_t skip, bool on) {
  std::vector<xcb_atom_t> states = atomList(c, window, netWmState);
  const bool has = std::ranges::find(states, skip) != states.end();
  if (has == on) return;
  if (on) states.push_back(skip);
  else std::erase(states, skip);
  if (states.empty()) {
    xcb_delete_property(c, window, netWmState);
    return;
  }
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, netWmState, XCB_ATOM_ATOM, 32, std::uint32_t(states.size()),
                      states.data());
}

// A mapped window's state belongs to the window manager, which changes it on this request.
void askWindowManager(xcb_connection_t* c, xcb_window_t window, xcb_atom_t netWmState, xcb_atom_t skip, bool on) {
  constexpr std::uint32_t kRemove = 0, kAdd = 1, kFromAnApplication = 1;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = netWmState;
  event.data.data32[0] = on ? kAdd : kRemove;
  event.data.data32[1] = skip;
  event.data.data32[3] = kFromAnApplication;
  xcb_send_event(c, 0, rootOf(c, window), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
}

}  // namespace

void TaskbarEntry::setSkipTaskbar(QWidget& window, bool skip) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) {
    _logOnce("the task-bar entry stays as it is: the platform " + QGuiApplication::platformName().toStdString() +
             " is not X11");
    return;
  }
  QWindow* handle = window.windowHandle();
  if (!handle || !window.testAttribute(Qt::WA_WState_Created)) return;
  xcb_connection_t* c = x11->connection();
  const auto id = xcb_window_t(window.internalWinId());
  const xcb_atom_t netWmState = atom(c, "_NET_WM_STATE");
  const xcb_atom_t skipAtom = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
  if (netWmState == XCB_ATOM_NONE || skipAtom == XCB_ATOM_NONE) return;
  const std::vector<xcb_atom_t> supported = atomList(c, rootOf(c, id), atom(c, "_NET_SUPPORTED"));
  if (std::ranges::find(supported, skipAtom) == supported.end()) {
    // Written all the same: a window manager started later reads it.
    _logOnce("the window manager does not support _NET_WM_STATE_SKIP_TASKBAR: the window keeps its task-bar entry");
  }
  // Qt's visibility, not the server's map state: a minimised window is unmapped but not
  // withdrawn, and its state is still the window manager's.
  if (handle->isVisible()) askWindowManager(c, id, netWmState, skipAtom, skip);
  else writeState(c, id, netWmState, skipAtom, skip);
  xcb_flush(c);
}

void TaskbarEntry::_logOnce(const std::string& text) {
  if (_logged) return;
  _logged = true;
  korvel::common::commonPrint().log(text, korvel::common::LogLevel::info);
}

}  // namespace vornix
