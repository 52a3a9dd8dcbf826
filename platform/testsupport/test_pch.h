// Third-party headers that nearly every test parses; precompiled once for all test targets.
// No project headers: they change too often for a shared precompiled header to pay.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

// The JSON library, its parser and writer declared as compiled once (a header that rarely changes).
#include "platform/records/json_instances.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <variant>
#include <vector>
