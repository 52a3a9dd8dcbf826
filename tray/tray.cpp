#include "tray/tray.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>
#include <utility>

namespace korvel::tray {

using channels::Value;

namespace {

constexpr double kScales[] = {1.0, 2.0, 3.0, 4.0};

const char* positionName(TrayIconPosition) {
  // The host reads "trailing" too, but the application always puts the image first.
  return "leading";
}

void putDetail(Value& map, const std::optional<std::string>& detail) {
  if (detail && !detail->empty()) map["detail"] = *detail;
}

Value encodeItems(const std::vector<TrayMenuItem>& items, std::int64_t& nextId,
                  std::map<std::int64_t, TrayMenuItem>& ids) {
  Value out = Value::array();
  for (const TrayMenuItem& item : items) {
    const std::int64_t id = nextId++;
    ids.emplace(id, item);
    Value map = {{"id", id}};
    if (std::holds_alternative<TrayMenuSeparator>(item)) {
      map["type"] = "separator";
    } else if (const auto* submenu = std::get_if<TrayMenuSubmenu>(&item)) {
      map["type"] = "submenu";
      map["label"] = submenu->label;
      putDetail(map, submenu->detail);
      map["enabled"] = true;
      // The children take their ids after their parent.
      map["items"] = encodeItems(submenu->items, nextId, ids);
    } else if (const auto* checkbox = std::get_if<TrayMenuCheckbox>(&item)) {
      map["type"] = "checkbox";
      map["label"] = checkbox->label;
      putDetail(map, checkbox->detail);
      map["enabled"] = true;
      map["checked"] = checkbox->checked;
    } else if (const auto* action = std::get_if<TrayMenuAction>(&item)) {
      map["type"] = "action";
      map["label"] = action->label;
      putDetail(map, action->detail);
      map["enabled"] = true;
    }
    out.push_back(std::move(map));
  }
  return out;
}

// "dir/2.0x/file" for a scale other than 1; the directory is left out when it is ".".
std::string scaledAsset(const std::string& asset, double scale) {
  if (scale == 1.0) return asset;
  const QFileInfo info(QString::fromStdString(asset));
  const QString scaleDir = QString::number(scale, 'f', 1) + QLatin1Char('x');
  const QString dir = info.path();
  const QString path = dir == QLatin1String(".") ? scaleDir + QLatin1Char('/') + info.fileName()
                                                 : dir + QLatin1Char('/') + scaleDir + QLatin1Char('/') + info.fileName();
  return path.toStdString();
}

// Images of the application's bundle: paths relative to the executable's folder.
std::optional<std::string> readBundleAsset(const std::string& path) {
  QFile file(QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromStdString(path)));
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path + ": " + file.errorString().toStdString());
  const QByteArray bytes = file.readAll();
  return bytes.toStdString();
}

}  // namespace

const std::string& trayMenuLabel(const TrayMenuItem& item) {
  static const std::string kNone;
  return std::visit(
      [](const auto& kind) -> const std::string& {
        if constexpr (requires { kind.label; }) return kind.label;
        else return kNone;
      },
      static_cast<const TrayMenuItem::variant&>(item));
}

EncodedTray TrayCodec::encode(const TraySpec& spec) {
  EncodedTray encoded;
  encoded.toolTip = spec.toolTip;
  std::int64_t nextId = kFirstId;
  encoded.menu = encodeItems(spec.menu, nextId, encoded.ids);
  const Value icon = {{"asset", spec.icon.asset},
                      {"isTemplate", spec.icon.isTemplate},
                      {"size", spec.icon.size},
                      {"position", positionName(spec.icon.position)}};
  encoded.signature = Value{{"icon", icon}, {"toolTip", spec.toolTip}, {"menu", encoded.menu}}.dump();
  return encoded;
}

Tray::Tray(channels::MethodChannel channel, AssetReader readAsset, std::string trayId)
    : _channel(std::move(channel)), _readAsset(std::move(readAsset)), _trayId(std::move(trayId)) {
  _channel.setMethodCallHandler(
      [this](const channels::MethodCall& call, channels::MethodResult result) { _onCall(call, std::move(result)); });
}

Tray::~Tray() {
  *_alive = false;
  _channel.setMethodCallHandler({});
}

Tray& Tray::instance() {
  static Tray tray(channels::MethodChannel(channels::Messenger::process(), "tray", channels::Side::application),
                   &readBundleAsset, QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString());
  return tray;
}

template <class Step>
QCoro::Task<> Tray::_enqueue(Step step) {
  // A step whose tray is gone by its turn does nothing.
  return _chain.enqueue([alive = _alive, step = std::move(step)]() mutable -> QCoro::Task<> {
    if (!*alive) co_return;
    co_await step();
  });
}

QCoro::Task<> Tray::show(TraySpec spec) {
  return _enqueue([this, spec = std::move(spec)]() mutable { return _show(std::move(spec)); });
}

QCoro::Task<> Tray::setTitle(std::string title) {
  _pendingTitle = std::move(title);
  return _enqueue([this] { return _applyTitle(); });
}

QCoro::Task<> Tray::openMenu() {
  return _enqueue([this] { return _openMenu(); });
}

Value Tray::_iconArgument(const TrayIcon& icon) const {
  Value reps = Value::array();
  for (const double scale : kScales) {
    const std::optional<std::string> bytes = _readAsset ? _readAsset(scaledAsset(icon.asset, scale)) : std::nullopt;
    if (!bytes) continue;
    reps.push_back({{"scale", scale},
                    {"bytes", QByteArray::fromStdString(*bytes).toBase64().toStdString()}});
  }
  return {{"isTemplate", icon.isTemplate}, {"size", icon.size}, {"position", positionName(icon.position)}, {"reps", reps}};
}

QCoro::Task<> Tray::_show(TraySpec spec) {
  EncodedTray encoded = TrayCodec::encode(spec);
  if (_shown && _signature == encoded.signature) {
    // The host shows this menu already: only the fresh callbacks take over.
    _ids = std::move(encoded.ids);
    co_return;
  }
  Value arguments = {{"id", _trayId},
                     {"icon", _iconArgument(spec.icon)},
                     {"toolTip", encoded.toolTip},
                     {"title", _title},
                     {"menu", encoded.menu}};
  const std::shared_ptr<bool> alive = _alive;
  auto calling = _channel.invokeMethod("show", std::move(arguments));
  const Value reply = co_await std::move(calling);
  if (!*alive) co_return;
  if (reply.is_boolean() && reply.get<bool>()) {
    _ids = std::move(encoded.ids);
    _signature = std::move(encoded.signature);
    _shown = true;
  } else {
    // Refused (no tray host now): the next show is sent again.
    _signature.reset();
  }
}

QCoro::Task<> Tray::_applyTitle() {
  if (_pendingTitle == _title) co_return;
  _title = _pendingTitle;
  // Until the host shows the tray, the title waits for the show that carries it.
  if (!_shown) co_return;
  auto calling = _channel.invokeMethod("setTitle", {{"title", _title}});
  co_await std::move(calling);
}

QCoro::Task<> Tray::_openMenu() {
  if (!_shown) co_return;
  auto calling = _channel.invokeMethod("openMenu");
  co_await std::move(calling);
}

void Tray::_onCall(const channels::MethodCall& call, channels::MethodResult result) {
  // Answered first: a callback may end the tray (the exit entry).
  result.success();
  if (call.method == "onIconActivated") {
    _events.add(TrayEvent::TrayIconActivated);
  } else if (call.method == "onMenuRequested") {
    _events.add(TrayEvent::TrayMenuRequested);
  } else if (call.method == "onMenuItemSelected") {
    if (!call.arguments.is_object()) return;
    const auto id = call.arguments.find("id");
    if (id == call.arguments.end() || !id->is_number_integer()) return;
    const auto found = _ids.find(id->get<std::int64_t>());
    // An id of a menu older than the last show is not in the map.
    if (found == _ids.end()) return;
    // A copy: the callback may replace the map.
    const TrayMenuItem item = found->second;
    const std::shared_ptr<bool> alive = _alive;
    if (const auto* checkbox = std::get_if<TrayMenuCheckbox>(&item)) {
      if (checkbox->onChanged) checkbox->onChanged();
    } else if (const auto* action = std::get_if<TrayMenuAction>(&item)) {
      if (action->onSelected) action->onSelected();
    } else {
      return;
    }
    if (*alive) _events.add(TrayEvent::TrayMenuItemSelected);
  }
}

}  // namespace korvel::tray
