// Copyright 2026 The vesk Authors
//
// Builtins that HLSL lacks or spells differently, written as small helper functions: each is
// written once per builtin overload into the helper text at the top of the output, and every
// call site calls it by name.

#include <cstdio>
#include <string>
#include <vector>

#include "vesk/ast/call_expression.h"
#include "vesk/program.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/variable.h"
#include "vesk/type/f16.h"
#include "vesk/type/pointer.h"
#include "vesk/type/struct.h"
#include "vesk/type/vector.h"
#include "vesk/writer/hlsl/generator_impl.h"

namespace vesk::writer::hlsl {
namespace {

/// @returns `value` in fixed-point text with 20 fraction digits, trailing zeros removed (one
/// fraction digit kept)
std::string FixedPoint20(double value) {
    // The buffer suits the small constants used here: 57.29... takes 2 digits, the point and 20
    // fraction digits, 23 characters and the terminator.
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.20f", value);
    std::string text = buffer;
    // If only zeros follow the point, the index moves on to the first of them, so 180 becomes
    // 180.0 and still reads as a floating-point literal. For 0.5 the text is cut right after the
    // 5.
    size_t last = text.find_last_not_of('0');
    if (last != std::string::npos && text[last] == '.') {
        last++;
    }
    text.erase(last + 1);
    return text;
}

constexpr double kPi = 3.14159265358979323846;

/// The settings of the normalised packing and unpacking builtins.
struct PackSettings {
    uint32_t dims = 0;       // element count, 4 or 2
    uint32_t scale = 0;      // the largest value of an element
    bool is_signed = false;  // snorm forms
};

// The pack and unpack forms of a format share one entry, so a caller has to check the direction
// itself. The half-float builtins have no entry: they return false and leave `settings` untouched.
bool SettingsOf(builtin::Function fn, PackSettings* settings) {
    switch (fn) {
        case builtin::Function::kPack4X8Snorm:
        case builtin::Function::kUnpack4X8Snorm:
            *settings = {4, 127, true};
            return true;
        case builtin::Function::kPack4X8Unorm:
        case builtin::Function::kUnpack4X8Unorm:
            *settings = {4, 255, false};
            return true;
        case builtin::Function::kPack2X16Snorm:
        case builtin::Function::kUnpack2X16Snorm:
            *settings = {2, 32767, true};
            return true;
        case builtin::Function::kPack2X16Unorm:
        case builtin::Function::kUnpack2X16Unorm:
            *settings = {2, 65535, false};
            return true;
        default:
            return false;
    }
}

}  // namespace

// Looks up the helper for this builtin, writes it on first use and then writes the call. `body`
// fills in only the statements between the braces, using the generated parameter names. A failure
// is stored as an empty name, so later calls of the same builtin return false without running
// `body` again.
bool GeneratorImpl::CallBuiltinHelper(utils::TextStream& out,
                                      const ast::CallExpression* expr,
                                      const sem::Builtin* builtin,
                                      const HelperBody& body) {
    auto it = builtin_helpers_.find(builtin);
    if (it == builtin_helpers_.end()) {
        // The function is built in a buffer of its own and appended once complete. Whatever `body`
        // adds directly to `helpers_`, such as a result struct, therefore comes before the
        // function that uses it.
        TextBuffer buffer;
        std::string fn = UniqueIdentifier(std::string("vesk_") + builtin->str());
        bool ok = true;
        std::vector<std::string> parameter_names;
        {
            // The signature line is closed at the end of this block, before `body` starts to write
            // its lines.
            auto decl = Line(&buffer);
            ok = EmitTypeAndName(decl, builtin->ReturnType(), builtin::AddressSpace::kUndefined,
                                 builtin::Access::kUndefined, fn);
            if (ok) {
                decl << "(";
                for (const sem::Parameter* param : builtin->Parameters()) {
                    if (!parameter_names.empty()) {
                        decl << ", ";
                    }
                    // The number of names collected so far serves as the index of the next one
                    // and, above, tells whether a comma is needed: param_0, then param_1.
                    std::string name = "param_" + std::to_string(parameter_names.size());
                    const type::Type* type = param->Type();
                    // HLSL has no pointers, so a pointer parameter becomes an inout parameter of
                    // the type pointed to, and what the helper writes to it is copied back to the
                    // caller's variable.
                    if (auto* ptr = type->As<type::Pointer>()) {
                        decl << "inout ";
                        type = ptr->StoreType();
                    }
                    if (!EmitTypeAndName(decl, type, builtin::AddressSpace::kUndefined,
                                         builtin::Access::kUndefined, name)) {
                        ok = false;
                        break;
                    }
                    parameter_names.push_back(std::move(name));
                }
                if (ok) {
                    decl << ") {";
                }
            }
        }
        if (ok) {
            ScopedIndent indent(&buffer);
            ok = body(&buffer, parameter_names);
        }
        if (ok) {
            TextLine(&buffer, "}");
            Line(&buffer);
        }
        helpers_.Append(buffer);
        it = builtin_helpers_.emplace(builtin, ok ? fn : std::string()).first;
    }

    const std::string& name = it->second;
    if (name.empty()) {
        return false;
    }
    // The name is written before the arguments are emitted, because an argument can itself contain
    // a builtin call that adds an entry to `builtin_helpers_`.
    out << name << "(";
    bool first = true;
    for (const ast::Expression* arg : expr->args) {
        if (!first) {
            out << ", ";
        }
        first = false;
        if (!EmitExpression(out, arg)) {
            return false;
        }
    }
    out << ")";
    return true;
}

// HLSL's modf returns the fraction and hands back the whole part through its second parameter. The
// helper gathers both in the result struct: 1.25 gives fract 0.25 and whole 1.
bool GeneratorImpl::EmitModfCall(utils::TextStream& out,
                                 const ast::CallExpression* expr,
                                 const sem::Builtin* builtin) {
    return CallBuiltinHelper(
        out, expr, builtin, [&](TextBuffer* b, const std::vector<std::string>& params) {
            auto* str = builtin->ReturnType()->As<type::Struct>();
            // The struct goes to `helpers_` and not to `b`: `b` is still being filled with the
            // function's statements, and the type has to be declared ahead of the function.
            if (!EmitStructType(&helpers_, str)) {
                return false;
            }
            {
                auto l = Line(b);
                if (!EmitType(l, str, builtin::AddressSpace::kUndefined,
                              builtin::Access::kUndefined, "")) {
                    return false;
                }
                l << " result;";
            }
            Line(b) << "result.fract = modf(" << params[0] << ", result.whole);";
            TextLine(b, "return result;");
            return true;
        });
}

// HLSL's frexp returns the mantissa and hands back the exponent as a floating-point value, so the
// helper needs a local of the parameter's type before it can fill the result struct.
bool GeneratorImpl::EmitFrexpCall(utils::TextStream& out,
                                  const ast::CallExpression* expr,
                                  const sem::Builtin* builtin) {
    return CallBuiltinHelper(
        out, expr, builtin, [&](TextBuffer* b, const std::vector<std::string>& params) {
            const type::Type* param_type = builtin->Parameters()[0]->Type();
            auto* vec = param_type->As<type::Vector>();
            // The width stays empty for a scalar, so the same concatenation yields float and int
            // for scalars, and float3 and int3 for a vector of three.
            std::string width = vec != nullptr ? std::to_string(vec->Width()) : "";
            std::string ftype;
            if (type::Type::DeepestElementOf(param_type)->Is<type::F16>()) {
                ftype = vec != nullptr ? "vector<float16_t, " + width + ">" : "float16_t";
            } else {
                ftype = "float" + width;
            }
            auto* str = builtin->ReturnType()->As<type::Struct>();
            if (!EmitStructType(&helpers_, str)) {
                return false;
            }
            Line(b) << ftype << " exp;";
            // Multiplying by the sign carries a negative input over to the mantissa, frexp itself
            // giving the magnitude. For -3 that is -1 * 0.75 with exponent 2, and -0.75 * 4 is -3
            // again. A zero input gives zero.
            Line(b) << ftype << " fract = sign(" << params[0] << ") * frexp(" << params[0]
                    << ", exp);";
            {
                auto l = Line(b);
                if (!EmitType(l, str, builtin::AddressSpace::kUndefined,
                              builtin::Access::kUndefined, "")) {
                    return false;
                }
                // The initialiser list is positional, so the struct must have the fraction as its
                // first member and the exponent as its second. The exponent is converted to an
                // integer here.
                l << " result = {fract, int" << width << "(exp)};";
            }
            TextLine(b, "return result;");
            return true;
        });
}

bool GeneratorImpl::EmitDegreesCall(utils::TextStream& out,
                                    const ast::CallExpression* expr,
                                    const sem::Builtin* builtin) {
    return CallBuiltinHelper(
        out, expr, builtin, [&](TextBuffer* b, const std::vector<std::string>& params) {
            // The factor is computed while generating, about 57.29578, and written with 20
            // fraction digits so that default stream formatting does not shorten it.
            Line(b) << "return " << params[0] << " * " << FixedPoint20(180.0 / kPi) << ";";
            return true;
        });
}

bool GeneratorImpl::EmitRadiansCall(utils::TextStream& out,
                                    const ast::CallExpression* expr,
                                    const sem::Builtin* builtin) {
    return CallBuiltinHelper(
        out, expr, builtin, [&](TextBuffer* b, const std::vector<std::string>& params) {
            // The inverse factor, about 0.0174533. Fixed-point text also keeps a small number like
            // this free of an exponent.
            Line(b) << "return " << params[0] << " * " << FixedPoint20(kPi / 180.0) << ";";
            return true;
        });
}

bool GeneratorImpl::EmitTruncCall(utils::TextStream& out,
                                  const ast::CallExpression* expr,
                                  const sem::Builtin* builtin) {
    return CallBuiltinHelper(
        out, expr, builtin, [&](TextBuffer* b, const std::vector<std::string>& params) {
            const std::string& p0 = params[0];
            Line(b) << "return " << p0 << " < 0 ? ceil(" << p0 << ") : floor(" << p0 << ");";
            return true;
        });
}

// Packs in two generated steps: `i` holds the elements scaled to integers, then a return statement
// shifts them into one 32-bit word with the first element in the lowest bits.
bool GeneratorImpl::EmitDataPackingCall(utils::TextStream& out,
                                        const ast::CallExpression* expr,
                                        const sem::Builtin* builtin) {
    return CallBuiltinHelper(
        out, expr, builtin, [&](TextBuffer* b, const std::vector<std::string>& params) {
            const std::string& p0 = params[0];
            if (builtin->Type() == builtin::Function::kPack2X16Float) {
                // f32tof16 leaves each half-precision value in the low 16 bits of its component,
                // so y can be shifted up and combined without a mask.
                Line(b) << "uint2 i = f32tof16(" << p0 << ");";
                TextLine(b, "return i.x | (i.y << 16);");
                return true;
            }
            PackSettings s;
            // SettingsOf also accepts the unpacking forms, hence the second test, which keeps them
            // from being written as packing code.
            if (!SettingsOf(builtin->Type(), &s) || builtin->IsDataUnpacking()) {
                diagnostics_.AddError(diag::System::Writer,
                                      "Internal error: unhandled data packing builtin");
                return false;
            }
            const char* u = s.is_signed ? "" : "u";
            {
                auto l = Line(b);
                // Clamping comes before scaling so that no element can exceed its field. For four
                // unorm elements the line scales by 255.0, and an input of 0.2 becomes 51.
                l << u << "int" << s.dims << " i = " << u << "int" << s.dims << "(round(clamp("
                  << p0 << ", " << (s.is_signed ? "-1.0" : "0.0") << ", 1.0) * " << s.scale
                  << ".0))";
                if (s.is_signed) {
                    // A negative element has its upper bits set and would overwrite the fields
                    // above it. With four elements, -1.0 scales to -127, or 0xffffff81, and the
                    // mask leaves 0x81.
                    l << " & " << (s.dims == 4 ? "0xff" : "0xffff");
                }
                l << ";";
            }
            {
                auto l = Line(b);
                // The second element is shifted by the width of one field, 32 / 4 = 8 or 32 / 2 =
                // 16 bits. The signed forms combine int values, so asuint turns the result back
                // into an unsigned word without changing its bits.
                l << "return " << (s.is_signed ? "asuint" : "") << "(i.x | i.y << "
                  << (32 / s.dims);
                if (s.dims == 4) {
                    l << " | i.z << 16 | i.w << 24";
                }
                l << ");";
            }
            return true;
        });
}

// Reverses the packing: the fields are separated into an integer vector `i`, which is then
// converted to float and divided by the same scale.
bool GeneratorImpl::EmitDataUnpackingCall(utils::TextStream& out,
                                          const ast::CallExpression* expr,
                                          const sem::Builtin* builtin) {
    return CallBuiltinHelper(
        out, expr, builtin, [&](TextBuffer* b, const std::vector<std::string>& params) {
            const std::string& p0 = params[0];
            if (builtin->Type() == builtin::Function::kUnpack2X16Float) {
                Line(b) << "uint i = " << p0 << ";";
                TextLine(b, "return f16tof32(uint2(i & 0xffff, i >> 16));");
                return true;
            }
            PackSettings s;
            // Settings exist for the packing forms as well, so the direction is tested separately
            // here too.
            if (!SettingsOf(builtin->Type(), &s) || builtin->IsDataPacking()) {
                diagnostics_.AddError(diag::System::Writer,
                                      "Internal error: unhandled data packing builtin");
                return false;
            }
            if (s.is_signed) {
                // The word is made signed first, because only then does the right shift in the
                // next statement copy the sign bit downwards.
                Line(b) << "int j = int(" << p0 << ");";
                {
                    auto l = Line(b);
                    l << "int" << s.dims << " i = int" << s.dims << "(";
                    // Each field is moved to the top of its component, and one shift of the whole
                    // vector brings them down with their signs. A lowest byte of 0x81 becomes
                    // 0x81000000, and shifting right by 24 gives -127. The last field is already
                    // at the top.
                    l << (s.dims == 2 ? "j << 16, j) >> 16" : "j << 24, j << 16, j << 8, j) >> 24");
                    l << ";";
                }
                // The lowest field value lies just outside the scale: -128 / 127 is about -1.008,
                // which the clamp brings back to -1.0.
                Line(b) << "return clamp(float" << s.dims << "(i) / " << s.scale
                        << ".0, -1.0, 1.0);";
            } else {
                Line(b) << "uint j = " << p0 << ";";
                {
                    auto l = Line(b);
                    // The fields below the top one are masked to drop their neighbours. The top
                    // field needs no mask, since shifting an unsigned word right fills it with
                    // zeros.
                    l << "uint" << s.dims << " i = uint" << s.dims << "("
                      << "j & " << (s.dims == 2 ? "0xffff" : "0xff") << ", ";
                    if (s.dims == 4) {
                        l << "(j >> " << 8 << ") & 0xff, (j >> 16) & 0xff, j >> 24";
                    } else {
                        l << "j >> " << 16;
                    }
                    l << ");";
                }
                // No clamp is needed, as a field ranges from 0 to the scale itself and the
                // quotient stays within 0.0 to 1.0.
                Line(b) << "return float" << s.dims << "(i) / " << s.scale << ".0;";
            }
            return true;
        });
}

// The dot4add intrinsics add the dot product of four packed bytes to an accumulator, so starting
// from zero leaves the product alone: bytes 1, 2, 3, 4 with 1, 1, 1, 1 give 10. The accumulator's
// type follows the signedness of the builtin, which also decides whether a byte 0xff counts as -1
// or 255.
bool GeneratorImpl::EmitDP4aCall(utils::TextStream& out,
                                 const ast::CallExpression* expr,
                                 const sem::Builtin* builtin) {
    return CallBuiltinHelper(
        out, expr, builtin, [&](TextBuffer* b, const std::vector<std::string>& params) {
            switch (builtin->Type()) {
                case builtin::Function::kDot4I8Packed:
                    TextLine(b, "int accumulator = 0;");
                    Line(b) << "return dot4add_i8packed(" << params[0] << ", " << params[1]
                            << ", accumulator);";
                    return true;
                case builtin::Function::kDot4U8Packed:
                    TextLine(b, "uint accumulator = 0u;");
                    Line(b) << "return dot4add_u8packed(" << params[0] << ", " << params[1]
                            << ", accumulator);";
                    return true;
                default:
                    diagnostics_.AddError(diag::System::Writer,
                                          "Internal error: unhandled DP4a builtin");
                    return false;
            }
        });
}

}  // namespace vesk::writer::hlsl
