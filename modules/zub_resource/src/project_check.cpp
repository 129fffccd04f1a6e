/*
 * Decides whether a project may be opened, by comparing the versions it asks for with the engine's
 * own version and with the Torvels recorded in torvels.lock. Version texts pass through one
 * cursor-based Parser into Version and VersionReq values, which matches and version_matches then
 * compare. check_project_requirements settles the engine requirement first, then gathers the lock
 * entries and the manifests of the Torvels asked for, and records each outcome as an issue in a
 * report. run_project_check folds the issues that are not Ready into one failure. A project file
 * or lock that cannot be read is an error, not an issue.
 */
#include "zub/resource/project_check.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <system_error>

#include "files.hpp"
#include "text.hpp"
#include "zub/core/text.hpp"
#include "zub/platform/real_path.hpp"
#include "zub/resource/project_config.hpp"
#include "zub/resource/toml_parse.hpp"
#include "zub/resource/torvel_lock.hpp"

namespace zub::resource {
namespace fs = std::filesystem;

namespace {

// The parts of a version in written order. Error texts name them through pos_name, and the parser
// also uses them to pick the field to fill and to apply the leading-zero rule to pre-releases but
// not to build metadata.
enum class Pos { Major, Minor, Patch, Pre, Build };

std::string_view pos_name(Pos p) {
  switch (p) {
    case Pos::Major: return "major version number";
    case Pos::Minor: return "minor version number";
    case Pos::Patch: return "patch version number";
    case Pos::Pre: return "pre-release identifier";
    case Pos::Build: return "build metadata";
  }
  return "";
}

// The character at byte `at`, quoted; a multi-byte character is quoted whole.
std::string quoted_char(std::string_view text, std::size_t at) {
  // `at` must lie inside `text`, so callers test for the end of input first.
  const char c = text[at];
  switch (c) {
    case '\n': return "'\\n'";
    case '\r': return "'\\r'";
    case '\t': return "'\\t'";
    case '\'': return "'\\''";
    case '\\': return "'\\\\'";
    case '\0': return "'\\0'";
    default: break;
  }
  // Plain char may be signed, and a byte of 0x80 or more would then be negative and pass the
  // control character test below.
  auto u = static_cast<unsigned char>(c);
  if (u < 0x20 || u == 0x7f) return fmt::format("'\\u{{{:x}}}'", u);
  if (u < 0x80) return fmt::format("'{}'", c);
  return fmt::format("'{}'", utf8_lossy(text.substr(at, decode_utf8(text, at).size)));
}

// Written as comparisons because std::isdigit is undefined for negative char values, which bytes
// of a multi-byte character can be.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// A hyphen is an identifier character: in 1.0.0-a-b the first hyphen opens the pre-release and
// `a-b` is one identifier.
bool is_ident(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }
bool is_wild(char c) { return c == '*' || c == 'x' || c == 'X'; }

// A cursor over one text, where `i` is the next unread byte and never passes the end. When a
// parsing method returns false, `fault` holds the reason and the cursor is wherever parsing
// stopped, so callers give up and report `fault`. `s` is a view, so the text must outlive the
// parser.
struct Parser {
  std::string_view s;
  std::size_t i = 0;
  std::string fault;

  bool at_end() const { return i >= s.size(); }
  // Needs at_end() to be false.
  char cur() const { return s[i]; }
  void spaces() {
    while (!at_end() && cur() == ' ') ++i;
  }
  // Returns false so that a caller can store the reason and fail in one return statement.
  bool error(std::string text) {
    fault = std::move(text);
    return false;
  }
  bool unexpected(Pos p) {
    if (at_end()) return error(fmt::format("unexpected end of input while parsing {}", pos_name(p)));
    return error(fmt::format("unexpected character {} while parsing {}", quoted_char(s, i), pos_name(p)));
  }

  // `out` is written only on success. All digits are consumed before a fault is chosen, so a
  // number that is both too large and zero-led is reported for its leading zero.
  bool number(Pos p, std::uint64_t& out) {
    if (at_end() || !is_digit(cur())) return unexpected(p);
    std::size_t start = i;
    std::uint64_t v = 0;
    bool overflow = false;
    while (!at_end() && is_digit(cur())) {
      std::uint64_t d = static_cast<std::uint64_t>(cur() - '0');
      // Tests whether v * 10 + d would pass UINT64_MAX before computing it. With v =
      // 1844674407370955161, d = 5 gives a limit equal to v and just fits, while d = 6 gives a
      // limit one lower and overflows. The wrapped v is never stored.
      if (v > (UINT64_MAX - d) / 10) overflow = true;
      v = v * 10 + d;
      ++i;
    }
    // A lone 0 is a number, while 00 and 01 are refused.
    if (i - start > 1 && s[start] == '0') return error(fmt::format("invalid leading zero in {}", pos_name(p)));
    if (overflow) return error(fmt::format("value of {} exceeds u64::MAX", pos_name(p)));
    out = v;
    return true;
  }

  // Dot-separated identifiers after '-' or '+'.
  bool identifiers(Pos p, std::vector<std::string>& out) {
    // Each round reads one identifier and goes on only after a dot, so `alpha.1` gives two, and
    // `alpha.` fails on the empty segment after its dot.
    while (true) {
      std::size_t start = i;
      while (!at_end() && is_ident(cur())) ++i;
      if (i == start) {
        // Before a dot, comma, space or the end, the segment is simply empty; otherwise the
        // character itself is to blame. So `1.0.0-` gets the empty segment text and `1.0.0-$` gets
        // one that names the '$'.
        if (!at_end() && cur() != '.' && cur() != ',' && cur() != ' ')
          return error(fmt::format("unexpected character {} while parsing {}", quoted_char(s, i), pos_name(p)));
        return error(fmt::format("empty identifier segment in {}", pos_name(p)));
      }
      std::string_view id = s.substr(start, i - start);
      // `01` is refused, while `0` and `01a` pass. compare_pre depends on this when it orders
      // numbers by their length.
      if (p == Pos::Pre && id.size() > 1 && id[0] == '0' && std::all_of(id.begin(), id.end(), is_digit))
        return error(fmt::format("invalid leading zero in {}", pos_name(p)));
      out.emplace_back(id);
      if (at_end() || cur() != '.') return true;
      ++i;
    }
  }

  // Pre-release and build after a full version; `last` names what was parsed last.
  bool suffix(PreRelease& pre, Pos& last) {
    // The pre-release has to be read before the build, because a hyphen after the plus sign
    // belongs to the build: 1.0.0+a-b has no pre-release.
    if (!at_end() && cur() == '-') {
      ++i;
      if (!identifiers(Pos::Pre, pre.identifiers)) return false;
      last = Pos::Pre;
    }
    if (!at_end() && cur() == '+') {
      ++i;
      // Build metadata is checked for its form and then dropped, so it plays no part in comparing
      // versions.
      std::vector<std::string> build;
      if (!identifiers(Pos::Build, build)) return false;
      last = Pos::Build;
    }
    return true;
  }

  // Reads one comparator such as `>=1.2` and leaves the cursor on whatever follows, as the caller
  // handles commas. `last` ends as the last part read, for the caller's message. `wildcard_major`
  // reports a wildcard in place of the major number, which `c` cannot express.
  bool comparator(Comparator& c, Pos& last, bool& wildcard_major) {
    using Op = Comparator::Op;
    spaces();
    // The two-character operators are tested first, or `>=1` would be taken as `>` followed by a
    // stray `=`. With no operator the comparator is a caret, so `1.2` means `^1.2`.
    bool explicit_op = true;
    if (s.substr(i).starts_with(">=")) c.op = Op::GreaterEq, i += 2;
    else if (s.substr(i).starts_with("<=")) c.op = Op::LessEq, i += 2;
    else if (!at_end() && cur() == '=') c.op = Op::Exact, ++i;
    else if (!at_end() && cur() == '>') c.op = Op::Greater, ++i;
    else if (!at_end() && cur() == '<') c.op = Op::Less, ++i;
    else if (!at_end() && cur() == '~') c.op = Op::Tilde, ++i;
    else if (!at_end() && cur() == '^') c.op = Op::Caret, ++i;
    else explicit_op = false, c.op = Op::Caret;
    spaces();
    if (!at_end() && is_wild(cur())) {
      // The cursor stays on the wildcard, because parse_version_req quotes it through cur().
      wildcard_major = true;
      return true;
    }
    if (!number(Pos::Major, c.major)) return false;
    last = Pos::Major;
    bool wild = false;
    // Both parts may be left out. A part that is missing or a wildcard stays unset in `c`, and
    // matches treats the comparator as a partial version.
    for (Pos p : {Pos::Minor, Pos::Patch}) {
      if (at_end() || cur() != '.') break;
      ++i;
      if (!at_end() && is_wild(cur())) {
        ++i;
        wild = true;
        last = p;
        continue;
      }
      // Once the minor is a wildcard, the patch can only be one too: `1.*.*` passes and `1.*.3` is
      // refused.
      if (wild) {
        if (!at_end() && is_digit(cur())) return error("unexpected character after wildcard in version req");
        return unexpected(p);
      }
      std::uint64_t v;
      if (!number(p, v)) return false;
      (p == Pos::Minor ? c.minor : c.patch) = v;
      last = p;
    }
    // `1.*` becomes Wildcard, but a written operator is kept, so `>=1.*` is the same as `>=1`.
    if (wild && !explicit_op) c.op = Op::Wildcard;
    // A suffix is read only after three numbers. In `1.2-beta` the hyphen is left unread, and
    // parse_version_req then reports that it expected a comma after the minor version number.
    if (c.patch && !wild)
      if (!suffix(c.pre, last)) return false;
    return true;
  }
};

int compare_pre(const PreRelease& a, const PreRelease& b) {
  if (a.identifiers.empty() || b.identifiers.empty()) {
    if (a.identifiers.empty() && b.identifiers.empty()) return 0;
    return a.identifiers.empty() ? 1 : -1;  // a release ranks above its pre-releases
  }
  for (std::size_t k = 0; k < std::min(a.identifiers.size(), b.identifiers.size()); ++k) {
    const auto &x = a.identifiers[k], &y = b.identifiers[k];
    // A numeric identifier ranks below one that has letters or hyphens, so 1.0.0-1 comes before
    // 1.0.0-alpha.
    bool xn = std::all_of(x.begin(), x.end(), is_digit), yn = std::all_of(y.begin(), y.end(), is_digit);
    int r = 0;
    // Numbers are compared by length and then as text, which needs no conversion and so cannot
    // overflow. It holds because they carry no leading zeros: 9 is shorter than 10, and 10 and 12
    // have equal length and sort as text.
    if (xn && yn) r = x.size() != y.size() ? (x.size() < y.size() ? -1 : 1) : x.compare(y);
    else if (xn != yn) r = xn ? -1 : 1;
    else r = x.compare(y);
    if (r != 0) return r < 0 ? -1 : 1;
  }
  // When all shared identifiers are equal, the longer list ranks higher: alpha comes before
  // alpha.1.
  if (a.identifiers.size() == b.identifiers.size()) return 0;
  return a.identifiers.size() < b.identifiers.size() ? -1 : 1;
}

// Gives -1, 0 or 1. The pre-release decides only when all three numbers are equal.
int compare(const Version& a, std::uint64_t M, std::uint64_t m, std::uint64_t p, const PreRelease& pre) {
  if (a.major != M) return a.major < M ? -1 : 1;
  if (a.minor != m) return a.minor < m ? -1 : 1;
  if (a.patch != p) return a.patch < p ? -1 : 1;
  return compare_pre(a.pre, pre);
}

// Tests one comparator by order alone; version_matches decides whether a pre-release is admitted
// at all. The cases look at `minor` before `patch`, since the parser never sets a patch without a
// minor and both are dereferenced here.
bool matches(const Comparator& c, const Version& v) {
  using Op = Comparator::Op;
  const PreRelease none;
  const std::uint64_t M = c.major;
  auto ge = [&](std::uint64_t a, std::uint64_t b, std::uint64_t d, const PreRelease& pre) { return compare(v, a, b, d, pre) >= 0; };
  // "below X.Y.Z" with pre-releases of X.Y.Z themselves counting as below.
  auto below = [&](std::uint64_t a, std::uint64_t b, std::uint64_t d) {
    if (v.major != a || v.minor != b || v.patch != d) return compare(v, a, b, d, none) < 0;
    return !v.pre.identifiers.empty();
  };
  switch (c.op) {
    case Op::Exact:
    case Op::Wildcard:
      // A partial version stands for everything that begins with it: `=1` accepts 1.9.3 and `=1.2`
      // accepts 1.2.7.
      if (!c.minor) return v.major == M;
      if (!c.patch) return v.major == M && v.minor == *c.minor;
      return compare(v, M, *c.minor, *c.patch, c.pre) == 0;
    case Op::Greater:
      // `>1` means above the whole 1 series, so 1.9.0 is refused and 2.0.0 accepted. In the same
      // way `>1.2` refuses 1.2.9.
      if (!c.minor) return v.major > M;
      if (!c.patch) return v.major > M || (v.major == M && v.minor > *c.minor);
      return compare(v, M, *c.minor, *c.patch, c.pre) > 0;
    case Op::GreaterEq:
      if (!c.minor) return v.major >= M;
      if (!c.patch) return v.major > M || (v.major == M && v.minor >= *c.minor);
      return ge(M, *c.minor, *c.patch, c.pre);
    case Op::Less:
      // Missing parts count as zero here, so `<1` is below 1.0.0 and `<1.2` is below 1.2.0.
      if (!c.minor) return below(M, 0, 0);
      if (!c.patch) return below(M, *c.minor, 0);
      return compare(v, M, *c.minor, *c.patch, c.pre) < 0;
    case Op::LessEq:
      // `<=1` takes in the whole 1 series, so 1.9.0 passes.
      if (!c.minor) return v.major <= M;
      if (!c.patch) return v.major < M || (v.major == M && v.minor <= *c.minor);
      return compare(v, M, *c.minor, *c.patch, c.pre) <= 0;
    case Op::Tilde:
      if (!c.minor) return v.major == M;
      if (!c.patch) return v.major == M && v.minor == *c.minor;
      // `~1.2.3` lets only the patch grow: 1.2.9 passes, while 1.2.2 and 1.3.0 do not.
      return ge(M, *c.minor, *c.patch, c.pre) && v.major == M && v.minor == *c.minor;
    case Op::Caret:
      if (!c.minor) return v.major == M;
      if (!c.patch) {
        // `^1.2` accepts 1.9.0, but with major 0 the minor is fixed as well, so `^0.2` refuses
        // 0.3.0.
        if (M > 0) return v.major == M && v.minor >= *c.minor;
        return v.major == 0 && v.minor == *c.minor;
      }
      // A full caret version is a lower bound that also fixes everything up to its first non-zero
      // part. `^1.2.3` accepts 1.9.0, `^0.2.3` accepts 0.2.9 but not 0.3.0, and `^0.0.3` refuses
      // 0.0.4.
      if (!ge(M, *c.minor, *c.patch, c.pre)) return false;
      if (M > 0) return v.major == M;
      if (*c.minor > 0) return v.major == 0 && v.minor == *c.minor;
      return v.major == 0 && v.minor == 0 && v.patch == *c.patch;
  }
  return false;
}

std::string join_pre(const PreRelease& p) {
  std::string out;
  for (std::size_t k = 0; k < p.identifiers.size(); ++k) out += (k ? "." : "") + p.identifiers[k];
  return out;
}

// A file of the project's Torvels, read where it really lies, which must be inside
// the project: a planted link must not make another file the lock or a manifest.
Result<toml::table> read_project_toml(const fs::path& file, const fs::path& project) {
  // parent_path() of a bare file name is empty, and the project folder is then the current
  // directory.
  auto real = platform::real_path_inside(file, project.empty() ? fs::path(".") : project);
  if (!real) return std::unexpected(std::move(real.error()).context("reading " + file.string()));
  // Opens the resolved path that was checked, not the name that was passed in; messages keep the
  // name passed in.
  auto bytes = detail::read_file(*real);
  if (!bytes) return std::unexpected(std::move(bytes.error()).context("reading " + file.string()));
  std::string_view text = detail::as_chars(*bytes);
  // toml++ reports a parse error by throwing; it becomes an error value here because callers look
  // only at the Result.
  try {
    return parse_toml(text);
  } catch (const toml::parse_error& e) {
    return std::unexpected(Error(std::string(e.description())).context("parsing " + file.string()));
  }
}

}  // namespace

// Accepts one whole version and nothing else: all three numbers are required, spaces are refused
// and leftover text is a fault. `1.2` fails with the end of input while parsing the patch version
// number.
std::expected<Version, std::string> parse_version_text(std::string_view text) {
  Parser p{text, 0, {}};
  Version v;
  Pos last = Pos::Major;
  // Steps over the dot before `next`. `last` is moved on before each number is read, so in `1.2x`
  // the 'x' is reported as coming after the minor version number.
  auto dot = [&](Pos next) {
    if (!p.at_end() && p.cur() == '.') {
      ++p.i;
      return true;
    }
    if (p.at_end()) return p.error(fmt::format("unexpected end of input while parsing {}", pos_name(next)));
    return p.error(fmt::format("unexpected character {} after {}", quoted_char(p.s, p.i), pos_name(last)));
  };
  if (!p.number(Pos::Major, v.major) || !dot(Pos::Minor)) return std::unexpected(p.fault);
  last = Pos::Minor;
  if (!p.number(Pos::Minor, v.minor) || !dot(Pos::Patch)) return std::unexpected(p.fault);
  last = Pos::Patch;
  if (!p.number(Pos::Patch, v.patch) || !p.suffix(v.pre, last)) return std::unexpected(p.fault);
  if (!p.at_end())
    return std::unexpected(fmt::format("unexpected character {} after {}", quoted_char(p.s, p.i), pos_name(last)));
  return v;
}

std::optional<Version> parse_version(std::string_view text) {
  auto v = parse_version_text(text);
  if (!v) return std::nullopt;
  return std::move(*v);
}

// Reads comparators separated by commas, all of which a version must meet. Empty text is an error,
// because the first comparator finds no major number, and a trailing comma fails in the same way.
std::expected<VersionReq, std::string> parse_version_req(std::string_view text) {
  Parser p{text, 0, {}};
  VersionReq req;
  p.spaces();
  // A lone wildcard.
  if (!p.at_end() && is_wild(p.cur())) {
    char w = p.cur();
    ++p.i;
    p.spaces();
    // An empty comparator list stands for `*`, and version_matches and normal_form both read it
    // so.
    if (p.at_end()) return req;
    if (p.cur() == ',') return std::unexpected(fmt::format("wildcard req ({}) must be the only comparator in the version req", w));
    return std::unexpected(std::string("unexpected character after wildcard in version req"));
  }
  while (true) {
    // Tested before a comparator is read, so 32 are accepted and a 33rd is refused.
    if (req.comparators.size() == 32) return std::unexpected(std::string("excessive number of version comparators"));
    Comparator c;
    Pos last = Pos::Major;
    bool wildcard_major = false;
    if (!p.comparator(c, last, wildcard_major)) return std::unexpected(p.fault);
    if (wildcard_major)
      return std::unexpected(fmt::format("wildcard req ({}) must be the only comparator in the version req", p.cur()));
    req.comparators.push_back(std::move(c));
    p.spaces();
    if (p.at_end()) return req;
    if (p.cur() != ',') return std::unexpected(fmt::format("expected comma after {}, found {}", pos_name(last), quoted_char(p.s, p.i)));
    ++p.i;
  }
}

bool version_matches(const VersionReq& req, const Version& v) {
  // `*` accepts every release but no pre-release.
  if (req.comparators.empty()) return v.pre.identifiers.empty();
  for (const auto& c : req.comparators)
    if (!matches(c, v)) return false;
  if (v.pre.identifiers.empty()) return true;
  // A pre-release that passes the order tests also needs a comparator that names a pre-release of
  // the same three numbers. `>=1.2.3-alpha` accepts 1.2.3-beta but refuses 1.2.4-beta, although
  // that ranks higher.
  for (const auto& c : req.comparators)
    if (c.minor && c.patch && !c.pre.identifiers.empty() && c.major == v.major && *c.minor == v.minor &&
        *c.patch == v.patch)
      return true;
  return false;
}

// Writes the requirement as it was understood, with implied operators made visible: `1.2,<1.5`
// becomes `^1.2, <1.5`. A wildcard after a written operator disappears, so `=1.*` becomes `=1`.
std::string normal_form(const VersionReq& req) {
  if (req.comparators.empty()) return "*";
  using Op = Comparator::Op;
  std::string out;
  for (std::size_t k = 0; k < req.comparators.size(); ++k) {
    const auto& c = req.comparators[k];
    if (k) out += ", ";
    switch (c.op) {
      case Op::Exact: out += "="; break;
      case Op::Greater: out += ">"; break;
      case Op::GreaterEq: out += ">="; break;
      case Op::Less: out += "<"; break;
      case Op::LessEq: out += "<="; break;
      case Op::Tilde: out += "~"; break;
      case Op::Caret: out += "^"; break;
      case Op::Wildcard: break;
    }
    out += std::to_string(c.major);
    if (c.minor) out += "." + std::to_string(*c.minor);
    if (c.patch) out += "." + std::to_string(*c.patch);
    if (!c.pre.identifiers.empty()) out += "-" + join_pre(c.pre);
    // Unset parts were skipped above, so `1.*.*` ends as `1.*`, while `1.2.*` keeps its minor.
    if (c.op == Op::Wildcard) out += ".*";
  }
  return out;
}

namespace {

// What the check needs of one torvels.lock entry. (The editor's full view of an
// installed Torvel is zub::torvel::InstalledTorvel; this module comes before it.)
struct LockedTorvel {
  std::string id;
  std::string version;  // as torvels.lock records it
  bool enabled = true;
  // Why the entry cannot be used, in words that go into the issue's message.
  std::optional<std::string> problem;
};

// An id read from the lock names a folder below `torvels`: one plain name only.
bool plain_folder_name(std::string_view id) {
  // The two dot names contain none of the refused characters, so they are tested by name. An
  // absolute path would replace the folders to its left when joined, and the separators and the
  // colon rule that out.
  return !id.empty() && id != "." && id != ".." && id.find_first_of("/\\:") == std::string_view::npos;
}

// Each manifest's own version, read as TOML: all the check needs of it.
std::map<std::string, Result<std::string>, std::less<>> versions_in_manifests(const fs::path& project_folder,
                                                                              const std::vector<std::string>& ids) {
  std::map<std::string, Result<std::string>, std::less<>> out;
  for (const std::string& id : ids) {
    fs::path manifest = project_folder / "torvels" / id / "torvel.toml";
    // A failure is stored for this id alone, so one unreadable manifest does not stop the others
    // from being read.
    Result<std::string> version = [&]() -> Result<std::string> {
      auto m = read_project_toml(manifest, project_folder);
      if (!m) return std::unexpected(std::move(m.error()));
      std::optional<std::string> v = (*m)["version"].value<std::string>();
      // A `version` at the top level wins over one inside a [torvel] table.
      if (!v) v = (*m)["torvel"]["version"].value<std::string>();
      if (!v) return fail("{} has no version", manifest.string());
      return std::move(*v);
    }();
    out.insert_or_assign(id, std::move(version));
  }
  return out;
}

// The lock's Torvels; the manifests only of those `asked` names (each may be large).
Result<std::vector<LockedTorvel>> installed_torvels(const fs::path& project_folder,
                                                    const std::set<std::string, std::less<>>& asked,
                                                    const ManifestVersions& versions) {
  std::vector<LockedTorvel> out;
  fs::path lock = project_folder / "torvels.lock";
  std::error_code ec;
  // A project without a lock has no Torvels, which is not a failure. If the existence test itself
  // fails, `ec` is set and the read below is still tried.
  if (!fs::exists(lock, ec) && !ec) return out;
  auto table = read_project_toml(lock, project_folder);
  if (!table) return std::unexpected(table.error());
  const toml::array* entries = (*table)["torvel"].as_array();
  if (!entries) return out;
  std::vector<std::string> read;
  for (const auto& node : *entries) {
    const toml::table* t = node.as_table();
    if (!t) continue;
    LockedTorvel it;
    // A missing or non-string id becomes empty, which plain_folder_name refuses below.
    it.id = (*t)["id"].value_or(std::string());
    it.version = (*t)["version"].value_or(std::string());
    it.enabled = lock_entry_enabled(*t);
    // The id is tested before it can join `read`, because the ids there become part of a path. An
    // entry with a bad id stays in the list and carries its problem.
    if (!plain_folder_name(it.id)) it.problem = fmt::format("\"{}\" is not a Torvel id", it.id);
    else if (asked.contains(it.id)) read.push_back(it.id);
    out.push_back(std::move(it));
  }
  if (read.empty()) return out;
  // `versions`, when set, replaces reading the manifests here. An id it returns nothing for is
  // marked below as not read.
  auto found = versions ? versions(project_folder, read) : versions_in_manifests(project_folder, read);
  for (LockedTorvel& it : out) {
    if (it.problem || !asked.contains(it.id)) continue;
    // The manifest and the lock are compared as text, so 1.0 and 1.0.0 count as different.
    auto v = found.find(it.id);
    if (v == found.end()) it.problem = "its manifest was not read";
    else if (!v->second) it.problem = v->second.error().chain();
    else if (*v->second != it.version)
      it.problem = fmt::format("folder has {} but torvels.lock says {}", *v->second, it.version);
  }
  return out;
}

}  // namespace

// Requirements that are not met still give a successful Result, with the issues inside the report.
// Torvels that are not required, or belong to a phase other than open or editor, get no issue.
Result<ProjectCheckReport> check_project_requirements(const fs::path& path, const ManifestVersions& versions) {
  auto file = detail::project_file_of(path);
  if (!file) return std::unexpected(file.error());
  ProjectCheckReport report;
  report.project_dir = file->parent_path();
  auto config = read_project_config(*file);
  if (!config) return std::unexpected(config.error());
  const ProjectRequirements& req = config->requirements;

  if (const auto& text = req.engine.version) {
    // Blank as Unicode defines it (U+00A0 and U+2003 too): no requirement.
    if (!trim_white_space(*text).empty()) {
      ProjectCheckIssue line{"engine", "", IssueStatus::Ready, RequirementPhase::open};
      auto parsed = parse_version_req(*text);
      if (!parsed) {
        line.status = IssueStatus::Invalid;
        line.message = fmt::format("Invalid Zub version requirement `{}`: {}.", *text, parsed.error());
        report.issues.push_back(std::move(line));
        // An engine requirement that is invalid or not met ends the check, so the report then
        // holds this one issue and no Torvel is looked at.
        return report;
      }
      // engine_version_text has to be a full major.minor.patch version, as the parsed value is
      // used directly. A pre-release engine also falls under the pre-release rule of
      // version_matches.
      if (!version_matches(*parsed, *parse_version(engine_version_text))) {
        line.status = IssueStatus::WrongVersion;
        line.message = fmt::format("This project requires Zub {}; this editor is {}.", normal_form(*parsed),
                                   engine_version_text);
        report.issues.push_back(std::move(line));
        return report;
      }
      line.message = fmt::format("Zub version requirement `{}` is satisfied.", *text);
      report.issues.push_back(std::move(line));
    }
  }

  // The ids whose manifests will be read. This filter must stay the same as the one in the loop
  // below, or an entry could be judged without its manifest having been read.
  std::set<std::string, std::less<>> asked;
  for (const auto& entry : req.torvels)
    if (entry.required && (entry.phase == RequirementPhase::open || entry.phase == RequirementPhase::editor))
      asked.insert(entry.id);
  auto installed = installed_torvels(report.project_dir, asked, versions);
  if (!installed) return std::unexpected(std::move(installed.error()).context("checking installed Torvels"));

  for (const auto& entry : req.torvels) {
    if (!entry.required || (entry.phase != RequirementPhase::open && entry.phase != RequirementPhase::editor)) continue;
    ProjectCheckIssue line{entry.id, "", IssueStatus::Ready, entry.phase};
    // If the lock lists an id more than once, the first entry decides.
    auto it = std::find_if(installed->begin(), installed->end(), [&](const auto& t) { return t.id == entry.id; });
    // The order of these tests picks the message: a disabled Torvel with a broken manifest is
    // reported as disabled, and any problem is reported before the required version is looked at.
    if (it == installed->end()) {
      line.status = IssueStatus::NotInstalled;
      line.message = fmt::format("Required Torvel `{}` is not installed.", entry.id);
    } else if (!it->enabled) {
      line.status = IssueStatus::Disabled;
      line.message = fmt::format("Required Torvel `{}` is disabled.", entry.id);
    } else if (it->problem) {
      line.status = IssueStatus::Invalid;
      line.message = fmt::format("Required Torvel `{}` is invalid: {}", entry.id, *it->problem);
    } else if (!entry.version || entry.version->empty()) {
      line.message = fmt::format("Torvel `{}` is ready.", entry.id);
    } else if (auto parsed = parse_version_req(*entry.version); !parsed) {
      line.status = IssueStatus::Invalid;
      line.message = fmt::format("Invalid version requirement for Torvel `{}`: {}.", entry.id, parsed.error());
    } else if (auto v = parse_version(it->version); !v || !version_matches(*parsed, *v)) {
      // Also reached when the recorded version is not a full one, such as 1.2, so the message
      // shows it just as the lock has it.
      line.status = IssueStatus::WrongVersion;
      line.message =
          fmt::format("Torvel `{}` requires version {}; installed version is {}.", entry.id, *entry.version, it->version);
    } else {
      line.message = fmt::format("Torvel `{}` is ready.", entry.id);
    }
    report.issues.push_back(std::move(line));
  }
  return report;
}

// Errors from the check pass through unchanged, and the report comes back only when nothing in it
// blocks opening.
Result<ProjectCheckReport> run_project_check(const fs::path& path, const ManifestVersions& versions) {
  auto report = check_project_requirements(path, versions);
  if (!report) return report;
  // Collects every blocking message, so that all the problems are shown at once.
  std::string blocked;
  for (const auto& issue : report->issues) {
    if (issue.status == IssueStatus::Ready) continue;
    if (issue.phase != RequirementPhase::open && issue.phase != RequirementPhase::editor) continue;
    if (!blocked.empty()) blocked += ' ';
    blocked += issue.message;
  }
  if (!blocked.empty()) return fail("Project Check blocked opening this project: {}", blocked);
  return report;
}

}  // namespace zub::resource
