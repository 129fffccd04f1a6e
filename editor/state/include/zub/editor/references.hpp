#pragma once
// Rewriting project paths inside stored documents when a file gets a new name.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "zub/core/error.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/json/value.hpp"

namespace zub::editor {

// Replaces every string value anywhere in the tree that equals `old_text` byte for
// byte; the number of replacements.
std::uint64_t rewrite_value_references(json::Value& tree, std::string_view old_text, std::string_view new_text);

// The document with every text value equal to the old path replaced, and the count;
// none when nothing matched or the tree does not convert back.
std::optional<std::pair<gamesys::SceneFile, std::uint64_t>> rewrite_scene_references(const gamesys::SceneFile& document,
                                                                                     std::string_view old_path,
                                                                                     std::string_view new_path);

// As above, with the reason when the document does not convert back; none when
// nothing matched.
Result<std::optional<std::pair<gamesys::SceneFile, std::uint64_t>>> try_rewrite_scene_references(
    const gamesys::SceneFile& document, std::string_view old_path, std::string_view new_path);

}  // namespace zub::editor
