// The proxy and listener entries, whose keys depend on their `type`, and their option maps.

#include <algorithm>
#include <string_view>

#include "korvel_app/screens/editor/yaml_schema_builder.h"

namespace korvel::screens {

namespace {

using Keys = YamlSchemaBuilder::Keys;
using Node = YamlSchemaBuilder::Node;

constexpr const char* kVersionOneToThreeValues[] = {"1", "2", "3"};
constexpr const char* kVersionHintValues[] = {"tls12", "tls13"};
constexpr const char* kPlacementValues[] = {"path", "query", "header", "cookie"};
constexpr const char* kUplinkDataPlacementValues[] = {"body", "header", "cookie"};
constexpr const char* kXhttpModeValues[] = {"auto", "packet-up", "stream-up", "stream-one"};
constexpr const char* kXPaddingMethodValues[] = {"repeat-x", "tokenish"};
constexpr const char* kKcpHeaderValues[] = {"none", "srtp", "utp", "wechat-video", "dtls", "wireguard"};
constexpr const char* kHttpMaskModeValues[] = {"legacy", "stream", "poll", "auto", "ws"};
constexpr const char* kSudokuAeadValues[] = {"aes-128-gcm", "chacha20-poly1305", "none"};
constexpr const char* kSudokuTableValues[] = {"prefer_ascii", "prefer_entropy", "up_ascii_down_entropy",
                                              "up_entropy_down_ascii"};
constexpr const char* kSnellVersionValues[] = {"1", "2", "3", "4", "5"};
constexpr const char* kTransportValues[] = {"TCP", "UDP"};
constexpr const char* kHysteriaObfsValues[] = {"salamander", "gecko"};
constexpr const char* kPacketEncodingValues[] = {"packetaddr", "xudp"};
constexpr const char* kFlowValues[] = {"xtls-rprx-vision"};
constexpr const char* kObfsModeValues[] = {"http", "tls"};

// The option maps that several proxy and listener kinds share, each one node.
struct EntryParts {
  explicit EntryParts(YamlSchemaBuilder& b);

  Node t, l, outbound, freeScalars, alpnList, fingerprints, ipVersions, quicCongestion, stackCongestion, bbr,
      clientAuth;
  Node ech, user, restlsClient, shadowTlsClient, brutal, multiplex, grpc, ws, realityClient, ssOption, reuse,
      xhttpDownload, xhttpClient, h2, httpTransport, mkcpClient, mekyaClient, delay, paddingSwitch, enrolment,
      trafficStep, tlsMirrorClient, pluginOpts, httpMaskClient, snellObfs, amnezia, wgPeer, ipStack, realmClient;
  Node listenerMux, jlsServer, restlsServer, handshake, shadowTlsServer, realmServer, rate, realityServer,
      xhttpServer, listenerMkcp, mekyaServer, tlsMirrorServer, kcpTunnel;
  Keys certificateKeys, tlsServerKeys;
};

// The TLS keys of an obfuscating plugin, after its ALPN.
Keys obfsTlsKeys(Node t, Node versions, Node versionHint) {
  return {{"skip-cert-verify", t}, "name-cert-verify", "certificate", "private-key", "username", "password",
          {"version", versions}, "fingerprint", {"version-hint", versionHint}, "restls-script"};
}

// The tuning keys of a KCP tunnel, after its mode.
Keys kcpTuningKeys(YamlSchemaBuilder& b, Node t) {
  return {"key",
          {"crypt", b.scalar(kKcpCipherValues)},
          "conn",
          "autoexpire",
          "scavengettl",
          "mtu",
          "ratelimit",
          "sndwnd",
          "rcvwnd",
          "datashard",
          "parityshard",
          "dscp",
          {"nocomp", t},
          {"acknodelay", t},
          "nodelay",
          "interval",
          "resend",
          "nc",
          "sockbuf",
          {"smuxver", b.scalar({"1", "2"})},
          "smuxbuf",
          "framesize",
          "streambuf",
          "keepalive"};
}

Keys mkcpKeys(YamlSchemaBuilder& b, Node t) {
  return {"mtu",          "tti",         "uplink-capacity", "downlink-capacity", {"congestion", t},
          "write-buffer", "read-buffer", "seed",            {"header", b.scalar(kKcpHeaderValues)}};
}

Keys mekyaKeys(Node kcp) {
  return {"url",
          "h2-pool-size",
          "max-write-delay",
          "max-request-size",
          "polling-interval-initial",
          "max-write-size",
          "max-write-duration-ms",
          "max-simultaneous-write-connection",
          "packet-writing-buffer",
          {"kcp", kcp}};
}

EntryParts::EntryParts(YamlSchemaBuilder& b) {
  using J = YamlSchemaBuilder;
  t = b.toggle();
  l = b.list();
  outbound = b.role(YamlScalar::outbound);
  freeScalars = b.freeMap(b.freeScalar());
  alpnList = b.list(b.scalar(kAlpnValues));
  fingerprints = b.scalar(kClientFingerprintValues);
  ipVersions = b.scalar(kIpVersionValues);
  quicCongestion = b.scalar(kQuicCongestionValues);
  stackCongestion = b.scalar(kStackCongestionValues);
  bbr = b.scalar(kBbrProfileValues);
  clientAuth = b.scalar(kClientAuthTypeValues);
  const auto versions = b.scalar(kVersionOneToThreeValues);
  const auto versionHint = b.scalar(kVersionHintValues);
  const auto placement = b.scalar(kPlacementValues);
  const auto uplinkPlacement = b.scalar(kUplinkDataPlacementValues);
  const auto xhttpMode = b.scalar(kXhttpModeValues);
  const auto xPaddingMethod = b.scalar(kXPaddingMethodValues);
  const auto httpMaskMode = b.scalar(kHttpMaskModeValues);

  certificateKeys = {{"skip-cert-verify", t}, "name-cert-verify", "fingerprint", "certificate", "private-key"};
  tlsServerKeys = {"certificate", "private-key", {"client-auth-type", clientAuth}, "client-auth-cert", "ech-key"};

  ech = b.map({{"enable", t}, "config", "query-server-name"});
  user = b.map({"username", "password"});
  restlsClient = b.map({"password", {"version-hint", versionHint}, "restls-script"});
  shadowTlsClient = b.map({"password", {"version", versions}});
  brutal = b.map({{"enabled", t}, "up", "down"});
  multiplex = b.map({{"enabled", t},
                     {"protocol", b.scalar({"smux", "yamux", "h2mux"})},
                     "max-connections",
                     "min-streams",
                     "max-streams",
                     {"padding", t},
                     {"statistic", t},
                     {"only-tcp", t},
                     {"brutal-opts", brutal}});
  grpc = b.map({"grpc-service-name", "grpc-user-agent", "ping-interval", "max-connections", "min-streams",
                "max-streams"});
  ws = b.map({"path",
              {"headers", freeScalars},
              "max-early-data",
              "early-data-header-name",
              {"v2ray-http-upgrade", t},
              {"v2ray-http-upgrade-fast-open", t}});
  realityClient = b.map({"public-key", "short-id", {"support-x25519mlkem768", t}});
  ssOption = b.map({{"enabled", t},
                    {"method", b.scalar({"aes-128-gcm", "aes-192-gcm", "aes-256-gcm", "chacha20-ietf-poly1305",
                                         "xchacha20-ietf-poly1305"})},
                    "password"});
  reuse = b.map({"max-concurrency", "max-connections", "c-max-reuse-times", "h-max-request-times",
                 "h-max-reusable-secs", "h-keep-alive-period"});
  xhttpDownload = b.map(J::join({{"server",
                                  "port",
                                  "path",
                                  "host",
                                  {"headers", freeScalars},
                                  {"reuse-settings", reuse},
                                  {"tls", t},
                                  "servername",
                                  {"client-fingerprint", fingerprints},
                                  {"alpn", alpnList}},
                                 certificateKeys,
                                 {{"ech-opts", ech},
                                  {"shadow-tls-opts", shadowTlsClient},
                                  {"restls-opts", restlsClient},
                                  {"jls-opts", user},
                                  {"reality-opts", realityClient}}}));
  xhttpClient = b.map({"path",
                       "host",
                       {"mode", xhttpMode},
                       {"headers", freeScalars},
                       {"no-grpc-header", t},
                       "x-padding-bytes",
                       {"x-padding-obfs-mode", t},
                       "x-padding-key",
                       "x-padding-header",
                       {"x-padding-placement", b.scalar({"queryInHeader", "header", "cookie", "query"})},
                       {"x-padding-method", xPaddingMethod},
                       "uplink-http-method",
                       {"session-placement", placement},
                       "session-key",
                       {"session-table", b.scalar({"uuid", "number", "hex", "HEX", "alphabet", "Alphabet",
                                                   "ALPHABET", "base36", "BASE36", "Base62"})},
                       "session-length",
                       {"seq-placement", placement},
                       "seq-key",
                       {"uplink-data-placement", uplinkPlacement},
                       "uplink-data-key",
                       "uplink-chunk-size",
                       "sc-max-each-post-bytes",
                       "sc-min-posts-interval-ms",
                       {"reuse-settings", reuse},
                       {"download-settings", xhttpDownload}});
  h2 = b.map({{"host", l}, "path"});
  httpTransport = b.map({{"method", b.scalar({"GET", "POST"})}, {"path", l}, {"headers", b.freeMap(l)}});
  mkcpClient = b.map(mkcpKeys(b, t));
  mekyaClient = b.map(mekyaKeys(mkcpClient));
  delay = b.map({"base-nanoseconds", "uniform-random-multiplier-nanoseconds"});
  paddingSwitch = b.map({{"enabled", t}});
  enrolment = b.map({"primary-ingress-outbound", "primary-egress-outbound"});
  trafficStep = b.map({"name",
                       "host",
                       "path",
                       "method",
                       {"headers", b.list(b.map({"name", "value", {"values", l}}))},
                       {"next-step", b.list(b.map({"weight", "goto-location"}))},
                       {"connection-ready", t},
                       {"connection-recall-exit", t},
                       {"wait-time", delay},
                       {"h2-do-not-wait-for-download-finish", t}});
  tlsMirrorClient = b.map({"primary-key",
                           {"explicit-nonce-ciphersuites", l},
                           {"defer-instance-derived-write-time", delay},
                           {"transport-layer-padding", paddingSwitch},
                           {"connection-enrolment", enrolment},
                           {"embedded-traffic-generator", b.map({{"steps", b.list(trafficStep)}})},
                           {"sequence-watermarking-enabled", t}});
  pluginOpts = b.map(J::join({{{"mode", b.scalar({"http", "tls", "websocket", "normal", "fast", "fast2", "fast3",
                                                  "manual"})},
                               "host",
                               "path",
                               {"tls", t},
                               {"headers", freeScalars},
                               {"mux", t},
                               {"v2ray-http-upgrade", t},
                               {"v2ray-http-upgrade-fast-open", t},
                               {"alpn", l},
                               {"ech-opts", ech}},
                              obfsTlsKeys(t, versions, versionHint), kcpTuningKeys(b, t)}));
  httpMaskClient = b.map({{"disable", t},
                          {"mode", httpMaskMode},
                          {"tls", t},
                          "host",
                          "path-root",
                          {"multiplex", b.scalar({"off", "auto", "on"})}});
  snellObfs = b.map(J::join({{{"mode", b.scalar({"http", "tls", "shadow-tls", "restls", "jls"})}, "host", {"alpn", l}},
                             obfsTlsKeys(t, versions, versionHint)}));
  amnezia = b.map({"jc",
                   "jmin",
                   "jmax",
                   "s1",
                   "s2",
                   "h1",
                   "h2",
                   "h3",
                   "h4",
                   "version",
                   "s3",
                   "s4",
                   "i1",
                   "i2",
                   "i3",
                   "i4",
                   "i5",
                   "header-protection-key",
                   "content-padding-addition",
                   "rekey-after-time",
                   "rekey-timeout",
                   "reject-after-time",
                   "keepalive-timeout",
                   "max-handshake-attempts",
                   {"random-trailers", t},
                   {"disable-cookies", t}});
  wgPeer = b.map({"server", "port", "public-key", "pre-shared-key", {"reserved", l}, {"allowed-ips", l}});
  ipStack = b.map({{"mode", b.scalar({"auto", "gvisor", "mips"})}, {"congestion-controller", stackCongestion}});
  realmClient = b.map({{"enable", t},
                       "server-url",
                       "token",
                       "realm-id",
                       {"stun-servers", l},
                       "sni",
                       {"alpn", l},
                       "fingerprint",
                       {"skip-cert-verify", t},
                       "name-cert-verify",
                       "certificate",
                       "private-key"});

  listenerMux = b.map({{"padding", t}, {"brutal", brutal}});
  const auto users = b.list(user);
  jlsServer = b.map(
      {{"enable", t}, {"users", users}, "sni", "dest", {"alpn", l}, {"proxy", outbound}, "rate-limit"});
  restlsServer = b.map(
      {{"enable", t}, "dest", "password", "restls-script", "min-record-len", "rate-limit", {"proxy", outbound}});
  handshake = b.map({"dest", {"proxy", outbound}});
  shadowTlsServer = b.map({{"enable", t},
                           {"version", versions},
                           "password",
                           {"users", b.list(b.map({"name", "password"}))},
                           {"handshake", handshake},
                           {"handshake-for-server-name", b.freeMap(handshake)},
                           {"strict-mode", t},
                           {"wildcard-sni", b.scalar({"authed", "all", "off"})}});
  realmServer = b.map({{"enable", t},
                       "server-url",
                       "token",
                       "realm-id",
                       {"stun-servers", l},
                       "sni",
                       {"alpn", l},
                       "fingerprint",
                       {"proxy", outbound},
                       {"skip-cert-verify", t},
                       "name-cert-verify",
                       "certificate",
                       "private-key"});
  rate = b.map({"after-bytes", "bytes-per-sec", "burst-bytes-per-sec"});
  realityServer = b.map({"dest",
                         "private-key",
                         {"short-id", l},
                         {"server-names", l},
                         "max-time-difference",
                         {"proxy", outbound},
                         {"limit-fallback-upload", rate},
                         {"limit-fallback-download", rate}});
  xhttpServer = b.map({"path",
                       "host",
                       {"mode", xhttpMode},
                       {"no-sse-header", t},
                       "x-padding-bytes",
                       {"x-padding-obfs-mode", t},
                       "x-padding-key",
                       "x-padding-header",
                       "x-padding-placement",
                       {"x-padding-method", xPaddingMethod},
                       "uplink-http-method",
                       {"session-placement", placement},
                       "session-key",
                       {"seq-placement", placement},
                       "seq-key",
                       {"uplink-data-placement", uplinkPlacement},
                       "uplink-data-key",
                       "uplink-chunk-size",
                       "sc-stream-up-server-secs",
                       "sc-max-buffered-posts",
                       "sc-max-each-post-bytes"});
  listenerMkcp = b.map(J::join({{{"enable", t}}, mkcpKeys(b, t)}));
  mekyaServer = b.map(J::join({{{"enable", t}}, mekyaKeys(listenerMkcp)}));
  tlsMirrorServer = b.map({"primary-key",
                           "dest",
                           {"proxy", outbound},
                           {"explicit-nonce-ciphersuites", l},
                           {"defer-instance-derived-write-time", delay},
                           {"transport-layer-padding", paddingSwitch},
                           {"connection-enrolment", enrolment},
                           {"sequence-watermarking-enabled", t}});
  kcpTunnel = b.map(
      J::join({{{"enable", t}, {"mode", b.scalar({"normal", "fast", "fast2", "fast3"})}}, kcpTuningKeys(b, t)}));
}

// The dialing keys a proxy kind starts with, less those it lacks.
Keys dialKeys(const EntryParts& p, std::initializer_list<const char*> lacking = {}) {
  Keys all = {"server",
              "port",
              {"udp", p.t},
              {"tfo", p.t},
              {"mptcp", p.t},
              {"ip-version", p.ipVersions},
              "interface-name",
              "routing-mark",
              {"dialer-proxy", p.outbound}};
  std::erase_if(all, [&](const YamlSchemaBuilder::Key& k) {
    return std::any_of(lacking.begin(), lacking.end(), [&](const char* x) { return std::string_view(x) == k.key; });
  });
  return all;
}

}  // namespace

Node proxyEntrySchema(YamlSchemaBuilder& b) {
  using J = YamlSchemaBuilder;
  const EntryParts p(b);
  const auto t = p.t;
  const auto l = p.l;
  const auto noUdpTfoMptcp = {"udp", "tfo", "mptcp"};
  const auto ssrCiphers = b.scalar({"aes-128-ctr", "aes-192-ctr", "aes-256-ctr", "aes-128-cfb", "aes-192-cfb",
                                    "aes-256-cfb", "rc4-md5", "chacha20-ietf", "xchacha20", "chacha20", "none"});
  const auto packetEncoding = b.scalar(kPacketEncodingValues);
  const auto ipStackKeys = Keys{{"ip-stack", p.ipStack}, {"remote-dns-resolve", t}, {"dns", l}};
  const Keys tlsClientOpts = {{"ech-opts", p.ech},
                              {"shadow-tls-opts", p.shadowTlsClient},
                              {"restls-opts", p.restlsClient},
                              {"jls-opts", p.user}};

  const std::vector<J::Variant> variants = {
      {"ss",
       J::join({dialKeys(p),
                {{"cipher", b.scalar(kShadowsocksCipherValues)},
                 "password",
                 {"udp-over-tcp", t},
                 {"udp-over-tcp-version", b.scalar({"1", "2"})},
                 {"client-fingerprint", p.fingerprints},
                 {"plugin", b.scalar({"obfs", "v2ray-plugin", "gost-plugin", "shadow-tls", "restls", "jls", "kcptun"})},
                 {"plugin-opts", p.pluginOpts},
                 {"smux", p.multiplex}}})},
      {"ssr",
       J::join({dialKeys(p),
                {{"cipher", ssrCiphers},
                 "password",
                 {"obfs", b.scalar({"plain", "http_simple", "http_post", "random_head", "tls1.2_ticket_auth",
                                    "tls1.2_ticket_fastauth"})},
                 "obfs-param",
                 {"protocol", b.scalar({"origin", "auth_sha1_v4", "auth_aes128_md5", "auth_aes128_sha1",
                                        "auth_chain_a", "auth_chain_b"})},
                 "protocol-param"}})},
      {"vmess",
       J::join({dialKeys(p),
                {"uuid",
                 "alterId",
                 {"cipher", b.scalar({"auto", "none", "zero", "aes-128-gcm", "chacha20-poly1305", "aes-128-cfb"})},
                 {"packet-encoding", packetEncoding},
                 {"global-padding", t},
                 {"authenticated-length", t},
                 {"tls", t},
                 "servername",
                 {"client-fingerprint", p.fingerprints},
                 {"alpn", p.alpnList}},
                p.certificateKeys,
                tlsClientOpts,
                {{"reality-opts", p.realityClient},
                 {"tlsmirror-opts", p.tlsMirrorClient},
                 {"network", b.scalar({"tcp", "ws", "http", "h2", "grpc", "mekya", "mkcp"})},
                 {"ws-opts", p.ws},
                 {"http-opts", p.httpTransport},
                 {"h2-opts", p.h2},
                 {"grpc-opts", p.grpc},
                 {"mkcp-opts", p.mkcpClient},
                 {"mekya-opts", p.mekyaClient},
                 {"smux", p.multiplex}}})},
      {"vless",
       J::join({dialKeys(p),
                {"uuid",
                 {"flow", b.scalar(kFlowValues)},
                 "encryption",
                 {"packet-encoding", packetEncoding},
                 {"tls", t},
                 "servername",
                 {"client-fingerprint", p.fingerprints},
                 {"alpn", p.alpnList}},
                p.certificateKeys,
                tlsClientOpts,
                {{"reality-opts", p.realityClient},
                 {"network", b.scalar({"tcp", "ws", "http", "h2", "grpc", "xhttp"})},
                 {"ws-opts", p.ws},
                 {"http-opts", p.httpTransport},
                 {"h2-opts", p.h2},
                 {"grpc-opts", p.grpc},
                 {"xhttp-opts", p.xhttpClient},
                 {"smux", p.multiplex}}})},
      {"trojan",
       J::join({dialKeys(p),
                {"password",
                 {"ss-opts", p.ssOption},
                 {"client-fingerprint", p.fingerprints},
                 "sni",
                 {"alpn", p.alpnList}},
                p.certificateKeys,
                tlsClientOpts,
                {{"reality-opts", p.realityClient},
                 {"network", b.scalar({"tcp", "ws", "grpc"})},
                 {"ws-opts", p.ws},
                 {"grpc-opts", p.grpc},
                 {"smux", p.multiplex}}})},
      {"anytls",
       J::join({dialKeys(p),
                {"password",
                 "idle-session-check-interval",
                 "idle-session-timeout",
                 "min-idle-session",
                 "client-metadata",
                 {"disable-reuse", t},
                 {"client-fingerprint", p.fingerprints},
                 "sni",
                 {"alpn", p.alpnList}},
                p.certificateKeys,
                tlsClientOpts})},
      {"hysteria2",
       J::join({dialKeys(p, noUdpTfoMptcp),
                {"ports",
                 "password",
                 "up",
                 "down",
                 {"obfs", b.scalar(kHysteriaObfsValues)},
                 "obfs-password",
                 "obfs-min-packet-size",
                 "obfs-max-packet-size",
                 "hop-interval",
                 {"bbr-profile", p.bbr},
                 "cwnd",
                 "udp-mtu",
                 "handshake-timeout",
                 "initial-stream-receive-window",
                 "max-stream-receive-window",
                 "initial-connection-receive-window",
                 "max-connection-receive-window",
                 {"realm-opts", p.realmClient},
                 "sni",
                 {"alpn", p.alpnList}},
                p.certificateKeys,
                {{"ech-opts", p.ech}}})},
      {"hysteria",
       J::join({dialKeys(p, noUdpTfoMptcp),
                {"ports",
                 "auth-str",
                 "auth",
                 {"protocol", b.scalar({"udp", "wechat-video", "faketcp"})},
                 "obfs",
                 "up",
                 "down",
                 "recv-window-conn",
                 "recv-window",
                 {"disable-mtu-discovery", t},
                 {"fast-open", t},
                 "hop-interval",
                 "sni",
                 {"alpn", p.alpnList}},
                p.certificateKeys,
                {{"ech-opts", p.ech}}})},
      {"tuic",
       J::join({dialKeys(p, noUdpTfoMptcp),
                {"uuid",
                 "password",
                 "token",
                 "ip",
                 "heartbeat-interval",
                 {"disable-sni", t},
                 {"reduce-rtt", t},
                 "request-timeout",
                 {"udp-relay-mode", b.scalar({"native", "quic"})},
                 {"congestion-controller", p.quicCongestion},
                 {"bbr-profile", p.bbr},
                 "max-udp-relay-packet-size",
                 {"fast-open", t},
                 "max-open-streams",
                 "cwnd",
                 "recv-window-conn",
                 "recv-window",
                 {"disable-mtu-discovery", t},
                 "max-datagram-frame-size",
                 {"udp-over-stream", t},
                 {"udp-over-stream-version", b.scalar({"1", "2"})},
                 "sni",
                 {"alpn", p.alpnList}},
                p.certificateKeys,
                {{"ech-opts", p.ech}}})},
      {"wireguard",
       J::join({dialKeys(p, {"tfo", "mptcp"}),
                {"ip",
                 "ipv6",
                 "private-key",
                 "public-key",
                 "pre-shared-key",
                 {"reserved", l},
                 "mtu",
                 "workers",
                 "refresh-server-ip-interval",
                 {"ip-stack", p.ipStack},
                 {"allowed-ips", l},
                 "persistent-keepalive",
                 {"remote-dns-resolve", t},
                 {"dns", l},
                 {"peers", b.list(p.wgPeer)},
                 {"amnezia-wg-option", p.amnezia}}})},
      {"socks5",
       J::join({dialKeys(p),
                {"username",
                 "password",
                 {"tls", t},
                 "fingerprint",
                 {"skip-cert-verify", t},
                 "name-cert-verify",
                 "certificate",
                 "private-key"}})},
      {"http",
       J::join({dialKeys(p, {"udp"}),
                {"username",
                 "password",
                 {"tls", t},
                 "sni",
                 "fingerprint",
                 {"skip-cert-verify", t},
                 "name-cert-verify",
                 "certificate",
                 "private-key",
                 {"headers", p.freeScalars}}})},
      {"snell",
       J::join({dialKeys(p),
                {"psk",
                 {"version", b.scalar(kSnellVersionValues)},
                 {"reuse", t},
                 {"client-fingerprint", p.fingerprints},
                 {"obfs-opts", p.snellObfs}}})},
      {"ssh",
       J::join({dialKeys(p, {"udp"}),
                {"username",
                 "password",
                 "private-key",
                 "private-key-passphrase",
                 {"host-key", l},
                 {"host-key-algorithms", l}}})},
      {"mieru",
       J::join({dialKeys(p),
                {"port-range",
                 {"transport", b.scalar(kTransportValues)},
                 "username",
                 "password",
                 {"multiplexing", b.scalar({"MULTIPLEXING_DEFAULT", "MULTIPLEXING_OFF", "MULTIPLEXING_LOW",
                                            "MULTIPLEXING_MIDDLE", "MULTIPLEXING_HIGH"})},
                 {"handshake-mode", b.scalar({"HANDSHAKE_DEFAULT", "HANDSHAKE_STANDARD", "HANDSHAKE_NO_WAIT"})},
                 "traffic-pattern"}})},
      {"easytier",
       J::join({dialKeys(p, {"server", "port", "tfo", "mptcp"}),
                {"network-name",
                 "network-secret",
                 "hostname",
                 "ipv4",
                 {"dhcp", t},
                 {"peers", l},
                 {"listeners", l},
                 {"no-listener", t},
                 {"mapped-listeners", l},
                 {"exit-nodes", l},
                 {"proxy-networks", l},
                 "instance-name",
                 "state-dir",
                 {"accept-dns", t},
                 {"enable-exit-node", t},
                 {"enable-encryption", t},
                 "encryption-algorithm",
                 {"private-mode", t},
                 {"latency-first", t},
                 {"disable-p2p", t},
                 {"enable-kcp-proxy", t},
                 {"disable-kcp-input", t},
                 {"enable-quic-proxy", t},
                 {"disable-quic-input", t},
                 "mtu",
                 "tld-dns-zone",
                 {"secure-mode", t},
                 "local-private-key",
                 "local-public-key"}})},
      {"shadowquic",
       J::join({dialKeys(p, noUdpTfoMptcp),
                {"username",
                 "password",
                 "sni",
                 {"alpn", l},
                 {"quic-versions", b.list({"v1", "v2"})},
                 {"udp-over-stream", t},
                 {"zero-rtt", t},
                 {"disable-mtu-discovery", t},
                 {"congestion-controller", p.quicCongestion},
                 {"bbr-profile", p.bbr},
                 "cwnd",
                 "up",
                 "down",
                 "keep-alive-interval",
                 "recv-window-conn",
                 "recv-window",
                 "max-datagram-frame-size",
                 "max-open-streams"}})},
      {"gost-relay",
       J::join({dialKeys(p),
                {"username", "password", {"forward", t}, {"mux", t}, {"tls", t}, "sni"},
                p.certificateKeys,
                {{"client-fingerprint", p.fingerprints}}})},
      {"sudoku",
       J::join({dialKeys(p, {"udp"}),
                {"key",
                 {"aead-method", b.scalar(kSudokuAeadValues)},
                 "padding-min",
                 "padding-max",
                 {"table-type", b.scalar(kSudokuTableValues)},
                 "custom-table",
                 {"custom-tables", l},
                 {"enable-pure-downlink", t},
                 {"multiplex", b.scalar({"off", "auto", "on"})},
                 {"http-mask", t},
                 {"http-mask-mode", b.scalar(kHttpMaskModeValues)},
                 {"http-mask-tls", t},
                 "http-mask-host",
                 "path-root",
                 {"httpmask", p.httpMaskClient}}})},
      {"masque",
       J::join({dialKeys(p, {"tfo", "mptcp"}),
                {"private-key",
                 "public-key",
                 "ip",
                 "ipv6",
                 "uri",
                 "sni",
                 {"skip-cert-verify", t},
                 {"network", b.scalar({"h2", "h3-l4proxy"})},
                 {"congestion-controller", p.quicCongestion},
                 {"bbr-profile", p.bbr},
                 "cwnd",
                 "mtu",
                 "handshake-timeout"},
                ipStackKeys})},
      {"trusttunnel",
       J::join({dialKeys(p),
                {"username", "password", "sni", {"alpn", l}},
                p.certificateKeys,
                {{"client-fingerprint", p.fingerprints},
                 {"ech-opts", p.ech},
                 {"quic", t},
                 {"congestion-controller", p.quicCongestion},
                 {"bbr-profile", p.bbr},
                 "cwnd",
                 {"health-check", t},
                 "max-connections",
                 "min-streams",
                 "max-streams"}})},
      {"openvpn",
       J::join({dialKeys(p),
                {{"proto", b.scalar({"udp", "tcp"})},
                 {"dev", b.scalar({"tun"})},
                 "ca",
                 "cert",
                 "key",
                 "tls-auth",
                 "tls-crypt",
                 "tls-crypt-v2",
                 {"key-direction", b.scalar({"0", "1"})},
                 "username",
                 "password",
                 {"cipher", b.scalar(kOpenVpnCipherValues)},
                 {"data-ciphers", b.list(b.scalar(kOpenVpnCipherValues))},
                 {"data-ciphers-fallback", b.scalar(kOpenVpnCipherValues)},
                 {"auth", b.scalar({"MD5", "SHA1", "SHA256", "SHA384", "SHA512"})},
                 {"comp-lzo", b.scalar({"yes", "adaptive"})},
                 {"peer-info", p.freeScalars},
                 "ping",
                 "ping-restart",
                 "tran-window",
                 "handshake-timeout",
                 "mtu"},
                ipStackKeys})},
      {"tailscale",
       J::join({dialKeys(p, {"server", "port", "tfo", "mptcp"}),
                {"hostname",
                 "auth-key",
                 "control-url",
                 "state-dir",
                 {"ephemeral", t},
                 {"accept-routes", t},
                 "exit-node",
                 {"exit-node-allow-lan-access", t}}})},
      {"zerotier",
       J::join({dialKeys(p, {"server", "port", "tfo", "mptcp"}),
                {"network",
                 "state-dir",
                 "identity-secret",
                 "planet",
                 {"orbit", b.list(b.map({"world", "seed"}))},
                 "mtu",
                 "physical-mtu",
                 "primary-port",
                 "secondary-port",
                 {"low-bandwidth", t},
                 {"encrypted-hello", t},
                 {"tcp-fallback-mode", b.scalar({"auto", "force", "disable"})},
                 "tcp-fallback-relay",
                 "remote-trace-target",
                 "remote-trace-level"},
                ipStackKeys})},
      {"direct", dialKeys(p, {"server", "port", "udp", "dialer-proxy"})},
      {"dns", {}},
      {"reject", {}},
      {"rematch", {"target-rematch-name", {"target-sub-rule", b.role(YamlScalar::subRule)}}},
  };

  std::vector<const char*> types;
  for (const J::Variant& v : variants) types.push_back(v.type);
  return b.entry({"name", {"type", b.scalar(types)}}, variants);
}

Node listenerEntrySchema(YamlSchemaBuilder& b) {
  using J = YamlSchemaBuilder;
  const EntryParts p(b);
  const auto t = p.t;
  const auto l = p.l;
  const auto users = b.list(p.user);
  const auto userTable = p.freeScalars;
  const auto tlsLayers = Keys{{"shadow-tls", p.shadowTlsServer}, {"res-tls", p.restlsServer}, {"jls-config", p.jlsServer}};
  const auto quicCongestion = Keys{{"congestion-controller", p.quicCongestion}, {"bbr-profile", p.bbr}, "cwnd"};
  const auto mux = Keys{{"mux-option", p.listenerMux}};
  const auto reality = Keys{{"reality-config", p.realityServer}};
  const auto transports = Keys{"ws-path", "grpc-service-name"};
  const auto mixedKeys = J::join({{{"users", users}, {"udp", t}}, p.tlsServerKeys, reality});

  const std::vector<J::Variant> variants = {
      {"mixed", mixedKeys},
      {"socks", mixedKeys},
      {"http", J::join({{{"users", users}}, p.tlsServerKeys, reality})},
      {"redir", {}},
      {"tproxy", {{"udp", t}}},
      {"tun", J::join({{{"inet4-address", l}}, tunSectionKeysAfterEnable(b)})},
      {"tunnel", {{"network", b.list({"tcp", "udp"})}, "target"}},
      {"shadowsocks",
       J::join({{"password", {"cipher", b.scalar(kShadowsocksCipherValues)}, {"udp", t}},
                mux,
                tlsLayers,
                {{"simple-obfs", b.map({{"enable", t}, {"mode", b.scalar(kObfsModeValues)}})},
                 {"kcp-tun", p.kcpTunnel}}})},
      {"snell",
       J::join({{"psk",
                 {"version", b.scalar(kSnellVersionValues)},
                 {"udp", t},
                 {"obfs-opts", b.map({{"mode", b.scalar(kObfsModeValues)}, "host"})}},
                tlsLayers})},
      {"vmess",
       J::join({{{"users", b.list(b.map({"username", "uuid", "alterId"}))}},
                transports,
                p.tlsServerKeys,
                tlsLayers,
                reality,
                mux,
                {{"tlsmirror-config", p.tlsMirrorServer},
                 {"mekya-config", p.mekyaServer},
                 {"mkcp-config", p.listenerMkcp}}})},
      {"vless",
       J::join({{{"users", b.list(b.map({"username", "uuid", {"flow", b.scalar(kFlowValues)}}))},
                 "decryption",
                 {"allow-insecure", t}},
                transports,
                p.tlsServerKeys,
                tlsLayers,
                reality,
                mux,
                {{"xhttp-config", p.xhttpServer}}})},
      {"trojan",
       J::join({{{"users", users}, {"allow-insecure", t}},
                transports,
                p.tlsServerKeys,
                tlsLayers,
                reality,
                mux,
                {{"ss-option", p.ssOption}}})},
      {"hysteria2",
       J::join({{{"users", userTable},
                 {"obfs", b.scalar(kHysteriaObfsValues)},
                 "obfs-password",
                 "obfs-min-packet-size",
                 "obfs-max-packet-size"},
                p.tlsServerKeys,
                {{"alpn", l},
                 "up",
                 "down",
                 {"ignore-client-bandwidth", t},
                 "masquerade",
                 "max-idle-time",
                 "cwnd",
                 {"bbr-profile", p.bbr},
                 "udp-mtu"},
                mux,
                {"initial-stream-receive-window",
                 "max-stream-receive-window",
                 "initial-connection-receive-window",
                 "max-connection-receive-window",
                 {"realm-opts", p.realmServer}}})},
      {"hysteria2-realm",
       J::join({{"token", "max-realms", "max-realms-per-ip", "trusted-proxy-header", "realm-name-pattern"},
                p.tlsServerKeys,
                {{"alpn", l}}})},
      {"tuic",
       J::join({{{"token", l}, {"users", userTable}},
                p.tlsServerKeys,
                {{"alpn", l}},
                quicCongestion,
                {"max-idle-time", "authentication-timeout", "max-udp-relay-packet-size"},
                mux})},
      {"shadowquic",
       J::join({{{"users", users},
                 {"jls-upstream", b.map({"addr", "sni", {"proxy", p.outbound}, "rate-limit"})},
                 {"alpn", l},
                 {"quic-versions", b.list({"v1", "v2"})},
                 {"zero-rtt", t}},
                quicCongestion,
                {"up",
                 "down",
                 {"ignore-client-bandwidth", t},
                 "max-idle-time",
                 "max-datagram-frame-size",
                 "recv-window-conn",
                 "recv-window",
                 {"disable-mtu-discovery", t}},
                mux})},
      {"anytls",
       J::join({{{"users", userTable}}, p.tlsServerKeys, tlsLayers, {{"allow-insecure", t}, "padding-scheme"}})},
      {"mieru",
       {{"transport", b.scalar(kTransportValues)}, {"users", userTable}, "traffic-pattern",
        {"user-hint-is-mandatory", t}}},
      {"sudoku",
       J::join({{"key",
                 {"aead-method", b.scalar(kSudokuAeadValues)},
                 "padding-min",
                 "padding-max",
                 "handshake-timeout",
                 {"table-type", b.scalar(kSudokuTableValues)},
                 "custom-table",
                 {"custom-tables", l},
                 {"enable-pure-downlink", t},
                 {"disable-http-mask", t},
                 {"http-mask-mode", b.scalar(kHttpMaskModeValues)},
                 "path-root",
                 "fallback",
                 {"httpmask", b.map({{"disable", t}, {"mode", b.scalar(kHttpMaskModeValues)}, "path-root"})}},
                mux})},
      {"trusttunnel",
       J::join({{{"users", users}}, p.tlsServerKeys, {{"network", b.list({"tcp", "udp"})}}, quicCongestion})},
  };

  const auto types = b.scalar({"mixed", "socks", "http", "redir", "tproxy", "tun", "tunnel", "shadowsocks", "vmess",
                               "vless", "trojan", "tuic", "hysteria2", "anytls", "mieru", "snell", "hysteria2-realm",
                               "shadowquic", "sudoku", "trusttunnel"});
  return b.entry({"name", {"type", types}, "port", "listen", "routing-mark",
                  {"rule", b.role(YamlScalar::subRule)}, {"proxy", p.outbound}},
                 variants);
}

}  // namespace korvel::screens
