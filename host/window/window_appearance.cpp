#include "host/window/window_appearance.h"

#include <QSurfaceFormat>
#include <QWidget>
#include <QWindow>
#include <array>
#include <utility>

namespace vornix {

namespace {

constexpr std::array<std::pair<const char*, WindowEffect>, 6> kEffectNames{{
    {"none", WindowEffect::none},
    {"transparent", WindowEffect::transparent},
    {"blur", WindowEffect::blur},
    {"acrylic", WindowEffect::acrylic},
    {"mica", WindowEffect::mica},
    {"glass", WindowEffect::glass},
}};

}  // namespace

std::optional<WindowEffect> windowEffectNamed(std::string_view name) {
  for (const auto& [wire, effect] : kEffectNames) {
    if (name == wire) return effect;
  }
  return std::nullopt;
}

const char* wireName(WindowEffect effect) {
  for (const auto& [wire, value] : kEffectNames) {
    if (value == effect) return wire;
  }
  return "";
}

bool isEffectSupported(WindowEffect effect) {
  return effect == WindowEffect::none || effect == WindowEffect::transparent;
}

QColor tintColour(std::int64_t argb) {
  const auto bits = static_cast<std::uint32_t>(argb);
  return QColor::fromRgbF(float((bits >> 16) & 0xFF) / 255.0F, float((bits >> 8) & 0xFF) / 255.0F,
                          float(bits & 0xFF) / 255.0F, float((bits >> 24) & 0xFF) / 255.0F);
}

void WindowStyle::apply(QWidget& window) const {
  const bool translucent = effect == WindowEffect::transparent;
  window.setAutoFillBackground(!translucent);
  if (window.testAttribute(Qt::WA_TranslucentBackground) == translucent) return;
  window.setAttribute(Qt::WA_TranslucentBackground, translucent);
  // A native window takes its alpha channel when it is made: one that exists is made anew
  // (hidden and shown again) with the format the attribute asks for.
  QWindow* native = window.windowHandle();
  if (!native || !native->handle()) return;
  const bool visible = window.isVisible();
  const QRect geometry = window.geometry();
  window.hide();
  native->destroy();
  // Qt asks for the alpha channel when the attribute comes on, but not away when it goes.
  QSurfaceFormat format = native->requestedFormat();
  format.setAlphaBufferSize(translucent ? 8 : -1);
  native->setFormat(format);
  window.setGeometry(geometry);
  if (visible) window.show();
}

}  // namespace vornix
