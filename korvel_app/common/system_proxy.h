#pragma once

// The process-wide facade of the system proxy (the proxy package), over the process runner.

namespace korvel::proxy {
class Proxy;
}

namespace korvel::common {

// Created on first use on the desktop systems (its Linux back end keeps the user's own
// settings in "system_proxy_record.json" of the data directory) and kept for the process;
// null elsewhere.
proxy::Proxy* proxy();

}  // namespace korvel::common
