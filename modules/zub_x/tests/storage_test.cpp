// Objects keep their entries in the room made with them, and instances their
// field slots in their own block: entries that outgrow the room move out with
// their order and values intact, removal and re-adding work in the room and out
// of it, the bytes charged follow the room, and a half-built instance or a
// dropped record frees everything it made.

#include <string>

#include <gtest/gtest.h>

#include "x_test_host.hpp"

namespace zub::x::test {
namespace {

// `{k0: 0, k1: 1, ..., k<n-1>: n-1}`
std::string literal_of(int n) {
  std::string s = "{";
  for (int i = 0; i < n; ++i) s += (i ? ", k" : "k") + std::to_string(i) + ": " + std::to_string(i);
  return s + "}";
}

TEST(Storage, ObjectEntriesInAndOutOfTheirRoom) {
  struct Row {
    const char* name;
    std::string source;
    const char* out;
  } rows[] = {
      {"a record grown past its literal keeps order and values",
       "OBJECT o: {a: 1, b: 2}\nGRAB i IN 12 [ o[\"n\" + i]: i * 10 ]\no.a: 7\n"
       "DISPLAY[o.Length(), o.a, o.b, o.n0, o.n11, o.Keys()[2], o.Keys()[13]]\n",
       "14 7 2 0 110 n0 n11"},
      {"an empty literal grows by adding", "OBJECT o: {}\nGRAB i IN 9 [ o[\"k\" + i]: i ]\nDISPLAY[o]\n",
       "{\"k0\": 0, \"k1\": 1, \"k2\": 2, \"k3\": 3, \"k4\": 4, \"k5\": 5, \"k6\": 6, \"k7\": 7, \"k8\": 8}"},
      {"a literal with more keys than the room",
       "OBJECT o: " + literal_of(40) + "\nDISPLAY[o.Length(), o.k0, o.k31, o.k32, o.k39, o.Has(\"k40\")]\n",
       "40 0 31 32 39 FALSE"},
      {"removal from the room, then a new key at the end",
       "OBJECT o: {a: 1, b: 2, c: 3}\nDISPLAY[o.Remove(\"b\")]\no.d: 4\no.b: 5\nDISPLAY[o]\n",
       "2\n{\"a\": 1, \"c\": 3, \"d\": 4, \"b\": 5}"},
      {"removing most keys of a grown table and adding them again",
       "OBJECT o: {x: 0}\nGRAB i IN 30 [ o[\"k\" + i]: i ]\nGRAB i IN 25 [ o.Remove(\"k\" + i) ]\n"
       "DISPLAY[o.Length(), o.Has(\"k3\"), o.k27]\nGRAB i IN 3 [ o[\"k\" + i]: 100 + i ]\n"
       "DISPLAY[o.Length(), o.k1, o.Keys()[0], o.Keys()[6], o.Keys()[8]]\n",
       "6 FALSE 27\n9 101 x k0 k2"},
      {"a key repeated in an indexed literal: each removal uncovers the next",
       "OBJECT o: {a: 1, b: 2, a: 3, c: 4, d: 5, e: 6, a: 7, f: 8, g: 9, h: 10}\nDISPLAY[o.a, o.Length()]\n"
       "DISPLAY[o.Remove(\"a\"), o.a]\nDISPLAY[o.Remove(\"a\"), o.a]\nDISPLAY[o.Remove(\"a\"), o.Has(\"a\"), o]\n"
       "GRAB i IN 20 [ o[\"k\" + i]: i ]\no.a: 99\nDISPLAY[o.a, o.k19, o.Length()]\n",
       "1 10\n1 3\n3 7\n7 FALSE {\"b\": 2, \"c\": 4, \"d\": 5, \"e\": 6, \"f\": 8, \"g\": 9, \"h\": 10}\n99 19 28"},
      {"records made and dropped in turn do not mix their fields",
       "INTEGER t: 0\nGRAB i IN 2000 [\n  OBJECT a: {v: i, w: i * 2}\n  OBJECT b: {v: 0 - i, w: 1, z: 3}\n"
       "  IF (i % 3 == 0)[ a.extra: b ]\n  t: t + a.v + a.w + b.v + b.w + b.z\n]\nDISPLAY[t]\n",
       "4006000"},
  };
  for (const Row& row : rows) expect_run_frees_all(row.name, row.source, "", row.out);
}

TEST(Storage, HeldBytesFollowTheEntriesRoom) {
  const size_t before = x_held_bytes();
  const size_t entry = sizeof(ObjectEntry);
  {
    Ref<XString> keys[] = {make_text("a"), make_text("b"), make_text("c"), make_text("d"),
                           make_text("e"), make_text("f"), make_text("g")};
    // The first object makes the layouts (charged once); the second is charged
    // for its entries alone: the room of its literal, then twice the entries
    // each time they are full.
    auto build = [&keys](std::vector<size_t>& charged) {
      Ref<XObject> o = XObject::make(3);
      size_t at = x_held_bytes();
      for (size_t i = 0; i < 7; ++i) {
        o->add(keys[i], XValue::integer(int64_t(i)));
        charged.push_back(x_held_bytes() - at);
      }
      return o;
    };
    std::vector<size_t> first, second;
    Ref<XObject> one = build(first);
    Ref<XObject> two = build(second);
    EXPECT_EQ(second, (std::vector<size_t>{3 * entry, 3 * entry, 3 * entry, 6 * entry, 6 * entry, 6 * entry,
                                          12 * entry}));
    EXPECT_EQ(two->find("g")->value.as_int(), 6);
    EXPECT_EQ(two->find("a")->value.as_int(), 0);
  }
  EXPECT_EQ(x_held_bytes(), before);
  {
    std::vector<std::pair<std::string, XValue>> many;
    for (int i = 0; i < 40; ++i) many.emplace_back("k" + std::to_string(i), XValue::integer(i));
    XValue o = x_value_object(std::move(many));
    EXPECT_EQ(o.as_object().size(), 40u);
    EXPECT_EQ(o.as_object().find("k39")->value.as_int(), 39);
  }
  EXPECT_EQ(x_held_bytes(), before);
}

TEST(Storage, InstancesStoppedWhileBeingBuiltFreeTheirSlots) {
  const char* budget = "script ran too long without returning (infinite LOOP?)";
  struct Row {
    const char* name;
    const char* source;
    const char* message;
    const char* out;
  } rows[] = {
      {"a field's value fails after the first slots are made",
       "CREATE C[\n  INDEX a: [1, 2]\n  OBJECT b: {x: 1}\n  INTEGER c: 1 / 0\n  INDEX d: []\n]\nC k: NEW C\n",
       "division by zero", ""},
      {"the budget runs out in a field's value",
       "INTEGER CREATE Spin()[\n  LOOP(TRUE)[ ]\n  GIVE 0\n]\n"
       "CREATE C[\n  INDEX a: [1]\n  INTEGER b: Spin()\n]\nDISPLAY[\"before\"]\nC k: NEW C\n",
       budget, "before"},
      {"instances that hold each other through their slots",
       "CREATE C[\n  ANY other\n  INDEX items: []\n]\nGRAB i IN 500 [\n  C a: NEW C\n  C b: NEW C\n"
       "  a.other: b\n  b.other: a\n  a.items.Add(b)\n]\nDISPLAY[\"done\"]\n",
       "", "done"},
  };
  for (const Row& row : rows) expect_run_frees_all(row.name, row.source, row.message, row.out);
}

}  // namespace
}  // namespace zub::x::test
