// Copyright 2026 The vesk Authors

#include "vesk/writer/array_length_from_uniform_options.h"

#include <utility>

#include "gtest/gtest.h"
#include "vesk/writer/hlsl/sanitized_result.h"

namespace vesk::writer {
namespace {

// Checks the value semantics of the options struct, above all that copies are independent and that
// both moves leave the source map empty, and then the initial state of the HLSL writer's result.
TEST(ArrayLengthFromUniformOptionsTest, DefaultCopyAndMove) {
    ArrayLengthFromUniformOptions empty;
    EXPECT_EQ(empty.sizes_buffer_binding, (BindingPoint{0, 0}));
    EXPECT_TRUE(empty.size_index_by_binding.empty());

    ArrayLengthFromUniformOptions options;
    options.sizes_buffer_binding = BindingPoint{1, 2};
    options.size_index_by_binding[BindingPoint{0, 3}] = 7;

    // Changing the copy's map and binding must leave the original at one entry and {1, 2}.
    ArrayLengthFromUniformOptions copy = options;
    copy.size_index_by_binding[BindingPoint{0, 4}] = 8;
    copy.sizes_buffer_binding.binding = 9;
    EXPECT_EQ(options.sizes_buffer_binding, (BindingPoint{1, 2}));
    EXPECT_EQ(options.size_index_by_binding.size(), 1u);

    // The copy held {0, 3} and {0, 4}, hence two entries, and its binding had become {1, 9}.
    ArrayLengthFromUniformOptions moved = std::move(copy);
    EXPECT_EQ(moved.sizes_buffer_binding, (BindingPoint{1, 9}));
    EXPECT_EQ(moved.size_index_by_binding.size(), 2u);
    EXPECT_TRUE(copy.size_index_by_binding.empty());  // NOLINT(bugprone-use-after-move)

    // The target held only {0, 3} before, so finding {0, 4} shows that its map was replaced.
    options = std::move(moved);
    EXPECT_EQ(options.size_index_by_binding.at(BindingPoint{0, 4}), 8u);
    EXPECT_TRUE(moved.size_index_by_binding.empty());  // NOLINT(bugprone-use-after-move)
}

TEST(ArrayLengthFromUniformOptionsTest, SanitizedResultStartsEmpty) {
    hlsl::SanitizedResult result;
    EXPECT_FALSE(result.program.IsValid());
    EXPECT_TRUE(result.used_array_length_from_uniform_indices.empty());
}

}  // namespace
}  // namespace vesk::writer
