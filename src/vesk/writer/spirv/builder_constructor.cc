// Copyright 2026 The vesk Authors
//
// Value constructors and conversions, constant where the operands allow.

#include <utility>

#include "spirv/unified1/spirv.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/literal_expression.h"
#include "vesk/ast/traverse_expressions.h"
#include "vesk/ast/variable.h"
#include "vesk/constant/value.h"
#include "vesk/number.h"
#include "vesk/sem/call.h"
#include "vesk/sem/info.h"
#include "vesk/sem/materialize.h"
#include "vesk/sem/value_constructor.h"
#include "vesk/sem/value_conversion.h"
#include "vesk/sem/variable.h"
#include "vesk/type/array.h"
#include "vesk/type/bool.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/matrix.h"
#include "vesk/type/struct.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/spirv/builder.h"

namespace vesk::writer::spirv {
namespace {

/// @returns true for bool, f32, i32, u32, f16 and any vector
bool IsScalarOrVectorType(const type::Type* type) {
    // Matrices, arrays and structures are left out. GenerateConversion() uses this test to let a
    // value through when its type already matches, and it handles an unchanged matrix in a
    // separate branch.
    return type->IsAnyOf<type::Bool, type::F32, type::I32, type::U32, type::F16, type::Vector>();
}

/// @returns the type itself for a scalar, the element type of a vector, else null
const type::Type* ElementTypeOfScalarOrVector(const type::Type* type) {
    // Bool counts here as well as the numeric types, so GenerateConversion() can ask for the
    // element type on either side of a conversion.
    if (type->IsScalar()) {
        return type;
    }
    if (auto* vec = type->As<type::Vector>()) {
        return vec->type();
    }
    // A matrix, array or structure ends here. A caller that has not yet proved its type to be a
    // scalar or vector has to test for null before it uses the result.
    return nullptr;
}

}  // namespace

// Writes the initializer of a variable and returns its id, or 0 after an error. A known constant
// value wins over the syntax, so a folded initializer never reaches the constructor code.
// Otherwise only a call that constructs or converts a value is accepted; the variable is handed on
// because a module-scope one needs different instructions. Any other initializer is reported as an
// internal error.
uint32_t Builder::GenerateConstructorExpression(const ast::Variable* var,
                                                const ast::Expression* initializer) {
    if (auto* val = builder_.Sem().GetVal(initializer)) {
        if (val->ConstantValue()) {
            // The source is recorded first, so that it is in place while the constant is
            // generated. GenerateExpression() keeps the same order.
            constant_source_ = initializer->source;
            return GenerateConstantIfNeeded(val->ConstantValue());
        }
        if (auto* call = val->As<sem::Call>()) {
            // A call to a function or builtin is also a sem::Call, so the target has to be checked
            // before the call is treated as a constructor.
            if (call->Target()->IsAnyOf<sem::ValueConstructor, sem::ValueConversion>()) {
                return GenerateValueConstructorOrConversion(call, var);
            }
        }
    }
    VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics()) << "unknown constructor expression";
    return 0;
}

// Walks the expression tree and answers true only if it consists of literals, value constructor
// calls and materialized calls. For example, vec2<f32>(1.0, 2.0) is constant, while vec2<f32>(1.0,
// x) stops at the identifier x and gives false. A value conversion also gives false, because its
// target is not a ValueConstructor.
bool Builder::IsConstructorConst(const ast::Expression* expr) {
    bool is_const = true;
    ast::TraverseExpressions(expr, builder_.Diagnostics(), [&](const ast::Expression* e) {
        if (e->Is<ast::LiteralExpression>()) {
            return ast::TraverseAction::kDescend;
        }
        if (e->Is<ast::CallExpression>()) {
            auto* sem = builder_.Sem().Get(e);
            if (sem && sem->Is<sem::Materialize>()) {
                // The subtree of a materialized call is not visited, so nothing inside it can turn
                // the answer to false.
                return ast::TraverseAction::kSkip;
            }
            if (auto* call = As<sem::Call>(sem)) {
                if (call->Target()->Is<sem::ValueConstructor>()) {
                    return ast::TraverseAction::kDescend;
                }
            }
        }
        // Every kind of expression not accepted above lands here. One such node decides the
        // result, so the walk ends at once.
        is_const = false;
        return ast::TraverseAction::kStop;
    });
    return is_const;
}

// Writes a constructor or conversion call in one of three ways. No arguments give a null constant.
// A call that amounts to one conversion goes to GenerateCastOrCopyOrPassthrough(). Everything else
// collects its constituents in an operand list and becomes a spec constant composite, a constant
// composite or a function-level construct, reusing an equal earlier one where FindConstruction()
// knows it. Returns 0 on failure, which is never a valid SPIR-V id.
uint32_t Builder::GenerateValueConstructorOrConversion(const sem::Call* call,
                                                       const ast::Variable* var) {
    // Stays null for a local variable and for a call with no variable. A non-null value means the
    // result must be written outside any function, where ordinary instructions are not allowed.
    const sem::GlobalVariable* global = nullptr;
    if (var) {
        global = As<sem::GlobalVariable>(builder_.Sem().Get(var));
    }
    const auto& args = call->Arguments();
    const type::Type* result_type = WrittenType(call->Type()->UnwrapRef());
    // This has to come before the conversion test, which reads args[0].
    if (args.IsEmpty()) {
        return GenerateConstantNullIfNeeded(result_type);
    }

    bool is_const = IsConstructorConst(call->Declaration());
    // The walk in IsConstructorConst() is given the diagnostics and may add an error; its answer
    // is then not used.
    if (builder_.Diagnostics().ContainsErrors()) {
        return 0;
    }

    const type::Type* arg0_type = args[0]->Type()->UnwrapRef();
    // A scalar result is always a conversion of its first argument. A vector result is one only if
    // that argument is a vector of the same width: vec3<f32>(vec3<i32>) converts, while
    // vec4<f32>(vec2<f32>, 0.0, 1.0) compares 4 with 2 and goes on to be built from its parts.
    bool can_cast = result_type->IsScalar();
    if (auto* res_vec = result_type->As<type::Vector>(); res_vec && res_vec->type()->IsScalar()) {
        if (auto* arg_vec = arg0_type->As<type::Vector>(); arg_vec && arg_vec->type()->IsScalar()) {
            can_cast = res_vec->Width() == arg_vec->Width();
        }
    }
    if (result_type->Is<type::Matrix>()) {
        // Only the identical matrix type counts as a conversion, and GenerateConversion() then
        // returns the value unchanged. A matrix built from anything else is constructed below.
        can_cast = arg0_type->Is<type::Matrix>() && arg0_type == result_type;
    }
    if (can_cast) {
        return GenerateCastOrCopyOrPassthrough(result_type, args[0]->Declaration(),
                                               global != nullptr);
    }

    const uint32_t type_id = GenerateTypeIfNeeded(result_type);
    if (type_id == 0) {
        return 0;
    }
    // The type that one constituent must have. For a vector it is the element type, so an f32
    // argument of a vec3<f32> matches directly, while a vec2<f32> argument does not and is split
    // into its components.
    const type::Type* cmp_type = result_type;
    if (auto* vec = result_type->As<type::Vector>()) {
        cmp_type = vec->type();
    }
    // For these results each argument is taken as a whole constituent, with no cast and no split
    // into components.
    const bool composite_result = result_type->IsAnyOf<type::Matrix, type::Array, type::Struct>();

    bool result_is_spec_composite = false;
    // The second operand is the place of the result id and stays 0 until the lookup further down
    // has failed. Two constructions with equal type and constituents therefore give equal lists,
    // which is what lets the second one find the first.
    OperandList ops = {type_id, Word(0)};
    ops.reserve(8);
    for (const sem::ValueExpression* arg : args) {
        uint32_t id = GenerateExpression(arg);
        if (id == 0) {
            return 0;
        }
        const type::Type* value_type = WrittenType(arg->Type()->UnwrapRef());
        // An abstract-int value that is an element of abstract floats (never evaluated) is
        // converted, by an instruction of the function.
        const uint32_t converted_id = GenerateAbstractIntAsFloat(
            arg->Type()->UnwrapRef(), call->Type()->UnwrapRef(), id, &value_type);
        if (converted_id == 0) {
            return 0;
        }
        if (converted_id != id) {
            // The converted value is the result of a function instruction, and OpConstantComposite
            // accepts only constants as constituents.
            is_const = false;
            id = converted_id;
        }
        if (value_type == cmp_type || composite_result) {
            ops.push_back(id);
        } else if (value_type->IsScalar() && cmp_type->IsScalar()) {
            const uint32_t cast_id =
                GenerateCastOrCopyOrPassthrough(cmp_type, arg->Declaration(), global != nullptr);
            if (cast_id == 0) {
                return 0;
            }
            ops.push_back(cast_id);
        } else if (auto* vec = value_type->As<type::Vector>()) {
            const uint32_t elem_type_id = GenerateTypeIfNeeded(vec->type());
            if (elem_type_id == 0) {
                return 0;
            }
            // Each component becomes a constituent of its own. In vec4<f32>(v, 3.0, 4.0) with a
            // two-component v, the loop adds components 0 and 1, and the finished list holds six
            // operands: type, result id and four constituents.
            for (uint32_t i = 0; i < vec->Width(); i++) {
                const uint32_t extract_id = module_.NextId();
                if (global == nullptr) {
                    if (!push_function_inst(SpvOpCompositeExtract,
                                            {elem_type_id, extract_id, id, i})) {
                        return 0;
                    }
                    // The extracted component is a function-level value, so the composite can no
                    // longer be a module-level constant even if the tree walk found only literals
                    // and constructors.
                    is_const = false;
                } else {
                    const uint32_t idx_id = GenerateConstantIfNeeded(ScalarConstant::U32(i));
                    if (idx_id == 0) {
                        return 0;
                    }
                    module_.PushType(
                        SpvOpSpecConstantOp,
                        {elem_type_id, extract_id, Word(SpvOpCompositeExtract), id, idx_id});
                    // One constituent written this way decides the form of the whole composite.
                    // The flag is tested before is_const in each choice below.
                    result_is_spec_composite = true;
                }
                ops.push_back(extract_id);
            }
        } else {
            VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics()) << "Unhandled type cast value type";
            return 0;
        }
    }

    // A single scalar widened to a vector.
    if (args.Length() == 1 && call->Type()->UnwrapRef()->IsScalarVector() &&
        args[0]->Type()->UnwrapRef()->IsScalar()) {
        const uint32_t width = call->Type()->UnwrapRef()->As<type::Vector>()->Width();
        // Operands 0 and 1 are the type and the result id, so this is the scalar. For a width of 3
        // the loop adds it twice more, giving five operands in all.
        const Operand value = ops[2];
        for (uint32_t i = 1; i < width; i++) {
            ops.push_back(value);
        }
    }

    // Tells whether the result is written among the module's types and constants or inside the
    // current function. It takes part in the lookup as well as in the registration, because a
    // function-level result may be reused only where its block dominates the use.
    const bool module_scope = result_is_spec_composite || is_const;
    // Must be built while the result id in the list is still 0; with a real id in it no two keys
    // would match.
    OperandListKey key(ops);
    if (const uint32_t* id = FindConstruction(key, module_scope)) {
        return *id;
    }

    // The name is chosen by the same tests, in the same order, as the instruction written below,
    // so the check applies to what is really emitted. It runs before a result id is taken.
    if (!CheckInstruction(result_is_spec_composite ? "OpSpecConstantComposite"
                          : is_const               ? "OpConstantComposite"
                                                   : "OpCompositeConstruct",
                          ops, call->Declaration()->source)) {
        return 0;
    }
    uint32_t result_id = module_.NextId();
    ops[1] = Word(result_id);
    if (result_is_spec_composite) {
        module_.PushType(SpvOpSpecConstantComposite, std::move(ops));
    } else if (is_const) {
        module_.PushType(SpvOpConstantComposite, std::move(ops));
    } else if (!push_function_inst(SpvOpCompositeConstruct, std::move(ops))) {
        result_id = 0;
    }
    AddConstruction(std::move(key), result_id, module_scope);
    return result_id;
}

// Evaluates one expression and converts its value to the given type. It returns the id of the
// operand itself if the types already agree, otherwise the id of the converted value, or 0 on
// failure.
uint32_t Builder::GenerateCastOrCopyOrPassthrough(const type::Type* to,
                                                  const ast::Expression* from_expr,
                                                  bool is_global_init) {
    // The conversions in GenerateConversion() are function instructions, and a module-scope
    // initializer has no function to put them in.
    if (is_global_init) {
        VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
            << "Module-level conversions are not supported. Conversions should have already "
               "been constant-folded by the FoldConstants transform.";
        return 0;
    }
    // Reserved before it is known whether an instruction is needed. If the value passes through,
    // the id stays unused, which is valid: SPIR-V asks for unique ids below the bound, not for a
    // sequence without gaps.
    const uint32_t result_id = module_.NextId();
    const uint32_t result_type_id = GenerateTypeIfNeeded(to);
    if (result_type_id == 0) {
        return 0;
    }
    const uint32_t val_id = GenerateExpression(from_expr);
    if (val_id == 0) {
        return 0;
    }
    // The type of the value just written: an operand that is never evaluated may have kept an
    // abstract type, and is written as i32 or f32.
    const type::Type* from = WrittenType(TypeOf(from_expr)->UnwrapRef());
    return GenerateConversion(to, from, val_id, result_type_id, result_id);
}

// Picks one instruction from the pair of types and writes it with the result id reserved by the
// caller. The returned id may be val_id instead, so callers must use the return value and not
// their reserved id. The order of the tests matters: equal types are caught before the
// float-to-float and integer-to-integer cases.
uint32_t Builder::GenerateConversion(const type::Type* to,
                                     const type::Type* from,
                                     uint32_t val_id,
                                     uint32_t result_type_id,
                                     uint32_t result_id) {
    // False unless both types are vectors. OpFConvert works component by component and cannot
    // change their number.
    auto same_width = [](const type::Type* a, const type::Type* b) {
        auto* va = a->As<type::Vector>();
        auto* vb = b->As<type::Vector>();
        return va && vb && va->Width() == vb->Width();
    };

    // OpNop stands for "no instruction chosen" and is tested after the chain. The boolean cases
    // return from inside their branches, because they need more than one operand.
    uint32_t op = SpvOpNop;
    if ((from->Is<type::I32>() && to->IsFloatScalar()) ||
        (from->IsSignedIntegerVector() && to->IsFloatVector())) {
        op = SpvOpConvertSToF;
    } else if ((from->Is<type::U32>() && to->IsFloatScalar()) ||
               (from->IsUnsignedIntegerVector() && to->IsFloatVector())) {
        op = SpvOpConvertUToF;
    } else if ((from->IsFloatScalar() && to->Is<type::I32>()) ||
               (from->IsFloatVector() && to->IsSignedIntegerVector())) {
        op = SpvOpConvertFToS;
    } else if ((from->IsFloatScalar() && to->Is<type::U32>()) ||
               (from->IsFloatVector() && to->IsUnsignedIntegerVector())) {
        op = SpvOpConvertFToU;
    } else if (IsScalarOrVectorType(from) && from == to) {
        // The value passes through unchanged.
        return val_id;
    } else if ((from->IsFloatScalar() && to->IsFloatScalar()) ||
               (from->IsFloatVector() && to->IsFloatVector() && same_width(from, to))) {
        // Equal types have already returned, so this is a change of precision, such as f32 to f16.
        op = SpvOpFConvert;
    } else if ((from->Is<type::I32>() && to->Is<type::U32>()) ||
               (from->Is<type::U32>() && to->Is<type::I32>()) ||
               (from->IsSignedIntegerVector() && to->IsUnsignedIntegerVector()) ||
               (from->IsUnsignedIntegerVector() && to->IsIntegerScalarOrVector())) {
        // Signed and unsigned integers of 32 bits differ only in how the bits are read: the i32
        // value -1 becomes the u32 value 4294967295 with its bits unchanged.
        op = SpvOpBitcast;
    } else if ((from->IsNumericScalar() && to->Is<type::Bool>()) ||
               (from->IsNumericVector() && to->IsBoolVector())) {
        // Non-zero is true; a NaN compares unordered and converts to true as well.
        const uint32_t zero_id = GenerateConstantNullIfNeeded(from);
        if (zero_id == 0) {
            return 0;
        }
        const type::Type* elem = ElementTypeOfScalarOrVector(from);
        const uint32_t cmp_op =
            (elem && elem->IsIntegerScalar()) ? SpvOpINotEqual : SpvOpFUnordNotEqual;
        if (!push_function_inst(cmp_op, {result_type_id, result_id, val_id, zero_id})) {
            return 0;
        }
        return result_id;
    } else if (from->IsBoolScalarOrVector() && to->IsNumericScalarOrVector()) {
        // Not tested for null: the branch condition has established that the target is a numeric
        // scalar or vector.
        const type::Type* elem = ElementTypeOfScalarOrVector(to);
        uint32_t zero_id = 0;
        uint32_t one_id = 0;
        if (elem->Is<type::F32>()) {
            zero_id = GenerateConstantIfNeeded(ScalarConstant::F32(0.0f));
            one_id = GenerateConstantIfNeeded(ScalarConstant::F32(1.0f));
        } else if (elem->Is<type::F16>()) {
            zero_id =
                GenerateConstantIfNeeded(ScalarConstant::F16Bits(f16(0.0f).BitsRepresentation()));
            one_id =
                GenerateConstantIfNeeded(ScalarConstant::F16Bits(f16(1.0f).BitsRepresentation()));
        } else if (elem->Is<type::U32>()) {
            zero_id = GenerateConstantIfNeeded(ScalarConstant::U32(0));
            one_id = GenerateConstantIfNeeded(ScalarConstant::U32(1));
        } else if (elem->Is<type::I32>()) {
            zero_id = GenerateConstantIfNeeded(ScalarConstant::I32(0));
            one_id = GenerateConstantIfNeeded(ScalarConstant::I32(1));
        } else {
            VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
                << "invalid destination type for bool conversion";
            return 0;
        }
        // OpSelect chooses component by component when the condition is a vector, so both choices
        // must be vectors of the same width. For vec3<bool> to vec3<f32> they are three zeros and
        // three ones.
        if (auto* to_vec = to->As<type::Vector>()) {
            zero_id = GenerateConstantVectorSplatIfNeeded(to_vec, zero_id);
            one_id = GenerateConstantVectorSplatIfNeeded(to_vec, one_id);
        }
        if (zero_id == 0 || one_id == 0) {
            return 0;
        }
        // OpSelect takes the value for true first, so one comes before zero: true gives 1 and
        // false gives 0.
        if (!push_function_inst(SpvOpSelect,
                                {result_type_id, result_id, val_id, one_id, zero_id})) {
            return 0;
        }
        return result_id;
    } else if (from->Is<type::Matrix>()) {
        if (from == to) {
            return val_id;
        }
        VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
            << "matrix conversion is not supported and should have been handled by "
               "VectorizeMatrixConversions";
    } else {
        VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics()) << "Invalid from_type";
    }

    // Reached with no instruction chosen by the two error branches just above. The message adds
    // both type names, and the caller gets 0.
    if (op == SpvOpNop) {
        VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
            << "unable to determine conversion type for cast, from: " << from->FriendlyName()
            << " to: " << to->FriendlyName();
        return 0;
    }
    if (!push_function_inst(op, {result_type_id, result_id, val_id})) {
        return 0;
    }
    return result_id;
}

}  // namespace vesk::writer::spirv
