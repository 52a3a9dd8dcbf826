#include "host/tray/tray_plugin.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace vornix {

using korvel::channels::Value;

namespace {

QString titleOf(const Value& arguments) {
  const auto title = arguments.find("title");
  return title != arguments.end() && title->is_string() ? QString::fromStdString(title->get<std::string>()) : QString();
}

bool isListOfMaps(const Value& value) {
  if (!value.is_array()) return false;
  for (const Value& item : value)
    if (!item.is_object()) return false;
  return true;
}

// Menu bars of this desktop do not tint template images: they take the text colour here.
QPixmap tinted(QPixmap pixmap) {
  QPainter painter(&pixmap);
  painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
  painter.fillRect(pixmap.rect(), QGuiApplication::palette().color(QPalette::WindowText));
  return pixmap;
}

}  // namespace

TrayPlugin::TrayPlugin(korvel::channels::MethodChannel channel, std::function<bool()> hostAvailable)
    : _channel(std::move(channel)), _hostAvailable(std::move(hostAvailable)) {
  _channel.setMethodCallHandler(
      [this](const korvel::channels::MethodCall& call, korvel::channels::MethodResult result) { _handle(call, std::move(result)); });
}

TrayPlugin::~TrayPlugin() {
  *_alive = false;
  _channel.setMethodCallHandler({});
  _replaceMenu(nullptr);
}

TrayPlugin& TrayPlugin::registerWith(korvel::channels::Messenger& messenger) {
  static TrayPlugin plugin(korvel::channels::MethodChannel(messenger, "tray", korvel::channels::Side::host));
  return plugin;
}

QIcon TrayPlugin::makeImage(const Value& icon) {
  const auto sizeValue = icon.find("size");
  const int size = sizeValue != icon.end() && sizeValue->is_number_integer() && sizeValue->get<std::int64_t>() > 0 &&
                           sizeValue->get<std::int64_t>() <= 1024
                       ? int(sizeValue->get<std::int64_t>())
                       : 18;
  const auto templateValue = icon.find("isTemplate");
  const bool isTemplate = templateValue != icon.end() && templateValue->is_boolean() && templateValue->get<bool>();
  QIcon image;
  const auto reps = icon.find("reps");
  if (reps == icon.end() || !reps->is_array()) return image;
  for (const Value& rep : *reps) {
    if (!rep.is_object()) continue;
    const auto bytes = rep.find("bytes");
    if (bytes == rep.end() || !bytes->is_string()) continue;
    QPixmap pixmap;
    // Characters outside the base64 alphabet are skipped.
    if (!pixmap.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(bytes->get<std::string>())))) continue;
    if (isTemplate) pixmap = tinted(std::move(pixmap));
    // The bitmaps differ only in density: each stands for size × size points.
    pixmap.setDevicePixelRatio(double(pixmap.width()) / size);
    image.addPixmap(pixmap);
  }
  if (!image.isNull()) image.setIsMask(isTemplate);
  return image;
}

void TrayPlugin::_handle(const korvel::channels::MethodCall& call, korvel::channels::MethodResult result) {
  if (call.method == "show") {
    result.success(_show(call.arguments));
  } else if (call.method == "setTitle") {
    if (!_statusItem) return result.success(false);
    _statusItem->setTitle(call.arguments.is_object() ? titleOf(call.arguments) : QString());
    result.success(true);
  } else if (call.method == "hide") {
    _statusItem.reset();
    _replaceMenu(nullptr);
    result.success(true);
  } else if (call.method == "openMenu") {
    if (!_statusItem || !_menu) return result.success(false);
    _statusItem->openMenu(_menu);
    result.success(true);
  } else {
    result.notImplemented();
  }
}

bool TrayPlugin::_show(const Value& arguments) {
  if (!arguments.is_object()) return false;
  if (!_statusItem && !_makeStatusItem()) return false;
  const auto icon = arguments.find("icon");
  if (icon != arguments.end() && icon->is_object()) {
    const QIcon image = makeImage(*icon);
    // Nothing of this call is applied; the icon made for it stays.
    if (image.isNull()) return false;
    _statusItem->setImage(image);
  }
  const auto toolTip = arguments.find("toolTip");
  if (toolTip != arguments.end() && toolTip->is_string()) {
    _statusItem->setToolTip(QString::fromStdString(toolTip->get<std::string>()));
  }
  _statusItem->setTitle(titleOf(arguments));
  const auto menu = arguments.find("menu");
  if (menu != arguments.end() && isListOfMaps(*menu)) {
    const std::weak_ptr<bool> alive = _alive;
    auto onSelect = [this, alive](std::int64_t id) {
      if (alive.expired()) return;
      _channel.send("onMenuItemSelected", {{"id", id}});
    };
    _replaceMenu(new TrayMenu(*menu, std::move(onSelect)));
  }
  return true;
}

bool TrayPlugin::_makeStatusItem() {
  const std::weak_ptr<bool> alive = _alive;
  _statusItem = TrayStatusItem::make(
      [this, alive] {
        if (alive.expired()) return;
        _channel.send("onMenuRequested");
      },
      _hostAvailable);
  return _statusItem != nullptr;
}

void TrayPlugin::_replaceMenu(TrayMenu* menu) {
  if (TrayMenu* old = _menu) {
    // An open menu stays on screen until it closes.
    if (old->isVisible()) QObject::connect(old, &QMenu::aboutToHide, old, &QObject::deleteLater);
    else old->deleteLater();
  }
  _menu = menu;
}

}  // namespace vornix
