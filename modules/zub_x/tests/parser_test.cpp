/*
 * Renders parsed programs as one-line text and compares it with expected text, then checks source
 * positions, name sharing, error messages and the nesting limit. The overloads of show call each
 * other down the tree: a block shows its statements, and statements show their expressions and
 * inner blocks. Grouping appears in the text as nested parentheses, so one string comparison
 * covers precedence, associativity and the point where a statement ends. The tests of positions,
 * errors and nesting call parse_program directly, because they need the error object or the node
 * columns that the text leaves out.
 */
#include "zub/x/parser.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace zub::x {
namespace {

// A one-line picture of a tree, so each case is one row of text.
std::string show(const Expr& e);
// Declared early because show_function and the statement overload call it before its definition,
// while its own body calls the statement overload.
std::string show(const Block& b);

// An empty list gives empty text, so a call without arguments still shows its separator, as in
// `Call(f; )`.
std::string show_list(const ExprList& list) {
  std::string out;
  for (const auto& e : list) out += (out.empty() ? "" : ", ") + show(*e);
  return out;
}

// show indexes this table with int(b.op), so the names must stand in the order of the BinaryOp
// enumerators. An operator inserted in the middle of the enum needs its name at the same position
// here, or the later operators show under wrong names.
constexpr std::string_view binary_names[] = {"Add",  "Subtract", "Multiply",  "Divide",       "Modulo",
                                             "Equal", "NotEqual", "Less",     "Greater",      "LessEqual",
                                             "GreaterEqual", "And", "Or"};

// Builds the text from the inside out: each case shows its children first and wraps them in the
// name of the node. Parentheses in the source have no node of their own, so `(1 + 2) * 3` shows as
// Multiply(Add(1, 2), 3).
std::string show(const Expr& e) {
  using namespace ast;
  switch (e.kind) {
    case ExprKind::IntegerLiteral: return fmt::format("{}", e.as<IntegerLiteral>().value);
    // The trailing f keeps floats apart from integers, since fmt prints 2.0 as plain 2: the
    // literal `2.0` shows as 2f and `2` as 2.
    case ExprKind::FloatLiteral: return fmt::format("{}f", e.as<FloatLiteral>().value);
    case ExprKind::TextLiteral: return fmt::format("\"{}\"", e.as<TextLiteral>().text.str());
    case ExprKind::BoolLiteral: return e.as<BoolLiteral>().value ? "TRUE" : "FALSE";
    case ExprKind::NullLiteral: return "NULL";
    case ExprKind::This: return "THIS";
    case ExprKind::NameRef: return e.as<NameRef>().name.str();
    case ExprKind::ListLiteral: return "[" + show_list(e.as<ListLiteral>().items) + "]";
    case ExprKind::ObjectLiteral: {
      std::string out;
      // Keys are shown bare, so a quoted key and a plain one look alike: `"a key": 2` becomes a
      // key: 2. Entries keep the order of the tree and repeated keys are not merged, which lets a
      // row check that `{a: 1, a: 2}` keeps both.
      for (const auto& entry : e.as<ObjectLiteral>().entries)
        out += (out.empty() ? "" : ", ") + entry.key.str() + ": " + show(*entry.value);
      return "{" + out + "}";
    }
    case ExprKind::UnaryExpr: {
      const auto& u = e.as<UnaryExpr>();
      return fmt::format("{}({})", u.op == UnaryOp::Negate ? "Negate" : "Not", show(*u.operand));
    }
    case ExprKind::BinaryExpr: {
      const auto& b = e.as<BinaryExpr>();
      return fmt::format("{}({}, {})", binary_names[int(b.op)], show(*b.left), show(*b.right));
    }
    case ExprKind::Call: {
      const auto& c = e.as<Call>();
      // The semicolon parts the callee from the arguments, so a callee that is itself a chain
      // stays readable: `a.b.c()` shows as Call(a.b.c; ).
      return fmt::format("Call({}; {})", show(*c.callee), show_list(c.args));
    }
    case ExprKind::Member: {
      const auto& m = e.as<Member>();
      // Members and subscripts are shown as they are written, without a wrapping name. What
      // applies to the whole chain still shows, because the prefix operator wraps it: `-a.b` gives
      // Negate(a.b), not Negate(a).b.
      return fmt::format("{}.{}", show(*m.target), m.name.str());
    }
    case ExprKind::Subscript: {
      const auto& s = e.as<Subscript>();
      return fmt::format("{}[{}]", show(*s.target), show(*s.index));
    }
    case ExprKind::New: {
      const auto& n = e.as<New>();
      return fmt::format("New({}; {})", n.class_name.str(), show_list(n.args));
    }
    case ExprKind::Convert: {
      const auto& c = e.as<Convert>();
      return fmt::format("Convert({}; {})", type_spec_name(c.type), show_list(c.args));
    }
    case ExprKind::Spawn: {
      const auto& s = e.as<Spawn>();
      // INVOKE and INSTANTIATE share one node kind and differ only in this flag, so the text has
      // to name which one was parsed.
      return fmt::format("{}({})", s.invoke ? "Invoke" : "Instantiate", show_list(s.args));
    }
    case ExprKind::Exist: return fmt::format("Exist({})", show(*e.as<Exist>().operand));
  }
  // Reached only for a kind that has no case above; a new ExprKind then shows as a question mark
  // and fails the comparison.
  return "?";
}

// No results give empty text, so a function declared with VOID and one declared without a type
// both show `-> []`.
std::string show_types(const std::vector<TypeSpec>& types) {
  std::string out;
  for (const auto& t : types) out += (out.empty() ? "" : ",") + type_spec_name(t);
  return out;
}

std::string show_function(const FunctionDecl& f) {
  std::string params;
  // A parameter written without a type is shown with the type the parser gave it: `a` in `Add(a,
  // FLOAT b)` appears as ANY a.
  for (const auto& p : f.params) params += (params.empty() ? "" : ", ") + type_spec_name(p.type) + " " + p.name.str();
  return fmt::format("Function {}({}) -> [{}] @{} {}", f.name.str(), params, show_types(f.results), f.line,
                     show(f.body));
}

// Gives one statement as text that starts with its kind, in most cases the node's own name. The
// prefix matters for bare expressions: `Expr x` cannot be mistaken for a declaration or an
// assignment of x.
std::string show(const Stmt& s) {
  using namespace ast;
  switch (s.kind) {
    case StmtKind::Take: {
      std::string out;
      for (const auto& item : s.as<Take>().items)
        out += (out.empty() ? "" : ", ") + (item.is_path() ? "\"" + item.text.str() + "\"" : item.text.str());
      return "Take(" + out + ")";
    }
    case StmtKind::Class: {
      const ClassDecl& c = *s.as<Class>().decl;
      std::string out = "Class " + c.name.str();
      if (c.parent) out += " RIDE " + c.parent->str();
      // The opening brace has no space after it because each field and method brings its own
      // leading space. An empty class therefore ends up as `{ }`.
      out += fmt::format(" @{} {{", c.line);
      for (const auto& f : c.fields) {
        // Indexed by the value of the field's marker, so the entries must follow the order of that
        // enum: no marker, PUBLIC, EDIT.
        constexpr std::string_view markers[] = {"", "PUBLIC ", "EDIT "};
        out += fmt::format(" {}{} {}", markers[int(f.marker)], type_spec_name(f.type), f.name.str());
        if (f.init) out += ": " + show(*f.init);
        out += fmt::format(" @{};", f.line);
      }
      // Fields and methods are held in separate lists, so the methods come after all the fields
      // here, whatever their order in the source. The line after each @ is what still tells where
      // a member stood.
      for (const auto& m : c.methods) out += " " + show_function(*m) + ";";
      return out + " }";
    }
    case StmtKind::Function: return show_function(*s.as<Function>().decl);
    case StmtKind::Var: {
      const auto& v = s.as<Var>();
      // A missing initial value is a null pointer and must be tested before it is shown; `FLOAT
      // Speed` then ends after the name.
      return fmt::format("Var {} {}{}", type_spec_name(v.type), v.name.str(), v.init ? ": " + show(*v.init) : "");
    }
    case StmtKind::Assign: {
      const auto& a = s.as<Assign>();
      return fmt::format("Assign {}: {}", show(*a.target), show(*a.value));
    }
    case StmtKind::If: {
      const auto& i = s.as<If>();
      std::string out = "If";
      // `ELSE IF` adds another entry to branches instead of nesting a second If, so `IF (a)[ ]
      // ELSE IF (b)[ x ]` shows as one If with two conditions.
      for (const auto& b : i.branches) out += fmt::format(" ({}) {}", show(*b.cond), show(b.body));
      // An absent ELSE and an empty one are different trees: the first adds nothing, the second
      // adds `Else []`.
      if (i.else_body) out += " Else " + show(*i.else_body);
      return out;
    }
    case StmtKind::Loop: {
      const auto& l = s.as<Loop>();
      return fmt::format("Loop ({}) {}", show(*l.cond), show(l.body));
    }
    case StmtKind::Grab: {
      const auto& g = s.as<Grab>();
      return fmt::format("Grab {} IN {} {}", g.var.str(), show(*g.source), show(g.body));
    }
    case StmtKind::Give: return "Give(" + show_list(s.as<Give>().values) + ")";
    case StmtKind::Exit: return "Exit";
    case StmtKind::Skip: return "Skip";
    case StmtKind::Display: return "Display(" + show_list(s.as<Display>().values) + ")";
    case StmtKind::Wait: return "Wait(" + show(*s.as<Wait>().seconds) + ")";
    case StmtKind::NewInstance: {
      const auto& n = s.as<NewInstance>();
      // `NEW e Enemy(1)` names a variable and is a statement of its own, while `NEW Enemy(1)` is
      // an expression and shows as `Expr New(Enemy; 1)`.
      return fmt::format("NewInstance {} {}({})", n.name.str(), n.class_name.str(), show_list(n.args));
    }
    case StmtKind::ExprStmt: return "Expr " + show(*s.as<ExprStmt>().expr);
  }
  return "?";
}

// Statements inside a block are joined with a semicolon, whereas parse_picture joins top-level
// ones with `||`. A row can thus tell a statement that stayed in the block from one that ended up
// after it.
std::string show(const Block& b) {
  std::string out;
  for (const auto& s : b) out += (out.empty() ? "" : "; ") + show(*s);
  return "[" + out + "]";
}

std::string parse_picture(std::string_view source) {
  auto program = parse_program(source);
  // A failed parse becomes text as well, so an unexpected error shows up as an ordinary mismatch
  // with its message, and the remaining rows still run.
  if (!program) return "error: " + program.error().message;
  std::string out;
  for (const auto& s : program->statements) out += (out.empty() ? "" : " || ") + show(*s);
  return out;
}

// Many rows settle where a statement ends. `x -` followed by 1 on the next line is one
// subtraction, but x followed by `- 1` on the next line is two statements. An opening parenthesis
// or bracket on a new line likewise starts a new statement, while a leading dot continues the
// chain.
TEST(Parser, Trees) {
  struct Row {
    std::string_view source;
    std::string_view expected;
  };
  // Some rows depend on details that are easy to tidy away. `Player P` is a declaration with its
  // final newline and two expressions without it. The source of GRAB ends at the first `[` outside
  // parentheses, so `GRAB Item IN Lists[0][ x ]` takes `[0]` as the body, and the next row needs
  // parentheses to loop over Lists[0].
  const Row rows[] = {
      {"", ""},
      {"# only a comment\n\n  ", ""},
      {"1 + 2 * 3", "Expr Add(1, Multiply(2, 3))"},
      {"10 - 4 - 3", "Expr Subtract(Subtract(10, 4), 3)"},
      {"(1 + 2) * 3", "Expr Multiply(Add(1, 2), 3)"},
      {"a OR b AND c", "Expr Or(a, And(b, c))"},
      {"a || b && c", "Expr Or(a, And(b, c))"},
      {"NOT a == b", "Expr Equal(Not(a), b)"},
      {"!a\nNOT a", "Expr Not(a) || Expr Not(a)"},
      {"a < b < c", "Expr Less(Less(a, b), c)"},
      {"-a.b", "Expr Negate(a.b)"},
      {"NOT a.Ready()", "Expr Not(Call(a.Ready; ))"},
      {"-NOT x\nEXIST EXIST x", "Expr Negate(Not(x)) || Expr Exist(Exist(x))"},
      {"x\n- 1", "Expr x || Expr Negate(1)"},
      {"x -\n1", "Expr Subtract(x, 1)"},
      {"a * -b", "Expr Multiply(a, Negate(b))"},
      {"f (1)", "Expr Call(f; 1)"},
      {"f\n(1)", "Expr f || Expr 1"},
      {"a\n.b\n.c()", "Expr Call(a.b.c; )"},
      {"a[1][2]\nb\n[3]", "Expr a[1][2] || Expr b || Expr [3]"},
      {"obj.NEW\nobj.STRING", "Expr obj.NEW || Expr obj.STRING"},
      {"[1, 2, ]\n[]", "Expr [1, 2] || Expr []"},
      {"{name: 1, \"a key\": 2, }", "Expr {name: 1, a key: 2}"},
      {"{a: 1, a: 2}", "Expr {a: 1, a: 2}"},
      {"STRING(5)\nVOID()", "Expr Convert(STRING; 5) || Expr Convert(VOID; )"},
      {"INSTANTIATE(\"Sphere\")\nINVOKE(a, b)", "Expr Instantiate(\"Sphere\") || Expr Invoke(a, b)"},
      {"NEW Enemy\nNEW Enemy(1, 2)", "Expr New(Enemy; ) || Expr New(Enemy; 1, 2)"},
      {"NEW e Enemy\nNEW e Enemy(1)", "NewInstance e Enemy() || NewInstance e Enemy(1)"},
      {"x: 5\na.b: 1\na[0]: a[1]", "Assign x: 5 || Assign a.b: 1 || Assign a[0]: a[1]"},
      {"TRUE FALSE NULL THIS 2.5 'hi'", "Expr TRUE || Expr FALSE || Expr NULL || Expr THIS || Expr 2.5f || Expr \"hi\""},
      // Declarations.
      {"INTEGER Lives: 3\nFLOAT Speed", "Var INTEGER Lives: 3 || Var FLOAT Speed"},
      {"Player P\n", "Var Player P"},
      {"Player P", "Expr Player || Expr P"},
      {"Player P + 1\n", "Expr Player || Expr Add(P, 1)"},
      {"Player P: NEW Player\n", "Var Player P: New(Player; )"},
      {"Vec CREATE Make()[ ]", "Function Make() -> [Vec] @1 []"},
      {"INTEGER, FLOAT CREATE Pair()[ GIVE 1, 2.0 ]", "Function Pair() -> [INTEGER,FLOAT] @1 [Give(1, 2f)]"},
      {"VOID CREATE Update()[ ]\nCREATE Update()[ ]",
       "Function Update() -> [] @1 [] || Function Update() -> [] @2 []"},
      {"INTEGER Add(a, FLOAT b)[ GIVE a + b ]", "Function Add(ANY a, FLOAT b) -> [INTEGER] @1 [Give(Add(a, b))]"},
      // Statements.
      {"TAKE Math, \"file.x\"\nBRING Rotation", "Take(Math, \"file.x\") || Take(Rotation)"},
      {"x: 1\nTAKE Math", "Assign x: 1 || Take(Math)"},
      {"CALL Jump()\nJump()", "Expr Call(Jump; ) || Expr Call(Jump; )"},
      {"CREATE F()[ GIVE\n 5 ]", "Function F() -> [] @1 [Give(); Expr 5]"},
      {"CREATE F()[ GIVE ]", "Function F() -> [] @1 [Give()]"},
      {"GIVE 1, 2", "Give(1, 2)"},
      {"IF (a)[ ] ELSE IF (b)[ x ] ELSE [ y ]", "If (a) [] (b) [Expr x] Else [Expr y]"},
      {"IF (a)[ x ]", "If (a) [Expr x]"},
      {"IF (a)[ ] ELSE [ ]", "If (a) [] Else []"},
      {"LOOP (i < 3)[ i: i + 1 EXIT SKIP ]", "Loop (Less(i, 3)) [Assign i: Add(i, 1); Exit; Skip]"},
      {"GRAB Item IN Items[ DISPLAY[Item] ]", "Grab Item IN Items [Display(Item)]"},
      {"GRAB Item IN Lists[0][ x ]", "Grab Item IN Lists [Expr 0] || Expr [x]"},
      {"GRAB Item IN (Lists[0])[ x ]", "Grab Item IN Lists[0] [Expr x]"},
      {"GRAB c IN f(a[1])[ ]", "Grab c IN Call(f; a[1]) []"},
      {"DISPLAY[\"a\", 1]\nDISPLAY(\"a\", 1)\nDISPLAY[]", "Display(\"a\", 1) || Display(\"a\", 1) || Display()"},
      {"WAIT 0.5\nEXIT", "Wait(0.5f) || Exit"},
      {"IF (a)[ CREATE Inner[ ] ]", "If (a) [Class Inner @1 { }]"},
      // Classes.
      {"CREATE Enemy RIDE Actor [\n  PUBLIC FLOAT Speed: 5.0\n  EDIT STRING Name\n  Enemy Target\n  INDEX Items\n"
       "  CREATE Init()[ ]\n  INTEGER Score()[ GIVE 1 ]\n]",
       "Class Enemy RIDE Actor @1 { PUBLIC FLOAT Speed: 5f @2; EDIT STRING Name @3; Enemy Target @4; INDEX Items @5; "
       "Function Init() -> [] @6 []; Function Score() -> [INTEGER] @7 [Give(1)]; }"},
  };
  for (const Row& row : rows) EXPECT_EQ(parse_picture(row.source), row.expected) << row.source;
}

TEST(Parser, Positions) {
  // The two spaces at the start of the second line count as columns, and columns start at 1: the
  // first parenthesis is at 3, the plus at 6 and the star at 11. Editing this string shifts the
  // numbers checked below.
  auto program = parse_program("x: 1\n  (a + b) * f(c).d[e]\nIF (x)[ ]");
  ASSERT_TRUE(program.has_value());
  const auto& stmts = program->statements;
  ASSERT_EQ(stmts.size(), 3u);
  EXPECT_EQ(stmts[0]->line, 1u);
  const auto& expr = *stmts[1]->as<ast::ExprStmt>().expr;
  // Multiply at the `*`, the inner Add at the `+` (no node for the parentheses).
  EXPECT_EQ(expr.line, 2u);
  EXPECT_EQ(expr.column, 11u);
  const auto& mul = expr.as<ast::BinaryExpr>();
  EXPECT_EQ(mul.left->column, 6u);
  // The right operand is walked from the outside in. The last postfix in `f(c).d[e]` is the root,
  // so the subscript holds the member, and the member holds the call.
  const auto& sub = mul.right->as<ast::Subscript>();
  EXPECT_EQ(sub.column, 19u);  // the `[`
  const auto& member = sub.target->as<ast::Member>();
  EXPECT_EQ(member.column, 17u);  // the `.`
  EXPECT_EQ(member.target->column, 14u);  // the call's `(`
  EXPECT_EQ(stmt_line(*stmts[1]), 2u);
  EXPECT_EQ(stmts[2]->line, 3u);
  // Ids are dense and distinct.
  EXPECT_EQ(program->stmt_count, 3u);
  // Only a lower bound, unlike the exact statement count above. Counting the names, literals and
  // operators by hand gives 13 expressions.
  EXPECT_GT(program->expr_count, 8u);
}

TEST(Parser, NamesOfOneFileShareText) {
  auto program = parse_program("Speed: Speed + 1");
  ASSERT_TRUE(program.has_value());
  const auto& assign = program->statements[0]->as<ast::Assign>();
  const auto& add = assign.value->as<ast::BinaryExpr>();
  // The two names come from separate tokens and sit in different nodes, one the target of the
  // assignment and one the left operand of the addition.
  EXPECT_TRUE(assign.target->as<ast::NameRef>().name.same(add.left->as<ast::NameRef>().name));
}

// Each row fixes the full message and the place of the error, so a change of wording in the parser
// has to be repeated here. Errors about an unexpected token point at that token, and at the end of
// the input they point one past the last character: `f(1` reports column 4.
TEST(Parser, Errors) {
  struct Row {
    std::string_view source;
    std::string_view message;
    std::uint32_t line, column;
  };
  const Row rows[] = {
      // From the lexer, unchanged.
      {"Score = 1", "x assigns with ':' (e.g. `Score: Score + 1`); use '==' to compare", 1, 7},
      {"x: 9223372036854775808", "integer too large", 1, 4},
      // Statements.
      {"]", "expected an expression, found `]`", 1, 1},
      {"IF x [ ]", "expected `(` after IF, found name `x`", 1, 4},
      {"IF (x y", "expected `)`, found name `y`", 1, 7},
      {"LOOP x", "expected `(` after LOOP, found name `x`", 1, 6},
      {"IF (a)[ ] ELSE [ ] ELSE [ ]", "expected an expression, found `ELSE`", 1, 20},
      {"IF (a)[\n  TAKE Math\n]", "TAKE is only allowed at the top of a file", 2, 1},
      {"TAKE 5", "TAKE expects a module name or a \"file.x\" path, found number 5", 1, 6},
      {"BRING Math,", "TAKE expects a module name or a \"file.x\" path, found end of file", 1, 12},
      {"f(): 5", "can only assign to a name, a field or an index", 1, 2},
      {"1: 5", "can only assign to a name, a field or an index", 1, 1},
      {"CALL Jump", "CALL expects a call, e.g. CALL Jump()", 1, 6},
      {"  PUBLIC FLOAT x", "PUBLIC only works on class fields, inside `CREATE Name[ ... ]`", 1, 1},
      {"EDIT x", "EDIT only works on class fields, inside `CREATE Name[ ... ]`", 1, 1},
      {"GRAB 5 IN x[ ]", "expected a loop variable name after GRAB, found number 5", 1, 6},
      {"GRAB i x[ ]", "expected IN, as in `GRAB Item IN Items[ ... ]`", 1, 8},
      {"DISPLAY \"a\"", "expected `[` after DISPLAY, as in DISPLAY[\"Hello\"]", 1, 9},
      {"DISPLAY[1, ]", "expected an expression, found `]`", 1, 12},
      {"DISPLAY[1)", "expected closing bracket for DISPLAY, found `)`", 1, 10},
      {"CREATE 5", "expected a class or function name after CREATE, found number 5", 1, 8},
      {"NEW e Enemy(1,)", "expected an expression, found `)`", 1, 15},
      {"INTEGER, FLOAT x", "a variable has exactly one type", 1, 17},
      {"\n VOID x", "a variable cannot be VOID", 2, 1},
      {"INTEGER 5", "expected an expression, found `INTEGER`", 1, 1},
      {"INTEGER, 5", "expected a type, found number 5", 1, 10},
      {"INTEGER CREATE 5", "expected a name, found number 5", 1, 16},
      {"CREATE F(INTEGER)[ ]", "expected a parameter name, found `)`", 1, 17},
      {"CREATE F(a, )[ ]", "expected a type, found `)`", 1, 13},
      {"CREATE F(a b c)[ ]", "expected `)` to close the parameter list, found name `c`", 1, 14},
      {"CREATE F() x", "expected `[` to open a block, found name `x`", 1, 12},
      {"CREATE F()[\n x", "unclosed block: expected `]` (the `[` on line 1 is not closed)", 2, 3},
      {"CREATE C RIDE [ ]", "expected a parent class after RIDE, found `[`", 1, 15},
      {"CREATE C RIDE P x", "expected `[` to open the class body, found name `x`", 1, 17},
      {"CREATE Name[\n FLOAT x\n", "unclosed class `Name`: expected `]` (the `[` on line 1 is not closed)", 3, 1},
      {"CREATE C[ PUBLIC CREATE F()[ ] ]",
       "PUBLIC goes in front of a field (`PUBLIC FLOAT Speed: 5.0`), not a method", 1, 25},
      {"CREATE C[ EDIT 5 ]", "expected a field after EDIT, like `EDIT FLOAT Speed: 5.0`", 1, 16},
      {"CREATE C[\n  PUBLIC VOID F()[ ] ]", "PUBLIC goes in front of a field, not a method", 2, 1},
      {"CREATE C[\n  EDIT INDEX Items ]",
       "EDIT fields must be STRING, INTEGER, FLOAT, BOOL or VECTOR; `Items` is INDEX (use PUBLIC to show it read-only)",
       2, 1},
      {"CREATE C[\n  EDIT Enemy Target\n]",
       "EDIT fields must be STRING, INTEGER, FLOAT, BOOL or VECTOR; `Target` is Enemy (use PUBLIC to show it "
       "read-only)",
       2, 1},
      {"CREATE C[ x: 1 ]",
       "class bodies hold fields (`FLOAT Speed: 1.0`) and methods (`VOID CREATE Update()[ ]`), found name `x`", 1, 11},
      {"CREATE C[ CREATE 5 ]", "expected a method name, found number 5", 1, 18},
      // Expressions.
      {"f(1, )", "expected an expression, found `)`", 1, 6},
      {"f(1", "expected `)` to close the argument list, found end of file", 1, 4},
      {"[1 2]", "expected `]` to close the list, found number 2", 1, 4},
      {"{5: 1}", "expected an object key, found number 5", 1, 3},
      {"{a 1}", "expected `:` after the object key, found number 1", 1, 4},
      {"{a: 1 b: 2}", "expected `}` to close the object, found name `b`", 1, 7},
      {"(1 + 2", "expected `)`, found end of file", 1, 7},
      {"a[1", "expected `]` to close the index, found end of file", 1, 4},
      {"a.5", "expected a member name after `.`, found number 5", 1, 3},
      {"STRING", "expected an expression, found `STRING`", 1, 1},
      {"x: INVOKE", "INVOKE needs what to spawn in parentheses, e.g. INVOKE(\"Sphere\")", 1, 10},
      {"x: INSTANTIATE 1", "INSTANTIATE needs what to spawn in parentheses, e.g. INSTANTIATE(\"Sphere\")", 1, 16},
      {"NEW 5", "expected a class name after NEW, found number 5", 1, 5},
      {"x: ELSE", "expected an expression, found `ELSE`", 1, 4},
      // A bracket left open names the line it stands on, the innermost one first.
      {"CREATE F()[\n  IF(TRUE)[\n    DISPLAY[1]\n\nDISPLAY[2]\n",
       "unclosed block: expected `]` (the `[` on line 2 is not closed)", 6, 1},
      {"DISPLAY[1,\n  2", "expected closing bracket for DISPLAY, found end of file (the `[` on line 1 is not closed)", 2,
       4},
      {"x: [1,\n  2\n  3]", "expected `]` to close the list, found number 3 (the `[` on line 1 is not closed)", 3, 3},
      {"x: {a: 1,\n  b: 2", "expected `}` to close the object, found end of file (the `{` on line 1 is not closed)", 2,
       7},
      {"f(1,\n  2", "expected `)` to close the argument list, found end of file (the `(` on line 1 is not closed)", 2,
       4},
      {"IF(a\n  b)[ ]", "expected `)`, found name `b` (the `(` on line 1 is not closed)", 2, 3},
      // Keywords are upper case: a name that spells one in another case says so.
      {"INTEGER Score: 1\nif(Score > 0)[\n  DISPLAY[\"yes\"]\n]\n",
       "expected an expression, found `DISPLAY` (keywords are upper case: did you mean `IF` on line 2?)", 3, 3},
      {"loop(TRUE)[ DISPLAY[1] ]", "expected an expression, found `DISPLAY` (keywords are upper case: did you mean `LOOP`?)",
       1, 13},
      {"IF(a and b)[ ]", "expected `)`, found name `and` (keywords are upper case: did you mean `AND`?)", 1, 6},
      {"GRAB i in L[ ]", "expected IN, as in `GRAB Item IN Items[ ... ]` (keywords are upper case: did you mean `IN`?)",
       1, 8},
      {"CREATE F()[\n  Display[1 2]\n]",
       "expected `]` to close the index, found number 2 (keywords are upper case: did you mean `DISPLAY`?)", 2, 13},
      {"index: [1 2]", "expected `]` to close the list, found number 2", 1, 11},
  };
  for (const Row& row : rows) {
    auto program = parse_program(row.source);
    // Must be ASSERT, because error() may only be read when there is no value. A row that parses
    // therefore ends the whole test, and the rows after it are not checked.
    ASSERT_FALSE(program.has_value()) << row.source;
    EXPECT_EQ(program.error().message, row.message) << row.source;
    EXPECT_EQ(program.error().line, row.line) << row.source;
    EXPECT_EQ(program.error().column, row.column) << row.source;
    // parse_program is given only the text here, so the error carries no file name.
    EXPECT_TRUE(program.error().file.empty());
  }
}

// Deep nesting is refused with an error instead of exhausting the stack;
// long chains parse.
TEST(Parser, NestingIsBounded) {
  // Repeats open n times, then middle, then close n times. An empty close builds prefix chains, so
  // "-" and "1" with n = 3 give `---1`; an empty middle and close build postfix chains such as
  // `.a.a.a`.
  auto nested = [](std::string_view open, std::string_view middle, std::string_view close, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += open;
    s += middle;
    for (std::size_t i = 0; i < n; ++i) s += close;
    return s;
  };
  // Gives n operators and n + 1 operands: "+" with n = 2 becomes `x + x + x`.
  auto chain = [](std::string_view op, std::size_t n) {
    std::string s = "x";
    for (std::size_t i = 0; i < n; ++i) s += fmt::format(" {} x", op);
    return s;
  };
  struct Row {
    std::string source;
    bool ok;
  };
  // Far above the limit of 256 levels, while the rows with 200 stay below it. The rows do not fix
  // the exact limit; the checks after the loop do.
  const std::size_t deep = 20000;
  const Row rows[] = {
      {nested("(", "1", ")", 200), true},
      {nested("(", "1", ")", deep), false},
      {nested("[", "1", "]", deep), false},
      {nested("{a: ", "1", "}", deep), false},
      {nested("f(", "1", ")", deep), false},
      {nested("-", "1", "", deep), false},
      {nested("NOT ", "x", "", deep), false},
      {nested("IF (x)[ ", "x", " ]", 200), true},
      {nested("IF (x)[ ", "x", " ]", deep), false},
      {nested("LOOP (x)[ ", "x", " ]", deep), false},
      {"CREATE F()[ " + nested("IF (x)[ ", "x", " ]", deep) + " ]", false},
      // Operator and postfix chains are flat code, not nesting.
      {chain("+", 200), true},
      {chain("+", deep), true},
      {chain("AND", deep), true},
      {"x" + nested(".a", "", "", deep), true},
      {"x" + nested("[0]", "", "", deep), true},
      {"f" + nested("()", "", "", deep), true},
  };
  for (const Row& row : rows) {
    auto program = parse_program(row.source);
    // Only the first 40 characters are printed on a failure, because a source can be huge: the
    // nested IF row with 20000 levels is 200001 characters long.
    EXPECT_EQ(program.has_value(), row.ok) << row.source.substr(0, 40);
    if (!program) {
      // The messages for expressions and for blocks share these words, so one search serves both
      // kinds of row.
      EXPECT_NE(program.error().message.find("nested too deeply"), std::string::npos) << program.error().message;
    }
  }
  auto too_deep = parse_program("x: " + nested("(", "1", ")", 300));
  ASSERT_FALSE(too_deep.has_value());
  EXPECT_EQ(too_deep.error().message, "expression nested too deeply (more than 256 levels)");
  EXPECT_EQ(too_deep.error().line, 1u);
  // The first parenthesis stands at column 4, after `x: `, so column 260 is the 257th one. This
  // pins the limit exactly: 256 levels are accepted and the next is refused where it opens.
  EXPECT_EQ(too_deep.error().column, 4u + 256u);
  auto blocks = parse_program(nested("LOOP (x)[\n", "x", "]\n", 300));
  ASSERT_FALSE(blocks.has_value());
  EXPECT_EQ(blocks.error().message, "blocks nested too deeply (more than 256 levels)");
  EXPECT_EQ(blocks.error().line, 257u);
}

}  // namespace
}  // namespace zub::x
