/*
 * Builds the syntax tree of a program from its tokens by recursive descent. parse_program
 * tokenizes the source and runs one Parser, whose program() reads statements until the end of the
 * file; statements call down into blocks, declarations and expressions, and parse_infix,
 * parse_unary, parse_postfix and parse_primary share out the levels of binding. The first error
 * ends the parse and travels up through X_TRY and X_CHECK, picking up a hint on keyword case on
 * its way where one fits. As newlines are not tokens, several rules compare token lines to tell
 * where a statement ends. Nesting is counted, so deep input gives an error before it can use up
 * the machine stack.
 */
#include "zub/x/parser.hpp"

#include <algorithm>
#include <atomic>
#include <unordered_map>

#include <fmt/format.h>

#include "zub/x/lexer.hpp"

namespace zub::x {

namespace {

// Propagates the error of an XResult expression, else binds its value.
#define X_TRY(var, expr)                                              \
  auto var##_result = (expr);                                         \
  if (!var##_result) return std::unexpected(std::move(var##_result.error())); \
  auto var = std::move(*var##_result)

// For results whose value is not needed. The do/while makes it a single statement with a scope of
// its own, so it can be used repeatedly in one block.
#define X_CHECK(expr)                                          \
  do {                                                         \
    auto check_result_ = (expr);                               \
    if (!check_result_) return std::unexpected(std::move(check_result_.error())); \
  } while (0)

struct InfixOp {
  BinaryOp op;
  int precedence;
};

// A higher precedence binds tighter. The levels start at 1 so that a minimum of 0 in parse_infix
// admits every operator. The word forms OR and AND give the same operators as `||` and `&&`, and
// nullopt is what ends an operator chain.
std::optional<InfixOp> infix_of(const Token& t) {
  switch (t.kind) {
    case TokenKind::OrOr: return InfixOp{BinaryOp::Or, 1};
    case TokenKind::AndAnd: return InfixOp{BinaryOp::And, 2};
    case TokenKind::EqualEqual: return InfixOp{BinaryOp::Equal, 3};
    case TokenKind::BangEqual: return InfixOp{BinaryOp::NotEqual, 3};
    case TokenKind::Less: return InfixOp{BinaryOp::Less, 4};
    case TokenKind::Greater: return InfixOp{BinaryOp::Greater, 4};
    case TokenKind::LessEqual: return InfixOp{BinaryOp::LessEqual, 4};
    case TokenKind::GreaterEqual: return InfixOp{BinaryOp::GreaterEqual, 4};
    case TokenKind::Plus: return InfixOp{BinaryOp::Add, 5};
    case TokenKind::Minus: return InfixOp{BinaryOp::Subtract, 5};
    case TokenKind::Star: return InfixOp{BinaryOp::Multiply, 6};
    case TokenKind::Slash: return InfixOp{BinaryOp::Divide, 6};
    case TokenKind::Percent: return InfixOp{BinaryOp::Modulo, 6};
    case TokenKind::Keyword:
      if (t.keyword == Keyword::Or) return InfixOp{BinaryOp::Or, 1};
      if (t.keyword == Keyword::And) return InfixOp{BinaryOp::And, 2};
      return std::nullopt;
    default: return std::nullopt;
  }
}

// Callers test is_type_keyword first, because a keyword that names no type would quietly come out
// as Any here.
TypeKind type_of_keyword(Keyword k) {
  switch (k) {
    case Keyword::String: return TypeKind::String;
    case Keyword::Integer: return TypeKind::Integer;
    case Keyword::Float: return TypeKind::Float;
    case Keyword::Bool: return TypeKind::Bool;
    case Keyword::Index: return TypeKind::Index;
    case Keyword::Object: return TypeKind::Object;
    case Keyword::Vector: return TypeKind::Vector;
    case Keyword::Void: return TypeKind::Void;
    default: return TypeKind::Any;
  }
}

// The types a field marked EDIT may have. PUBLIC fields are not held to this list.
bool editable_type(const TypeSpec& t) {
  switch (t.kind) {
    case TypeKind::String:
    case TypeKind::Integer:
    case TypeKind::Float:
    case TypeKind::Bool:
    case TypeKind::Vector: return true;
    default: return false;
  }
}

// Keywords that begin a statement; names like `index` or `vector` are often meant as names.
bool starts_statements(Keyword k) {
  switch (k) {
    case Keyword::Create:
    case Keyword::Take:
    case Keyword::Bring:
    case Keyword::Call:
    case Keyword::Public:
    case Keyword::Edit:
    case Keyword::Give:
    case Keyword::If:
    // No statement begins with ELSE, but a miscased `else` after an IF body is read as the start
    // of a new statement, so it has to be known here to get the hint.
    case Keyword::Else:
    case Keyword::Loop:
    case Keyword::Grab:
    case Keyword::Exit:
    case Keyword::Skip:
    case Keyword::Display:
    case Keyword::Wait: return true;
    default: return false;
  }
}

std::string_view marker_word(FieldMarker m) { return m == FieldMarker::Edit ? "EDIT" : "PUBLIC"; }

// A cursor over a token list that is not changed after construction. That is why methods can keep
// a `const Token&` to an opener or a first token while the cursor moves on. An instance parses one
// program, since program() moves the result out.
class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

  XResult<Program> program() {
    // The counter is shared by all parsers in the process and is atomic, so parses on different
    // threads also get different serials. Node ids are counted per program and mean something only
    // together with it.
    static std::atomic<std::uint64_t> next_serial{1};
    prog_.serial = next_serial.fetch_add(1);
    while (!cur().is(TokenKind::EndOfFile)) {
      X_TRY(s, parse_statement(true));
      prog_.statements.push_back(std::move(s));
    }
    return std::move(prog_);
  }

 private:
  // ---- tokens ----
  const Token& at(std::size_t ahead) const { return t_[std::min(pos_ + ahead, t_.size() - 1)]; }
  const Token& cur() const { return at(0); }
  // The token consumed last. Right after a successful expect_token it is the token just accepted,
  // which is how the openers of brackets are picked up.
  const Token& prev() const { return t_[pos_ == 0 ? 0 : pos_ - 1]; }
  // Stays on the last token, the EndOfFile one, so looking at the current token is valid at any
  // time. A loop that waits for a closer must therefore stop at the end of the file itself or
  // through a failing parse.
  void advance() {
    if (pos_ + 1 < t_.size()) ++pos_;
  }
  bool check_token(TokenKind k) const { return cur().kind == k; }
  bool accept_token(TokenKind k) {
    if (!check_token(k)) return false;
    advance();
    return true;
  }
  bool accept_keyword(Keyword k) {
    if (!cur().is(k)) return false;
    advance();
    return true;
  }
  // The reference points into t_ and stays valid after the cursor has moved.
  const Token& next_token() {
    const Token& t = cur();
    advance();
    return t;
  }

  static std::unexpected<XError> fail_at(const Token& t, std::string message) {
    return x_fail(std::move(message), t.line, t.column);
  }
  // For errors that concern a whole statement or member: they point at the start of its line.
  static std::unexpected<XError> fail_line(const Token& t, std::string message) {
    return x_fail(std::move(message), t.line, 1);
  }
  // A token as a message names it. A name that spells a keyword in another case gets the
  // hint that keywords are upper case, once: the first error ends the parse.
  std::string found(const Token& t) { return describe_token(t) + case_hint(t); }
  std::string case_hint(const Token& t) {
    if (!t.is(TokenKind::Identifier) || hinted_) return {};
    std::string hint = keyword_case_hint(t.text);
    // Set only when a hint was really made, so that a plain name in the message does not use up
    // the one hint.
    hinted_ = !hint.empty();
    return hint;
  }
  std::unexpected<XError> expected(std::string_view what) {
    return fail_at(cur(), fmt::format("expected {}, found {}", what, found(cur())));
  }

  XResult<void> expect_token(TokenKind k, std::string_view what) {
    if (accept_token(k)) return {};
    return expected(what);
  }
  // Where a bracket is missing its partner, the message names where the bracket stands
  // (the end of the file, where the error is, may be far from it).
  static std::string not_closed(const Token& opener) {
    return fmt::format(" (the {} on line {} is not closed)", describe_token(opener), opener.line);
  }
  XResult<void> expect_closer(TokenKind k, std::string_view what, const Token& opener) {
    if (accept_token(k)) return {};
    // With both brackets on one line the position of the error is enough, and the opener is left
    // out of the message.
    const bool elsewhere = opener.line != cur().line;
    auto e = expected(what);
    if (elsewhere) e.error().message += not_closed(opener);
    return e;
  }
  XResult<Text> expect_name(std::string_view what) {
    if (!check_token(TokenKind::Identifier)) return expected(what);
    return name(next_token().text);
  }

  // One shared text per distinct name of the file.
  Text name(const std::string& s) {
    // Repeated names reuse the stored Text, so `Score` written ten times is built once.
    auto it = names_.find(s);
    if (it != names_.end()) return it->second;
    return names_.emplace(s, Text(s)).first->second;
  }

  template <class T>
  std::unique_ptr<T, ExprDelete> expr_at(const Token& t) {
    auto e = make_expr<T>(t.line, t.column);
    // Ids follow the order in which nodes are made, not their place in the tree: a BinaryExpr gets
    // its id after both operands, a Call before its arguments.
    e->id = prog_.expr_count++;
    return e;
  }
  template <class T>
  std::unique_ptr<T, StmtDelete> stmt_at(std::uint32_t line) {
    auto s = make_stmt<T>(line);
    // An id may belong to no statement of the finished tree: class members are first read as
    // statements, and those nodes are dropped once their contents are taken over.
    s->id = prog_.stmt_count++;
    return s;
  }

  // Every recursion into a nested expression or block passes one of these;
  // the counter bounds how deep the parser (and later the interpreter) goes.
  struct Nest {
    std::uint32_t& depth;
    explicit Nest(std::uint32_t& d) : depth(d) { ++depth; }
    ~Nest() { --depth; }
    // A copy would lower the counter a second time. The destructor matters because X_TRY and
    // X_CHECK return early from the middle of a method.
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;
  };
  XResult<void> check_expr_depth(const Token& at_token) const {
    // The caller has already raised the counter for its own level, so exactly max_nesting levels
    // pass and the next one fails.
    if (expr_depth_ > max_nesting)
      return fail_at(at_token, fmt::format("expression nested too deeply (more than {} levels)", max_nesting));
    return {};
  }

  // ---- types and declarations ----

  XResult<TypeSpec> parse_type() {
    const Token& t = cur();
    // A name is taken as a type without looking it up; whether such a class exists is not decided
    // here.
    if (t.is(TokenKind::Identifier)) {
      advance();
      return TypeSpec::named(name(t.text));
    }
    if (t.is(TokenKind::Keyword) && is_type_keyword(t.keyword)) {
      advance();
      return TypeSpec::of(type_of_keyword(t.keyword));
    }
    return fail_at(t, fmt::format("expected a type, found {}", found(t)));
  }

  // Decides by at most three tokens, without consuming any, whether a declaration starts here.
  // After a type keyword a name, a comma or CREATE must follow, so `FLOAT Speed` is a declaration
  // while `FLOAT(X)` is left to the expression parser as a conversion.
  bool looks_like_declaration() const {
    const Token& a = at(0);
    const Token& b = at(1);
    if (a.is(TokenKind::Keyword) && is_type_keyword(a.keyword))
      return b.is(TokenKind::Identifier) || b.is(TokenKind::Comma) || b.is(Keyword::Create);
    if (!a.is(TokenKind::Identifier)) return false;
    if (b.is(Keyword::Create)) return true;
    // Two names in a row on one line, as in `Enemy Boss: X`, are taken as type and name. On
    // separate lines they are two statements, such as a lone `Jump` followed by `Score: 1`.
    if (b.is(TokenKind::Identifier) && b.line == a.line) {
      const Token& c = at(2);
      // What follows the two names must fit a declaration: `(` for a function, `:` for a start
      // value, or a new line for a variable without one.
      return c.is(TokenKind::LeftParen) || c.is(TokenKind::Colon) || c.line != a.line;
    }
    return false;
  }

  // Reads variables and functions alike, as both begin with a type, and tells them apart after the
  // name: CREATE in front of it or `(` behind it means a function. parse_class_body uses it for
  // members too.
  XResult<StmtPtr> parse_declaration() {
    const Token& first = cur();
    std::uint32_t line = first.line;
    std::vector<TypeSpec> types;
    do {
      X_TRY(type, parse_type());
      types.push_back(std::move(type));
    } while (accept_token(TokenKind::Comma));
    bool created = accept_keyword(Keyword::Create);
    X_TRY(nm, expect_name("a name"));
    if (created || check_token(TokenKind::LeftParen)) {
      // A lone VOID becomes an empty result list, the same form that a function written without
      // any type has, so later code has one case to handle.
      if (types.size() == 1 && types[0].kind == TypeKind::Void) types.clear();
      X_TRY(decl, parse_function_rest(std::move(nm), std::move(types), line));
      auto s = stmt_at<ast::Function>(line);
      s->decl = std::move(decl);
      return StmtPtr(std::move(s));
    }
    // A list such as `INTEGER, STRING` is meant for functions with several results.
    if (types.size() > 1) return fail_at(cur(), "a variable has exactly one type");
    if (types[0].kind == TypeKind::Void) return x_fail("a variable cannot be VOID", line, 1);
    auto s = stmt_at<ast::Var>(line);
    s->type = std::move(types[0]);
    s->name = std::move(nm);
    if (accept_token(TokenKind::Colon)) {
      X_TRY(init, parse_expression());
      s->init = std::move(init);
    }
    return StmtPtr(std::move(s));
  }

  // Reads everything from the parameter list on. Functions, typed methods and untyped methods meet
  // here; the caller has consumed the name and worked out the results.
  XResult<std::shared_ptr<FunctionDecl>> parse_function_rest(Text nm, std::vector<TypeSpec> results,
                                                             std::uint32_t line) {
    X_CHECK(expect_token(TokenKind::LeftParen, "`(`"));
    const Token& opener = prev();
    auto decl = std::make_shared<FunctionDecl>();
    decl->name = std::move(nm);
    decl->results = std::move(results);
    decl->line = line;
    if (!check_token(TokenKind::RightParen)) {
      do {
        Param p;
        // A name directly before `,` or `)` is an untyped parameter. In `(Enemy Target, Count)`
        // the first has the type Enemy, and `Count` gets the type Any. Without this look ahead
        // `Count` would be taken for a type that lacks its name.
        if (cur().is(TokenKind::Identifier) &&
            (at(1).is(TokenKind::RightParen) || at(1).is(TokenKind::Comma))) {
          p.type = TypeSpec::of(TypeKind::Any);
          p.name = name(next_token().text);
        } else {
          X_TRY(type, parse_type());
          X_TRY(pn, expect_name("a parameter name"));
          p.type = std::move(type);
          p.name = std::move(pn);
        }
        decl->params.push_back(std::move(p));
      } while (accept_token(TokenKind::Comma));
    }
    X_CHECK(expect_closer(TokenKind::RightParen, "`)` to close the parameter list", opener));
    X_TRY(body, parse_block());
    decl->body = std::move(body);
    return decl;
  }

  XResult<Block> parse_block() {
    X_CHECK(expect_token(TokenKind::LeftBracket, "`[` to open a block"));
    const Token& opener = prev();
    // Lives until the method returns, so the statements inside, and the blocks they open, are
    // counted on top of this one.
    Nest nest(block_depth_);
    if (block_depth_ > max_nesting)
      return fail_at(prev(), fmt::format("blocks nested too deeply (more than {} levels)", max_nesting));
    Block block;
    while (!accept_token(TokenKind::RightBracket)) {
      // Checked before each statement, because otherwise the end of the file would be reported as
      // a missing expression, with no word about the bracket left open.
      if (check_token(TokenKind::EndOfFile)) return fail_at(cur(), "unclosed block: expected `]`" + not_closed(opener));
      X_TRY(s, parse_statement(false));
      block.push_back(std::move(s));
    }
    return block;
  }

  // Reads a class from behind its name: an optional RIDE with the parent, then fields and methods
  // up to the closing bracket. The parent is kept as a name only, so it need not have been
  // declared earlier in the file.
  XResult<std::shared_ptr<ClassDecl>> parse_class_body(Text nm, std::uint32_t line) {
    auto decl = std::make_shared<ClassDecl>();
    decl->name = std::move(nm);
    decl->line = line;
    if (accept_keyword(Keyword::Ride)) {
      X_TRY(parent, expect_name("a parent class after RIDE"));
      decl->parent = std::move(parent);
    }
    X_CHECK(expect_token(TokenKind::LeftBracket, "`[` to open the class body"));
    const Token& opener = prev();
    for (;;) {
      if (check_token(TokenKind::EndOfFile))
        return fail_at(cur(), fmt::format("unclosed class `{}`: expected `]`{}", decl->name.str(), not_closed(opener)));
      if (accept_token(TokenKind::RightBracket)) break;
      // Kept for its line: the marker or CREATE may be consumed before the member is known, yet
      // messages and the method's line should refer to where the member starts.
      const Token& member_first = cur();
      FieldMarker marker = FieldMarker::None;
      if (accept_keyword(Keyword::Public))
        marker = FieldMarker::Public;
      else if (accept_keyword(Keyword::Edit))
        marker = FieldMarker::Edit;

      // CREATE without a type in front is a method with no declared results. A typed method such
      // as `VOID CREATE Update()` takes the other path, through parse_declaration.
      if (accept_keyword(Keyword::Create)) {
        if (marker != FieldMarker::None)
          return fail_at(cur(), fmt::format("{0} goes in front of a field (`{0} FLOAT Speed: 5.0`), not a method",
                                            marker_word(marker)));
        X_TRY(mn, expect_name("a method name"));
        X_TRY(method, parse_function_rest(std::move(mn), {}, member_first.line));
        decl->methods.push_back(std::move(method));
        continue;
      }
      bool declaration = looks_like_declaration();
      if (marker != FieldMarker::None && !declaration)
        return fail_at(cur(), fmt::format("expected a field after {0}, like `{0} FLOAT Speed: 5.0`", marker_word(marker)));
      if (!declaration)
        return fail_at(cur(), fmt::format("class bodies hold fields (`FLOAT Speed: 1.0`) and methods "
                                          "(`VOID CREATE Update()[ ]`), found {}",
                                          found(cur())));
      X_TRY(member, parse_declaration());
      // parse_declaration returns a statement, of which only the contents are wanted. A method
      // gives up its decl and a field its type, name and start value; the statement node itself
      // goes away at the end of the pass.
      if (member->kind == StmtKind::Function) {
        if (marker != FieldMarker::None)
          return fail_line(member_first, fmt::format("{} goes in front of a field, not a method", marker_word(marker)));
        decl->methods.push_back(std::move(member->as<ast::Function>().decl));
        continue;
      }
      auto& var = member->as<ast::Var>();
      // This can be tested only now, when the type has been read; a VOID field has already been
      // refused by parse_declaration.
      if (marker == FieldMarker::Edit && !editable_type(var.type))
        return fail_line(member_first,
                         fmt::format("EDIT fields must be STRING, INTEGER, FLOAT, BOOL or VECTOR; `{}` is {} "
                                     "(use PUBLIC to show it read-only)",
                                     var.name.str(), type_spec_name(var.type)));
      FieldDecl field;
      field.type = std::move(var.type);
      field.init = std::move(var.init);
      field.name = std::move(var.name);
      field.line = var.line;
      field.marker = marker;
      decl->fields.push_back(std::move(field));
    }
    return decl;
  }

  // ---- statements ----

  XResult<ExprList> parse_expression_list() {
    ExprList list;
    do {
      X_TRY(e, parse_expression());
      list.push_back(std::move(e));
    } while (accept_token(TokenKind::Comma));
    return list;
  }

  // A statement that fails after starting with a statement keyword in the wrong case
  // (`if(Score > 0)[`, read as a call of `if`) says so, whatever failed further on.
  XResult<StmtPtr> parse_statement(bool top_level) {
    const Token& first = cur();
    auto s = parse_statement_body(top_level);
    // `if(Score > 0)[` parses as a call of `if` followed by an index, so the failure comes
    // somewhere inside the bracket with a message about something else. The first token of the
    // statement still shows the likely cause.
    if (!s && !hinted_ && first.is(TokenKind::Identifier)) {
      auto k = miscased_keyword(first.text);
      if (k && starts_statements(*k)) {
        // The same error passes through the parse_statement of each enclosing block; the flag
        // keeps those from adding a hint of their own.
        hinted_ = true;
        // The line is named only if the error lies on a different one from the keyword.
        s.error().message += keyword_case_hint(first.text, first.line == s.error().line ? 0 : first.line);
      }
    }
    return s;
  }

  // Tries the statement keywords first, then a declaration, and last an expression, which may turn
  // out to be the target of an assignment. A keyword that leaves the switch, such as THIS or a
  // type name, goes on to those later steps.
  XResult<StmtPtr> parse_statement_body(bool top_level) {
    const Token& first = cur();
    std::uint32_t line = first.line;
    if (first.is(TokenKind::Keyword)) {
      switch (first.keyword) {
        case Keyword::Create: {
          advance();
          X_TRY(nm, expect_name("a class or function name after CREATE"));
          // `(` after the name makes it a function; anything else is taken as a class body.
          if (check_token(TokenKind::LeftParen)) {
            X_TRY(decl, parse_function_rest(std::move(nm), {}, line));
            auto s = stmt_at<ast::Function>(line);
            s->decl = std::move(decl);
            return StmtPtr(std::move(s));
          }
          X_TRY(decl, parse_class_body(std::move(nm), line));
          auto s = stmt_at<ast::Class>(line);
          s->decl = std::move(decl);
          return StmtPtr(std::move(s));
        }
        case Keyword::New: {
          // Tells the statement `NEW Boss Enemy(3)`, with an instance name and a class name, from
          // the expression `NEW Enemy(3)`, whose third token is `(`. The expression form leaves
          // the switch and is read by parse_primary.
          if (!at(2).is(TokenKind::Identifier)) break;
          advance();
          auto s = stmt_at<ast::NewInstance>(line);
          X_TRY(instance, expect_name("an instance name"));
          X_TRY(cls, expect_name("a class name"));
          s->name = std::move(instance);
          s->class_name = std::move(cls);
          if (check_token(TokenKind::LeftParen)) {
            X_TRY(args, parse_call_args());
            s->args = std::move(args);
          }
          return StmtPtr(std::move(s));
        }
        case Keyword::Take:
        // TAKE and BRING give the same node. A bare name is a module and a quoted text is a file
        // path; the kind of token alone decides.
        case Keyword::Bring: {
          advance();
          auto s = stmt_at<ast::Take>(line);
          do {
            const Token& item = cur();
            if (item.is(TokenKind::Identifier))
              s->items.push_back(TakeItem{TakeKind::ModuleName, name(item.text)});
            else if (item.is(TokenKind::Text))
              s->items.push_back(TakeItem{TakeKind::FilePath, Text(item.text)});
            else
              return fail_at(item, fmt::format("TAKE expects a module name or a \"file.x\" path, found {}",
                                               found(item)));
            advance();
          } while (accept_token(TokenKind::Comma));
          // top_level is true just for statements read directly by program(), not for those in
          // blocks. The test comes after the list, so a malformed item is reported first.
          if (!top_level) return fail_line(first, "TAKE is only allowed at the top of a file");
          return StmtPtr(std::move(s));
        }
        case Keyword::Call: {
          advance();
          X_TRY(e, parse_expression());
          // The keyword leaves no trace in the tree: `CALL Jump()` gives the same ExprStmt as
          // `Jump()`. It only adds this check, which refuses `CALL Jump() + 1` because its
          // outermost node is a BinaryExpr.
          if (e->kind != ExprKind::Call) return x_fail("CALL expects a call, e.g. CALL Jump()", e->line, e->column);
          auto s = stmt_at<ast::ExprStmt>(line);
          s->expr = std::move(e);
          return StmtPtr(std::move(s));
        }
        case Keyword::Public:
        case Keyword::Edit:
          return fail_line(first, fmt::format("{} only works on class fields, inside `CREATE Name[ ... ]`",
                                              keyword_text(first.keyword)));
        case Keyword::Give: {
          advance();
          auto s = stmt_at<ast::Give>(line);
          // Values must start on the line of GIVE itself. Otherwise a bare GIVE would swallow the
          // statement on the next line as its value.
          if (cur().line == first.line && !check_token(TokenKind::RightBracket) &&
              !check_token(TokenKind::EndOfFile)) {
            X_TRY(values, parse_expression_list());
            s->values = std::move(values);
          }
          return StmtPtr(std::move(s));
        }
        case Keyword::If: {
          advance();
          auto s = stmt_at<ast::If>(line);
          // Each pass reads one condition with its block, and ELSE IF goes round again. The
          // branches thus form a flat list in source order, and a long chain adds nothing to the
          // nesting depth.
          for (;;) {
            X_CHECK(expect_token(TokenKind::LeftParen, "`(` after IF"));
            const Token& opener = prev();
            X_TRY(cond, parse_expression());
            X_CHECK(expect_closer(TokenKind::RightParen, "`)`", opener));
            X_TRY(body, parse_block());
            s->branches.push_back(ast::IfBranch{std::move(cond), std::move(body)});
            if (!accept_keyword(Keyword::Else)) break;
            if (accept_keyword(Keyword::If)) continue;
            X_TRY(else_body, parse_block());
            s->else_body = std::move(else_body);
            break;
          }
          return StmtPtr(std::move(s));
        }
        case Keyword::Loop: {
          advance();
          auto s = stmt_at<ast::Loop>(line);
          X_CHECK(expect_token(TokenKind::LeftParen, "`(` after LOOP"));
          const Token& opener = prev();
          X_TRY(cond, parse_expression());
          X_CHECK(expect_closer(TokenKind::RightParen, "`)`", opener));
          X_TRY(body, parse_block());
          s->cond = std::move(cond);
          s->body = std::move(body);
          return StmtPtr(std::move(s));
        }
        case Keyword::Grab: {
          advance();
          auto s = stmt_at<ast::Grab>(line);
          X_TRY(var, expect_name("a loop variable name after GRAB"));
          if (!accept_keyword(Keyword::In))
            return fail_at(cur(), "expected IN, as in `GRAB Item IN Items[ ... ]`" + case_hint(cur()));
          // Reads the source with indexing off, so that the bracket in `GRAB Item IN Items[ ... ]`
          // opens the body. Inside parentheses indexing is on again: `GRAB Item IN (Lists[0])[ ...
          // ]` walks an element of `Lists`.
          X_TRY(source, parse_infix(0, false));
          X_TRY(body, parse_block());
          s->var = std::move(var);
          s->source = std::move(source);
          s->body = std::move(body);
          return StmtPtr(std::move(s));
        }
        case Keyword::Exit: advance(); return StmtPtr(stmt_at<ast::Exit>(line));
        case Keyword::Skip: advance(); return StmtPtr(stmt_at<ast::Skip>(line));
        case Keyword::Display: {
          advance();
          // DISPLAY takes square or round brackets; the closer has to match the one that opened
          // it. An empty pair is allowed and leaves `values` empty.
          TokenKind closer;
          if (accept_token(TokenKind::LeftBracket))
            closer = TokenKind::RightBracket;
          else if (accept_token(TokenKind::LeftParen))
            closer = TokenKind::RightParen;
          else
            return fail_at(cur(), "expected `[` after DISPLAY, as in DISPLAY[\"Hello\"]");
          const Token& opener = prev();
          auto s = stmt_at<ast::Display>(line);
          if (!check_token(closer)) {
            X_TRY(values, parse_expression_list());
            s->values = std::move(values);
          }
          X_CHECK(expect_closer(closer, "closing bracket for DISPLAY", opener));
          return StmtPtr(std::move(s));
        }
        case Keyword::Wait: {
          advance();
          auto s = stmt_at<ast::Wait>(line);
          X_TRY(seconds, parse_expression());
          s->seconds = std::move(seconds);
          return StmtPtr(std::move(s));
        }
        default: break;
      }
    }

    // Has to come before the expression: for `Enemy Boss: X` the expression parser would stop
    // after `Enemy` and leave the rest as a separate statement.
    if (looks_like_declaration()) return parse_declaration();
    X_TRY(e, parse_expression());
    if (accept_token(TokenKind::Colon)) {
      // The target is read as an ordinary expression, since only the `:` behind it shows that this
      // is an assignment. The check then refuses targets that cannot be stored to, such as
      // `Jump(): 1`.
      if (e->kind != ExprKind::NameRef && e->kind != ExprKind::Member && e->kind != ExprKind::Subscript)
        return x_fail("can only assign to a name, a field or an index", e->line, e->column);
      X_TRY(value, parse_expression());
      auto s = stmt_at<ast::Assign>(line);
      s->target = std::move(e);
      s->value = std::move(value);
      return StmtPtr(std::move(s));
    }
    auto s = stmt_at<ast::ExprStmt>(line);
    s->expr = std::move(e);
    return StmtPtr(std::move(s));
  }

  // ---- expressions ----
  // Only real nesting (parentheses, brackets, unary operators, arguments)
  // counts against the limit: operator and postfix chains are read in a loop
  // and build left-deep trees, which every later pass walks without recursing
  // along the chain.

  XResult<ExprPtr> parse_expression() { return parse_infix(0, true); }

  // Precedence climbing: takes operators that bind tighter than `minimum` and leaves the others to
  // the caller. In `1 + 2 * 3` the call for the right side of `+` has minimum 5, so it takes the
  // `*` (6) and returns 2 * 3 as one operand. `index` is passed on to every operand, which keeps
  // indexing off along the whole source of a GRAB.
  XResult<ExprPtr> parse_infix(int minimum, bool index) {
    X_TRY(left, parse_unary(index));
    for (;;) {
      const Token& op_token = cur();
      auto op = infix_of(op_token);
      if (!op) break;
      // A minus at the start of a line does not continue the expression before it but begins a new
      // one with a negation. The other operators may stand at the start of a line and still
      // continue.
      if (op->op == BinaryOp::Subtract && (minimum >= 5 || op_token.line != prev().line)) break;
      // Equal precedence stops as well, which makes chains group to the left: for `8 - 2 - 1` the
      // inner call returns just 2, and the result is (8 - 2) - 1.
      if (op->precedence <= minimum) break;
      advance();
      // This recursion is not counted by Nest but is bounded all the same: the minimum rises with
      // each step, and there are only six levels.
      X_TRY(right, parse_infix(op->precedence, index));
      auto node = expr_at<ast::BinaryExpr>(op_token);
      node->left = std::move(left);
      node->right = std::move(right);
      node->op = op->op;
      left = std::move(node);
    }
    return left;
  }

  // Prefix operators bind tighter than any infix operator and looser than calls, members and
  // indexes: `NOT A == B` is (NOT A) == B, and `-A.B` negates the member. As the minus is an
  // operator here, `-2` is a negation of the literal 2.
  XResult<ExprPtr> parse_unary(bool index) {
    const Token& t = cur();
    // Held while the operand is read, including anything in parentheses, brackets or arguments
    // below it. Nested expressions all come through here, so this one place counts them.
    Nest nest(expr_depth_);
    X_CHECK(check_expr_depth(t));
    bool negate = t.is(TokenKind::Minus);
    bool is_not = t.is(TokenKind::Bang) || t.is(Keyword::Not);
    bool exist = t.is(Keyword::Exist);
    if (!negate && !is_not && !exist) return parse_postfix(index);
    advance();
    X_TRY(operand, parse_unary(index));
    if (exist) {
      auto node = expr_at<ast::Exist>(t);
      node->operand = std::move(operand);
      return ExprPtr(std::move(node));
    }
    auto node = expr_at<ast::UnaryExpr>(t);
    node->operand = std::move(operand);
    node->op = negate ? UnaryOp::Negate : UnaryOp::Not;
    return ExprPtr(std::move(node));
  }

  // `(` args `)`.
  XResult<ExprList> parse_call_args() {
    X_CHECK(expect_token(TokenKind::LeftParen, "`(`"));
    const Token& opener = prev();
    ExprList args;
    // An empty pair of parentheses gives an empty list. After a comma another argument must
    // follow.
    if (!check_token(TokenKind::RightParen)) {
      do {
        X_TRY(e, parse_expression());
        args.push_back(std::move(e));
      } while (accept_token(TokenKind::Comma));
    }
    X_CHECK(expect_closer(TokenKind::RightParen, "`)` to close the argument list", opener));
    return args;
  }

  // Consumes its first token before knowing whether it fits. That needs no undoing, because a
  // failure ends the whole parse.
  XResult<ExprPtr> parse_primary() {
    const Token& t = next_token();
    switch (t.kind) {
      case TokenKind::Identifier: {
        auto e = expr_at<ast::NameRef>(t);
        e->name = name(t.text);
        return ExprPtr(std::move(e));
      }
      case TokenKind::IntegerNumber: {
        auto e = expr_at<ast::IntegerLiteral>(t);
        e->value = t.integer;
        return ExprPtr(std::move(e));
      }
      case TokenKind::FloatNumber: {
        auto e = expr_at<ast::FloatLiteral>(t);
        e->value = t.number;
        return ExprPtr(std::move(e));
      }
      case TokenKind::Text: {
        auto e = expr_at<ast::TextLiteral>(t);
        // Literal texts do not go through the pool of names.
        e->text = Text(t.text);
        return ExprPtr(std::move(e));
      }
      case TokenKind::LeftBracket: {
        auto e = expr_at<ast::ListLiteral>(t);
        // Testing for the closer before each item allows both an empty list and a comma after the
        // last item, as in `[1, 2,]`. Objects below work the same way.
        while (!check_token(TokenKind::RightBracket)) {
          X_TRY(item, parse_expression());
          e->items.push_back(std::move(item));
          if (!accept_token(TokenKind::Comma)) break;
        }
        X_CHECK(expect_closer(TokenKind::RightBracket, "`]` to close the list", t));
        return ExprPtr(std::move(e));
      }
      case TokenKind::LeftBrace: {
        auto e = expr_at<ast::ObjectLiteral>(t);
        while (!check_token(TokenKind::RightBrace)) {
          const Token& key = next_token();
          if (!key.is(TokenKind::Identifier) && !key.is(TokenKind::Text))
            return fail_at(cur(), fmt::format("expected an object key, found {}", found(key)));
          // A bare key and a quoted one yield the same text, so `{Speed: 1}` and `{"Speed": 1}`
          // have equal keys. Keywords are refused as bare keys but can be quoted.
          Text key_text = key.is(TokenKind::Identifier) ? name(key.text) : Text(key.text);
          X_CHECK(expect_token(TokenKind::Colon, "`:` after the object key"));
          X_TRY(value, parse_expression());
          e->entries.push_back(ast::ObjectEntry{std::move(key_text), std::move(value)});
          if (!accept_token(TokenKind::Comma)) break;
        }
        X_CHECK(expect_closer(TokenKind::RightBrace, "`}` to close the object", t));
        return ExprPtr(std::move(e));
      }
      case TokenKind::LeftParen: {
        // Parentheses make no node of their own; the grouping shows only in the shape of the tree.
        // parse_expression also switches indexing back on for what is inside.
        X_TRY(inner, parse_expression());
        X_CHECK(expect_closer(TokenKind::RightParen, "`)`", t));
        return inner;
      }
      case TokenKind::Keyword: break;
      default: return fail_at(t, fmt::format("expected an expression, found {}", found(t)));
    }

    switch (t.keyword) {
      case Keyword::True:
      case Keyword::False: {
        auto e = expr_at<ast::BoolLiteral>(t);
        e->value = t.keyword == Keyword::True;
        return ExprPtr(std::move(e));
      }
      case Keyword::Null: return ExprPtr(expr_at<ast::NullLiteral>(t));
      case Keyword::This: return ExprPtr(expr_at<ast::This>(t));
      case Keyword::New: {
        auto e = expr_at<ast::New>(t);
        X_TRY(cls, expect_name("a class name after NEW"));
        e->class_name = std::move(cls);
        // The arguments are optional: `NEW Enemy` and `NEW Enemy()` both end up with an empty
        // list.
        if (check_token(TokenKind::LeftParen)) {
          X_TRY(args, parse_call_args());
          e->args = std::move(args);
        }
        return ExprPtr(std::move(e));
      }
      case Keyword::Invoke:
      case Keyword::Instantiate: {
        if (!check_token(TokenKind::LeftParen))
          return fail_at(cur(), fmt::format("{0} needs what to spawn in parentheses, e.g. {0}(\"Sphere\")",
                                            keyword_text(t.keyword)));
        auto e = expr_at<ast::Spawn>(t);
        // Both keywords share the Spawn node, and this flag is what tells them apart later.
        e->invoke = t.keyword == Keyword::Invoke;
        X_TRY(args, parse_call_args());
        e->args = std::move(args);
        return ExprPtr(std::move(e));
      }
      default:
        // A type keyword followed by `(` is a conversion, like `INTEGER("5")`. The number of
        // arguments is not checked here. Without the parenthesis the keyword cannot begin an
        // expression.
        if (is_type_keyword(t.keyword) && check_token(TokenKind::LeftParen)) {
          auto e = expr_at<ast::Convert>(t);
          e->type = TypeSpec::of(type_of_keyword(t.keyword));
          X_TRY(args, parse_call_args());
          e->args = std::move(args);
          return ExprPtr(std::move(e));
        }
        return fail_at(t, fmt::format("expected an expression, found {}", found(t)));
    }
  }

  // Each pass wraps what has been read so far in one more node, so `A.B(1)[2]` becomes an index of
  // a call of a member of `A`. Arguments and indexes go through parse_expression and may use
  // brackets freely, even when `index` is false for this chain.
  XResult<ExprPtr> parse_postfix(bool index) {
    X_TRY(e, parse_primary());
    for (;;) {
      const Token& t = cur();
      // A `(` or `[` at the start of a line belongs to a new statement, not to the value above it.
      // The point is not tied to the line, so a chain of members may go on over several lines.
      bool same_line = t.line == prev().line;
      if (t.is(TokenKind::LeftParen) && same_line) {
        auto call = expr_at<ast::Call>(t);
        X_TRY(args, parse_call_args());
        call->callee = std::move(e);
        call->args = std::move(args);
        e = std::move(call);
      } else if (t.is(TokenKind::LeftBracket) && same_line && index) {
        advance();
        auto sub = expr_at<ast::Subscript>(t);
        X_TRY(i, parse_expression());
        X_CHECK(expect_closer(TokenKind::RightBracket, "`]` to close the index", t));
        sub->target = std::move(e);
        sub->index = std::move(i);
        e = std::move(sub);
      } else if (t.is(TokenKind::Dot)) {
        advance();
        // After the point a keyword is an ordinary member name: `Item.INDEX` asks for the member
        // `INDEX`. The token has no text of its own, so the name comes from keyword_text.
        const Token& m = cur();
        Text member_name;
        if (m.is(TokenKind::Identifier))
          member_name = name(m.text);
        else if (m.is(TokenKind::Keyword))
          member_name = name(std::string(keyword_text(m.keyword)));
        else
          return fail_at(m, fmt::format("expected a member name after `.`, found {}", found(m)));
        advance();
        auto mem = expr_at<ast::Member>(t);
        mem->target = std::move(e);
        mem->name = std::move(member_name);
        e = std::move(mem);
      } else {
        break;
      }
    }
    return e;
  }

  std::vector<Token> t_;
  std::size_t pos_ = 0;
  Program prog_;
  std::unordered_map<std::string, Text> names_;
  std::uint32_t expr_depth_ = 0;
  // Kept apart from expr_depth_, so each kind of nesting has the full limit to itself.
  std::uint32_t block_depth_ = 0;
  bool hinted_ = false;  // the keyword-case hint is given once
};

}  // namespace

// The whole text is tokenized before parsing starts, so a bad character near the end is reported
// ahead of a syntax error further up. An empty source is valid and gives a program without
// statements.
XResult<Program> parse_program(std::string_view source) {
  X_TRY(tokens, tokenize(source));
  return Parser(std::move(tokens)).program();
}

}  // namespace zub::x
