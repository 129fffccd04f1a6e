#pragma once
// Syntax tree of one x source file, as parse_program makes it.
//
// Notes for the interpreter:
// - Expr and Stmt are small base structs {kind, position, id}; the concrete
//   nodes live in namespace zub::x::ast and derive from them. Switch on
//   `kind` and use `as<ast::Call>()` (a static_cast, checked in debug builds).
//   There are no virtual functions; ExprPtr / StmtPtr delete by kind.
// - Every Expr and every Stmt has an `id`, dense from 0 within one Program
//   (Program::expr_count / stmt_count), for side tables keyed by node.
// - Room for a resolver pass, all `mutable` so a pass may fill them through
//   a const tree: ast::NameRef {slot, depth, binding}, ast::Member {cache},
//   ast::Var / ast::Grab / ast::NewInstance / Param {slot},
//   FunctionDecl {frame_size}, Program {frame_size}. The parser leaves them
//   at their defaults (no_slot, 0); what they mean is the interpreter's.
// - Names, keys and string literals are Text: shared immutable UTF-8, never
//   null (an empty Text shares one empty string); it converts to
//   const std::string& and std::string_view.
// - Parenthesised expressions are the inner node itself; no grouping node.
// - Class and function declarations are shared (shared_ptr), so run-time
//   classes and functions can outlive the Program.
//
// Changes since first published (additive only):
//   - type_spec_name(TypeSpec) declared here (also reachable via helpers.hpp).

#include <cassert>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zub::x {

// ---- shared text ----

class Text {
 public:
  Text();
  Text(std::string s) : p_(std::make_shared<const std::string>(std::move(s))) {}
  Text(std::string_view s) : Text(std::string(s)) {}
  Text(const char* s) : Text(std::string(s)) {}

  const std::string& str() const { return *p_; }
  operator const std::string&() const { return *p_; }
  operator std::string_view() const { return *p_; }
  const std::string* operator->() const { return p_.get(); }
  const std::string& operator*() const { return *p_; }
  bool empty() const { return p_->empty(); }
  std::size_t size() const { return p_->size(); }
  const char* data() const { return p_->data(); }
  const char* c_str() const { return p_->c_str(); }
  // Whether two texts are the very same shared string (the parser gives
  // equal names of one file one shared string).
  bool same(const Text& o) const { return p_ == o.p_; }

  friend bool operator==(const Text& a, const Text& b) { return a.p_ == b.p_ || *a.p_ == *b.p_; }
  friend bool operator==(const Text& a, std::string_view b) { return *a.p_ == b; }
  friend bool operator==(const Text& a, const char* b) { return *a.p_ == b; }

 private:
  std::shared_ptr<const std::string> p_;
};

inline constexpr std::uint32_t no_slot = 0xFFFFFFFFu;

// ---- declared types ----

enum class TypeKind : std::uint8_t { String, Integer, Float, Bool, Index, Object, Vector, Void, Any, Class };

struct TypeSpec {
  TypeKind kind = TypeKind::Any;
  Text class_name;  // only for TypeKind::Class

  static TypeSpec of(TypeKind k) { return TypeSpec{k, {}}; }
  static TypeSpec named(Text name) { return TypeSpec{TypeKind::Class, std::move(name)}; }
  bool is_class() const { return kind == TypeKind::Class; }

  friend bool operator==(const TypeSpec& a, const TypeSpec& b) {
    return a.kind == b.kind && (a.kind != TypeKind::Class || a.class_name == b.class_name);
  }
};

// ---- operators ----

enum class UnaryOp : std::uint8_t { Negate, Not };

enum class BinaryOp : std::uint8_t {
  Add,
  Subtract,
  Multiply,
  Divide,
  Modulo,
  Equal,
  NotEqual,
  Less,
  Greater,
  LessEqual,
  GreaterEqual,
  And,
  Or,
};

// ---- nodes: bases and owning pointers ----

enum class ExprKind : std::uint8_t {
  IntegerLiteral,
  FloatLiteral,
  TextLiteral,
  BoolLiteral,
  NullLiteral,
  This,
  NameRef,
  ListLiteral,
  ObjectLiteral,
  UnaryExpr,
  BinaryExpr,
  Call,
  Member,
  Subscript,
  New,
  Convert,
  Spawn,
  Exist,
};

enum class StmtKind : std::uint8_t {
  Take,
  Class,
  Function,
  Var,
  Assign,
  If,
  Loop,
  Grab,
  Give,
  Exit,
  Skip,
  Display,
  Wait,
  NewInstance,
  ExprStmt,
};

struct Expr;
struct Stmt;
struct ExprDelete {
  void operator()(Expr* e) const noexcept;
};
struct StmtDelete {
  void operator()(Stmt* s) const noexcept;
};
using ExprPtr = std::unique_ptr<Expr, ExprDelete>;
using StmtPtr = std::unique_ptr<Stmt, StmtDelete>;
using ExprList = std::vector<ExprPtr>;
using Block = std::vector<StmtPtr>;

// Checked down-casts from a node to its concrete type by the node's kind tag;
// shared by expressions and statements.
template <class Node>
struct KindCasts {
  template <class T>
  const T& as() const {
    assert(self().kind == T::node_kind);
    return static_cast<const T&>(self());
  }
  template <class T>
  T& as() {
    assert(self().kind == T::node_kind);
    return static_cast<T&>(static_cast<Node&>(*this));
  }
  template <class T>
  const T* get_if() const {
    return self().kind == T::node_kind ? static_cast<const T*>(&self()) : nullptr;
  }

 private:
  const Node& self() const { return static_cast<const Node&>(*this); }
};

struct Expr : KindCasts<Expr> {
  ExprKind kind;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::uint32_t id = 0;

 protected:
  explicit Expr(ExprKind k) : kind(k) {}
  ~Expr() = default;  // deleted by ExprDelete, by kind
};

struct Stmt : KindCasts<Stmt> {
  StmtKind kind;
  std::uint32_t line = 0;  // first token; for Class/Function also in the decl
  std::uint32_t id = 0;

 protected:
  explicit Stmt(StmtKind k) : kind(k) {}
  ~Stmt() = default;  // deleted by StmtDelete, by kind
};

// ---- declarations ----

enum class FieldMarker : std::uint8_t { None, Public, Edit };

struct Param {
  TypeSpec type;  // ANY when written without a type
  Text name;
  mutable std::uint32_t slot = no_slot;
};

struct FunctionDecl {
  std::vector<Param> params;
  std::vector<TypeSpec> results;  // empty for none or a lone VOID
  Block body;
  Text name;
  std::uint32_t line = 0;
  mutable std::uint32_t frame_size = 0;
};

struct FieldDecl {
  TypeSpec type;
  ExprPtr init;  // null: no initial value
  Text name;
  std::uint32_t line = 0;
  FieldMarker marker = FieldMarker::None;
};

struct ClassDecl {
  std::vector<FieldDecl> fields;
  std::vector<std::shared_ptr<FunctionDecl>> methods;
  Text name;
  std::optional<Text> parent;  // the class after RIDE
  std::uint32_t line = 0;
};

enum class TakeKind : std::uint8_t { ModuleName, FilePath };

struct TakeItem {
  TakeKind kind = TakeKind::ModuleName;
  Text text;
  bool is_path() const { return kind == TakeKind::FilePath; }
};

// ---- expressions ----

namespace ast {

template <ExprKind K>
struct ExprNode : Expr {
  static constexpr ExprKind node_kind = K;
  ExprNode() : Expr(K) {}
};

struct IntegerLiteral : ExprNode<ExprKind::IntegerLiteral> {
  std::int64_t value = 0;
};
struct FloatLiteral : ExprNode<ExprKind::FloatLiteral> {
  double value = 0;
};
struct TextLiteral : ExprNode<ExprKind::TextLiteral> {
  Text text;
};
struct BoolLiteral : ExprNode<ExprKind::BoolLiteral> {
  bool value = false;
};
struct NullLiteral : ExprNode<ExprKind::NullLiteral> {};
struct This : ExprNode<ExprKind::This> {};
struct NameRef : ExprNode<ExprKind::NameRef> {
  Text name;
  mutable std::uint32_t slot = no_slot;
  mutable std::uint16_t depth = 0;
  mutable std::uint8_t binding = 0;
};
struct ListLiteral : ExprNode<ExprKind::ListLiteral> {
  ExprList items;
};
struct ObjectEntry {
  Text key;
  ExprPtr value;
};
struct ObjectLiteral : ExprNode<ExprKind::ObjectLiteral> {
  std::vector<ObjectEntry> entries;  // source order, keys may repeat
};
struct UnaryExpr : ExprNode<ExprKind::UnaryExpr> {
  ExprPtr operand;
  UnaryOp op = UnaryOp::Negate;
};
struct BinaryExpr : ExprNode<ExprKind::BinaryExpr> {
  ExprPtr left;
  ExprPtr right;
  BinaryOp op = BinaryOp::Add;
};
struct Call : ExprNode<ExprKind::Call> {
  ExprPtr callee;
  ExprList args;
};
struct Member : ExprNode<ExprKind::Member> {
  ExprPtr target;
  Text name;
  mutable std::uint32_t cache = no_slot;
};
struct Subscript : ExprNode<ExprKind::Subscript> {
  ExprPtr target;
  ExprPtr index;
};
struct New : ExprNode<ExprKind::New> {
  Text class_name;
  ExprList args;  // empty when no parentheses followed
};
struct Convert : ExprNode<ExprKind::Convert> {
  TypeSpec type;
  ExprList args;
};
struct Spawn : ExprNode<ExprKind::Spawn> {
  ExprList args;
  bool invoke = false;  // true for INVOKE, false for INSTANTIATE
};
struct Exist : ExprNode<ExprKind::Exist> {
  ExprPtr operand;
};

// ---- statements ----

template <StmtKind K>
struct StmtNode : Stmt {
  static constexpr StmtKind node_kind = K;
  StmtNode() : Stmt(K) {}
};

struct Take : StmtNode<StmtKind::Take> {
  std::vector<TakeItem> items;
};
struct Class : StmtNode<StmtKind::Class> {
  std::shared_ptr<ClassDecl> decl;
};
struct Function : StmtNode<StmtKind::Function> {
  std::shared_ptr<FunctionDecl> decl;
};
struct Var : StmtNode<StmtKind::Var> {
  TypeSpec type;
  ExprPtr init;  // null: no initial value
  Text name;
  mutable std::uint32_t slot = no_slot;
};
struct Assign : StmtNode<StmtKind::Assign> {
  ExprPtr target;  // NameRef, Member or Subscript
  ExprPtr value;
};
struct IfBranch {
  ExprPtr cond;
  Block body;
};
struct If : StmtNode<StmtKind::If> {
  std::vector<IfBranch> branches;  // IF, then each ELSE IF
  std::optional<Block> else_body;  // absent without ELSE
};
struct Loop : StmtNode<StmtKind::Loop> {
  Block body;
  ExprPtr cond;
};
struct Grab : StmtNode<StmtKind::Grab> {
  Block body;
  ExprPtr source;
  Text var;
  mutable std::uint32_t slot = no_slot;
};
struct Give : StmtNode<StmtKind::Give> {
  ExprList values;
};
struct Exit : StmtNode<StmtKind::Exit> {};
struct Skip : StmtNode<StmtKind::Skip> {};
struct Display : StmtNode<StmtKind::Display> {
  ExprList values;
};
struct Wait : StmtNode<StmtKind::Wait> {
  ExprPtr seconds;
};
struct NewInstance : StmtNode<StmtKind::NewInstance> {
  ExprList args;
  Text name;  // the variable
  Text class_name;
  mutable std::uint32_t slot = no_slot;
};
struct ExprStmt : StmtNode<StmtKind::ExprStmt> {
  ExprPtr expr;
};

}  // namespace ast

// A new node of type T (an ast:: node) at a position.
template <class T>
std::unique_ptr<T, ExprDelete> make_expr(std::uint32_t line, std::uint32_t column) {
  std::unique_ptr<T, ExprDelete> e(new T());
  e->line = line;
  e->column = column;
  return e;
}
template <class T>
std::unique_ptr<T, StmtDelete> make_stmt(std::uint32_t line) {
  std::unique_ptr<T, StmtDelete> s(new T());
  s->line = line;
  return s;
}

struct Program {
  Block statements;
  std::uint32_t expr_count = 0;  // ids of Expr nodes are 0 .. expr_count-1
  std::uint32_t stmt_count = 0;  // ids of Stmt nodes are 0 .. stmt_count-1
  mutable std::uint32_t frame_size = 0;
  // This parse, unique in the process (0: none): interpreters running the same
  // parse share its compiled code. A move takes it along, so no two programs
  // ever hold one.
  std::uint64_t serial = 0;

  Program() = default;
  Program(Program&& o) noexcept
      : statements(std::move(o.statements)),
        expr_count(o.expr_count),
        stmt_count(o.stmt_count),
        frame_size(o.frame_size),
        serial(std::exchange(o.serial, 0)) {}
  Program& operator=(Program&& o) noexcept {
    if (this != &o) {
      statements = std::move(o.statements);
      expr_count = o.expr_count;
      stmt_count = o.stmt_count;
      frame_size = o.frame_size;
      serial = std::exchange(o.serial, 0);
    }
    return *this;
  }
};

// How messages spell a declared type: the keyword, or the class name.
std::string type_spec_name(const TypeSpec& type);

// The line a run-time error of a statement names: the declaration's line for
// Class and Function, the expression's for ExprStmt, else the statement's.
std::uint32_t stmt_line(const Stmt& s);

}  // namespace zub::x
