// Copyright 2026 The vesk Authors
//
// Instruction statements, value lookup and block bodies of the function emitter.

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/bool_literal_expression.h"
#include "vesk/ast/discard_statement.h"
#include "vesk/ast/float_literal_expression.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/traverse_expressions.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/program_builder.h"
#include "vesk/reader/spirv/enum_converter.h"
#include "vesk/reader/spirv/function.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/parser_type.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/hashset.h"
#include "vesk/utils/ice.h"

namespace vesk::reader::spirv {
namespace {

using Instruction = spvtools::opt::Instruction;

// Gives the first word of an in-operand, counted after the type and result ids: for OpStore %p %v,
// index 0 gives p and index 1 gives v. A missing operand or one without words gives 0, which
// SPIR-V never uses as an id.
uint32_t InWord(const Instruction& inst, uint32_t index) {
    if (index >= inst.NumInOperands()) {
        return 0;
    }
    const auto& words = inst.GetInOperand(index).words;
    return words.empty() ? 0 : words[0];
}

/// @returns true when `expr` names any of `names`
bool ReadsAnyOf(const ast::Expression* expr,
                const utils::Hashset<Symbol, 8>& names,
                diag::List& diagnostics) {
    if (names.IsEmpty()) {
        return false;
    }
    bool reads = false;
    // The reader shares a node between several uses (the operand of OpFMod), so each node is
    // visited once to keep the walk linear.
    utils::Hashset<const ast::Expression*, 16> visited;
    ast::TraverseExpressions(expr, diagnostics, [&](const ast::Expression* e) {
        // Add gives false for a node met before. kSkip passes over that node's children and lets
        // the walk go on, while kStop below ends the whole walk, since one match settles the
        // answer.
        if (!visited.Add(e)) {
            return ast::TraverseAction::kSkip;
        }
        if (auto* ident = e->As<ast::IdentifierExpression>()) {
            // Names are compared as symbols. The phi code builds its sets by registering the
            // namer's names in the builder's symbol table, the same names its identifier
            // expressions are made from.
            if (names.Contains(ident->identifier->symbol)) {
                reads = true;
                return ast::TraverseAction::kStop;
            }
        }
        return ast::TraverseAction::kDescend;
    });
    return reads;
}

}  // namespace

// Builds `*value`. The result has the plain pointee type and not a reference type, so a caller
// that needs a reference, as the sunk copy in OpCopyObject does, must put the address space and
// access back itself. A value without a pointer type records an error and gives an empty
// expression.
TypedExpression FunctionEmitter::Dereference(const TypedExpression& value) {
    const auto* pointer = value.type ? value.type->As<Pointer>() : nullptr;
    if (pointer == nullptr) {
        Fail() << "Dereference() called on non-pointer type";
        return {};
    }
    return {pointer->pointee, builder_.create<ast::UnaryOpExpression>(
                                  Source{}, ast::UnaryOp::kIndirection, value.expr)};
}

// Emits one SPIR-V instruction. It first tries to treat it as a value, which is kept for inlining
// or bound to a name, and goes on to the statement opcodes when no value comes back. An earlier
// parser error makes it return false at once, so a caller can stop at the first false.
bool FunctionEmitter::EmitInstruction(const spvtools::opt::Instruction& inst) {
    if (!parser_.success()) {
        return false;
    }
    const uint32_t result_id = inst.result_id();
    if (const uint32_t type_id = inst.type_id(); type_id != 0) {
        // The per-vertex ids are 0 when not set, and each is tested against 0 before it is
        // compared. Rejecting the result type here stops both a whole structure value and a
        // pointer to it, whatever opcode produces them.
        const PositionBuiltinInfo& per_vertex = parser_.PositionBuiltin();
        if (per_vertex.struct_type_id != 0 && type_id == per_vertex.struct_type_id) {
            return Fail() << "operations producing a per-vertex structure are not supported: "
                          << inst.PrettyPrint();
        }
        if (per_vertex.pointer_type_id != 0 && type_id == per_vertex.pointer_type_id) {
            return Fail()
                   << "operations producing a pointer to a per-vertex structure are not supported: "
                   << inst.PrettyPrint();
        }
    }
    if (DefInfo* def = GetDefInfo(result_id); def != nullptr) {
        if (def->omission != Omission::kKeep) {
            return true;  // never materialized
        }
        // An empty result without a parser error is not a failure: it means that the opcode is not
        // a plain value, and control falls through to the statement opcodes below.
        TypedExpression value = TranslateValueInstruction(inst);
        if (!parser_.success()) {
            return false;
        }
        // The omission is read a second time because the translation can change it in the same
        // DefInfo, after the check above has already passed.
        if (def->omission != Omission::kKeep) {
            return true;  // the translation sank or dropped the value
        }
        if (value) {
            value.expr = KeepFailingConstantsAtRunTime(value.expr, RunTimeOperandName(inst));
            VESK_ASSERT(Reader, def->local.has_value());
            // A value with one use that needs neither a name nor a hoisted variable gets no
            // statement here. It waits in single_use_exprs_ until ValueForId() hands it to its
            // user and removes it. With two uses it must be named, as the second lookup would find
            // nothing.
            if (!def->needs_named_let && !def->needs_hoisted_var && def->local &&
                def->local->use_count == 1) {
                single_use_exprs_.Add(result_id, value);
                return parser_.success();
            }
            return EmitDefinitionOrHoistedWrite(inst, value);
        }
    }
    if (!parser_.success()) {
        return false;
    }
    const auto opcode = static_cast<uint32_t>(inst.opcode());
    // The opcodes of a family have consecutive numbers in SPIR-V, so a range test covers the
    // family. This one runs from OpImageQuerySizeLod to OpImageQuerySamples; the format and order
    // queries lie just below it and are not matched.
    if (opcode >= static_cast<uint32_t>(spv::Op::OpImageQuerySizeLod) &&
        opcode <= static_cast<uint32_t>(spv::Op::OpImageQuerySamples)) {
        return TranslateImageQuery(inst);
    }
    // This range holds the sampling, fetch, gather, read and write opcodes. OpImage comes directly
    // after OpImageWrite and so stays outside.
    if (opcode >= static_cast<uint32_t>(spv::Op::OpImageSampleImplicitLod) &&
        opcode <= static_cast<uint32_t>(spv::Op::OpImageWrite)) {
        return TranslateImageAccess(inst);
    }
    if (IsAtomicOpcode(opcode)) {
        return TranslateAtomic(inst);
    }
    // What remains are opcodes with their own statement form and opcodes that are refused. Fail()
    // records the message and counts as false, so `return Fail() << ...` both reports and stops
    // the block.
    switch (inst.opcode()) {
        case spv::Op::OpNop:
        // A phi produces nothing at its own position: its variable is declared in EmitBlockBody()
        // and assigned by EmitPhiWrites() in the blocks that lead to it.
        case spv::Op::OpPhi:
            return true;
        case spv::Op::OpExtInst:
            if (parser_.IsIgnoredExtendedInstruction(inst)) {
                return true;
            }
            break;
        case spv::Op::OpFunctionCall:
            return TranslateFunctionCall(inst);
        case spv::Op::OpVectorInsertDynamic:
            return TranslateVectorInsertDynamic(inst);
        case spv::Op::OpCompositeInsert:
            return TranslateCompositeInsert(inst);
        // The product is never kept for inlining, even with a single use: it is written to a let
        // or to its hoisted variable. It does not pass through the value path above, so it needs
        // its own call to KeepFailingConstantsAtRunTime().
        case spv::Op::OpOuterProduct: {
            TypedExpression product = TranslateOuterProduct(inst);
            if (!product) {
                return false;
            }
            product.expr = KeepFailingConstantsAtRunTime(product.expr, RunTimeOperandName(inst));
            return EmitDefinitionOrHoistedWrite(inst, product);
        }
        case spv::Op::OpIAddCarry:
        case spv::Op::OpISubBorrow:
        case spv::Op::OpUMulExtended:
        case spv::Op::OpSMulExtended:
            return Fail() << "extended arithmetic is not finalized for WGSL: "
                          << inst.PrettyPrint();
        case spv::Op::OpControlBarrier:
            return TranslateControlBarrier(inst);
        case spv::Op::OpDemoteToHelperInvocation:
            // WGSL's `discard` is exactly this: the invocation goes on as a helper.
            AppendStatement(builder_.create<ast::DiscardStatement>(Source{}));
            return true;
        case spv::Op::OpIsHelperInvocationEXT:
            return Fail() << "WGSL cannot ask whether an invocation is a helper: "
                          << inst.PrettyPrint();
        case spv::Op::OpLoad:
            return EmitLoad(inst);
        case spv::Op::OpStore:
            return EmitStore(inst);
        case spv::Op::OpCopyMemory: {
            // The sample masks live in private variables of their array's type, which a copy
            // of the whole array reads or writes as a whole-array load or store does.
            auto operand = [&](uint32_t index) -> TypedExpression {
                // Sample mask pointers are handled before OperandValue() so that the operand names
                // the private variable as a whole. Index 0 of OpCopyMemory is the target and index
                // 1 the source.
                const Omission omission = OmissionOf(InWord(inst, index));
                if (omission != Omission::kSampleMaskInPointer &&
                    omission != Omission::kSampleMaskOutPointer) {
                    return OperandValue(inst, index);
                }
                const uint32_t mask_id = omission == Omission::kSampleMaskInPointer
                                             ? sample_mask_in_id_
                                             : sample_mask_out_id_;
                const Type* store_type = StoreTypeOfVariable(def_use_mgr_->GetDef(mask_id));
                if (store_type == nullptr) {
                    return {};
                }
                return {type_store_.Reference(store_type, builtin::AddressSpace::kPrivate),
                        builder_.Expr(namer_.Name(mask_id))};
            };
            auto lhs = operand(0);
            auto rhs = operand(1);
            if (!parser_.success() || !lhs || !rhs) {
                return false;
            }
            // WGSL assigns through a memory view, so an operand that is a pointer value becomes
            // `*p`. A reference, such as a variable named directly, is used as it stands.
            if (lhs.type && lhs.type->Is<Pointer>()) {
                lhs = Dereference(lhs);
            }
            if (rhs.type && rhs.type->Is<Pointer>()) {
                rhs = Dereference(rhs);
            }
            if (!lhs || !rhs) {
                return false;
            }
            AppendStatement(
                builder_.create<ast::AssignmentStatement>(Source{}, lhs.expr, rhs.expr));
            return parser_.success();
        }
        case spv::Op::OpCopyObject: {
            const uint32_t value_id = InWord(inst, 0);
            // A copy of an omitted value is omitted in the same way. Both the omission and the
            // sunk expression are carried over, since ValueForId() returns the latter when the
            // copy's id is looked up as a sunk pointer.
            if (const DefInfo* value_def = GetDefInfo(value_id);
                value_def != nullptr && value_def->omission != Omission::kKeep) {
                if (DefInfo* def = GetDefInfo(result_id)) {
                    def->omission = value_def->omission;
                    def->sunk_pointer_expr = value_def->sunk_pointer_expr;
                }
                return true;
            }
            if (DefInfo* def = GetDefInfo(result_id); def != nullptr && def->sink_to_uses) {
                // A copy of a pointer is the same pointer: used beyond its construct, it is
                // written out again at each use, as the pointer it copies.
                TypedExpression pointer = ValueForId(value_id);
                if (!pointer) {
                    return false;
                }
                // Sunk pointers are stored as references, and ValueForId() asserts this.
                // Dereference() leaves only the pointee type, so the reference is rebuilt with the
                // pointer's own address space and access: a ptr<function, i32> named p becomes the
                // expression `*p` of type ref<function, i32>.
                if (const auto* ptr = pointer.type->As<Pointer>()) {
                    pointer = Dereference(pointer);
                    if (!pointer) {
                        return false;
                    }
                    pointer.type =
                        type_store_.Reference(ptr->pointee, ptr->address_space, ptr->access);
                }
                if (!pointer.type->Is<Reference>()) {
                    return Fail() << "internal error: copied pointer is not a reference: "
                                  << inst.PrettyPrint();
                }
                def->omission = Omission::kSunkPointer;
                def->sunk_pointer_expr = pointer;
                return true;
            }
            // A variable's value is a reference, and binding it to a let would load its contents.
            // When the copy's result type is a pointer, the address is taken first so that the let
            // holds the pointer.
            const auto value = AddressOfIfPointerResult(ValueForId(value_id), &inst);
            if (!value) {
                return false;
            }
            return EmitDefinitionOrHoistedWrite(inst, value);
        }
        default:
            break;
    }
    return Fail() << "unhandled instruction with opcode "
                  << SpirvEnumName(SpirvEnum::kOpcode, static_cast<uint32_t>(inst.opcode())) << ": "
                  << inst.PrettyPrint();
}

// Emits a load as a statement at its own place, to a let or a hoisted variable, and never leaves
// it for inlining. The value is therefore read before any store that follows it in the block, even
// when its use comes later.
bool FunctionEmitter::EmitLoad(const spvtools::opt::Instruction& inst) {
    const uint32_t pointer_id = InWord(inst, 0);
    switch (const Omission omission = OmissionOf(pointer_id)) {
        case Omission::kSampleMaskInPointer:
        case Omission::kSampleMaskOutPointer: {
            // The sample mask is an array of one element, held in a private variable of the
            // array's type: a load of the element or of the whole array reads that variable.
            const Type* loaded_type = parser_.ConvertType(inst.type_id());
            if (loaded_type == nullptr) {
                return false;
            }
            const ast::Expression* value = builder_.Expr(
                namer_.Name(omission == Omission::kSampleMaskInPointer ? sample_mask_in_id_
                                                                       : sample_mask_out_id_));
            // The loaded type decides between the two forms. An integer scalar is a load of the
            // element and reads `mask[0]`; any other type is taken as the whole array and reads
            // the variable without an index.
            if (loaded_type->IsIntegerScalar()) {
                value = builder_.create<ast::IndexAccessorExpression>(
                    Source{}, value, parser_.MakeNullValue(type_store_.I32()));
            }
            return EmitLetDefinition(inst, {loaded_type, value});
        }
        case Omission::kPointSizePointer:
            // WGSL has no point size: every use of the value reads 1.0.
            if (DefInfo* def = GetDefInfo(inst.result_id())) {
                def->omission = Omission::kPointSizeValue;
            }
            return true;
        default:
            break;
    }
    auto value = ValueForId(pointer_id);
    if (!value) {
        return false;
    }
    // Both cases end with the store type: a pointer is dereferenced, while a reference keeps its
    // expression and drops only the reference from the type, as WGSL loads implicitly where a
    // value is wanted. Anything else cannot be loaded from.
    if (value.type && value.type->Is<Pointer>()) {
        value = Dereference(value);
    } else if (const auto* ref = value.type ? value.type->As<Reference>() : nullptr) {
        value.type = ref->store_type;
    } else {
        return Fail() << "OpLoad expression is not a pointer or reference";
    }
    if (!value) {
        return false;
    }
    return EmitDefinitionOrHoistedWrite(inst, value);
}

// Emits a store as an assignment. The value is looked up first and the target afterwards, and both
// lookups can use up a pending single-use expression, so each id is looked up once on a path.
bool FunctionEmitter::EmitStore(const spvtools::opt::Instruction& inst) {
    const uint32_t pointer_id = InWord(inst, 0);
    const uint32_t value_id = InWord(inst, 1);
    const uint32_t per_vertex_pointer = parser_.PositionBuiltin().pointer_type_id;
    // A store has no result type, so the check in EmitInstruction() cannot see it. The type of the
    // pointer's defining instruction is tested instead.
    if (const Instruction* pointer_def = def_use_mgr_->GetDef(pointer_id);
        per_vertex_pointer != 0 && pointer_def != nullptr &&
        pointer_def->type_id() == per_vertex_pointer) {
        return Fail() << "storing to the whole per-vertex structure is not supported: "
                      << inst.PrettyPrint();
    }
    const auto rhs = ValueForId(value_id);
    if (!rhs) {
        return false;
    }
    TypedExpression lhs;
    switch (OmissionOf(pointer_id)) {
        case Omission::kSampleMaskOutPointer: {
            // Only element 0 of the sample-mask output exists in WGSL.
            lhs = ValueForId(sample_mask_out_id_);
            if (!lhs) {
                return false;
            }
            if (lhs.type->Is<Pointer>()) {
                lhs = Dereference(lhs);
                if (!lhs) {
                    return false;
                }
            }
            // The reference and then the array are peeled off to get the element's type for the
            // indexed target. With ref<private, array<u32, 1>> the steps give array<u32, 1> and
            // then u32.
            const Type* type = lhs.type;
            if (const auto* ref = type->As<Reference>()) {
                type = ref->store_type;
            }
            if (const auto* array = type->As<Array>()) {
                type = array->element_type;
            }
            VESK_ASSERT(Reader, type);
            // A store of the whole array writes the whole variable, of the array's type.
            if (rhs.type != nullptr && rhs.type->UnwrapAlias()->Is<Array>()) {
                lhs.type = rhs.type;
                break;
            }
            lhs = {type, builder_.create<ast::IndexAccessorExpression>(
                             Source{}, lhs.expr, parser_.MakeNullValue(type_store_.I32()))};
            break;
        }
        case Omission::kPointSizePointer:
            // Nothing is written for the constant 1.0, since reads of the point size give that
            // literal anyway. Another value would be lost without a trace, so it is refused.
            if (IsFloatOneConstant(value_id)) {
                return true;  // WGSL's point size is always 1.0.
            }
            return Fail() << "cannot store a value other than constant 1.0 to PointSize builtin: "
                          << inst.PrettyPrint();
        default:
            break;
    }
    // The target is still empty unless the sample mask case has set it. An ordinary pointer is
    // resolved here: a reference is assigned to directly and a pointer value through `*p`.
    if (!lhs) {
        lhs = ValueForId(pointer_id);
        if (!lhs) {
            return false;
        }
        if (lhs.type->Is<Pointer>()) {
            lhs = Dereference(lhs);
            if (!lhs) {
                return false;
            }
        }
    }
    AppendStatement(builder_.create<ast::AssignmentStatement>(Source{}, lhs.expr, rhs.expr));
    return parser_.success();
}

// Binds a value to a let under its result id and makes later lookups of that id read the name. The
// order matters: the address is taken before the pointer info is applied, and the type is final
// before MakeLet() and named_values_ receive it.
bool FunctionEmitter::EmitLetDefinition(const spvtools::opt::Instruction& inst,
                                        TypedExpression value) {
    if (!value) {
        return false;
    }
    const uint32_t result_id = inst.result_id();
    // A sunk pointer is formed again wherever it is used, so a let for it would have no reader.
    if (OmissionOf(result_id) == Omission::kSunkPointer) {
        return true;
    }
    value = AddressOfIfPointerResult(value, &inst);
    if (!value) {
        return false;
    }
    // The type built from the expression may lack the address space or access that belongs to this
    // id, so the info recorded for the id replaces them. Types that are neither pointer nor
    // reference pass through unchanged.
    value.type = ApplyPointerInfo(value.type, result_id);
    const ast::Let* let = parser_.MakeLet(result_id, value.type, value.expr);
    if (let == nullptr) {
        return false;
    }
    AppendStatement(builder_.create<ast::VariableDeclStatement>(Source{}, let));
    // ValueForId() searches this map before the pending expressions and constants, so from here on
    // each use of the id reads the let and does not build the value again.
    named_values_.Add(result_id, NamedValue{value.type, let->name->symbol});
    return parser_.success();
}

// Writes the value to the variable that was declared for its id at an outer block. False means
// that no assignment was made, either because the id is not hoisted or because the value is empty;
// it records no error by itself.
bool FunctionEmitter::AssignHoistedVariable(const spvtools::opt::Instruction& inst,
                                            TypedExpression value) {
    const DefInfo* def = GetDefInfo(inst.result_id());
    if (def == nullptr || !def->needs_hoisted_var || !value) {
        return false;
    }
    AppendStatement(builder_.create<ast::AssignmentStatement>(
        Source{}, builder_.Expr(namer_.Name(inst.result_id())), value.expr));
    return true;
}

// An id gets one of the two forms: an assignment if its variable is hoisted, a let otherwise. An
// empty value passes the first call and is then turned down by EmitLetDefinition(), so false here
// does mean failure.
bool FunctionEmitter::EmitDefinitionOrHoistedWrite(const spvtools::opt::Instruction& inst,
                                                   TypedExpression value) {
    if (AssignHoistedVariable(inst, value)) {
        return true;
    }
    return EmitLetDefinition(inst, value);
}

// Builds `&value` from a reference and gives it the matching pointer type. The access is not
// passed on here; EmitLetDefinition() fills it in afterwards through ApplyPointerInfo(). Only
// references are accepted, as WGSL cannot take the address of a plain value.
TypedExpression FunctionEmitter::AddressOf(const TypedExpression& value) {
    const auto* ref = value.type ? value.type->As<Reference>() : nullptr;
    if (ref == nullptr) {
        Fail() << "AddressOf() called on non-reference type";
        return {};
    }
    return {
        type_store_.Pointer(ref->store_type, ref->address_space),
        builder_.create<ast::UnaryOpExpression>(Source{}, ast::UnaryOp::kAddressOf, value.expr)};
}

// Takes the address only when the instruction's SPIR-V result is a pointer and the expression is
// still a reference. A value that is already a pointer, or an instruction with a non-pointer
// result, comes back unchanged, so calling it a second time has no further effect.
TypedExpression FunctionEmitter::AddressOfIfPointerResult(const TypedExpression& value,
                                                          const spvtools::opt::Instruction* inst) {
    if (inst == nullptr || !value) {
        return value;
    }
    const auto* type = type_mgr_->GetType(inst->type_id());
    if (type != nullptr && type->AsPointer() != nullptr && value.type &&
        value.type->Is<Reference>()) {
        return AddressOf(value);
    }
    return value;
}

// Rebuilds a pointer or reference type with the address space and access recorded for the id,
// keeping the pointee or store type. Null stays null and other types are returned as they are, so
// callers need not test the type first.
const Type* FunctionEmitter::ApplyPointerInfo(const Type* type, uint32_t id) {
    if (type == nullptr) {
        return nullptr;
    }
    if (const auto* ptr = type->As<Pointer>()) {
        const auto info = PointerInfoOf(id);
        return type_store_.Pointer(ptr->pointee, info.address_space, info.access);
    }
    if (const auto* ref = type->As<Reference>()) {
        const auto info = PointerInfoOf(id);
        return type_store_.Reference(ref->store_type, info.address_space, info.access);
    }
    return type;
}

// Turns an id into an expression for one use. The order of the lookups is part of the contract:
// omissions, named values, overrides, pending single-use expressions, constants, and then the
// defining opcode. A call can consume a pending expression, so do not call it just to look. An
// empty result comes with a recorded error or a failed helper, and callers stop on it.
TypedExpression FunctionEmitter::ValueForId(uint32_t id) {
    if (!parser_.success()) {
        return {};
    }
    if (const DefInfo* def = GetDefInfo(id)) {
        switch (def->omission) {
            case Omission::kKeep:
                break;
            case Omission::kOpaqueHandle:
                Fail() << "internal error: unhandled use of opaque object with ID: " << id;
                return {};
            // The same expression is returned at each use, which is why one expression node can
            // appear in several places of the tree.
            case Omission::kSunkPointer:
                VESK_ASSERT(Reader, def->sunk_pointer_expr.type->Is<Reference>());
                return def->sunk_pointer_expr;
            case Omission::kPointSizePointer:
                Fail() << "unhandled use of a pointer to the PointSize builtin, with ID: " << id;
                return {};
            case Omission::kPointSizeValue:
                return {type_store_.F32(),
                        builder_.create<ast::FloatLiteralExpression>(
                            Source{}, 1.0, ast::FloatLiteralExpression::Suffix::kF)};
            case Omission::kSampleMaskInPointer:
                Fail() << "unhandled use of a pointer to the SampleMask builtin, with ID: " << id;
                return {};
            case Omission::kSampleMaskOutPointer:
                return {type_store_.U32(), builder_.Expr(namer_.Name(sample_mask_out_id_))};
            case Omission::kUnread:
                Fail() << "undef pointer is not valid: " << def->inst->PrettyPrint();
                return {};
        }
    }
    if (const NamedValue* found = named_values_.Find(id)) {
        return {found->type, builder_.Expr(found->symbol)};
    }
    // Tested ahead of the constant lookup below, so that an id with an override reads the override
    // by name and is not replaced by a literal.
    if (parser_.ScalarOverrideIds().count(id) != 0) {
        // The module-scope override declared for a scalar specialization constant.
        const Instruction* inst = def_use_mgr_->GetDef(id);
        return {inst ? parser_.ConvertType(inst->type_id()) : nullptr,
                builder_.Expr(namer_.Name(id))};
    }
    // The value is copied out before the entry is removed, because Remove() would end the life of
    // what `found` points to. Taking the entry away ensures that the expression is written into
    // the program once.
    if (const TypedExpression* found = single_use_exprs_.Find(id)) {
        const TypedExpression value = *found;
        single_use_exprs_.Remove(id);
        return value;
    }
    if (constant_mgr_->FindDeclaredConstant(id) != nullptr) {
        // WGSL has no literal for infinity or NaN, so these constants take a separate path and not
        // the one that makes literals.
        if (IsNonFiniteFloatConstant(id)) {
            return RunTimeFloatConstant(id);
        }
        const TypedExpression constant = parser_.MakeConstantExpression(id);
        NoteConstantExpression(id, constant);
        return constant;
    }
    const Instruction* inst = def_use_mgr_->GetDef(id);
    if (inst == nullptr) {
        Fail() << "ID " << id << " does not have a defining SPIR-V instruction";
        return {};
    }
    switch (inst->opcode()) {
        // An undefined value may be anything, so the zero value of its type is a valid choice and
        // gives the same result at each use.
        case spv::Op::OpUndef:
            return parser_.MakeNullExpression(parser_.ConvertType(inst->type_id()));
        case spv::Op::OpConstantComposite: {
            // A composite that the constant analysis does not hold, because a constituent is
            // undefined: that constituent reads as its zero value.
            const TypedExpression constant = parser_.MakeConstantExpression(id);
            NoteConstantExpression(id, constant);
            return constant;
        }
        case spv::Op::OpSpecConstantComposite:
        case spv::Op::OpSpecConstantOp:
            Fail() << "unimplemented: OpSpecConstantOp and OpSpecConstantComposite: "
                   << inst->PrettyPrint();
            return {};
        // A variable is typed as a reference, since in WGSL its name stands for the memory and not
        // for a pointer to it. Loads then strip the reference, and copies that need a pointer take
        // its address.
        case spv::Op::OpVariable:
            return {ApplyPointerInfo(parser_.ConvertType(inst->type_id(), PtrAs::Ref), id),
                    builder_.Expr(namer_.Name(id))};
        default:
            break;
    }
    if (const auto* block = ir_context_.get_instr_block(const_cast<Instruction*>(inst))) {
        const BlockInfo* block_info = GetBlockInfo(block->id());
        // A block without a position in the emission order is never emitted, so its instructions
        // have no let or variable to name. A use of such a value, for instance from a phi, reads
        // zero instead of failing.
        if (block_info != nullptr && block_info->order_pos == kInvalidBlockPos) {
            return parser_.MakeNullExpression(parser_.ConvertType(inst->type_id()));
        }
    }
    Fail() << "unhandled expression for ID " << id << "\n" << inst->PrettyPrint();
    return {};
}

// Emits a block in three steps: the hoisted variables, the instructions, and the phi writes. The
// variables come first because the instructions assign them, and the phi writes last because their
// values may be computed in this block. The flag is set only on success and makes a second call
// for the same block do nothing.
bool FunctionEmitter::EmitBlockBody(const BlockInfo& block_info, bool* already_emitted) {
    if (*already_emitted) {
        return true;
    }
    // Hoisted variables, in definition order.
    std::vector<uint32_t> hoisted(block_info.hoisted_def_ids.begin(),
                                  block_info.hoisted_def_ids.end());
    // Sorting by definition index makes the order of the declarations independent of the order in
    // which the ids are held.
    std::stable_sort(hoisted.begin(), hoisted.end(), [this](uint32_t a, uint32_t b) {
        return GetDefInfo(a)->def_index < GetDefInfo(b)->def_index;
    });
    // A phi's state variable is one of them: the definition analysis hoists every used phi.
    auto declare = [&](uint32_t id) {
        const Instruction* def_inst = def_use_mgr_->GetDef(id);
        VESK_ASSERT(Reader, def_inst);
        if (def_inst == nullptr) {
            return false;
        }
        // A hoisted id is declared as a `var`, and WGSL does not allow a pointer as a store type.
        // The check must come before MakeVar(), which would otherwise be asked for such a
        // variable.
        if (const auto* type = type_mgr_->GetType(def_inst->type_id());
            type != nullptr && type->AsPointer() != nullptr) {
            Fail() << "pointer with ID " << id
                   << " is used outside the construct that defines it, and WGSL cannot hold a "
                      "pointer in a variable: "
                   << def_inst->PrettyPrint();
            return false;
        }
        const Type* store_type = parser_.ConvertType(def_inst->type_id());
        const ast::Var* var =
            parser_.MakeVar(id, builtin::AddressSpace::kUndefined, builtin::Access::kUndefined,
                            store_type, nullptr, Attributes{});
        if (var == nullptr) {
            return false;
        }
        AppendStatement(builder_.create<ast::VariableDeclStatement>(Source{}, var));
        // The variable holds a value, never a pointer, and every use of the id reads it: the
        // value keeps its own type, so that each decision on an operand's type (its signedness,
        // a matrix, a scalar) is the same as for the value held in a `let` or written inline.
        named_values_.Add(id, NamedValue{store_type, var->name->symbol});
        return true;
    };
    for (uint32_t id : hoisted) {
        if (!declare(id)) {
            return false;
        }
    }

    // The block's own instructions.
    const Instruction* terminator =
        block_info.spirv_block->cbegin() == block_info.spirv_block->cend()
            ? nullptr
            : &*(--block_info.spirv_block->cend());
    // The terminator is recognized by its address and not by its opcode, and is left out together
    // with merges, labels and variables. The empty block is tested first because stepping back
    // from the end of an empty list is not valid.
    for (const auto& inst : *block_info.spirv_block) {
        const auto opcode = inst.opcode();
        if (&inst == terminator || opcode == spv::Op::OpSelectionMerge ||
            opcode == spv::Op::OpLoopMerge || opcode == spv::Op::OpVariable ||
            opcode == spv::Op::OpLabel) {
            continue;
        }
        if (!EmitInstruction(inst)) {
            return false;
        }
    }

    if (!EmitPhiWrites(block_info)) {
        return false;
    }
    *already_emitted = true;
    return true;
}

// Recognizes a block that ends a loop pass with a choice between the next iteration and leaving.
// OpBranchConditional %c %header %merge gives condition c, header id `header` and back_on_true
// set; with the two targets swapped, back_on_true is false. Other endings give no exit, and the
// block's phi writes then need no guard.
std::optional<FunctionEmitter::IterationExit> FunctionEmitter::IterationExitOf(
    const BlockInfo& block_info) const {
    if (block_info.spirv_block->cbegin() == block_info.spirv_block->cend()) {
        return std::nullopt;
    }
    const Instruction& branch = *(--block_info.spirv_block->cend());
    if (branch.opcode() != spv::Op::OpBranchConditional) {
        return std::nullopt;
    }
    const uint32_t true_id = InWord(branch, 1);
    const uint32_t false_id = InWord(branch, 2);
    // A target without an entry counts as a forward edge, which matches neither of the pairs
    // tested below.
    auto kind_of = [&](uint32_t dest) {
        auto found = block_info.edge_kind.find(dest);
        return found == block_info.edge_kind.end() ? CfgEdgeKind::kForward : found->second;
    };
    // With equal targets the condition decides nothing, so there is no back edge that could be
    // told apart from an exit.
    if (true_id == false_id) {
        return std::nullopt;
    }
    if (kind_of(true_id) == CfgEdgeKind::kBack && kind_of(false_id) == CfgEdgeKind::kLoopBreak) {
        return IterationExit{InWord(branch, 0), true_id, true};
    }
    if (kind_of(false_id) == CfgEdgeKind::kBack && kind_of(true_id) == CfgEdgeKind::kLoopBreak) {
        return IterationExit{InWord(branch, 0), false_id, false};
    }
    return std::nullopt;
}

// Tells whether a header phi is needed once its loop has ended, looking also through pointers that
// are written out again at their uses. EmitPhiWrites() relies on a true answer to guard the write;
// a wrong false would let the value meant for the next iteration be read after the loop.
bool FunctionEmitter::IsReadAfterLoop(uint32_t phi_id, const BlockInfo& header) const {
    const BlockInfo* merge = GetBlockInfo(header.merge_id);
    if (merge == nullptr || header.order_pos == kInvalidBlockPos) {
        return false;
    }
    // The loop, its continue construct included, is the range up to its merge block.
    const uint32_t begin = header.order_pos;
    // The range is half open. With the header at position 3 and the merge block at 7, positions 3
    // to 6 are inside, and a use in the merge block itself already counts as outside. Blocks
    // without a position count as neither and are ignored.
    const uint32_t end = merge->order_pos;
    auto outside = [&](uint32_t block_id) {
        const BlockInfo* info = GetBlockInfo(block_id);
        return info != nullptr && info->order_pos != kInvalidBlockPos &&
               (info->order_pos < begin || info->order_pos >= end);
    };
    // A pointer that is formed again at each of its uses reads its operands there: the uses of
    // such a pointer are uses of the phi too.
    auto formed_at_uses = [&](const Instruction* user) {
        const DefInfo* def = user->result_id() != 0 ? GetDefInfo(user->result_id()) : nullptr;
        return def != nullptr && (def->sink_to_uses || def->omission == Omission::kSunkPointer);
    };
    // Whether a use reads outside the loop; a pointer formed at its uses has its answer from
    // PointersReadAfterLoop().
    auto reads_outside = [&](const Instruction* user, uint32_t operand) {
        // Operands are counted with the type and result ids, followed by pairs of value and
        // predecessor. In a phi with two inputs the values are operands 2 and 4 and their blocks 3
        // and 5, so the block for a use is at operand + 1. The phi's own block would be the wrong
        // place to test.
        if (user->opcode() == spv::Op::OpPhi) {
            // A phi takes its operand at the end of the predecessor that follows it.
            return operand + 1 < user->NumOperands() &&
                   outside(user->GetSingleWordOperand(operand + 1));
        }
        // Users outside any function body, such as names and decorations, have no block and
        // therefore do not count as reads.
        const auto* block = ir_context_.get_instr_block(const_cast<Instruction*>(user));
        return block != nullptr && outside(block->id());
    };
    // The answers depend on the loop's range, so they are kept for one header at a time and
    // dropped when another header is asked about. Several phis of the same loop share them.
    if (pointers_read_after_loop_header_ != header.id) {
        pointers_read_after_loop_header_ = header.id;
        pointers_read_after_loop_.Clear();
    }
    auto pointer_read_outside = [&](uint32_t pointer) {
        // Post-order over the pointers formed at their uses that are built on `pointer`, each
        // answered once for this loop.
        std::vector<std::pair<uint32_t, bool>> stack{{pointer, false}};
        while (!stack.empty()) {
            // The pair is copied and not referenced, because the push_back() calls below can move
            // the vector's storage.
            const auto [id, users_pushed] = stack.back();
            // A pointer can be pushed more than once before it is answered, when several others
            // lead to it. The later entry finds the answer here and is simply dropped.
            if (pointers_read_after_loop_.Contains(id)) {
                stack.pop_back();
                continue;
            }
            if (!users_pushed) {
                // The entry stays on the stack, now marked, while its users go on top. They are
                // answered first, and when the entry comes up again their results are ready to be
                // combined. An explicit stack also keeps long chains of pointers from recursing
                // deeply.
                stack.back().second = true;
                def_use_mgr_->ForEachUser(id, [&](Instruction* user) {
                    if (formed_at_uses(user) &&
                        !pointers_read_after_loop_.Contains(user->result_id())) {
                        stack.push_back({user->result_id(), false});
                    }
                });
                continue;
            }
            stack.pop_back();
            bool read = false;
            // For a user that is itself formed at its uses, its stored answer counts and not the
            // block it stands in, since its operands are read where it is used. Returning false
            // ends the search at the first read outside the loop.
            def_use_mgr_->WhileEachUse(id, [&](Instruction* user, uint32_t operand) {
                const bool* built_on = formed_at_uses(user)
                                           ? pointers_read_after_loop_.Find(user->result_id())
                                           : nullptr;
                read = built_on != nullptr ? *built_on : reads_outside(user, operand);
                return !read;
            });
            pointers_read_after_loop_.Add(id, read);
        }
        return *pointers_read_after_loop_.Find(pointer);
    };
    bool read = false;
    def_use_mgr_->WhileEachUse(phi_id, [&](Instruction* user, uint32_t operand) {
        read = formed_at_uses(user) ? pointer_read_outside(user->result_id())
                                    : reads_outside(user, operand);
        return !read;
    });
    return read;
}

// Assigns the phi variables that this block feeds, as if all the assignments happened at once,
// which is how SPIR-V defines phis. The steps depend on their order: fix the order of the writes,
// bind the exit condition, copy old phi values, build the new values, and only then assign.
bool FunctionEmitter::EmitPhiWrites(const BlockInfo& block_info) {
    if (block_info.phi_writes.IsEmpty()) {
        return true;
    }
    std::vector<PhiWrite> writes = LivePhiWrites(block_info);

    // A block whose branch may leave the loop instead of starting the next iteration writes
    // the header's phis before that branch is taken. A header phi that is read after the loop
    // must still hold the value of the iteration that ran last, so its write is kept for the
    // back edge alone: such writes go last, under the branch's condition.
    const std::optional<IterationExit> exit = IterationExitOf(block_info);
    // This index splits the list: writes before it are unconditional and writes from it on are for
    // the back edge. It starts at the size of the list, so without an iteration exit no write is
    // guarded.
    size_t first_back_edge_only = writes.size();
    if (exit.has_value()) {
        if (const BlockInfo* header = GetBlockInfo(exit->header_id)) {
            first_back_edge_only = MoveBackEdgeOnlyWritesLast(*header, &writes);
        }
        if (!BindIterationExitCondition(block_info, *exit, writes, first_back_edge_only)) {
            return false;
        }
    }

    const utils::Hashmap<uint32_t, Symbol, 8> copies = CopyPhisReadByWrites(block_info, writes);
    std::vector<const ast::Expression*> values_in;
    if (!PhiWriteValues(block_info, writes, copies, &values_in)) {
        return false;
    }
    return EmitPhiAssignments(block_info, exit, writes, values_in, first_back_edge_only);
}

// Drops writes to phis that nobody uses, since the definition analysis gives a variable only to
// used ones. The rest are put in definition order for a stable output. The later steps read
// phi->local without testing it and depend on this filter.
std::vector<PhiWrite> FunctionEmitter::LivePhiWrites(const BlockInfo& block_info) const {
    std::vector<PhiWrite> writes;
    for (const PhiWrite& write : block_info.phi_writes) {
        const DefInfo* phi = GetDefInfo(write.phi_id);
        if (phi != nullptr && phi->local.has_value() && phi->local->use_count > 0) {
            writes.push_back(write);
        }
    }
    std::stable_sort(writes.begin(), writes.end(), [this](const PhiWrite& a, const PhiWrite& b) {
        return GetDefInfo(a.phi_id)->def_index < GetDefInfo(b.phi_id)->def_index;
    });
    return writes;
}

// Reorders the writes so that the guarded ones form the tail, and returns where that tail begins.
// For writes a, b, c where only b is read after the loop, the list becomes a, c, b and the result
// is 2. The order within each group is kept.
size_t FunctionEmitter::MoveBackEdgeOnlyWritesLast(const BlockInfo& header,
                                                   std::vector<PhiWrite>* writes) const {
    std::vector<PhiWrite> on_both_edges;
    std::vector<PhiWrite> back_edge_only;
    for (const PhiWrite& write : *writes) {
        const DefInfo* phi = GetDefInfo(write.phi_id);
        // Only phis defined in the header of this loop can qualify. A phi of another block that
        // this block also feeds is written on both edges.
        const bool in_header = phi->local->def_block_pos == header.order_pos;
        (in_header && IsReadAfterLoop(write.phi_id, header) ? back_edge_only : on_both_edges)
            .push_back(write);
    }
    // Taken before the move below, which leaves on_both_edges without its elements.
    const size_t first_back_edge_only = on_both_edges.size();
    *writes = std::move(on_both_edges);
    writes->insert(writes->end(), back_edge_only.begin(), back_edge_only.end());
    return first_back_edge_only;
}

// Saves the branch condition in a let when the phi writes would change it or when it is needed
// more than once. It must run before any assignment of this block. The let is recorded under the
// block's id, where EmitPhiAssignments() looks for it.
bool FunctionEmitter::BindIterationExitCondition(const BlockInfo& block_info,
                                                 const IterationExit& exit,
                                                 const std::vector<PhiWrite>& writes,
                                                 size_t first_back_edge_only) {
    // The condition is read before the writes when it is a phi that the block writes, or an
    // inline expression that reads such a phi's variable or that guards writes (and so is
    // read twice).
    bool bind_condition = false;
    utils::Hashset<Symbol, 8> phi_names;
    for (const PhiWrite& write : writes) {
        bind_condition |= write.phi_id == exit.condition_id;
        phi_names.Add(builder_.Symbols().Register(namer_.Name(write.phi_id)));
    }
    // Find() only looks and leaves the entry in place, unlike ValueForId(). The expression must
    // stay pending if it turns out that no let is needed.
    const TypedExpression* inline_condition = single_use_exprs_.Find(exit.condition_id);
    if (inline_condition != nullptr) {
        // With 3 writes and a split at 2, one write is guarded, so the condition is read by that
        // `if` and again by the branch; an inline expression can be taken only once. With no
        // guarded write, it is enough to check whether the expression reads a variable that is
        // about to change.
        bind_condition = first_back_edge_only < writes.size() ||
                         ReadsAnyOf(inline_condition->expr, phi_names, builder_.Diagnostics());
    }
    if (!bind_condition) {
        return true;
    }
    // An inline condition gets the name its value would have; the variable of a phi keeps its
    // own name, and its value before the writes gets a derived one.
    const std::string name = inline_condition != nullptr
                                 ? namer_.Name(exit.condition_id)
                                 : namer_.MakeDerivedName(namer_.Name(exit.condition_id) + "_e" +
                                                          std::to_string(block_info.id));
    // This takes a pending inline condition out of single_use_exprs_, so from here on the let is
    // the only source of its value. For a phi condition it reads the variable, which still holds
    // its old value.
    const TypedExpression condition = ValueForId(exit.condition_id);
    if (!condition.expr) {
        return false;
    }
    const Symbol symbol = builder_.Symbols().Register(name);
    AppendStatement(builder_.create<ast::VariableDeclStatement>(
        Source{}, builder_.create<ast::Let>(Source{}, builder_.Ident(symbol), ast::Type{},
                                            condition.expr, utils::Empty)));
    bound_conditions_.Add(block_info.id, symbol);
    return true;
}

// Saves the old value of each phi that is written here and is also the source of a write. For a
// swap, where a takes b and b takes a, block 5 gets lets based on a_c5 and b_c5, and the
// assignments read those. Assigning directly would set a to b and then b to the new a, losing a's
// old value.
utils::Hashmap<uint32_t, Symbol, 8> FunctionEmitter::CopyPhisReadByWrites(
    const BlockInfo& block_info,
    const std::vector<PhiWrite>& writes) {
    utils::Hashset<uint32_t, 8> values;
    for (const PhiWrite& write : writes) {
        values.Add(write.value_id);
    }
    utils::Hashmap<uint32_t, Symbol, 8> copies;
    for (const PhiWrite& write : writes) {
        // A phi that no write takes as its value needs no copy by this test. Reads of it from
        // within a larger inline expression are found later, in PhiWriteValues().
        if (!values.Contains(write.phi_id)) {
            continue;
        }
        const std::string copy_name = namer_.MakeDerivedName(namer_.Name(write.phi_id) + "_c" +
                                                             std::to_string(block_info.id));
        const Symbol copy = builder_.Symbols().Register(copy_name);
        copies.Add(write.phi_id, copy);
        AppendStatement(builder_.create<ast::VariableDeclStatement>(
            Source{},
            builder_.create<ast::Let>(Source{}, builder_.Ident(copy), ast::Type{},
                                      builder_.Expr(namer_.Name(write.phi_id)), utils::Empty)));
    }
    return copies;
}

// Fills values_in with one expression for each write, in the same order, so that index i belongs
// to writes[i] in the caller. The first loop resolves the values and the second protects those
// that would see a changed variable. Only lets are appended here, never an assignment.
bool FunctionEmitter::PhiWriteValues(const BlockInfo& block_info,
                                     const std::vector<PhiWrite>& writes,
                                     const utils::Hashmap<uint32_t, Symbol, 8>& copies,
                                     std::vector<const ast::Expression*>* values_in) {
    // The values, all taken before the first phi variable is written.
    values_in->reserve(writes.size());
    for (const PhiWrite& write : writes) {
        const ast::Expression* rhs = nullptr;
        // The copies must be asked first: ValueForId() would give the phi's variable, which may
        // already have its new value when the assignment runs.
        if (auto copy = copies.Find(write.value_id)) {
            rhs = builder_.Expr(*copy);
        } else {
            rhs = ValueForId(write.value_id).expr;
        }
        if (rhs == nullptr) {
            return false;
        }
        values_in->push_back(rhs);
    }
    // A value given by an expression that reads a phi variable which an earlier write of this
    // block replaces is bound to a let first, so that it sees the variable's old value.
    utils::Hashset<Symbol, 8> written;
    for (size_t i = 0; i < writes.size(); i++) {
        // If i is assigned before j and j takes the inline value i + 1, then i is in `written`
        // when j is reached, and i + 1 is bound to a let based on j_n5 in block 5. The first write
        // has nothing before it and never needs this.
        if (i > 0 && ReadsAnyOf((*values_in)[i], written, builder_.Diagnostics())) {
            const std::string name = namer_.MakeDerivedName(namer_.Name(writes[i].phi_id) + "_n" +
                                                            std::to_string(block_info.id));
            const Symbol value = builder_.Symbols().Register(name);
            AppendStatement(builder_.create<ast::VariableDeclStatement>(
                Source{}, builder_.create<ast::Let>(Source{}, builder_.Ident(value), ast::Type{},
                                                    (*values_in)[i], utils::Empty)));
            (*values_in)[i] = builder_.Expr(value);
        }
        // Added after the test, so a value may read the variable it is assigned to: in i = i + 1
        // the right side is evaluated before the store, and no let is needed.
        written.Add(builder_.Symbols().Register(namer_.Name(writes[i].phi_id)));
    }
    return true;
}

// Emits the assignments, with the unguarded ones directly and the others together in one `if`. By
// now each value is free of the effects of the writes before it, so the assignments can simply
// follow one another.
bool FunctionEmitter::EmitPhiAssignments(const BlockInfo& block_info,
                                         const std::optional<IterationExit>& exit,
                                         const std::vector<PhiWrite>& writes,
                                         const std::vector<const ast::Expression*>& values_in,
                                         size_t first_back_edge_only) {
    StatementList back_edge_writes;
    for (size_t i = 0; i < writes.size(); i++) {
        const auto* assignment = builder_.create<ast::AssignmentStatement>(
            Source{}, builder_.Expr(namer_.Name(writes[i].phi_id)), values_in[i]);
        if (i < first_back_edge_only) {
            AppendStatement(assignment);
        } else {
            back_edge_writes.Push(assignment);
        }
    }
    if (back_edge_writes.IsEmpty()) {
        return true;
    }
    // Writes are kept for the back edge only when the block ends in an iteration exit.
    const Symbol* bound = bound_conditions_.Find(block_info.id);
    // An inline condition has been bound whenever there are guarded writes, so without a bound let
    // the lookup does not use up an expression that the branch still needs.
    const ast::Expression* condition =
        bound ? builder_.Expr(*bound) : ValueForId(exit->condition_id).expr;
    if (condition == nullptr) {
        return false;
    }
    // The guard must hold exactly when the next iteration starts. If the true target is the header
    // the condition serves as it is; if the header is the false target it is negated, giving `if
    // (!c)` around the writes.
    const ast::Expression* next_iteration =
        exit->back_on_true
            ? condition
            : builder_.create<ast::UnaryOpExpression>(Source{}, ast::UnaryOp::kNot, condition);
    AppendStatement(builder_.create<ast::IfStatement>(
        Source{}, next_iteration,
        builder_.create<ast::BlockStatement>(Source{}, back_edge_writes, utils::Empty), nullptr,
        utils::Empty));
    return true;
}

}  // namespace vesk::reader::spirv
