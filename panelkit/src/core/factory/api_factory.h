#pragma once

// What every adapter is built from: the panel type and the library's one HTTP service, so that
// all panel calls share one client, one token manager and one endpoint recovery.

#include <functional>
#include <string>
#include <utility>

namespace korvel::panelkit {

class HttpService;

enum class PanelType { xboard };

// "PanelType.xboard"
std::string toString(PanelType type);

class ApiFactory {
 public:
  // `sessionRevision` reads the token manager's current session revision; none reads 0.
  ApiFactory(PanelType type, HttpService& http, std::function<int()> sessionRevision = {})
      : _type(type), _http(&http), _sessionRevision(std::move(sessionRevision)) {}

  PanelType panelType() const { return _type; }
  HttpService& httpService() const { return *_http; }
  // For an adapter that must tell sessions apart while it lives on across them.
  const std::function<int()>& sessionRevisionReader() const { return _sessionRevision; }

 private:
  PanelType _type;
  HttpService* _http;
  std::function<int()> _sessionRevision;
};

}  // namespace korvel::panelkit
