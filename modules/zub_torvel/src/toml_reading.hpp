#pragma once
// Reading a TOML document into records: the first wrong or missing key is kept as
// the failure, with its line and column, and later reads of that record do nothing.

#include <toml++/toml.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"

namespace zub::torvel {

// The document, or the TOML reader's message with its line and column.
Result<toml::table> parse_toml(std::string_view text);

class TomlReader {
 public:
  std::optional<Error> error;

  void fail_at(const toml::node* node, std::string what);

  std::string text(const toml::table& t, std::string_view key, std::string_view where, bool required);
  std::optional<std::string> optional_text(const toml::table& t, std::string_view key, std::string_view where);
  std::vector<std::string> texts(const toml::table& t, std::string_view key, std::string_view where, bool required);
  // A non-negative integer that fits in 32 bits.
  std::uint32_t unsigned_number(const toml::table& t, std::string_view key, std::string_view where, bool required);
  std::optional<double> optional_number(const toml::table& t, std::string_view key, std::string_view where);
  bool flag(const toml::table& t, std::string_view key, std::string_view where, bool fallback);
  const toml::table* table(const toml::table& t, std::string_view key, std::string_view where, bool required);
  // An array of tables; none when the key is absent.
  std::vector<const toml::table*> tables(const toml::table& t, std::string_view key, std::string_view where);

  std::string text_of(const toml::node& node, std::string_view where);
  const toml::table* table_of(const toml::node& node, std::string_view where);

 private:
  const toml::node* find(const toml::table& t, std::string_view key, std::string_view where, bool required);
};

}  // namespace zub::torvel
