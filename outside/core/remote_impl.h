#pragma once

#include <chrono>

#include "outside/core/fetch.h"
#include "outside/core/remote.h"

namespace korvel::outside::detail {

using Reply = std::function<void(RemoteAnswer)>;

inline RemoteAnswer failure(QString code, QString message, QJsonValue details = {}) {
  return {QJsonValue::Null, std::move(code), std::move(message), std::move(details)};
}
inline RemoteAnswer failure(const RequestFailure& failure) {
  return {QJsonValue::Null, failure.code, failure.message, failure.details};
}

bool handleProviders(const QString& method, const QJsonObject& args, const CoreView& core, const Reply& reply);
bool handleProbes(const QString& method, const QJsonObject& args, const CoreView& core, const Reply& reply);

}  // namespace korvel::outside::detail
