// Methods of plain values and the Math module: each row is an expression
// and its display text, or the error it fails with.

#include <gtest/gtest.h>

#include "x_test_host.hpp"

namespace zub::x::test {
namespace {

struct Row {
  const char* expr;
  const char* shown;  // display text, or the error message when `fails`
  bool fails = false;
};

// Runs `source`, which shows the row's expression, and checks what it shows.
void check_run(const std::string& source, const Row& r) {
  ScriptRun run(source);
  if (r.fails) {
    EXPECT_EQ(run.message(), r.shown) << source;
  } else {
    EXPECT_FALSE(run.error) << source << ": " << run.message();
    EXPECT_EQ(run.out(), r.shown) << source;
  }
}

void check_rows(const char* setup, std::initializer_list<Row> rows) {
  for (const Row& r : rows) check_run(std::string(setup) + "DISPLAY[" + r.expr + "]\n", r);
}

TEST(Library, StringMethods) {
  check_rows("", {
      {"\"héllo\".Length()", "5"},
      {"LENGTH(\"héllo\")", "5"},
      {"\"straße\".Upper()", "STRASSE"},
      {"\"ǅemal İstanbul\".Lower()", "ǆemal i̇stanbul"},
      {"\"ΟΔΟΣ\".Lower()", "οδος"},
      {"\"Ab\".Lower() + \"Ab\".Upper()", "abAB"},
      {"\" \\t x y \\n\".Trim() + \"|\"", "x y|"},
      {"\" \\t \".Trim() == \"\"", "TRUE"},
      {"\"a,b,,c\".Split(\",\")", "[\"a\", \"b\", \"\", \"c\"]"},
      {"\"\".Split(\",\")", "[\"\"]"},
      {"\"abc\".Split(\"\")", "[\"\", \"a\", \"b\", \"c\", \"\"]"},
      {"\"a1b1\".Split(1)", "[\"a\", \"b\", \"\"]"},
      {"\"abc\".Split(\"x\")", "[\"abc\"]"},
      {"\"aaa\".Replace(\"aa\", \"b\")", "ba"},
      {"\"abc\".Replace(\"\", \"-\")", "-a-b-c-"},
      {"\"abc\".Contains(\"\")", "TRUE"},
      {"\"abc\".StartsWith(\"\")", "TRUE"},
      {"\"abc\".StartsWith(\"ab\")", "TRUE"},
      {"\"abc\".Contains(\"d\")", "FALSE"},
      {"\"abc\".Length", "3"},
      {"\"abc\".Split()", "Split expects 1 argument(s)", true},
      {"\"abc\".Foo()", "STRING has no method `Foo`", true},
  });
}

// Every method that searches a text, with the patterns where a search goes
// wrong: overlapping and periodic ones, near misses, matches at both ends,
// characters of several bytes, patterns longer than the text.
TEST(Library, TextSearchesFindEveryOccurrence) {
  check_rows("STRING T: \"abababcabab\"\n", {
      {"T.Contains(\"ababc\")", "TRUE"},
      {"T.Contains(\"ababab\")", "TRUE"},
      {"T.Contains(\"ababac\")", "FALSE"},
      {"T.Contains(\"abababcabab\")", "TRUE"},
      {"T.Contains(\"abababcababa\")", "FALSE"},
      {"\"aaaaaaaab\".Contains(\"aaab\")", "TRUE"},
      {"\"aaaaaaaaa\".Contains(\"aaab\")", "FALSE"},
      {"\"héllo\".Contains(\"él\")", "TRUE"},
      {"\"héllo\".Contains(\"e\")", "FALSE"},
      {"\"a1.5b\".Contains(1.5)", "TRUE"},
      {"T.StartsWith(\"abab\")", "TRUE"},
      {"T.StartsWith(\"abc\")", "FALSE"},
      {"\"ab\".StartsWith(\"abc\")", "FALSE"},
      {"T.Split(\"ab\")", "[\"\", \"\", \"\", \"c\", \"\", \"\"]"},
      {"T.Split(\"aba\")", "[\"\", \"babc\", \"b\"]"},
      {"T.Split(\"abababcabab\")", "[\"\", \"\"]"},
      {"T.Split(\"abababcababa\")", "[\"abababcabab\"]"},
      {"\"xéyéz\".Split(\"é\")", "[\"x\", \"y\", \"z\"]"},
      {"\"héllo\".Split(\"\")", "[\"\", \"h\", \"é\", \"l\", \"l\", \"o\", \"\"]"},
      {"T.Replace(\"aba\", \"-\")", "-babc-b"},
      {"T.Replace(\"ab\", \"\")", "c"},
      {"T.Replace(\"c\", \"[c]\")", "ababab[c]abab"},
      {"\"aaaa\".Replace(\"aa\", \"a\")", "aa"},
      {"\"héllo\".Replace(\"\", \".\")", ".h.é.l.l.o."},
      {"\"\".Replace(\"\", \".\")", "."},
      {"\"ab\".Replace(\"abc\", \"x\")", "ab"},
  });
}

// Reading a text by position, across texts of many characters of several
// bytes and texts that grow in place between the reads.
TEST(Library, TextsReadByPosition) {
  check_rows("STRING T: \"\u00e9\"\nGRAB i IN 7 [ T: T + T ]\nT: T + \"xyz\u20ac\"\n"
             "STRING CREATE Grow()[\n"
             "  STRING s: \"\"\n"
             "  GRAB i IN 150 [\n"
             "    s: s + \"\u00e9\"\n"
             "    s: s + STRING(i % 10)\n"
             "    IF (s[2 * i] != \"\u00e9\" OR s[2 * i + 1] != STRING(i % 10))[ GIVE \"wrong at \" + i ]\n"
             "  ]\n"
             "  GIVE s[-1] + s[1] + STRING(s.Length())\n"
             "]\n",
             {
                 {"T.Length()", "132"},
                 {"T[0] + T[63] + T[64] + T[127]", "\u00e9\u00e9\u00e9\u00e9"},
                 {"T[128] + T[130] + T[-1] + T[-132]", "xz\u20ac\u00e9"},
                 {"T[132]", "index 132 is out of range (length 132)", true},
                 {"\"abc\"[-1] + \"abc\"[0]", "ca"},
                 {"Grow()", "90300"},
             });
}

TEST(Library, VectorListAndObjectMethods) {
  check_rows("INDEX L: [1, 2, 3]\nOBJECT O: {x: 1, y: 2}\n", {
      {"VECTOR(3, 4, 0).Length()", "5.0"},
      {"LENGTH(VECTOR(3, 4, 0))", "5.0"},
      {"VECTOR(1, 0, 0).Cross(VECTOR(0, 1, 0))", "(0.0, 0.0, 1.0)"},
      {"VECTOR(1, 2, 3).Dot(VECTOR(1, 1, 1))", "6.0"},
      {"VECTOR(0, 0, 0).Distance(VECTOR(0, 3, 4))", "5.0"},
      {"VECTOR(1, 2, 3).Dot(1)", "Dot expects a VECTOR", true},
      {"VECTOR(1, 2, 3).Foo()", "VECTOR has no member `Foo`", true},
      {"L.Insert(3, 9) == NULL AND L == L", "TRUE"},
      {"L.Insert(4, 9)", "index 4 is out of range", true},
      {"L.Insert(-1, 9)", "index -1 is out of range", true},
      {"L.Insert(1.5, 9)", "Insert(index, value)", true},
      {"L.Remove(-1) + L.Length", "5"},
      {"L.Remove(3)", "index 3 is out of range (length 3)", true},
      {"L.Find(2.0)", "1"},
      {"L.Find(9)", "-1"},
      {"L.Contains(3)", "TRUE"},
      {"[].Pop()", "NULL"},
      {"L.Pop(99)", "3"},
      {"L.Add()", "Add expects 1 argument(s)", true},
      {"[\"a\", 1, 2.0].Join(\"-\")", "a-1-2.0"},
      {"[\"a\", [\"b\"]].Join()", "a[\"b\"]"},
      {"L.Copy() == L", "FALSE"},
      {"L.Reverse() == NULL AND L[0] == 3", "TRUE"},
      {"L.Clear() == NULL AND L.Length == 0", "TRUE"},
      {"L.Foo()", "INDEX has no method `Foo`", true},
      {"O.Keys()", "[\"x\", \"y\"]"},
      {"O.Remove(\"x\") + O.Length()", "2"},
      {"O.Remove(\"z\")", "NULL"},
      {"O.Has(\"y\")", "TRUE"},
      {"{\"1\": TRUE}.Has(1)", "TRUE"},
      {"O.Length", "NULL"},
      {"O.Foo()", "OBJECT has no method `Foo`", true},
      {"5.Length()", "INTEGER has no member `Length`", true},
      {"NULL.Foo", "NULL has no member `Foo`", true},
  });
  // Lists are shared; a copy is shallow.
  check_rows("INDEX A: [[1]]\nINDEX B: A\nINDEX C: A.Copy()\nB.Add(2)\nC[0].Add(3)\n",
             {{"A, C", "[[1, 3], 2] [[1, 3]]"}});
  // An OBJECT entry holding a function is called like a method; one holding data is not.
  check_rows("INTEGER CREATE Three()[ GIVE 3 ]\n",
             {{"{Keys: Three}.Keys()", "3"}, {"{Keys: 3}.Keys()", "[\"Keys\"]"}});
}

// Has on every kind of receiver and key, the values held by globals and by
// locals: a STRING key of an object is looked up, other keys by their text;
// an entry named Has that can be called is called, one holding data is not.
TEST(Library, HasLooksUpAKeyOfAnyKind) {
  const char* top =
      "STRING CREATE Own(ANY k)[ GIVE \"own \" + k ]\n"
      "STRING CREATE K()[ GIVE \"y\" ]\n"
      "CREATE Bag[\n BOOL CREATE Has(ANY k)[ GIVE k == \"bag\" ]\n]\n";
  const char* values =
      "ANY O: {x: 1, y: 2, \"1\": 3, \"2.5\": 4, \"[1]\": 5}\n"
      "ANY F: {Has: Own, x: 1}\n"
      "ANY D: {Has: 5}\n"
      "ANY N: NEW Bag\n"
      "ANY L: [1, 2]\n"
      "ANY Z: NULL\n"
      "ANY KS: \"x\"\n"
      "ANY KI: 1\n"
      "ANY KL: [1]\n";
  const Row rows[] = {
      {"O.Has(KS), O.Has(KI), O.Has(KL), F.Has(KS), F.Has(KI), D.Has(KS), N.Has(KS)",
       "TRUE TRUE TRUE own x own 1 FALSE FALSE"},
      {"L.Has(KS)", "INDEX has no method `Has`", true},
      {"O.Has(\"x\"), O.Has(\"q\"), O.Has(\"\")", "TRUE FALSE FALSE"},
      {"O.Has(1), O.Has(2), O.Has(2.5), O.Has([1]), O.Has(K())", "TRUE FALSE TRUE TRUE TRUE"},
      {"O.Has(O.Remove(\"x\")), O.Has(\"x\")", "TRUE FALSE"},
      {"{a: 1}.Has(\"a\"), {}.Has(\"a\")", "TRUE FALSE"},
      {"F.Has(\"x\"), F.Has(2)", "own x own 2"},
      {"D.Has(\"Has\"), D.Has(\"x\")", "TRUE FALSE"},
      {"N.Has(\"bag\"), N.Has(\"x\")", "TRUE FALSE"},
      {"L.Has(1)", "INDEX has no method `Has`", true},
      {"\"ab\".Has(\"a\")", "STRING has no method `Has`", true},
      {"Z.Has(\"x\")", "NULL has no member `Has`", true},
  };
  for (const Row& r : rows) {
    std::string in_function = "VOID CREATE Go()[\n";
    for (std::string_view rest = values; !rest.empty();) {
      const size_t end = rest.find('\n') + 1;
      in_function += "  " + std::string(rest.substr(0, end));
      rest.remove_prefix(end);
    }
    in_function += "  DISPLAY[" + std::string(r.expr) + "]\n]\nGo()\n";
    check_run(std::string(top) + values + "DISPLAY[" + r.expr + "]\n", r);
    check_run(std::string(top) + in_function, r);
  }
}

// Objects with many keys are looked up through an index; what the language
// shows (order, first of duplicate keys, removal) is the same as for small ones.
TEST(Library, LargeObjectsKeepTheirOrderAndKeys) {
  const char* setup =
      "OBJECT O: {}\n"
      "GRAB i IN 40 [ O[\"k\" + i]: i ]\n"
      "GRAB i IN 40 [ IF (i % 3 == 0)[ O.Remove(\"k\" + i) ] ]\n"
      "O[7]: \"seven\"\n"
      "O.k1: 100\n"
      // A text grown in place after a look-up is looked up by its new text.
      "INTEGER CREATE Look(OBJECT o)[\n"
      "  STRING s: \"k\"\n"
      "  s: s + 2\n"
      "  BOOL had: NOT o.Has(s)\n"
      "  s: s + 0\n"
      "  IF (had OR NOT o.Has(s))[ GIVE -1 ]\n"
      "  GIVE o[s]\n"
      "]\n"
      "OBJECT D: {a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, h: 8, a: 9}\n";
  check_rows(setup, {
      {"O.Length()", "27"},
      {"O.Keys()[0], O.Keys()[1], O.Keys()[26]", "k1 k2 7"},
      {"O.k1, O.k2, O[\"k38\"], O.Has(\"k39\"), O.Has(\"k3\"), O.k3", "100 2 38 FALSE FALSE NULL"},
      {"O[7], O[\"7\"], O.Has(7)", "seven seven TRUE"},
      {"Look(O)", "20"},
      {"D.a, D.Length(), D.Remove(\"a\"), D.a, D.Length()", "1 9 1 9 8"},
  });
}

// Keys taken out of a large object one by one: the rest keep their order
// and stay found, whether the removed entries are still waiting to be closed
// up (O, half removed) or have been (P, all but one removed); a key put back
// goes to the end.
TEST(Library, RemovedKeysLeaveTheRestInOrder) {
  const char* setup =
      "OBJECT O: {}\n"
      "GRAB i IN 20 [ O[\"k\" + i]: i ]\n"
      "GRAB i IN 20 [ IF (i % 2 == 0)[ O.Remove(\"k\" + i) ] ]\n"
      "O.k0: 100\n"
      "OBJECT P: {}\n"
      "GRAB i IN 30 [ P[\"p\" + i]: i ]\n"
      "GRAB i IN 29 [ P.Remove(\"p\" + i) ]\n"
      "GRAB i IN 1000 [\n  P.Remove(\"p0\")\n  P.p0: i\n]\n"
      "INTEGER CREATE Sum(OBJECT o)[\n  INTEGER t: 0\n  GRAB k IN o [ t: t + o[k] ]\n  GIVE t\n]\n";
  check_rows(setup, {
      {"O.Length(), O.k1, O.k0, O.Has(\"k2\"), O.k2, O.k19", "11 1 100 FALSE NULL 19"},
      {"O.Keys()[0], O.Keys()[9], O.Keys()[10], Sum(O)", "k1 k19 k0 200"},
      {"O.Remove(\"k2\"), O.Remove(\"k3\"), O.Length(), O.Has(\"k3\"), O.k5", "NULL 3 10 FALSE 5"},
      {"P.Length(), P", "2 {\"p29\": 29, \"p0\": 999}"},
      {"P.Remove(\"p29\"), P.Remove(\"p0\"), P.Length(), P", "29 999 0 {}"},
  });
}

// A key that an object literal repeats is held by every one of its entries:
// reading finds the first one left, each Remove takes the first one left and
// gives its value, and the others keep their places, in a large object too,
// whatever else is removed or added around them and once removed entries
// have been closed up (O, past half of its entries removed).
TEST(Library, RepeatedKeysAreRemovedInTheirOrder) {
  const char* setup =
      "OBJECT D: {dup: 1, a: 2, b: 3, dup: 4, c: 5, d: 6, e: 7, f: 8, g: 9, dup: 10, h: 11}\n"
      "INDEX CREATE Drain(OBJECT o, STRING key)[\n"
      "  INDEX got: []\n"
      "  LOOP (o.Has(key))[ got.Add(o.Remove(key)) ]\n"
      "  GIVE got\n"
      "]\n"
      "INTEGER CREATE Sum(OBJECT o)[\n  INTEGER t: 0\n  GRAB k IN o [ t: t + o[k] ]\n  GIVE t\n]\n"
      "OBJECT CREATE Refill(OBJECT o)[\n  Drain(o, \"dup\")\n  o.dup: 0\n  GIVE o\n]\n"
      "OBJECT O: {dup: -1, dup: -2, dup: -3}\n"
      "GRAB i IN 40 [ O[\"k\" + i]: i ]\n"
      "O.Remove(\"dup\")\n"
      "GRAB i IN 30 [ O.Remove(\"k\" + i) ]\n";
  check_rows(setup, {
      {"D.Length(), D.dup, D.Remove(\"dup\"), D.dup, D.Length(), Sum(D)", "11 1 1 4 10 59"},
      {"Drain(D, \"dup\"), D.Has(\"dup\"), D.dup, D.Length(), D.Remove(\"dup\")", "[1, 4, 10] FALSE NULL 8 NULL"},
      {"D.Remove(\"a\"), D.Remove(\"dup\"), D.Remove(\"b\"), D[\"dup\"], D.Remove(\"dup\"), D.dup, D.h",
       "2 1 3 4 4 10 11"},
      {"D.Remove(\"dup\"), D.Keys()",
       "1 [\"a\", \"b\", \"dup\", \"c\", \"d\", \"e\", \"f\", \"g\", \"dup\", \"h\"]"},
      {"Refill(D).Keys()[8], D.Length(), D.dup, D.Remove(\"dup\"), D.Has(\"dup\")", "dup 9 0 0 FALSE"},
      {"O.Length(), O.dup, O.Keys()[0], O.Keys()[1], O.k30", "12 -2 dup dup 30"},
      {"Drain(O, \"dup\"), O.Length(), O.Keys()[0], O.k39", "[-2, -3] 10 k30 39"},
  });
}

// One key held by several objects at different places, looked up in turn:
// each object gives its own entry, also once entries have been removed and
// closed up and once the key has left and come back. X and Y come from one
// literal that holds `dup` twice; in X, closed up, the second `dup` sits where
// the first one is in Y, and the first is still the one read.
TEST(Library, SharedKeysAreFoundInEachObject) {
  const char* setup =
      "OBJECT CREATE Make()[\n"
      "  GIVE {a: 0, dup: 1, b1: 0, b2: 0, b3: 0, b4: 0, b5: 0, b6: 0, b7: 0, b8: 0, b9: 0, b10: 0,\n"
      "        dup: 2, c1: 0, c2: 0, c3: 0, c4: 0, c5: 0, c6: 0, c7: 0}\n"
      "]\n"
      "OBJECT X: Make()\n"
      "OBJECT Y: Make()\n"
      "STRING dup: Y.Keys()[1]\n"
      "INTEGER gone: X.Remove(\"a\")\n"
      "GRAB i IN RANGE(1, 11) [ gone: gone + X.Remove(\"b\" + i) ]\n"
      "INDEX keys: []\n"
      "GRAB i IN 20 [ keys.Add(\"k\" + i) ]\n"
      "OBJECT P: {}\n"
      "OBJECT Q: {}\n"
      "GRAB k IN keys [ P[k]: 1 ]\n"
      "GRAB i IN 20 [ Q[keys[19 - i]]: i ]\n"
      "INTEGER CREATE Drop(OBJECT o, INTEGER from, INTEGER to)[\n"
      "  INTEGER n: 0\n"
      "  GRAB i IN RANGE(from, to) [ n: n + o.Remove(keys[i]) ]\n"
      "  GIVE n\n"
      "]\n"
      "OBJECT CREATE Put(OBJECT o, STRING k, INTEGER v)[\n  o[k]: v\n  GIVE o\n]\n";
  check_rows(setup, {
      {"X[dup], Y[dup], X[dup], Y.dup, X.dup, X.Length(), X.Keys()[1], X.Remove(dup), X[dup], Y[dup], X[dup]",
       "1 1 1 1 1 9 dup 1 2 1 2"},
      {"Q[keys[0]], P[keys[0]], Q[keys[0]], Q[keys[5]], P[keys[5]], Q[keys[19]]", "19 1 19 14 1 0"},
      {"Q[keys[0]], Drop(Q, 8, 20), Q.Length(), Q[keys[0]], Q[keys[10]], P[keys[0]], Q[keys[7]]",
       "19 66 8 19 NULL 1 12"},
      {"Q[keys[3]], Q.Remove(keys[3]), Q[keys[3]], P[keys[3]], Put(Q, keys[3], 99).Length(), Q[keys[3]], "
       "Q.Keys()[19]",
       "16 16 NULL 1 20 99 k3"},
  });
}

// Small records of several shapes read in turn through one key held in a
// local: each gives the first entry of that key, also right after a record
// that holds the key where this one holds another key or the key again (R
// holds `k` twice), and once keys were removed or added.
TEST(Library, AKeyReadFromRecordsOfManyShapesFindsEachOnesFirstEntry) {
  const char* setup =
      "STRING k: \"k\"\n"
      "OBJECT A: {b: 0, k: 1}\n"
      "OBJECT R: {k: 2, k: 3}\n"
      "OBJECT B: {k: 4, b: 5}\n"
      "OBJECT C: {a: 0, b: 0, k: 6}\n"
      "OBJECT D: {b: 0, k: 7}\n"
      "D.Remove(\"b\")\n"
      "OBJECT E: {b: 0}\n"
      "E[k]: 8\n"
      "ANY CREATE Get(OBJECT o, STRING key)[ GIVE o[key] ]\n";
  check_rows(setup, {
      {"Get(A, k), Get(R, k), Get(B, k), Get(R, k), Get(C, k), Get(R, k)", "1 2 4 2 6 2"},
      {"Get(D, k), Get(A, k), Get(D, k), Get(E, k), Get(A, k), Get(E, k), Get(R, k)", "7 1 7 8 1 8 2"},
      {"Get(A, \"b\"), Get(R, \"b\"), Get(B, \"b\"), Get(C, \"z\"), Get(A, \"z\")", "0 NULL 5 NULL NULL"},
      {"A[k], R[k], A[k], R[k], R.Remove(k), R[k], A[k], R[k]", "1 2 1 2 2 3 1 3"},
  });
}

// An object given keys of every kind one by one, across each size where it
// starts to be indexed or its index grows (and one on each side): the keys
// are found, kept in the order they came, removed from the middle, removed
// while the object is gone through, and put back at the end, as a list of
// pairs kept in that order says.
TEST(Library, KeyedObjectsKeepTheirOrderAcrossEveryGrowth) {
  const char* key_of =
      "ANY CREATE Key(INTEGER i)[\n"
      "  IF (i % 3 == 0)[ GIVE \"k\" + i ]\n"
      "  IF (i % 3 == 1)[ GIVE i * 10 + 1 ]\n"
      "  GIVE i + 0.5\n"
      "]\n";
  auto key_text = [](int i) {
    if (i % 3 == 0) return "k" + std::to_string(i);
    if (i % 3 == 1) return std::to_string(i * 10 + 1);
    return std::to_string(i) + ".5";
  };
  auto shown = [](const std::vector<std::pair<std::string, int>>& pairs) {
    std::string out = "{";
    for (size_t k = 0; k < pairs.size(); ++k)
      out += (k ? ", \"" : "\"") + pairs[k].first + "\": " + std::to_string(pairs[k].second);
    return out + "}";
  };
  for (int n : {1, 7, 8, 9, 10, 11, 12, 21, 22, 23, 42, 43, 44, 85, 86, 87, 171, 172, 173}) {
    std::vector<std::pair<std::string, int>> pairs;
    for (int i = 0; i < n; ++i) pairs.emplace_back(key_text(i), i);
    const std::string full = shown(pairs);
    std::erase_if(pairs, [](const auto& p) { return p.second % 4 == 1; });
    for (int i = 0; i < n; ++i)
      if (i % 8 == 1) pairs.emplace_back(key_text(i), -i);
    const std::string refilled = shown(pairs);
    int sum = 0;
    for (const auto& p : pairs) sum += p.second;
    std::erase_if(pairs, [](const auto& p) { return p.second % 2 == 0; });
    const std::string drained = shown(pairs);
    const std::string source = std::string(key_of) + "INTEGER N: " + std::to_string(n) +
                               "\n"
                               "OBJECT O: {}\n"
                               "GRAB i IN N [ O[Key(i)]: i ]\n"
                               "BOOL all: TRUE\n"
                               "GRAB i IN N [ all: all AND O.Has(Key(i)) AND O[Key(i)] == i ]\n"
                               "DISPLAY[O.Length(), all, O.Has(Key(N)), O[Key(N)]]\n"
                               "DISPLAY[O]\n"
                               "GRAB i IN N [ IF (i % 4 == 1)[ O.Remove(Key(i)) ] ]\n"
                               "GRAB i IN N [ IF (i % 4 == 1)[ all: all AND NOT O.Has(Key(i)) ] ]\n"
                               "GRAB i IN N [ IF (i % 8 == 1)[ O[Key(i)]: -i ] ]\n"
                               "INTEGER t: 0\n"
                               "GRAB k IN O [ t: t + O[k] ]\n"
                               "DISPLAY[all, t]\n"
                               "DISPLAY[O]\n"
                               "GRAB k IN O [ IF (O[k] % 2 == 0)[ O.Remove(k) ] ]\n"
                               "DISPLAY[O]\n";
    ScriptRun run(source);
    ASSERT_FALSE(run.error) << n << ": " << run.message();
    EXPECT_EQ(run.out(), std::to_string(n) + " TRUE FALSE NULL\n" + full + "\nTRUE " + std::to_string(sum) + "\n" +
                             refilled + "\n" + drained)
        << n;
  }
}

TEST(Library, MathModule) {
  check_rows("TAKE Math\n", {
      {"Math.PI", "3.141592653589793"},
      {"Math.PI(1, 2)", "3.141592653589793"},
      {"Math.Min(1, 2.5)", "1"},
      {"Math.Max(2, 2.0)", "2"},
      {"Math.Min(0.0 / 0.0, 1)", "1"},
      {"Math.Floor(2.7)", "2"},
      {"Math.Round(-2.5)", "-3"},
      {"Math.Round(2.5)", "3"},
      {"Math.Floor(0.0 / 0.0)", "0"},
      {"Math.Ceil(1e300)", "9223372036854775807"},
      {"Math.Sign(0)", "1.0"},
      {"Math.Sign(-0.0)", "-1.0"},
      {"Math.Abs(-9223372036854775807 - 1)", "-9223372036854775808"},
      {"Math.Abs(-2.5)", "2.5"},
      {"Math.Clamp(5, 10, 1)", "10.0"},
      {"Math.Clamp(5, 1, 0.0 / 0.0)", "1.0"},
      {"Math.Remap(5, 1, 1, 7, 9)", "7.0"},
      {"Math.Remap(5, 0, 10, 0, 100)", "50.0"},
      {"Math.Angle(VECTOR(0, 0, 0), VECTOR(1, 0, 0))", "0.0"},
      {"Math.Angle(VECTOR(1, 0, 0), VECTOR(0, 1, 0))", "90.0"},
      {"Math.Angle(1, 2)", "Math.Angle expects two VECTORs", true},
      {"Math.MoveToward(0, 10, 3)", "3.0"},
      {"Math.MoveToward(0, 10, 20)", "10.0"},
      {"Math.MoveToward(0, 10, -5)", "0.0"},
      {"Math.MoveToward(VECTOR(0, 0, 0), VECTOR(0, 0, 10), 4)", "(0.0, 0.0, 4.0)"},
      {"Math.Lerp(0, 10, 0.25)", "2.5"},
      {"Math.Blend(VECTOR(0, 0, 0), VECTOR(2, 4, 8), 0.5)", "(1.0, 2.0, 4.0)"},
      {"Math.Lerp(VECTOR(0, 0, 0), 1, 0.5)", "Math.Lerp expects a number for argument 1", true},
      {"Math.Lerp(0, \"a\", 0.5)", "Math.Lerp expects a number for argument 2", true},
      {"Math.Lerp(0, 1, \"t\")", "Math.Lerp expects a number for argument 3", true},
      {"Math.Smooth(0, 10, 0, 1)", "0.0"},
      {"Math.Sqrt(16)", "4.0"},
      {"Math.Pow(2, 10)", "1024.0"},
      {"Math.Degrees(Math.PI)", "180.0"},
      {"Math.Sin(\"a\")", "Math.Sin expects a number for argument 1", true},
      {"Math.Sin()", "Math.Sin expects 1 argument(s)", true},
      {"Math.Random(1)", "Math.Random expects 0 argument(s)", true},
      {"Math.Foo", "Math has no member `Foo`", true},
      {"Math.Noise() == Math.Noise(\"x\")", "TRUE"},
      {"Math.Noise(VECTOR(1.5, 2, 3)) == Math.Noise(1.5, 2, 3)", "TRUE"},
      {"Math.Noise(0.3) >= 0 AND Math.Noise(0.3) < 1", "TRUE"},
      {"Math", "<module Math>"},
      {"5(1)", "INTEGER is not callable", true},
      {"Math(1)", "MODULE is not callable", true},
  });
}

TEST(Library, SeededRandomNumbersAreTheSameEveryRun) {
  check_rows("TAKE Math\n", {
      {"Math.Seed(0) == NULL AND TRUE, Math.Random(), Math.Random()",
       "TRUE 0.28083505005035947 0.6711372530266764"},
      {"Math.Seed(0), Math.RandomRange(1, 6)", "NULL 2"},
      {"Math.RandomRange(4, 4)", "4"},
      {"TYPEOF(Math.RandomRange(6, 1))", "FLOAT"},
  });
  TestHost host;
  Interpreter interp("seed.zx");
  auto program = parse_program("TAKE Math\nMath.Seed(0)\n");
  ASSERT_TRUE(interp.run_program(*program, host));
  EXPECT_EQ(interp.rng_state(), 1u);
}

// Without Math.Seed the numbers start from the clock, at the first one asked for:
// never stuck at the state no number leaves.
TEST(Library, UnseededRandomNumbersStartFromTheClock) {
  ScriptRun run("TAKE Math\nFLOAT A: Math.Random()\nFLOAT B: Math.Random()\n"
                "DISPLAY[A >= 0 AND A < 1 AND B >= 0 AND B < 1, A == B]\n");
  ASSERT_FALSE(run.error) << run.message();
  EXPECT_EQ(run.out(), "TRUE FALSE");
  Interpreter fresh("fresh.zx");
  EXPECT_EQ(fresh.rng_state() & 1, 1u);
}

TEST(Library, RotationModuleIsReachedAfterTake) {
  check_rows("TAKE Rotation\n", {
      {"Rotation.Forward(VECTOR(0, 0, 0))", "(0.0, 0.0, -1.0)"},
      {"Rotation.Nope()", "Rotation has no member `Nope`", true},
  });
}

}  // namespace
}  // namespace zub::x::test
