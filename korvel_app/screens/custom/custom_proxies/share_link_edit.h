#pragma once

// The whole custom proxy list edited as share links, one a line. A line equal to a proxy's own
// link keeps that proxy as it is; every other line goes to the core to be read, and what it
// gives becomes new proxies, reusing the id (and what a link cannot carry) of a proxy whose link
// left the text when the name and type stay. Proxies without a link are never in the text and
// survive every edit next to the proxy they followed. The merge itself is pure; the steps that
// ask the core or the user are tasks.

#include <qcoro/qcorotask.h>

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvel_app/models/profile.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"

class QWidget;

namespace korvel::core {
class CoreHandlerInterface;
}

namespace korvel::screens::custom {

// One non-empty line of the edited text: the proxy whose link it repeats, if any, its line
// number counted from 1 over every physical line, and the trimmed text.
struct ShareLinkEntry {
  std::optional<models::CustomProxy> kept;
  int line = 0;
  std::string link;
};

// What the core read from each new line, by line number.
using DecodedShareLinks = std::map<int, std::vector<Definition>>;

struct ShareLinkEdit {
  // The list as the quick edit opened it, and the link of each ("" when it has none).
  std::vector<models::CustomProxy> proxies;
  std::vector<std::string> links;
  std::vector<ShareLinkEntry> entries;

  // Each line takes the first proxy with exactly its link that no earlier line took.
  static ShareLinkEdit parse(std::string_view text, std::vector<std::string> links,
                             std::vector<models::CustomProxy> proxies);

  // The lines that kept no proxy, in order.
  std::vector<ShareLinkEntry> unmatchedEntries() const;
  // The proxies with a link that no line took, with that link, in list order.
  std::vector<std::pair<std::int64_t, std::string>> releasedLinks() const;

  // The new list. `previous` holds, by id, what a released proxy's own link reads back as;
  // `groupNames` are the proxy-group names of every profile, which no new proxy may take.
  std::vector<models::CustomProxy> resolve(const DecodedShareLinks& decoded,
                                           const std::map<std::int64_t, Definition>& previous,
                                           const Set<std::string>& groupNames) const;
};

// The text the quick edit opens with: the non-empty links, one a line.
QString joinShareLinks(const std::vector<std::string>& links);

// Reads the entries' links in one core call and checks what they give in one more. A line that
// gives nothing, or a proxy the core refuses, fails with a MessageException naming its line.
QCoro::Task<DecodedShareLinks> decodeNewShareLinks(core::CoreHandlerInterface& core,
                                                   std::vector<ShareLinkEntry> entries);

// Asks before proxies of `old` go missing from `next`, naming them and those added; returns at
// once when none goes. Anything but a confirmation throws QuickEditCancelled.
QCoro::Task<> confirmProxyReplacement(QWidget* context, std::vector<models::CustomProxy> old,
                                      std::vector<models::CustomProxy> next);

// What saving one edited text needs: the list and links the edit opened with, the core, the
// group names when asked, where to ask, and the write of the new list.
struct ShareLinkSave {
  std::vector<models::CustomProxy> proxies;
  std::vector<std::string> links;
  std::shared_ptr<core::CoreHandlerInterface> core;
  std::function<QCoro::Task<Set<std::string>>()> groupNames;
  std::function<QWidget*()> context;
  // Told the new list; not called when the list stays as it was.
  std::function<void(std::vector<models::CustomProxy>)> write;
};

// The quick edit's save: parse, read the new lines, ask, write. Throws to keep the editor open.
QCoro::Task<> saveShareLinkEdit(ShareLinkSave save, QString text);

}  // namespace korvel::screens::custom
