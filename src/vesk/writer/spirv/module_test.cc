// Copyright 2026 The vesk Authors

#include "vesk/writer/spirv/module.h"

#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "spirv/unified1/spirv.h"
#include "vesk/writer/spirv/binary_writer.h"
#include "vesk/writer/spirv/operand_list_key.h"

namespace vesk::writer::spirv {
namespace {

using ::testing::ElementsAre;

// Checks the module, its instructions, functions and operand keys against words and opcode
// sequences spelled out by hand. Single instructions go through this helper, which encodes one
// without a module header. Whole modules are checked through the opcodes Iterate() hands out and
// through the words of a BinaryWriter, which is given the header first and the module second.
std::vector<uint32_t> Write(const Instruction& inst) {
    BinaryWriter writer;
    writer.WriteInstruction(inst);
    return writer.result();
}

TEST(SpirvWriterModuleTest, CapabilitiesAreUniqueInFirstRequestOrder) {
    Module m;
    m.PushCapability(SpvCapabilityShader);
    m.PushCapability(SpvCapabilityFloat16);
    // Shader is asked for again after another capability, so dropping only adjacent repeats would
    // not be enough to pass.
    m.PushCapability(SpvCapabilityShader);
    m.PushCapability(SpvCapabilityShader);
    ASSERT_EQ(m.Capabilities().size(), 2u);
    EXPECT_EQ(m.Capabilities()[0].operands(), OperandList{Word(SpvCapabilityShader)});
    EXPECT_EQ(m.Capabilities()[1].operands(), OperandList{Word(SpvCapabilityFloat16)});
}

struct StringCase {
    std::string text;
    std::vector<uint32_t> words;  // the words after the opcode word of an OpExtension
};

class SpirvWriterStringOperandTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(SpirvWriterStringOperandTest, PacksBytesWithTerminatorAndPadding) {
    const StringCase& c = GetParam();
    const Operand operand{c.text};
    EXPECT_EQ(OperandLength(operand), c.words.size());
    const Instruction inst(SpvOpExtension, {operand});
    EXPECT_EQ(inst.WordLength(), 1 + c.words.size());
    // The first word of an instruction holds its word count in the high 16 bits and the opcode in
    // the low 16. For "abcd" the count is 3: this word, the four characters, and the word with the
    // NUL.
    std::vector<uint32_t> expected = {(static_cast<uint32_t>(1 + c.words.size()) << 16) |
                                      SpvOpExtension};
    expected.insert(expected.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(Write(inst), expected);
}

// The lengths lie on both sides of a word boundary. The first character lands in the lowest byte,
// so "abc" and its NUL fill one word, 0x00636261. "abcd" leaves no room for the NUL and needs a
// second word: (4 + 4) / 4 = 2.
INSTANTIATE_TEST_SUITE_P(,
                         SpirvWriterStringOperandTest,
                         ::testing::Values(StringCase{"", {0u}},
                                           StringCase{"abc", {0x00636261u}},
                                           StringCase{"abcd", {0x64636261u, 0u}},
                                           StringCase{"abcde", {0x64636261u, 0x65u}}));

TEST(SpirvWriterModuleTest, WordLengths) {
    // OpName: opcode word, target id, 5 bytes + NUL in two words.
    EXPECT_EQ(Instruction(SpvOpName, {Word(1), std::string("hello")}).WordLength(), 4u);
    Module empty;
    // With no instructions, only the five header words are left.
    EXPECT_EQ(empty.TotalSize(), 5u);
}

TEST(SpirvWriterBinaryTest, EncodesHeaderAndOperands) {
    Module empty;
    BinaryWriter header;
    // The bound passed here comes back as the fourth word. The empty module adds nothing after the
    // header.
    header.WriteHeader(1);
    header.WriteModule(&empty);
    EXPECT_THAT(header.result(), ElementsAre(0x07230203u, 0x00010300u, 0x00170000u, 1u, 0u));

    // Two words and opcode 17 give (2 << 16) | 17 = 0x00020011.
    EXPECT_THAT(Write(Instruction(SpvOpCapability, {Word(SpvCapabilityShader)})),
                ElementsAre(0x00020011u, 1u));
    EXPECT_THAT(Write(Instruction(SpvOpMemoryModel,
                                  {Word(SpvAddressingModelLogical), Word(SpvMemoryModelGLSL450)})),
                ElementsAre((3u << 16) | 14u, 0u, 1u));
    EXPECT_THAT(Write(Instruction(SpvOpConstant, {Word(1), Word(2), Operand(1.0f)})),
                ElementsAre((4u << 16) | 43u, 1u, 2u, 0x3F800000u));
    // The sign bit must survive encoding, even though OperandListKey treats both zeros as equal.
    EXPECT_THAT(Write(Instruction(SpvOpConstant, {Word(1), Word(2), Operand(-0.0f)})),
                ElementsAre((4u << 16) | 43u, 1u, 2u, 0x80000000u));
}

TEST(SpirvWriterModuleTest, IteratesInLayoutOrderAndTotalSizeMatchesTheWords) {
    Module m;
    // Pushed out of layout order on purpose.
    m.PushType(SpvOpTypeVoid, {Word(1)});
    m.PushAnnot(SpvOpDecorate, {Word(1), Word(SpvDecorationBlock)});
    m.PushDebug(SpvOpName, {Word(1), std::string("v")});
    m.PushEntryPoint(SpvOpEntryPoint,
                     {Word(SpvExecutionModelGLCompute), Word(3), std::string("main")});
    m.PushMemoryModel(SpvOpMemoryModel, {Word(0), Word(1)});
    m.PushExtImport(SpvOpExtInstImport, {Word(5), std::string("GLSL.std.450")});
    m.PushExtension("SPV_KHR_integer_dot_product");
    m.PushCapability(SpvCapabilityShader);
    m.PushExecutionMode(SpvOpExecutionMode, {Word(3), Word(SpvExecutionModeOriginUpperLeft)});
    // The label and the function end are never pushed: Function supplies them from the label
    // operand, and they show up in the opcodes expected below.
    Function f(Instruction(SpvOpFunction, {Word(1), Word(3), Word(0), Word(2)}), Word(4),
               {Instruction(SpvOpFunctionParameter, {Word(6), Word(7)})});
    f.push_var({Word(8), Word(9), Word(SpvStorageClassFunction)});
    f.push_inst(SpvOpReturn, {});
    m.PushFunction(f);

    std::vector<uint32_t> opcodes;
    m.Iterate([&](const Instruction& inst) { opcodes.push_back(inst.opcode()); });
    EXPECT_THAT(opcodes,
                ElementsAre(SpvOpCapability, SpvOpExtension, SpvOpExtInstImport, SpvOpMemoryModel,
                            SpvOpEntryPoint, SpvOpExecutionMode, SpvOpName, SpvOpDecorate,
                            SpvOpTypeVoid, SpvOpFunction, SpvOpFunctionParameter, SpvOpLabel,
                            SpvOpVariable, SpvOpReturn, SpvOpFunctionEnd));

    BinaryWriter writer;
    writer.WriteHeader(m.IdBound());
    writer.WriteModule(&m);
    // TotalSize() adds up lengths without encoding anything, so this fails if the length rules and
    // the writer disagree.
    EXPECT_EQ(writer.result().size(), m.TotalSize());
}

TEST(SpirvWriterModuleTest, FunctionsEncodedOnPushGiveTheSameWords) {
    // Two functions, the second with an instruction over the word limit. A variable pushed
    // after a body instruction still comes first, and so does its own length check. The body
    // holds a float operand and instructions pushed from an operand list and from a braced list.
    // `encode_body` makes functions that encode each instruction as it is pushed.
    auto fill = [](Module& m, bool encode_body) {
        m.PushCapability(SpvCapabilityShader);
        m.PushType(SpvOpTypeVoid, {Word(1)});
        for (uint32_t id : {3u, 10u}) {
            Function f(Instruction(SpvOpFunction, {Word(1), Word(id), Word(0), Word(2)}),
                       Word(id + 1), {Instruction(SpvOpFunctionParameter, {Word(6), Word(7)})},
                       encode_body);
            EXPECT_EQ(f.Encoded(), encode_body);
            f.push_var({Word(8), Word(9), Word(SpvStorageClassFunction)});
            f.push_inst(SpvOpStore, {Word(9), Operand(1.5f)});
            if (id == 10u) {
                // With the opcode word this makes 65536 words, one over the limit.
                f.push_inst(SpvOpCompositeConstruct, OperandList(kMaxInstructionWords, Word(5)));
                // One operand more than the instruction above, 65537 words in all, so the message
                // tells which of the two was reported. This one is pushed later but encoded
                // earlier, so it must be the one named.
                f.push_var(OperandList(kMaxInstructionWords + 1, Word(12)));
            }
            f.push_var(OperandList{Word(8), Word(11), Word(SpvStorageClassFunction)});
            f.push_inst(SpvOpReturn, {});
            EXPECT_EQ(f.last_opcode(), static_cast<uint32_t>(SpvOpReturn));
            // The oversized variable counts too, hence three for the second function.
            EXPECT_EQ(f.variable_count(), id == 10u ? 3u : 2u);
            m.PushFunction(std::move(f));
        }
    };
    Module kept;
    fill(kept, false);
    Module encoded;
    // Has to come before fill(), since it only affects functions pushed from then on.
    encoded.EncodeFunctionsOnPush();
    fill(encoded, false);
    Module body_encoded;
    body_encoded.EncodeFunctionsOnPush();
    fill(body_encoded, true);

    EXPECT_EQ(kept.Functions().size(), 2u);
    EXPECT_TRUE(encoded.Functions().empty());
    EXPECT_TRUE(body_encoded.Functions().empty());
    BinaryWriter from_kept;
    from_kept.WriteHeader(kept.IdBound());
    from_kept.WriteModule(&kept);
    // Keeping functions as objects skips the length check in PushFunction(), so no message is
    // recorded despite the oversized instructions.
    EXPECT_TRUE(kept.OversizedEncodedInstruction().empty());
    // Opcode 59 is OpVariable, and 65537 is its 65536 operands plus the opcode word.
    const std::string oversized =
        "the instruction of opcode 59 needs 65537 words, more than the 65535 an instruction "
        "can hold";
    for (Module* m : {&encoded, &body_encoded}) {
        EXPECT_EQ(m->TotalSize(), kept.TotalSize());
        BinaryWriter writer;
        writer.WriteHeader(m->IdBound());
        writer.WriteModule(m);
        // Comparing every word with the kept module's output also proves that late variables were
        // moved ahead of the body.
        EXPECT_EQ(writer.result(), from_kept.result());
        EXPECT_EQ(m->OversizedEncodedInstruction(), oversized);
    }
}

TEST(SpirvWriterModuleTest, EmptyFunctionIteratesAsFunctionLabelEnd) {
    Function f(Instruction(SpvOpFunction, {Word(1), Word(3), Word(0), Word(2)}), Word(4), {});
    EXPECT_TRUE(f.IsValid());
    EXPECT_FALSE(Function().IsValid());
    std::vector<uint32_t> opcodes;
    f.Iterate([&](const Instruction& inst) { opcodes.push_back(inst.opcode()); });
    EXPECT_THAT(opcodes, ElementsAre(SpvOpFunction, SpvOpLabel, SpvOpFunctionEnd));
    // The declaration takes an opcode word and four operands, the label an opcode word and its id,
    // and the end a single word.
    EXPECT_EQ(f.WordLength(), 5u + 2u + 1u);
    EXPECT_EQ(f.label_id(), 4u);
}

TEST(SpirvWriterOperandListKeyTest, EqualityAndHash) {
    const OperandListKey pos({Word(1), Word(0), Operand(0.0f)});
    const OperandListKey neg({Word(1), Word(0), Operand(-0.0f)});
    EXPECT_EQ(pos, neg);
    // Keys that compare equal must hash alike, or a hash map would miss the entry.
    EXPECT_EQ(pos.Hash(), neg.Hash());

    // Same bits, other alternative: an integer 0 is not a float 0.
    const OperandListKey int_zero({Word(1), Word(0), Word(0)});
    // The hashes of these two agree, because a zero float is hashed as the integer 0. Only the
    // comparison of the operands themselves tells the keys apart.
    EXPECT_NE(pos, int_zero);
    EXPECT_NE(OperandListKey({Word(1), Word(2)}), OperandListKey({Word(2), Word(1)}));
    EXPECT_NE(OperandListKey({std::string("ab")}), OperandListKey({std::string("ba")}));
    // The element count is hashed: a prefix differs.
    EXPECT_NE(OperandListKey({Word(1)}).Hash(), OperandListKey({Word(1), Word(1)}).Hash());
}

}  // namespace
}  // namespace vesk::writer::spirv
