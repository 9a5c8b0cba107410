// Copyright 2026 The vesk Authors
//
// The validator's interface, composite-type and module rules: builtin, location and interpolate
// attributes, entry-point inputs and outputs, repeated attributes, functions and entry points,
// structure and array constructors, vector / matrix / array / structure types, and the
// module-wide checks of pipeline stages and push constants with their call-chain notes.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "vesk/ast/alias.h"
#include "vesk/ast/attribute.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/builtin_attribute.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/diagnostic_attribute.h"
#include "vesk/ast/diagnostic_control.h"
#include "vesk/ast/disable_validation_attribute.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/internal_attribute.h"
#include "vesk/ast/interpolate_attribute.h"
#include "vesk/ast/invariant_attribute.h"
#include "vesk/ast/location_attribute.h"
#include "vesk/ast/must_use_attribute.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/statement.h"
#include "vesk/ast/stride_attribute.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/struct_member_size_attribute.h"
#include "vesk/ast/var.h"
#include "vesk/ast/workgroup_attribute.h"
#include "vesk/builtin/builtin_value.h"
#include "vesk/builtin/interpolation_type.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/resolver/resolver_internal.h"
#include "vesk/resolver/sem_helper.h"
#include "vesk/resolver/validator.h"
#include "vesk/sem/array_count.h"
#include "vesk/sem/behavior.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/builtin_enum_expression.h"
#include "vesk/sem/call.h"
#include "vesk/sem/function.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/struct.h"
#include "vesk/sem/variable.h"
#include "vesk/source.h"
#include "vesk/type/array.h"
#include "vesk/type/array_count.h"
#include "vesk/type/bool.h"
#include "vesk/type/f32.h"
#include "vesk/type/reference.h"
#include "vesk/type/struct.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/type/void.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/hashset.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/string_stream.h"

namespace vesk::resolver {

namespace {

/// The most parameters a function may declare.
constexpr size_t kMaxFunctionParameters = 255;

/// Whether an entry-point value is an input (a parameter) or an output (the return value).
enum class IOItemKind : uint32_t {
    // The direction decides the wording of diagnostics ("on parameter", "on return type") and
    // which integral @location values need @interpolate(flat): vertex return values and fragment
    // parameters.
    kParameter = 0,
    kReturnValue = 1,
};

/// The state of one entry point's interface check: the builtin values and locations already
/// used in the direction being checked.
struct EntryPointIOState {
    /// Where diagnostics go
    const Validator& validator;
    /// Where internal errors go
    diag::List& diagnostics;
    /// The semantic helper
    const SemHelper& sem;
    /// The builtin values used so far
    utils::Hashset<builtin::BuiltinValue, 4> builtins;
    /// The entry point's declaration
    const ast::Function* function;
    /// The entry point's stage
    ast::PipelineStage stage;
    /// The locations used so far
    utils::Hashset<uint32_t, 8> locations;
};

/// @returns the text of a value of a streamable type
template <typename T>
std::string StreamText(const T& value) {
    // Builtin values and pipeline stages print through their stream operators here, so they can be
    // joined to a std::string message with `+`.
    utils::StringStream out;
    out << value;
    return out.str();
}

/// @returns the resolved builtin value of `attr`, or kUndefined after an internal error
builtin::BuiltinValue BuiltinValueOf(const SemHelper& sem, const ast::BuiltinAttribute* attr) {
    auto* value = sem.Get<sem::BuiltinEnumExpression<builtin::BuiltinValue>>(attr);
    // kUndefined lands in the default case of Validator::BuiltinAttribute(), which accepts it
    // without a type or stage check.
    return value ? value->Value() : builtin::BuiltinValue::kUndefined;
}

/// @returns the name of a function
std::string NameOf(const sem::Function* func) {
    return func->Declaration()->name->symbol.Name();
}

/// Finds the chain of calls from `from` down to `to` and calls `callback` with each function of
/// it, starting with `to` and ending with the function that `from` calls directly; `from` itself
/// is not passed. At each step the chain goes into the first function, in the order of the direct
/// calls, that is `to` or reaches it. Which functions reach `to` is found first by one walk over
/// the direct calls below `from`; both walks use loops, so neither the length of the chain nor
/// the size of the call graph costs native stack or more than linear time.
/// @param diagnostics where an internal error goes when `from` does not reach `to`
/// @param from the calling function
/// @param to a function that `from` calls directly or through other functions
/// @param callback called with each function of the chain
template <typename CALLBACK>
void TraverseCallChain(diag::List& diagnostics,
                       const sem::Function* from,
                       const sem::Function* to,
                       CALLBACK&& callback) {
    // Gives nullptr when the call's target is not a function of the module, for example a builtin.
    // Both walks below skip such calls.
    auto callee_of = [](const sem::Call* call) { return call->Target()->As<sem::Function>(); };

    // Post-order walk: a function reaches `to` when one of its direct callees is `to` or
    // reaches it. `to` itself is not entered.
    std::unordered_map<const sem::Function*, bool> reaches;
    // One function on the explicit stack of the walk. `next` is the index of the direct call to
    // look at next, so the walk can resume here after a callee is finished. `reaches` turns true
    // as soon as one callee is `to` or is known to reach it.
    struct Frame {
        const sem::Function* function;
        size_t next;
        bool reaches;
    };
    // `from` is entered like the functions below it and gets its own entry in `reaches`. The
    // length limit further down counts on that entry.
    std::vector<Frame> stack{Frame{from, 0, false}};
    reaches.emplace(from, false);
    // Example: `from` calls a and c, a calls b, and `to` is b. The walk pushes a, meets b and
    // marks a's frame. Popping a stores reaches[a] = true and marks the frame of `from`. Then c is
    // pushed and popped with false. The second walk therefore goes into a and leaves c alone.
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const auto& calls = frame.function->DirectCalls();
        if (frame.next < calls.size()) {
            // `next` is advanced before the callee is handled, so when this frame is on top again
            // it goes on with the following call and does not repeat this one.
            const sem::Function* callee = callee_of(calls[frame.next++]);
            if (callee == nullptr) {
                continue;
            }
            if (callee == to) {
                frame.reaches = true;
                continue;
            }
            auto known = reaches.find(callee);
            // A callee met before is not walked again, which keeps the walk linear when many
            // functions share a callee. A callee that is still on the stack is found here with its
            // initial false, so a cycle of calls could not make the stack grow without end.
            if (known != reaches.end()) {
                frame.reaches = frame.reaches || known->second;
                continue;
            }
            // The entry must exist before the callee is walked, as it is what marks the callee as
            // seen. The final value overwrites it when the frame is popped.
            reaches.emplace(callee, false);
            // push_back() may move the vector's storage, so `frame` must not be used after this
            // line. The loop takes a new reference from stack.back() on its next turn.
            stack.push_back(Frame{callee, 0, false});
            continue;
        }
        // Copied out of the frame because pop_back() below ends the frame's lifetime, while the
        // value is still needed for the caller's frame.
        const bool result = frame.reaches;
        reaches[frame.function] = result;
        stack.pop_back();
        // The frame now on top belongs to the function whose call led here, so the result passes
        // one level up. The stack is empty once `from` itself is done.
        if (!stack.empty()) {
            stack.back().reaches = stack.back().reaches || result;
        }
    }

    std::vector<const sem::Function*> chain;
    // Every step goes one call deeper; a chain of calls without recursion is never longer than
    // the number of functions that `from` reaches.
    const size_t max_length = reaches.size();
    const sem::Function* current = from;
    while (true) {
        const sem::Function* next = nullptr;
        bool reached = false;
        for (const sem::Call* call : current->DirectCalls()) {
            const sem::Function* callee = callee_of(call);
            if (callee == nullptr) {
                continue;
            }
            // `to` is compared first because the walk above did not enter it, so the lookup in
            // `reaches` below is no way to find it.
            if (callee == to) {
                next = callee;
                reached = true;
                break;
            }
            auto known = reaches.find(callee);
            if (known != reaches.end() && known->second) {
                next = callee;
                break;
            }
        }
        // With `from` calling a and a calling b, `reaches` holds `from` and a, so max_length is 2.
        // The chain has size 1 when b is about to be added, which still passes, and the loop then
        // ends because b is `to`. When `from` does not reach `to`, the first round finds no `next`
        // and the chain stays empty.
        if (next == nullptr || chain.size() >= max_length) {
            VESK_INTERNAL_ERROR(Resolver, diagnostics)
                << "TraverseCallChain() 'from' does not transitively call 'to'";
            break;
        }
        chain.push_back(next);
        if (reached) {
            break;
        }
        current = next;
    }
    // The chain was collected from the caller downwards. Walking it backwards gives the notes the
    // order of a stack trace, with the innermost function first.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        callback(*it);
    }
}

/// Adds the notes that show how entry point `entry_point` reaches `func`: one "called by
/// function" note per function of the call chain, then the entry point's note. Nothing when
/// `func` is the entry point.
void AddCallChainNotes(const Validator& validator,
                       diag::List& diagnostics,
                       const sem::Function* func,
                       const sem::Function* entry_point) {
    if (func == entry_point) {
        return;
    }
    // For an entry point main that calls a, which calls b, with the error in b, the notes are
    // "called by function 'b'", "called by function 'a'" and then "called by entry point 'main'".
    // The last one is added separately because TraverseCallChain() does not pass its starting
    // function.
    TraverseCallChain(diagnostics, entry_point, func, [&](const sem::Function* f) {
        validator.AddNote("called by function '" + NameOf(f) + "'", f->Declaration()->source);
    });
    validator.AddNote("called by entry point '" + NameOf(entry_point) + "'",
                      entry_point->Declaration()->source);
}

/// Checks the attributes of one entry-point input or output (or one member of a structure used
/// as one).
bool CheckEntryPointIOAttributes(EntryPointIOState& state,
                                 utils::VectorRef<const ast::Attribute*> attributes,
                                 const type::Type* ty,
                                 const Source& source,
                                 IOItemKind kind,
                                 bool is_struct_member,
                                 std::optional<uint32_t> location) {
    const Validator& v = state.validator;
    const bool is_input = kind == IOItemKind::kParameter;
    // The one @location or @builtin found so far. An item may have a single attribute of this
    // kind. The interpolate and invariant attributes are kept as well, because the rules that
    // combine them can be judged only after the whole list was read: the attributes may stand in
    // either order.
    const ast::Attribute* pipeline_io_attribute = nullptr;
    const ast::InterpolateAttribute* interpolate_attribute = nullptr;
    const ast::InvariantAttribute* invariant_attribute = nullptr;

    // Reads `pipeline_io_attribute` for the note, so it may be called only once that pointer is
    // set. Both callers test it first.
    auto multiple_io_attributes = [&](const ast::Attribute* attr) {
        v.AddError("multiple entry point IO attributes", attr->source);
        v.AddNote(std::string("previously consumed ") +
                      (IsExactly<ast::LocationAttribute>(pipeline_io_attribute) ? "@location"
                                                                                : "@builtin"),
                  pipeline_io_attribute->source);
    };
    auto not_for_compute = [&](const ast::Attribute* attr) {
        v.AddError("@" + attr->Name() + " is not valid for compute shader " +
                       (is_input ? "inputs" : "output"),
                   attr->source);
    };

    for (const ast::Attribute* attr : attributes) {
        if (auto* builtin_attr = AsExactly<ast::BuiltinAttribute>(attr)) {
            builtin::BuiltinValue value = BuiltinValueOf(state.sem, builtin_attr);
            if (pipeline_io_attribute != nullptr) {
                multiple_io_attributes(attr);
                return false;
            }
            // The set is shared by the parameters of the entry point and by the members of their
            // structures. A builtin used as a plain parameter and again inside a structure
            // parameter is therefore found here. The error points at the function, as the two uses
            // may be in different declarations.
            if (state.builtins.Contains(value)) {
                v.AddError("@builtin(" + StreamText(value) +
                               ") appears multiple times as pipeline " +
                               (is_input ? "input" : "output"),
                           state.function->source);
                return false;
            }
            // The type, stage and direction are checked before the value is recorded, so
            // `state.builtins` holds only values that passed. EntryPoint() later asks this set
            // whether a vertex shader returns the position.
            if (!v.BuiltinAttribute(builtin_attr, ty, state.stage, is_input)) {
                return false;
            }
            state.builtins.Add(value);
            pipeline_io_attribute = attr;
        } else if (auto* location_attr = AsExactly<ast::LocationAttribute>(attr)) {
            if (pipeline_io_attribute != nullptr) {
                multiple_io_attributes(attr);
                return false;
            }
            // The number comes from the caller, already resolved, and not from the attribute. An
            // attribute without such a number means that the semantic information is inconsistent,
            // hence an internal error instead of a user error.
            if (!location.has_value()) {
                VESK_INTERNAL_ERROR(Resolver, state.diagnostics) << "Location has no value";
                return false;
            }
            pipeline_io_attribute = attr;
            // LocationAttribute() also adds the number to `state.locations`, so a later parameter
            // or member with the same number in this direction is rejected.
            if (!v.LocationAttribute(location_attr, *location, ty, state.locations, state.stage,
                                     source, is_input)) {
                return false;
            }
        } else if (auto* interpolate = AsExactly<ast::InterpolateAttribute>(attr)) {
            // Tested before the interpolation arguments, so in a compute shader the stage is
            // reported and not a fault in the arguments.
            if (state.stage == ast::PipelineStage::kCompute) {
                not_for_compute(attr);
                return false;
            }
            interpolate_attribute = interpolate;
            if (!v.InterpolateAttribute(interpolate, ty)) {
                return false;
            }
        } else if (auto* invariant = AsExactly<ast::InvariantAttribute>(attr)) {
            if (state.stage == ast::PipelineStage::kCompute) {
                not_for_compute(attr);
                return false;
            }
            invariant_attribute = invariant;
        }
    }

    // Switches off only the checks below, which look at the item as a whole. The attributes
    // themselves were checked by the loop above, and their builtin values and locations are
    // already recorded.
    if (v.IsValidationDisabled(attributes, ast::ValidationKind::kEntryPointParameter)) {
        return true;
    }

    // One level of structure is supported: CheckEntryPointIO() expands the members of a structure
    // parameter or return type but does not descend further, so a structure among those members
    // has to be refused here.
    if (is_struct_member && ty->Is<type::Struct>()) {
        v.AddError("nested structures cannot be used for entry point IO", source);
        return false;
    }

    // A structure needs no @location or @builtin of its own, because its members are checked one
    // by one for theirs. Any other type must have one. The position is added to the message only
    // outside a structure, where "parameter" or "return type" describes the item.
    if (!ty->Is<type::Struct>() && pipeline_io_attribute == nullptr) {
        std::string msg = "missing entry point IO attribute";
        if (!is_struct_member) {
            msg += is_input ? " on parameter" : " on return type";
        }
        v.AddError(msg, source);
        return false;
    }

    const bool has_location = IsExactly<ast::LocationAttribute>(pipeline_io_attribute);
    // The presence of the attribute is enough here, since InterpolateAttribute() has already
    // refused a type other than flat for integers. For example, a vertex output `@location(0) id :
    // u32` without @interpolate(flat) fails, while the same declaration as a vertex input or a
    // fragment output passes.
    if (has_location && ty->IsIntegerScalarOrVector() && interpolate_attribute == nullptr) {
        if (kind == IOItemKind::kReturnValue && state.stage == ast::PipelineStage::kVertex) {
            v.AddError(
                "integral user-defined vertex outputs must have a flat interpolation attribute",
                source);
            return false;
        }
        if (kind == IOItemKind::kParameter && state.stage == ast::PipelineStage::kFragment) {
            v.AddError(
                "integral user-defined fragment inputs must have a flat interpolation attribute",
                source);
            return false;
        }
    }

    // Also covers an item with @builtin and one with no IO attribute, such as a structure
    // parameter: in both cases there is no @location to interpolate.
    if (interpolate_attribute != nullptr && !has_location) {
        v.AddError("interpolate attribute must only be used with @location",
                   interpolate_attribute->source);
        return false;
    }

    if (invariant_attribute != nullptr) {
        // Stays false for @location and for an item without an IO attribute, so @invariant is
        // refused there too.
        bool is_position = false;
        if (auto* builtin_attr = AsExactly<ast::BuiltinAttribute>(pipeline_io_attribute)) {
            is_position =
                BuiltinValueOf(state.sem, builtin_attr) == builtin::BuiltinValue::kPosition;
        }
        if (!is_position) {
            v.AddError("invariant attribute must only be applied to a position builtin",
                       invariant_attribute->source);
            return false;
        }
    }
    return true;
}

/// Checks one entry-point parameter or the return value, and each member when its type is a
/// structure.
bool CheckEntryPointIO(EntryPointIOState& state,
                       utils::VectorRef<const ast::Attribute*> attributes,
                       const type::Type* ty,
                       const Source& source,
                       IOItemKind kind,
                       std::optional<uint32_t> location) {
    // The structure as a whole goes through the same checks as a plain value before its members
    // do. This reports misplaced attributes on the parameter or return type itself.
    if (!CheckEntryPointIOAttributes(state, attributes, ty, source, kind,
                                     /* is_struct_member */ false, location)) {
        return false;
    }
    if (auto* str = AsExactly<sem::Struct>(ty)) {
        for (const type::StructMember* member : str->Members()) {
            // The declaration, with its attributes and source, is available only from the semantic
            // member class. A member of another class is passed over.
            auto* sem_member = member->As<sem::StructMember>();
            if (sem_member == nullptr) {
                continue;
            }
            const ast::StructMember* decl = sem_member->Declaration();
            // The members share `state` with the other items of the same direction, so builtins
            // and locations must be unique across the structures as well. The location is the
            // member's own and not the one passed in for the whole item.
            if (!CheckEntryPointIOAttributes(state, decl->attributes, member->Type(), decl->source,
                                             kind, /* is_struct_member */ true,
                                             member->Attributes().location)) {
                // The error itself points into the structure, which several entry points may use,
                // so the note tells which of them was being checked.
                state.validator.AddNote(
                    "while analyzing entry point '" + state.function->name->symbol.Name() + "'",
                    state.function->source);
                return false;
            }
        }
    }
    return true;
}

/// @returns true when `count` is the count of an array sized by an override expression
bool IsOverrideCount(const type::ArrayCount* count) {
    return IsExactly<sem::NamedOverrideArrayCount>(count) ||
           IsExactly<sem::UnnamedOverrideArrayCount>(count);
}

}  // namespace

// -- Attributes ---------------------------------------------------------------------------------

bool Validator::BuiltinAttribute(const ast::BuiltinAttribute* attr,
                                 const type::Type* storage_ty,
                                 ast::PipelineStage stage,
                                 bool is_input) const {
    // A variable's type may arrive as a reference. The comparisons below need the type behind it.
    const type::Type* ty = storage_ty->UnwrapRef();
    builtin::BuiltinValue value = BuiltinValueOf(sem_, attr);

    using Stage = ast::PipelineStage;
    // The switch only fills in these two results and the errors are raised after it. A wrong type
    // is therefore reported before a wrong stage when both apply.
    const char* expected = nullptr;  // the type the builtin needs, when `ty` is not it
    bool allowed = false;            // whether the builtin fits the stage and direction
    const bool vertex = stage == Stage::kVertex;
    const bool fragment = stage == Stage::kFragment;
    const bool compute = stage == Stage::kCompute;
    switch (value) {
        case builtin::BuiltinValue::kPosition: {
            auto* vec = ty->As<type::Vector>();
            // `vec` is null for a type that is not a vector. Its width is read only after
            // IsFloatVector() has held, so the order of the two conditions matters.
            if (!(ty->IsFloatVector() && vec->Width() == 4)) {
                expected = "vec4<f32>";
            }
            // The position leaves the vertex stage as an output and enters the fragment stage as
            // an input. The two other pairings of these stages are refused.
            allowed = (vertex && !is_input) || (fragment && is_input);
            break;
        }
        case builtin::BuiltinValue::kFragDepth:
            if (!IsExactly<type::F32>(ty)) {
                expected = "f32";
            }
            allowed = fragment && !is_input;
            break;
        case builtin::BuiltinValue::kFrontFacing:
            if (!IsExactly<type::Bool>(ty)) {
                expected = "bool";
            }
            allowed = fragment && is_input;
            break;
        case builtin::BuiltinValue::kSampleIndex:
            if (!IsExactly<type::U32>(ty)) {
                expected = "u32";
            }
            allowed = fragment && is_input;
            break;
        case builtin::BuiltinValue::kSampleMask:
            if (!IsExactly<type::U32>(ty)) {
                expected = "u32";
            }
            // The direction is not tested: a fragment shader may both read the sample mask and
            // write it.
            allowed = fragment;
            break;
        case builtin::BuiltinValue::kVertexIndex:
        case builtin::BuiltinValue::kInstanceIndex:
            if (!IsExactly<type::U32>(ty)) {
                expected = "u32";
            }
            allowed = vertex && is_input;
            break;
        case builtin::BuiltinValue::kLocalInvocationIndex:
            if (!IsExactly<type::U32>(ty)) {
                expected = "u32";
            }
            allowed = compute && is_input;
            break;
        case builtin::BuiltinValue::kGlobalInvocationId:
        case builtin::BuiltinValue::kLocalInvocationId:
        case builtin::BuiltinValue::kWorkgroupId:
        case builtin::BuiltinValue::kNumWorkgroups: {
            auto* vec = ty->As<type::Vector>();
            // As with the position, the vector test must come before the width is read through
            // `vec`.
            if (!(ty->IsUnsignedIntegerVector() && vec->Width() == 3)) {
                expected = "vec3<u32>";
            }
            allowed = compute && is_input;
            break;
        }
        default:
            // __point_size and undefined values are not checked.
            return true;
    }

    if (expected != nullptr) {
        AddError("store type of @builtin(" + StreamText(value) + ") must be '" + expected + "'",
                 attr->source);
        return false;
    }
    // Without a stage there is nothing to hold the direction against, so only the type was
    // checked. This lets Structure() use the method for a structure that is not tied to a stage.
    if (stage == Stage::kNone) {
        return true;
    }
    // For example, @builtin(vertex_index) on a fragment shader parameter has the right type u32,
    // but `allowed` is false because the stage is not vertex.
    if (!allowed) {
        AddError("@builtin(" + StreamText(value) + ") cannot be used in " +
                     (is_input ? "input of " : "output of ") + StreamText(stage) +
                     " pipeline stage",
                 attr->source);
        return false;
    }
    return true;
}

// Checks the attribute against the type it is applied to. That it stands next to a @location is
// checked by the callers, CheckEntryPointIOAttributes() and Structure(), as it depends on the
// other attributes.
bool Validator::InterpolateAttribute(const ast::InterpolateAttribute* attr,
                                     const type::Type* storage_ty) const {
    const type::Type* ty = storage_ty->UnwrapRef();
    auto* type_expr = sem_.Get<sem::Expression>(attr->type);
    // Fails without adding a message here, since there is no expression to describe.
    if (type_expr == nullptr) {
        return false;
    }
    // The argument is parsed as a general expression, so it may name something that is no
    // interpolation type. The error then says what was found and what was wanted.
    auto* interpolation = type_expr->As<sem::BuiltinEnumExpression<builtin::InterpolationType>>();
    if (interpolation == nullptr) {
        sem_.ReportWrongExpressionKind(type_expr, "interpolation type");
        return false;
    }
    const bool is_flat = interpolation->Value() == builtin::InterpolationType::kFlat;
    // Integers cannot be blended between vertices. `@interpolate(linear)` on a vec2<u32> fails
    // here, and `@interpolate(flat)` passes.
    if (ty->IsIntegerScalarOrVector() && !is_flat) {
        AddError("interpolation type must be 'flat' for integral user-defined IO types",
                 attr->source);
        return false;
    }
    // With flat there is no interpolation that a sampling position could affect, so
    // `@interpolate(flat, center)` is refused.
    if (attr->sampling != nullptr && is_flat) {
        AddError("flat interpolation attribute must not have a sampling parameter", attr->source);
        return false;
    }
    return true;
}

// Checks one @location and records its number in `locations`. The caller owns the set and decides
// its scope: EntryPoint() keeps one for each direction, Structure() one for each structure.
// `is_input` affects only the wording of the compute shader error.
bool Validator::LocationAttribute(const ast::LocationAttribute* loc_attr,
                                  uint32_t location,
                                  const type::Type* ty,
                                  utils::Hashset<uint32_t, 8>& locations,
                                  ast::PipelineStage stage,
                                  const Source& source,
                                  bool is_input) const {
    if (stage == ast::PipelineStage::kCompute) {
        AddError("@" + loc_attr->Name() + " is not valid for compute shader " +
                     (is_input ? "inputs" : "output"),
                 loc_attr->source);
        return false;
    }
    // Comes before the number is recorded, so a declaration of an unusable type does not take up a
    // location. Note that bool is not numeric and is refused, as are structures, arrays and
    // matrices.
    if (!ty->IsNumericScalarOrVector()) {
        AddError("cannot apply @location to declaration of type '" + sem_.TypeName(ty) + "'",
                 source);
        AddNote(
            "@location must only be applied to declarations of numeric scalar or numeric "
            "vector type",
            loc_attr->source);
        return false;
    }
    // Add() both tests and records: it reports false when the number is already in the set. Two
    // declarations with @location(1) in the same set fail at the second one.
    if (!locations.Add(location)) {
        AddError("@location(" + std::to_string(location) + ") appears multiple times",
                 loc_attr->source);
        return false;
    }
    return true;
}

// Finds a repeated attribute in one pass by using the attribute's class as the key, and stops at
// the first repetition. Diagnostic attributes are left out of this pass, because repeating them is
// allowed as long as their controls agree. They are compared with each other at the end.
bool Validator::DuplicateAttributesOfList(
    utils::VectorRef<const ast::Attribute*> attributes) const {
    // An attribute is checked against the first one of its class.
    detail::FirstOfKey<const utils::TypeInfo*, const Source*> seen(attributes.Length());
    size_t diagnostic_count = 0;
    for (const ast::Attribute* attr : attributes) {
        if (IsExactly<ast::DiagnosticAttribute>(attr)) {
            diagnostic_count++;
            continue;
        }
        // The result is null for the first attribute of a class and otherwise leads to the source
        // stored for that first one, which the note then points at.
        const Source* const* first = seen.Add(&attr->TypeInfo(), &attr->source);
        // Internal attributes share this exemption, so several of one class may stand on a
        // declaration.
        if (first != nullptr && !attr->Is<ast::InternalAttribute>()) {
            AddError("duplicate " + attr->Name() + " attribute", attr->source);
            AddNote("first attribute declared here", **first);
            return false;
        }
    }
    if (diagnostic_count < 2) {
        return true;  // one control cannot conflict
    }
    // A second pass is made only when at least two diagnostic attributes were counted. The vector
    // holds pointers into the attributes and is used only during this call.
    utils::Vector<const ast::DiagnosticControl*, 4> controls;
    for (const ast::Attribute* attr : attributes) {
        if (auto* diagnostic = AsExactly<ast::DiagnosticAttribute>(attr)) {
            controls.Push(&diagnostic->control);
        }
    }
    return ConflictingDiagnosticControls(controls, "attribute");
}

// -- Functions and entry points -----------------------------------------------------------------

bool Validator::Function(const sem::Function* func, ast::PipelineStage stage) const {
    // The checks run from the declaration inwards: attributes, parameter count, return type, end
    // of the body, and finally the entry-point rules. The first user error ends the method, while
    // the internal errors below are recorded and the method goes on.
    const ast::Function* decl = func->Declaration();

    for (const ast::Attribute* attr : decl->attributes) {
        if (attr == nullptr) {
            continue;
        }
        if (IsExactly<ast::WorkgroupAttribute>(attr)) {
            if (decl->PipelineStage() != ast::PipelineStage::kCompute) {
                AddError("@workgroup_size is only valid for compute stages", attr->source);
                return false;
            }
        } else if (IsExactly<ast::MustUseAttribute>(attr)) {
            // A function without a result leaves the caller nothing to use, so @must_use would
            // have no meaning on it.
            if (IsExactly<type::Void>(func->ReturnType())) {
                AddError("@must_use can only be applied to functions that return a value",
                         attr->source);
                return false;
            }
        }
    }

    // The limit itself is allowed: 255 parameters pass and 256 fail.
    if (decl->params.Length() > kMaxFunctionParameters) {
        AddError("function declares " + std::to_string(decl->params.Length()) +
                     " parameters, maximum is " + std::to_string(kMaxFunctionParameters),
                 decl->source);
        return false;
    }

    if (!IsExactly<type::Void>(func->ReturnType())) {
        if (!func->ReturnType()->IsConstructible()) {
            AddError("function return type must be a constructible type",
                     decl->return_type->source);
            return false;
        }
        if (decl->body != nullptr) {
            // Only the last statement decides whether the end of the body is reachable.
            const ast::Statement* last = decl->body->Last();
            // An empty body has no last statement, so its end is plainly reachable and a value is
            // missing.
            bool missing_return = last == nullptr;
            if (last != nullptr) {
                auto* sem_last = sem_.Get<sem::Statement>(last);
                // kNext means that control can run past the statement. A body that ends with `if
                // (c) { return 1; }` fails, because the condition may be false, while one that
                // ends with `return 1;` passes. A last statement without semantic information also
                // counts as a missing return.
                missing_return =
                    sem_last == nullptr || sem_last->Behaviors().Contains(sem::Behavior::kNext);
            }
            if (missing_return) {
                AddError("missing return at end of function", decl->source);
                return false;
            }
        } else if (IsValidationEnabled(decl->attributes, ast::ValidationKind::kFunctionHasNoBody)) {
            // A function that returns a value may lack a body only when this validation is
            // disabled by an attribute. Otherwise the tree is malformed, which is an internal
            // error and not a fault in the shader.
            VESK_INTERNAL_ERROR(Resolver, diagnostics_)
                << "Function " << decl->name->symbol.Name() << " has no body";
        }
    }

    // The declaration decides whether the function is an entry point. `stage` is the stage its
    // inputs and outputs are checked for.
    if (decl->PipelineStage() != ast::PipelineStage::kNone) {
        if (!EntryPoint(func, stage)) {
            return false;
        }
    }

    // Leaving a function by `return` is ordinary completion for its caller. By this point the
    // behaviors must therefore have been reduced to none or to kNext, and a leftover such as a
    // return or break points to a mistake in the analysis.
    if (func->Behaviors() != sem::Behaviors{} && func->Behaviors() != sem::Behavior::kNext) {
        VESK_INTERNAL_ERROR(Resolver, diagnostics_) << "function '" << decl->name->symbol.Name()
                                                    << "' behaviors are: " << func->Behaviors();
    }
    return true;
}

// Checks the inputs first, then the output, then what the stage demands, and last the resource
// bindings of the globals the function can reach. The later steps depend on the order: the vertex
// check reads what the output check has recorded.
bool Validator::EntryPoint(const sem::Function* func, ast::PipelineStage stage) const {
    const ast::Function* decl = func->Declaration();
    // The set of builtin values and the set of locations start empty for each entry point. One
    // state object serves the parameters and the return value, with the sets cleared in between.
    EntryPointIOState state{*this, diagnostics_, sem_, {}, decl, stage, {}};

    for (const sem::Parameter* param : func->Parameters()) {
        const ast::Parameter* param_decl = param->Declaration();
        if (!CheckEntryPointIO(state, param_decl->attributes, param->Type(), param_decl->source,
                               IOItemKind::kParameter, param->Location())) {
            return false;
        }
    }

    // Inputs and outputs may use the same builtin values and locations.
    state.builtins.Clear();
    // Without clearing, a shader that takes @location(0) and returns @location(0) would be refused
    // as using the location twice.
    state.locations.Clear();

    if (!IsExactly<type::Void>(func->ReturnType())) {
        if (!CheckEntryPointIO(state, decl->return_type_attributes, func->ReturnType(),
                               decl->source, IOItemKind::kReturnValue, func->ReturnLocation())) {
            return false;
        }
    }

    // The set was cleared after the parameters, so at this point it holds builtin values of the
    // return type only, including those of its structure members. A vertex shader that returns
    // nothing arrives here with an empty set and needs a global that stands in.
    if (decl->PipelineStage() == ast::PipelineStage::kVertex &&
        !state.builtins.Contains(builtin::BuiltinValue::kPosition)) {
        // A module-scope variable marked as the position may stand in for the return value.
        bool found = false;
        for (const sem::GlobalVariable* global : func->TransitivelyReferencedGlobals()) {
            for (const ast::Attribute* attr : global->Declaration()->attributes) {
                if (auto* builtin_attr = AsExactly<ast::BuiltinAttribute>(attr)) {
                    found = BuiltinValueOf(sem_, builtin_attr) == builtin::BuiltinValue::kPosition;
                    break;
                }
            }
            // The `break` above leaves only the loop over the attributes. This one ends the search
            // over the globals, so that a later global cannot set `found` back to false.
            if (found) {
                break;
            }
        }
        if (!found) {
            AddError("a vertex shader must include the 'position' builtin in its return type",
                     decl->source);
            return false;
        }
    }

    // The size may come from anywhere in the attribute list. Function() has already made sure that
    // the attribute does not appear on other stages, so the two checks together tie it to compute.
    if (decl->PipelineStage() == ast::PipelineStage::kCompute) {
        bool has_workgroup_size = false;
        for (const ast::Attribute* attr : decl->attributes) {
            if (attr != nullptr && attr->Is<ast::WorkgroupAttribute>()) {
                has_workgroup_size = true;
                break;
            }
        }
        if (!has_workgroup_size) {
            AddError("a compute shader must include 'workgroup_size' in its attributes",
                     decl->source);
            return false;
        }
    }

    // Covers the globals that this entry point reaches, directly or through calls. Two variables
    // may share a group and binding as long as no single entry point uses both, because the map is
    // new for each entry point.
    utils::Hashmap<sem::BindingPoint, const ast::Var*, 8> binding_points;
    for (const sem::GlobalVariable* global : func->TransitivelyReferencedGlobals()) {
        auto* var_decl = AsExactly<ast::Var>(global->Declaration());
        // Variables without a binding point, and globals that are no `var`, such as constants,
        // take up no resource slot.
        if (var_decl == nullptr || !global->BindingPoint().has_value()) {
            continue;
        }
        sem::BindingPoint bp = *global->BindingPoint();
        auto added = binding_points.Add(bp, var_decl);
        if (added) {
            continue;
        }
        // Add() did not replace the stored value, so this is the variable that claimed the binding
        // first. The error points at the later variable and the note at this one.
        const ast::Var* first = *added.value;
        if (IsValidationDisabled(decl->attributes, ast::ValidationKind::kBindingPointCollision) ||
            IsValidationDisabled(first->attributes, ast::ValidationKind::kBindingPointCollision)) {
            continue;
        }
        AddError("entry point '" + decl->name->symbol.Name() +
                     "' references multiple variables that use the same resource binding "
                     "@group(" +
                     std::to_string(bp.group) + "), @binding(" + std::to_string(bp.binding) + ")",
                 var_decl->source);
        AddNote("first resource binding usage declared here", first->source);
        return false;
    }
    return true;
}

// -- Constructors -------------------------------------------------------------------------------

bool Validator::StructureConstructor(const ast::CallExpression* ctor,
                                     const sem::Struct* struct_type) const {
    // Tested before the arguments are counted, so a structure that cannot be constructed is
    // refused even when it is called with none.
    if (!struct_type->IsConstructible()) {
        AddError("structure constructor has non-constructible type", ctor->source);
        return false;
    }
    // A call without arguments gives the zero value of the structure, so there is nothing to match
    // against the members.
    if (ctor->args.IsEmpty()) {
        return true;
    }
    const auto& members = struct_type->Members();
    // There is no partial construction: a structure with 3 members takes 0 or 3 arguments, and 2
    // give "too few inputs: expected 3, found 2".
    if (ctor->args.Length() != members.Length()) {
        const bool too_few = ctor->args.Length() < members.Length();
        AddError(std::string("structure constructor has too ") + (too_few ? "few" : "many") +
                     " inputs: expected " + std::to_string(members.Length()) + ", found " +
                     std::to_string(ctor->args.Length()),
                 ctor->source);
        return false;
    }
    for (const type::StructMember* member : members) {
        // The index is in range because the counts were found to be equal above.
        const ast::Expression* arg = ctor->args[member->Index()];
        const type::Type* value_ty = sem_.ValueTypeOf(arg);
        if (value_ty == nullptr) {
            return false;
        }
        const type::Type* arg_ty = value_ty->UnwrapRef();
        // The types are compared by address and no conversion is considered, unlike in
        // ArrayConstructor(). An argument has to have the member's type by the time it gets here.
        if (arg_ty != member->Type()) {
            AddError(
                "type in structure constructor does not match struct member type: "
                "expected '" +
                    sem_.TypeName(member->Type()) + "', found '" + sem_.TypeName(arg_ty) + "'",
                arg->source);
            return false;
        }
    }
    return true;
}

// Looks at the arguments first and at the array's size afterwards, so a wrong argument type is
// reported before an unsuitable array. No arguments give the zero value, for which the checks of
// the count and of the element type still apply.
bool Validator::ArrayConstructor(const ast::CallExpression* ctor,
                                 const type::Array* arr_type) const {
    const type::Type* el_ty = arr_type->ElemType();
    for (const ast::Expression* arg : ctor->args) {
        const type::Type* value_ty = sem_.ValueTypeOf(arg);
        if (value_ty == nullptr) {
            return false;
        }
        const type::Type* arg_ty = value_ty->UnwrapRef();
        // A negative rank means that there is no conversion from the argument's type to the
        // element type. Zero and above are accepted, so the types need not be identical.
        if (type::Type::ConversionRank(arg_ty, el_ty) < 0) {
            AddError("'" + sem_.TypeName(arg_ty) + "' cannot be used to construct an array of '" +
                         sem_.TypeName(el_ty) + "'",
                     arg->source);
            return false;
        }
    }

    const type::ArrayCount* count = arr_type->Count();
    // An array whose size is not known when the shader is created cannot be built from a list of
    // values. The runtime-sized and override-sized counts are sorted out here, which should leave
    // only a constant count for the comparison below.
    if (count->Is<type::RuntimeArrayCount>()) {
        AddError("cannot construct a runtime-sized array", ctor->source);
        return false;
    }
    if (IsOverrideCount(count)) {
        AddError("cannot construct an array that has an override-expression count", ctor->source);
        return false;
    }
    if (!el_ty->IsConstructible()) {
        AddError("array constructor has non-constructible element type", ctor->source);
        return false;
    }
    auto* constant_count = count->As<type::ConstantArrayCount>();
    if (constant_count == nullptr) {
        VESK_INTERNAL_ERROR(Resolver, diagnostics_) << "Invalid ArrayCount found";
        return false;
    }
    const size_t expected = constant_count->value;
    const size_t found = ctor->args.Length();
    // For array<i32, 3>, no arguments or 3 arguments pass. With 2 the error is "too few elements:
    // expected 3, found 2", and with 4 it says "too many".
    if (found == 0 || found == expected) {
        return true;
    }
    AddError(std::string("array constructor has too ") + (found < expected ? "few" : "many") +
                 " elements: expected " + std::to_string(expected) + ", found " +
                 std::to_string(found),
             ctor->source);
    return false;
}

// -- Composite types ----------------------------------------------------------------------------

bool Validator::Vector(const type::Type* el_ty, const Source& source) const {
    // Bool is a scalar and may be an element of a vector, while Matrix() below takes
    // floating-point scalars only.
    if (!el_ty->IsScalar()) {
        AddError("vector element type must be 'bool', 'f32', 'f16', 'i32' or 'u32'", source);
        return false;
    }
    return true;
}

// Sees only the element type. The numbers of columns and rows are not passed in and so are not
// checked here.
bool Validator::Matrix(const type::Type* el_ty, const Source& source) const {
    if (!el_ty->IsFloatScalar()) {
        AddError("matrix element type must be 'f32' or 'f16'", source);
        return false;
    }
    return true;
}

// Judges the element type and not the array's own count. The places that use an array, such as
// ArrayConstructor() and Structure(), judge the count.
bool Validator::Array(const type::Array* arr, const Source& el_source) const {
    const type::Type* el_ty = arr->ElemType();
    if (!IsPlain(el_ty)) {
        AddError(sem_.TypeName(el_ty) + " cannot be used as an element type of an array",
                 el_source);
        return false;
    }
    // An element must have a fixed size, as the position of element i follows from it. A structure
    // that ends in a runtime-sized array is refused here along with the runtime-sized array
    // itself.
    if (!IsFixedFootprint(el_ty)) {
        AddError("an array element type cannot contain a runtime-sized array", el_source);
        return false;
    }
    if (auto* el_arr = el_ty->UnwrapRef()->As<type::Array>()) {
        // With n as an override, array<array<i32, n>, 4> fails because its element has an override
        // count. array<i32, n> passes this method, since its element is i32.
        if (IsOverrideCount(el_arr->Count())) {
            AddError(
                "array with an 'override' element count can only be used as the store type "
                "of a 'var<workgroup>'",
                el_source);
            return false;
        }
    }
    return true;
}

// The stride is the distance in bytes between the starts of two neighbouring elements. It must
// leave room for a whole element, and it must keep every element aligned.
bool Validator::ArrayStrideAttribute(const ast::StrideAttribute* attr,
                                     uint32_t el_size,
                                     uint32_t el_align) const {
    const uint32_t stride = attr->stride;
    // A zero alignment cannot come from a named type; treat it as a failed check rather than
    // dividing by it.
    const bool is_valid =
        el_align != 0 && stride >= el_size && stride >= el_align && stride % el_align == 0;
    // For an element of size 12 and alignment 16, a stride of 16 passes. 12 fails because it is
    // below the alignment, and 24 fails because 24 % 16 is 8.
    if (!is_valid) {
        AddError(
            "arrays decorated with the stride attribute must have a stride that is at least "
            "the size of the element type, and be a multiple of the element type's "
            "alignment value",
            attr->source);
        return false;
    }
    return true;
}

// Accepts an alias whatever it names. No rule is applied to aliases at this point.
bool Validator::Alias(const ast::Alias*) const {
    return true;
}

// Checks each member's type and then its attributes. The set of locations lives across the
// members, so a number may appear once in the structure, while the attribute findings start afresh
// with each member.
bool Validator::Structure(const sem::Struct* str, ast::PipelineStage stage) const {
    if (str->Members().IsEmpty()) {
        AddError("structures must have at least one member", str->Declaration()->source);
        return false;
    }

    // Made at the first @location: most structures have none, and the set is costly to make.
    std::optional<utils::Hashset<uint32_t, 8>> locations;
    // At least 1, because an empty structure was refused above. `member_count - 1` below therefore
    // cannot wrap around.
    const size_t member_count = str->Members().Length();
    for (const type::StructMember* type_member : str->Members()) {
        auto* member = type_member->As<sem::StructMember>();
        if (member == nullptr) {
            continue;
        }
        const ast::StructMember* decl = member->Declaration();
        const type::Type* ty = member->Type();

        if (auto* arr = AsExactly<type::Array>(ty)) {
            // The size of a runtime array is not known here, so a member after it would have no
            // fixed offset. In a structure with 3 members only the one with index 2 may be such an
            // array.
            if (arr->Count()->Is<type::RuntimeArrayCount>() &&
                member->Index() != member_count - 1) {
                AddError("runtime arrays may only appear as the last member of a struct",
                         decl->source);
                return false;
            }
            if (IsOverrideCount(arr->Count())) {
                AddError(
                    "array with an 'override' element count can only be used as the store "
                    "type of a 'var<workgroup>'",
                    decl->type->source);
                return false;
            }
        } else if (!IsFixedFootprint(ty)) {
            // Arrays were handled by the branch above, so a direct runtime array in last place
            // does not get here. What remains is mainly a member structure that itself ends in a
            // runtime array.
            AddError(
                "a struct that contains a runtime array cannot be nested inside another struct",
                decl->source);
            return false;
        }

        // The invariant and interpolate attributes are only noted during the loop. Their partner,
        // @builtin(position) or @location, may come later in the list, so the pairs are checked
        // after it.
        const ast::InvariantAttribute* invariant_attribute = nullptr;
        const ast::InterpolateAttribute* interpolate_attribute = nullptr;
        bool has_location = false;
        bool has_position = false;
        for (const ast::Attribute* attr : decl->attributes) {
            if (attr == nullptr) {
                continue;
            }
            if (auto* invariant = AsExactly<ast::InvariantAttribute>(attr)) {
                invariant_attribute = invariant;
            } else if (auto* location = AsExactly<ast::LocationAttribute>(attr)) {
                VESK_ASSERT(Resolver, member->Attributes().location.has_value());
                // Tested in addition to the assertion, so the value is not read below if execution
                // continues after a failed assertion.
                if (!member->Attributes().location.has_value()) {
                    return false;
                }
                if (!locations) {
                    locations.emplace();
                }
                // The set passed here belongs to this structure alone. When the structure is used
                // by an entry point, CheckEntryPointIO() checks the same locations again with the
                // set of that entry point, which finds collisions with other parameters.
                if (!LocationAttribute(location, *member->Attributes().location, ty, *locations,
                                       stage, decl->source, /* is_input */ false)) {
                    return false;
                }
                has_location = true;
            } else if (auto* builtin_attr = AsExactly<ast::BuiltinAttribute>(attr)) {
                // The direction counts only when a stage is given. With kNone, BuiltinAttribute()
                // stops after the type check.
                if (!BuiltinAttribute(builtin_attr, ty, stage, /* is_input */ false)) {
                    return false;
                }
                if (BuiltinValueOf(sem_, builtin_attr) == builtin::BuiltinValue::kPosition) {
                    has_position = true;
                }
            } else if (auto* interpolate = AsExactly<ast::InterpolateAttribute>(attr)) {
                if (!InterpolateAttribute(interpolate, ty)) {
                    return false;
                }
                interpolate_attribute = interpolate;
            } else if (IsExactly<ast::StructMemberSizeAttribute>(attr)) {
                // @size fixes the space a member takes up, which can be compared with the member's
                // own size only if that size is known when the shader is created.
                if (!ty->HasCreationFixedFootprint()) {
                    AddError(
                        "@size can only be applied to members where the member's type size "
                        "can be fully determined at shader creation time",
                        attr->source);
                    return false;
                }
            }
        }

        if (invariant_attribute != nullptr && !has_position) {
            AddError("invariant attribute must only be applied to a position builtin",
                     invariant_attribute->source);
            return false;
        }
        if (interpolate_attribute != nullptr && !has_location) {
            AddError("interpolate attribute must only be used with @location",
                     interpolate_attribute->source);
            return false;
        }
    }
    return true;
}

// -- Module -------------------------------------------------------------------------------------

bool Validator::PipelineStages(utils::VectorRef<sem::Function*> entry_points) const {
    // Checks the features that `func`, reached from `entry_point`, uses directly.
    auto check = [&](const sem::Function* func, const sem::Function* entry_point) {
        // The stage is that of the entry point and not of `func`: a helper function has no stage
        // of its own and takes on that of whoever reaches it.
        const ast::PipelineStage stage = entry_point->Declaration()->PipelineStage();
        // Named only for an error: most functions pass every check.
        auto stage_name = [stage] { return StreamText(stage); };

        if (stage != ast::PipelineStage::kCompute) {
            // Only direct uses are looked at, because the loop below calls this check for each
            // function the entry point reaches. An error is thus raised for the function that
            // contains the use, which is also where the chain of notes has to start.
            for (const sem::GlobalVariable* global : func->DirectlyReferencedGlobals()) {
                if (global->AddressSpace() != builtin::AddressSpace::kWorkgroup) {
                    continue;
                }
                // A variable that the function names directly has a user in it; should the
                // bookkeeping lack one, the declaration stands in so the error is never lost.
                const Source* source = &global->Declaration()->source;
                for (const sem::VariableUser* user : global->Users()) {
                    // A global may be used by many functions, and only a use inside `func`
                    // explains this error. A user without a statement lies outside a function body
                    // and is passed over.
                    if (user->Stmt() != nullptr && user->Stmt()->Function() == func) {
                        source = &user->Declaration()->source;
                        break;
                    }
                }
                AddError("workgroup memory cannot be used by " + stage_name() + " pipeline stage",
                         *source);
                AddNote("variable is declared here", global->Declaration()->source);
                AddCallChainNotes(*this, diagnostics_, func, entry_point);
                return false;
            }
        }

        for (const sem::Builtin* builtin : func->DirectlyCalledBuiltins()) {
            if (builtin->SupportedStages().Contains(stage)) {
                continue;
            }
            // The function's own declaration is the fallback. The loop replaces it with the first
            // call in `func` that targets this builtin, which is the more useful place to show.
            const Source* source = &func->Declaration()->source;
            for (const sem::Call* call : func->DirectCalls()) {
                if (call->Target() == builtin) {
                    source = &call->Declaration()->source;
                    break;
                }
            }
            AddError("built-in cannot be used by " + stage_name() + " pipeline stage", *source);
            AddCallChainNotes(*this, diagnostics_, func, entry_point);
            return false;
        }

        // Discard drops a fragment, so it has no meaning in the other stages. The statement kept
        // by the function supplies the source of the error.
        if (stage != ast::PipelineStage::kFragment && func->DiscardStatement() != nullptr) {
            AddError("discard statement cannot be used in " + stage_name() + " pipeline stage",
                     func->DiscardStatement()->Declaration()->source);
            AddCallChainNotes(*this, diagnostics_, func, entry_point);
            return false;
        }
        return true;
    };

    for (const sem::Function* entry_point : entry_points) {
        // Passing the entry point for both arguments checks its own body. AddCallChainNotes() then
        // adds nothing, as the two functions are the same.
        if (!check(entry_point, entry_point)) {
            return false;
        }
        // A helper reached from two entry points is checked once for each of them, because a use
        // that is fine in a compute shader may be wrong in a fragment shader. The first error ends
        // the whole check.
        for (const sem::Function* func : entry_point->TransitivelyCalledFunctions()) {
            if (!check(func, entry_point)) {
                return false;
            }
        }
    }
    return true;
}

// An entry point may reach at most one push-constant variable, counting the functions it calls.
// The variable met first is remembered, and meeting a different one is an error.
bool Validator::PushConstants(utils::VectorRef<sem::Function*> entry_points) const {
    for (const sem::Function* entry_point : entry_points) {
        // The push-constant variable met first, and the function where it was met.
        const sem::GlobalVariable* recorded = nullptr;
        // Both variables are declared inside the loop, so they start empty for each entry point.
        // Two entry points may therefore use different push-constant variables.
        const sem::Function* recorded_func = nullptr;

        // Builds the same notes as AddCallChainNotes(), with the entry point fixed to the one
        // being checked. It adds nothing when the use is in the entry point itself.
        auto add_chain = [&](const sem::Function* func) {
            if (func == entry_point) {
                return;
            }
            TraverseCallChain(diagnostics_, entry_point, func, [&](const sem::Function* f) {
                AddNote("called by function '" + NameOf(f) + "'", f->Declaration()->source);
            });
            AddNote("called by entry point '" + NameOf(entry_point) + "'",
                    entry_point->Declaration()->source);
        };

        auto check = [&](const sem::Function* func) {
            for (const sem::GlobalVariable* var : func->DirectlyReferencedGlobals()) {
                // Meeting the recorded variable again, in this function or in another one, is not
                // a second variable and does not count.
                if (var->AddressSpace() != builtin::AddressSpace::kPushConstant ||
                    var == recorded) {
                    continue;
                }
                if (recorded == nullptr) {
                    recorded = var;
                    recorded_func = func;
                    continue;
                }
                AddError("entry point '" + NameOf(entry_point) +
                             "' uses two different 'push_constant' variables.",
                         entry_point->Declaration()->source);
                AddNote("first 'push_constant' variable declaration is here",
                        var->Declaration()->source);
                add_chain(func);
                AddNote("second 'push_constant' variable declaration is here",
                        recorded->Declaration()->source);
                add_chain(recorded_func);
                return false;
            }
            return true;
        };

        // The entry point's own body comes first, followed by the functions it reaches. `recorded`
        // is carried across these calls, so one variable used in the entry point and another used
        // in a helper are seen as a conflict.
        if (!check(entry_point)) {
            return false;
        }
        for (const sem::Function* func : entry_point->TransitivelyCalledFunctions()) {
            if (!check(func)) {
                return false;
            }
        }
    }
    return true;
}

// -- Helpers ------------------------------------------------------------------------------------

std::string Validator::VectorPretty(uint32_t width, const type::Type* el_ty) const {
    // The vector type is a local made only for its name and is not registered with the type
    // manager. A width of 3 with f32 gives "vec3<f32>". It must not be kept or compared by address
    // with other types.
    type::Vector vec(el_ty, width);
    return vec.FriendlyName();
}

}  // namespace vesk::resolver
