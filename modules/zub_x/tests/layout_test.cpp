// The built runner lays its hot functions as hot.order names them. Nothing else
// notices when the link stops honouring it (another linker, sections named another
// way, a list gone stale): the runner still works, only slower.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Lines of the command's output; none when it cannot run.
std::vector<std::string> output_of(const std::string& cmd) {
  std::vector<std::string> lines;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return lines;
  std::string line;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, p)) {
    line += buf;
    if (line.ends_with('\n')) {
      line.pop_back();
      lines.push_back(std::move(line));
      line.clear();
    }
  }
  pclose(p);
  return lines;
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> w;
  std::istringstream in(line);
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// The function each section of the library's objects holds, by section name.
std::unordered_map<std::string, std::string> functions_by_section(const fs::path& library) {
  std::unordered_map<std::string, std::string> by;
  for (const auto& line : output_of("objdump -t '" + library.string() + "'")) {
    auto w = words(line);  // address, flags, section, size, name
    if (w.size() >= 5 && w[w.size() - 4] == "F") by.emplace(w[w.size() - 3], w.back());
  }
  return by;
}

// Address of every function the runner defines once (a name defined in two
// files tells nothing of the order).
std::unordered_map<std::string, unsigned long> function_addresses(const fs::path& runner) {
  std::unordered_map<std::string, unsigned long> at;
  std::unordered_set<std::string> twice;
  for (const auto& line : output_of("nm --defined-only '" + runner.string() + "'")) {
    auto w = words(line);
    if (w.size() != 3 || w[1].find_first_of("tTwW") != 0) continue;
    unsigned long addr = std::stoul(w[0], nullptr, 16);
    auto [it, fresh] = at.emplace(w[2], addr);
    if (!fresh && it->second != addr) twice.insert(w[2]);
  }
  for (const auto& n : twice) at.erase(n);
  return at;
}

TEST(Layout, HotFunctionsLieInTheOrderHotOrderGives) {
#ifndef ZUB_X_HOT_ORDER
  GTEST_SKIP() << "the runner is linked without hot.order";
#else
  fs::path runner = fs::path(ZUB_BINARY_DIR) / "modules/zub_x/zub-x";
  ASSERT_TRUE(fs::exists(runner)) << runner << " is missing: build the zub-x target";
  auto by_section = functions_by_section(fs::path(ZUB_BINARY_DIR) / "modules/zub_x/libzub_x.a");
  ASSERT_FALSE(by_section.empty()) << "objdump read no function from the x library";
  auto at = function_addresses(runner);
  ASSERT_FALSE(at.empty()) << "nm read nothing from " << runner;

  // Every section hot.order names that the objects have lies after the one before.
  std::ifstream order(fs::path(ZUB_SOURCE_DIR) / "modules/zub_x/hot.order");
  size_t named = 0, found = 0;
  unsigned long last = 0;
  std::string last_name;
  for (std::string section; std::getline(order, section);) {
    if (section.find('*') != std::string::npos) continue;
    if (!section.starts_with(".text.hot.")) ++named;
    auto fn = by_section.find(section);
    if (fn == by_section.end()) continue;
    auto it = at.find(fn->second);
    if (it == at.end()) continue;
    ++found;
    EXPECT_GT(it->second, last) << fn->second << " lies before " << last_name;
    last = it->second;
    last_name = fn->second;
  }
  // Most hot names must still be the runner's; if not, the list is stale.
  EXPECT_GE(found * 2, named) << "hot.order names functions the runner no longer has: "
                                 "run bench/x/hot-order.sh";
#endif
}

}  // namespace
