#pragma once
// A question handed to the assistant panel, which sends it when it sees `pending`.

#include <string>

namespace zub::editor {

struct AssistantRequest {
  std::string mode;
  std::string question;
  bool pending = false;
};

}  // namespace zub::editor
