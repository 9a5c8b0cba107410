// Copyright 2026 The vesk Authors

#include "vesk/inspector/scalar.h"

#include "gtest/gtest.h"

namespace vesk::inspector {
namespace {

// Checks that each constructor sets its kind and that accessors reinterpret the stored bits
// instead of converting the value.
TEST(InspectorScalarTest, KindsAndBitReinterpretation) {
    EXPECT_TRUE(Scalar().IsNull());
    EXPECT_EQ(Scalar().AsU32(), 0u);

    const Scalar b(true);
    EXPECT_TRUE(b.IsBool());
    EXPECT_TRUE(b.AsBool());
    EXPECT_FALSE(Scalar(false).AsBool());

    const Scalar u(uint32_t{4000000000u});
    EXPECT_TRUE(u.IsU32());
    EXPECT_EQ(u.AsU32(), 4000000000u);
    // The same 32 bits read as signed: 4000000000 - 4294967296 = -294967296.
    EXPECT_EQ(u.AsI32(), -294967296);

    const Scalar i(int32_t{-1});
    EXPECT_TRUE(i.IsI32());
    EXPECT_EQ(i.AsU32(), 0xFFFFFFFFu);

    // This value is exactly representable as a float, so exact comparison works.
    const Scalar f(0.0999755859375f);
    EXPECT_TRUE(f.IsFloat());
    EXPECT_FALSE(f.IsU32() || f.IsI32() || f.IsBool() || f.IsNull());
    EXPECT_EQ(f.AsFloat(), 0.0999755859375f);
    EXPECT_EQ(f.AsU32(), 1036828672u);  // the float's bit pattern
}

}  // namespace
}  // namespace vesk::inspector
