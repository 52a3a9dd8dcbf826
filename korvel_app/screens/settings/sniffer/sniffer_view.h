#pragma once

// One profile's sniffer settings (how the core finds the domain inside a connection) as
// override entries, with a quick edit of all entries as YAML. Besides the switches and lists,
// each sniffed protocol (HTTP, TLS, QUIC) is one entry whose ports and override destination are
// edited on a page of its own. There is no form for all profiles: the patch holds no sniffer.

#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "korvel_app/models/clash_config.h"
#include "korvel_app/screens/settings/override/override_view.h"

namespace korvel::screens {

class Scaffold;

namespace detail {

using SnifferOverrideSpecPtr = std::shared_ptr<const OverrideSpec<models::SnifferOverrideKey, models::Sniffer>>;
SnifferOverrideSpecPtr snifferOverrideSpec(std::int64_t profileId);

// The name of a protocol key ("HTTP" for `sniffHttp`): its key in the `sniff` map.
std::string sniffProtocolOf(models::SnifferOverrideKey key);
// The protocol's settings, empty when the map has none for it.
models::SnifferConfig sniffConfigOf(const models::Sniffer& sniffer, const std::string& protocol);

// What a protocol's override destination is set to; `inherit` leaves it to the sniffer's own.
enum class SniffDestination { inherit, enabled, disabled };

// The page of one protocol: its ports and its override destination, each written at once.
class SniffView final : public QWidget {
 public:
  using Source = OverrideModel<models::SnifferOverrideKey, models::Sniffer>;
  SniffView(container::ProviderContainer& container, const Source& source, models::SnifferOverrideKey key,
            QWidget* parent = nullptr);

  Scaffold* scaffold() const { return _scaffold; }
  // The "Ports" and "Override destination" rows.
  QWidget* portsItem() const { return _ports; }
  QWidget* destinationItem() const { return _destination; }

 private:
  Scaffold* _scaffold;
  QWidget* _ports;
  QWidget* _destination;
};

}  // namespace detail

class SnifferView final : public OverrideView {
 public:
  SnifferView(container::ProviderContainer& container, std::int64_t profileId, QWidget* parent = nullptr);
};

}  // namespace korvel::screens
