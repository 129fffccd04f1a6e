/*
 * Loads the export publisher key and overwrites the caller's status with its id, or with the
 * load's error chain.
 */
#include "zub/editor/export/publisher_key_status.hpp"

#include "zub/editor/export/export_game.hpp"

namespace zub::editor {

void refresh_publisher_key_status(PublisherKeyStatus& status) {
  auto key = load_export_publisher_key(std::nullopt);
  if (!key) status = PublisherKeyError{key.error().chain()};
  else status = PublisherKeyId{export_security::publisher_key_id(key->public_key())};
}

}  // namespace zub::editor
