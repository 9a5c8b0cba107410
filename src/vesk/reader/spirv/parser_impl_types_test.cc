// Copyright 2026 The vesk Authors

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "source/opcode.h"
#include "vesk/ast/alias.h"
#include "vesk/ast/module.h"
#include "vesk/ast/struct.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/parser_impl_test_support.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::reader::spirv {
namespace {

using test::SpirvParserTest;

/// A compute module with entry point "main" on %1 (%2 void, %3 the function type), extra
/// capabilities, annotations and type declarations. Ids from %4 up are free.
std::string Module(const std::string& annotations,
                   const std::string& types,
                   const std::string& capabilities = "") {
    // SPIR-V fixes the order of sections, so extra capabilities go in ahead of OpMemoryModel and
    // annotations ahead of the type declarations. The function comes last because %1 refers to %2
    // and %3. Its label uses %99999, so the ids a test picks have to stay below that number.
    return "OpCapability Shader\n" + capabilities +
           "OpMemoryModel Logical GLSL450\n"
           "OpEntryPoint GLCompute %1 \"main\"\n"
           "OpExecutionMode %1 LocalSize 1 1 1\n" +
           annotations + "%2 = OpTypeVoid\n%3 = OpTypeFunction %2\n" + types +
           "%1 = OpFunction %2 None %3\n%99999 = OpLabel\nOpReturn\nOpFunctionEnd\n";
}

// Adds ways to look at what conversions leave behind in the parser's builder: the printed module,
// and the nodes created for it.
class SpirvTypeTest : public SpirvParserTest {
  protected:
    /// Declares `alias T = <ty>` and writes the module.
    std::string WithAliasOf(const Type* ty) {
        // The alias is appended behind whatever declarations the conversions have made so far,
        // which is why T comes last in expected texts. It also makes a type visible that declares
        // nothing by itself, such as an undecorated array.
        auto& b = parser().builder();
        b.AST().AddTypeDecl(b.create<ast::Alias>(Source{}, b.Ident("T"), ty->Build(b)));
        return Wgsl();
    }

    /// @returns the number of structure declarations the builder holds, declared or not
    size_t StructNodes() {
        // Walks the nodes the builder has created instead of the module's declarations, so a
        // structure built a second time and then dropped would still raise the count.
        size_t count = 0;
        for (auto* node : parser().builder().ASTNodes().Objects()) {
            count += node->Is<ast::Struct>() ? 1 : 0;
        }
        return count;
    }
};

// The stride of 4 is the natural one for u32, so the alias is printed without a stride attribute,
// although the decorated array still gets an alias of its own.
TEST_F(SpirvTypeTest, RuntimeArrayInStorageBlock) {
    ASSERT_TRUE(BuildAndRunFirstSteps(Module(R"(
OpDecorate %7 DescriptorSet 0
OpDecorate %7 Binding 0
OpDecorate %5 Block
OpMemberDecorate %5 0 Offset 0
OpDecorate %8 ArrayStride 4
)",
                                             R"(
%4 = OpTypeInt 32 0
%8 = OpTypeRuntimeArray %4
%5 = OpTypeStruct %8
%6 = OpTypePointer StorageBuffer %5
%7 = OpVariable %6 StorageBuffer
)"))) << parser().error();
    // Only the structure is asked for. Its member %8 is converted on the way, and that puts the
    // alias RTArr ahead of S in the output.
    const Type* ty = parser().ConvertType(5);
    ASSERT_NE(ty, nullptr) << parser().error();
    ASSERT_TRUE(ty->Is<Struct>());
    // Converting again gives the same type and declares nothing new.
    EXPECT_EQ(parser().ConvertType(5), ty);
    // The array was first reached as a member and is now asked for directly. If this made another
    // alias, the text below would contain a second one.
    EXPECT_EQ(parser().ConvertType(8), parser().ConvertType(8));
    EXPECT_EQ(Wgsl(),
              "alias RTArr = array<u32>;\n"
              "\n"
              "struct S {\n"
              "  /* @offset(0) */\n"
              "  field0 : RTArr,\n"
              "}\n");
}

// Covers three arrays of four elements: %7 without a stride, %8 with one, and %9 with two
// competing ones.
TEST_F(SpirvTypeTest, SizedArrays) {
    // Without validation the repeated ArrayStride on %9, first 8 and then 0, gets as far as
    // ConvertType.
    ASSERT_TRUE(BuildAndRunFirstSteps(
        Module("OpDecorate %8 ArrayStride 16\nOpDecorate %9 ArrayStride 8\nOpDecorate %9 "
               "ArrayStride 0\n",
               R"(
%4 = OpTypeFloat 32
%5 = OpTypeInt 32 0
%6 = OpConstant %5 4
%7 = OpTypeArray %4 %6
%8 = OpTypeArray %4 %6
%9 = OpTypeArray %5 %6
)"),
        /* validate */ false))
        << parser().error();
    // Without decorations the array stays anonymous; with a stride it is an alias.
    const Type* plain = parser().ConvertType(7);
    ASSERT_NE(plain, nullptr) << parser().error();
    const auto* arr = plain->As<Array>();
    ASSERT_NE(arr, nullptr);
    // The size is the value of the constant %6, not its id. A stride of 0 marks an array that has
    // no ArrayStride decoration.
    EXPECT_EQ(arr->size, 4u);
    EXPECT_EQ(arr->stride, 0u);
    const auto* strided = parser().ConvertType(8);
    ASSERT_NE(strided, nullptr) << parser().error();
    ASSERT_TRUE(strided->Is<Alias>());
    // Of two ArrayStride decorations only the first counts, whatever the second says.
    const auto* first_stride = parser().ConvertType(9);
    // Had the second decoration been used, the conversion would have returned null, since a stride
    // of 0 is refused as in the ArrayStrideZero case below.
    ASSERT_NE(first_stride, nullptr) << parser().error();
    // Names follow the order of conversion: %8 came first and took Arr, so %9 got the suffix.
    // Swapping the ConvertType calls above would swap the names. The u32 elements are 4 bytes wide
    // but lie 8 apart, hence the explicit stride on Arr_1, while T spells out the plain array
    // because that one has no name.
    EXPECT_EQ(WithAliasOf(plain),
              "alias Arr = @stride(16) array<f32, 4u>;\n"
              "\n"
              "alias Arr_1 = @stride(8) array<u32, 4u>;\n"
              "\n"
              "alias T = array<f32, 4u>;\n");
}

TEST_F(SpirvTypeTest, NamesAndMemberNames) {
    ASSERT_TRUE(BuildAndRunFirstSteps(Module(R"(
OpName %5 "Data"
OpMemberName %5 0 "x"
)",
                                             "%4 = OpTypeFloat 32\n%5 = OpTypeStruct %4 %4\n")))
        << parser().error();
    // The conversion has to come before the name lookups, because they start from the structure's
    // symbol, and a symbol that no conversion has registered is an error, as the end of this test
    // shows.
    const auto* s = parser().ConvertType(5)->As<Struct>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(parser().GetMemberNameForSymbol(s, 0), "x");
    // Member 1 has no OpMemberName, so its name is made from "field" and its index.
    EXPECT_EQ(parser().GetMemberNameForSymbol(s, 1), "field1");
    // This structure is made by hand with a fresh symbol and has not gone through ConvertType. The
    // lookup returns an empty string and also records an error, so it stands at the end, after the
    // lookups that must succeed.
    Struct unknown(parser().builder().Symbols().New("Unknown"), {});
    EXPECT_EQ(parser().GetMemberNameForSymbol(&unknown, 0), "");
    EXPECT_EQ(parser().error(), "no structure type registered for symbol");
}

// One module together with the single conversion in it that has to fail. The three text fields are
// handed to Module(), which puts each in its proper section.
struct FailureCase {
    // Becomes the last part of the test's name, so it has to be unique within the list and made of
    // characters GoogleTest accepts there, such as letters and digits.
    std::string name;
    std::string capabilities;
    std::string annotations;
    std::string types;
    uint32_t type_id;
    // Kept as a plain integer so that a case can hold a value that is no PtrAs enumerator, as
    // PtrAsOutOfRange does with 2. The test casts it just before the call.
    uint32_t ptr_as;
    // When false, the module goes to ConvertType without being validated first, so the message
    // compared is the parser's own and not the validator's.
    bool validate;
    // The complete error text, compared for equality. Messages from one conversion are joined
    // without a separator, so a case that triggers two of them lists both back to back.
    std::string error;
};

class SpirvTypeFailureTest : public SpirvParserTest,
                             public testing::WithParamInterface<FailureCase> {};

TEST_P(SpirvTypeFailureTest, Fails) {
    const auto& c = GetParam();
    // Building must succeed even for these modules: a failure at this stage would mean that the
    // error came from somewhere other than the conversion under test.
    ASSERT_TRUE(BuildAndRunFirstSteps(Module(c.annotations, c.types, c.capabilities), c.validate))
        << parser().error();
    EXPECT_EQ(parser().ConvertType(c.type_id, static_cast<PtrAs>(c.ptr_as)), nullptr);
    EXPECT_FALSE(parser().success());
    EXPECT_EQ(parser().error(), c.error);
    // Once failed, nothing converts and nothing more is reported.
    EXPECT_EQ(parser().ConvertType(2), nullptr);
    EXPECT_EQ(parser().error(), c.error);
}

// Declares %4 as f32, %5 as a vector of four and %6 as a matrix of four such columns. Text
// appended to it goes on from %7.
constexpr const char* kMat4 =
    "%4 = OpTypeFloat 32\n%5 = OpTypeVector %4 4\n%6 = OpTypeMatrix %5 4\n";

// NotAType passes 1, the function that Module() itself declares. StridedArrayOfMatrices uses a
// stride of 32 where columns of four floats need 16. UnknownDecorationOnEmptyStruct expects two
// messages, since the unrecognized decoration is reported and the same conversion still goes on to
// find the structure empty. In UnknownArrayDecoration the decoration has no operands, so its total
// of words is 1, the decoration itself.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    SpirvTypeFailureTest,
    testing::Values(
        FailureCase{"Int64", "OpCapability Int64\n", "", "%4 = OpTypeInt 64 0\n", 4, 0, true,
                    "unhandled integer width: 64"},
        FailureCase{"Int8", "OpCapability Int8\n", "", "%4 = OpTypeInt 8 1\n", 4, 0, true,
                    "unhandled integer width: 8"},
        FailureCase{"Float16", "OpCapability Float16\n", "", "%4 = OpTypeFloat 16\n", 4, 0, true,
                    "unhandled float width: 16"},
        FailureCase{"SpecConstantLength", "", "OpDecorate %6 SpecId 3\n",
                    "%4 = OpTypeFloat 32\n%5 = OpTypeInt 32 0\n%6 = OpSpecConstant %5 4\n"
                    "%7 = OpTypeArray %4 %6\n",
                    7, 0, true, "Array type 7 length is a specialization constant"},
        FailureCase{"PtrAsOutOfRange", "", "",
                    "%4 = OpTypeFloat 32\n%5 = OpTypePointer Private %4\n", 5, 2, true,
                    "invalid value for ptr_as: 2"},
        FailureCase{"NotAType", "", "", "", 1, 0, true, "ID is not a SPIR-V type: 1"},
        FailureCase{"RowMajor", "",
                    "OpMemberDecorate %7 0 RowMajor\nOpMemberDecorate %7 0 MatrixStride 16\n"
                    "OpMemberDecorate %7 0 Offset 0\n",
                    std::string(kMat4) + "%7 = OpTypeStruct %6\n", 7, 0, true,
                    "WGSL does not support row-major matrices: can't translate member 0 of "
                    "%7 = OpTypeStruct %6"},
        FailureCase{"StridedArrayOfMatrices", "",
                    "OpMemberDecorate %10 0 ColMajor\nOpMemberDecorate %10 0 MatrixStride 32\n",
                    std::string(kMat4) +
                        "%7 = OpTypeInt 32 0\n%8 = OpConstant %7 2\n%9 = OpTypeArray %6 %8\n"
                        "%10 = OpTypeStruct %9\n",
                    10, 0, true,
                    "custom matrix strides not currently supported on array of matrices"},
        FailureCase{"MatrixStrideOnVector", "", "OpMemberDecorate %6 0 MatrixStride 16\n",
                    "%4 = OpTypeFloat 32\n%5 = OpTypeVector %4 4\n%6 = OpTypeStruct %5\n", 6, 0,
                    false, "MatrixStride cannot be applied to type <no-type-info>"},
        FailureCase{"UnhandledMemberDecoration", "", "OpMemberDecorate %5 0 Invariant\n",
                    "%4 = OpTypeFloat 32\n%5 = OpTypeStruct %4\n", 5, 0, false,
                    "unhandled member decoration: Invariant on member 0 of %5 = OpTypeStruct %4"},
        FailureCase{"ArrayStrideZero", "", "OpDecorate %7 ArrayStride 0\n",
                    "%4 = OpTypeFloat 32\n%5 = OpTypeInt 32 0\n%6 = OpConstant %5 4\n"
                    "%7 = OpTypeArray %4 %6\n",
                    7, 0, false, "invalid array type ID 7: ArrayStride can't be 0"},
        FailureCase{
            "UnknownArrayDecoration", "", "OpDecorate %5 RelaxedPrecision\n",
            "%4 = OpTypeFloat 32\n%5 = OpTypeRuntimeArray %4\n", 5, 0, false,
            "invalid array type ID 5: unknown decoration RelaxedPrecision with 1 total words"},
        FailureCase{"BlockAndBufferBlock", "", "OpDecorate %5 Block\nOpDecorate %5 BufferBlock\n",
                    "%4 = OpTypeFloat 32\n%5 = OpTypeStruct %4\n", 5, 0, false,
                    "can't handle a struct with more than one decoration: struct 5 has 2"},
        FailureCase{"UnknownDecorationOnEmptyStruct", "", "OpDecorate %4 GLSLShared\n",
                    "%4 = OpTypeStruct\n", 4, 0, false,
                    "struct with ID 4 has unrecognized decoration: GLSLShared"
                    "WGSL does not support empty structures. can't convert type: "
                    "%4 = OpTypeStruct"},
        FailureCase{"UnrecognizedMemberBuiltin", "", "OpMemberDecorate %5 0 BuiltIn FragDepth\n",
                    "%4 = OpTypeFloat 32\n%5 = OpTypeStruct %4\n", 5, 0, false,
                    "unrecognized builtin FragDepth"},
        FailureCase{"UnknownType", "", "", "%4 = OpTypeOpaque \"thing\"\n", 4, 0, false,
                    "unknown SPIR-V type with ID 4: %4 = OpTypeOpaque \"thing\""}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

struct MatrixStrideCase {
    // Bytes from the start of one matrix column to the start of the next.
    uint32_t stride;
    // Text expected between the offset comment and the field name, with its own indentation and
    // line end. It is empty when the stride needs no attribute.
    std::string member_text;
};

class SpirvMatrixStrideTest : public SpirvParserTest,
                              public testing::WithParamInterface<MatrixStrideCase> {};

TEST_P(SpirvMatrixStrideTest, UniformBlockMember) {
    const auto& c = GetParam();
    ASSERT_TRUE(BuildAndRunFirstSteps(Module(
        "OpDecorate %7 Block\nOpMemberDecorate %7 0 ColMajor\nOpMemberDecorate %7 0 Offset 0\n"
        "OpMemberDecorate %7 0 MatrixStride " +
            std::to_string(c.stride) + "\nOpDecorate %9 DescriptorSet 0\nOpDecorate %9 Binding 0\n",
        std::string(kMat4) +
            "%7 = OpTypeStruct %6\n%8 = OpTypePointer Uniform %7\n%9 = OpVariable %8 Uniform\n")))
        << parser().error();
    // Converting the pointer %8 is enough to declare the structure it points to, so the output
    // below holds S although %7 is not asked for.
    ASSERT_NE(parser().ConvertType(8), nullptr) << parser().error();
    EXPECT_EQ(Wgsl(),
              "struct S {\n  /* @offset(0) */\n" + c.member_text + "  field0 : mat4x4f,\n}\n");
}

// A column of four f32 takes 4 x 4 = 16 bytes, so a stride of 16 is the natural layout and adds
// nothing. With 32, each column is followed by 16 unused bytes, and the member has to carry the
// stride explicitly. ColMajor adds no text in either case.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    SpirvMatrixStrideTest,
    testing::Values(MatrixStrideCase{16, ""},
                    MatrixStrideCase{
                        32, "  @stride(32) @internal(disable_validation__ignore_stride)\n"}));

// A type holding a bool has no layout, but a float vector of as many components as the bool
// type's id has: its component count is a number, not a type. The uniform structure holding
// the vector keeps its offsets.
TEST_F(SpirvTypeTest, VectorBesideABoolTypeKeepsItsLayout) {
    // The ids matter here: the operands of %6 are the type %5 and the number 4, and %4 is the bool
    // type. Reading that 4 as an id would lead to the bool. Renumbering the types would leave the
    // test passing without checking this.
    ASSERT_TRUE(BuildAndRunFirstSteps(Module(R"(
OpDecorate %7 Block
OpMemberDecorate %7 0 Offset 0
OpMemberDecorate %7 1 Offset 32
OpDecorate %9 DescriptorSet 0
OpDecorate %9 Binding 0
)",
                                             R"(
%4 = OpTypeBool
%5 = OpTypeFloat 32
%6 = OpTypeVector %5 4
%7 = OpTypeStruct %5 %6
%8 = OpTypePointer Uniform %7
%9 = OpVariable %8 Uniform
)"))) << parser().error();
    ASSERT_NE(parser().ConvertType(8), nullptr) << parser().error();
    // The vector would naturally start at 16 after the single float, so the 32 printed for field1
    // can come only from its Offset decoration.
    EXPECT_EQ(Wgsl(),
              "struct S {\n  /* @offset(0) */\n  field0 : f32,\n  /* @offset(32) */\n  field1 : "
              "vec4f,\n}\n");
}

// A block whose members are all builtins is not turned into a WGSL structure. The parser notes
// where position and point size are and yields no type for the block or for the pointer to it.
TEST_F(SpirvTypeTest, PerVertexBlock) {
    ASSERT_TRUE(BuildAndRunFirstSteps(Module(R"(
OpMemberDecorate %8 0 BuiltIn Position
OpMemberDecorate %8 1 BuiltIn PointSize
OpMemberDecorate %8 2 BuiltIn ClipDistance
OpMemberDecorate %8 3 BuiltIn CullDistance
OpDecorate %8 Block
)",
                                             R"(
%4 = OpTypeFloat 32
%5 = OpTypeVector %4 4
%6 = OpTypeInt 32 0
%7 = OpConstant %6 1
%9 = OpTypeArray %4 %7
%8 = OpTypeStruct %5 %4 %9 %9
%10 = OpTypePointer Output %8
%11 = OpVariable %10 Output
)"),
                                      /* validate */ false))
        << parser().error();
    // Null normally means failure, but here it does not: the parser must still report success
    // after both conversions. Callers therefore cannot take a null type alone as a sign of an
    // error.
    EXPECT_EQ(parser().ConvertType(8), nullptr);
    EXPECT_EQ(parser().ConvertType(10), nullptr);
    EXPECT_TRUE(parser().success()) << parser().error();
    // The structure's id, the member indices and the position's type %5 come from the block, while
    // the pointer's id is that of %10. Clip and cull distance, members 2 and 3, are accepted
    // without an error.
    const auto& info = parser().PositionBuiltin();
    EXPECT_EQ(info.struct_type_id, 8u);
    EXPECT_EQ(info.position_member_index, 0);
    EXPECT_EQ(info.position_member_type_id, 5u);
    EXPECT_EQ(info.point_size_member_index, 1);
    EXPECT_EQ(info.pointer_type_id, 10u);
    // The module declares the pointer as Output, but the class recorded is Private, which has the
    // number 6 in SPIR-V. This agrees with Output pointers converting to the private address
    // space.
    EXPECT_EQ(info.storage_class, 6u);
    // Neither conversion may leave a declaration behind, so the printed module is empty.
    EXPECT_EQ(Wgsl(), "");
}

// A structure marked BufferBlock is a storage buffer although its pointers say Uniform. The two
// structures differ in one point: %5 has NonWritable on both members, %7 on member 0 alone.
TEST_F(SpirvTypeTest, BufferBlockAndReadOnlyStructures) {
    ASSERT_TRUE(BuildAndRunFirstSteps(Module(R"(
OpDecorate %5 BufferBlock
OpMemberDecorate %5 0 Offset 0
OpMemberDecorate %5 0 NonWritable
OpMemberDecorate %5 1 Offset 4
OpMemberDecorate %5 1 NonWritable
OpDecorate %7 BufferBlock
OpMemberDecorate %7 0 Offset 0
OpMemberDecorate %7 0 NonWritable
OpMemberDecorate %7 1 Offset 4
)",
                                             R"(
%4 = OpTypeFloat 32
%5 = OpTypeStruct %4 %4
%6 = OpTypePointer Uniform %5
%7 = OpTypeStruct %4 %4
%8 = OpTypePointer Uniform %7
)"))) << parser().error();
    const auto* ptr = parser().ConvertType(6);
    ASSERT_NE(ptr, nullptr) << parser().error();
    ASSERT_TRUE(ptr->Is<Pointer>());
    // The module says Uniform. The BufferBlock decoration on the pointee is what turns it into
    // storage.
    EXPECT_EQ(ptr->As<Pointer>()->address_space, builtin::AddressSpace::kStorage);
    const auto* all_read_only = ptr->As<Pointer>()->pointee->As<Struct>();
    ASSERT_NE(all_read_only, nullptr);
    // The structure is converted directly this time and not through its pointer %8. Both
    // structures have to be converted before the read-only checks, which look them up by name.
    const auto* one_writable = parser().ConvertType(7)->As<Struct>();
    ASSERT_NE(one_writable, nullptr);
    // A structure counts as read-only when all its members are NonWritable. One writable member,
    // here member 1 of %7, is enough to make the whole structure writable.
    EXPECT_TRUE(parser().IsReadOnlyStruct(all_read_only->name));
    EXPECT_FALSE(parser().IsReadOnlyStruct(one_writable->name));
    // The set holds pointers as well as structures, and it is filled during conversion: %8 also
    // points to a buffer block, but it has not been converted here and so is absent.
    EXPECT_EQ(parser().BufferBlockTypeIds(), (std::unordered_set<uint32_t>{5, 6, 7}));
}

// An access chain's step takes the reference type of its pointee and storage class without
// looking for the pointer type: it must be the type the pointer type converts to, whether the
// module declares that pointer type or not, for buffer blocks, interface classes and every kind
// of pointee, and a failing pointee fails as before.
TEST_F(SpirvTypeTest, ReferenceTypesMatchTheirPointerTypes) {
    ASSERT_TRUE(BuildAndParseDeclarations(Module(R"(
OpDecorate %7 BufferBlock
OpMemberDecorate %7 0 Offset 0
OpDecorate %8 Block
OpMemberDecorate %8 0 Offset 0
OpDecorate %9 ArrayStride 16
)",
                                                 R"(
%4 = OpTypeFloat 32
%5 = OpTypeVector %4 4
%6 = OpTypeInt 32 1
%7 = OpTypeStruct %4
%8 = OpTypeStruct %5
%10 = OpConstant %6 3
%9 = OpTypeArray %5 %10
%11 = OpTypeMatrix %5 4
%12 = OpTypePointer Uniform %7
%13 = OpTypePointer Function %4
%14 = OpTypePointer Input %5
%15 = OpTypePointer Function %4
)"))) << parser().error();
    auto& p = parser();
    // One id for each kind of pointee: scalars, a vector, the buffer block %7, the Block structure
    // %8, a strided array, a matrix, and %12, which is itself a pointer. The constant %10 is left
    // out because it is not a type.
    const uint32_t pointees[] = {4, 5, 6, 7, 8, 9, 11, 12};
    const uint32_t storage_classes[] = {
        uint32_t(spv::StorageClass::Function), uint32_t(spv::StorageClass::Private),
        uint32_t(spv::StorageClass::Uniform),  uint32_t(spv::StorageClass::StorageBuffer),
        uint32_t(spv::StorageClass::Input),    uint32_t(spv::StorageClass::Output),
        uint32_t(spv::StorageClass::Workgroup)};
    // Counts the types declared in the module at the moment of the call. The list it walks also
    // holds constants and variables, so these are filtered out. A rise between two calls means
    // that a type was added to the module.
    auto type_count = [&] {
        size_t count = 0;
        for (const auto& inst : p.module()->types_values()) {
            count += spvOpcodeGeneratesType(inst.opcode()) ? 1 : 0;
        }
        return count;
    };
    const size_t declared = type_count();
    // Filled pointee by pointee and, within each, storage class by storage class. Pointee 6 with
    // StorageBuffer, for instance, lands at 2 x 7 + 3 = 17. The second pair of loops has to run in
    // the same order for its index to match.
    std::vector<const Type*> references;
    for (uint32_t pointee : pointees) {
        for (uint32_t storage_class : storage_classes) {
            // This pass has to finish before PointerTypeTo is used, because that call may add
            // pointer types to the module and the check on the count after the loops would no
            // longer show anything.
            const Type* reference = p.ReferenceTypeTo(pointee, storage_class);
            ASSERT_NE(reference, nullptr) << pointee << " " << storage_class << p.error();
            EXPECT_TRUE(reference->Is<Reference>());
            EXPECT_EQ(p.ReferenceTypeTo(pointee, storage_class), reference);
            references.push_back(reference);
        }
    }
    // No pointer type was looked for, so none was declared.
    EXPECT_EQ(type_count(), declared);
    size_t i = 0;
    for (uint32_t pointee : pointees) {
        for (uint32_t storage_class : storage_classes) {
            // Compares addresses, not structure: both routes must arrive at the very same type
            // object. PointerTypeTo supplies the id of a pointer type, declaring one if the module
            // has none for this pair.
            EXPECT_EQ(p.ConvertType(p.PointerTypeTo(pointee, storage_class), PtrAs::Ref),
                      references[i++])
                << pointee << " " << storage_class;
        }
    }
    // Of the 8 x 7 = 56 pairs, the module itself declares pointers for just three: Uniform to %7,
    // Function to %4 and Input to %5. The rest had to be added, which shows that the count does
    // notice new pointer types.
    EXPECT_GT(type_count(), declared);
    EXPECT_EQ(
        p.ReferenceTypeTo(7, uint32_t(spv::StorageClass::Uniform))->As<Reference>()->address_space,
        builtin::AddressSpace::kStorage);
    EXPECT_EQ(
        p.ReferenceTypeTo(5, uint32_t(spv::StorageClass::Input))->As<Reference>()->address_space,
        builtin::AddressSpace::kPrivate);
    // Checked before the last call, since that one fails on purpose and leaves the parser in its
    // failed state.
    EXPECT_TRUE(p.success());
    // A function type converts to nothing, and so does a pointer to one: the failure names the
    // pointer type, as a conversion of the pointer type does.
    EXPECT_EQ(p.ReferenceTypeTo(3, uint32_t(spv::StorageClass::Function)), nullptr);
    EXPECT_FALSE(p.success());
    // The message also contains the id of the pointer type, which the module text does not fix, so
    // the test looks for the part about the pointee alone.
    EXPECT_NE(p.error().find("has invalid pointee type 3"), std::string::npos) << p.error();
}

struct AddressSpaceCase {
    // Spelled as in SPIR-V assembly, because it is pasted directly into the OpTypePointer line.
    std::string storage_class;
    builtin::AddressSpace expected;
};

class SpirvPointerTest : public SpirvParserTest,
                         public testing::WithParamInterface<AddressSpaceCase> {};

TEST_P(SpirvPointerTest, AddressSpace) {
    const auto& c = GetParam();
    ASSERT_TRUE(BuildAndRunFirstSteps(
        Module("", "%4 = OpTypeFloat 32\n%5 = OpTypePointer " + c.storage_class + " %4\n")))
        << parser().error();
    const auto* ptr = parser().ConvertType(5);
    ASSERT_NE(ptr, nullptr) << parser().error();
    ASSERT_TRUE(ptr->Is<Pointer>());
    EXPECT_EQ(ptr->As<Pointer>()->address_space, c.expected);
    // The same id is converted a second time in its other form. The result must be a reference, so
    // the pointer made above must not be handed out again for this request.
    const auto* ref = parser().ConvertType(5, PtrAs::Ref);
    ASSERT_NE(ref, nullptr);
    ASSERT_TRUE(ref->Is<Reference>());
    EXPECT_EQ(ref->As<Reference>()->address_space, c.expected);
}

// WGSL has no address spaces for shader inputs and outputs, so both map to private. Uniform stays
// uniform here because the pointee is a plain float. With a BufferBlock structure behind the
// pointer it would be storage.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    SpirvPointerTest,
    testing::Values(AddressSpaceCase{"Input", builtin::AddressSpace::kPrivate},
                    AddressSpaceCase{"Output", builtin::AddressSpace::kPrivate},
                    AddressSpaceCase{"Uniform", builtin::AddressSpace::kUniform},
                    AddressSpaceCase{"StorageBuffer", builtin::AddressSpace::kStorage},
                    AddressSpaceCase{"Workgroup", builtin::AddressSpace::kWorkgroup},
                    AddressSpaceCase{"Function", builtin::AddressSpace::kFunction}));

TEST_F(SpirvTypeTest, DecorationLists) {
    // The module repeats decorations on purpose and therefore goes in without validation.
    ASSERT_TRUE(BuildAndRunFirstSteps(Module(R"(
OpDecorate %5 Restrict
OpDecorate %5 Block
OpDecorate %5 Block
OpMemberDecorate %5 0 Offset 8
OpMemberDecorate %5 0 Offset 0
OpMemberDecorate %5 1 Offset 4
OpMemberDecorate %5 1 RestrictPointer
)",
                                             "%4 = OpTypeFloat 32\n%5 = OpTypeStruct %4 %4\n"),
                                      /* validate */ false))
        << parser().error();
    // Each inner list is the decoration's number followed by its operands, so {2} is Block and
    // {35, 8} is Offset 8. Of Restrict, Block, Block a single Block is left: Restrict is dropped
    // and the repeat is merged.
    EXPECT_EQ(parser().DecorationsOf(5), (DecorationList{{2}}));
    // The two Offset decorations differ in their operand, yet the later one is dropped: the
    // decoration's number decides what counts as a repeat, and the first one wins.
    EXPECT_EQ(parser().MemberDecorationsOf(5, 0), (DecorationList{{35, 8}}));
    // RestrictPointer is left out in the same way as Restrict.
    EXPECT_EQ(parser().MemberDecorationsOf(5, 1), (DecorationList{{35, 4}}));
    // The structure has members 0 and 1. Asking for one past the end gives an empty list and not
    // an error, as the successful conversion below confirms.
    EXPECT_EQ(parser().MemberDecorationsOf(5, 2), DecorationList{});
    // Restrict does not count as a second structure decoration.
    EXPECT_NE(parser().ConvertType(5), nullptr) << parser().error();
}

// A decoration group counts as if its decorations were written where it is applied. The member
// index of OpGroupMemberDecorate is a number, not an id: %1 gains nothing from member 1.
TEST_F(SpirvTypeTest, DecorationListsThroughGroups) {
    // The targets of OpGroupMemberDecorate come in pairs of structure and member index, here %5
    // with 1 and %6 with 0. OpGroupDecorate takes a plain list of ids.
    ASSERT_TRUE(BuildAndRunFirstSteps(Module(R"(
OpDecorate %10 Offset 8
OpDecorate %10 NonWritable
%10 = OpDecorationGroup
OpDecorate %11 Block
%11 = OpDecorationGroup
OpMemberDecorate %5 0 Offset 0
OpGroupMemberDecorate %10 %5 1 %6 0
OpGroupDecorate %11 %5 %6
)",
                                             "%4 = OpTypeFloat 32\n%5 = OpTypeStruct %4 %4\n"
                                             "%6 = OpTypeStruct %4\n"),
                                      /* validate */ false))
        << parser().error();
    EXPECT_EQ(parser().DecorationsOf(5), (DecorationList{{2}}));
    EXPECT_EQ(parser().DecorationsOf(6), (DecorationList{{2}}));
    // Member 0 of %5 has its own Offset 0 and gets nothing from the group, which is applied to
    // member 1.
    EXPECT_EQ(parser().MemberDecorationsOf(5, 0), (DecorationList{{35, 0}}));
    // Both decorations of the group arrive, in the order in which they were written for %10:
    // Offset 8 with its operand, then NonWritable without one.
    EXPECT_EQ(parser().MemberDecorationsOf(5, 1), (DecorationList{{35, 8}, {24}}));
    EXPECT_EQ(parser().MemberDecorationsOf(6, 0), (DecorationList{{35, 8}, {24}}));
    EXPECT_EQ(parser().DecorationsOf(1), DecorationList{});
}

// Each level is a structure of two members of the level below: without remembering converted
// types, converting the top would convert the bottom 2^16 times.
TEST_F(SpirvTypeTest, StructureDiamondConvertsEachStructureOnce) {
    // Counts the bottom structure %10 and 16 levels above it, so the ids run from %10 to %26.
    constexpr uint32_t kLevels = 17;
    std::string types = "%4 = OpTypeFloat 32\n%10 = OpTypeStruct %4 %4\n";
    // Level 1 gives %11 with two members of type %10, and level 16 gives %26 with two of type %25.
    for (uint32_t level = 1; level < kLevels; level++) {
        types += "%" + std::to_string(10 + level) + " = OpTypeStruct %" +
                 std::to_string(9 + level) + " %" + std::to_string(9 + level) + "\n";
    }
    ASSERT_TRUE(BuildAndRunFirstSteps(Module("", types))) << parser().error();
    // Converts the types one by one in the order of declaration, so that each structure is asked
    // for by itself before it is reached again as a member. The list also holds constants and
    // variables, which have to be skipped.
    for (const auto& inst : parser().module()->types_values()) {
        if (inst.result_id() != 0 && spvOpcodeGeneratesType(inst.opcode())) {
            parser().ConvertType(inst.result_id());
        }
    }
    const Type* top = parser().ConvertType(10 + kLevels - 1);
    ASSERT_NE(top, nullptr) << parser().error();
    // The count is one node for each structure. It includes nodes that were not declared, so a
    // repeated conversion could not hide behind an output that looks right.
    EXPECT_EQ(StructNodes(), kLevels);
}

// Nesting as deep as the module parser's type-size limit allows converts without exhausting
// the stack.
TEST_F(SpirvTypeTest, DeepNesting) {
    constexpr uint32_t kDepth = 1400;
    std::string types =
        "%4 = OpTypeFloat 32\n%5 = OpTypeInt 32 0\n%6 = OpConstant %5 2\n%10 = OpTypeStruct %4\n";
    // Level 0 is the structure %10. Odd levels wrap the previous type in an array of two and even
    // ones in a structure, so %11 is an array of %10, %12 holds %11, and the last one, %1409, is
    // an array.
    for (uint32_t level = 1; level < kDepth; level++) {
        const std::string inner = "%" + std::to_string(10 + level - 1);
        // Alternate structures and arrays.
        types +=
            "%" + std::to_string(10 + level) +
            (level % 2 ? " = OpTypeArray " + inner + " %6\n" : " = OpTypeStruct " + inner + "\n");
    }
    const std::string text = Module("", types);
    // Shows that this depth is within the limit checked by CheckTypeSizes; otherwise the test
    // would cover a module that the parser turns away earlier. This reference serves for that
    // check alone, and the steps below go through parser() again.
    ParserImpl& p = Make(text);
    ASSERT_TRUE(p.CheckTypeSizes()) << p.error();
    // The nesting goes beyond the 255 levels of structures that SPIR-V's universal limits allow,
    // so the module is not validated here.
    ASSERT_TRUE(BuildAndRunFirstSteps(text, /* validate */ false)) << parser().error();
    const Type* top = parser().ConvertType(10 + kDepth - 1);
    ASSERT_NE(top, nullptr) << parser().error();
    // Half of the levels are structures, the even ones from 0 to 1398, which makes 700. The
    // division is exact because the depth is even.
    EXPECT_EQ(StructNodes(), kDepth / 2);
}

/// @returns the WGSL that Parse() makes of the assembly `text`, or its first error
std::string ParseToWgsl(const std::string& text) {
    // Runs the whole way from assembly through the parser to the WGSL writer. Failures come back
    // as marked text instead of stopping the test, so one comparison can expect either a program
    // or an error.
    Program program = Parse(test::Assemble(text), {});
    if (!program.IsValid()) {
        // Only the first message is returned. The count is checked first because an empty list has
        // no element to read, and "none" stands in for it.
        return "<error> " + (program.Diagnostics().Count() ? program.Diagnostics().begin()->message
                                                           : std::string("none"));
    }
    // Reached only with a valid program. An error from the writer gets a mark of its own, so it
    // cannot be mistaken for one from the parser.
    auto result = writer::wgsl::Generate(&program, {});
    return result.success ? result.wgsl : "<writer error> " + result.error;
}

// Structures of one shape stay distinct types: the analysis that SPIRV-Tools keeps gives A and B
// one type, so reaching member types through it would make C's members both B, and the stores
// below would land on B's member names in the other order.
TEST(SpirvSameShapeStructTest, EachStructureKeepsItsNameAndMembers) {
    // The member names in the stores show which type was used. The chain %r goes through member 2
    // of C and element 0 to member 1 of B, which is x; taken as A it would be y. Likewise %s has
    // to give sc.b.x, whereas %q, through A, gives sc.a.y. The two runtime arrays also stay apart:
    // RTArr is declared although no structure uses it, and C refers to RTArr_1.
    EXPECT_EQ(ParseToWgsl(R"(
OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
OpName %A "A"
OpMemberName %A 0 "x"
OpMemberName %A 1 "y"
OpName %B "B"
OpMemberName %B 0 "y"
OpMemberName %B 1 "x"
OpName %C "C"
OpMemberName %C 0 "a"
OpMemberName %C 1 "b"
OpMemberName %C 2 "rest"
OpName %sc "sc"
OpName %pa "pa"
OpName %pb "pb"
OpDecorate %C Block
OpMemberDecorate %C 0 Offset 0
OpMemberDecorate %C 1 Offset 8
OpMemberDecorate %C 2 Offset 16
OpMemberDecorate %A 0 Offset 0
OpMemberDecorate %A 1 Offset 4
OpMemberDecorate %B 0 Offset 0
OpMemberDecorate %B 1 Offset 4
OpDecorate %rta ArrayStride 8
OpDecorate %rtb ArrayStride 8
OpDecorate %sc DescriptorSet 0
OpDecorate %sc Binding 0
%void = OpTypeVoid
%fn = OpTypeFunction %void
%u32 = OpTypeInt 32 0
%A = OpTypeStruct %u32 %u32
%B = OpTypeStruct %u32 %u32
%rta = OpTypeRuntimeArray %A
%rtb = OpTypeRuntimeArray %B
%C = OpTypeStruct %A %B %rtb
%ptr_sb_C = OpTypePointer StorageBuffer %C
%ptr_sb_u32 = OpTypePointer StorageBuffer %u32
%sc = OpVariable %ptr_sb_C StorageBuffer
%ptr_priv_A = OpTypePointer Private %A
%ptr_priv_B = OpTypePointer Private %B
%null_B = OpConstantNull %B
%pa = OpVariable %ptr_priv_A Private
%pb = OpVariable %ptr_priv_B Private %null_B
%c0 = OpConstant %u32 0
%c1 = OpConstant %u32 1
%c2 = OpConstant %u32 2
%main = OpFunction %void None %fn
%entry = OpLabel
%p = OpAccessChain %ptr_sb_u32 %sc %c0 %c0
OpStore %p %c1
%q = OpAccessChain %ptr_sb_u32 %sc %c0 %c1
OpStore %q %c2
%r = OpAccessChain %ptr_sb_u32 %sc %c2 %c0 %c1
OpStore %r %c2
%b = OpCompositeConstruct %B %c1 %c2
OpStore %pb %b
%a = OpLoad %A %pa
%ax = OpCompositeExtract %u32 %a 0
%s = OpAccessChain %ptr_sb_u32 %sc %c1 %c1
OpStore %s %ax
OpReturn
OpFunctionEnd
)"),
              R"(struct A {
  /* @offset(0) */
  x : u32,
  /* @offset(4) */
  y : u32,
}

struct B {
  /* @offset(0) */
  y : u32,
  /* @offset(4) */
  x : u32,
}

alias RTArr = array<A>;

alias RTArr_1 = array<B>;

struct C {
  /* @offset(0) */
  a : A,
  /* @offset(8) */
  b : B,
  /* @offset(16) */
  rest : RTArr_1,
}

@group(0) @binding(0) var<storage, read_write> sc : C;

var<private> pa : A;

var<private> pb : B = B(0u, 0u);

fn main_1() {
  sc.a.x = 1u;
  sc.a.y = 2u;
  sc.rest[0u].x = 2u;
  pb = B(1u, 2u);
  let x_26 : A = pa;
  sc.b.x = x_26.x;
  return;
}

@compute @workgroup_size(1i, 1i, 1i)
fn main() {
  main_1();
}
)");
}

struct ForwardPointerCase {
    std::string name;
    // Has to declare %void and %fn besides the pointer types, because the function that the test
    // appends uses both.
    std::string types;
};

class SpirvForwardPointerTest : public testing::TestWithParam<ForwardPointerCase> {};

// A structure that holds a pointer to itself is refused like any pointer of that storage class,
// without converting the structure again through the pointer.
TEST_P(SpirvForwardPointerTest, PhysicalStorageBufferIsRefused) {
    // The expected message is the same for all cases, cyclic or not: the storage class is refused
    // whatever the pointer leads to. A second pass through the structure could show up as a
    // different first error or as unbounded recursion.
    EXPECT_EQ(ParseToWgsl(R"(
OpCapability Shader
OpCapability PhysicalStorageBufferAddresses
OpExtension "SPV_KHR_physical_storage_buffer"
OpMemoryModel PhysicalStorageBuffer64 GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
)" + GetParam().types + R"(
%main = OpFunction %void None %fn
%entry = OpLabel
OpReturn
OpFunctionEnd
)"),
              "<error> unknown SPIR-V storage class: PhysicalStorageBuffer");
}

// In Cyclic, %node holds %pn, which points back to %node. In ThroughTwoStructures the way back
// leads through %inner. Both use %pn before it is declared, so they need OpTypeForwardPointer.
// NotCyclic has the same storage class without a loop, for comparison.
INSTANTIATE_TEST_SUITE_P(Cases,
                         SpirvForwardPointerTest,
                         testing::Values(ForwardPointerCase{"Cyclic", R"(
OpTypeForwardPointer %pn PhysicalStorageBuffer
%void = OpTypeVoid
%fn = OpTypeFunction %void
%node = OpTypeStruct %pn
%pn = OpTypePointer PhysicalStorageBuffer %node
)"},
                                         ForwardPointerCase{"ThroughTwoStructures", R"(
OpTypeForwardPointer %pn PhysicalStorageBuffer
%void = OpTypeVoid
%fn = OpTypeFunction %void
%u32 = OpTypeInt 32 0
%inner = OpTypeStruct %u32 %pn
%node = OpTypeStruct %inner
%pn = OpTypePointer PhysicalStorageBuffer %node
)"},
                                         ForwardPointerCase{"NotCyclic", R"(
%void = OpTypeVoid
%fn = OpTypeFunction %void
%u32 = OpTypeInt 32 0
%node = OpTypeStruct %u32
%pn = OpTypePointer PhysicalStorageBuffer %node
)"}),
                         [](const testing::TestParamInfo<ForwardPointerCase>& info) {
                             return info.param.name;
                         });

// Whatever the storage class, a type that leads back to itself fails instead of recursing.
TEST_F(SpirvTypeTest, TypeContainingItselfFails) {
    // The structure %4 holds the pointer %5, which points back to %4. The forward declaration lets
    // %4 mention %5 before it exists, and validation is left out so that the loop reaches the
    // conversion.
    ASSERT_TRUE(BuildAndRunFirstSteps(Module("", R"(
OpTypeForwardPointer %5 Private
%4 = OpTypeStruct %5
%5 = OpTypePointer Private %4
)"),
                                      /* validate */ false))
        << parser().error();
    // Converting %4 leads to its member %5 and from there to %4 again, which is still being
    // converted. That inner request fails, the pointer then fails for lack of a pointee, and the
    // null is passed up to this call.
    EXPECT_EQ(parser().ConvertType(4), nullptr);
    // The two messages stand in the order in which the calls return, innermost first: the repeated
    // request for %4, then the pointer %5. The outer structure adds none of its own.
    EXPECT_EQ(parser().error(),
              "SPIR-V type with ID 4 contains itself: %4 = OpTypeStruct %5"
              "SPIR-V pointer type with ID 5 has invalid pointee type 4");
}

}  // namespace
}  // namespace vesk::reader::spirv
