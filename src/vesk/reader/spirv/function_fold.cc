// Copyright 2026 The vesk Authors
//
// Values that WGSL evaluates at shader-creation time. An expression built only of literals and
// constants is a constant expression in WGSL, and the resolver evaluates it with the checks of
// constant evaluation: an integer division by zero, a shift by the bit width or more, a float
// result that overflows, a builtin called outside its domain are all errors there. SPIR-V gives
// each of these a value (or an undefined value) at run time, so an instruction whose operands
// all happen to be constants must not make the module invalid.
//
// Each expression the emitter produces for an instruction is evaluated here as the resolver
// would evaluate it, with the resolver's own intrinsic table and constant evaluator working on
// a scratch program. Where an evaluation fails, one operand of the failing node is bound to a
// `let`, which makes that node, and every node above it, a run-time expression. Everything that
// evaluates, and everything that is not constant, is left exactly as it was made.

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vesk/ast/binary_expression.h"
#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/bool_literal_expression.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/float_literal_expression.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/builtin/function.h"
#include "vesk/constant/scalar.h"
#include "vesk/constant/value.h"
#include "vesk/program_builder.h"
#include "vesk/reader/spirv/function.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/parser_type.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"
#include "vesk/resolver/const_eval.h"
#include "vesk/resolver/intrinsic_table.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/call_target.h"
#include "vesk/sem/variable.h"
#include "vesk/type/abstract_float.h"
#include "vesk/type/abstract_int.h"
#include "vesk/type/array.h"
#include "vesk/type/array_count.h"
#include "vesk/type/bool.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/matrix.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/utils/hashmap.h"

namespace vesk::reader::spirv {
namespace {

using Instruction = spvtools::opt::Instruction;

/// What an expression is at shader-creation time.
enum class Stage : uint8_t {
    /// Evaluated at run time
    kRunTime,
    /// A constant expression whose value is known, or can be made
    kConstant,
    /// A constant expression whose value is not worked out here (a structure, say)
    kUnknownConstant,
};

/// What is known of an expression. The value of a constant is made only when an evaluation
/// needs it: most literals index memory or meet run-time values, and are never evaluated.
struct Folded {
    Stage stage = Stage::kRunTime;
    /// The value, once made
    const constant::Value* value = nullptr;
    /// A literal whose value has not been made
    const ast::LiteralExpression* literal = nullptr;
    /// A SPIR-V constant whose value has not been made, and its reader type
    const spvtools::opt::analysis::Constant* spirv_constant = nullptr;
    const Type* reader_type = nullptr;
};

/// Known to be evaluated at run time
constexpr Folded kRunTime{};
/// A constant expression whose value is not worked out here
constexpr Folded kUnknownConstant{Stage::kUnknownConstant};

/// The deepest composite type (an array of matrices, say) whose values are worked out.
constexpr uint32_t kMaxConstantDepth = 3;

/// @returns the operands of `expr` that the resolver evaluates, in order; none for a leaf
utils::Vector<const ast::Expression*, 4> OperandsOf(const ast::Expression* expr) {
    utils::Vector<const ast::Expression*, 4> operands;
    if (auto* binary = expr->As<ast::BinaryExpression>()) {
        operands.Push(binary->lhs);
        operands.Push(binary->rhs);
    } else if (auto* unary = expr->As<ast::UnaryOpExpression>()) {
        operands.Push(unary->expr);
    } else if (auto* call = expr->As<ast::CallExpression>()) {
        for (const ast::Expression* arg : call->args) {
            operands.Push(arg);
        }
    } else if (auto* bitcast = expr->As<ast::BitcastExpression>()) {
        operands.Push(bitcast->expr);
    } else if (auto* member = expr->As<ast::MemberAccessorExpression>()) {
        operands.Push(member->object);
    } else if (auto* index = expr->As<ast::IndexAccessorExpression>()) {
        operands.Push(index->object);
        operands.Push(index->index);
    }
    return operands;
}

/// @returns a node like `expr` with `operands` in place of its own
const ast::Expression* WithOperands(ProgramBuilder& b,
                                    const ast::Expression* expr,
                                    utils::VectorRef<const ast::Expression*> operands) {
    if (auto* binary = expr->As<ast::BinaryExpression>()) {
        return b.create<ast::BinaryExpression>(binary->source, binary->op, operands[0],
                                               operands[1]);
    }
    if (auto* unary = expr->As<ast::UnaryOpExpression>()) {
        return b.create<ast::UnaryOpExpression>(unary->source, unary->op, operands[0]);
    }
    if (auto* call = expr->As<ast::CallExpression>()) {
        return b.create<ast::CallExpression>(call->source, call->target, operands);
    }
    if (auto* bitcast = expr->As<ast::BitcastExpression>()) {
        return b.create<ast::BitcastExpression>(bitcast->source, bitcast->type, operands[0]);
    }
    if (auto* member = expr->As<ast::MemberAccessorExpression>()) {
        return b.create<ast::MemberAccessorExpression>(member->source, operands[0], member->member);
    }
    if (auto* index = expr->As<ast::IndexAccessorExpression>()) {
        return b.create<ast::IndexAccessorExpression>(index->source, operands[0], operands[1]);
    }
    return expr;
}

/// @returns true when the resolver may refuse `expr` for the values of its constant operands:
/// every node but value constructors, conversions and member accesses, which take any value
bool MayBeRefused(const ast::Expression* expr) {
    if (expr->Is<ast::MemberAccessorExpression>()) {
        return false;
    }
    if (auto* call = expr->As<ast::CallExpression>()) {
        return builtin::ParseFunction(call->target->identifier->symbol.NameView()) !=
               builtin::Function::kNone;
    }
    return true;
}

/// @returns the component indexes a swizzle names ("x", "xy", "rgb"...), or nothing
utils::Vector<uint32_t, 4> SwizzleIndexes(std::string_view name) {
    utils::Vector<uint32_t, 4> indexes;
    if (name.empty() || name.size() > 4) {
        return {};
    }
    const bool xyzw = name.find_first_not_of("xyzw") == std::string_view::npos;
    const bool rgba = name.find_first_not_of("rgba") == std::string_view::npos;
    if (!xyzw && !rgba) {
        return {};
    }
    const std::string_view letters = xyzw ? "xyzw" : "rgba";
    for (char c : name) {
        indexes.Push(static_cast<uint32_t>(letters.find(c)));
    }
    return indexes;
}

/// Evaluates the nodes of constant expressions as the resolver does: the overload and the
/// evaluation function come from the resolver's intrinsic table, the values from its constant
/// evaluator, both working on a scratch program whose diagnostics are never read.
class Evaluator {
  public:
    Evaluator() : table_(resolver::MakeIntrinsicTable(scratch_)), eval_(&scratch_) {}

    /// @returns the value of a constant, made now when it was left for later; null for a
    /// value not worked out here
    const constant::Value* ValueOf(const Folded& folded);

    /// Evaluates a node whose operands are all constants.
    /// @param expr the node
    /// @param operands the values of its operands, in order
    /// @param refused set when the resolver would refuse the node
    /// @returns what is known of the node
    Folded Evaluate(const ast::Expression* expr,
                    utils::VectorRef<const constant::Value*> operands,
                    bool* refused);

  private:
    const type::Type* TypeOfExpression(const ast::Expression* expr, uint32_t depth = 0);
    const type::Type* TypeOf(const Type* type);
    const type::Type* ArrayOf(const type::Type* element, uint32_t count);
    const constant::Value* ValueOfLiteral(const ast::LiteralExpression* literal);
    const constant::Value* ValueOfConstant(const spvtools::opt::analysis::Constant* constant,
                                           const Type* type);
    /// @returns `value` converted to `type`, or null with `refused` set when that fails
    const constant::Value* Convert(const constant::Value* value,
                                   const type::Type* type,
                                   bool* refused);
    /// @returns the result of an evaluation function
    Folded Result(const resolver::ConstEval::Result& result, bool* refused);
    Folded Call(const ast::CallExpression* call,
                utils::VectorRef<const constant::Value*> operands,
                bool* refused);
    Folded Index(utils::VectorRef<const constant::Value*> operands, bool* refused);
    Folded Member(const ast::MemberAccessorExpression* member, const constant::Value* object);

    ProgramBuilder scratch_;
    std::unique_ptr<resolver::IntrinsicTable> table_;
    resolver::ConstEval eval_;
    /// The values of the SPIR-V constants made so far, once each: a large composite used many
    /// times is converted once
    utils::Hashmap<const spvtools::opt::analysis::Constant*, const constant::Value*, 16> constants_;
};

const type::Type* Evaluator::ArrayOf(const type::Type* element, uint32_t count) {
    auto& types = scratch_.Types();
    const uint32_t align = element->Align();
    const uint32_t stride = (element->Size() + align - 1) / align * align;
    return types.Get<type::Array>(element, types.Get<type::ConstantArrayCount>(count), align,
                                  stride * count, stride, stride);
}

const type::Type* Evaluator::TypeOf(const Type* type) {
    auto& types = scratch_.Types();
    // The wrappers from the outside in, and the scalar inside them.
    utils::Vector<const Type*, 4> wrappers;
    const Type* ty = type ? type->UnwrapAlias() : nullptr;
    while (ty != nullptr && (ty->Is<Vector>() || ty->Is<Matrix>() || ty->Is<Array>())) {
        if (wrappers.Length() == kMaxConstantDepth) {
            return nullptr;
        }
        wrappers.Push(ty);
        if (auto* vec = ty->As<Vector>()) {
            ty = vec->element_type;
        } else if (auto* mat = ty->As<Matrix>()) {
            ty = mat->element_type;
        } else {
            ty = ty->As<Array>()->element_type;
        }
        ty = ty ? ty->UnwrapAlias() : nullptr;
    }
    const type::Type* result = nullptr;
    if (ty == nullptr) {
        return nullptr;
    } else if (ty->Is<F32>()) {
        result = types.Get<type::F32>();
    } else if (ty->Is<I32>()) {
        result = types.Get<type::I32>();
    } else if (ty->Is<U32>()) {
        result = types.Get<type::U32>();
    } else if (ty->Is<Bool>()) {
        result = types.Get<type::Bool>();
    } else {
        return nullptr;
    }
    for (size_t i = wrappers.Length(); i > 0; i--) {
        const Type* wrapper = wrappers[i - 1];
        if (auto* vec = wrapper->As<Vector>()) {
            if (!result->IsScalar() || vec->size < 2 || vec->size > 4) {
                return nullptr;
            }
            result = types.Get<type::Vector>(result, vec->size);
        } else if (auto* mat = wrapper->As<Matrix>()) {
            if (!result->Is<type::F32>() || mat->rows < 2 || mat->rows > 4 || mat->columns < 2 ||
                mat->columns > 4) {
                return nullptr;
            }
            result =
                types.Get<type::Matrix>(types.Get<type::Vector>(result, mat->rows), mat->columns);
        } else {
            auto* arr = wrapper->As<Array>();
            if (arr->size == 0) {
                return nullptr;
            }
            result = ArrayOf(result, arr->size);
        }
    }
    return result;
}

const type::Type* Evaluator::TypeOfExpression(const ast::Expression* expr, uint32_t depth) {
    auto& types = scratch_.Types();
    auto* ident_expr = expr ? expr->As<ast::IdentifierExpression>() : nullptr;
    if (ident_expr == nullptr || depth > kMaxConstantDepth) {
        return nullptr;
    }
    const ast::Identifier* ident = ident_expr->identifier;
    const std::string_view name = ident->symbol.NameView();
    auto* templated = ident->As<ast::TemplatedIdentifier>();
    auto template_arg = [&](size_t i) -> const ast::Expression* {
        return templated != nullptr && i < templated->arguments.Length() ? templated->arguments[i]
                                                                         : nullptr;
    };
    // "f32", or the suffix "f" of a short vector or matrix name
    auto scalar = [&](std::string_view s) -> const type::Type* {
        if (s == "f32" || s == "f") {
            return types.Get<type::F32>();
        }
        if (s == "i32" || s == "i") {
            return types.Get<type::I32>();
        }
        if (s == "u32" || s == "u") {
            return types.Get<type::U32>();
        }
        if (s == "bool") {
            return types.Get<type::Bool>();
        }
        return nullptr;
    };
    if (templated == nullptr && name.size() > 1) {
        if (const type::Type* s = scalar(name)) {
            return s;
        }
    }
    // vecN<T> and vecNf, vecNi, vecNu
    if (name.size() >= 4 && name.substr(0, 3) == "vec" && name[3] >= '2' && name[3] <= '4') {
        const auto width = static_cast<uint32_t>(name[3] - '0');
        const type::Type* element = nullptr;
        if (name.size() == 4) {
            element = TypeOfExpression(template_arg(0), depth + 1);
        } else if (name.size() == 5 && templated == nullptr) {
            element = scalar(name.substr(4));
        }
        if (element == nullptr || !element->IsScalar()) {
            return nullptr;
        }
        return types.Get<type::Vector>(element, width);
    }
    // matCxR<f32> and matCxRf
    if (name.size() >= 6 && name.substr(0, 3) == "mat" && name[4] == 'x' && name[3] >= '2' &&
        name[3] <= '4' && name[5] >= '2' && name[5] <= '4') {
        const auto columns = static_cast<uint32_t>(name[3] - '0');
        const auto rows = static_cast<uint32_t>(name[5] - '0');
        const type::Type* element = nullptr;
        if (name.size() == 6) {
            element = TypeOfExpression(template_arg(0), depth + 1);
        } else if (name.size() == 7 && name[6] == 'f' && templated == nullptr) {
            element = types.Get<type::F32>();
        }
        if (element == nullptr || !element->Is<type::F32>()) {
            return nullptr;
        }
        return types.Get<type::Matrix>(types.Get<type::Vector>(element, rows), columns);
    }
    // array<T, N>, without a stride attribute
    if (name == "array" && templated != nullptr && templated->arguments.Length() == 2 &&
        templated->attributes.IsEmpty()) {
        auto* count = template_arg(1)->As<ast::IntLiteralExpression>();
        if (count == nullptr || count->value <= 0 || count->value > 0xffffffff) {
            return nullptr;
        }
        const type::Type* element = TypeOfExpression(template_arg(0), depth + 1);
        if (element == nullptr) {
            return nullptr;
        }
        return ArrayOf(element, static_cast<uint32_t>(count->value));
    }
    return nullptr;
}

const constant::Value* Evaluator::ValueOf(const Folded& folded) {
    if (folded.stage != Stage::kConstant) {
        return nullptr;
    }
    if (folded.value != nullptr) {
        return folded.value;
    }
    if (folded.literal != nullptr) {
        return ValueOfLiteral(folded.literal);
    }
    if (const constant::Value* const* made = constants_.Find(folded.spirv_constant)) {
        return *made;
    }
    const constant::Value* made = ValueOfConstant(folded.spirv_constant, folded.reader_type);
    constants_.Add(folded.spirv_constant, made);
    return made;
}

const constant::Value* Evaluator::ValueOfLiteral(const ast::LiteralExpression* literal) {
    auto& types = scratch_.Types();
    resolver::ConstEval::Result made;
    if (auto* i = literal->As<ast::IntLiteralExpression>()) {
        switch (i->suffix) {
            case ast::IntLiteralExpression::Suffix::kI:
                made = eval_.MakeScalar(Source{}, types.Get<type::I32>(),
                                        i32(static_cast<int32_t>(i->value)));
                break;
            case ast::IntLiteralExpression::Suffix::kU:
                made = eval_.MakeScalar(Source{}, types.Get<type::U32>(),
                                        u32(static_cast<uint32_t>(i->value)));
                break;
            case ast::IntLiteralExpression::Suffix::kNone:
                made = eval_.MakeScalar(Source{}, types.Get<type::AbstractInt>(), AInt(i->value));
                break;
        }
    } else if (auto* f = literal->As<ast::FloatLiteralExpression>()) {
        switch (f->suffix) {
            case ast::FloatLiteralExpression::Suffix::kF:
                made = eval_.MakeScalar(Source{}, types.Get<type::F32>(),
                                        f32(static_cast<float>(f->value)));
                break;
            case ast::FloatLiteralExpression::Suffix::kNone:
                made =
                    eval_.MakeScalar(Source{}, types.Get<type::AbstractFloat>(), AFloat(f->value));
                break;
            default:
                return nullptr;
        }
    } else if (auto* b = literal->As<ast::BoolLiteralExpression>()) {
        made = eval_.MakeScalar(Source{}, types.Get<type::Bool>(), b->value);
    }
    return made ? made.Get() : nullptr;
}

const constant::Value* Evaluator::ValueOfConstant(const spvtools::opt::analysis::Constant* constant,
                                                  const Type* type) {
    const type::Type* ty = TypeOf(type);
    if (constant == nullptr || ty == nullptr) {
        return nullptr;
    }
    // A composite is built from its scalars up, without recursion.
    struct Pending {
        const spvtools::opt::analysis::Constant* constant;
        const type::Type* type;
        utils::Vector<const constant::Value*, 4> elements;
        size_t next = 0;
    };
    utils::Vector<Pending, 4> stack;
    stack.Push(Pending{constant, ty, {}, 0});
    while (!stack.IsEmpty()) {
        Pending& top = stack.Back();
        const constant::Value* made = nullptr;
        if (top.constant->AsNullConstant() != nullptr) {
            made = eval_.MakeZero(top.type);
        } else if (top.type->IsScalar()) {
            resolver::ConstEval::Result scalar;
            if (top.type->Is<type::F32>() && top.constant->AsFloatConstant()) {
                scalar = eval_.MakeScalar(Source{}, top.type, f32(top.constant->GetFloat()));
            } else if (top.type->Is<type::I32>() && top.constant->AsIntConstant()) {
                scalar = eval_.MakeScalar(Source{}, top.type, i32(top.constant->GetS32()));
            } else if (top.type->Is<type::U32>() && top.constant->AsIntConstant()) {
                scalar = eval_.MakeScalar(Source{}, top.type, u32(top.constant->GetU32()));
            } else if (const auto* b = top.constant->AsBoolConstant()) {
                scalar = eval_.MakeScalar(Source{}, top.type, b->value());
            }
            made = scalar ? scalar.Get() : nullptr;
        } else {
            const auto* composite = top.constant->AsCompositeConstant();
            if (composite == nullptr) {
                return nullptr;
            }
            const auto& components = composite->GetComponents();
            if (top.next < components.size()) {
                const type::Type* element = type::Type::ElementOf(top.type);
                const auto* component = components[top.next++];
                if (component == nullptr || element == nullptr) {
                    return nullptr;
                }
                stack.Push(Pending{component, element, {}, 0});
                continue;
            }
            made = CreateComposite(scratch_, top.type, top.elements);
        }
        if (made == nullptr) {
            return nullptr;
        }
        stack.Pop();
        if (stack.IsEmpty()) {
            return made;
        }
        stack.Back().elements.Push(made);
    }
    return nullptr;
}

const constant::Value* Evaluator::Convert(const constant::Value* value,
                                          const type::Type* type,
                                          bool* refused) {
    if (value->Type() == type) {
        return value;
    }
    auto converted = eval_.ConvertValue(type, value, Source{});
    if (!converted) {
        *refused = true;
        return nullptr;
    }
    return converted.Get();
}

Folded Evaluator::Result(const resolver::ConstEval::Result& result, bool* refused) {
    if (!result) {
        *refused = true;
        return kRunTime;
    }
    if (result.Get() == nullptr) {
        return kUnknownConstant;
    }
    Folded folded{Stage::kConstant};
    folded.value = result.Get();
    return folded;
}

Folded Evaluator::Call(const ast::CallExpression* call,
                       utils::VectorRef<const constant::Value*> operands,
                       bool* refused) {
    utils::Vector<const type::Type*, 8> arg_types;
    for (const constant::Value* operand : operands) {
        arg_types.Push(operand->Type());
    }
    // The arguments converted to the parameters, as the resolver converts them.
    auto call_with = [&](resolver::ConstEvalFunction fn, const type::Type* result_type,
                         const utils::Vector<const sem::Parameter*, 8>& params) -> Folded {
        if (fn == nullptr || params.Length() != operands.Length()) {
            return kUnknownConstant;
        }
        utils::Vector<const constant::Value*, 8> args;
        for (size_t i = 0; i < operands.Length(); i++) {
            const constant::Value* arg = Convert(operands[i], params[i]->Type(), refused);
            if (arg == nullptr) {
                return kRunTime;
            }
            args.Push(arg);
        }
        return Result((eval_.*fn)(result_type, args, Source{}), refused);
    };

    const std::string_view name = call->target->identifier->symbol.NameView();
    if (const builtin::Function fn = builtin::ParseFunction(name); fn != builtin::Function::kNone) {
        auto overload = table_->Lookup(fn, arg_types, sem::EvaluationStage::kConstant, Source{});
        if (overload.builtin == nullptr ||
            overload.builtin->Stage() != sem::EvaluationStage::kConstant) {
            // No overload, which the resolver reports itself, or a builtin that runs.
            return kRunTime;
        }
        return call_with(overload.const_eval_fn, overload.builtin->ReturnType(),
                         overload.builtin->Parameters());
    }

    const type::Type* type = TypeOfExpression(call->target);
    if (type == nullptr) {
        // A structure or an alias: constructed from any values, but not worked out here.
        return kUnknownConstant;
    }
    if (auto* arr = type->As<type::Array>()) {
        uint32_t count = 0;
        type::Type::ElementOf(arr, &count);
        if (!operands.IsEmpty() && operands.Length() != count) {
            return kUnknownConstant;
        }
        for (const constant::Value* operand : operands) {
            if (operand->Type() != arr->ElemType()) {
                return kUnknownConstant;
            }
        }
        return Result(eval_.CompositeConstruct(arr, operands), refused);
    }
    resolver::CtorConvIntrinsic intrinsic = resolver::CtorConvIntrinsic::kNone;
    const type::Type* template_type = nullptr;
    if (type->Is<type::I32>()) {
        intrinsic = resolver::CtorConvIntrinsic::kI32;
    } else if (type->Is<type::U32>()) {
        intrinsic = resolver::CtorConvIntrinsic::kU32;
    } else if (type->Is<type::F32>()) {
        intrinsic = resolver::CtorConvIntrinsic::kF32;
    } else if (type->Is<type::Bool>()) {
        intrinsic = resolver::CtorConvIntrinsic::kBool;
    } else if (auto* vec = type->As<type::Vector>()) {
        intrinsic = static_cast<resolver::CtorConvIntrinsic>(
            static_cast<int32_t>(resolver::CtorConvIntrinsic::kVec2) +
            static_cast<int32_t>(vec->Width()) - 2);
        template_type = vec->type();
    } else if (auto* mat = type->As<type::Matrix>()) {
        intrinsic = static_cast<resolver::CtorConvIntrinsic>(
            static_cast<int32_t>(mat->Rows() + 3 * mat->Columns()));
        template_type = mat->type();
    } else {
        return kUnknownConstant;
    }
    auto overload = table_->Lookup(intrinsic, template_type, arg_types,
                                   sem::EvaluationStage::kConstant, Source{});
    if (overload.target == nullptr) {
        return kRunTime;
    }
    return call_with(overload.const_eval_fn, overload.target->ReturnType(),
                     overload.target->Parameters());
}

Folded Evaluator::Index(utils::VectorRef<const constant::Value*> operands, bool* refused) {
    const constant::Value* object = operands[0];
    const constant::Value* index = operands[1];
    const type::Type* index_type = index->Type();
    int64_t i = 0;
    if (index_type->Is<type::I32>()) {
        i = index->ValueAs<i32>().value;
    } else if (index_type->Is<type::U32>()) {
        i = index->ValueAs<u32>().value;
    } else if (index_type->Is<type::AbstractInt>()) {
        i = index->ValueAs<AInt>().value;
    } else {
        return kUnknownConstant;
    }
    uint32_t count = 0;
    type::Type::ElementOf(object->Type(), &count);
    if (i < 0 || (count != 0 && i >= static_cast<int64_t>(count))) {
        // "index out of bounds"
        *refused = true;
        return kRunTime;
    }
    const constant::Value* element = object->Index(static_cast<size_t>(i));
    if (element == nullptr) {
        return kUnknownConstant;
    }
    Folded folded{Stage::kConstant};
    folded.value = element;
    return folded;
}

Folded Evaluator::Member(const ast::MemberAccessorExpression* member,
                         const constant::Value* object) {
    auto* vec = object->Type()->As<type::Vector>();
    if (vec == nullptr) {
        return kUnknownConstant;
    }
    const utils::Vector<uint32_t, 4> indexes = SwizzleIndexes(member->member->symbol.NameView());
    if (indexes.IsEmpty()) {
        return kUnknownConstant;
    }
    utils::Vector<const constant::Value*, 4> elements;
    for (uint32_t i : indexes) {
        const constant::Value* element = i < vec->Width() ? object->Index(i) : nullptr;
        if (element == nullptr) {
            return kUnknownConstant;
        }
        elements.Push(element);
    }
    Folded folded{Stage::kConstant};
    if (elements.Length() == 1) {
        folded.value = elements[0];
        return folded;
    }
    const type::Type* swizzled =
        scratch_.Types().Get<type::Vector>(vec->type(), static_cast<uint32_t>(elements.Length()));
    folded.value = CreateComposite(scratch_, swizzled, elements);
    return folded.value != nullptr ? folded : kUnknownConstant;
}

Folded Evaluator::Evaluate(const ast::Expression* expr,
                           utils::VectorRef<const constant::Value*> operands,
                           bool* refused) {
    if (auto* unary = expr->As<ast::UnaryOpExpression>()) {
        auto op = table_->Lookup(unary->op, operands[0]->Type(), sem::EvaluationStage::kConstant,
                                 Source{});
        if (op.result_type == nullptr || op.const_eval_fn == nullptr) {
            return kRunTime;
        }
        const constant::Value* arg = Convert(operands[0], op.parameter_type, refused);
        if (arg == nullptr) {
            return kRunTime;
        }
        return Result((eval_.*op.const_eval_fn)(
                          op.result_type, utils::Vector<const constant::Value*, 1>{arg}, Source{}),
                      refused);
    }
    if (auto* binary = expr->As<ast::BinaryExpression>()) {
        auto op = table_->Lookup(binary->op, operands[0]->Type(), operands[1]->Type(),
                                 sem::EvaluationStage::kConstant, Source{}, false);
        if (op.result_type == nullptr || op.const_eval_fn == nullptr) {
            return kRunTime;
        }
        const constant::Value* lhs = Convert(operands[0], op.lhs_type, refused);
        const constant::Value* rhs = lhs ? Convert(operands[1], op.rhs_type, refused) : nullptr;
        if (lhs == nullptr || rhs == nullptr) {
            return kRunTime;
        }
        return Result(
            (eval_.*op.const_eval_fn)(op.result_type,
                                      utils::Vector<const constant::Value*, 2>{lhs, rhs}, Source{}),
            refused);
    }
    if (auto* call = expr->As<ast::CallExpression>()) {
        return Call(call, operands, refused);
    }
    if (auto* bitcast = expr->As<ast::BitcastExpression>()) {
        // A bitcast between 32-bit numbers of one shape; the resolver refuses any other.
        auto is_32_bit = [](const type::Type* t) {
            return t->IsAnyOf<type::F32, type::I32, type::U32>();
        };
        auto is_scalar_or_vector = [](const type::Type* t) {
            return t->IsScalar() || t->Is<type::Vector>();
        };
        const type::Type* type = TypeOfExpression(bitcast->type.expr);
        const type::Type* from = operands[0]->Type();
        if (type == nullptr || !is_scalar_or_vector(type) || !is_scalar_or_vector(from)) {
            return kUnknownConstant;
        }
        uint32_t count = 0;
        uint32_t from_count = 0;
        const type::Type* element = type::Type::ElementOf(type, &count);
        const type::Type* from_element = type::Type::ElementOf(from, &from_count);
        if (count != from_count || !is_32_bit(element) || !is_32_bit(from_element)) {
            return kUnknownConstant;
        }
        return Result(eval_.Bitcast(type, operands[0], Source{}), refused);
    }
    if (auto* member = expr->As<ast::MemberAccessorExpression>()) {
        return Member(member, operands[0]);
    }
    if (expr->Is<ast::IndexAccessorExpression>()) {
        return Index(operands, refused);
    }
    return kRunTime;
}

}  // namespace

/// What is known of the expressions made so far, and the evaluator, made when first needed.
class FunctionEmitter::ConstantFolder {
  public:
    /// What is known of an expression that heads a translation, or that a walk rebuilt
    utils::Hashmap<const ast::Expression*, Folded, 32> known;

    /// @returns what is known of `expr` once its operands are known
    /// @param refused set when the resolver would refuse `expr`
    Folded Evaluate(const ast::Expression* expr, utils::VectorRef<Folded> operands, bool* refused);

    /// @returns the value of a constant, or null when it is not worked out here
    const constant::Value* ValueOf(const Folded& folded) { return Engine().ValueOf(folded); }

  private:
    Evaluator& Engine() {
        if (!engine_) {
            engine_ = std::make_unique<Evaluator>();
        }
        return *engine_;
    }

    std::unique_ptr<Evaluator> engine_;
};

void FunctionEmitter::DeleteConstantFolder(ConstantFolder* folder) {
    delete folder;
}

FunctionEmitter::ConstantFolder& FunctionEmitter::Folder() {
    if (!constant_folder_) {
        constant_folder_.reset(new ConstantFolder());
    }
    return *constant_folder_;
}

Folded FunctionEmitter::ConstantFolder::Evaluate(const ast::Expression* expr,
                                                 utils::VectorRef<Folded> operands,
                                                 bool* refused) {
    if (auto* literal = expr->As<ast::LiteralExpression>()) {
        Folded folded{Stage::kConstant};
        folded.literal = literal;
        return folded;
    }
    if (expr->Is<ast::IdentifierExpression>()) {
        // A name without a recorded value: a `let`, a `var`, a parameter or an override.
        return kRunTime;
    }
    if (auto* unary = expr->As<ast::UnaryOpExpression>()) {
        if (unary->op == ast::UnaryOp::kAddressOf || unary->op == ast::UnaryOp::kIndirection) {
            return kRunTime;
        }
    }
    if (operands.IsEmpty() && !expr->Is<ast::CallExpression>()) {
        return kRunTime;
    }
    bool unknown = false;
    for (const Folded& operand : operands) {
        if (operand.stage == Stage::kRunTime) {
            return kRunTime;
        }
        unknown |= operand.stage == Stage::kUnknownConstant;
    }
    utils::Vector<const constant::Value*, 4> values;
    for (size_t i = 0; i < operands.Length() && !unknown; i++) {
        values.Push(ValueOf(operands[i]));
        unknown = values.Back() == nullptr;
    }
    if (unknown) {
        // A constant whose value is not worked out here: a node that may be refused for the
        // value is kept at run time.
        *refused = MayBeRefused(expr);
        return *refused ? kRunTime : kUnknownConstant;
    }
    return Engine().Evaluate(expr, values, refused);
}

std::string FunctionEmitter::RunTimeOperandName(const Instruction& inst) {
    return namer_.Name(inst.result_id()) + "_operand";
}

void FunctionEmitter::NoteConstantExpression(uint32_t id, const TypedExpression& value) {
    if (!value) {
        return;
    }
    // The expression of a constant is a constant expression, whose value is made from the
    // constant if an evaluation needs it. It may name composite constants declared at module
    // scope, which only the constant itself tells from the names of run-time values.
    Folded folded{Stage::kConstant};
    folded.spirv_constant = constant_mgr_->FindDeclaredConstant(id);
    folded.reader_type = value.type;
    Folder().known.Replace(value.expr, folded.spirv_constant ? folded : kUnknownConstant);
}

bool FunctionEmitter::IsConstantIndexPastEnd(const ast::Expression* index, uint32_t count) {
    if (index == nullptr) {
        return false;
    }
    // The index has been made by now: walking it again only evaluates it.
    index = KeepFailingConstantsAtRunTime(index, "index");
    ConstantFolder& folder = Folder();
    const Folded* folded = folder.known.Find(index);
    if (folded == nullptr || folded->stage != Stage::kConstant) {
        return false;
    }
    int64_t i = 0;
    if (folded->value == nullptr) {
        // A literal or a SPIR-V constant: read without making its value.
        if (auto* literal =
                folded->literal ? folded->literal->As<ast::IntLiteralExpression>() : nullptr) {
            i = literal->value;
        } else if (auto* constant =
                       folded->spirv_constant ? folded->spirv_constant->AsIntConstant() : nullptr) {
            i = constant->type()->AsInteger()->IsSigned()
                    ? constant->GetSignExtendedValue()
                    : static_cast<int64_t>(constant->GetZeroExtendedValue());
        } else {
            return false;
        }
    } else if (folded->value->Type()->Is<type::I32>()) {
        i = folded->value->ValueAs<i32>().value;
    } else if (folded->value->Type()->Is<type::U32>()) {
        i = folded->value->ValueAs<u32>().value;
    } else {
        return false;
    }
    return i < 0 || i >= static_cast<int64_t>(count);
}

const ast::Expression* FunctionEmitter::KeepFailingConstantsAtRunTime(const ast::Expression* expr,
                                                                      const std::string& base) {
    if (expr == nullptr) {
        return expr;
    }
    ConstantFolder& folder = Folder();
    if (folder.known.Contains(expr)) {
        return expr;
    }
    // What each node of this walk became: itself, or a node rebuilt around an operand bound to
    // a `let`; and what is known of it.
    struct Done {
        const ast::Expression* node;
        Folded folded;
    };
    utils::Hashmap<const ast::Expression*, Done, 16> done;
    struct Frame {
        const ast::Expression* expr;
        bool operands_pushed;
    };
    std::vector<Frame> stack{{expr, false}};
    while (!stack.empty()) {
        const Frame frame = stack.back();
        const ast::Expression* node = frame.expr;
        if (done.Contains(node)) {
            stack.pop_back();
            continue;
        }
        if (const Folded* known = folder.known.Find(node)) {
            done.Add(node, Done{node, *known});
            stack.pop_back();
            continue;
        }
        const utils::Vector<const ast::Expression*, 4> operands = OperandsOf(node);
        if (!frame.operands_pushed) {
            stack.back().operands_pushed = true;
            for (size_t i = operands.Length(); i > 0; i--) {
                if (!done.Contains(operands[i - 1])) {
                    stack.push_back(Frame{operands[i - 1], false});
                }
            }
            continue;
        }
        stack.pop_back();
        utils::Vector<const ast::Expression*, 4> new_operands;
        utils::Vector<Folded, 4> folded_operands;
        bool changed = false;
        for (const ast::Expression* operand : operands) {
            const Done* d = done.Find(operand);
            new_operands.Push(d->node);
            folded_operands.Push(d->folded);
            changed |= d->node != operand;
        }
        bool refused = false;
        Folded folded = folder.Evaluate(node, folded_operands, &refused);
        if (refused && !operands.IsEmpty()) {
            // The resolver would refuse this node. A constant index is checked whatever the
            // object, so an index access keeps its index at run time; any other node, its first
            // operand.
            const size_t k = node->Is<ast::IndexAccessorExpression>() ? 1 : 0;
            const std::string name = MakeFreshName(base);
            AppendStatement(builder_.create<ast::VariableDeclStatement>(
                Source{}, builder_.create<ast::Let>(Source{}, builder_.Ident(name), ast::Type{},
                                                    new_operands[k], utils::Empty)));
            new_operands[k] = builder_.Expr(name);
            changed = true;
            folded = kRunTime;
        }
        const ast::Expression* result = changed ? WithOperands(builder_, node, new_operands) : node;
        if (changed) {
            folder.known.Replace(result, folded);
        }
        done.Add(node, Done{result, folded});
    }
    const Done* root = done.Find(expr);
    folder.known.Replace(root->node, root->folded);
    return root->node;
}

}  // namespace vesk::reader::spirv
