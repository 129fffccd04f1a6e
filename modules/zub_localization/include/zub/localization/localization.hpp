#pragma once
// The language a game world runs in, with room for translated texts by language.

#include <map>
#include <string>
#include <string_view>

namespace zub::localization {

inline constexpr std::string_view kFallbackLanguage = "en-US";

struct Localization {
  static constexpr std::string_view type_name = "zub_localization::Localization";

  std::string language;
  std::string fallback_language{kFallbackLanguage};
  // language code -> text key -> translated text
  std::map<std::string, std::map<std::string, std::string>> translations;
};

}  // namespace zub::localization
