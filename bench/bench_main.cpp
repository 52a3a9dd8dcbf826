// The main of a bench executable; see entry.h.

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "bench/entry.h"

namespace korvel::bench {
namespace {

std::map<std::string, BenchMain, std::less<>>& benches() {
  static std::map<std::string, BenchMain, std::less<>> all;
  return all;
}

}  // namespace

bool enlist(const char* name, BenchMain main) {
  if (!benches().emplace(name, main).second) {
    std::fprintf(stderr, "two benches are named %s\n", name);
    std::abort();
  }
  return true;
}

}  // namespace korvel::bench

int main(int argc, char** argv) {
  const auto& benches = korvel::bench::benches();
  std::string_view self = argv[0];
  self.remove_prefix(self.rfind('/') + 1);  // npos + 1 is 0
  if (auto it = benches.find(self); it != benches.end()) return it->second(argc, argv);
  if (argc > 1) {
    if (auto it = benches.find(std::string_view(argv[1])); it != benches.end()) {
      argv[1] = argv[0];
      return it->second(argc - 1, argv + 1);
    }
  }
  std::fprintf(stderr, "usage: %s <bench> [benchmark flags]\nbenches:\n", argv[0]);
  for (const auto& [name, main] : benches) std::fprintf(stderr, "  %s\n", name.c_str());
  return 2;
}
