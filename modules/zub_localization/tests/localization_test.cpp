/*
 * Checks that building the module stores the given language, and that a direct build replaces
 * earlier state while adding the module a second time does not.
 */
#include <gtest/gtest.h>

#include "zub/localization/module.hpp"

namespace zub::localization {
namespace {

TEST(LocalizationModule, KeepsItsLanguageAndTheFallback) {
  struct Row {
    const char* language;
  };
  // An empty language is kept as given; the fallback is not put in its place.
  for (Row r : {Row{"en-US"}, Row{"de-DE"}, Row{""}}) {
    core::App app;
    core::add_module(app, localization_module(r.language));
    auto loc = app.world.resource<Localization>();
    EXPECT_EQ(loc->language, r.language);
    EXPECT_EQ(loc->fallback_language, "en-US");
    EXPECT_TRUE(loc->translations.empty());
    EXPECT_TRUE(app.schedule.empty());  // no systems
  }
}

TEST(LocalizationModule, ReplacesAnEarlierState) {
  core::App app;
  Localization old;
  old.language = "fr-FR";
  old.translations["fr-FR"]["hello"] = "bonjour";
  app.world.insert_resource(old);
  // The whole resource is replaced, so the French table goes too instead of being merged.
  localization_module_build(app, "en-US");
  {
    auto loc = app.world.resource<Localization>();
    EXPECT_EQ(loc->language, "en-US");
    EXPECT_TRUE(loc->translations.empty());
  }
  // A second module of the same name changes nothing.
  core::add_module(app, localization_module("en-US"));
  core::add_module(app, localization_module("ja-JP"));
  EXPECT_EQ(app.world.resource<Localization>()->language, "en-US");
}

}  // namespace
}  // namespace zub::localization
