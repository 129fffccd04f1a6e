#pragma once
// read_resource_text in two steps, for a reader with other work to do while a large
// text is checked: the bytes, then (on any thread) the check that read_resource_text
// makes of them, with the same errors.
//
//   auto read = resource::read_resource_text_unchecked(res, "main.zscene");
//   ... parse read->text while check_resource_text(path, *read) runs aside ...

#include <string>
#include <string_view>

#include "zub/core/error.hpp"
#include "zub/resource/resources.hpp"

namespace zub::resource {

struct UncheckedText {
  std::string text;
  bool checked = false;  // a text from the game pack is checked as it is read
};

Result<UncheckedText> read_resource_text_unchecked(const Resources& res, std::string_view path);
Result<void> check_resource_text(std::string_view path, const UncheckedText& read);

}  // namespace zub::resource
