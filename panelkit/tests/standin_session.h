#pragma once

// A library of its own against a stand-in panel in the same process, signed in as one account:
// what the endpoint family tests start from.

#include <gtest/gtest.h>

#include <QString>
#include <exception>
#include <string>

#include "outside/panel/panel_server.h"
#include "panelkit/src/core/exceptions/exceptions.h"
#include "panelkit/src/xboard_sdk.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::panelkit::testing {

class StandInSession : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }

  void start(outside::panel::PanelOptions options) {
    server = std::make_unique<outside::panel::PanelServer>(std::move(options));
    ASSERT_TRUE(server->start());
    sdk = std::make_unique<XBoardSDK>();
    korvel::testing::runUntilComplete(
        sdk->initialize({.baseUrl = server->url().toString().toStdString(), .useMemoryStorage = true}));
    server->accounts().create(kEmail, "correct horse");
    signIn();
  }
  // A new session of the account: a new token and a new session revision.
  void signIn() {
    const std::string token = server->accounts().openSession(kEmail).toStdString();
    ASSERT_TRUE(korvel::testing::runUntilComplete(sdk->saveTokenIfRevision(token, sdk->sessionRevision().revision)));
  }

  // Requests of a route ("GET /api/v1/user/order/fetch") so far.
  std::size_t sent(const QString& route) const {
    std::size_t count = 0;
    for (const auto& request : server->requests()) count += request.route() == route ? 1 : 0;
    return count;
  }

  // What the task fails with: the exception's kind, status and message; "" when it succeeds.
  template <class T>
  static std::string failureOf(QCoro::Task<T> task) {
    try {
      korvel::testing::runUntilComplete(std::move(task));
      return "";
    } catch (const ParameterException& e) {
      return "parameter: " + e.message();
    } catch (const EndpointException& e) {
      return "endpoint(" + std::to_string(e.statusCode().value_or(0)) + "): " + e.message();
    } catch (const ApiException& e) {
      return "api(" + std::to_string(e.statusCode().value_or(0)) + "): " + e.message();
    } catch (const XBoardException& e) {
      return std::string("other: ") + e.what();
    }
  }

  static constexpr const char* kEmail = "ada@example.org";
  std::unique_ptr<outside::panel::PanelServer> server;
  std::unique_ptr<XBoardSDK> sdk;
};

}  // namespace korvel::panelkit::testing
