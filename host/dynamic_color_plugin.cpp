#include "host/dynamic_color_plugin.h"

#include <QGuiApplication>
#include <QPalette>
#include <cmath>

#include "platform/channels/method_channel.h"

namespace vornix {

namespace {

// Components in 16 bits make exact 8-bit values land a hair off their integer; this keeps
// them on it without lifting a value just below one.
constexpr double kComponentSlack = 1e-9;

std::uint32_t byteOf(std::uint16_t component) {
  return static_cast<std::uint32_t>(std::trunc(double(component) / 65535.0 * 255.0 + kComponentSlack));
}

}  // namespace

std::uint32_t DynamicColorPlugin::argb(const QColor& colour) {
  const QRgba64 c = colour.toRgb().rgba64();
  return byteOf(c.alpha()) << 24 | byteOf(c.red()) << 16 | byteOf(c.green()) << 8 | byteOf(c.blue());
}

std::optional<QColor> DynamicColorPlugin::accentColor() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
  const QColor colour = QGuiApplication::palette().color(QPalette::Active, QPalette::Accent);
#else
  // Before the palette had an accent role, the selection colour was the desktop's accent.
  const QColor colour = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
#endif
  if (!colour.isValid()) return std::nullopt;
  return colour;
}

void DynamicColorPlugin::registerWith(korvel::channels::Messenger& messenger) {
  korvel::channels::MethodChannel(messenger, kChannel, korvel::channels::Side::host)
      .setMethodCallHandler([](const korvel::channels::MethodCall& call, korvel::channels::MethodResult result) {
        if (call.method != "getAccentColor") return result.notImplemented();
        const std::optional<QColor> colour = accentColor();
        result.success(colour ? korvel::channels::Value(argb(*colour)) : korvel::channels::Value());
      });
}

QCoro::Task<std::optional<std::int64_t>> readAccentColor(korvel::channels::Messenger& messenger) {
  const korvel::channels::MethodChannel channel(messenger, DynamicColorPlugin::kChannel,
                                                korvel::channels::Side::application);
  auto asking = channel.invokeMethod("getAccentColor");
  const korvel::channels::Value answer = co_await std::move(asking);
  if (answer.is_null()) co_return std::nullopt;
  if (!answer.is_number_integer() || answer.get<std::int64_t>() < 0 || answer.get<std::int64_t>() > 0xFFFFFFFFLL) {
    throw korvel::channels::PlatformError("bad_result", "getAccentColor answered " + answer.dump());
  }
  co_return answer.get<std::int64_t>();
}

}  // namespace vornix
