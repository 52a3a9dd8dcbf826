#include "outside/panel/chat.h"

namespace korvel::outside::panel {

namespace {

constexpr const char* kScript = R"JS((function () {
  var queued = Array.isArray(window.$crisp) ? window.$crisp : [];
  var handlers = {};
  var log = (window.__standinCrispLog = []);
  var storeKey = "standin_crisp_session";
  function storage() {
    try { return window.localStorage; } catch (e) { return null; }
  }
  function report(id) {
    setTimeout(function () {
      (handlers["session:loaded"] || []).forEach(function (handler) { handler(id); });
    }, 50);
  }
  function fresh() {
    var id = "session_" + Date.now().toString(36) + "_" + Math.floor(Math.random() * 1e9).toString(36);
    var s = storage();
    if (s) s.setItem(storeKey, id);
    return id;
  }
  function run(command) {
    if (!Array.isArray(command)) return;
    log.push(JSON.stringify([command[0], command[1], typeof command[2] === "function" ? "function" : command[2]]));
    if (command[0] === "on") {
      (handlers[command[1]] = handlers[command[1]] || []).push(command[2]);
    } else if (command[0] === "do" && command[1] === "session:reset") {
      report(fresh());
    }
  }
  window.$crisp = { push: run, is: function () { return false; } };
  queued.forEach(run);
  if (!window.__standinCrispSilent) {
    var s = storage();
    report((s && s.getItem(storeKey)) || fresh());
  }
})();
)JS";

}  // namespace

Answer chatScript(const PanelRequest& request, PanelState&) {
  Answer answer;
  // "?fail=1": the script cannot be loaded, so the page's error handler runs.
  if (request.query.queryItemValue(QStringLiteral("fail")) == QLatin1String("1")) {
    answer.status = 503;
    answer.contentType = "text/plain; charset=utf-8";
    answer.body = "unavailable";
    return answer;
  }
  answer.contentType = "application/javascript; charset=utf-8";
  // "?silent=1": a chat box that loads but never reports a conversation.
  if (request.query.queryItemValue(QStringLiteral("silent")) == QLatin1String("1"))
    answer.body = "window.__standinCrispSilent = true;\n";
  answer.body += kScript;
  return answer;
}

}  // namespace korvel::outside::panel
