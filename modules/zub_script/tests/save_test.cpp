// The save store: values survive a new World, writes go through a temporary
// sibling, refused values leave the file alone and a damaged file is kept.

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "scoped_env.hpp"
#include "script_fixture.hpp"
#include "zub/json/reader.hpp"
#include "zub/platform/replace_file.hpp"
#include "zub/script/save.hpp"

namespace zub::script::test {
namespace {

using x::XValue;

// Binary mode keeps line ends as they are, so the comparison is byte for byte. A file that can't
// be opened reads as empty text.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A World whose save file is ZUB_SAVE_FILE = <folder>/save.json.
struct SaveWorld {
  // The order of the members matters: `file` is built from `folder` and `env` from `file`, and
  // they are destroyed in reverse, so `env` goes before the folder it points into.
  Project folder;
  fs::path file = folder.root / "save.json";
  zub::test_support::ScopedEnv env{"ZUB_SAVE_FILE", file};
};

// The arguments are taken by value so that a test can write them as a brace list. The default
// meter counts no steps.
std::expected<XValue, std::string> call(ecs::World& world, std::string_view member, std::vector<XValue> args,
                                        x::StepMeter meter = {}) {
  return save::save_member_call(world, member, args, meter);
}

// The first World ends with its block, so what the second one returns can only come from the file.
TEST(Save, ValuesSurviveARestart) {
  SaveWorld s;
  {
    ecs::World world;
    ASSERT_TRUE(call(world, "Set", {XValue::string("int"), XValue::integer(3)}));
    // 3.0 is saved next to the integer 3 to check that a whole-numbered float comes back as a
    // Float and not as an Integer.
    ASSERT_TRUE(call(world, "Set", {XValue::string("float"), XValue::number(3.0)}));
    ASSERT_TRUE(call(world, "Set", {XValue::string("vec"), XValue::vector(1, 2, 3)}));
    ASSERT_TRUE(call(world, "Set", {XValue::string("list"), x::x_value_list({XValue::string("a"), XValue()})}));
    ASSERT_TRUE(call(world, "Set", {XValue::string("obj"), x::x_value_object({{"z", XValue::integer(1)},
                                                                              {"a", XValue::boolean(true)}})}));
  }
  // Each Set writes through a temporary file beside the target, and none of these may remain after
  // a successful write.
  for (const auto& e : fs::directory_iterator(s.file.parent_path()))
    EXPECT_FALSE(platform::is_replace_sibling(e.path().filename().string())) << "left behind: " << e.path();
  ecs::World world;
  auto keys = call(world, "Keys", {});
  ASSERT_TRUE(keys);
  // The keys come back sorted and not in the order they were set, "int" having been first.
  EXPECT_EQ(x::fmt_x_value(*keys), x::fmt_x_value(x::x_value_list({XValue::string("float"), XValue::string("int"),
                                                                   XValue::string("list"), XValue::string("obj"),
                                                                   XValue::string("vec")})));
  auto i = call(world, "Get", {XValue::string("int")});
  auto f = call(world, "Get", {XValue::string("float")});
  auto v = call(world, "Get", {XValue::string("vec")});
  auto o = call(world, "Get", {XValue::string("obj")});
  // The four results are dereferenced below, which is only valid if each call succeeded.
  ASSERT_TRUE(i && f && v && o);
  EXPECT_TRUE(i->is(x::XKind::Integer));
  EXPECT_EQ(i->as_int(), 3);
  EXPECT_TRUE(f->is(x::XKind::Float));
  EXPECT_EQ(f->as_float(), 3.0);
  EXPECT_TRUE(v->is(x::XKind::Vector));
  EXPECT_EQ(v->as_vec().z, 3.0);
  // The object was built with "z" before "a"; keys inside a saved object come back sorted as well.
  EXPECT_EQ(o->as_object().entries().front().key->text, "a");
  // The second argument of Get is what it returns when the key doesn't exist.
  auto missing = call(world, "Get", {XValue::string("nope"), XValue::integer(9)});
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->as_int(), 9);
}

// Keys are ordered by byte value, so "B" comes before "a" and "a" before "b". A vector is written
// as an object with the single key "$vector", which tells it apart from a list of three numbers.
TEST(Save, FileLayoutIsIndentedJsonInKeyOrder) {
  SaveWorld s;
  ecs::World world;
  ASSERT_TRUE(call(world, "Set", {XValue::string("b"), XValue::number(0.25)}));
  ASSERT_TRUE(call(world, "Set", {XValue::string("B"), XValue::vector(1, 2, 3)}));
  ASSERT_TRUE(call(world, "Set", {XValue::string("a"), x::x_value_list({})}));
  EXPECT_EQ(read_text(s.file),
            "{\n  \"B\": {\n    \"$vector\": [\n      1.0,\n      2.0,\n      3.0\n    ]\n  },\n"
            "  \"a\": [],\n  \"b\": 0.25\n}");
  ASSERT_TRUE(call(world, "Clear", {}));
  // Clear writes the file right away and leaves an empty object, not an empty file.
  EXPECT_EQ(read_text(s.file), "{}");
}

TEST(Save, RefusedValuesLeaveTheStoreAndFileAsTheyWere) {
  SaveWorld s;
  ecs::World world;
  ASSERT_TRUE(call(world, "Set", {XValue::string("k"), XValue::integer(1)}));
  const std::string before = read_text(s.file);
  struct Row {
    XValue value;
    std::string message;
    uint64_t steps_left = 0;  // the calling script's steps; 0: not counted
  };
  // 2000 entries against a budget of 1000 steps, so the save has to stop partway through the
  // value.
  std::vector<std::pair<std::string, XValue>> entries;
  for (int i = 0; i < 2000; ++i) entries.emplace_back(fmt::format("e{}", i), XValue::integer(i));
  const std::string budget(x::kStepBudgetMessage);
  // Items of nested lists count too: the outer list has one item and the inner one 1000, which
  // makes 1001 against a budget of 1000. The 64 MiB string fills the limit by itself; its quotes,
  // key and braces push the file over, and the size is rounded up to 65 MiB.
  const Row rows[] = {
      // Each item saved is a step of the script that saves it.
      {x::x_value_list(std::vector<XValue>(2000, XValue::integer(7))), budget, 1000},
      {x::x_value_object(std::move(entries)), budget, 1000},
      {x::x_value_list({x::x_value_list(std::vector<XValue>(1000, XValue::null()))}), budget, 1000},
      // The reader refuses a file over 64 MiB: the writer does not make one.
      {XValue::string(std::string(std::size_t{64} << 20, 'x')),
       "can't save: the store would take 65 MiB, more than the 64 MiB a save file may hold"},
      {XValue::number(NAN), "can't save NaN or infinity"},
      {XValue::number(INFINITY), "can't save NaN or infinity"},
      {XValue::vector(1, NAN, 3), "can't save NaN or infinity"},
      {x::x_value_list({XValue::integer(1), XValue::number(-INFINITY)}), "can't save NaN or infinity"},
      {x::x_value_feature("Light", 3), "a Light can't be saved; save numbers, text, vectors, lists or objects"},
  };
  for (const Row& row : rows) {
    // Counted afresh for each row, so one row's steps don't use up the budget of the next.
    uint64_t steps = 0;
    auto r = call(world, "Set", {XValue::string("k"), row.value},
                  row.steps_left ? x::StepMeter{&steps, row.steps_left} : x::StepMeter{});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), row.message);
  }
  EXPECT_EQ(read_text(s.file), before);
  // The value in memory must be the old one too. If only the file were kept, the next successful
  // Set would write the refused value out.
  EXPECT_EQ(call(world, "Get", {XValue::string("k")})->as_int(), 1);

  // A list that holds itself is refused instead of recursing without end.
  XValue loop = x::x_value_list({});
  // The list now contains itself, so a walk through its items would not come to an end.
  loop.as_list().items.push_back(loop);
  EXPECT_FALSE(call(world, "Set", {XValue::string("loop"), loop}));
  // Emptying the list breaks the cycle before the value goes out of scope.
  loop.as_list().items.clear();
  EXPECT_EQ(read_text(s.file), before);

  // The deepest list that is accepted reads back in a new World.
  auto nested = [](int levels) {
    // Wraps the integer in the given number of lists: nested(2) is [[1]].
    XValue v = XValue::integer(1);
    for (int i = 0; i < levels; ++i) v = x::x_value_list({v});
    return v;
  };
  // The limit lies between these two calls: 127 nested lists are refused and 126 accepted. The
  // store's own object adds one more level around them in the file.
  EXPECT_FALSE(call(world, "Set", {XValue::string("deep"), nested(127)}));
  ASSERT_TRUE(call(world, "Set", {XValue::string("deep"), nested(126)}));
  // A new World has to parse the file. If the writer accepted deeper values than the reader does,
  // the whole store would be lost on the next start.
  ecs::World again;
  EXPECT_TRUE(call(again, "Has", {XValue::string("deep")})->as_bool());
}

TEST(Save, ArgumentErrors) {
  SaveWorld s;
  ecs::World world;
  struct Row {
    const char* member;
    std::vector<XValue> args;
    const char* message;
  };
  // The key must be a string and is checked first, with "..." in the message; a Set that has a key
  // but no value gets the fuller form. An unknown member is reported as such even without
  // arguments.
  const Row rows[] = {
      {"Set", {XValue::integer(1)}, "Set(\"key\", ...)"},
      {"Set", {XValue::string("k")}, "Set(\"key\", value)"},
      {"Get", {}, "Get(\"key\", ...)"},
      {"Has", {XValue()}, "Has(\"key\", ...)"},
      {"Delete", {}, "Delete(\"key\", ...)"},
      {"Foo", {}, "unknown member `Foo`"},
  };
  for (const Row& row : rows) {
    auto r = call(world, row.member, row.args);
    ASSERT_FALSE(r) << row.member;
    EXPECT_EQ(r.error(), row.message);
  }
}

TEST(Save, ADamagedFileIsKeptAsideNotOverwritten) {
  // Cut off in the middle, valid JSON that isn't an object, text after the end, and bytes that
  // aren't JSON at all.
  const char* damaged[] = {"{\"a\": 1", "[1, 2]", "{} trailing", "\xff\xfe{}"};
  for (const char* text : damaged) {
    // Each text gets its own folder, because the file kept aside has the same name every time.
    SaveWorld s;
    std::ofstream(s.file, std::ios::binary) << text;
    core::App app;  // for the Console
    ecs::World& world = app.world;
    // The first call on a World loads the file. A damaged one gives an empty store and not an
    // error, so the script carries on.
    auto keys = call(world, "Keys", {});
    ASSERT_TRUE(keys);
    EXPECT_TRUE(keys->as_list().items.empty());
    fs::path aside = s.file;
    aside += ".damaged";
    EXPECT_EQ(read_text(aside), text);
    ASSERT_TRUE(call(world, "Set", {XValue::string("fresh"), XValue::integer(1)}));
    EXPECT_EQ(read_text(s.file), "{\n  \"fresh\": 1\n}");
    // Read again after the Set: writing the new store must not touch the copy that was put aside.
    EXPECT_EQ(read_text(aside), text);
    auto console = world.resource<core::Console>();
    // The file is reported once, when it is loaded; the Set that follows adds no second line.
    ASSERT_EQ(console->lines.size(), 1u);
    EXPECT_EQ(console->lines[0].level, core::console_level::warning);
    EXPECT_NE(console->lines[0].text.find("kept it as"), std::string::npos) << console->lines[0].text;
  }
}

TEST(Save, AnOversizedFileIsKeptAsideUnread) {
  SaveWorld s;
  {
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before it is resized.
    std::ofstream(s.file, std::ios::binary) << "{}";
  }
  // One byte over the limit of 64 MiB.
  fs::resize_file(s.file, (std::uintmax_t{64} << 20) + 1);  // sparse: nothing is written
  core::App app;  // for the Console
  ecs::World& world = app.world;
  auto keys = call(world, "Keys", {});
  ASSERT_TRUE(keys);
  EXPECT_TRUE(keys->as_list().items.empty());
  fs::path aside = s.file;
  aside += ".damaged";
  EXPECT_EQ(fs::file_size(aside), (std::uintmax_t{64} << 20) + 1);
  auto console = world.resource<core::Console>();
  ASSERT_EQ(console->lines.size(), 1u);
  // 64 * 1024 * 1024 = 67108864. The zero bytes after "{}" would make the text damaged as well, so
  // the message is what shows that the size was the reason.
  EXPECT_NE(console->lines[0].text.find("more than the limit of 67108864 bytes"), std::string::npos) << console->lines[0].text;
}

TEST(Save, AFolderAtTheSavePathIsLeftAlone) {
  SaveWorld s;
  // Creates a directory with the name of the save file, so the path exists but can be neither read
  // nor replaced as a file.
  fs::create_directories(s.file);
  std::ofstream(s.file / "inside.txt") << "keep";
  core::App app;  // for the Console
  ecs::World& world = app.world;
  auto keys = call(world, "Keys", {});
  ASSERT_TRUE(keys);
  EXPECT_TRUE(keys->as_list().items.empty());
  // The store starts empty, but a write can't put a file where the folder is. The script learns
  // this from the returned error.
  auto set = call(world, "Set", {XValue::string("k"), XValue::integer(1)});
  ASSERT_FALSE(set);
  EXPECT_TRUE(set.error().starts_with("can't save: ")) << set.error();
  EXPECT_EQ(read_text(s.file / "inside.txt"), "keep");
  fs::path aside = s.file;
  aside += ".damaged";
  // Unlike a damaged file, a folder is not moved aside.
  EXPECT_FALSE(fs::exists(aside));
  auto console = world.resource<core::Console>();
  ASSERT_EQ(console->lines.size(), 1u);
  // An error here, where a damaged file gives a warning. There is one line only, since the failed
  // Set reports to its caller and not to the Console.
  EXPECT_EQ(console->lines[0].level, core::console_level::error);
}

TEST(Save, NoLocationKeepsChangesInMemory) {
  // nullopt leaves the variable without a value, so no file is named that way either.
  zub::test_support::ScopedEnv env("ZUB_SAVE_FILE", std::nullopt);
  ecs::World world;  // no Resources: no project to name the file after
  EXPECT_TRUE(call(world, "Get", {XValue::string("k")})->is_null());
  auto set = call(world, "Set", {XValue::string("k"), XValue::integer(2)});
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error(), "saving isn't available here");
  // The Set failed, yet its value stays for the rest of the session. This differs from a value
  // that can't be saved at all, which leaves the store as it was.
  EXPECT_EQ(call(world, "Get", {XValue::string("k")})->as_int(), 2);
}

TEST(Save, LocationFromTheProjectFolderName) {
  zub::test_support::ScopedEnv env;
  // This variable would name the save file directly, so it has to be absent for the location to
  // come from the project.
  env.unset("ZUB_SAVE_FILE");
  Project settings;
  // The settings folder is pointed at a temporary one and APPDATA is removed, so the test doesn't
  // depend on the user's own settings.
  env.set("XDG_CONFIG_HOME", settings.root);
  env.unset("APPDATA");
  Project project;
  fs::path folder = project.root / "My Game!";
  fs::create_directories(folder);
  ecs::World world;
  world.insert_resource(resource::Resources{folder, nullptr});
  auto where = save::save_file_location(world);
  ASSERT_TRUE(where);
  // The space and the "!" each become an underscore, and the project folder's name becomes the
  // file name.
  EXPECT_EQ(where->filename(), "My_Game_.json");
  EXPECT_EQ(where->parent_path().filename(), "saves");
}

TEST(Save, SmallConversions) {
  // The hyphen and the non-ASCII letter are kept, while the space and the dot are replaced.
  EXPECT_EQ(save::sanitize_file_name("Spiel-Ä 1.x"), "Spiel-Ä_1_x");
  // The number is 2^64 - 1, more than a signed 64-bit integer can hold, so it is read as a Float
  // instead of wrapping to -1.
  auto big = json::parse("{\"n\": 18446744073709551615, \"v\": {\"$vector\": [1, \"x\", 2]}, "
                         "\"w\": {\"$vector\": [1, 2, 3], \"more\": 1}}");
  ASSERT_TRUE(big);
  XValue n = save::json_to_x_value(*big->find("n"));
  EXPECT_TRUE(n.is(x::XKind::Float));
  XValue v = save::json_to_x_value(*big->find("v"));
  ASSERT_TRUE(v.is(x::XKind::Vector));
  // An element that isn't a number counts as 0; the value is still a vector.
  EXPECT_EQ(v.as_vec().y, 0.0);
  // "$vector" marks a vector only when it is the sole key. With another key beside it the value
  // stays an ordinary object and loses nothing.
  EXPECT_TRUE(save::json_to_x_value(*big->find("w")).is(x::XKind::Object));
}

}  // namespace
}  // namespace zub::script::test
