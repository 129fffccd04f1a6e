/*
 * Exercises lock_file on one lock path in a scratch folder that the fixture makes before a test
 * and removes after it. The first test sets shared and exclusive requests against each other in
 * one process, then against a forked child. The second has no file, a dangling link and a FIFO at
 * the lock's name in turn.
 */
#include "zub/platform/file_lock.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace zub::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FileLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests running side by side out of each other's folder.
    dir = fs::temp_directory_path() / ("zub_file_lock_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  Result<FileLock> take(LockMode mode, std::chrono::milliseconds wait = 50ms, bool create = true) {
    return lock_file(dir / ".zub-lock", mode, wait, "another Zub is changing the store", create);
  }
  fs::path dir;
};

// Readers share the lock and a writer waits for them, in this process and from another.
TEST_F(FileLockTest, ReadersShareAndAWriterHasItAlone) {
  auto a = take(LockMode::shared), b = take(LockMode::shared);
  ASSERT_TRUE(a && b);
  auto busy = take(LockMode::exclusive);
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().chain(),
            "another Zub is changing the store (" + (dir / ".zub-lock").string() + " is held); try again when it is done");
  a->release();
  b->release();
  EXPECT_TRUE(take(LockMode::exclusive));

  int held[2];
  ASSERT_EQ(::pipe(held), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The lock outlives the report by 300 ms; _exit runs no destructors, so it goes with the
    // process.
    auto reading = take(LockMode::shared);
    (void)!::write(held[1], reading ? "y" : "n", 1);
    ::usleep(300'000);
    ::_exit(0);
  }
  char c = 0;
  // Blocks until the child has reported, so the checks below start while its lock is held.
  ASSERT_EQ(::read(held[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_TRUE(take(LockMode::shared)) << "another process's reader shares it";
  // The default 50 ms wait ends well inside the child's 300 ms; the 5000 ms below outlasts it.
  EXPECT_FALSE(take(LockMode::exclusive)) << "another process's reader keeps a writer out";
  EXPECT_TRUE(take(LockMode::exclusive, 5000ms)) << "the writer has it once the reader lets go";
  ::waitpid(child, nullptr, 0);
  ::close(held[0]);
  ::close(held[1]);
}

// Without `create` a missing file is this process's lock alone and nothing is made; a
// link or a FIFO at the name is never opened through.
TEST_F(FileLockTest, NothingIsMadeUnaskedAndNothingButAFileIsOpened) {
  {
    auto held = take(LockMode::shared, 50ms, false);
    ASSERT_TRUE(held) << held.error().chain();
    EXPECT_FALSE(fs::exists(dir / ".zub-lock"));
    // Asked with create on, yet it must leave no file: create_symlink below throws if the name is
    // taken.
    EXPECT_FALSE(take(LockMode::exclusive)) << "this process's writer still waits";
  }
  fs::create_directories(dir / "elsewhere");
  // The target does not exist, so a creating open that followed the link would make it.
  fs::create_symlink(dir / "elsewhere/lock", dir / ".zub-lock");
  auto linked = take(LockMode::exclusive);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().chain(), (dir / ".zub-lock").string() + " is a symbolic link");
  EXPECT_FALSE(fs::exists(dir / "elsewhere/lock"));
  fs::remove(dir / ".zub-lock");
  ASSERT_EQ(::mkfifo((dir / ".zub-lock").c_str(), 0600), 0);
  for (LockMode mode : {LockMode::shared, LockMode::exclusive}) {
    auto fifo = take(mode);
    ASSERT_FALSE(fifo);
    EXPECT_EQ(fifo.error().chain(), (dir / ".zub-lock").string() + " is not a regular file");
  }
}

}  // namespace
}  // namespace zub::platform
