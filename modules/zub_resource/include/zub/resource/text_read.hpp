#pragma once
// read_resource_text in two steps, for a reader with other work to do while a large
// text is checked: the bytes, then (on any thread) the check that read_resource_text
// makes of them, with the same errors. A large file's text is seen where the system
// keeps the file, not copied (see platform::MappedText): use_resource_text runs the
// reader and the check side by side and then asks whether the file changed under them.
//
//   auto read = resource::read_resource_text_unchecked(res, "main.zscene");
//   auto staged = resource::use_resource_text("main.zscene", *read, stage);

#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "zub/core/error.hpp"
#include "zub/platform/file_read.hpp"
#include "zub/resource/resources.hpp"

namespace zub::resource {

struct UncheckedText {
  platform::MappedText text;
  bool checked = false;  // a text from the game pack is checked as it is read
};

Result<UncheckedText> read_resource_text_unchecked(const Resources& res, std::string_view path);
Result<void> check_resource_text(std::string_view path, const UncheckedText& read);
// "reading {path}: the file changed size while it was read" when the file shrank
// under the text; ask once the text's last use is over.
Result<void> resource_text_intact(std::string_view path, const UncheckedText& read);

// Texts from this size on are checked on a thread of their own while they are used.
inline constexpr std::size_t checked_aside_from = std::size_t{1} << 20;

struct NothingAside {
  void operator()(std::string_view) const {}
};

// `use(text)`, with the check that the text is UTF-8 and `aside(text)` made meanwhile
// (on a thread of their own for a large text). Then, in this order: the file having
// changed under the text, the check's error (each through `read_error`, for the
// caller's context), or what `use` gave.
template <class Use, class ReadError, class Aside = NothingAside>
auto use_resource_text(std::string_view path, const UncheckedText& read, Use&& use, ReadError&& read_error,
                       Aside&& aside = {}) -> decltype(use(std::string_view())) {
  const std::string_view text = read.text.view();
  Result<void> checked;
  auto beside = [&] {
    checked = check_resource_text(path, read);
    aside(text);
  };
  std::jthread checking;
  if (text.size() >= checked_aside_from) {
    try {
      checking = std::jthread(beside);
    } catch (const std::system_error&) {
    }
  }
  if (!checking.joinable()) {
    // A short text is checked before it is used, as a text read whole is.
    beside();
    if (!checked) return std::unexpected(read_error(std::move(checked.error())));
  }
  auto used = use(text);
  if (checking.joinable()) checking.join();
  if (auto intact = resource_text_intact(path, read); !intact) return std::unexpected(read_error(std::move(intact.error())));
  if (!checked) return std::unexpected(read_error(std::move(checked.error())));
  return used;
}

}  // namespace zub::resource
