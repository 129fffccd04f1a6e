#pragma once
// A document held in pieces rather than one list (the editor's history keeps its
// records so), and one record given to an entity that exists already.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "zub/gamesys/scene_file.hpp"

namespace zub::gamesys {

// write_scene_file's text for a document whose records are the pieces' records in
// order, those of each piece after the last's; the same failures.
Result<std::string> write_scene_pieces(std::uint32_t version, std::span<const std::span<const EntityData>> pieces);
// The same text handed to `put` in parts, in order, each as soon as it is made (a long
// document is made on a few threads), and not kept once given. A failure of `put`
// stops the writing and is returned.
Result<void> write_scene_pieces(std::uint32_t version, std::span<const std::span<const EntityData>> pieces,
                                const std::function<Result<void>(std::string_view)>& put);

// Makes an existing entity hold what spawning `record` would give it: the record's
// components, and none of the others a record can give. Its links (parent, children,
// root order) stay as they are and transforms are not propagated; values already
// equal are left alone.
void assign_record(ecs::World& world, ecs::Entity e, const EntityData& record);

}  // namespace zub::gamesys
