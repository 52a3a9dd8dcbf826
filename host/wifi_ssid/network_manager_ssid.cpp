#include "host/wifi_ssid/network_manager_ssid.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QList>
#include <QStringDecoder>

#include "platform/base/log.h"

namespace vornix {

namespace {

constexpr const char* kService = "org.freedesktop.NetworkManager";
constexpr const char* kManagerPath = "/org/freedesktop/NetworkManager";
constexpr const char* kDeviceInterface = "org.freedesktop.NetworkManager.Device";
constexpr const char* kActiveConnectionInterface = "org.freedesktop.NetworkManager.Connection.Active";
constexpr const char* kAccessPointInterface = "org.freedesktop.NetworkManager.AccessPoint";
constexpr std::uint32_t kDeviceTypeWifi = 2;
constexpr std::uint32_t kDeviceStateActivated = 100;
// A hung NetworkManager holds up only this read, not every later one for D-Bus's 25 s.
constexpr int kCallTimeoutMs = 2000;
// The bus is outside input: more devices than any machine has are not walked.
constexpr qsizetype kMaxDevices = 64;
// 802.11 names are at most 32 bytes.
constexpr qsizetype kMaxSsidBytes = 32;

// Why a read gave up: quietly for what is normal on a machine without NetworkManager.
struct BusFailure {
  QDBusError error;
};

bool isQuietFailure(const QDBusError& error) {
  switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::Disconnected:
      return true;
    default:
      // Without auto-start the bus names a missing service so; Qt has no type for it.
      return error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
  }
}

QDBusConnection connect(const QString& busAddress) {
  if (busAddress.isEmpty()) return QDBusConnection::systemBus();
  const QString name = QStringLiteral("korvel-wifi-ssid ") + busAddress;
  QDBusConnection connection = QDBusConnection::connectToBus(busAddress, name);
  if (!connection.isConnected()) {
    // A connection whose bus went away stays dead under its name: the next read tries anew.
    QDBusConnection::disconnectFromBus(name);
  }
  return connection;
}

QDBusMessage methodCall(const QString& path, const char* interface, const char* method) {
  QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
  // Reading the name is no reason to start NetworkManager.
  message.setAutoStartService(false);
  return message;
}

template <class T>
T call(const QDBusConnection& bus, const QDBusMessage& message) {
  const QDBusReply<T> reply = bus.call(message, QDBus::Block, kCallTimeoutMs);
  if (!reply.isValid()) throw BusFailure{reply.error()};
  return reply.value();
}

template <class T>
std::optional<T> property(const QDBusConnection& bus, const QString& path, const char* interface, const char* name) {
  QDBusMessage message = methodCall(path, "org.freedesktop.DBus.Properties", "Get");
  message << QString::fromLatin1(interface) << QString::fromLatin1(name);
  const QVariant value = call<QDBusVariant>(bus, message).variant();
  if (!value.canConvert<T>()) return std::nullopt;
  return value.value<T>();
}

bool isSet(const std::optional<QDBusObjectPath>& path) {
  return path && !path->path().isEmpty() && path->path() != QLatin1String("/");
}

std::optional<std::string> ssidOfDevice(const QDBusConnection& bus, const QString& device) {
  if (property<uint>(bus, device, kDeviceInterface, "DeviceType") != kDeviceTypeWifi) return std::nullopt;
  // Joined only once connected: while it associates the name is not yet the network's.
  if (property<uint>(bus, device, kDeviceInterface, "State") != kDeviceStateActivated) return std::nullopt;
  const auto active = property<QDBusObjectPath>(bus, device, kDeviceInterface, "ActiveConnection");
  if (!isSet(active)) return std::nullopt;
  const auto accessPoint = property<QDBusObjectPath>(bus, active->path(), kActiveConnectionInterface, "SpecificObject");
  if (!isSet(accessPoint)) return std::nullopt;
  const auto bytes = property<QByteArray>(bus, accessPoint->path(), kAccessPointInterface, "Ssid");
  if (!bytes || bytes->isEmpty() || bytes->size() > kMaxSsidBytes) return std::nullopt;
  // A name that is not UTF-8 cannot equal any name the user keeps.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(*bytes);
  if (decoder.hasError()) return std::nullopt;
  return text.toStdString();
}

}  // namespace

std::optional<std::string> readNetworkManagerSsid(const QString& busAddress) {
  const QDBusConnection bus = connect(busAddress);
  if (!bus.isConnected()) return std::nullopt;
  try {
    const auto devices = call<QList<QDBusObjectPath>>(bus, methodCall(kManagerPath, "org.freedesktop.NetworkManager", "GetDevices"));
    for (qsizetype i = 0; i < devices.size() && i < kMaxDevices; ++i) {
      try {
        if (auto ssid = ssidOfDevice(bus, devices[i].path())) return ssid;
      } catch (const BusFailure& failure) {
        // A device or connection that went away while it was read is simply not joined.
        if (failure.error.type() != QDBusError::UnknownObject) throw;
      }
    }
  } catch (const BusFailure& failure) {
    if (!isQuietFailure(failure.error))
      korvel::platformLog(korvel::LogSeverity::warning,
                          "reading the Wi-Fi name from NetworkManager failed: " +
                              failure.error.name().toStdString() + ": " + failure.error.message().toStdString());
  }
  return std::nullopt;
}

}  // namespace vornix
