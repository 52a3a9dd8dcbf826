// The window channel on a real X server (run under xvfb-run): the window shows, hides and
// maximises through the channel, and a picture of it at its minimum size is kept; hidden to the
// tray it leaves the task bar, which the window manager is asked for while it is shown.

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <xcb/xcb.h>

#include "host/window/window_plugin.h"
#include "korvel_app/common/tests/log_capture.h"
#include "platform/testsupport/event_loop.h"
#include "window/desktop_window.h"

namespace vornix {
namespace {

using korvel::channels::MethodChannel;
using korvel::channels::Side;
using korvel::testing::kSafetyTimeout;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;

struct Events final : korvel::window::WindowListener {
  std::vector<std::string> seen;
  void onWindowShow() override { seen.push_back("show"); }
  void onWindowHide() override { seen.push_back("hide"); }
  void onWindowMaximize() override { seen.push_back("maximize"); }
  void onWindowUnmaximize() override { seen.push_back("unmaximize"); }
  void onWindowGeometryChanged() override { seen.push_back("geometry-changed"); }
  bool has(const std::string& name) const { return std::find(seen.begin(), seen.end(), name) != seen.end(); }
};

TEST(WindowOnX11, ShowsHidesAndMaximisesThroughTheChannel) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb); the platform is "
                 << QGuiApplication::platformName().toStdString();
  }
  korvel::channels::Messenger messenger;
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Vornix"));
  auto* content = new QLabel(QStringLiteral("Shown through the window channel"));
  content->setAlignment(Qt::AlignCenter);
  content->setStyleSheet(QStringLiteral("QLabel { background: #f4f1ea; color: #1d1b16; font-size: 22px; "
                                        "border: 6px solid #3d6a9e; }"));
  window.setCentralWidget(content);
  WindowPlugin plugin(MethodChannel(messenger, "window", Side::host), [&]() -> QWidget* { return &window; });
  korvel::window::DesktopWindow client(MethodChannel(messenger, "window", Side::application));
  Events events;
  client.addListener(&events);

  runUntilComplete(client.ensureInitialized());
  runUntilComplete(client.setMinimumSize());
  runUntilComplete(client.setBounds(QPointF(20, 20), QSizeF(1000, 680)));
  runUntilComplete(client.setPreventClose());
  runUntilComplete(client.show());
  runUntilComplete(client.focus());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, int(kSafetyTimeout.count())));
  EXPECT_TRUE(runUntilComplete(client.isVisible()));
  EXPECT_TRUE(processEventsUntil([&] { return events.has("show") && events.has("geometry-changed"); }, kSafetyTimeout));

  // What the X server holds for the window, at the minimum size, once it is drawn there.
  QImage picture;
  EXPECT_TRUE(processEventsUntil(
      [&] {
        picture = window.screen()->grabWindow(window.winId()).toImage();
        return picture.size() == QSize(1000, 680) && QColor(picture.pixel(500, 100)) == QColor(0xf4, 0xf1, 0xea);
      },
      kSafetyTimeout));
  ASSERT_EQ(picture.size(), QSize(1000, 680));
  EXPECT_EQ(QColor(picture.pixel(500, 100)), QColor(0xf4, 0xf1, 0xea)) << "the content is drawn on the server";
  EXPECT_EQ(QColor(picture.pixel(2, 340)), QColor(0x3d, 0x6a, 0x9e)) << "the border reaches the window's edge";
  const QString out = qEnvironmentVariable("KORVEL_X11_PICTURE", QDir::temp().filePath(QStringLiteral("window_x11.png")));
  EXPECT_TRUE(picture.save(out)) << out.toStdString();

  runUntilComplete(client.hide());
  EXPECT_FALSE(runUntilComplete(client.isVisible()));
  EXPECT_TRUE(processEventsUntil([&] { return !window.windowHandle()->isExposed(); }, kSafetyTimeout));
  EXPECT_TRUE(processEventsUntil([&] { return events.has("hide"); }, kSafetyTimeout));

  runUntilComplete(client.show());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, int(kSafetyTimeout.count())));
  runUntilComplete(client.maximize());
  EXPECT_TRUE(runUntilComplete(client.isMaximized()));
  EXPECT_TRUE(processEventsUntil([&] { return events.has("maximize"); }, kSafetyTimeout));
  runUntilComplete(client.unmaximize());
  EXPECT_FALSE(runUntilComplete(client.isMaximized()));
  EXPECT_TRUE(processEventsUntil([&] { return events.has("unmaximize"); }, kSafetyTimeout));

  // The close button only reports; the window stays.
  window.close();
  EXPECT_TRUE(window.isVisible());
  client.removeListener(&events);
}

// A window already on the server, made transparent, is made anew on a visual with an alpha
// channel and shown again where it was.
TEST(WindowOnX11, TransparentGivesTheShownWindowAnAlphaChannel) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
  }
  korvel::channels::Messenger messenger;
  QMainWindow window;
  window.setCentralWidget(new QLabel(QStringLiteral("transparent")));
  WindowPlugin plugin(MethodChannel(messenger, "window", Side::host), [&]() -> QWidget* { return &window; });
  const MethodChannel app(messenger, "window", Side::application);
  runUntilComplete(app.invokeMethod("ensureInitialized"));
  runUntilComplete(app.invokeMethod("setBounds", {{"x", 30}, {"y", 40}, {"width", 640}, {"height", 480}}));
  runUntilComplete(app.invokeMethod("show", {{"inactive", false}}));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, int(kSafetyTimeout.count())));
  ASSERT_FALSE(window.windowHandle()->format().hasAlpha());

  runUntilComplete(app.invokeMethod("setEffect", {{"effect", "transparent"}}));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, int(kSafetyTimeout.count())));
  EXPECT_TRUE(window.windowHandle()->format().hasAlpha()) << "the server's visual for the window has alpha";
  EXPECT_EQ(window.size(), QSize(640, 480));

  runUntilComplete(app.invokeMethod("setEffect", {{"effect", "none"}}));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, int(kSafetyTimeout.count())));
  EXPECT_FALSE(window.windowHandle()->format().hasAlpha());
}

// A connection of its own to the X server, which sees what is sent to the root window as a
// window manager would.
class XServer {
 public:
  XServer() : _c(xcb_connect(nullptr, nullptr)) {}
  ~XServer() { xcb_disconnect(_c); }
  bool connected() const { return _c && !xcb_connection_has_error(_c); }

  xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(_c)).data->root; }
  xcb_atom_t atom(const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(_c, xcb_intern_atom(_c, 0, std::uint16_t(std::strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  }
  // An ATOM list property; empty when it is absent.
  std::vector<xcb_atom_t> atoms(xcb_window_t window, const char* property) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(_c, xcb_get_property(_c, 0, window, atom(property), XCB_ATOM_ATOM, 0, 64), nullptr),
        &std::free);
    if (!reply || reply->type != XCB_ATOM_ATOM) return {};
    const auto* first = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    return {first, first + xcb_get_property_value_length(reply.get()) / 4};
  }
  void setAtoms(xcb_window_t window, const char* property, const std::vector<xcb_atom_t>& atoms) {
    xcb_change_property(_c, XCB_PROP_MODE_REPLACE, window, atom(property), XCB_ATOM_ATOM, 32,
                        std::uint32_t(atoms.size()), atoms.data());
    xcb_flush(_c);
  }
  void remove(xcb_window_t window, const char* property) {
    xcb_delete_property(_c, window, atom(property));
    xcb_flush(_c);
  }
  // Hears of what is sent to the root window for the window manager.
  void watchRoot() {
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(_c, root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(_c);
  }
  // The client messages heard so far, as type, window and the first four values.
  std::vector<std::array<std::uint32_t, 6>> messages() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(_c)) {
      if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
        const auto& d = message->data.data32;
        _messages.push_back({message->type, message->window, d[0], d[1], d[2], d[3]});
      }
      std::free(event);
    }
    return _messages;
  }

 private:
  xcb_connection_t* _c;
  std::vector<std::array<std::uint32_t, 6>> _messages;
};

bool contains(const std::vector<xcb_atom_t>& atoms, xcb_atom_t atom) {
  return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

// Lines of the log that tell the task-bar entry stays.
std::size_t keptEntryLines(const korvel::common::testing::LogCapture& log) {
  const auto lines = log.lines();
  return std::size_t(std::count_if(lines.begin(), lines.end(), [](const auto& line) {
    return line.text.find("task-bar entry") != std::string::npos;
  }));
}

// The main window behind the channel, with the log and a connection of the test's own.
class TaskbarOnX11 : public ::testing::Test {
 protected:
  TaskbarOnX11() { window.setCentralWidget(new QLabel(QStringLiteral("hidden to the tray"))); }
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x.connected()) {
      GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
    }
    runUntilComplete(client.ensureInitialized());
  }
  // What a test played of a window manager goes with it.
  void TearDown() override {
    if (x.connected()) x.remove(x.root(), "_NET_SUPPORTED");
  }
  void show() {
    runUntilComplete(client.show());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, int(kSafetyTimeout.count())));
  }
  std::vector<xcb_atom_t> state() { return x.atoms(xcb_window_t(window.winId()), "_NET_WM_STATE"); }

  XServer x;
  korvel::common::testing::LogCapture log;
  korvel::channels::Messenger messenger;
  QMainWindow window;
  WindowPlugin plugin{MethodChannel(messenger, "window", Side::host), [this]() -> QWidget* { return &window; }};
  korvel::window::DesktopWindow client{MethodChannel(messenger, "window", Side::application)};
};

// Hidden, the window is withdrawn and its state is its own: the plugin writes it, keeping the
// states Qt wrote (always on top here). No window manager runs on the test's server, so
// _NET_SUPPORTED names nothing and the log says once that the entry stays.
TEST_F(TaskbarOnX11, HiddenTheWindowWritesItsOwnStateAndWithoutAWindowManagerSaysSoOnce) {
  ASSERT_TRUE(x.atoms(x.root(), "_NET_SUPPORTED").empty()) << "a window manager runs on the test's server";
  runUntilComplete(client.setSkipTaskbar(true));
  EXPECT_EQ(keptEntryLines(log), 0u) << "a window not yet on the server has no entry to leave";
  runUntilComplete(client.invokeVoid("setAlwaysOnTop", {{"value", true}}));
  show();
  runUntilComplete(client.hide());
  const xcb_atom_t skip = x.atom("_NET_WM_STATE_SKIP_TASKBAR");
  const xcb_atom_t above = x.atom("_NET_WM_STATE_ABOVE");
  ASSERT_TRUE(contains(state(), above)) << "Qt writes the state of a window on top";

  runUntilComplete(client.setSkipTaskbar(true));
  EXPECT_TRUE(contains(state(), skip));
  EXPECT_TRUE(contains(state(), above));
  runUntilComplete(client.setSkipTaskbar(true));
  const std::vector<xcb_atom_t> twice = state();
  EXPECT_EQ(std::count(twice.begin(), twice.end(), skip), 1) << "asked again, written once";
  runUntilComplete(client.setSkipTaskbar(false));
  EXPECT_FALSE(contains(state(), skip));
  EXPECT_TRUE(contains(state(), above));
  EXPECT_EQ(keptEntryLines(log), 1u) << "said once, however often it is asked";
}

// Shown, the window's state is the window manager's: the plugin asks it with a client message
// to the root window, as EWMH has it, and writes nothing itself. The test plays the window
// manager that lists the state.
TEST_F(TaskbarOnX11, ShownTheWindowAsksTheWindowManagerToLeaveTheTaskBar) {
  const xcb_atom_t netWmState = x.atom("_NET_WM_STATE");
  const xcb_atom_t skip = x.atom("_NET_WM_STATE_SKIP_TASKBAR");
  x.setAtoms(x.root(), "_NET_SUPPORTED", {netWmState, skip});
  x.watchRoot();
  show();
  const auto id = xcb_window_t(window.winId());

  runUntilComplete(client.setSkipTaskbar(true));
  runUntilComplete(client.setSkipTaskbar(false));
  const std::array<std::uint32_t, 6> add{netWmState, id, 1, skip, 0, 1};
  const std::array<std::uint32_t, 6> remove{netWmState, id, 0, skip, 0, 1};
  EXPECT_TRUE(processEventsUntil([&] { return x.messages().size() >= 2; }, kSafetyTimeout));
  EXPECT_EQ(x.messages(), (std::vector<std::array<std::uint32_t, 6>>{add, remove}));
  EXPECT_FALSE(contains(state(), skip)) << "the window manager's to write";
  EXPECT_EQ(keptEntryLines(log), 0u) << "the window manager leaves entries out";
}

}  // namespace
}  // namespace vornix
