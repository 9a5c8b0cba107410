// Copyright 2026 The vesk Authors
//
// Access chains, composite extracts and inserts, vector shuffles and swizzles of the function
// emitter.

#include <string>
#include <utility>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/program_builder.h"
#include "vesk/reader/spirv/failure_stream.h"
#include "vesk/reader/spirv/function.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/parser_type.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"
#include "vesk/utils/ice.h"

namespace vesk::reader::spirv {
namespace {

using Instruction = spvtools::opt::Instruction;
using Op = spv::Op;

/// The number of vector components a swizzle letter can name.
constexpr uint32_t kMaxVectorLen = 4;

/// @returns in-operand `index` of `inst` as one word; 0 when the operand is missing
uint32_t InWord(const Instruction& inst, uint32_t index) {
    // Operands are stored as word lists, and both tests guard against reading past an end. The
    // fallback of 0 works for ids because 0 is not a valid id in SPIR-V, but a literal index of 0
    // is legitimate, so loops over literals must bound themselves by NumInOperands.
    if (index >= inst.NumInOperands()) {
        return 0;
    }
    const auto& words = inst.GetInOperand(index).words;
    return words.empty() ? 0 : words[0];
}

}  // namespace

// Maps a zero-based component number to its letter, so 2 gives "z" and 4 fails. The failure is
// recorded here, so a caller that gets nullptr only has to stop.
const ast::Identifier* FunctionEmitter::SwizzleComponent(uint32_t i) {
    static const char* const kNames[] = {"x", "y", "z", "w"};
    if (i >= kMaxVectorLen) {
        Fail() << "vector component index is larger than " << (kMaxVectorLen - 1) << ": " << i;
        return nullptr;
    }
    return builder_.Ident(kNames[i]);
}

// Takes a count, not an index: 2 gives "xy", the first two components. Zero has to be refused
// before the lookup because n - 1 would wrap around, and 4 has no entry in the table.
const ast::Identifier* FunctionEmitter::PrefixSwizzleOf(uint32_t n) {
    static const char* const kNames[] = {"x", "xy", "xyz"};
    if (n == 0 || n > 3) {
        Fail() << "invalid swizzle prefix count: " << n;
        return nullptr;
    }
    return builder_.Ident(kNames[n - 1]);
}

// Works in four stages: pass on the omission of the base, choose a starting expression, add one
// accessor for each index while following the SPIR-V types, then decide whether the result is
// repeated at its uses. An empty return does not by itself mean failure: an omitted pointer also
// returns empty, with no failure recorded, and its DefInfo says why.
TypedExpression FunctionEmitter::TranslateAccessChain(const Instruction& inst) {
    if (inst.NumInOperands() < 1) {
        Fail() << "invalid access chain: has no input operands";
        return {};
    }
    const uint32_t result_id = inst.result_id();
    const uint32_t base_id = InWord(inst, 0);
    if (const DefInfo* base_def = GetDefInfo(base_id);
        base_def != nullptr && base_def->omission != Omission::kKeep &&
        (base_def->omission != Omission::kSunkPointer || inst.NumInOperands() == 1)) {
        // The chain stands for what its base stands for. A sunk base with indexes after it is
        // an expression like any other pointer's: the chain goes on from it with its own.
        if (DefInfo* def = GetDefInfo(result_id)) {
            // Both fields travel together, so an omission passes through any number of chained
            // access chains. A chain based on an ignored PointSize pointer is ignored in turn, and
            // a chain without indexes on a sunk pointer repeats the same expression.
            def->omission = base_def->omission;
            def->sunk_pointer_expr = base_def->sunk_pointer_expr;
        }
        return {};
    }
    const Instruction* base_inst = def_use_mgr_->GetDef(base_id);
    // A base without a definition leaves 0 here. That is reported later, when the id fails to
    // resolve to an OpTypePointer, unless the per-vertex branch has replaced it first.
    uint32_t pointer_type_id = base_inst != nullptr ? base_inst->type_id() : 0;
    uint32_t first_index = 1;
    TypedExpression current;
    // Set when the chain goes on from the Position member without its pointer type.
    bool from_position_member = false;

    const PositionBuiltinInfo& per_vertex = parser_.PositionBuiltin();
    // The per-vertex variable is matched by id, and 0 means that none was recorded. Its first
    // index is consumed here because it selects a built-in member, which must be known at
    // translation time; that is why a non-constant index is an error.
    if (per_vertex.per_vertex_var_id != 0 && base_id == per_vertex.per_vertex_var_id) {
        const Instruction* index_inst =
            inst.NumInOperands() > 1 ? def_use_mgr_->GetDef(InWord(inst, 1)) : nullptr;
        if (index_inst == nullptr) {
            Fail() << "first index of access chain does not reference an instruction: "
                   << inst.PrettyPrint();
            return {};
        }
        const auto* index_constant = constant_mgr_->FindDeclaredConstant(index_inst->result_id());
        if (index_constant == nullptr) {
            Fail() << "first index of access chain into per-vertex structure is not a constant: "
                   << inst.PrettyPrint();
            return {};
        }
        const auto* int_constant = index_constant->AsIntConstant();
        if (int_constant == nullptr) {
            Fail() << "first index of access chain into per-vertex structure is not a constant "
                      "integer: "
                   << inst.PrettyPrint();
            return {};
        }
        // The index is read as unsigned 64-bit, so the recorded member indexes are widened through
        // uint32_t first. A recorded -1 would then compare as 4294967295 instead of being
        // sign-extended to 64 bits.
        const uint64_t member = int_constant->GetZeroExtendedValue();
        const auto position_member =
            static_cast<uint64_t>(static_cast<uint32_t>(per_vertex.position_member_index));
        const auto point_size_member =
            static_cast<uint64_t>(static_cast<uint32_t>(per_vertex.point_size_member_index));
        // Position is tested first: a structure without a PointSize member leaves that index
        // at 0, which may be Position's own.
        if (member != position_member) {
            if (member == point_size_member) {
                // No expression is built for PointSize. Marking the definition is what lets later
                // instructions recognise the pointer, and the empty result that follows is not an
                // error.
                if (DefInfo* def = GetDefInfo(result_id)) {
                    def->omission = Omission::kPointSizePointer;
                }
                return {};
            }
            Fail() << "accessing per-vertex member " << member
                   << " is not supported. Only Position is supported, and PointSize is ignored";
            return {};
        }
        // Operand 0 is the base and operand 1 chose the member, so the general walk resumes at
        // operand 2. With base, member 0 and component 1, only the component is left to process.
        first_index = 2;
        pointer_type_id = per_vertex.position_member_pointer_type_id;
        // A module may use Position without a recorded pointer type for it, in which case the id
        // is 0. The reference is then formed from the member's own type and the storage class of
        // the structure.
        const Type* type = pointer_type_id != 0
                               ? parser_.ConvertType(pointer_type_id, PtrAs::Ref)
                               : parser_.ReferenceTypeTo(per_vertex.position_member_type_id,
                                                         per_vertex.storage_class);
        if (type == nullptr) {
            return {};
        }
        // The variable's name stands directly for Position, not for the enclosing structure, so no
        // member accessor is added for the index already consumed.
        current = {type, builder_.Expr(namer_.Name(base_id))};
        from_position_member = pointer_type_id == 0;
    }

    // Still empty unless the per-vertex branch supplied the start, so an ordinary base is
    // evaluated here.
    if (!current) {
        current = OperandValue(inst, 0);
        if (!current) {
            return {};
        }
        // A base held as a pointer value must be dereferenced before accessors can be applied to
        // it. A base that is already a reference is used unchanged.
        if (const auto* pointer = current.type->As<Pointer>()) {
            current = Dereference(current);
            if (!current) {
                return {};
            }
            // The dereferenced pointer names memory: a chain without indexes stands for it.
            current.type =
                type_store_.Reference(pointer->pointee, pointer->address_space, pointer->access);
        }
    }

    // The storage class and pointee of the base pointer's type; the Position member's pointer
    // type would have the member and the Position structure's storage class.
    auto storage_class = static_cast<spv::StorageClass>(per_vertex.storage_class);
    uint32_t pointee_type_id = per_vertex.position_member_type_id;
    // The two values set above hold only for the Position case without a pointer type. Every other
    // chain replaces them with the operands of its OpTypePointer, where operand 0 is the storage
    // class and operand 1 the pointee type.
    if (!from_position_member) {
        const Instruction* pointer_type = def_use_mgr_->GetDef(pointer_type_id);
        if (pointer_type == nullptr || pointer_type->opcode() != Op::OpTypePointer) {
            Fail() << "Access chain %" << result_id << " base pointer is not of pointer type";
            return {};
        }
        storage_class = static_cast<spv::StorageClass>(InWord(*pointer_type, 0));
        pointee_type_id = InWord(*pointer_type, 1);
    }

    auto& b = builder_;
    bool ends_in_vector_component = false;
    const uint32_t num_operands = inst.NumInOperands();
    // On entry to each pass, current.expr names memory whose SPIR-V type is pointee_type_id, and
    // both move forward together at the end. For a structure whose member 0 is an array of
    // matrices, the constant indexes 0, 2, 1, 3 build base.member, then [2], then [1], then .w.
    for (uint32_t k = first_index; k < num_operands; k++) {
        const uint32_t index_id = InWord(inst, k);
        const auto* index_constant = constant_mgr_->FindDeclaredConstant(index_id);
        const auto* index_int = index_constant ? index_constant->AsIntConstant() : nullptr;
        // Sign extension makes an index of -1 show up as negative, so the range checks catch it. A
        // non-constant index also leaves 0 here, so code must test index_int before relying on
        // this value.
        const int64_t index_value = index_int ? index_int->GetSignExtendedValue() : 0;

        const Instruction* pointee_type = def_use_mgr_->GetDef(pointee_type_id);
        if (pointee_type == nullptr) {
            Fail() << "pointee type %" << pointee_type_id << " is invalid after following "
                   << (k - first_index) << " indices: " << inst.PrettyPrint();
            return {};
        }
        // The index as an expression, for the kinds that index by value. `count` is the number
        // of elements indexed, 0 when it is not known.
        auto index_expression = [&](uint32_t count) -> const ast::Expression* {
            auto index = OperandValue(inst, k);
            if (!index) {
                return nullptr;
            }
            // An index computed from constants is a constant to WGSL, which refuses one past
            // the end; it is a dynamic index to SPIR-V, so it is taken at run time.
            if (count != 0 && index_int == nullptr && IsConstantIndexPastEnd(index.expr, count)) {
                index = RunTimeValue(index, namer_.Name(result_id) + "_index");
                if (!index) {
                    return nullptr;
                }
            }
            return b.create<ast::IndexAccessorExpression>(Source{}, current.expr, index.expr);
        };
        // A constant index past the end of a matrix or an array is refused as for a vector.
        auto check_constant_index = [&](const char* kind, uint32_t count) {
            // Dynamic indexes and unknown lengths pass, since nothing can be decided about them
            // here. With 4 elements, a constant 3 passes, while 4 and -1 are reported.
            if (index_int == nullptr || count == 0 ||
                (index_value >= 0 && index_value < static_cast<int64_t>(count))) {
                return true;
            }
            Fail() << "Access chain %" << result_id << " index %" << index_id << " value "
                   << index_value << " is out of bounds for " << kind << " of " << count
                   << " elements";
            return false;
        };
        const ast::Expression* next_expr = nullptr;
        uint32_t next_type_id = 0;
        switch (pointee_type->opcode()) {
            case Op::OpTypeVector: {
                const uint32_t size = InWord(*pointee_type, 1);
                // A constant index becomes a letter, so 1 gives .y, while a dynamic one has to use
                // the index form. Both lead to the vector's component type, which is its operand
                // 0.
                if (index_int != nullptr) {
                    if (index_value < 0 || index_value >= static_cast<int64_t>(size)) {
                        Fail() << "Access chain %" << result_id << " index %" << index_id
                               << " value " << index_value << " is out of bounds for vector of "
                               << size << " elements";
                        return {};
                    }
                    // SPIR-V allows vectors of 8 or 16 components. Index 5 into a vector of 8
                    // passes the bounds test above but has no swizzle letter, so it is stopped
                    // here.
                    if (index_value >= static_cast<int64_t>(kMaxVectorLen)) {
                        Fail() << "internal error: swizzle index " << index_value
                               << " is too big. Max handled index is " << (kMaxVectorLen - 1);
                        return {};
                    }
                    next_expr = b.create<ast::MemberAccessorExpression>(
                        Source{}, current.expr,
                        SwizzleComponent(static_cast<uint32_t>(index_value)));
                } else {
                    next_expr = index_expression(size);
                }
                next_type_id = InWord(*pointee_type, 0);
                // A vector's components are scalars, so any further index would reach the default
                // case and fail. When the walk succeeds, this flag therefore means that the final
                // step selected a component.
                ends_in_vector_component = true;
                break;
            }
            case Op::OpTypeMatrix: {
                // A SPIR-V matrix is a sequence of columns: operand 1 counts them and operand 0 is
                // the column vector type. One index yields a whole column, and a further index is
                // handled by the vector case.
                const uint32_t columns = InWord(*pointee_type, 1);
                if (!check_constant_index("matrix", columns)) {
                    return {};
                }
                next_expr = index_expression(columns);
                next_type_id = InWord(*pointee_type, 0);
                break;
            }
            case Op::OpTypeArray: {
                // The length is a constant, or a specialization constant whose value is not
                // known here.
                const auto* length = constant_mgr_->FindDeclaredConstant(InWord(*pointee_type, 1));
                const auto* length_int = length ? length->AsIntConstant() : nullptr;
                const uint64_t length_value = length_int ? length_int->GetZeroExtendedValue() : 0;
                // A length that does not fit in 32 bits becomes 0, meaning unknown, rather than
                // being truncated. Otherwise 0x100000004 would turn into 4 and valid indexes would
                // be refused.
                const uint32_t count =
                    length_value <= 0xffffffffu ? static_cast<uint32_t>(length_value) : 0;
                if (!check_constant_index("array", count)) {
                    return {};
                }
                next_expr = index_expression(count);
                next_type_id = InWord(*pointee_type, 0);
                break;
            }
            case Op::OpTypeRuntimeArray:
                // The length of a runtime array is not part of its type, so 0 is passed and
                // neither a constant nor a computed index is range-checked.
                next_expr = index_expression(0);
                next_type_id = InWord(*pointee_type, 0);
                break;
            case Op::OpTypeStruct: {
                const uint32_t num_members = pointee_type->NumInOperands();
                // Members can have different types, so the type of the next step is known only if
                // the index is a constant.
                if (index_int == nullptr) {
                    Fail() << "Access chain %" << result_id << " index %" << index_id
                           << " is a non-constant index into a structure %" << pointee_type_id;
                    return {};
                }
                if (index_value < 0 || index_value >= static_cast<int64_t>(num_members)) {
                    Fail() << "Access chain %" << result_id << " index value " << index_value
                           << " is out of bounds for structure %" << pointee_type_id << " having "
                           << num_members << " members";
                    return {};
                }
                const auto member = static_cast<uint32_t>(index_value);
                next_expr = b.create<ast::MemberAccessorExpression>(
                    Source{}, current.expr, b.Ident(namer_.GetMemberName(pointee_type_id, member)));
                // The operands of OpTypeStruct are its member types in order, so the member index
                // is also the operand index. The range check above therefore keeps this read in
                // bounds.
                next_type_id = InWord(*pointee_type, member);
                break;
            }
            default:
                Fail() << "Access chain with unknown or invalid pointee type %" << pointee_type_id
                       << ": " << pointee_type->PrettyPrint();
                return {};
        }
        // The cases that use index_expression hand on its nullptr when the index could not be
        // evaluated, and this is the one place where that stops the walk.
        if (next_expr == nullptr) {
            return {};
        }
        // Each step stays in the storage class of the base pointer, because indexing into an
        // object does not move it to another kind of memory. Only the pointee type changes.
        const Type* step_type =
            parser_.ReferenceTypeTo(next_type_id, static_cast<uint32_t>(storage_class));
        VESK_ASSERT(Reader, step_type && step_type->Is<Reference>());
        if (step_type == nullptr) {
            return {};
        }
        current = {step_type, next_expr};
        pointee_type_id = next_type_id;
    }

    // WGSL cannot point at a vector component, and a pointer used beyond the construct that
    // forms it cannot be kept in a variable: every use repeats the access.
    if (DefInfo* def = GetDefInfo(result_id);
        def != nullptr && (ends_in_vector_component || def->sink_to_uses)) {
        // The omission tells users of this id to repeat the stored expression instead of naming a
        // variable. Unlike the omitted cases at the top, the expression is still returned, so a
        // caller has to look at the DefInfo to learn that the pointer is sunk.
        def->omission = Omission::kSunkPointer;
        def->sunk_pointer_expr = current;
    }
    current.type = ApplyPointerInfo(current.type, result_id);
    return current;
}

// The walk follows SPIR-V type instructions, so the type is taken from the operand's defining
// instruction rather than from the converted expression. Operand 0 is the composite, and the
// indexes begin at operand 1.
TypedExpression FunctionEmitter::TranslateCompositeExtract(const Instruction& inst) {
    auto composite = OperandValue(inst, 0);
    if (!composite) {
        return {};
    }
    const Instruction* composite_inst = def_use_mgr_->GetDef(InWord(inst, 0));
    const uint32_t composite_type_id = composite_inst != nullptr ? composite_inst->type_id() : 0;
    return WalkCompositeIndices(inst, composite, composite_type_id, 1);
}

// Shared by extraction and insertion: extraction reads the resulting expression, while insertion
// assigns to it. Indexes start at operand 1 for an extract and at operand 2 for an insert, which
// has the object before the composite. Each step gets a value type, not a reference type as in
// TranslateAccessChain.
TypedExpression FunctionEmitter::WalkCompositeIndices(const Instruction& inst,
                                                      TypedExpression composite,
                                                      uint32_t composite_type_id,
                                                      uint32_t first_index) {
    const uint32_t num_operands = inst.NumInOperands();
    // With no indexes the composite itself is the answer. For an insertion this means that the
    // whole variable is overwritten.
    if (first_index >= num_operands) {
        return composite;
    }
    const char* operation = nullptr;
    switch (inst.opcode()) {
        case Op::OpCompositeExtract:
            operation = "OpCompositeExtract";
            break;
        case Op::OpCompositeInsert:
            operation = "OpCompositeInsert";
            break;
        default:
            Fail() << "internal error: unhandled " << inst.PrettyPrint();
            return {};
    }
    auto& b = builder_;
    const uint32_t result_id = inst.result_id();
    TypedExpression current = composite;
    uint32_t type_id = composite_type_id;
    for (uint32_t k = first_index; k < num_operands; k++) {
        // Here the operand is the index itself, whereas in an access chain it is the id of an
        // index. It is unsigned and always known, so only an upper bound has to be tested.
        const uint32_t value = InWord(inst, k);
        const Instruction* type_inst = def_use_mgr_->GetDef(type_id);
        if (type_inst == nullptr) {
            Fail() << "composite type %" << type_id << " is invalid after following "
                   << (k - first_index) << " indices: " << inst.PrettyPrint();
            return {};
        }
        const ast::Expression* next_expr = nullptr;
        uint32_t next_type_id = 0;
        auto literal_index = [&] {
            // Widening to int64_t keeps the full unsigned range: 4294967295 stays positive and is
            // written with the unsigned suffix.
            return b.create<ast::IntLiteralExpression>(Source{}, int64_t{value},
                                                       ast::IntLiteralExpression::Suffix::kU);
        };
        switch (type_inst->opcode()) {
            case Op::OpTypeVector:
            case Op::OpTypeMatrix: {
                const bool is_vector = type_inst->opcode() == Op::OpTypeVector;
                const uint32_t size = InWord(*type_inst, 1);
                if (value >= size) {
                    Fail() << operation << " %" << result_id << " index value " << value
                           << " is out of bounds for " << (is_vector ? "vector" : "matrix")
                           << " of " << size << " elements";
                    return {};
                }
                if (value >= kMaxVectorLen) {
                    Fail() << "internal error: swizzle index " << value
                           << " is too big. Max handled index is " << (kMaxVectorLen - 1);
                    return {};
                }
                // Vector components are named by letter and matrix columns by number. Indexes 2
                // then 0 into a matrix give [2u].x.
                if (is_vector) {
                    next_expr = b.create<ast::MemberAccessorExpression>(Source{}, current.expr,
                                                                        SwizzleComponent(value));
                } else {
                    next_expr = b.create<ast::IndexAccessorExpression>(Source{}, current.expr,
                                                                       literal_index());
                }
                next_type_id = InWord(*type_inst, 0);
                break;
            }
            case Op::OpTypeArray:
                next_expr =
                    b.create<ast::IndexAccessorExpression>(Source{}, current.expr, literal_index());
                next_type_id = InWord(*type_inst, 0);
                break;
            case Op::OpTypeRuntimeArray:
                // A runtime array exists only in memory behind a pointer and cannot be part of a
                // composite value, so there is nothing to extract from or insert into.
                Fail() << "can't do " << operation << " on a runtime array: " << inst.PrettyPrint();
                return {};
            case Op::OpTypeStruct: {
                const uint32_t num_members = type_inst->NumInOperands();
                if (value >= num_members) {
                    Fail() << operation << " %" << result_id << " index value " << value
                           << " is out of bounds for structure %" << type_id << " having "
                           << num_members << " members";
                    return {};
                }
                next_expr = b.create<ast::MemberAccessorExpression>(
                    Source{}, current.expr, b.Ident(namer_.GetMemberName(type_id, value)));
                next_type_id = InWord(*type_inst, value);
                break;
            }
            default:
                Fail() << operation << " with bad type %" << type_id << ": "
                       << type_inst->PrettyPrint();
                return {};
        }
        const Type* next_type = parser_.ConvertType(next_type_id);
        if (next_type == nullptr) {
            return {};
        }
        current = {next_type, next_expr};
        type_id = next_type_id;
    }
    return current;
}

namespace {

/// The variable that an OpCompositeInsert or OpVectorInsertDynamic writes its result into.
struct InsertTarget {
    /// The variable's name
    std::string name;
    /// True when it is the result's hoisted variable
    bool hoisted = false;
};

}  // namespace

// SPIR-V values are immutable, so the insertion is done on a copy: the composite goes into a
// variable, the object is assigned to the indexed place, and the variable then supplies the
// result. The statements must be appended in that order, since the assignment changes only one
// part and relies on the rest being there already.
bool FunctionEmitter::TranslateCompositeInsert(const Instruction& inst) {
    const Type* result_type = parser_.ConvertType(inst.type_id());
    if (result_type == nullptr) {
        return false;
    }
    auto object = OperandValue(inst, 0);
    if (!object) {
        return false;
    }
    auto composite = OperandValue(inst, 1);
    if (!composite) {
        return false;
    }
    auto& b = builder_;
    const std::string result_name = namer_.Name(inst.result_id());
    std::string var_name = result_name;
    // When the result has a hoisted variable, the composite goes straight into it under the
    // result's own name. Neither a temporary nor a final let is then needed.
    const bool hoisted = AssignHoistedVariable(inst, composite);
    if (!hoisted) {
        // The temporary gets a derived name so that the result's own name stays free for the let
        // emitted at the end.
        var_name = namer_.MakeDerivedName(result_name);
        AppendStatement(b.create<ast::VariableDeclStatement>(
            Source{}, b.create<ast::Var>(Source{}, b.Ident(var_name), result_type->Build(b),
                                         nullptr, nullptr, composite.expr, utils::Empty)));
    }
    // The same walk that serves extraction builds the left side of the assignment, starting from
    // the variable instead of the original composite. Inserting at index 1 of a vector gives the
    // variable followed by .y.
    auto place = WalkCompositeIndices(inst, {result_type, b.Expr(var_name)}, inst.type_id(), 2);
    if (!place) {
        return false;
    }
    AppendStatement(b.create<ast::AssignmentStatement>(Source{}, place.expr, object.expr));
    if (hoisted) {
        return parser_.success();
    }
    return EmitLetDefinition(inst, {result_type, b.Expr(var_name)});
}

// Follows the same copy, assign and define sequence as TranslateCompositeInsert, but the position
// is a value rather than a literal, so the place is written with an index and not a letter. The
// operand order differs too: vector, component, then index.
bool FunctionEmitter::TranslateVectorInsertDynamic(const Instruction& inst) {
    const Type* result_type = parser_.ConvertType(inst.type_id());
    if (result_type == nullptr) {
        return false;
    }
    auto vector = OperandValue(inst, 0);
    if (!vector) {
        return false;
    }
    auto component = OperandValue(inst, 1);
    if (!component) {
        return false;
    }
    auto index = OperandValue(inst, 2);
    if (!index) {
        return false;
    }
    // SPIR-V gives an undefined result for an index past the end; WGSL refuses such an index
    // when it is a constant, so it is taken at run time.
    if (const auto* vector_type = result_type->UnwrapAlias()->As<Vector>();
        vector_type != nullptr && IsConstantIndexPastEnd(index.expr, vector_type->size)) {
        index = RunTimeValue(index, namer_.Name(inst.result_id()) + "_index");
        if (!index) {
            return false;
        }
    }
    auto& b = builder_;
    const std::string result_name = namer_.Name(inst.result_id());
    std::string var_name = result_name;
    const bool hoisted = AssignHoistedVariable(inst, vector);
    if (!hoisted) {
        var_name = namer_.MakeDerivedName(result_name);
        AppendStatement(b.create<ast::VariableDeclStatement>(
            Source{}, b.create<ast::Var>(Source{}, b.Ident(var_name), result_type->Build(b),
                                         nullptr, nullptr, vector.expr, utils::Empty)));
    }
    const auto* place =
        b.create<ast::IndexAccessorExpression>(Source{}, b.Expr(var_name), index.expr);
    AppendStatement(b.create<ast::AssignmentStatement>(Source{}, place, component.expr));
    if (hoisted) {
        return parser_.success();
    }
    return EmitLetDefinition(inst, {result_type, b.Expr(var_name)});
}

// The literals number the components of both operands as one sequence. With sizes 3 and 2,
// literals 0 to 2 select from the first vector, and literal 4 becomes 4 - 3 = 1, the second
// vector's y. The result is a constructor call with one argument for each literal, in order.
TypedExpression FunctionEmitter::TranslateVectorShuffle(const Instruction& inst) {
    const uint32_t first_id = InWord(inst, 0);
    const uint32_t second_id = InWord(inst, 1);
    auto component_count = [&](uint32_t id) -> uint32_t {
        const Instruction* def = def_use_mgr_->GetDef(id);
        const auto* type = def != nullptr ? type_mgr_->GetType(def->type_id()) : nullptr;
        const auto* vector = type != nullptr ? type->AsVector() : nullptr;
        // The operands' sizes can differ from each other and from the result's, so each is looked
        // up on its own. An operand that is not a vector counts as 0 components, so no literal can
        // select from it.
        return vector != nullptr ? vector->element_count() : 0;
    };
    const uint32_t first_size = component_count(first_id);
    const uint32_t second_size = component_count(second_id);
    const Type* result_type = parser_.ConvertType(inst.type_id());
    const auto* result_vector = result_type != nullptr ? result_type->As<Vector>() : nullptr;
    if (result_vector == nullptr) {
        // A failed type conversion may have reported its own error already. This message is added
        // only when none has been recorded, for example when the type converts but is not a
        // vector.
        if (parser_.success()) {
            Fail() << "couldn't convert result type for: " << inst.PrettyPrint();
        }
        return {};
    }
    const Source source = parser_.SourceOfInstruction(&inst);
    auto& b = builder_;
    utils::Vector<const ast::Expression*, 4> components;
    for (uint32_t k = 2; k < inst.NumInOperands(); k++) {
        const uint32_t literal = InWord(inst, k);
        if (literal < first_size) {
            auto vector = ValueForId(first_id);
            if (!vector) {
                return {};
            }
            const ast::Identifier* member = SwizzleComponent(literal);
            if (member == nullptr) {
                return {};
            }
            components.Push(b.create<ast::MemberAccessorExpression>(source, vector.expr, member));
        } else if (literal < first_size + second_size) {
            const uint32_t sub_index = literal - first_size;
            VESK_ASSERT(Reader, sub_index < kMaxVectorLen);
            auto vector = ValueForId(second_id);
            if (!vector) {
                return {};
            }
            const ast::Identifier* member = SwizzleComponent(sub_index);
            if (member == nullptr) {
                return {};
            }
            components.Push(b.create<ast::MemberAccessorExpression>(source, vector.expr, member));
        } else if (literal == 0xFFFFFFFFu) {
            // In SPIR-V this literal marks a component without a source, whose value is undefined.
            // Any value is acceptable, but the constructor still needs an argument in that
            // position, so a zero of the element type is used.
            const ast::Expression* zero = parser_.MakeNullValue(result_vector->element_type);
            if (zero == nullptr) {
                return {};
            }
            components.Push(zero);
        } else {
            Fail() << "invalid vectorshuffle ID %" << inst.result_id()
                   << ": index too large: " << literal;
            return {};
        }
    }
    return {result_type, b.Call(source, result_type->Build(b).expr, std::move(components))};
}

}  // namespace vesk::reader::spirv
