// A project's Hook settings against the Hook's settings schema.

#include "zub/hook/settings_check.hpp"

#include <cmath>

#include <fmt/format.h>

#include "zub/core/text.hpp"

namespace zub::hook {
namespace {

// The entry `name` of the table `table_name`, when that is a table with entries.
const toml::node* setting_at(const toml::table& settings, std::string_view table_name, std::string_view name) {
  // Null both when the entry is absent and when it isn't a table, so a setting of the wrong shape
  // counts as not set.
  const toml::table* section = settings.get_as<toml::table>(table_name);
  if (!section || section->empty()) return nullptr;
  return section->get(name);
}

// `visible_if` names another setting as "table.name", and the field shows only if that setting is
// the boolean true. An absent flag, a flag of another type or a key without a dot hides the field.
bool is_visible(const Field& field, const toml::table& settings) {
  if (field.visible_if.empty()) return true;
  std::string_view key = field.visible_if;
  std::size_t dot = key.find('.');
  if (dot == std::string_view::npos) return false;
  const toml::node* flag = setting_at(settings, key.substr(0, dot), key.substr(dot + 1));
  const auto* b = flag ? flag->as_boolean() : nullptr;
  return b && b->get();
}

std::size_t scalar_count(std::string_view text) {
  std::size_t n = 0;
  // Steps by whole code points, so the length limit counts characters rather than bytes: "é" is
  // one, although it takes two bytes.
  for (std::size_t i = 0; i < text.size(); i += decode_utf8(text, i).size) ++n;
  return n;
}

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Tests only the characters and, for "digits", a length of at most 10. Empty text breaks neither
// format, and a format name not listed here accepts any text.
bool breaks_format(std::string_view format, std::string_view text) {
  if (format == "id") {
    for (char c : text)
      if (!is_ascii_alnum(c) && c != '-' && c != '.' && c != '_') return true;
    return false;
  }
  if (format == "digits") {
    if (text.size() > 10) return true;
    for (char c : text)
      if (c < '0' || c > '9') return true;
    return false;
  }
  return false;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// ".." anywhere, or absolute by the Windows rules (two leading separators, or a
// drive letter, a colon and a separator).
bool leaves_project(std::string_view path) {
  // Matches two dots inside a name as well, so "a..b" is refused along with "../a".
  if (path.find("..") != std::string_view::npos) return true;
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) return true;
  bool letter = path.size() >= 3 && ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
  return letter && path[1] == ':' && is_separator(path[2]);
}

bool is_option(const Field& field, std::string_view value) {
  for (const FieldOption& o : field.options)
    if (o.value == value) return true;
  return false;
}

// Ties the issues of one field to its key and label. It keeps references, so the vector, the key
// and the field must outlive it.
class Issues {
 public:
  Issues(std::vector<SettingsIssue>& out, const std::string& key, const Field& field)
      : out_(out), key_(key), field_(field) {}
  // `text` is appended directly to the label and has to bring its own leading space: "Name" and "
  // is required." give "Name is required."
  void add(std::string_view text, CheckStatus status = CheckStatus::NeedsAttention) {
    out_.push_back({key_, fmt::format("{}{}", field_.label, text), status});
  }

 private:
  std::vector<SettingsIssue>& out_;
  const std::string& key_;
  const Field& field_;
};

// Works on the trimmed value, so surrounding white space counts neither towards the length nor
// against the format. The tests are independent, and one value can yield several issues.
void check_text(const Field& field, std::string_view value, bool path_test, Issues& issues) {
  std::string_view text = trim_white_space(value);
  if (field.max_length && scalar_count(text) > *field.max_length)
    issues.add(fmt::format(" is longer than {} characters.", *field.max_length));
  if (breaks_format(field.format, text)) issues.add(" isn't in the right format.");
  if (path_test && leaves_project(text)) issues.add(" must be a path inside the project.");
}

// In the switch, `break` means the value is of the wrong kind and leads to the issue at the end,
// while `return` means the kind was right and any issue is already added. A new case must keep to
// this.
void check_value(const Field& field, const toml::node& value, Issues& issues) {
  const auto* text = value.as_string();
  switch (field.type) {
    case FieldType::Number: {
      // Whole numbers are accepted as well as fractional ones and compared as doubles; both limits
      // are inclusive.
      if (!value.is_integer() && !value.is_floating_point()) break;
      double n = value.is_integer() ? static_cast<double>(value.as_integer()->get()) : value.as_floating_point()->get();
      // A NaN passes both comparisons.
      if ((field.min && n < *field.min) || (field.max && n > *field.max)) issues.add(" is out of range.");
      return;
    }
    case FieldType::Bool:
      if (!value.is_boolean()) break;
      return;
    case FieldType::Choice:
      if (!text) break;
      if (!is_option(field, text->get())) issues.add(" has an unknown choice.");
      return;
    case FieldType::MultiChoice: {
      const auto* items = value.as_array();
      if (!items) break;
      for (const toml::node& item : *items) {
        const auto* s = item.as_string();
        if (!s || !is_option(field, s->get())) {
          issues.add(" has an unknown choice.");
          // Leaves only the loop over the items, so several unknown choices give one issue, and
          // the `return` below still skips the wrong-kind message.
          break;
        }
      }
      return;
    }
    case FieldType::List:
      // An array passes without a look at its items; a list may also be given as one string, which
      // gets the text tests.
      if (value.is_array()) return;
      if (!text) break;
      check_text(field, text->get(), false, issues);
      return;
    case FieldType::Text:
    case FieldType::Multiline:
    case FieldType::Path:
      if (!text) break;
      check_text(field, text->get(), field.type == FieldType::Path, issues);
      return;
  }
  issues.add(" has the wrong kind of value.");
}

// False and 0 are not blank, so a required switch that is turned off counts as filled in.
bool is_blank(const toml::node& value) {
  if (const auto* s = value.as_string()) return trim_white_space(s->get()).empty();
  if (const auto* a = value.as_array()) return a->empty();
  return false;
}

}  // namespace

std::vector<SettingsIssue> check_hook_settings(std::span<const Section> sections, const toml::table& settings) {
  std::vector<SettingsIssue> out;
  for (const Section& section : sections) {
    for (const Field& field : section.field) {
      if (!is_visible(field, settings)) continue;
      std::string key = fmt::format("{}.{}", section.id, field.id);
      // Split at the first dot, as is_visible does: section "a.b" with field "c" is looked up as
      // entry "b.c" of table "a".
      std::size_t dot = key.find('.');
      const toml::node* value = setting_at(settings, std::string_view(key).substr(0, dot),
                                           std::string_view(key).substr(dot + 1));
      Issues issues(out, key, field);
      // A blank optional value is left alone, so its format, range and choices are tested only
      // once something is filled in.
      if (!value || is_blank(*value)) {
        if (field.required) issues.add(" is required.", CheckStatus::Missing);
        continue;
      }
      check_value(field, *value, issues);
    }
  }
  return out;
}

}  // namespace zub::hook
