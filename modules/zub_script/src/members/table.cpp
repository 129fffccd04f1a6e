// The member table: every family's rows sorted once by (stage, module, member),
// then found by binary search on each call.

#include <algorithm>
#include <cctype>
#include <tuple>
#include <vector>

#include "members/common.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/transform.hpp"
#include "zub/script/members.hpp"

namespace zub::script {
namespace members {
namespace {

// The key for rules, without the member. find_rule compares with the same key that sorted the
// list, and a binary search needs the two to agree.
template <class Row>
auto row_key(const Row& r) {
  return std::tuple(r.stage, r.module);
}

struct Table {
  std::vector<MemberRow> rows;
  std::vector<ModuleRule> rules;
};

const Table& table() {
  // Built on the first call and constant afterwards, so the pointers that find_rule and find_row
  // return stay good for the rest of the run. Initialising a local static is thread-safe in C++.
  static const Table built = [] {
    Table t;
    for (auto rows : {scene_rows(), transform_rows(), basic_rows(), physics_rows(), audio_rows(), view_rows()})
      t.rows.insert(t.rows.end(), rows.begin(), rows.end());
    for (auto rules : {scene_rules(), basic_rules(), physics_rules(), audio_rules(), view_rules()})
      t.rules.insert(t.rules.end(), rules.begin(), rules.end());
    // Stable, because several rows may share one key and find_row takes the first that fits; their
    // order within a family's list, and the order of the families above, is therefore a priority.
    std::stable_sort(t.rows.begin(), t.rows.end(), [](const MemberRow& a, const MemberRow& b) {
      return std::tuple(a.stage, a.module, a.member) < std::tuple(b.stage, b.module, b.member);
    });
    std::sort(t.rules.begin(), t.rules.end(),
              [](const ModuleRule& a, const ModuleRule& b) { return row_key(a) < row_key(b); });
    return t;
  }();
  return built;
}

const ModuleRule* find_rule(Stage stage, std::string_view module) {
  const auto& rules = table().rules;
  auto it = std::lower_bound(rules.begin(), rules.end(), std::tuple(stage, module),
                             [](const ModuleRule& r, const auto& key) { return row_key(r) < key; });
  // lower_bound gives the first rule not less than the key, which may belong to another module or
  // stage, so equality is checked separately.
  if (it == rules.end() || it->stage != stage || it->module != module) return nullptr;
  return &*it;
}

const MemberRow* find_row(Stage stage, const MemberCall& c) {
  const auto& rows = table().rows;
  auto key = std::tuple(stage, c.module, c.member);
  auto it = std::lower_bound(rows.begin(), rows.end(), key, [](const MemberRow& r, const auto& k) {
    return std::tuple(r.stage, r.module, r.member) < k;
  });
  // Walks the rows with this key. A negative exact_args accepts any number of arguments, so such a
  // row must be listed after the exact ones it shares a name with, or it hides them.
  for (; it != rows.end() && std::tuple(it->stage, it->module, it->member) == key; ++it)
    if (it->exact_args < 0 || std::size_t(it->exact_args) == c.args.size()) return &*it;
  return nullptr;
}

}  // namespace

// Order matters here: before_all can refuse even a known member, while before_unknown and
// otherwise are reached only if no row fits. The hooks return a message to refuse and nothing to
// go on.
HostResult answer(Stage stage, const ModuleRule& rule, const MemberCall& c) {
  if (rule.before_all)
    if (auto refused = rule.before_all(c)) return refuse(std::move(*refused));
  if (const MemberRow* row = find_row(stage, c)) return row->run(c);
  if (rule.before_unknown)
    if (auto refused = rule.before_unknown(c)) return refuse(std::move(*refused));
  if (rule.otherwise) return rule.otherwise(c);
  return refuse(fmt::format("unknown member `{}`", c.member));
}

HostResult transform_member(const MemberCall& c) {
  const ModuleRule* rule = find_rule(Stage::Second, "Transform");
  // Runs a member of another module as if it had been called on Transform, keeping host, entity
  // and arguments. The rule is used unchecked, so one of the rule lists must supply (Second,
  // "Transform").
  MemberCall as_transform{c.host, c.entity, "Transform", c.member, c.args};
  return answer(Stage::Second, *rule, as_transform);
}

std::string entity_label(const World& world, Entity entity) {
  if (auto name = world.get<scene::Name>(entity)) return name->value;
  return entity.to_string();
}

// Computed from the local transforms, so a change made earlier in the same script run is seen
// without waiting for propagation.
Mat4 world_matrix(const World& world, Entity entity) {
  // Walk up first, then multiply from the root down; a looping Parent chain stops.
  std::vector<Mat4> locals;
  Entity at = entity;
  for (std::size_t guard = 0; guard < 100000; ++guard) {
    auto t = world.get<scene::Transform>(at);
    if (!t) {
      // An entity without a Transform ends the walk; its GlobalTransform, or identity if it has
      // none, becomes the base for the locals gathered below it.
      Mat4 base = Mat4::identity();
      if (auto g = world.get<scene::GlobalTransform>(at)) base = g->matrix;
      Mat4 m = base;
      for (auto it = locals.rbegin(); it != locals.rend(); ++it) m = m * *it;
      return m;
    }
    locals.push_back(scene::transform_matrix(*t));
    auto parent = world.get<scene::Parent>(at);
    if (!parent || !world.is_alive(parent->entity)) break;
    at = parent->entity;
  }
  Mat4 m = Mat4::identity();
  // The list runs from child to root, so it is read backwards. For a child C under a parent P this
  // gives P * C, which applies C first.
  for (auto it = locals.rbegin(); it != locals.rend(); ++it) m = m * *it;
  return m;
}

Quat matrix_rotation(const Mat4& m) { return scene::transform_from_matrix(m).rotation; }

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}


}  // namespace members

// An empty outcome means "not handled at this stage", unlike a refusal, which is an answer. A
// module with a rule gets an answer whatever the member; without one, a matching row can still
// run.
MemberOutcome dispatch_engine_member(const MemberCall& call) {
  using namespace members;
  if (const ModuleRule* rule = find_rule(Stage::First, call.module)) return answer(Stage::First, *rule, call);
  if (const MemberRow* row = find_row(Stage::First, call)) return row->run(call);
  return std::nullopt;
}

// Unlike the first stage, a module without a rule gets no answer here, even if rows exist for it.
MemberOutcome call_engine_member(const MemberCall& call) {
  using namespace members;
  if (const ModuleRule* rule = find_rule(Stage::Second, call.module)) return answer(Stage::Second, *rule, call);
  return std::nullopt;
}

}  // namespace zub::script
