/*
 * Checks that the post shader text compiles both with single-sample and with multisampled depth,
 * and that only the single-sample form is rewritten.
 */
#include "zub/post/shader.hpp"

#include <gtest/gtest.h>

#include "zub/graphics/pipeline.hpp"

namespace zub::post {
namespace {

TEST(PostShader, CompilesForOneAndFourSamples) {
  for (uint32_t samples : {1u, 4u}) {
    SCOPED_TRACE(samples);
    std::string text = post_shader_for(samples);
    EXPECT_EQ(text.find("texture_depth_multisampled_2d") == std::string::npos, samples == 1);
    auto words = graphics::compile_glsl(text, "zub post");
    ASSERT_TRUE(words) << words.error().chain();
  }
  // Four samples need no replacement.
  EXPECT_EQ(post_shader_for(4), post_shader_source());
}

}  // namespace
}  // namespace zub::post
