#pragma once
// The export window's line about the publisher key: its id, or why it cannot be
// loaded, read again whenever the key may have changed (the window opens, a key
// was generated or imported).

#include <string>
#include <variant>

namespace zub::editor {

struct PublisherKeyUnknown {
  friend bool operator==(const PublisherKeyUnknown&, const PublisherKeyUnknown&) = default;
};
struct PublisherKeyId {
  std::string id;  // "xxxx-xxxx-xxxx-xxxx"
  friend bool operator==(const PublisherKeyId&, const PublisherKeyId&) = default;
};
struct PublisherKeyError {
  std::string text;  // the message, then each cause after ": "
  friend bool operator==(const PublisherKeyError&, const PublisherKeyError&) = default;
};
using PublisherKeyStatus = std::variant<PublisherKeyUnknown, PublisherKeyId, PublisherKeyError>;

// Loads the default key as an export without --key would and keeps only its id (the
// seed is wiped as the key is dropped), or the error's whole chain.
void refresh_publisher_key_status(PublisherKeyStatus& status);

}  // namespace zub::editor
