#pragma once
// The bytes of web/zub.js, embedded at build time (web_player.cmake).

#include <span>

namespace zub::export_security {

std::span<const unsigned char> web_player_script_bytes();

}  // namespace zub::export_security
