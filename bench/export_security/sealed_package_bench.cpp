// Opening a 256 MiB sealed game: the signature over the whole package and the
// decryption in the encrypted level in memory, and the player's opening from the file
// on disk, checked in pieces with the game pack's names read, at both levels.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "zub/export_security/sealed_package.hpp"
#include "zub/resource/game_pack.hpp"

using namespace zub::export_security;

namespace {

constexpr std::size_t pack_size = 256u << 20;

// Holds one pack sealed at both levels, each in memory and on disk, so that the four benchmarks
// open the same content. The files live as long as this object.
struct Sealed {
  PublicKey public_key{};
  ContentKey content{};
  Bytes signed_package, encrypted_package;
  std::filesystem::path signed_file, encrypted_file;

  Sealed() {
    std::array<std::uint8_t, 32> seed;
    // Fixed seed and content key bytes make the keys the same on every run.
    seed.fill(9);
    auto key = *PublisherKey::from_seed(seed);
    public_key = key.public_key();
    content.fill(3);
    // A game pack of one big file and the project file.
    Bytes pack = {'Z', 'U', 'B', 'P', 'A', 'C', 'K', '1', 2, 0, 0, 0};
    // Appends one entry: name length, name, content size, content. Both numbers take four bytes,
    // lowest first, so "zub.project" starts with 11, 0, 0, 0. A size must therefore stay below 4
    // GiB.
    auto put = [&](std::string_view name, std::size_t size) {
      for (int i = 0; i < 4; ++i) pack.push_back(static_cast<std::uint8_t>(name.size() >> (8 * i)));
      pack.insert(pack.end(), name.begin(), name.end());
      for (int i = 0; i < 4; ++i) pack.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
      // The start is kept as an index because the resize may move the buffer.
      std::size_t at = pack.size();
      pack.resize(at + size);
      for (std::size_t i = 0; i < size; ++i) pack[at + i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    };
    put("zub.project", 16);
    // Fills the pack to exactly pack_size: 8 is the two number fields and 14 the length of this
    // name. The header's 12 bytes and the first entry's 35 make 47, leaving 268,435,387 for the
    // content. A longer name needs a new 14.
    put("data/world.bin", pack_size - pack.size() - 8 - 14);
    std::string meta = package_metadata("Bench", "linux", "0000000000000000");
    Bytes m(meta.begin(), meta.end());
    // The signed level gets no content key; the encrypted one gets the key that its opening must
    // be given again.
    signed_package = *seal_export(pack, key, ProtectionLevel::Signed, std::nullopt, m);
    encrypted_package = *seal_export(pack, key, ProtectionLevel::Encrypted, content, m);
    auto write = [](const std::filesystem::path& file, const Bytes& bytes) {
      // The temporary stream closes at the end of the statement, so each file is fully written
      // before a benchmark opens it.
      std::ofstream(file, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    const auto folder = std::filesystem::temp_directory_path();
    signed_file = folder / "zub_bench_game_signed.zubseal";
    encrypted_file = folder / "zub_bench_game_encrypted.zubseal";
    write(signed_file, signed_package);
    write(encrypted_file, encrypted_package);
  }
  ~Sealed() {
    std::filesystem::remove(signed_file);
    std::filesystem::remove(encrypted_file);
  }
};

// Builds the packages on the first call. The benchmarks call it before their loops, so the
// building and sealing are not timed, and destruction at program exit removes the files.
Sealed& sealed() {
  static Sealed s;
  return s;
}

void BM_OpenSigned(benchmark::State& state) {
  auto& s = sealed();
  for (auto _ : state) {
    // Mode 1 goes with the signed package and no content key; the encrypted benchmark pairs mode 2
    // with the key.
    auto pack = open_sealed_game(s.signed_package, s.public_key, 1, std::nullopt);
    if (!pack) state.SkipWithError("refused");
    benchmark::DoNotOptimize(pack->data());
  }
  // The rate counts sealed bytes, not the bytes of the opened pack.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.signed_package.size()));
}

void BM_OpenEncrypted(benchmark::State& state) {
  auto& s = sealed();
  for (auto _ : state) {
    auto pack = open_sealed_game(s.encrypted_package, s.public_key, 2, s.content);
    if (!pack) state.SkipWithError("refused");
    benchmark::DoNotOptimize(pack->data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.encrypted_package.size()));
}

// From the file on disk as the player opens it.
void open_from_file(benchmark::State& state, const std::filesystem::path& file, std::uint8_t mode,
                    const std::optional<ContentKey>& content, std::size_t size) {
  auto& s = sealed();
  for (auto _ : state) {
    auto pack = open_sealed_game_file(file, s.public_key, mode, content);
    if (!pack) state.SkipWithError("refused");
    // Reading the number of files keeps the opened result in use, so the compiler cannot drop it.
    benchmark::DoNotOptimize(pack->files.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_OpenSignedFromFile(benchmark::State& state) {
  // The size comes from the copy in memory, which holds the same bytes that were written to the
  // file.
  open_from_file(state, sealed().signed_file, 1, std::nullopt, sealed().signed_package.size());
}

void BM_OpenEncryptedFromFile(benchmark::State& state) {
  open_from_file(state, sealed().encrypted_file, 2, sealed().content, sealed().encrypted_package.size());
}

}  // namespace

// A fixed count of three bounds the run, since each opening works through 256 MiB.
BENCHMARK(BM_OpenSigned)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenEncrypted)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenSignedFromFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenEncryptedFromFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
