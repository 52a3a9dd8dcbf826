// Third-party headers that nearly every library source parses; precompiled once and reused by
// every library. No project headers: they change too often for a shared precompiled header.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <qcoro/qcorotask.h>

// The JSON library, its parser and writer declared as compiled once (a header that rarely changes).
#include "platform/records/json_instances.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>
