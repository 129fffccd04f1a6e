// The sealed package reader on arbitrary bytes, as they come and again re-signed
// with the slot's own key, so that the layout, decryption and game pack readers
// behind the signature check are reached too. The player's opening from the file must
// answer exactly as the copying one: the same refusal, or the same game pack, its
// files read from the file as the copy's are.
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "zub/export_security/sealed_package.hpp"
#include "zub/resource/game_pack.hpp"

using namespace zub::export_security;

namespace {

struct Keys {
  PublicKey public_key{};
  unsigned char secret[crypto_sign_SECRETKEYBYTES];
  ContentKey content{};
  Keys() {
    if (sodium_init() < 0) std::abort();
    unsigned char seed[32];
    std::memset(seed, 7, sizeof seed);
    crypto_sign_seed_keypair(public_key.data(), secret, seed);
    content.fill(0x42);
  }
};

const Keys& keys() {
  static Keys k;
  return k;
}

// The package as a file of this process's own, as the player finds it.
struct PackageFile {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("zub_sealed_fuzz_" + std::to_string(::getpid()) + ".zubseal");
  ~PackageFile() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

const std::filesystem::path& package_file(const std::vector<std::uint8_t>& package) {
  static const PackageFile file;
  const std::filesystem::path& path = file.path;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  if (!package.empty() && ::write(fd, package.data(), package.size()) != static_cast<ssize_t>(package.size()))
    std::abort();
  ::close(fd);
  return path;
}

void check(const std::vector<std::uint8_t>& package, std::uint8_t mode, bool resigned) {
  const Keys& k = keys();
  auto opened = open_sealed_game(package, k.public_key, mode, k.content);
  auto from_file = open_sealed_game_file(package_file(package), k.public_key, mode, k.content);
  if (!opened) {
    if (from_file || from_file.error().chain() != opened.error().message()) std::abort();
    // A package signed by the slot's own key, with the right id, is never refused for its signature.
    if (resigned && opened.error().kind == SealError::Kind::BadSignature) std::abort();
    if (opened.error().message().empty()) std::abort();
    return;
  }
  if (package.size() < seal_fixed_size) std::abort();
  std::uint32_t m = 0;
  std::memcpy(&m, package.data() + 44, 4);
  std::size_t p = package.size() - 120 - m;
  if (package[10] == 1 && opened->size() != p) std::abort();
  if (package[10] == 2 && opened->size() + 16 != p) std::abort();
  auto copied = zub::resource::read_game_pack(*opened);
  if (copied.has_value() != from_file.has_value()) std::abort();
  if (!copied) {
    if (copied.error().chain() != from_file.error().chain()) std::abort();
    return;
  }
  if (copied->files.size() != from_file->files.size()) std::abort();
  for (const auto& [name, file] : copied->files) {
    auto it = from_file->files.find(name);
    if (it == from_file->files.end() || !(it->second == zub::resource::Bytes(file.begin(), file.end()))) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::uint8_t> package(data, data + size);
  std::uint8_t mode = size > 10 ? data[10] : 1;
  check(package, mode, false);
  if (size >= seal_fixed_size) {
    KeyIdBytes id = publisher_key_id_bytes(keys().public_key);
    std::memcpy(package.data() + 12, id.data(), id.size());
    crypto_sign_detached(package.data() + size - 64, nullptr, package.data(), size - 64, keys().secret);
    check(package, mode, true);
  }
  return 0;
}
