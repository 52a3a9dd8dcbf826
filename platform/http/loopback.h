#pragma once

#include <QString>

namespace korvel::http {

// "localhost" in any case, or an address of this machine's loopback (127.0.0.0/8, ::1): the
// only hosts plain http may reach where a rule allows it for tests and stand-ins.
bool isLoopbackHost(const QString& host);

}  // namespace korvel::http
