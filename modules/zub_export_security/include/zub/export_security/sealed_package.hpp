#pragma once
// Protection levels and the sealed package game.zubseal: the game pack, in the
// clear or encrypted, behind a small header and an Ed25519 signature over all of it.
//
// In the encrypted level the content key travels inside the exported player, next
// to the package: encryption makes the package tamper-evident and keeps casual
// readers out, it does not keep the game's files secret from a determined one.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <future>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/export_security/publisher_key.hpp"
#include "zub/resource/game_pack.hpp"
#include "zub/resource/size_limit.hpp"

namespace zub::export_security {

using Bytes = std::vector<std::uint8_t>;
using ContentKey = std::array<std::uint8_t, 32>;

enum class ProtectionLevel : std::uint8_t { Standard = 0, Signed = 1, Encrypted = 2 };

inline constexpr std::string_view seal_magic = "ZUBSEAL1";
inline constexpr std::string_view sealed_package_name = "game.zubseal";
inline constexpr std::size_t seal_fixed_size = 120;  // header, both lengths and the signature
// The largest package a player opens.
inline constexpr std::uint64_t max_sealed_package_bytes = std::uint64_t{4} << 30;
inline constexpr resource::SizeLimit sealed_package_limit{max_sealed_package_bytes,
                                                          "of a sealed package that a player opens"};

// "standard", "signed", "encrypted".
std::string_view protection_name(ProtectionLevel level);

// Trimmed, ASCII letters lowered: "standard"/"none"/"plain", "signed",
// "encrypted"/"signed+encrypted"/"signed-encrypted"; anything else is nothing.
std::optional<ProtectionLevel> parse_trust_mode(std::string_view text);

// The four metadata lines; line feeds in the title become spaces.
std::string package_metadata(std::string_view title, std::string_view platform, std::string_view build_id);

Result<Bytes> seal_export(std::span<const std::uint8_t> pack, const PublisherKey& key, ProtectionLevel level,
                          const std::optional<ContentKey>& content_key, std::span<const std::uint8_t> metadata);

struct SealedPackage {
  Bytes bytes;
  std::optional<ContentKey> content_key;  // present in the encrypted level only
};

struct SealOptions {
  std::filesystem::path project_folder;
  std::string title;
  std::string platform;  // "windows", "linux", "mac" or "web"
  std::string build_id;
  ProtectionLevel level = ProtectionLevel::Signed;
  // The package's file is refused past this, before the game's files are read (a web
  // export's is served by web play, which holds its files to less).
  resource::SizeLimit package_limit = sealed_package_limit;
};

// Where the pack of a package with these options goes: `game.zubseal`, its header
// and signature beside the pack, and its limit.
resource::PackInto sealed_pack_into(const SealOptions& options);

// Packs the project folder (leaving out `excluded`) and seals the pack, with a fresh
// content key in the encrypted level.
Result<SealedPackage> write_sealed_package(const SealOptions& options, std::span<const std::filesystem::path> excluded,
                                           const PublisherKey& key);
// The same package written into `file`, a new file (never one that exists, never
// through a link; removed again on failure), the game's files streamed into it, so that
// memory stays flat while they are packed; the content key of the encrypted level.
Result<std::optional<ContentKey>> write_sealed_package_file(const SealOptions& options,
                                                            std::span<const std::filesystem::path> excluded,
                                                            const PublisherKey& key,
                                                            const std::filesystem::path& file);
// The same with the pack planned before (`plan_game_pack` with `sealed_pack_into`).
Result<std::optional<ContentKey>> write_planned_sealed_package_file(const SealOptions& options,
                                                                    const resource::PackPlan& pack,
                                                                    const PublisherKey& key,
                                                                    const std::filesystem::path& file);

// --- the player's side ---

struct SealError {
  enum class Kind : std::uint8_t {
    Missing, NotSealed, UnsupportedVersion, WrongMode, WrongPublisher, BadSignature, Damaged, CannotDecrypt
  };
  Kind kind = Kind::Damaged;
  std::uint16_t version = 0;  // UnsupportedVersion
  std::uint8_t expected = 0;  // WrongMode: the slot's mode
  std::uint8_t found = 0;     // WrongMode: the package's mode

  std::string message() const;
  friend bool operator==(const SealError&, const SealError&) = default;
};

// "Standard", "Signed", "Signed + Encrypted".
std::string_view seal_mode_name(std::uint8_t mode);

// Checks the package against the slot's key and mode and returns the game pack.
// The working copy of the content key is wiped whatever the outcome.
std::expected<Bytes, SealError> open_sealed_game(std::span<const std::uint8_t> package, const PublicKey& public_key,
                                                 std::uint8_t mode, const std::optional<ContentKey>& content_key);
// The player's opening: the package read from its file in pieces and checked whole
// (signature, and tag in the encrypted level) before anything of it is used, holding
// no more than a few pieces at once. The game pack's files are then read from the file
// when asked for, each piece checked again against a keyed mark taken in the check, so
// that bytes changed in the file since are refused, never used. Errors name the file
// for what cannot be read and give SealError's message for a refused package.
Result<resource::GamePack> open_sealed_game_file(const std::filesystem::path& package, const PublicKey& public_key,
                                                 std::uint8_t mode, const std::optional<ContentKey>& content_key);

// The same opening with the whole check on a thread of its own, so that a player starts
// its engine meanwhile: the header's checks are made at once, and the game pack is
// handed out by `wait` only once the whole check has passed.
class PendingSealedGame {
 public:
  // The game pack, or the error of the check; once.
  Result<resource::GamePack> wait();

 private:
  friend Result<PendingSealedGame> start_sealed_game_check(const std::filesystem::path&, const PublicKey&, std::uint8_t,
                                                           const std::optional<ContentKey>&);
  std::future<Result<resource::GamePack>> result_;
};
Result<PendingSealedGame> start_sealed_game_check(const std::filesystem::path& package, const PublicKey& public_key,
                                                  std::uint8_t mode, const std::optional<ContentKey>& content_key);

}  // namespace zub::export_security
