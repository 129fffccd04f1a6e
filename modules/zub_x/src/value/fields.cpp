/*
 * Turns parsed class declarations into field records of name, type, value and marker, and builds
 * the same records from a live instance. From source, the top-level classes are gathered, one is
 * picked by name and its ancestor chain is merged, with defaults read from literals; initialisers
 * are never evaluated. From an instance, values come from its slots and the declarations supply
 * only the markers.
 */
#include "zub/x/fields.hpp"

#include <algorithm>

#include "text.hpp"

namespace zub::x {

namespace {

// A number literal, or a minus sign before one.
std::optional<XValue> signed_number(const Expr* e) {
  if (!e) return std::nullopt;
  bool neg = false;
  // Takes off one minus only; a second leaves an operand that is no literal, so nothing is
  // returned.
  if (const auto* u = e->get_if<ast::UnaryExpr>(); u && u->op == UnaryOp::Negate) {
    neg = true;
    e = u->operand.get();
  }
  // Negating through uint64_t lets the lowest int64_t wrap to itself, where signed negation would
  // overflow.
  if (const auto* i = e->get_if<ast::IntegerLiteral>())
    return XValue::integer(neg ? int64_t(0 - uint64_t(i->value)) : i->value);
  if (const auto* f = e->get_if<ast::FloatLiteral>()) return XValue::number(neg ? -f->value : f->value);
  return std::nullopt;
}

// An initialiser counts only as a literal fitting the declared type; a missing one or any other
// expression gives the type's default. So 2.5 on an INTEGER field is dropped, while 2 on a FLOAT
// field becomes 2.0.
XValue source_default(const FieldDecl& fd) {
  const Expr* init = fd.init.get();
  switch (fd.type.kind) {
    case TypeKind::String:
      if (init)
        if (const auto* t = init->get_if<ast::TextLiteral>()) return XValue::string(t->text.str());
      break;
    case TypeKind::Integer:
      if (auto n = signed_number(init); n && n->is(XKind::Integer)) return *n;
      break;
    case TypeKind::Float:
      if (auto n = signed_number(init)) return XValue::number(n->number_value());
      break;
    case TypeKind::Bool:
      if (init)
        if (const auto* b = init->get_if<ast::BoolLiteral>()) return XValue::boolean(b->value);
      break;
    case TypeKind::Vector:
      if (init)
        if (const auto* c = init->get_if<ast::Convert>(); c && c->type.kind == TypeKind::Vector && c->args.size() == 3) {
          // Parts that are no number leave their entry of `v` unset, so `v` is read only when `ok`
          // held for all three.
          double v[3];
          bool ok = true;
          for (size_t i = 0; i < 3; ++i) {
            auto n = signed_number(c->args[i].get());
            ok = ok && n.has_value();
            if (n) v[i] = n->number_value();
          }
          if (ok) return XValue::vector(v[0], v[1], v[2]);
        }
      break;
    default: break;
  }
  return default_value(fd.type);
}

}  // namespace

namespace {

std::vector<const ClassDecl*> program_classes(const Program& program) {
  std::vector<const ClassDecl*> decls;
  for (const auto& st : program.statements)
    if (st->kind == StmtKind::Class) decls.push_back(st->as<ast::Class>().decl.get());
  return decls;
}

// Matches without regard to case. The order of the exact names decides between classes differing
// only in case: `Door` beats `door`, as capitals sort first. The pointer returned belongs to the
// Program the classes came from.
const ClassDecl* class_named(const std::vector<const ClassDecl*>& decls, std::string_view name, bool or_first) {
  std::vector<const ClassDecl*> sorted = decls;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const ClassDecl* a, const ClassDecl* b) { return a->name.str() < b->name.str(); });
  const std::string wanted = text_lower(name);
  for (const ClassDecl* d : sorted)
    if (text_lower(d->name.str()) == wanted) return d;
  return or_first && !sorted.empty() ? sorted.front() : nullptr;
}

// Fields of the class and its ancestors, ancestors first; a field declared
// again replaces the earlier record in its place.
std::vector<FieldDescription> chain_fields(const std::vector<const ClassDecl*>& decls, const ClassDecl* cls) {
  std::vector<const ClassDecl*> chain{cls};
  // At most 33 ancestors, so a RIDE cycle in the source ends.
  for (const ClassDecl* c = cls; c->parent && chain.size() < 34;) {
    const ClassDecl* parent = nullptr;
    // Parents are matched on the name as written, not lowercased; the first declared wins, and an
    // unknown parent ends the chain.
    for (const ClassDecl* d : decls)
      if (d->name == *c->parent) {
        parent = d;
        break;
      }
    if (!parent) break;
    chain.push_back(parent);
    c = parent;
  }
  std::vector<FieldDescription> out;
  // Ancestors come first, so the most derived declaration writes last: a base with x, y and a
  // child with y, z give x, the child's y, z.
  for (auto c = chain.rbegin(); c != chain.rend(); ++c)
    for (const FieldDecl& fd : (*c)->fields) {
      FieldDescription rec{fd.name.str(), fd.type, source_default(fd), fd.marker};
      auto it = std::find_if(out.begin(), out.end(), [&](const FieldDescription& r) { return r.name == rec.name; });
      if (it != out.end())
        *it = std::move(rec);
      else
        out.push_back(std::move(rec));
    }
  return out;
}

}  // namespace

std::vector<FieldDescription> describe_class_fields(const Program& program, std::string_view class_name) {
  auto decls = program_classes(program);
  // The same choice the runtime makes (no match: the first class by name), so the
  // editor shows the fields of the instance that will actually run.
  const ClassDecl* cls = class_named(decls, class_name, true);
  if (!cls) return {};
  auto out = chain_fields(decls, cls);
  // Filtered after the merge, so a field redeclared without a marker hides an ancestor's marked
  // one.
  std::erase_if(out, [](const FieldDescription& r) { return r.marker == FieldMarker::None; });
  return out;
}

// Null only when the program has no top-level class.
const ClassDecl* find_script_class(const Program& program, std::string_view stem) {
  return class_named(program_classes(program), stem, true);
}

std::vector<FieldDescription> script_class_fields(const Program& program, std::string_view stem) {
  auto decls = program_classes(program);
  const ClassDecl* cls = class_named(decls, stem, true);
  if (!cls) return {};
  return chain_fields(decls, cls);
}

std::vector<FieldDescription> instance_visible_fields(const Instance& inst) {
  std::vector<FieldDescription> out;
  for (const FieldSlot& slot : inst.fields) {
    const FieldDecl* decl = nullptr;
    // Climbs from the instance's own class and stops at the first declaration found, so the
    // nearest marker counts, as in chain_fields.
    for (const Class* c = inst.cls.get(); c && !decl; c = c->parent.get())
      for (const FieldDecl& fd : c->decl->fields)
        if (fd.name.str() == slot.name->text) {
          decl = &fd;
          break;
        }
    if (decl && decl->marker != FieldMarker::None) out.push_back({slot.name->text, *slot.type, slot.value, decl->marker});
  }
  return out;
}

}  // namespace zub::x
