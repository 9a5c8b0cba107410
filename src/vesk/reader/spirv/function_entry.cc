// Copyright 2026 The vesk Authors
//
// The entry-point wrapper: a WGSL entry point that receives the pipeline inputs as parameters,
// copies them into the private variables standing for the SPIR-V Input variables, calls the
// translated function, and returns the private variables standing for the Output variables in a
// structure. Matrices, arrays and structures are flattened into one parameter or member per
// column, element or member, so that every parameter and member is a scalar or a vector.

#include <string>
#include <unordered_map>
#include <utility>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/builtin_attribute.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/location_attribute.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/stage_attribute.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/workgroup_attribute.h"
#include "vesk/builtin/builtin_value.h"
#include "vesk/program_builder.h"
#include "vesk/reader/spirv/function.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/parser_type.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"
#include "vesk/reader/spirv/tree_depth.h"
#include "vesk/utils/ice.h"

namespace vesk::reader::spirv {
namespace {

// EmitEntryPointWrapper drives the work: it converts the type and decorations of the pipeline
// variables, collects parameters, statements, members and return values in its own vectors, and
// hands them to the builder at the end. FlattenPipelineInput and FlattenPipelineOutput share the
// recursion in FlattenPipelineParts and differ in the handler they pass for each scalar or vector
// part. A part is identified by its index path, which ReplayIndexPath turns back into an
// expression on the variable. The statement order is fixed: input copies, then the call, then the
// return. Helpers that return false stop the wrapper at once.
constexpr uint32_t kDecorationComponent = 31;

// The literal carries the i suffix, as in 2i, so it has the type i32. It serves both for index
// expressions and for workgroup sizes that are not specialized.
const ast::IntLiteralExpression* IndexLiteral(ProgramBuilder& b, int64_t index) {
    return b.create<ast::IntLiteralExpression>(Source{}, index,
                                               ast::IntLiteralExpression::Suffix::kI);
}

// The answer decides which type a part gets at the interface: the one WGSL requires for a builtin,
// or the part's own type for everything else.
bool HasBuiltinAttribute(const Attributes& attributes) {
    for (const ast::Attribute* attribute : attributes.list) {
        if (attribute->Is<ast::BuiltinAttribute>()) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The type of an OpVariable is a pointer, so the store type has to be looked up through it. The
// operands of the pointer type are the storage class at index 0 and the pointee type at index 1,
// which is why at least two are required. A null result means that the caller must stop.
const Type* FunctionEmitter::StoreTypeOfVariable(const spvtools::opt::Instruction* var) {
    const spvtools::opt::Instruction* ptr_type = def_use_mgr_->GetDef(var->type_id());
    if (ptr_type == nullptr || ptr_type->NumInOperands() < 2) {
        Fail() << "internal error: variable has no pointer type: " << var->PrettyPrint();
        return nullptr;
    }
    return parser_.ConvertType(ptr_type->GetSingleWordInOperand(1));
}

// Moves the location in the list up by one, so that the next part gets the next location. A list
// without a location attribute, such as that of a builtin, stays as it is.
void FunctionEmitter::AdvanceLocation(Attributes* attributes) {
    // The loop variable refers to the list's own pointer, so assigning to it below replaces the
    // entry in place.
    for (auto*& attribute : attributes->list) {
        // Exact class: the attribute the module parser made, holding an integer literal.
        if (!IsExactly<ast::LocationAttribute>(attribute)) {
            continue;
        }
        const auto* location = attribute->As<ast::LocationAttribute>();
        const auto* literal = location->expr->As<ast::IntLiteralExpression>();
        // The null test after the assertion keeps the code below from dereferencing a null literal
        // if execution continues past the assertion.
        VESK_ASSERT(Reader, literal != nullptr);
        if (literal == nullptr) {
            continue;
        }
        // A new node is made instead of changing the old one, because a parameter or member
        // created earlier may already hold the old attribute. For a matrix at location 2, the
        // first column keeps 2 and the second gets 3.
        attribute = builder_.create<ast::LocationAttribute>(
            location->source,
            builder_.create<ast::IntLiteralExpression>(Source{}, literal->value + 1,
                                                       ast::IntLiteralExpression::Suffix::kNone));
    }
}

// Builds the access expression for one part by walking the variable's type along the path. The
// type is needed to tell a member access from an index: the path {1, 2} on a structure whose
// member 1 is an array gives that member followed by [2]. An empty path gives the plain variable,
// and the walk ends early when the type is no longer known.
const ast::Expression* FunctionEmitter::ReplayIndexPath(const std::string& var_name,
                                                        const Type* var_type,
                                                        const utils::Vector<int, 8>& index_path) {
    const ast::Expression* expr = builder_.Expr(var_name);
    // An alias may stand outside the reference or around the type inside it, so aliases are
    // removed on both sides.
    const Type* current =
        var_type ? var_type->UnwrapAlias()->UnwrapReference()->UnwrapAlias() : nullptr;
    for (const int index : index_path) {
        if (current == nullptr) {
            break;
        }
        if (const auto* matrix = current->As<Matrix>()) {
            expr = builder_.create<ast::IndexAccessorExpression>(Source{}, expr,
                                                                 IndexLiteral(builder_, index));
            // Indexing a matrix gives a column, so the walk goes on with a vector that has as many
            // components as the matrix has rows.
            current = type_store_.Vector(matrix->element_type, matrix->rows);
        } else if (const auto* array = current->As<Array>()) {
            expr = builder_.create<ast::IndexAccessorExpression>(Source{}, expr,
                                                                 IndexLiteral(builder_, index));
            current = array->element_type->UnwrapAlias();
        } else if (const auto* structure = current->As<Struct>()) {
            // The member name is taken from the parser, not made up here, because the access must
            // use the name under which the member is declared.
            const std::string member_name =
                parser_.GetMemberNameForSymbol(structure, static_cast<uint32_t>(index));
            expr = builder_.create<ast::MemberAccessorExpression>(Source{}, expr,
                                                                  builder_.Ident(member_name));
            // For an index past the last member, the type becomes null and the walk stops at the
            // next index instead of reading outside the member list.
            current = static_cast<size_t>(index) < structure->members.size()
                          ? structure->members[static_cast<size_t>(index)]->UnwrapAlias()
                          : nullptr;
        }
        // An index met with any other type is ignored.
    }
    return expr;
}

// Visits the parts depth first and calls the handler for each scalar or vector, so the visiting
// order fixes both the order of parameters or members and their locations. The attributes are
// updated on the way and afterwards hold the next free location. A structure of a two-column
// matrix and a float at location 0 gives the paths {0, 0}, {0, 1} and {1} at locations 0, 1 and 2.
bool FunctionEmitter::FlattenPipelineParts(const std::string& var_name,
                                           const Type* var_type,
                                           Attributes* attributes,
                                           utils::Vector<int, 8> index_path,
                                           const Type* part_type,
                                           const FlattenedPartHandler& handle_part) {
    if (index_path.Length() > kMaxExpressionDepth) {
        // The copy would index deeper than the resolver accepts; the recursion stops here.
        return Fail() << "reached max expression depth of " << kMaxExpressionDepth;
    }
    part_type = part_type->UnwrapAlias();
    if (const auto* ref = part_type->As<Reference>()) {
        part_type = ref->store_type;
    }
    if (const auto* matrix = part_type->As<Matrix>()) {
        // The path is passed by value, so this extra entry belongs to this level alone. It is
        // pushed once and overwritten for each column, which keeps the paths of all columns
        // equally long.
        index_path.Push(0);
        const Type* column = type_store_.Vector(matrix->element_type, matrix->rows);
        for (uint32_t col = 0; col < matrix->columns; col++) {
            index_path.Back() = static_cast<int>(col);
            if (!FlattenPipelineParts(var_name, var_type, attributes, index_path, column,
                                      handle_part)) {
                return false;
            }
        }
        // The handler returns nothing, so an error recorded while it ran can only be noticed
        // through the parser's state.
        return parser_.success();
    }
    if (const auto* array = part_type->As<Array>()) {
        // A size of zero marks a runtime-sized array. It has no fixed number of parts, so it
        // cannot be split into parameters or members.
        if (array->size == 0) {
            return Fail() << "runtime-size array not allowed on pipeline IO";
        }
        index_path.Push(0);
        // The elements may themselves be arrays, matrices or structures; the recursion then adds
        // further entries to the path.
        for (uint32_t i = 0; i < array->size; i++) {
            index_path.Back() = static_cast<int>(i);
            if (!FlattenPipelineParts(var_name, var_type, attributes, index_path,
                                      array->element_type, handle_part)) {
                return false;
            }
        }
        return parser_.success();
    }
    if (const auto* structure = part_type->As<Struct>()) {
        index_path.Push(0);
        for (uint32_t i = 0; i < structure->members.size(); i++) {
            index_path.Back() = static_cast<int>(i);
            // Each member works on its own copy, because the interpolation attributes added for it
            // must not carry over to the members that follow.
            Attributes member_attributes(*attributes);
            if (!parser_.InterpolationAttributesFromDecorations(
                    structure->members[i], parser_.PipelineDecorationsOfMember(*structure, i),
                    member_attributes)) {
                return false;
            }
            if (!FlattenPipelineParts(var_name, var_type, &member_attributes, index_path,
                                      structure->members[i], handle_part)) {
                return false;
            }
            // Only the location is carried back from the copy, so that the next member continues
            // where this one ended. If the structure starts at location 3 and its first member is
            // a matrix of two columns, the copy ends at 5 and the second member starts there.
            parser_.ReplaceOrAddLocationAttribute(*attributes,
                                                  FirstLocationAttribute(member_attributes));
        }
        return parser_.success();
    }
    // A scalar or vector.
    handle_part(*attributes, index_path, part_type);
    // The location moves on only after the handler has used the current one; in the opposite order
    // the first part would be one location too high.
    AdvanceLocation(attributes);
    return parser_.success();
}

// Appends one parameter and one assignment for each part, in the same order. The required type
// matters only for builtins; other parts use their own type for the parameter. Since the vectors
// are only appended to, the caller can tell this variable's parameters by the vector's length
// before the call.
bool FunctionEmitter::FlattenPipelineInput(std::string var_name,
                                           const Type* var_type,
                                           Attributes* attributes,
                                           utils::Vector<int, 8> index_path,
                                           const Type* part_type,
                                           const Type* required_type,
                                           utils::Vector<const ast::Parameter*, 8>* params,
                                           utils::Vector<const ast::Statement*, 8>* statements) {
    // Each scalar or vector part becomes one parameter, copied into its place in the variable.
    auto to_parameter = [&](const Attributes& part_attributes, const utils::Vector<int, 8>& path,
                            const Type* type) {
        const bool is_builtin = HasBuiltinAttribute(part_attributes);
        const Type* param_type = is_builtin ? required_type : type;
        // The name is derived anew for each part, because a variable split into several parts
        // needs a distinct parameter name for each of them.
        const std::string param_name = namer_.MakeDerivedName(var_name + "_param");
        params->Push(builder_.create<ast::Parameter>(Source{}, builder_.Ident(param_name),
                                                     param_type->Build(builder_),
                                                     part_attributes.list));
        const ast::Expression* value = builder_.Expr(param_name);
        const ast::Expression* destination = ReplayIndexPath(var_name, var_type, path);
        // If, for example, the variable is an i32 and WGSL gives the builtin as u32, the parameter
        // is declared as u32 and the assignment stores bitcast<i32> of it.
        if (is_builtin && type != required_type) {
            // The parameter has the type WGSL gives the builtin; the variable keeps the SPIR-V
            // one.
            value = builder_.create<ast::BitcastExpression>(Source{}, type->Build(builder_), value);
        }
        statements->Push(builder_.create<ast::AssignmentStatement>(Source{}, destination, value));
    };
    return FlattenPipelineParts(var_name, var_type, attributes, std::move(index_path), part_type,
                                to_parameter);
}

// Appends one member and one value for each part. Both vectors must stay in step, because the
// returned structure is built by passing the values by position.
bool FunctionEmitter::FlattenPipelineOutput(std::string var_name,
                                            const Type* var_type,
                                            Attributes* attributes,
                                            utils::Vector<int, 8> index_path,
                                            const Type* part_type,
                                            const Type* required_type,
                                            utils::Vector<const ast::StructMember*, 8>* members,
                                            utils::Vector<const ast::Expression*, 8>* values) {
    // Each scalar or vector part becomes one member of the output structure.
    auto to_member = [&](const Attributes& part_attributes, const utils::Vector<int, 8>& path,
                         const Type* type) {
        const bool is_builtin = HasBuiltinAttribute(part_attributes);
        const Type* member_type = is_builtin ? required_type : type;
        const std::string member_name = namer_.MakeDerivedName(var_name);
        members->Push(builder_.create<ast::StructMember>(Source{}, builder_.Ident(member_name),
                                                         member_type->Build(builder_),
                                                         part_attributes.list));
        const ast::Expression* value = ReplayIndexPath(var_name, var_type, path);
        // The cast goes the opposite way from that of an input: the variable holds the SPIR-V type
        // and the value must become the type that WGSL requires. An i32 variable behind a u32
        // builtin is thus returned as bitcast<u32> of the variable.
        if (is_builtin && type != required_type) {
            value = builder_.create<ast::BitcastExpression>(Source{},
                                                            required_type->Build(builder_), value);
        }
        values->Push(value);
    };
    return FlattenPipelineParts(var_name, var_type, attributes, std::move(index_path), part_type,
                                to_member);
}

// Uses the same exact-class test as AdvanceLocation, so both agree on which attribute carries the
// location. The result is null when the list has none, as for a builtin.
const ast::Attribute* FunctionEmitter::FirstLocationAttribute(const Attributes& attributes) {
    for (const ast::Attribute* attribute : attributes.list) {
        if (IsExactly<ast::LocationAttribute>(attribute)) {
            return attribute;
        }
    }
    return nullptr;
}

// Requires ep_info_ to be set. The function itself is added to the module only at the very end,
// after all checks have passed, whereas the output structure may already have been declared when a
// later check fails.
bool FunctionEmitter::EmitEntryPointWrapper() {
    VESK_ASSERT(Reader, ep_info_ != nullptr);
    if (ep_info_ == nullptr) {
        return false;
    }
    const EntryPointRecord& ep = *ep_info_;
    utils::Vector<const ast::Parameter*, 8> params;
    utils::Vector<const ast::Statement*, 8> statements;
    utils::Vector<const ast::StructMember*, 8> members;
    utils::Vector<const ast::Expression*, 8> return_values;

    // Looks up a pipeline variable and converts its decorations. Gives false in `*keep` for a
    // variable that has no WGSL counterpart (a point size).
    auto prepare = [&](uint32_t id, const Type** store_type, const Type** required_type,
                       Attributes* attributes, bool* keep) {
        const spvtools::opt::Instruction* var = def_use_mgr_->GetDef(id);
        VESK_ASSERT(Reader, var != nullptr);
        VESK_ASSERT(Reader, var->opcode() == spv::Op::OpVariable);
        *store_type = StoreTypeOfVariable(var);
        // Without a store type there is nothing to flatten, and the false return makes the wrapper
        // fail.
        if (*store_type == nullptr) {
            return false;
        }
        *required_type = *store_type;
        *keep = parser_.ConvertDecorationsForVariable(id, required_type, *attributes, true);
        // There are three outcomes: a variable to keep, a variable to skip, which returns true
        // with *keep false, and an error. When *keep is false, only the parser's state tells
        // skipping from failing.
        return *keep || parser_.success();
    };
    // The sample mask is an array of one element, of which only element 0 crosses the
    // interface.
    auto sample_mask_element = [&](const Type* store_type) -> const Type* {
        const auto* array = store_type->UnwrapReference()->UnwrapAlias()->As<Array>();
        VESK_ASSERT(Reader, array);
        return array ? array->element_type : nullptr;
    };

    // The variable that takes each location, among the inputs and among the outputs. SPIR-V
    // may place two variables in the components of one location; a WGSL location holds one.
    std::unordered_map<int64_t, uint32_t> input_locations;
    // Inputs and outputs are counted in separate maps, because an input and an output may use the
    // same location number without a conflict.
    std::unordered_map<int64_t, uint32_t> output_locations;
    auto take_locations = [&](std::unordered_map<int64_t, uint32_t>& taken, uint32_t id,
                              const char* kind,
                              utils::VectorRef<const ast::Attribute*> list) -> bool {
        for (const ast::Attribute* attribute : list) {
            const auto* location = AsExactly<ast::LocationAttribute>(attribute);
            const auto* literal =
                location ? location->expr->As<ast::IntLiteralExpression>() : nullptr;
            // Builtin and interpolation attributes have no location to claim and are passed over.
            if (literal == nullptr) {
                continue;
            }
            // An existing entry is not replaced, so the iterator still names the first variable
            // that took the location and the message can mention both. If %5 and %6 both reach
            // location 1, the second one fails. Meeting the same id again is not treated as a
            // conflict.
            const auto [at, added] = taken.emplace(literal->value, id);
            if (!added && at->second != id) {
                return Fail() << kind << " variables " << namer_.Name(at->second) << " (%"
                              << at->second << ") and " << namer_.Name(id) << " (%" << id
                              << ") share location " << literal->value
                              << " through the Component decoration, which WGSL cannot express";
            }
        }
        return true;
    };

    // The inputs come first, because their copies must stand before the call in the statement
    // list; the translated function reads the private variables, not the parameters.
    for (const uint32_t id : ep.inputs) {
        const Type* store_type = nullptr;
        const Type* required_type = nullptr;
        Attributes attributes;
        bool keep = false;
        if (!prepare(id, &store_type, &required_type, &attributes, &keep)) {
            return false;
        }
        if (!keep) {
            continue;
        }
        const std::string var_name = namer_.Name(id);
        // Remembers where this variable's parameters begin, so that the location check below looks
        // only at the new ones.
        const size_t first_param = params.Length();
        bool ok = false;
        if (attributes.Has(Attributes::kHasBuiltinSampleMask)) {
            const Type* element = sample_mask_element(store_type);
            // The element type is passed in place of the array, so the path has to start with
            // index 0 already in it. The full array type still goes along as the variable's type,
            // which lets ReplayIndexPath turn that 0 into an array access.
            ok = element != nullptr &&
                 FlattenPipelineInput(var_name, store_type, &attributes, utils::Vector<int, 8>{0},
                                      element, required_type, &params, &statements);
        } else {
            ok = FlattenPipelineInput(var_name, store_type, &attributes, utils::Empty, store_type,
                                      required_type, &params, &statements);
        }
        if (!ok) {
            return false;
        }
        // The check runs on the finished parameters, not on the variable's decoration, because one
        // variable can take several locations. A matrix of three columns at location 0 also
        // occupies 1 and 2, and another variable at 2 has to be found.
        for (size_t i = first_param; i < params.Length(); i++) {
            if (!take_locations(input_locations, id, "input", params[i]->attributes)) {
                return false;
            }
        }
    }

    statements.Push(builder_.create<ast::CallStatement>(
        Source{}, builder_.Call(Source{}, builder_.Ident(ep.inner_name),
                                UniformBuiltinArguments(statements))));

    // This default stays in place, and the wrapper returns nothing, when there are no outputs or
    // when every output was skipped.
    ast::Type return_type;
    if (!ep.outputs.IsEmpty()) {
        // The name stays taken even when no structure is made.
        const std::string out_struct_name = namer_.MakeDerivedName(ep.name + "_out");
        builder_.Symbols().Register(out_struct_name);
        const PositionBuiltinInfo& per_vertex = parser_.PositionBuiltin();
        for (const uint32_t id : ep.outputs) {
            // The per-vertex output variable is not flattened. It becomes a single four-component
            // float member with the position builtin, and its value is read from the private
            // variable of the same name. An id of 0 means that the module has no such variable.
            if (per_vertex.per_vertex_var_id != 0 && id == per_vertex.per_vertex_var_id) {
                const std::string& name = namer_.Name(id);
                members.Push(builder_.create<ast::StructMember>(
                    Source{}, builder_.Ident(name),
                    type_store_.Vector(type_store_.F32(), 4)->Build(builder_),
                    utils::Vector<const ast::Attribute*, 1>{builder_.create<ast::BuiltinAttribute>(
                        Source{}, builder_.Expr(builtin::BuiltinValue::kPosition))}));
                return_values.Push(builder_.Expr(name));
                continue;
            }
            const Type* store_type = nullptr;
            const Type* required_type = nullptr;
            Attributes attributes;
            bool keep = false;
            if (!prepare(id, &store_type, &required_type, &attributes, &keep)) {
                return false;
            }
            if (!keep) {
                continue;
            }
            const std::string var_name = namer_.Name(id);
            const size_t first_member = members.Length();
            bool ok = false;
            // As with the input mask, only element 0 is passed on, under a path that already
            // contains its index.
            if (attributes.Has(Attributes::kHasBuiltinSampleMask)) {
                const Type* element = sample_mask_element(store_type);
                ok = element != nullptr &&
                     FlattenPipelineOutput(var_name, store_type, &attributes,
                                           utils::Vector<int, 8>{0}, element, required_type,
                                           &members, &return_values);
            } else {
                ok = FlattenPipelineOutput(var_name, store_type, &attributes, utils::Empty,
                                           store_type, required_type, &members, &return_values);
            }
            if (!ok) {
                return false;
            }
            // The output members are checked against the outputs alone, again after flattening, so
            // that each column or element counts with its own location.
            for (size_t i = first_member; i < members.Length(); i++) {
                if (!take_locations(output_locations, id, "output", members[i]->attributes)) {
                    return false;
                }
            }
        }
        // The list can be empty although the entry point has outputs, for instance when its only
        // output was skipped. A WGSL structure needs at least one member, so neither the structure
        // nor a return statement is made then.
        if (!members.IsEmpty()) {
            const Symbol struct_sym = builder_.Symbols().Register(out_struct_name);
            auto* structure = builder_.create<ast::Struct>(Source{}, builder_.Ident(struct_sym),
                                                           members, utils::Empty);
            // The structure is declared before the wrapper function, whose return type refers to
            // it by its symbol.
            parser_.AddTypeDeclOnce(structure);
            return_type = builder_.ty.FromSymbol(struct_sym);
            // The constructor call matches values to members by position, so it relies on both
            // vectors having been filled in the same order. The values are moved out here and must
            // not be used afterwards.
            statements.Push(builder_.create<ast::ReturnStatement>(
                Source{},
                builder_.Call(Source{}, builder_.Ident(struct_sym), std::move(return_values))));
        }
    }

    // A WGSL location is read and written whole, from its first component: a variable that the
    // Component decoration places further on has no counterpart.
    for (const auto* list : {&ep.inputs, &ep.outputs}) {
        // This check follows the location checks on purpose of order: two inputs at components 0
        // and 2 of one location have already failed with the message about sharing. What arrives
        // here is a variable that has its location to itself but starts further on. Skipped
        // variables are examined as well, because the loop goes over the ids of the entry point.
        for (const uint32_t id : *list) {
            for (const auto& decoration : parser_.DecorationsOf(id)) {
                // The decoration is a list of words, the decoration number followed by its
                // operand. Component 0 is accepted because it is where a WGSL location starts
                // anyway.
                if (decoration.size() == 2 && decoration[0] == kDecorationComponent &&
                    decoration[1] != 0) {
                    return Fail() << (list == &ep.inputs ? "input" : "output") << " variable "
                                  << namer_.Name(id) << " (%" << id << ") starts at component "
                                  << decoration[1]
                                  << " of its location through the Component decoration, which "
                                     "WGSL cannot express";
                }
            }
        }
    }

    utils::Vector<const ast::Attribute*, 2> fn_attributes;
    fn_attributes.Push(builder_.create<ast::StageAttribute>(Source{}, ep.stage));
    const WorkgroupDims& size = ep.workgroup_size;
    // The size is written only for compute entry points and only when all three dimensions are
    // nonzero.
    if (ep.stage == ast::PipelineStage::kCompute && size.x != 0 && size.y != 0 && size.z != 0) {
        const auto& builtin = parser_.WorkgroupSizeBuiltin();
        bool specialized = false;
        // A decorated id of 0 means that there is no workgroup size builtin. Otherwise a single
        // component backed by an override is enough to leave the fixed size and build the
        // attribute from the components.
        if (builtin.decorated_id != 0) {
            for (uint32_t id : builtin.component_ids) {
                specialized |= parser_.ScalarOverrideIds().count(id) != 0;
            }
        }
        if (!specialized) {
            fn_attributes.Push(builder_.create<ast::WorkgroupAttribute>(
                Source{}, IndexLiteral(builder_, size.x), IndexLiteral(builder_, size.y),
                IndexLiteral(builder_, size.z)));
        } else {
            // The size that the pipeline chooses: the overrides of the specialization
            // constants, and the other components as literals of the same type.
            const Type* component_type = parser_.ConvertType(builtin.component_type_id);
            // The component type decides the literal suffix below, so the wrapper cannot go on
            // without it.
            if (component_type == nullptr) {
                return false;
            }
            // WGSL wants the workgroup size arguments to agree in type, so the literals must not
            // mix i32 with the u32 of an override or the reverse.
            const auto suffix = component_type->UnwrapAlias()->Is<I32>()
                                    ? ast::IntLiteralExpression::Suffix::kI
                                    : ast::IntLiteralExpression::Suffix::kU;
            // Each dimension is chosen separately. With u32 components, an override for the first
            // and constants 4 and 1 for the others, the attribute holds the override's name, 4u
            // and 1u.
            const ast::Expression* dims[3] = {};
            for (int i = 0; i < 3; i++) {
                const uint32_t id = builtin.component_ids[i];
                if (parser_.ScalarOverrideIds().count(id) != 0) {
                    dims[i] = builder_.Expr(namer_.Name(id));
                } else {
                    dims[i] = builder_.create<ast::IntLiteralExpression>(
                        Source{}, int64_t{builtin.component_values[i]}, suffix);
                }
            }
            fn_attributes.Push(
                builder_.create<ast::WorkgroupAttribute>(Source{}, dims[0], dims[1], dims[2]));
        }
    }
    // The wrapper takes the entry point's own name, while the call inside it uses ep.inner_name.
    // The collected vectors are moved into the function, so this has to remain their last use.
    builder_.Func(Source{}, ep.name, std::move(params), return_type, std::move(statements),
                  std::move(fn_attributes), utils::Empty);
    return true;
}

}  // namespace vesk::reader::spirv
