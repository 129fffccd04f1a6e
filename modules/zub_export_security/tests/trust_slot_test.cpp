/*
 * Checks how a player binary is given the key it trusts: write_trust_slot fills empty slots inside
 * a file's bytes, and parse_trust_slot reads one back. A slot is 128 bytes: a 16-byte marker, the
 * mode at 16, the public key at 17, the content key at 49, and zeros from 81 on. The tests build
 * small files around such slots in memory; the last one goes through copy_player_with_trust and
 * real paths to check the errors for unreadable players.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "zub/export_security/trust_slot.hpp"

namespace zub::export_security {
namespace {

constexpr std::string_view marker = "ZUB-TRUST-SLOT:1";

// Marker plus zeros is what counts as empty; a single nonzero byte after the marker makes the slot
// taken.
Bytes empty_slot() {
  Bytes b(marker.begin(), marker.end());
  b.resize(trust_slot_size, 0);
  return b;
}

Bytes file_of(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The content key is present for mode 2 alone. The fills 0xAB and 0xCD differ, so swapped or
// shifted fields would show.
TrustValues values(std::uint8_t mode) {
  TrustValues v;
  v.mode = mode;
  v.public_key.fill(0xAB);
  if (mode == 2) v.content_key = ContentKey{};
  if (mode == 2) v.content_key->fill(0xCD);
  return v;
}

TEST(TrustSlot, FillsEveryEmptySlot) {
  const Bytes pad(5, 0x11);
  Bytes filled_before = empty_slot();
  filled_before[16] = 1;
  // The marker is whole, but just 100 of the slot's 128 bytes remain in the file, so writing there
  // would run past the end.
  Bytes near_end(marker.begin(), marker.end());
  near_end.resize(100, 0);
  struct Row {
    const char* what;
    Bytes file;
    std::size_t count;  // 0: refused
  };
  const Row rows[] = {
      {"one slot", file_of({pad, empty_slot(), pad}), 1},
      {"two slots", file_of({empty_slot(), pad, empty_slot()}), 2},
      {"no marker", pad, 0},
      {"already filled", file_of({pad, filled_before}), 0},
      {"marker too close to the end", file_of({pad, near_end}), 0},
      // A marker inside the zero run of a would-be slot makes that slot not empty; the
      // search goes on 16 bytes later and finds the inner one.
      {"overlapping markers", file_of({Bytes(marker.begin(), marker.end()), empty_slot()}), 1},
  };
  for (const auto& r : rows) {
    Bytes file = r.file;
    auto got = write_trust_slot(file, values(2));
    if (r.count == 0) {
      ASSERT_FALSE(got) << r.what;
      EXPECT_EQ(got.error().message(),
                "this game player has no empty trust slot (it's from an older Zub, or already protected), so it "
                "can't run protected exports");
      // A refused write must leave the bytes untouched.
      EXPECT_EQ(file, r.file) << r.what;
      continue;
    }
    ASSERT_TRUE(got) << r.what;
    EXPECT_EQ(*got, r.count) << r.what;
    std::size_t seen = 0;
    // Looks at each offset instead of stepping by slots, since slots needn't be aligned: in "two
    // slots" they sit at 0 and 133. In "overlapping markers" offset 0 doesn't parse, because its
    // mode byte is the second marker's 'Z', and the slot at 16 does.
    for (std::size_t i = 0; i + trust_slot_size <= file.size(); ++i) {
      auto slot = parse_trust_slot(std::span<const std::uint8_t, trust_slot_size>(file.data() + i, trust_slot_size));
      if (!slot) continue;
      ++seen;
      EXPECT_EQ(slot->mode, 2);
      EXPECT_EQ(slot->public_key, values(2).public_key);
      EXPECT_EQ(slot->content_key, values(2).content_key);
      EXPECT_TRUE(std::all_of(file.begin() + i + 81, file.begin() + i + 128, [](auto b) { return b == 0; }));
    }
    EXPECT_EQ(seen, r.count) << r.what;
  }
}

TEST(TrustSlot, SignedSlotLeavesTheContentKeyZero) {
  Bytes file = empty_slot();
  ASSERT_TRUE(write_trust_slot(file, values(1)));
  // From 49 on come the content key and the zero tail, so nothing but marker, mode and public key
  // was written.
  EXPECT_TRUE(std::all_of(file.begin() + 49, file.end(), [](auto b) { return b == 0; }));
  auto slot = parse_trust_slot(std::span<const std::uint8_t, trust_slot_size>(file.data(), trust_slot_size));
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->mode, 1);
  EXPECT_FALSE(slot->content_key);
}

TEST(TrustSlot, OnlyAnIntactMarkerWithModeOneOrTwoCounts) {
  struct Row {
    std::size_t at;
    std::uint8_t value;
    bool filled;
  };
  const Row rows[] = {{16, 0, false}, {16, 3, false}, {0, 'z', false}, {15, '2', false}, {16, 1, true}, {16, 2, true}};
  for (const auto& r : rows) {
    Bytes slot = empty_slot();
    // Starts from a slot with a valid mode, so the rows that alter byte 0 or 15 fail through the
    // marker alone.
    slot[16] = 1;
    slot[r.at] = r.value;
    auto got = parse_trust_slot(std::span<const std::uint8_t, trust_slot_size>(slot.data(), trust_slot_size));
    EXPECT_EQ(got.has_value(), r.filled) << r.at << "=" << int(r.value);
  }
  // The test program's own slot was never filled.
  EXPECT_FALSE(read_trust_slot());
}

}  // namespace
}  // namespace zub::export_security

namespace zub::export_security {
namespace {

TEST(TrustSlot, CopyingThePlayerGivesTheSystemsOwnError) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("zub_trust_copy_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path fifo = folder / "fifo";
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here. The
  // player's file type has to be noticed without such a wait, or this test hangs.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Row {
    fs::path path;
    std::string chain;
  };
  const Row rows[] = {
      {folder, "reading " + folder.string() + ": Is a directory"},
      {folder / "missing", "reading " + (folder / "missing").string() + ": No such file or directory"},
      {fifo, "reading " + fifo.string() + ": not a regular file"},
  };
  for (const auto& r : rows) {
    // Both optional arguments are empty, yet the error expected is the file's own, so the path
    // must be judged before they matter.
    auto got = copy_player_with_trust(ProtectionLevel::Signed, r.path, std::nullopt, std::nullopt);
    ASSERT_FALSE(got) << r.path;
    EXPECT_EQ(got.error().chain(), r.chain);
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace zub::export_security
