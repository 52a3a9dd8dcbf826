#pragma once

#include <qcoro/qcorotask.h>

#include "panelkit/src/api/models/config_model.h"
#include "panelkit/src/panels/xboard/apis/xboard_config_api.h"

namespace korvel::panelkit {

class ApiFactory;

class XBoardConfigAdapter {
 public:
  explicit XBoardConfigAdapter(const ApiFactory& factory);

  QCoro::Task<ConfigModel> getConfig(ValidityScope scope = {});

  static ConfigModel mapConfig(const ConfigData& config);

 private:
  XBoardConfigApi _api;
};

}  // namespace korvel::panelkit
