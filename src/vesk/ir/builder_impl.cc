// Copyright 2026 The vesk Authors

#include "vesk/ir/builder_impl.h"

#include <optional>
#include <string>
#include <utility>

#include "vesk/ast/alias.h"
#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/binary_expression.h"
#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/break_if_statement.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/builtin_attribute.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/compound_assignment_statement.h"
#include "vesk/ast/const.h"
#include "vesk/ast/const_assert.h"
#include "vesk/ast/continue_statement.h"
#include "vesk/ast/discard_statement.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/id_attribute.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/invariant_attribute.h"
#include "vesk/ast/let.h"
#include "vesk/ast/literal_expression.h"
#include "vesk/ast/location_attribute.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/override.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member_align_attribute.h"
#include "vesk/ast/struct_member_size_attribute.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/ast/while_statement.h"
#include "vesk/builtin/builtin_value.h"
#include "vesk/program.h"
#include "vesk/sem/array_count.h"
#include "vesk/sem/block_statement.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/builtin_enum_expression.h"
#include "vesk/sem/call.h"
#include "vesk/sem/function.h"
#include "vesk/sem/info.h"
#include "vesk/sem/module.h"
#include "vesk/sem/switch_statement.h"
#include "vesk/sem/value_constructor.h"
#include "vesk/sem/value_conversion.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/array.h"
#include "vesk/type/bool.h"
#include "vesk/type/pointer.h"
#include "vesk/type/reference.h"
#include "vesk/type/struct.h"
#include "vesk/utils/ice.h"

namespace vesk::ir {

// Converts a resolved program into an IR module. Build walks the module-scope declarations in
// dependency order and sends variables to EmitVariable and functions to EmitFunction, which create
// objects through builder and clone symbols and types into its module. Emission state is shared:
// current_flow_block is the block being filled, flow_stack holds the enclosing control nodes, and
// value_scopes maps names to values. BranchTo closes the current block and clears it, so a new one
// must be set before more is appended. Errors collect in diagnostics, and Build hands out the
// module only when there are none.
std::optional<Binary::Kind> BinaryKindOf(ast::BinaryOp op) {
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when an operator is added.
    switch (op) {
        case ast::BinaryOp::kAnd:
            return Binary::Kind::kAnd;
        case ast::BinaryOp::kOr:
            return Binary::Kind::kOr;
        case ast::BinaryOp::kXor:
            return Binary::Kind::kXor;
        case ast::BinaryOp::kEqual:
            return Binary::Kind::kEqual;
        case ast::BinaryOp::kNotEqual:
            return Binary::Kind::kNotEqual;
        case ast::BinaryOp::kLessThan:
            return Binary::Kind::kLessThan;
        case ast::BinaryOp::kGreaterThan:
            return Binary::Kind::kGreaterThan;
        case ast::BinaryOp::kLessThanEqual:
            return Binary::Kind::kLessThanEqual;
        case ast::BinaryOp::kGreaterThanEqual:
            return Binary::Kind::kGreaterThanEqual;
        case ast::BinaryOp::kShiftLeft:
            return Binary::Kind::kShiftLeft;
        case ast::BinaryOp::kShiftRight:
            return Binary::Kind::kShiftRight;
        case ast::BinaryOp::kAdd:
            return Binary::Kind::kAdd;
        case ast::BinaryOp::kSubtract:
            return Binary::Kind::kSubtract;
        case ast::BinaryOp::kMultiply:
            return Binary::Kind::kMultiply;
        case ast::BinaryOp::kDivide:
            return Binary::Kind::kDivide;
        case ast::BinaryOp::kModulo:
            return Binary::Kind::kModulo;
        // The logical operators evaluate their right operand only when the left one does not
        // settle the result, which takes control flow and not a single binary instruction. The
        // empty result tells the caller that no kind fits.
        case ast::BinaryOp::kNone:
        case ast::BinaryOp::kLogicalAnd:
        case ast::BinaryOp::kLogicalOr:
            break;
    }
    return std::nullopt;
}

namespace {

/// @returns true when `block` has an outgoing branch
bool IsBranched(const Block* block) {
    // A null target is what marks a block as open, so this test decides whether a block may still
    // be closed by a branch.
    return block->branch.target != nullptr;
}

/// @returns the first array sized by an override-expression found in `ty`, through pointers,
/// references, array elements and structure members, or null when there is none
const type::Array* FindOverrideSizedArray(const type::Type* ty) {
    // Structures may share member types, so each type is looked at once.
    utils::Vector<const type::Type*, 8> pending{ty};
    utils::Hashset<const type::Type*, 8> seen;
    while (!pending.IsEmpty()) {
        const type::Type* t = pending.Pop();
        if (!seen.Add(t)) {
            // Already examined, and it held no such array itself; its nested types have been
            // queued.
            continue;
        }
        if (auto* ptr = t->As<type::Pointer>()) {
            pending.Push(ptr->StoreType());
        } else if (auto* ref = t->As<type::Reference>()) {
            pending.Push(ref->StoreType());
        } else if (auto* array = t->As<type::Array>()) {
            // The count is tested before the element type is queued, so an outer array is reported
            // ahead of an inner one. For an array of 4 elements that are arrays sized by an
            // override, the outer count passes, the element type is queued, and the next round
            // returns the inner array.
            if (array->Count()
                    ->IsAnyOf<sem::NamedOverrideArrayCount, sem::UnnamedOverrideArrayCount>()) {
                return array;
            }
            pending.Push(array->ElemType());
        } else if (auto* str = t->As<type::Struct>()) {
            // Members are pushed in order and popped from the back, so the last member is examined
            // first. This only affects which array is named when several qualify.
            for (auto* member : str->Members()) {
                pending.Push(member->Type());
            }
        }
    }
    return nullptr;
}

}  // namespace

// The clone context reads symbols from the program and writes into the module owned by builder. It
// holds addresses on both sides, so the program must outlive this object, and cloning has to
// happen before Build moves the module out.
BuilderImpl::BuilderImpl(const Program* program) : program(program) {
    program->AssertNotMoved();
    clone_context.type_ctx.src.st = &program->Symbols();
    clone_context.type_ctx.dst.st = &builder.ir_module.symbols;
    clone_context.type_ctx.dst.ty = &builder.ir_module.types;
    clone_context.dst = &builder.ir_module.constant_values;
}

BuilderImpl::~BuilderImpl() = default;

// Recording an error does not stop the conversion. The caller decides whether to return, and Build
// turns a non-empty list into a failure at the end.
void BuilderImpl::AddError(const Source& source, std::string_view message) {
    diagnostics.AddError(diag::System::IR, message, source);
}

void BuilderImpl::BranchTo(FlowNode* node, utils::VectorRef<Value*> args) {
    VESK_ASSERT(IR, current_flow_block);
    VESK_ASSERT(IR, !IsBranched(current_flow_block));
    builder.Branch(current_flow_block, node, args);
    // Clearing the block makes "no current block" mean that control cannot fall through to here.
    // Without it, later instructions would be appended behind the branch.
    current_flow_block = nullptr;
}

// Used where control may fall off the end of a construct. After a return, for example, there is no
// current block left and the call does nothing, so the earlier branch is not overwritten.
void BuilderImpl::BranchToIfNeeded(FlowNode* node) {
    if (!current_flow_block || IsBranched(current_flow_block)) {
        return;
    }
    BranchTo(node);
}

// Searches from the innermost node outwards. With a stack of function, loop, switch, the result is
// the switch when exclude_switch is false and the loop when it is true. That is the difference
// between leaving the nearest construct and continuing the nearest loop. Ifs and the function are
// passed over, and null means that no suitable node encloses the current point.
FlowNode* BuilderImpl::FindEnclosingControl(bool exclude_switch) {
    for (size_t i = flow_stack.Length(); i > 0; i--) {
        // The index is unsigned, so the loop counts from Length() down to 1 and subtracts here; an
        // empty stack never enters it.
        FlowNode* node = flow_stack[i - 1];
        if (node->Is<Loop>()) {
            return node;
        }
        if (!exclude_switch && node->Is<Switch>()) {
            return node;
        }
    }
    return nullptr;
}

// Tells whether a function reaches `node`. Successful answers are remembered in `connected`, which
// is sound as long as inbound branches are only added. Negative answers are not stored, because a
// branch added later may connect the node.
bool BuilderImpl::IsConnected(const FlowNode* node) {
    // Depth-first over the inbound branches, first entries first. `path` holds the nodes from the
    // queried node to the one being expanded, with the index of the next inbound entry to try.
    struct Frame {
        const FlowNode* node;
        // Advanced before the inbound node is entered, so each entry is tried once when the search
        // comes back to this frame.
        size_t next;
    };
    utils::Vector<Frame, 16> path;
    utils::Hashset<const FlowNode*, 16> visited;
    auto found = [&] {
        // Every node on the path reaches the function through the rest of the path.
        for (auto& frame : path) {
            // Say a merge block M has inbound block B, whose inbound node is the function. The
            // path is M, B when the function is met, and both are recorded, so a later query for
            // either one ends at once.
            connected.Add(frame.node);
        }
        return true;
    };
    auto enter = [&](const FlowNode* n) -> bool {
        // A function ends the search, and so does a node proved connected earlier, since its own
        // route to a function is already known.
        if (n->Is<Function>() || connected.Contains(n)) {
            return true;
        }
        // A node seen before is not pushed again. This keeps the search finite on loops, where the
        // continuing block can lead back to the start block.
        if (visited.Add(n)) {
            path.Push(Frame{n, 0});
        }
        return false;
    };
    if (enter(node)) {
        return true;
    }
    while (!path.IsEmpty()) {
        Frame& top = path.Back();
        if (top.next >= top.node->inbound_branches.Length()) {
            // All inbound entries of this node are used up without success, so the search resumes
            // at the node that led here. The node stays in `visited` for the rest of this query.
            path.Pop();
            continue;
        }
        // `top` must not be used after the call to enter below, which may push to the path and
        // move its storage.
        const FlowNode* in = top.node->inbound_branches[top.next++];
        if (enter(in)) {
            return found();
        }
    }
    return false;
}

// A symbol belongs to the table that made it, so only its text is carried over and registered in
// the module's table.
Symbol BuilderImpl::CloneSymbol(Symbol sym) {
    return builder.ir_module.symbols.Register(sym.Name());
}

// Null input is a success that carries null, which is different from Failure. Failure is returned
// only after an error has been reported, so callers can return without adding another.
utils::Result<const type::Type*> BuilderImpl::CloneType(const type::Type* ty,
                                                        const Source& source) {
    if (!ty) {
        return static_cast<const type::Type*>(nullptr);
    }
    // Checked before cloning, because the element count of such an array is not yet a number. The
    // message names the offending array, not the outer type it was found in.
    if (const type::Array* array = FindOverrideSizedArray(ty)) {
        AddError(source, "the type '" + array->FriendlyName() +
                             "' has an override-expression element count. The "
                             "SubstituteOverrides transform must be run before converting to IR");
        return utils::Failure;
    }
    return ty->Clone(clone_context.type_ctx);
}

const constant::Value* BuilderImpl::CloneConstant(const constant::Value* value) {
    return value ? value->Clone(clone_context) : nullptr;
}

// An expression without a semantic value gives a successful null, so callers must be ready for a
// null type as well as for Failure.
utils::Result<const type::Type*> BuilderImpl::SemTypeOf(const ast::Expression* expr) {
    auto* sem = program->Sem().Get<sem::ValueExpression>(expr);
    if (!sem) {
        return static_cast<const type::Type*>(nullptr);
    }
    return CloneType(sem->Type(), expr->source);
}

// Does not ask whether the block is already branched. Build relies on this: the root block is
// closed from the moment it is made and still receives the module-scope variables.
void BuilderImpl::Append(const Instruction* inst) {
    VESK_ASSERT(IR, current_flow_block);
    if (current_flow_block) {
        current_flow_block->instructions.Push(inst);
    }
}

// Runs through all declarations even after an error, so one call can report several problems. On
// success the module is moved out, which makes this a one-time operation.
utils::Result<Module> BuilderImpl::Build() {
    auto* sem_module = program->Sem().Module();
    if (!sem_module) {
        VESK_INTERNAL_ERROR(IR, diagnostics) << "program has no semantic module";
        return utils::Failure;
    }
    for (const ast::Node* decl : sem_module->DependencyOrderedDeclarations()) {
        // These declarations yield no code of their own, and a type reaches the module when
        // something that uses it is cloned.
        if (IsExactly<ast::Struct>(decl) || IsExactly<ast::Alias>(decl) ||
            IsExactly<ast::ConstAssert>(decl)) {
            continue;
        }
        if (auto* var = decl->As<ast::Variable>()) {
            // Matches every kind of variable, so a program whose only declaration is a
            // module-scope const still gets a root block, which stays empty.
            Block* root = builder.CreateRootBlockIfNeeded();
            Block* saved = current_flow_block;
            current_flow_block = root;
            EmitVariable(var);
            // Restored so that the root block is not left as the current block when a function
            // follows.
            current_flow_block = saved;
            continue;
        }
        if (auto* func = AsExactly<ast::Function>(decl)) {
            EmitFunction(func);
            continue;
        }
        AddError(decl->source, std::string("unknown type: ") + decl->TypeInfo().name);
    }
    if (!diagnostics.IsEmpty()) {
        return utils::Failure;
    }
    return std::move(builder.ir_module);
}

void BuilderImpl::EmitFunction(const ast::Function* ast_func) {
    VESK_ASSERT(IR, flow_stack.IsEmpty());

    Function* ir_func = builder.CreateFunction();
    ir_func->name = CloneSymbol(ast_func->name->symbol);
    ir_func->parameter_count = ast_func->params.Length();
    current_function = ir_func;
    // Listed before the body is emitted, so the order of functions in the module follows the order
    // of the declarations.
    builder.ir_module.functions.Push(ir_func);

    auto* sem_func = AsExactly<sem::Function>(program->Sem().Get(ast_func));

    if (ast_func->PipelineStage() != ast::PipelineStage::kNone) {
        builder.ir_module.entry_points.Push(ir_func);
        switch (ast_func->PipelineStage()) {
            case ast::PipelineStage::kVertex:
                ir_func->pipeline_stage = Function::PipelineStage::kVertex;
                break;
            case ast::PipelineStage::kFragment:
                ir_func->pipeline_stage = Function::PipelineStage::kFragment;
                break;
            case ast::PipelineStage::kCompute: {
                ir_func->pipeline_stage = Function::PipelineStage::kCompute;
                // An override dimension leaves the semantic size without values; such a program
                // already fails on its override declaration, so the size stays empty.
                if (sem_func && sem_func->WorkgroupSize()[0].has_value()) {
                    auto& wg = sem_func->WorkgroupSize();
                    ir_func->workgroup_size = std::array<uint32_t, 3>{
                        wg[0].value(), wg[1].value_or(1u), wg[2].value_or(1u)};
                }
                break;
            }
            default:
                VESK_INTERNAL_ERROR(IR, diagnostics) << "Invalid pipeline stage";
                return;
        }

        // Reached only for functions with a pipeline stage; return attributes are not recorded for
        // other functions.
        for (auto* attr : ast_func->return_type_attributes) {
            if (attr->Is<ast::LocationAttribute>()) {
                ir_func->return_attributes.Push(Function::ReturnAttribute::kLocation);
            } else if (attr->Is<ast::InvariantAttribute>()) {
                ir_func->return_attributes.Push(Function::ReturnAttribute::kInvariant);
            } else if (attr->Is<ast::BuiltinAttribute>()) {
                auto* b =
                    program->Sem().Get<sem::BuiltinEnumExpression<builtin::BuiltinValue>>(attr);
                if (!b) {
                    VESK_INTERNAL_ERROR(IR, diagnostics) << "Builtin attribute sem invalid";
                    continue;
                }
                switch (b->Value()) {
                    case builtin::BuiltinValue::kFragDepth:
                        ir_func->return_attributes.Push(Function::ReturnAttribute::kFragDepth);
                        break;
                    case builtin::BuiltinValue::kSampleMask:
                        ir_func->return_attributes.Push(Function::ReturnAttribute::kSampleMask);
                        break;
                    case builtin::BuiltinValue::kPosition:
                        ir_func->return_attributes.Push(Function::ReturnAttribute::kPosition);
                        break;
                    default:
                        VESK_INTERNAL_ERROR(IR, diagnostics)
                            << "Unknown builtin value in return attributes " << b->Value();
                        break;
                }
            }
        }
    }

    if (sem_func) {
        auto return_type = CloneType(sem_func->ReturnType(), ast_func->source);
        // On failure the return type stays unset. The error is already in diagnostics, so Build
        // will not hand out this function.
        if (return_type) {
            ir_func->return_type = return_type.Get();
        }
        ir_func->return_location = sem_func->ReturnLocation();
    }

    // The function sits at the bottom of the stack while its body is emitted. Pushes and pops in
    // between must balance, which the assertion after the pop checks.
    flow_stack.Push(ir_func);
    current_flow_block = ir_func->start_target;
    EmitBlock(ast_func->body);
    // Closes a body that ends without a return. Where every path has already branched, there is no
    // open block and nothing is added.
    BranchToIfNeeded(current_function->end_target);
    flow_stack.Pop();
    VESK_ASSERT(IR, flow_stack.IsEmpty());

    current_flow_block = nullptr;
    current_function = nullptr;
}

// Handles both module-scope and local declarations: the instructions go to whatever block is
// current. Only a var creates an instruction of its own.
void BuilderImpl::EmitVariable(const ast::Variable* var) {
    auto* sem_var = program->Sem().Get(var);
    if (auto* v = AsExactly<ast::Var>(var)) {
        if (!sem_var) {
            AddError(v->source, "failed to get semantic information for variable");
            return;
        }
        auto type = CloneType(sem_var->Type(), v->source);
        if (!type) {
            return;
        }
        Var* ir_var = builder.CreateVar(type.Get(), sem_var->AddressSpace(), sem_var->Access());
        Append(ir_var);
        if (v->initializer) {
            auto init = EmitExpression(v->initializer);
            if (!init) {
                return;
            }
            ir_var->initializer = init.Get();
        }
        // The name is bound after the initializer has been emitted, so an initializer that
        // mentions the same name, as in a shadowing declaration, still finds the outer variable.
        value_scopes.Set(v->name->symbol, ir_var);
        builder.ir_module.SetName(ir_var, v->name->symbol.Name());
        return;
    }
    if (auto* let = AsExactly<ast::Let>(var)) {
        auto init = EmitExpression(let->initializer);
        if (!init) {
            return;
        }
        // No storage is made for a let: the name stands for the initializer's value itself, and
        // later uses refer directly to that value.
        value_scopes.Set(let->name->symbol, init.Get());
        builder.ir_module.SetName(init.Get(), let->name->symbol.Name());
        return;
    }
    // An override has no fixed value at this stage, so the declaration is rejected and the whole
    // build fails.
    if (IsExactly<ast::Override>(var)) {
        AddError(var->source,
                 "found an `Override` variable. The SubstituteOverrides transform must be run "
                 "before converting to IR");
        return;
    }
    if (IsExactly<ast::Const>(var)) {
        // Every use of a constant carries its value.
        return;
    }
    AddError(var->source, std::string("unknown variable: ") + var->TypeInfo().name);
}

// An empty list is the only input that passes silently, since EmitAttribute reports something for
// each attribute it is given.
void BuilderImpl::EmitAttributes(utils::VectorRef<const ast::Attribute*> attrs) {
    for (auto* attr : attrs) {
        EmitAttribute(attr);
    }
}

// Every branch ends in a report and nothing is written to the module. Attributes with a meaning in
// the IR, such as those on an entry point's return type, are handled in EmitFunction and do not
// come through here.
void BuilderImpl::EmitAttribute(const ast::Attribute* attr) {
    if (attr->Is<ast::IdAttribute>()) {
        AddError(attr->source,
                 "found an `Id` attribute. The SubstituteOverrides transform must be run before "
                 "converting to IR");
    } else if (attr->Is<ast::StructMemberSizeAttribute>()) {
        // Size and alignment attributes are treated as an internal error and not as a user error,
        // so they carry no source position, unlike the other two branches.
        VESK_INTERNAL_ERROR(IR, diagnostics)
            << "StructMemberSizeAttribute encountered during IR conversion";
    } else if (attr->Is<ast::StructMemberAlignAttribute>()) {
        VESK_INTERNAL_ERROR(IR, diagnostics)
            << "StructMemberAlignAttribute encountered during IR conversion";
    } else {
        AddError(attr->source, std::string("unknown attribute: ") + attr->TypeInfo().name);
    }
}

}  // namespace vesk::ir
