#include "zub/x/ast.hpp"

#include <vector>

namespace zub::x {

namespace {
const std::shared_ptr<const std::string>& empty_string() {
  static const auto empty = std::make_shared<const std::string>();
  return empty;
}
}  // namespace

Text::Text() : p_(empty_string()) {}

namespace {

void delete_expr(Expr* e) noexcept {
  using namespace ast;
  switch (e->kind) {
    case ExprKind::IntegerLiteral: delete static_cast<IntegerLiteral*>(e); return;
    case ExprKind::FloatLiteral: delete static_cast<FloatLiteral*>(e); return;
    case ExprKind::TextLiteral: delete static_cast<TextLiteral*>(e); return;
    case ExprKind::BoolLiteral: delete static_cast<BoolLiteral*>(e); return;
    case ExprKind::NullLiteral: delete static_cast<NullLiteral*>(e); return;
    case ExprKind::This: delete static_cast<This*>(e); return;
    case ExprKind::NameRef: delete static_cast<NameRef*>(e); return;
    case ExprKind::ListLiteral: delete static_cast<ListLiteral*>(e); return;
    case ExprKind::ObjectLiteral: delete static_cast<ObjectLiteral*>(e); return;
    case ExprKind::UnaryExpr: delete static_cast<UnaryExpr*>(e); return;
    case ExprKind::BinaryExpr: delete static_cast<BinaryExpr*>(e); return;
    case ExprKind::Call: delete static_cast<Call*>(e); return;
    case ExprKind::Member: delete static_cast<Member*>(e); return;
    case ExprKind::Subscript: delete static_cast<Subscript*>(e); return;
    case ExprKind::New: delete static_cast<New*>(e); return;
    case ExprKind::Convert: delete static_cast<Convert*>(e); return;
    case ExprKind::Spawn: delete static_cast<Spawn*>(e); return;
    case ExprKind::Exist: delete static_cast<Exist*>(e); return;
  }
}

// Expressions deleted while a deletion is under way wait here, so a chain of
// ten thousand operators is freed in a loop instead of ten thousand nested
// destructor calls.
thread_local std::vector<Expr*>* t_pending_exprs = nullptr;

}  // namespace

void ExprDelete::operator()(Expr* e) const noexcept {
  if (t_pending_exprs) {
    t_pending_exprs->push_back(e);
    return;
  }
  std::vector<Expr*> work;
  t_pending_exprs = &work;
  delete_expr(e);
  while (!work.empty()) {
    Expr* next = work.back();
    work.pop_back();
    delete_expr(next);
  }
  t_pending_exprs = nullptr;
}

void StmtDelete::operator()(Stmt* s) const noexcept {
  using namespace ast;
  switch (s->kind) {
    case StmtKind::Take: delete static_cast<Take*>(s); return;
    case StmtKind::Class: delete static_cast<Class*>(s); return;
    case StmtKind::Function: delete static_cast<Function*>(s); return;
    case StmtKind::Var: delete static_cast<Var*>(s); return;
    case StmtKind::Assign: delete static_cast<Assign*>(s); return;
    case StmtKind::If: delete static_cast<If*>(s); return;
    case StmtKind::Loop: delete static_cast<Loop*>(s); return;
    case StmtKind::Grab: delete static_cast<Grab*>(s); return;
    case StmtKind::Give: delete static_cast<Give*>(s); return;
    case StmtKind::Exit: delete static_cast<Exit*>(s); return;
    case StmtKind::Skip: delete static_cast<Skip*>(s); return;
    case StmtKind::Display: delete static_cast<Display*>(s); return;
    case StmtKind::Wait: delete static_cast<Wait*>(s); return;
    case StmtKind::NewInstance: delete static_cast<NewInstance*>(s); return;
    case StmtKind::ExprStmt: delete static_cast<ExprStmt*>(s); return;
  }
}

std::string type_spec_name(const TypeSpec& t) {
  static constexpr std::string_view names[] = {"STRING", "INTEGER", "FLOAT", "BOOL", "INDEX",
                                               "OBJECT", "VECTOR", "VOID",    "ANY"};
  if (t.kind == TypeKind::Class) return t.class_name.str();
  return std::string(names[std::size_t(t.kind)]);
}

std::uint32_t stmt_line(const Stmt& s) {
  switch (s.kind) {
    case StmtKind::Class: return s.as<ast::Class>().decl->line;
    case StmtKind::Function: return s.as<ast::Function>().decl->line;
    case StmtKind::ExprStmt: return s.as<ast::ExprStmt>().expr->line;
    default: return s.line;
  }
}

}  // namespace zub::x
