// Copyright 2026 The vesk Authors
//
// Storage and uniform buffer access in the HLSL generator. Storage buffers are byte-address
// buffers read and written with Load and Store at a byte offset; uniform buffers are arrays of
// uint4 rows read by row (16 bytes) and component (4 bytes), the float, signed and
// half-precision values reinterpreted from the 32-bit words.

#include <string>

#include "vesk/ast/call_expression.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/constant/value.h"
#include "vesk/program.h"
#include "vesk/sem/value_expression.h"
#include "vesk/type/u32.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/hlsl/generator_impl.h"

namespace vesk::writer::hlsl {
namespace {

using Intrinsic = transform::DecomposeMemoryAccess::Intrinsic;
using DataType = Intrinsic::DataType;
using Op = Intrinsic::Op;

/// The element kind of a buffer data type: 0 u32, 1 f32, 2 i32, 3 f16.
uint32_t ElementKind(DataType type) {
    // This arithmetic holds only while the enumerators run in groups of four with the same kind
    // order inside each group. A value of 7, for instance, gives 7 % 4 = 3, an f16 type.
    return static_cast<uint32_t>(type) % 4;
}

/// The element count of a buffer data type: 1 to 4.
uint32_t ElementCount(DataType type) {
    // Row 0 holds the scalars and row 1 already has two elements, so the count is the row plus one
    // from there on: value 7 is in row 1 and gives 2, value 15 is in row 3 and gives 4.
    uint32_t row = static_cast<uint32_t>(type) / 4;
    return row == 0 ? 1 : row + 1;
}

// The check has an upper bound only, so kVec4F16 must stay the last enumerator. ElementKind and
// ElementCount reject nothing themselves: a value of 16 would give an element count of 5.
bool IsValidDataType(DataType type) {
    return static_cast<uint32_t>(type) <= static_cast<uint32_t>(DataType::kVec4F16);
}

/// The function that reinterprets 32-bit words as the element kind, empty for u32.
const char* WordCast(DataType type) {
    // The f16 kind also ends in the default and yields an empty string, but the f16 accesses are
    // written by their own branches and do not use this result.
    switch (ElementKind(type)) {
        case 1:
            return "asfloat";
        case 2:
            return "asint";
        default:
            return "";
    }
}

/// The HLSL type of an f16 data type, as written in a template argument list.
std::string F16TemplateType(DataType type) {
    uint32_t n = ElementCount(type);
    // The space after the closing bracket keeps it apart from the bracket that the caller writes
    // next, so the two do not run together into a shift token.
    return n == 1 ? "float16_t" : "vector<float16_t, " + std::to_string(n) + "> ";
}

}  // namespace

// Writes the whole access into `out` as one expression. Argument 0 is the byte offset, passed on
// unscaled because the buffer is byte-addressed, and argument 1 is the value of a store. A false
// result can leave part of the expression in `out`.
bool GeneratorImpl::EmitStorageBufferAccess(utils::TextStream& out,
                                            const ast::CallExpression* expr,
                                            const Intrinsic* intrinsic) {
    const std::string_view buffer = NameOf(intrinsic->Buffer()->identifier->symbol);
    const DataType type = intrinsic->type;
    if (!IsValidDataType(type)) {
        VESK_UNREACHABLE(Writer, diagnostics_)
            << "unsupported DecomposeMemoryAccess::Intrinsic::DataType: "
            << static_cast<uint32_t>(type);
        return false;
    }
    const uint32_t count = ElementCount(type);
    const bool is_f16 = ElementKind(type) == 3;

    switch (intrinsic->op) {
        case Op::kLoad: {
            if (expr->args.IsEmpty()) {
                VESK_INTERNAL_ERROR(Writer, diagnostics_) << "buffer load without an offset";
                return false;
            }
            // The template argument states both the kind and the width, so this form needs neither
            // a cast around it nor a count after the method name.
            if (is_f16) {
                out << buffer << ".Load<" << F16TemplateType(type) << ">(";
                if (!EmitExpression(out, expr->args[0])) {
                    return false;
                }
                out << ")";
                return true;
            }
            // A load of three floats at offset 16 becomes asfloat(buf.Load3(16u)), while a u32
            // load has an empty cast and stays bare.
            const std::string cast = WordCast(type);
            if (!cast.empty()) {
                out << cast << "(";
            }
            out << buffer << ".Load";
            // Scalars use the plain method name; only vectors carry the count as a suffix.
            if (count > 1) {
                out << count;
            }
            out << "(";
            if (!EmitExpression(out, expr->args[0])) {
                return false;
            }
            out << ")";
            if (!cast.empty()) {
                out << ")";
            }
            return true;
        }
        case Op::kStore: {
            if (expr->args.Length() < 2) {
                VESK_INTERNAL_ERROR(Writer, diagnostics_)
                    << "buffer store without an offset and a value";
                return false;
            }
            if (is_f16) {
                out << buffer << ".Store<" << F16TemplateType(type) << ">(";
                if (!EmitExpression(out, expr->args[0])) {
                    return false;
                }
                out << ", ";
                if (!EmitExpression(out, expr->args[1])) {
                    return false;
                }
                out << ")";
                return true;
            }
            out << buffer << ".Store";
            if (count > 1) {
                out << count;
            }
            out << "(";
            if (!EmitExpression(out, expr->args[0])) {
                return false;
            }
            // The untyped Store methods take uint words. The cast is written for u32 values too,
            // where it changes nothing, so the remaining kinds can share one path.
            out << ", asuint(";
            if (!EmitExpression(out, expr->args[1])) {
                return false;
            }
            out << "))";
            return true;
        }
        default:
            VESK_UNREACHABLE(Writer, diagnostics_)
                << "unsupported DecomposeMemoryAccess::Intrinsic::Op: "
                << static_cast<uint32_t>(intrinsic->op);
            return false;
    }
}

// Settles the offset first, then picks a form by data type. Unlike the storage buffer access, it
// may write statements of its own through Line() for temporaries, while `out` receives only the
// expression that uses them.
bool GeneratorImpl::EmitUniformBufferAccess(utils::TextStream& out,
                                            const ast::CallExpression* expr,
                                            const Intrinsic* intrinsic) {
    const std::string_view buffer = NameOf(intrinsic->Buffer()->identifier->symbol);
    const DataType type = intrinsic->type;
    if (expr->args.IsEmpty()) {
        VESK_INTERNAL_ERROR(Writer, diagnostics_) << "buffer load without an offset";
        return false;
    }
    const ast::Expression* offset = expr->args[0];

    // One form of the offset is filled in: `constant` with the two numbers, the two names for a
    // run-time kF16, or `scalar_offset` for the other run-time types. u32_form must not be used
    // for a run-time kF16, because `scalar_offset` is empty there.
    bool constant = false;
    uint32_t offset_bytes = 0;
    uint32_t word_index = 0;
    std::string scalar_offset;  // the word index of a run-time offset
    std::string offset_bytes_name;
    std::string offset_index_name;

    const sem::ValueExpression* offset_sem = Sem().GetVal(offset);
    if (const constant::Value* val = offset_sem ? offset_sem->ConstantValue() : nullptr) {
        VESK_ASSERT(Writer, val->Type()->Is<type::U32>());
        offset_bytes = val->ValueAs<u32>().value;
        // Byte offset 24 is word 6, which lies in row 6 / 4 = 1 at component 6 % 4 = 2, written as
        // buf[1].z.
        word_index = offset_bytes / 4;
        constant = true;
    } else if (type == DataType::kF16) {
        // A single f16 can start in the middle of a word. The word index alone would lose which
        // half is meant, so the byte offset is kept in a name of its own.
        offset_bytes_name = UniqueIdentifier("scalar_offset_bytes");
        offset_index_name = UniqueIdentifier("scalar_offset_index");
        {
            // The inner block ends this line's writer before the next statement, which reads the
            // name declared here, is begun.
            auto pre = Line();
            pre << "const uint " << offset_bytes_name << " = (";
            if (!EmitExpression(pre, offset)) {
                return false;
            }
            pre << ");";
        }
        Line() << "const uint " << offset_index_name << " = " << offset_bytes_name << " / 4;";
    } else {
        // Naming the word index lets the forms below use it more than once while the offset
        // expression is evaluated a single time. The parentheses make the division apply to the
        // whole expression, as in (a + b) / 4.
        scalar_offset = UniqueIdentifier("scalar_offset");
        auto pre = Line();
        pre << "const uint " << scalar_offset << " = (";
        if (!EmitExpression(pre, offset)) {
            return false;
        }
        pre << ") / 4;";
    }

    if (intrinsic->op != Op::kLoad) {
        VESK_UNREACHABLE(Writer, diagnostics_)
            << "unsupported DecomposeMemoryAccess::Intrinsic::Op: "
            << static_cast<uint32_t>(intrinsic->op);
        return false;
    }
    if (!IsValidDataType(type)) {
        VESK_UNREACHABLE(Writer, diagnostics_)
            << "unsupported DecomposeMemoryAccess::Intrinsic::DataType: "
            << static_cast<uint32_t>(type);
        return false;
    }

    static constexpr char kSwizzle[] = {'x', 'y', 'z', 'w'};

    // The row of a constant offset, `buffer[row]`, as text that the forms below complete and
    // write in one piece.
    auto constant_row = [&] {
        std::string text(buffer);
        text += '[';
        text += std::to_string(word_index / 4);
        text += ']';
        return text;
    };
    // The words of one u32.
    auto u32_form = [&](utils::TextStream& s) {
        if (constant) {
            std::string text = constant_row();
            text += '.';
            text += kSwizzle[word_index % 4];
            s << text;
        } else {
            // The component is not known until the shader runs, so it is written as an index
            // instead of a swizzle letter.
            s << buffer << "[" << scalar_offset << " / 4][" << scalar_offset << " % 4]";
        }
    };
    // Two u32 words; a run-time offset first loads the whole row into a temporary.
    auto vec2_u32_form = [&](utils::TextStream& s) {
        if (constant) {
            // Bit 1 of the word index selects the half of the row: word 4 gives .xy of row 1 and
            // word 6 gives .zw. The pair has to start at an even word, since an odd index would be
            // treated as the even one below it.
            s << constant_row() + ((word_index & 2) ? ".zw" : ".xy");
        } else {
            std::string row = UniqueIdentifier("ubo_load");
            Line() << "uint4 " << row << " = " << buffer << "[" << scalar_offset << " / 4];";
            s << "((" << scalar_offset << " & 2) ? " << row << ".zw : " << row << ".xy)";
        }
    };
    // The component part of the offset is ignored, so a value read this way must start on a
    // 16-byte row boundary.
    auto row_form = [&](utils::TextStream& s) {
        if (constant) {
            s << constant_row();
        } else {
            s << buffer << "[" << scalar_offset << " / 4]";
        }
    };
    auto cast = [&](utils::TextStream& s, auto&& form) {
        // The cast goes around the finished form, so one call reinterprets all the words of a
        // vector together.
        const std::string c = WordCast(type);
        if (c.empty()) {
            form(s);
        } else {
            s << c << "(";
            form(s);
            s << ")";
        }
    };

    switch (type) {
        case DataType::kU32:
        case DataType::kF32:
        case DataType::kI32:
            cast(out, u32_form);
            return true;
        case DataType::kF16:
            if (constant) {
                // The 16 bits are cut out of their word before conversion. Offset 6 is word 1 with
                // 6 % 4 = 2, so the upper half is shifted down: (buf[0].y >> 16) & 0xFFFF. An
                // offset divisible by 4 takes the lower half without a shift.
                out << "float16_t(f16tof32(((";
                u32_form(out);
                out << ((offset_bytes % 4) != 0 ? " >> 16) & 0xFFFF)" : ") & 0xFFFF)") << "))";
            } else {
                // The same extraction, except that the shader itself chooses the shift from the
                // byte offset.
                out << "float16_t(f16tof32(((" << buffer << "[" << offset_index_name << " / 4]["
                    << offset_index_name << " % 4] >> (" << offset_bytes_name
                    << " % 4 == 0 ? 0 : 16)) & 0xFFFF)))";
            }
            return true;
        case DataType::kVec2U32:
        case DataType::kVec2F32:
        case DataType::kVec2I32:
            cast(out, vec2_u32_form);
            return true;
        case DataType::kVec3U32:
        case DataType::kVec3F32:
        case DataType::kVec3I32:
            cast(out, [&](utils::TextStream& s) {
                row_form(s);
                s << ".xyz";
            });
            return true;
        case DataType::kVec4U32:
        case DataType::kVec4F32:
        case DataType::kVec4I32:
            cast(out, row_form);
            return true;
        case DataType::kVec2F16: {
            // Both elements share one word, x in the low half and y in the high half. The word is
            // put in a temporary because the expression reads it twice.
            std::string u = UniqueIdentifier("ubo_load");
            {
                auto pre = Line();
                pre << "uint " << u << " = ";
                u32_form(pre);
                pre << ";";
            }
            out << "vector<float16_t, 2>(float16_t(f16tof32(" << u
                << " & 0xFFFF)), float16_t(f16tof32(" << u << " >> 16)))";
            return true;
        }
        case DataType::kVec3F16:
        case DataType::kVec4F16: {
            const bool is_vec4 = type == DataType::kVec4F16;
            std::string u = UniqueIdentifier("ubo_load");
            // The first word holds x and y, the second z and w, low half first. Masking both words
            // therefore gives x and z, shifting them gives y and w, and the final constructor
            // interleaves the two results.
            std::string xz = UniqueIdentifier(u + "_xz");
            std::string y_or_yw = UniqueIdentifier(u + (is_vec4 ? "_yw" : "_y"));
            {
                // With a run-time offset, vec2_u32_form writes a row load as a statement of its
                // own, which the declaration of these words depends on. Collecting the expression
                // separately completes that load first.
                utils::TextStream words;
                vec2_u32_form(words);
                Line() << "uint2 " << u << " = " << words.str() << ";";
            }
            Line() << "vector<float16_t, 2> " << xz << " = vector<float16_t, 2>(f16tof32(" << u
                   << " & 0xFFFF));";
            if (is_vec4) {
                Line() << "vector<float16_t, 2> " << y_or_yw << " = vector<float16_t, 2>(f16tof32("
                       << u << " >> 16));";
                out << "vector<float16_t, 4>(" << xz << "[0], " << y_or_yw << "[0], " << xz
                    << "[1], " << y_or_yw << "[1])";
            } else {
                // The upper half of the second word is not part of a three-element vector, so only
                // the first word is shifted.
                Line() << "float16_t " << y_or_yw << " = f16tof32(" << u << "[0] >> 16);";
                out << "vector<float16_t, 3>(" << xz << "[0], " << y_or_yw << ", " << xz << "[1])";
            }
            return true;
        }
    }
    return true;
}

}  // namespace vesk::writer::hlsl
