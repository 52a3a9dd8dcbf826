#pragma once

// What every adapter is built from: the panel type and the library's one HTTP service, so that
// all panel calls share one client, one token manager and one endpoint recovery.

#include <string>

namespace korvel::panelkit {

class HttpService;

enum class PanelType { xboard };

// "PanelType.xboard"
std::string toString(PanelType type);

class ApiFactory {
 public:
  ApiFactory(PanelType type, HttpService& http) : _type(type), _http(&http) {}

  PanelType panelType() const { return _type; }
  HttpService& httpService() const { return *_http; }

 private:
  PanelType _type;
  HttpService* _http;
};

}  // namespace korvel::panelkit
