#include "tray/tray.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace korvel::tray {

using channels::Value;

namespace {

constexpr double kScales[] = {1.0, 2.0, 3.0, 4.0};

const char* positionName(TrayIconPosition) {
  // The host reads "trailing" too, but the application always puts the image first.
  return "leading";
}

// The signature is written while the menu is encoded: dumping the encoded menu again would
// cost more than encoding it. It is the compact JSON text, keys in sorted order.
class SignatureWriter {
 public:
  explicit SignatureWriter(std::string& out) : _out(out) {}

  void raw(std::string_view text) { _out.append(text); }
  void key(std::string_view name) {
    _out += '"';
    _out.append(name);
    _out += "\":";
  }
  void string(std::string_view text) {
    _out += '"';
    for (const char c : text) {
      switch (c) {
        case '"': _out += "\\\""; break;
        case '\\': _out += "\\\\"; break;
        case '\b': _out += "\\b"; break;
        case '\f': _out += "\\f"; break;
        case '\n': _out += "\\n"; break;
        case '\r': _out += "\\r"; break;
        case '\t': _out += "\\t"; break;
        default:
          if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            _out += escaped;
          } else {
            _out += c;
          }
      }
    }
    _out += '"';
  }
  void boolean(bool value) { _out += value ? "true" : "false"; }
  void number(std::int64_t value) { _out += std::to_string(value); }

 private:
  std::string& _out;
};

// One item's map and its part of the signature, written together: fields come in the sorted
// order of their keys, so each goes at the map's end without a search.
class ItemEncoder {
 public:
  explicit ItemEncoder(SignatureWriter& signature) : _signature(signature) { _signature.raw("{"); }

  void field(std::string_view key, bool value) {
    _key(key);
    _signature.boolean(value);
    _put(key, value);
  }
  void field(std::string_view key, std::int64_t value) {
    _key(key);
    _signature.number(value);
    _put(key, value);
  }
  void field(std::string_view key, const std::string& value) {
    _key(key);
    _signature.string(value);
    _put(key, value);
  }
  // A text literal would otherwise be taken as a boolean.
  void field(std::string_view key, const char* value) = delete;
  void detail(const std::optional<std::string>& detail) {
    if (detail && !detail->empty()) field("detail", *detail);
  }
  // The key of a field whose value the caller writes next, and then puts.
  void key(std::string_view key) { _key(key); }
  void put(std::string_view key, Value value) { _put(key, std::move(value)); }

  Value finish() {
    _signature.raw("}");
    return std::move(_map);
  }

 private:
  void _key(std::string_view key) {
    if (!_first) _signature.raw(",");
    _first = false;
    _signature.key(key);
  }
  void _put(std::string_view key, Value value) {
    auto& object = _map.get_ref<Value::object_t&>();
    object.emplace_hint(object.end(), std::string(key), std::move(value));
  }

  SignatureWriter& _signature;
  Value _map = Value::object();
  bool _first = true;
};

// Each item is moved into the id map once its map is made: the menu is encoded once per
// update, and a submenu's children are entered on their own, so the submenu is kept without them.
Value encodeItems(std::vector<TrayMenuItem>& items, std::int64_t& nextId, std::map<std::int64_t, TrayMenuItem>& ids,
                  SignatureWriter& signature) {
  Value out = Value::array();
  out.get_ref<Value::array_t&>().reserve(items.size());
  signature.raw("[");
  for (TrayMenuItem& item : items) {
    if (!out.empty()) signature.raw(",");
    const std::int64_t id = nextId++;
    ItemEncoder map(signature);
    if (std::holds_alternative<TrayMenuSeparator>(item)) {
      map.field("id", id);
      map.field("type", std::string("separator"));
    } else if (auto* submenu = std::get_if<TrayMenuSubmenu>(&item)) {
      map.detail(submenu->detail);
      map.field("enabled", true);
      map.field("id", id);
      // The children take their ids after their parent.
      map.key("items");
      map.put("items", encodeItems(submenu->items, nextId, ids, signature));
      submenu->items.clear();
      map.field("label", submenu->label);
      map.field("type", std::string("submenu"));
    } else if (const auto* checkbox = std::get_if<TrayMenuCheckbox>(&item)) {
      map.field("checked", checkbox->checked);
      map.detail(checkbox->detail);
      map.field("enabled", true);
      map.field("id", id);
      map.field("label", checkbox->label);
      map.field("type", std::string("checkbox"));
    } else if (const auto* action = std::get_if<TrayMenuAction>(&item)) {
      map.detail(action->detail);
      map.field("enabled", true);
      map.field("id", id);
      map.field("label", action->label);
      map.field("type", std::string("action"));
    }
    ids.emplace(id, std::move(item));
    out.push_back(map.finish());
  }
  signature.raw("]");
  return out;
}

std::size_t countItems(const std::vector<TrayMenuItem>& items) {
  std::size_t count = items.size();
  for (const TrayMenuItem& item : items)
    if (const auto* submenu = std::get_if<TrayMenuSubmenu>(&item)) count += countItems(submenu->items);
  return count;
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

EncodedTray TrayCodec::encode(TraySpec spec) {
  EncodedTray encoded;
  encoded.toolTip = spec.toolTip;
  // About what an item takes, so that the text of a large menu is not copied as it grows.
  encoded.signature.reserve(256 + 112 * countItems(spec.menu));
  SignatureWriter signature(encoded.signature);
  signature.raw(R"({"icon":{"asset":)");
  signature.string(spec.icon.asset);
  signature.raw(R"(,"isTemplate":)");
  signature.boolean(spec.icon.isTemplate);
  signature.raw(R"(,"position":)");
  signature.string(positionName(spec.icon.position));
  signature.raw(R"(,"size":)");
  signature.number(spec.icon.size);
  signature.raw(R"(},"menu":)");
  std::int64_t nextId = kFirstId;
  encoded.menu = encodeItems(spec.menu, nextId, encoded.ids, signature);
  signature.raw(R"(,"toolTip":)");
  signature.string(spec.toolTip);
  signature.raw("}");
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
  const TrayIcon icon = spec.icon;
  EncodedTray encoded = TrayCodec::encode(std::move(spec));
  if (_shown && _signature == encoded.signature) {
    // The host shows this menu already: only the fresh callbacks take over.
    _ids = std::move(encoded.ids);
    co_return;
  }
  Value arguments = {{"id", _trayId},
                     {"icon", _iconArgument(icon)},
                     {"toolTip", encoded.toolTip},
                     {"title", _title},
                     {"menu", std::move(encoded.menu)}};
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
