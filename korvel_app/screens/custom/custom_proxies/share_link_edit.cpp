#include "korvel_app/screens/custom/custom_proxies/share_link_edit.h"

#include <QStringList>
#include <deque>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/common/snowflake.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/custom_profile.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/editor/quick_edit.h"

namespace korvel::screens::custom {

using models::CustomProxy;

namespace share_link_detail {

std::string_view trimmedLine(std::string_view line) {
  constexpr std::string_view kSpace = " \t\r\v\f";
  const std::size_t first = line.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(kSpace) - first + 1);
}

// A taken name gets "-01" … "-09", then "-10" on.
std::string counteredName(const std::string& base, int counter) {
  return base + (counter < 10 ? "-0" : "-") + std::to_string(counter);
}

std::optional<Json> typeEntry(const Definition& definition) {
  const AnyValue* found = definition.find("type");
  if (!found) return std::nullopt;
  return found->json();
}

// The same proxies in the same order; order keys aside, since a write gives fresh ones anyway.
bool sameProxies(const std::vector<CustomProxy>& a, const std::vector<CustomProxy>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].id != b[i].id || !(a[i].definition == b[i].definition) || !(a[i].emptyOptions == b[i].emptyOptions))
      return false;
  return true;
}

}  // namespace share_link_detail

ShareLinkEdit ShareLinkEdit::parse(std::string_view text, std::vector<std::string> links,
                                   std::vector<CustomProxy> proxies) {
  ShareLinkEdit edit{.proxies = std::move(proxies), .links = std::move(links)};
  std::unordered_map<std::string_view, std::deque<std::size_t>> queues;
  for (std::size_t i = 0; i < edit.proxies.size() && i < edit.links.size(); ++i)
    if (!edit.links[i].empty()) queues[edit.links[i]].push_back(i);
  int line = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    ++line;
    const std::string_view link = share_link_detail::trimmedLine(text.substr(start, end - start));
    start = end + 1;
    if (link.empty()) continue;
    ShareLinkEntry entry{.line = line, .link = std::string(link)};
    if (auto queue = queues.find(link); queue != queues.end() && !queue->second.empty()) {
      entry.kept = edit.proxies[queue->second.front()];
      queue->second.pop_front();
    }
    edit.entries.push_back(std::move(entry));
  }
  return edit;
}

std::vector<ShareLinkEntry> ShareLinkEdit::unmatchedEntries() const {
  std::vector<ShareLinkEntry> out;
  for (const ShareLinkEntry& entry : entries)
    if (!entry.kept) out.push_back(entry);
  return out;
}

std::vector<std::pair<std::int64_t, std::string>> ShareLinkEdit::releasedLinks() const {
  std::unordered_set<std::int64_t> taken;
  for (const ShareLinkEntry& entry : entries)
    if (entry.kept) taken.insert(entry.kept->id);
  std::vector<std::pair<std::int64_t, std::string>> out;
  for (std::size_t i = 0; i < proxies.size() && i < links.size(); ++i)
    if (!links[i].empty() && !taken.contains(proxies[i].id)) out.emplace_back(proxies[i].id, links[i]);
  return out;
}

std::vector<CustomProxy> ShareLinkEdit::resolve(const DecodedShareLinks& decoded,
                                                const std::map<std::int64_t, Definition>& previous,
                                                const Set<std::string>& groupNames) const {
  std::unordered_set<std::int64_t> keptIds;
  for (const ShareLinkEntry& entry : entries)
    if (entry.kept) keptIds.insert(entry.kept->id);

  std::unordered_set<std::string> taken;
  for (const std::string& name : models::reservedProxyNames()) taken.insert(name);
  for (const std::string& name : groupNames) taken.insert(name);
  for (const ShareLinkEntry& entry : entries)
    if (entry.kept) taken.insert(entry.kept->name());

  // Released proxies by name (a later one wins); link-less ones by the kept proxy they follow.
  std::unordered_map<std::string, const CustomProxy*> reusable;
  std::vector<CustomProxy> unanchored;
  std::unordered_map<std::int64_t, std::vector<CustomProxy>> anchored;
  std::optional<std::int64_t> anchor;
  for (std::size_t i = 0; i < proxies.size(); ++i) {
    const CustomProxy& proxy = proxies[i];
    const bool hasLink = i < links.size() && !links[i].empty();
    if (!hasLink) {
      taken.insert(proxy.name());
      if (anchor)
        anchored[*anchor].push_back(proxy);
      else
        unanchored.push_back(proxy);
    } else if (keptIds.contains(proxy.id)) {
      anchor = proxy.id;
    } else {
      reusable.insert_or_assign(proxy.name(), &proxy);
    }
  }

  std::vector<CustomProxy> walked;
  for (const ShareLinkEntry& entry : entries) {
    if (entry.kept) {
      walked.push_back(*entry.kept);
      continue;
    }
    const auto found = decoded.find(entry.line);
    if (found == decoded.end()) continue;
    for (const Definition& map : found->second) {
      const std::string base = models::proxyDisplayName(definitionJson(map));
      const CustomProxy* reused = nullptr;
      if (!taken.contains(base))
        if (const auto match = reusable.find(base); match != reusable.end()) reused = match->second;
      std::string name = base;
      for (int counter = 1; taken.contains(name); ++counter) name = share_link_detail::counteredName(base, counter);
      taken.insert(name);
      Definition definition = setAtPath(map, {"name"}, Json(name));
      CustomProxy next{.id = reused ? reused->id : common::snowflake().nextId()};
      if (reused) {
        const auto before = previous.find(reused->id);
        if (before != previous.end() &&
            share_link_detail::typeEntry(definition) == share_link_detail::typeEntry(reused->definition))
          definition = mergeRetainedFields(definition, reused->definition, before->second);
      }
      next.definition = std::move(definition);
      if (reused) {
        std::vector<models::ProxyField> empty;
        for (models::ProxyField field : reused->emptyOptions)
          if (!hasValue(next, field)) empty.push_back(field);
        next.emptyOptions = Set<models::ProxyField>(std::move(empty));
      }
      walked.push_back(std::move(next));
    }
  }

  std::vector<CustomProxy> out = std::move(unanchored);
  out.reserve(out.size() + walked.size() + anchored.size());
  for (CustomProxy& proxy : walked) {
    const std::int64_t id = proxy.id;
    out.push_back(std::move(proxy));
    if (const auto followers = anchored.find(id); followers != anchored.end()) {
      for (CustomProxy& follower : followers->second) out.push_back(std::move(follower));
      anchored.erase(followers);
    }
  }
  return out;
}

QString joinShareLinks(const std::vector<std::string>& links) {
  QStringList lines;
  for (const std::string& link : links)
    if (!link.empty()) lines << QString::fromStdString(link);
  return lines.join(QLatin1Char('\n'));
}

QCoro::Task<DecodedShareLinks> decodeNewShareLinks(core::CoreHandlerInterface& core,
                                                   std::vector<ShareLinkEntry> entries) {
  DecodedShareLinks out;
  if (entries.empty()) co_return out;
  std::vector<std::string> lines;
  lines.reserve(entries.size());
  for (const ShareLinkEntry& entry : entries) lines.push_back(entry.link);
  QCoro::Task<List<List<AnyValue>>> decoding = core.decodeShareLinks(List<std::string>(std::move(lines)));
  const List<List<AnyValue>> decoded = co_await std::move(decoding);
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  Json flat = Json::array();
  std::vector<int> lineOf;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // A short answer leaves the lines past its end unread.
    if (i >= decoded.size() || decoded[i].empty())
      throw common::MessageException(t.lineIssueTip(entries[i].line, t.shareLinksInvalid()).toStdString());
    std::vector<Definition>& maps = out[entries[i].line];
    for (const AnyValue& map : decoded[i]) {
      maps.push_back(definitionOf(map.json()));
      flat.push_back(map.json());
      lineOf.push_back(entries[i].line);
    }
  }
  QCoro::Task<core::IssueMap> validating = core.validateProxyList(std::move(flat));
  const core::IssueMap issues = co_await std::move(validating);
  if (!issues.empty()) {
    const auto& [index, issue] = *issues.begin();
    if (index < 0 || std::size_t(index) >= lineOf.size()) throw common::MessageException(issue);
    throw common::MessageException(t.lineIssueTip(lineOf[std::size_t(index)], issue).toStdString());
  }
  co_return out;
}

QCoro::Task<> confirmProxyReplacement(QWidget* context, std::vector<CustomProxy> old, std::vector<CustomProxy> next) {
  std::set<std::int64_t> oldIds;
  std::set<std::int64_t> nextIds;
  for (const CustomProxy& proxy : old) oldIds.insert(proxy.id);
  for (const CustomProxy& proxy : next) nextIds.insert(proxy.id);
  QStringList removed;
  for (const CustomProxy& proxy : old)
    if (!nextIds.contains(proxy.id)) removed << QString::fromStdString(proxy.name());
  if (removed.isEmpty()) co_return;
  QStringList added;
  for (const CustomProxy& proxy : next)
    if (!oldIds.contains(proxy.id)) added << QString::fromStdString(proxy.name());
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  const QString separator = QStringLiteral(", ");
  const QString message = added.isEmpty() ? t.proxiesRemovedTip(removed.join(separator))
                                          : t.proxiesReplacedTip(removed.join(separator), added.join(separator));
  QCoro::Task<std::optional<bool>> asking = dialogs().showConfirm(message, {.title = t.tip(), .destructive = true},
                                                                  context ? Dialogs::contextOf(context) : nullptr);
  const std::optional<bool> answer = co_await std::move(asking);
  if (answer != true) throw QuickEditCancelled();
}

QCoro::Task<> saveShareLinkEdit(ShareLinkSave save, QString text) {
  if (!save.core) throw std::runtime_error("The core is not available");
  const ShareLinkEdit edit = ShareLinkEdit::parse(text.toStdString(), save.links, save.proxies);
  QCoro::Task<DecodedShareLinks> decoding = decodeNewShareLinks(*save.core, edit.unmatchedEntries());
  const DecodedShareLinks decoded = co_await std::move(decoding);

  // What each released proxy's own link reads back as tells what that link could not carry.
  std::map<std::int64_t, Definition> previous;
  const std::vector<std::pair<std::int64_t, std::string>> released = edit.releasedLinks();
  if (!released.empty()) {
    std::vector<std::string> lines;
    lines.reserve(released.size());
    for (const auto& [id, link] : released) lines.push_back(link);
    QCoro::Task<List<List<AnyValue>>> reading = save.core->decodeShareLinks(List<std::string>(std::move(lines)));
    const List<List<AnyValue>> back = co_await std::move(reading);
    for (std::size_t i = 0; i < released.size() && i < back.size(); ++i)
      if (back[i].size() == 1) previous.emplace(released[i].first, definitionOf(back[i][0].json()));
  }

  Set<std::string> groupNames;
  if (save.groupNames) {
    QCoro::Task<Set<std::string>> naming = save.groupNames();
    groupNames = co_await std::move(naming);
  }
  std::vector<CustomProxy> next = edit.resolve(decoded, previous, groupNames);
  QCoro::Task<> confirming = confirmProxyReplacement(save.context ? save.context() : nullptr, edit.proxies, next);
  co_await std::move(confirming);
  if (share_link_detail::sameProxies(edit.proxies, next)) co_return;
  if (save.write) save.write(std::move(next));
}

}  // namespace korvel::screens::custom
