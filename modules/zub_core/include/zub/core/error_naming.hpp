#pragma once
// A caller whose own line names a file puts it in front of an error whose readers
// named that file already ("reading {name}", "decoding image {name}"): the name shows
// once.
//
//   report(context_naming(image.error(), path, path).chain());  // "sprites/a.png: not a PNG"

#include <string>
#include <string_view>

#include "zub/core/error.hpp"

namespace zub {

// The chain from its first link that says more than `name`: a link "{name}" or
// "{words} {name}" is left out, the last link never.
inline const Error& past_links_naming(const Error& error, std::string_view name) {
  auto names_only = [&](std::string_view message) {
    if (name.empty() || !message.ends_with(name)) return false;
    return message.size() == name.size() || message[message.size() - name.size() - 1] == ' ';
  };
  const Error* e = &error;
  while (e->cause() && names_only(e->message())) e = e->cause();
  return *e;
}

// `line` in front of the chain, without the links that name `name` again: neither a
// link "{name}" or "{words} {name}", nor the "{name}: " a reader's own line begins with.
inline Error context_naming(const Error& error, std::string line, std::string_view name) {
  const Error& rest = past_links_naming(error, name);
  std::string_view message = rest.message();
  if (!name.empty() && message.size() > name.size() + 2 && message.starts_with(name) &&
      message.substr(name.size(), 2) == ": ") {
    std::string reason(message.substr(name.size() + 2));
    return Error(std::move(line), rest.cause() ? Error(std::move(reason), *rest.cause()) : Error(std::move(reason)));
  }
  return Error(std::move(line), rest);
}

}  // namespace zub
