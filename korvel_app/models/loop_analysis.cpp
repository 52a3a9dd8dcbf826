#include "korvel_app/models/loop_analysis.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace korvel::models {

KORVEL_RECORD_IMPL(DialLoops)

namespace {

// Names of one analysis as dense numbers. The views point into the groups and the dialer
// map, which outlive the analysis.
class NodeTable {
 public:
  int idOf(std::string_view name) {
    auto [it, added] = _ids.try_emplace(name, static_cast<int>(_names.size()));
    if (added) _names.push_back(name);
    return it->second;
  }
  std::optional<int> find(std::string_view name) const {
    auto it = _ids.find(name);
    return it == _ids.end() ? std::nullopt : std::optional<int>(it->second);
  }
  std::string_view name(int id) const { return _names[static_cast<std::size_t>(id)]; }
  std::size_t size() const { return _names.size(); }

 private:
  std::unordered_map<std::string_view, int> _ids;
  std::vector<std::string_view> _names;
};

// The graph of memberships and dialer links: a dialer entry gives proxy -> [target]; a group
// gives name -> its members (with every linked proxy added for a group that includes all
// proxies unfiltered). A group replaces a dialer entry of the same name.
struct DialerGraph {
  NodeTable nodes;
  std::vector<bool> referenced;                    // listed by some group
  std::vector<std::pair<int, int>> links;          // (proxy, target) of referenced proxies, in map order
  std::vector<std::optional<int>> dialerOf;        // by proxy node
  std::vector<std::vector<int>> edges;             // successors by node
  std::vector<int> groupNames;                     // in first-seen order, once each
  std::vector<bool> isGroup;
  std::vector<bool> open;                          // includes all proxies unfiltered (last group of a name)
  std::vector<std::vector<int>> reverseEdges;

  void grow() {
    const std::size_t n = nodes.size();
    referenced.resize(n, false);
    dialerOf.resize(n);
    edges.resize(n);
    isGroup.resize(n, false);
    open.resize(n, false);
  }

  static DialerGraph build(const std::vector<LoopGroup>& groups, const Map<std::string, std::string>& dialers) {
    DialerGraph g;
    for (const auto& group : groups)
      for (const auto& member : group.proxies) g.nodes.idOf(member);
    g.grow();
    for (std::size_t i = 0; i < g.nodes.size(); ++i) g.referenced[i] = true;

    for (const auto& [proxy, target] : dialers) {
      auto p = g.nodes.find(proxy);
      if (!p || !g.referenced[static_cast<std::size_t>(*p)]) continue;
      const int t = g.nodes.idOf(target);
      g.grow();
      g.links.emplace_back(*p, t);
      g.dialerOf[static_cast<std::size_t>(*p)] = t;
      g.edges[static_cast<std::size_t>(*p)] = {t};
    }

    std::vector<int> linkedProxies;
    linkedProxies.reserve(g.links.size());
    for (const auto& [p, t] : g.links) linkedProxies.push_back(p);

    for (const auto& group : groups) {
      const int id = g.nodes.idOf(group.name);
      g.grow();
      std::vector<int> members;
      members.reserve(group.proxies.size() + (group.includesAllProxiesUnfiltered ? linkedProxies.size() : 0));
      for (const auto& member : group.proxies) members.push_back(*g.nodes.find(member));
      if (group.includesAllProxiesUnfiltered) members.insert(members.end(), linkedProxies.begin(), linkedProxies.end());
      g.edges[static_cast<std::size_t>(id)] = std::move(members);
      if (!g.isGroup[static_cast<std::size_t>(id)]) g.groupNames.push_back(id);
      g.isGroup[static_cast<std::size_t>(id)] = true;
      g.open[static_cast<std::size_t>(id)] = group.includesAllProxiesUnfiltered;
    }

    g.reverseEdges.resize(g.nodes.size());
    for (std::size_t from = 0; from < g.edges.size(); ++from)
      for (int to : g.edges[from]) g.reverseEdges[static_cast<std::size_t>(to)].push_back(static_cast<int>(from));
    return g;
  }
};

// Bit sets with one bit per link, one set per component, in 32-bit words.
class LinkBits {
 public:
  LinkBits(std::size_t sets, std::size_t links) : _words((links + 31) / 32), _bits(sets * _words, 0) {}
  void set(std::size_t s, std::size_t link) { _bits[s * _words + link / 32] |= std::uint32_t(1) << (link % 32); }
  bool test(std::size_t s, std::size_t link) const {
    return (_bits[s * _words + link / 32] >> (link % 32)) & 1u;
  }
  void merge(std::size_t into, std::size_t from) {
    for (std::size_t w = 0; w < _words; ++w) _bits[into * _words + w] |= _bits[from * _words + w];
  }
  std::size_t words() const { return _words; }

 private:
  std::size_t _words;
  std::vector<std::uint32_t> _bits;
};

}  // namespace

std::vector<int> stronglyConnectedComponents(const std::vector<std::vector<int>>& adjacency) {
  const std::size_t n = adjacency.size();
  std::vector<int> index(n, -1), low(n, 0), component(n, -1);
  std::vector<int> stack;
  // The walk keeps its own call stack: (node, next successor position).
  std::vector<std::pair<int, std::size_t>> calls;
  int visits = 0;
  int components = 0;
  auto enter = [&](int v) {
    index[static_cast<std::size_t>(v)] = low[static_cast<std::size_t>(v)] = visits++;
    stack.push_back(v);
    calls.emplace_back(v, 0);
  };
  for (std::size_t root = 0; root < n; ++root) {
    if (index[root] != -1) continue;
    enter(static_cast<int>(root));
    while (!calls.empty()) {
      auto& [v, next] = calls.back();
      const auto vi = static_cast<std::size_t>(v);
      if (next < adjacency[vi].size()) {
        const int w = adjacency[vi][next++];
        const auto wi = static_cast<std::size_t>(w);
        if (index[wi] == -1) enter(w);  // invalidates v and next; the loop re-reads them
        else if (component[wi] == -1) low[vi] = std::min(low[vi], index[wi]);
        continue;
      }
      const int done = v;
      calls.pop_back();
      const auto di = static_cast<std::size_t>(done);
      if (low[di] == index[di]) {
        int w;
        do {
          w = stack.back();
          stack.pop_back();
          component[static_cast<std::size_t>(w)] = components;
        } while (w != done);
        ++components;
      }
      if (!calls.empty()) {
        const auto parent = static_cast<std::size_t>(calls.back().first);
        low[parent] = std::min(low[parent], low[di]);
      }
    }
  }
  return component;
}

std::optional<List<std::string>> findLoopPath(const std::string& start, const Memberships& memberships) {
  const List<std::string>* first = memberships.find(start);
  if (!first) return std::nullopt;
  std::unordered_set<std::string_view> visited;
  std::vector<std::string_view> path{start};
  std::vector<std::pair<const List<std::string>*, std::size_t>> frames{{first, 0}};
  while (!frames.empty()) {
    auto& [members, next] = frames.back();
    if (next >= members->size()) {
      frames.pop_back();
      path.pop_back();
      continue;
    }
    const std::string& member = (*members)[next++];
    if (member == start) {
      std::vector<std::string> out(path.begin(), path.end());
      out.push_back(member);
      return List<std::string>(std::move(out));
    }
    const List<std::string>* nested = memberships.find(member);
    if (!nested || !visited.insert(member).second) continue;
    path.push_back(member);
    frames.emplace_back(nested, 0);
  }
  return std::nullopt;
}

std::optional<List<std::string>> groupLoopPath(const LoopGroup& group, const std::vector<LoopGroup>& groups) {
  std::vector<std::pair<std::string, List<std::string>>> entries;
  entries.reserve(groups.size() + 1);
  for (const auto& other : groups)
    if (other.id != group.id) entries.emplace_back(other.name, other.proxies);
  entries.emplace_back(group.name, group.proxies);  // a later entry replaces an earlier one of that name
  return findLoopPath(group.name, Memberships(std::move(entries)));
}

Set<std::string> loopingGroupNames(const Memberships& memberships) {
  NodeTable nodes;
  for (const auto& [name, members] : memberships) nodes.idOf(name);
  std::vector<std::vector<int>> adjacency(nodes.size());
  std::vector<bool> listsItself(nodes.size(), false);
  for (const auto& [name, members] : memberships) {
    const auto from = static_cast<std::size_t>(*nodes.find(name));
    for (const auto& member : members) {
      auto to = nodes.find(member);
      if (!to) continue;
      adjacency[from].push_back(*to);
      if (static_cast<std::size_t>(*to) == from) listsItself[from] = true;
    }
  }
  const auto component = stronglyConnectedComponents(adjacency);
  std::vector<int> sizes(nodes.size(), 0);
  for (int c : component) ++sizes[static_cast<std::size_t>(c)];
  std::vector<std::string> looping;
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (sizes[static_cast<std::size_t>(component[i])] > 1 || listsItself[i]) looping.emplace_back(nodes.name(int(i)));
  return looping;
}

DialLoops analyzeDialerLoops(const std::vector<LoopGroup>& groups, const Map<std::string, std::string>& dialers) {
  if (dialers.empty()) return {};
  const DialerGraph graph = DialerGraph::build(groups, dialers);
  const auto& links = graph.links;
  if (links.empty()) return {};

  const auto component = stronglyConnectedComponents(graph.edges);
  std::size_t components = 0;
  for (int c : component) components = std::max(components, static_cast<std::size_t>(c) + 1);
  std::vector<std::vector<int>> members(components);
  for (std::size_t v = 0; v < component.size(); ++v)
    members[static_cast<std::size_t>(component[v])].push_back(static_cast<int>(v));
  auto compOf = [&](int node) { return static_cast<std::size_t>(component[static_cast<std::size_t>(node)]); };

  // down: the link's proxy can be reached from the component; up: the component can be
  // reached from the link's target.
  LinkBits down(components, links.size());
  LinkBits up(components, links.size());
  for (std::size_t j = 0; j < links.size(); ++j) {
    const auto [p, t] = links[j];
    down.set(compOf(p), j);
    if (t != p) up.set(compOf(t), j);
  }
  // Components are numbered after every component they reach, so one pass in each
  // direction settles reachability.
  for (std::size_t c = 0; c < components; ++c)
    for (int v : members[c])
      for (int w : graph.edges[static_cast<std::size_t>(v)])
        if (compOf(w) != c) down.merge(c, compOf(w));
  for (std::size_t c = components; c-- > 0;)
    for (int v : members[c])
      for (int w : graph.edges[static_cast<std::size_t>(v)])
        if (compOf(w) != c) up.merge(compOf(w), c);

  std::vector<std::string> closing;
  for (std::size_t j = 0; j < links.size(); ++j) {
    const auto [p, t] = links[j];
    if (t == p || down.test(compOf(t), j)) closing.emplace_back(graph.nodes.name(p));
  }

  std::vector<std::pair<std::string, List<DialerLoopIssue>>> issues;
  for (int g : graph.groupNames) {
    const std::size_t c = compOf(g);
    const auto& successors = graph.edges[static_cast<std::size_t>(g)];
    const bool cyclic =
        members[c].size() >= 2 || std::find(successors.begin(), successors.end(), g) != successors.end();
    std::vector<DialerLoopIssue> found;
    for (std::size_t j = 0; j < links.size(); ++j) {
      const auto [p, t] = links[j];
      bool onCycle;
      if (t == p) onCycle = g == p;
      else if (g != p) onCycle = down.test(c, j) && up.test(c, j);
      else onCycle = cyclic && up.test(c, j);
      if (onCycle)
        found.push_back({.proxy = std::string(graph.nodes.name(p)), .target = std::string(graph.nodes.name(t))});
    }
    if (!found.empty()) issues.emplace_back(std::string(graph.nodes.name(g)), std::move(found));
  }
  return DialLoops{.closingProxies = std::move(closing), .issuesByGroup = std::move(issues)};
}

namespace {

// The nodes from which `node` can be reached. Without a stored dialer the proxy is not yet a
// member of the open groups, but becomes one as soon as it gets a dialer.
std::vector<bool> dialerAncestors(const DialerGraph& graph, int node) {
  std::vector<bool> ancestor(graph.nodes.size(), false);
  std::vector<int> pending(graph.reverseEdges[static_cast<std::size_t>(node)]);
  if (!graph.dialerOf[static_cast<std::size_t>(node)])
    for (std::size_t v = 0; v < graph.open.size(); ++v)
      if (graph.open[v] && graph.isGroup[v]) pending.push_back(static_cast<int>(v));
  while (!pending.empty()) {
    const auto v = static_cast<std::size_t>(pending.back());
    pending.pop_back();
    if (ancestor[v]) continue;
    ancestor[v] = true;
    for (int u : graph.reverseEdges[v]) pending.push_back(u);
  }
  return ancestor;
}

}  // namespace

bool dialerLinkLoops(const std::vector<LoopGroup>& groups, const Map<std::string, std::string>& dialers,
                     const std::string& proxy, const std::string& target) {
  if (target == proxy) return true;
  const DialerGraph graph = DialerGraph::build(groups, dialers);
  const auto node = graph.nodes.find(proxy);
  if (!node || !graph.referenced[static_cast<std::size_t>(*node)]) return false;
  const auto goal = graph.nodes.find(target);
  if (!goal) return false;
  return dialerAncestors(graph, *node)[static_cast<std::size_t>(*goal)];
}

Set<std::string> loopingDialerTargets(const std::vector<LoopGroup>& groups,
                                      const Map<std::string, std::string>& dialers, const std::string& proxy) {
  std::vector<std::string> looping{proxy};
  const DialerGraph graph = DialerGraph::build(groups, dialers);
  const auto node = graph.nodes.find(proxy);
  if (node && graph.referenced[static_cast<std::size_t>(*node)]) {
    const std::vector<bool> ancestor = dialerAncestors(graph, *node);
    for (std::size_t v = 0; v < ancestor.size(); ++v)
      if (ancestor[v] && static_cast<int>(v) != *node) looping.emplace_back(graph.nodes.name(static_cast<int>(v)));
  }
  return Set<std::string>(std::move(looping));
}

}  // namespace korvel::models
