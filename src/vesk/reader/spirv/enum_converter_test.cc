// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/enum_converter.h"

#include <string>

#include "gtest/gtest.h"
#include "vesk/utils/string_stream.h"

namespace vesk::reader::spirv {
namespace {

// Checks the conversions of SPIR-V numbers and the naming of enumerants through two tables of
// rows, each run as a value-parameterized test. For a conversion row, the map picks the converter
// method, and the returned enumerant is compared as a plain integer, so that one row type serves
// five return types. The success flag and the failure log are then compared with the row's error
// text. Name rows need no converter and compare one string. The map and the number also make up
// the name of a conversion test, so a pair of them may stand in the table once.
enum class Map { kStage, kAddressSpace, kBuiltin, kDimension, kArrayedDimension, kFormat };

// One conversion to check. A failing row states both a value and a text, since the converter
// returns a fallback as well as recording the failure: {kStage, 3, kNone, ...} expects -1 and the
// message that names Geometry.
struct EnumCase {
    Map map;
    // A raw number rather than an enumerant, so that rows can hold values the grammar has no name
    // for, such as 0xffffffff.
    uint32_t spirv;
    // Signed, because the fallback of stages and dimensions is -1.
    int32_t expected;   // the numeric value of the program's enumerant
    // Also decides whether the row counts as a success: the flag has to stay set exactly when this
    // text is empty. It must not be null, as a std::string is made from it.
    const char* error;  // the failure text, "" when the mapping succeeds
};

// Gives the first part of a test name, so a label may hold only letters, digits and underscores.
// The labels must differ, because the maps share numbers: 0 occurs as Stage_0 and as Format_0.
std::string MapName(Map map) {
    switch (map) {
        case Map::kStage:
            return "Stage";
        case Map::kAddressSpace:
            return "AddressSpace";
        case Map::kBuiltin:
            return "Builtin";
        case Map::kDimension:
            return "Dimension";
        case Map::kArrayedDimension:
            return "ArrayedDimension";
        case Map::kFormat:
            return "Format";
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets
    // compilers that check switches point out a new enumerator without a label.
    return "";
}

class SpirvReaderEnumConverterTest : public testing::TestWithParam<EnumCase> {
  protected:
    // Sends the number to the method that the map stands for and casts the result, which gives the
    // test one comparison for all the enumerations.
    int32_t Convert(EnumConverter& converter, Map map, uint32_t value) {
        switch (map) {
            case Map::kStage:
                return static_cast<int32_t>(converter.ToPipelineStage(value));
            case Map::kAddressSpace:
                return static_cast<int32_t>(converter.ToAddressSpace(value));
            case Map::kBuiltin:
                return static_cast<int32_t>(converter.ToBuiltinValue(value));
            case Map::kDimension:
                // Both dimension maps call the same method and differ in the arrayed flag alone:
                // SPIR-V dimension 1 is expected to give 1 here and 2 with the flag set.
                return static_cast<int32_t>(converter.ToTextureDimension(value, false));
            case Map::kArrayedDimension:
                return static_cast<int32_t>(converter.ToTextureDimension(value, true));
            case Map::kFormat:
                return static_cast<int32_t>(converter.ToTexelFormat(value));
        }
        // No row expects -100, so a map without a case fails the comparison instead of passing for
        // kNone.
        return -100;
    }
};

// The flag, the log and the converter are made anew for each row, so a failure in one row cannot
// show up in another.
TEST_P(SpirvReaderEnumConverterTest, Maps) {
    const EnumCase& c = GetParam();
    bool succeeded = true;
    FailureLog text;
    // The converter keeps a copy of this temporary stream. The copy points to the same flag and
    // log, which are declared first and so outlive the converter.
    EnumConverter converter(FailureStream(&succeeded, &text));
    // The conversion happens here, so this line has to stay ahead of the two checks that read the
    // flag and the log.
    EXPECT_EQ(Convert(converter, c.map, c.spirv), c.expected);
    EXPECT_EQ(succeeded, std::string(c.error).empty());
    // Compares the whole log, so a second message fails the row just as a wrong wording does.
    EXPECT_EQ(text.Joined(), c.error);
}

// Stages and dimensions need a fallback outside their valid values, since 0 is the result of a
// valid input for both. The other three enumerations fall back to 0.
constexpr int32_t kNone = -1;

// A row that expects 0 for an address space or a format may be a success or a failure, and only
// the text tells them apart: storage class 0 succeeds with 0, while 13 fails with 0 and a message
// that ends in the number.
INSTANTIATE_TEST_SUITE_P(
    ,
    SpirvReaderEnumConverterTest,
    testing::Values(
        // Execution models
        EnumCase{Map::kStage, 0, 0, ""},
        EnumCase{Map::kStage, 4, 1, ""},
        EnumCase{Map::kStage, 5, 2, ""},
        EnumCase{Map::kStage, 1, kNone, "unknown SPIR-V execution model: TessellationControl"},
        EnumCase{Map::kStage, 2, kNone, "unknown SPIR-V execution model: TessellationEvaluation"},
        EnumCase{Map::kStage, 3, kNone, "unknown SPIR-V execution model: Geometry"},
        EnumCase{Map::kStage, 6, kNone, "unknown SPIR-V execution model: Kernel"},
        EnumCase{Map::kStage, 0xffffffffu, kNone, "unknown SPIR-V execution model: 4294967295"},
        // Storage classes
        EnumCase{Map::kAddressSpace, 0, 0, ""},
        EnumCase{Map::kAddressSpace, 1, 1, ""},
        EnumCase{Map::kAddressSpace, 2, 8, ""},
        EnumCase{Map::kAddressSpace, 3, 2, ""},
        EnumCase{Map::kAddressSpace, 4, 9, ""},
        EnumCase{Map::kAddressSpace, 6, 5, ""},
        EnumCase{Map::kAddressSpace, 7, 3, ""},
        EnumCase{Map::kAddressSpace, 12, 7, ""},
        EnumCase{Map::kAddressSpace, 5, 0, "unknown SPIR-V storage class: CrossWorkgroup"},
        EnumCase{Map::kAddressSpace, 8, 0, "unknown SPIR-V storage class: Generic"},
        EnumCase{Map::kAddressSpace, 9, 0, "unknown SPIR-V storage class: PushConstant"},
        EnumCase{Map::kAddressSpace, 10, 0, "unknown SPIR-V storage class: AtomicCounter"},
        EnumCase{Map::kAddressSpace, 11, 0, "unknown SPIR-V storage class: Image"},
        EnumCase{Map::kAddressSpace, 13, 0, "unknown SPIR-V storage class: 13"},
        EnumCase{Map::kAddressSpace, 5349, 0,
                 "unknown SPIR-V storage class: PhysicalStorageBuffer"},
        // Built-ins
        EnumCase{Map::kBuiltin, 0, 9, ""},
        EnumCase{Map::kBuiltin, 15, 9, ""},
        EnumCase{Map::kBuiltin, 17, 3, ""},
        EnumCase{Map::kBuiltin, 18, 10, ""},
        EnumCase{Map::kBuiltin, 20, 11, ""},
        EnumCase{Map::kBuiltin, 22, 2, ""},
        EnumCase{Map::kBuiltin, 24, 8, ""},
        EnumCase{Map::kBuiltin, 26, 13, ""},
        EnumCase{Map::kBuiltin, 27, 6, ""},
        EnumCase{Map::kBuiltin, 28, 4, ""},
        EnumCase{Map::kBuiltin, 29, 7, ""},
        EnumCase{Map::kBuiltin, 42, 12, ""},
        EnumCase{Map::kBuiltin, 43, 5, ""},
        EnumCase{Map::kBuiltin, 1, 0, "unknown SPIR-V builtin: PointSize"},
        EnumCase{Map::kBuiltin, 3, 0, "unknown SPIR-V builtin: ClipDistance"},
        EnumCase{Map::kBuiltin, 19, 0, "unknown SPIR-V builtin: SamplePosition"},
        EnumCase{Map::kBuiltin, 25, 0, "unknown SPIR-V builtin: WorkgroupSize"},
        EnumCase{Map::kBuiltin, 4294967295u, 0, "unknown SPIR-V builtin: 4294967295"},
        // Image dimensions, arrayed
        EnumCase{Map::kArrayedDimension, 1, 2, ""},
        EnumCase{Map::kArrayedDimension, 3, 5, ""},
        EnumCase{Map::kArrayedDimension, 0, kNone, "arrayed dimension must be 2D or Cube. Got 1D"},
        EnumCase{Map::kArrayedDimension, 2, kNone, "arrayed dimension must be 2D or Cube. Got 3D"},
        EnumCase{Map::kArrayedDimension, 5, kNone,
                 "arrayed dimension must be 2D or Cube. Got Buffer"},
        EnumCase{Map::kArrayedDimension, 0xffffffffu, kNone,
                 "arrayed dimension must be 2D or Cube. Got 4294967295"},
        // Image dimensions, not arrayed
        EnumCase{Map::kDimension, 0, 0, ""},
        EnumCase{Map::kDimension, 1, 1, ""},
        EnumCase{Map::kDimension, 2, 3, ""},
        EnumCase{Map::kDimension, 3, 4, ""},
        EnumCase{Map::kDimension, 4, kNone, "invalid dimension: Rect"},
        EnumCase{Map::kDimension, 5, kNone, "invalid dimension: Buffer"},
        EnumCase{Map::kDimension, 6, kNone, "invalid dimension: SubpassData"},
        EnumCase{Map::kDimension, 0xfffffffeu, kNone, "invalid dimension: 4294967294"},
        // Image formats
        EnumCase{Map::kFormat, 0, 0, ""},
        EnumCase{Map::kFormat, 1, 11, ""},
        EnumCase{Map::kFormat, 2, 8, ""},
        EnumCase{Map::kFormat, 3, 2, ""},
        EnumCase{Map::kFormat, 4, 17, ""},
        EnumCase{Map::kFormat, 5, 15, ""},
        EnumCase{Map::kFormat, 6, 5, ""},
        EnumCase{Map::kFormat, 21, 12, ""},
        EnumCase{Map::kFormat, 22, 9, ""},
        EnumCase{Map::kFormat, 23, 14, ""},
        EnumCase{Map::kFormat, 24, 3, ""},
        EnumCase{Map::kFormat, 25, 6, ""},
        EnumCase{Map::kFormat, 30, 13, ""},
        EnumCase{Map::kFormat, 31, 10, ""},
        EnumCase{Map::kFormat, 32, 16, ""},
        EnumCase{Map::kFormat, 33, 4, ""},
        EnumCase{Map::kFormat, 35, 7, ""},
        EnumCase{Map::kFormat, 7, 0, "invalid image format: Rg16f"},
        EnumCase{Map::kFormat, 20, 0, "invalid image format: R8Snorm"},
        EnumCase{Map::kFormat, 26, 0, "invalid image format: Rg16i"},
        EnumCase{Map::kFormat, 29, 0, "invalid image format: R8i"},
        EnumCase{Map::kFormat, 34, 0, "invalid image format: Rgb10a2ui"},
        EnumCase{Map::kFormat, 36, 0, "invalid image format: Rg16ui"},
        EnumCase{Map::kFormat, 0x80000000u, 0, "invalid image format: 2147483648"}),
    [](const testing::TestParamInfo<EnumCase>& info) {
        // Execution model 4 becomes Stage_4. The number is printed unsigned, so 0xffffffff gives
        // 4294967295 and no minus sign, which a test name cannot contain.
        return MapName(info.param.map) + "_" + std::to_string(info.param.spirv);
    });

struct NameCase {
    SpirvEnum kind;
    uint32_t value;
    // The expected text; for a number without a name, its decimal digits.
    const char* name;
};

class SpirvReaderEnumNameTest : public testing::TestWithParam<NameCase> {};

// Messages name enumerants as the SPIR-V grammar does; a value without a name stays a number.
TEST_P(SpirvReaderEnumNameTest, NamesAsTheGrammarDoes) {
    EXPECT_EQ(SpirvEnumName(GetParam().kind, GetParam().value), GetParam().name);
}

// The mask rows cover three cases: 0 has a name of its own, 0x48 is split into 0x8 and 0x40 and
// gives two names, and 0x80000008 gives no partial name although its bit 0x8 has one.
INSTANTIATE_TEST_SUITE_P(
    ,
    SpirvReaderEnumNameTest,
    testing::Values(NameCase{SpirvEnum::kOpcode, 252, "OpKill"},
                    NameCase{SpirvEnum::kOpcode, 4416, "OpTerminateInvocation"},
                    NameCase{SpirvEnum::kOpcode, 9999, "9999"},
                    NameCase{SpirvEnum::kExecutionModel, 3, "Geometry"},
                    NameCase{SpirvEnum::kStorageClass, 9, "PushConstant"},
                    NameCase{SpirvEnum::kDecoration, 21, "Volatile"},
                    NameCase{SpirvEnum::kBuiltIn, 4440, "ViewIndex"},
                    NameCase{SpirvEnum::kBuiltIn, 77777, "77777"},
                    NameCase{SpirvEnum::kDim, 0, "1D"},
                    NameCase{SpirvEnum::kImageFormat, 7, "Rg16f"},
                    NameCase{SpirvEnum::kScope, 3, "Subgroup"},
                    NameCase{SpirvEnum::kMemorySemantics, 0, "Relaxed"},
                    NameCase{SpirvEnum::kMemorySemantics, 0x48, "AcquireRelease|UniformMemory"},
                    // A bit without a name: the whole mask as a number
                    NameCase{SpirvEnum::kMemorySemantics, 0x80000008u, "2147483656"},
                    NameCase{SpirvEnum::kGlslStd450, 52, "FrexpStruct"},
                    NameCase{SpirvEnum::kGlslStd450, 500, "500"}));

}  // namespace
}  // namespace vesk::reader::spirv
