// Copyright 2026 The vesk Authors

#include "vesk/writer/spirv/builder.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "spirv/unified1/spirv.h"
#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/break_if_statement.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/builtin_attribute.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/const_assert.h"
#include "vesk/ast/continue_statement.h"
#include "vesk/ast/discard_statement.h"
#include "vesk/ast/entry_point_name_attribute.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/phony_expression.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/program.h"
#include "vesk/sem/builtin_enum_expression.h"
#include "vesk/sem/function.h"
#include "vesk/sem/info.h"
#include "vesk/sem/materialize.h"
#include "vesk/sem/module.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/void.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/check_supported_extensions.h"

namespace vesk::writer::spirv {

// Walks a program's syntax tree together with its semantic information and fills module_ with
// SPIR-V instructions. Build() sets the order: capabilities and memory model, extensions, global
// variables, then functions with callees before callers, so that an id exists before it is looked
// up. Statements append to current_function_, which GenerateFunction() opens and then hands to the
// module. An id of 0 or a false result means failure and is passed up to Build(). Scopes limit
// which earlier constructions may be reused, and stacks of merge, continue and back-edge targets
// tell nested statements where to branch.
Builder::ContinuingInfo::ContinuingInfo(const ast::Statement* the_last_statement,
                                        uint32_t loop_header,
                                        uint32_t break_target)
    : last_statement(the_last_statement),
      loop_header_id(loop_header),
      break_target_id(break_target) {
    // GenerateBreakIfStatement() uses both ids as branch targets, and 0 is not a valid SPIR-V id,
    // so neither may be left unset.
    VESK_ASSERT(Writer, last_statement != nullptr);
    VESK_ASSERT(Writer, loop_header_id != 0u);
    VESK_ASSERT(Writer, break_target_id != 0u);
}

// Keeps the branch that closes a loop as data instead of pushing it at once, which lets
// GenerateBreakIfStatement() replace it with a conditional branch.
Builder::Backedge::Backedge(uint32_t the_opcode, OperandList the_operands)
    : opcode(the_opcode), operands(std::move(the_operands)) {}
Builder::Backedge::Backedge(const Backedge&) = default;
Builder::Backedge::Backedge(Backedge&&) noexcept = default;
Builder::Backedge& Builder::Backedge::operator=(const Backedge&) = default;
Builder::Backedge& Builder::Backedge::operator=(Backedge&&) noexcept = default;
Builder::Backedge::~Backedge() = default;

// Starts from the length and mixes in one id at a time, so the order of the ids matters.
// Multiplication binds tighter than xor, so each step is (hash * factor) ^ id. An empty list
// hashes to 0.
size_t Builder::IdListHasher::operator()(const std::vector<uint32_t>& ids) const {
    uint64_t hash = ids.size();
    for (uint32_t id : ids) {
        hash = hash * 0x100000001b3ull ^ id;
    }
    return static_cast<size_t>(hash);
}

// Holds only the wrapped types and the diagnostics at first. The ProgramBuilder itself is left
// unmade until Builder() is called.
Builder::ProgramParts::ProgramParts(const Program* program)
    : program_(program),
      types_(type::Manager::Wrap(program->Types())),
      diagnostics_(program->Diagnostics()) {}

Builder::ProgramParts::~ProgramParts() = default;

// Makes the ProgramBuilder on the first call and returns that same one afterwards. It stays owned
// by this object.
ProgramBuilder* Builder::ProgramParts::Builder() {
    if (!builder_) {
        builder_ = std::make_unique<ProgramBuilder>(ProgramBuilder::Wrap(program_));
        // Types made and messages reported before this point move into the new builder, so they
        // are not lost. Both members are left moved-from and must not be relied on once builder_
        // exists.
        builder_->Types() = std::move(types_);
        builder_->Diagnostics() = std::move(diagnostics_);
    }
    return builder_.get();
}

Builder::Builder(const Program* program, bool zero_initialize_workgroup_memory)
    : builder_(program), zero_initialize_workgroup_memory_(zero_initialize_workgroup_memory) {}

Builder::~Builder() = default;

// Stops at the first failure and leaves module_ partly filled, so the module is meant for use only
// when this returns true.
bool Builder::Build() {
    // These are the extensions this writer accepts. The check comes before anything is pushed, so
    // a refused program leaves module_ untouched.
    if (!CheckSupportedExtensions("SPIR-V", builder_.AST(), builder_.Diagnostics(),
                                  utils::Vector{
                                      builtin::Extension::kQuorvaneDisableUniformityAnalysis,
                                      builtin::Extension::kQuorvaneExperimentalDp4A,
                                      builtin::Extension::kQuorvaneExperimentalFullPtrParameters,
                                      builtin::Extension::kQuorvaneExperimentalPushConstant,
                                      builtin::Extension::kF16,
                                  })) {
        return false;
    }

    module_.PushCapability(SpvCapabilityShader);
    module_.PushMemoryModel(SpvOpMemoryModel,
                            {Word(SpvAddressingModelLogical), Word(SpvMemoryModelGLSL450)});

    // Without a semantic module, neither extensions nor functions are generated, but the global
    // variables below still are.
    const sem::Module* sem_module = builder_.Sem().Module();
    if (sem_module) {
        for (builtin::Extension extension : sem_module->Extensions()) {
            GenerateExtension(extension);
        }
    }

    // Globals go first because function bodies and entry point interfaces look up their ids. The
    // id bound is checked after each declaration, so an overrun is reported at the source of the
    // declaration that caused it.
    for (const ast::Variable* var : builder_.AST().GlobalVariables()) {
        if (!GenerateGlobalVariable(var) || !CheckIdBound(var->source)) {
            return false;
        }
    }

    if (sem_module) {
        // In dependency order a called function comes before its callers, so its id is already in
        // func_symbol_to_id_ when a call needs it. Variables were handled above, and other kinds
        // of declaration are skipped.
        for (const ast::Node* decl : sem_module->DependencyOrderedDeclarations()) {
            if (IsExactly<ast::Function>(decl)) {
                if (!GenerateFunction(decl->As<ast::Function>()) || !CheckIdBound(decl->source)) {
                    return false;
                }
            }
        }
    }
    // An internal error that let generation go on (an unsupported texel format, an invalid
    // builtin address space) still leaves a module that is not what the program asks for.
    return !builder_.Diagnostics().ContainsErrors() && CheckModuleInstructions();
}

void Builder::GenerateExtension(builtin::Extension extension) {
    switch (extension) {
        case builtin::Extension::kF16:
            module_.PushCapability(SpvCapabilityFloat16);
            module_.PushCapability(SpvCapabilityUniformAndStorageBuffer16BitAccess);
            module_.PushCapability(SpvCapabilityStorageBuffer16BitAccess);
            module_.PushCapability(SpvCapabilityStorageInputOutput16);
            break;
        case builtin::Extension::kQuorvaneExperimentalDp4A:
            module_.PushExtension("SPV_KHR_integer_dot_product");
            module_.PushCapability(SpvCapabilityDotProduct);
            module_.PushCapability(SpvCapabilityDotProductInput4x8BitPacked);
            break;
        // An accepted extension that needs no capability or SPIR-V extension declared here adds
        // nothing to the module.
        default:
            break;
    }
}

// Appends to the open function. With none open it reports an internal error and returns false,
// which callers pass on as a failed statement.
bool Builder::push_function_inst(uint32_t opcode, OperandList operands) {
    if (!current_function_.IsValid()) {
        ReportInstructionOutsideFunction(opcode);
        return false;
    }
    current_function_.push_inst(opcode, std::move(operands));
    return true;
}

bool Builder::push_function_inst(uint32_t opcode, std::initializer_list<Operand> operands) {
    if (!current_function_.IsValid()) {
        ReportInstructionOutsideFunction(opcode);
        return false;
    }
    current_function_.push_inst(opcode, operands);
    return true;
}

void Builder::ReportInstructionOutsideFunction(uint32_t opcode) {
    VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
        << "Internal error: trying to add SPIR-V instruction " << opcode << " outside a function";
}

// SPIR-V wants function-scope variables at the start of a function's first block, wherever the
// source declares them. They therefore go through push_var() and not into the instruction stream
// at the current position.
void Builder::push_function_var(OperandList operands) {
    if (!current_function_.IsValid()) {
        VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
            << "push_function_var() called without a function";
    }
    current_function_.push_var(std::move(operands));
}

bool Builder::GenerateLabel(uint32_t id) {
    if (!push_function_inst(SpvOpLabel, {id})) {
        return false;
    }
    // Updated only once the label is in the function, so it names the block that is now being
    // filled.
    current_label_id_ = id;
    return true;
}

// Decides from the last opcode alone. After a terminator the block is closed, and nothing may
// follow until a new label opens another. GenerateFunction() uses this to see whether a body still
// needs a return.
bool Builder::InsideBasicBlock() const {
    if (!current_function_.IsValid()) {
        return false;
    }
    switch (current_function_.last_opcode()) {
        case SpvOpBranch:
        case SpvOpBranchConditional:
        case SpvOpSwitch:
        case SpvOpKill:
        case SpvOpReturn:
        case SpvOpReturnValue:
        case SpvOpUnreachable:
        case SpvOpTerminateInvocation:
            return false;
        default:
            return true;
    }
}

void Builder::RegisterVariable(const sem::Variable* var, uint32_t id) {
    var_to_id_.Add(var, id);
}

// Returns 0 after reporting an internal error when the variable was never registered. Callers must
// treat 0 as failure and not write it as an operand.
uint32_t Builder::LookupVariableID(const sem::Variable* var) {
    const uint32_t* id = var_to_id_.Find(var);
    if (id == nullptr) {
        VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
            << "unable to find ID for variable: " << var->Declaration()->name->symbol.Name();
        return 0;
    }
    return *id;
}

void Builder::PushScope() {
    // Only the outermost scope takes this count, and nested scopes keep it. With 5 module
    // constructions at that moment, those of order 0 to 4 can be found from inside blocks, while
    // one added during the body gets order 5 and stays hidden from them.
    if (scope_starts_.empty()) {
        visible_module_constructions_ = module_constructions_.size();
    }
    scope_starts_.push_back(block_construction_keys_.size());
}

// Forgets the block constructions added since the matching PushScope(), as their ids were defined
// in a block that need not dominate the code that follows. A scope must be open.
void Builder::PopScope() {
    const size_t start = scope_starts_.back();
    scope_starts_.pop_back();
    // Each stored pointer refers to a key inside the map entry itself, so the entry is found
    // through it and erased by iterator, and the pointer, now dangling, is dropped straight after.
    while (block_construction_keys_.size() > start) {
        block_constructions_.erase(block_constructions_.find(*block_construction_keys_.back()));
        block_construction_keys_.pop_back();
    }
}

// Returns the id of an equal construction that may be reused, or null. Block constructions are
// tried first, then those of the module. The pointer refers into a map entry, so it must not be
// kept past that entry's removal.
const uint32_t* Builder::FindConstruction(const OperandListKey& key, bool module_scope) const {
    const bool in_block = !module_scope && !scope_starts_.empty();
    if (in_block) {
        if (auto it = block_constructions_.find(key); it != block_constructions_.end()) {
            return &it->second;
        }
    }
    auto it = module_constructions_.find(key);
    // A lookup from a block rejects module constructions made after the outermost scope opened. A
    // module-scope lookup accepts them whatever their order.
    if (it == module_constructions_.end() ||
        (in_block && it->second.order >= visible_module_constructions_)) {
        return nullptr;
    }
    return &it->second.id;
}

// Files the id with the innermost scope, or with the module when asked to or when no scope is
// open.
void Builder::AddConstruction(OperandListKey key, uint32_t id, bool module_scope) {
    if (!module_scope && !scope_starts_.empty()) {
        // The caller must already have looked the key up and missed. emplace() keeps an existing
        // entry, so a repeated key would be listed twice for PopScope() but stored once.
        auto added = block_constructions_.emplace(std::move(key), id);
        block_construction_keys_.push_back(&added.first->first);
        return;
    }
    // Read before the insertion, so the first module construction gets order 0. FindConstruction()
    // compares this number with the count taken by PushScope().
    const uint32_t order = static_cast<uint32_t>(module_constructions_.size());
    module_constructions_.emplace(std::move(key), ModuleConstruction{id, order});
}

const sem::Expression* Builder::SemOf(const ast::Expression* expr) const {
    return builder_.Sem().Get(expr);
}

// An expression listed in unmaterialized_ gets the type it had before materialization, taken from
// the expression inside its sem::Materialize. Others, and listed ones without such a node, get the
// type the program gives them. The empty check spares the linear search in the common case.
const type::Type* Builder::TypeOf(const ast::Expression* expr) {
    if (!unmaterialized_.empty() &&
        std::find(unmaterialized_.begin(), unmaterialized_.end(), expr) != unmaterialized_.end()) {
        if (auto* materialize = As<sem::Materialize>(SemOf(expr))) {
            return WrittenType(materialize->Expr()->Type());
        }
    }
    return WrittenType(builder_.TypeOf(expr));
}

bool Builder::GenerateStatement(const ast::Statement* stmt) {
    if (auto* a = stmt->As<ast::AssignmentStatement>()) {
        return GenerateAssignStatement(a);
    }
    if (auto* b = stmt->As<ast::BlockStatement>()) {
        return GenerateBlockStatement(b);
    }
    if (stmt->Is<ast::BreakStatement>()) {
        return GenerateBreakStatement();
    }
    if (auto* b = stmt->As<ast::BreakIfStatement>()) {
        return GenerateBreakIfStatement(b);
    }
    // Zero counts as failure here even when the call's value goes unused.
    if (auto* c = stmt->As<ast::CallStatement>()) {
        return GenerateCallExpression(c->expr) != 0;
    }
    if (stmt->Is<ast::ContinueStatement>()) {
        return GenerateContinueStatement();
    }
    if (stmt->Is<ast::DiscardStatement>()) {
        return GenerateDiscardStatement();
    }
    if (auto* i = stmt->As<ast::IfStatement>()) {
        return GenerateIfStatement(i);
    }
    if (auto* l = stmt->As<ast::LoopStatement>()) {
        return GenerateLoopStatement(l);
    }
    if (auto* r = stmt->As<ast::ReturnStatement>()) {
        return GenerateReturnStatement(r);
    }
    if (auto* s = stmt->As<ast::SwitchStatement>()) {
        return GenerateSwitchStatement(s);
    }
    if (auto* v = stmt->As<ast::VariableDeclStatement>()) {
        return GenerateVariableDeclStatement(v);
    }
    // A const assertion is settled at compile time, so it leaves no instruction behind.
    if (stmt->Is<ast::ConstAssert>()) {
        return true;
    }
    VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
        << "unknown statement type: " << stmt->TypeInfo().name;
    return false;
}

bool Builder::GenerateAssignStatement(const ast::AssignmentStatement* assign) {
    // There is nothing to store to, so the right side is generated only for what evaluating it
    // does. A constant does nothing and is skipped.
    if (assign->lhs->Is<ast::PhonyExpression>()) {
        auto* rhs = builder_.Sem().GetVal(assign->rhs);
        if (rhs && rhs->ConstantValue()) {
            return true;
        }
        return GenerateExpression(assign->rhs) != 0;
    }
    // The left side is generated before the right, so any calls inside its index expressions come
    // first in the instruction stream. Its id is the pointer that the store writes through.
    const uint32_t lhs_id = GenerateExpression(assign->lhs);
    if (lhs_id == 0) {
        return false;
    }
    const uint32_t rhs_id = GenerateExpression(assign->rhs);
    if (rhs_id == 0) {
        return false;
    }
    return GenerateStore(lhs_id, rhs_id);
}

bool Builder::GenerateStore(uint32_t to, uint32_t from) {
    // OpStore takes the pointer first and the value second.
    return push_function_inst(SpvOpStore, {to, from});
}

bool Builder::GenerateBreakStatement() {
    if (merge_stack_.empty()) {
        VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
            << "Attempted to break without a merge block";
        return false;
    }
    // The innermost merge block is the target, so a construct that can be left by a break must
    // keep its merge block on top of the stack while its body is generated.
    return push_function_inst(SpvOpBranch, {merge_stack_.back()});
}

bool Builder::GenerateContinueStatement() {
    if (continue_stack_.empty()) {
        VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
            << "Attempted to continue without a continue block";
        return false;
    }
    return push_function_inst(SpvOpBranch, {continue_stack_.back()});
}

// Generates the condition in the current block but pushes no branch. The conditional branch takes
// the place of the pending back edge, so it is written where the loop closes.
bool Builder::GenerateBreakIfStatement(const ast::BreakIfStatement* stmt) {
    VESK_ASSERT(Writer, !backedge_stack_.empty());
    const uint32_t cond_id = GenerateExpression(stmt->condition);
    if (cond_id == 0) {
        return false;
    }
    if (backedge_stack_.empty() || continuing_stack_.empty()) {
        return false;
    }
    const ContinuingInfo& info = continuing_stack_.back();
    // OpBranchConditional takes the condition, then the target for true, then the one for false:
    // true leaves the loop through the merge block, and false goes back to the header.
    backedge_stack_.back() =
        Backedge(SpvOpBranchConditional, {cond_id, info.break_target_id, info.loop_header_id});
    return true;
}

bool Builder::GenerateDiscardStatement() {
    // OpKill ends the block, so InsideBasicBlock() is false afterwards and a body that ends here
    // gets no extra return.
    return push_function_inst(SpvOpKill, {});
}

// Generates the type, the parameters and then the body into current_function_, and moves the
// result into the module. When a step fails, the function is not pushed, though types and names
// made for it stay in the module.
bool Builder::GenerateFunction(const ast::Function* func_ast) {
    const sem::Function* func = builder_.Sem().Get(func_ast);
    // OpTypeFunction and the function's declaration share the limit on parameters.
    if (!CheckLimit(
            func_ast->params.Length(), kMaxFunctionParameters,
            [&] {
                return "the number of parameters of function '" + func_ast->name->symbol.Name() +
                       "'";
            },
            func_ast->source)) {
        return false;
    }
    const uint32_t func_type_id = GenerateFunctionTypeIfNeeded(func);
    if (func_type_id == 0) {
        return false;
    }

    const uint32_t func_id = module_.NextId();
    if (!PushName(SpvOpName, {func_id, func_ast->name->symbol.Name()}, func_ast->name->source)) {
        return false;
    }

    const uint32_t ret_id = GenerateTypeIfNeeded(func->ReturnType());
    if (ret_id == 0) {
        return false;
    }

    PushScope();
    // Runs on each return below, so a failure part way leaves neither an open scope nor a current
    // function behind. On success it runs after the function has been moved out and clears what is
    // left of it.
    struct ScopeGuard {
        Builder* b;
        ~ScopeGuard() {
            b->PopScope();
            b->current_function_ = Function();
        }
    } guard{this};

    Instruction declaration(SpvOpFunction,
                            {ret_id, func_id, Word(SpvFunctionControlMaskNone), func_type_id});

    InstructionList params;
    for (const ast::Parameter* param : func_ast->params) {
        const uint32_t param_id = module_.NextId();
        const sem::Variable* sem_param = builder_.Sem().Get(param);
        const uint32_t param_type_id = GenerateTypeIfNeeded(sem_param->Type());
        if (param_type_id == 0) {
            return false;
        }
        if (!PushName(SpvOpName, {param_id, param->name->symbol.Name()}, param->name->source)) {
            return false;
        }
        params.emplace_back(SpvOpFunctionParameter, OperandList{param_type_id, param_id});
        // Registered before the body is generated, so that uses of the parameter find its id.
        RegisterVariable(sem_param, param_id);
    }

    const uint32_t label_id = module_.NextId();
    // The function becomes current only now, with its declaration, parameters and entry label
    // complete. push_function_inst() refuses instructions before this point.
    current_function_ = Function(std::move(declaration), Word(label_id), std::move(params),
                                 module_.EncodesFunctionsOnPush());
    current_label_id_ = label_id;

    for (const ast::Statement* stmt : func_ast->body->statements) {
        if (!GenerateStatement(stmt)) {
            return false;
        }
    }

    // The body ran to its end without a terminator, but SPIR-V requires one in each block.
    if (InsideBasicBlock()) {
        if (func->ReturnType()->Is<type::Void>()) {
            push_function_inst(SpvOpReturn, {});
        } else {
            // A function with a return type can still end in an open block, for example one that
            // control never reaches. A null value of the return type closes it validly.
            const uint32_t null_id = GenerateConstantNullIfNeeded(func->ReturnType());
            push_function_inst(SpvOpReturnValue, {null_id});
        }
    }

    if (func_ast->IsEntryPoint()) {
        if (!GenerateEntryPoint(func_ast, func_id)) {
            return false;
        }
        if (!GenerateExecutionModes(func_ast, func_id)) {
            return false;
        }
    }

    // Like spirv-val, count function-scope variables over the whole module.
    local_variable_count_ += current_function_.variable_count();
    if (!CheckLimit(local_variable_count_, kMaxLocalVariables,
                    "the number of function-scope variables in the module", func_ast->source)) {
        return false;
    }

    // Recorded once the body is complete. Callers come later in dependency order, so they find it
    // here.
    func_symbol_to_id_[func_ast->name->symbol] = func_id;
    module_.PushFunction(std::move(current_function_));
    return true;
}

// Declares the function as an entry point, with its stage, its name and the input and output
// variables it uses, including those used only by functions it calls.
bool Builder::GenerateEntryPoint(const ast::Function* func_ast, uint32_t id) {
    uint32_t model = 0;
    switch (func_ast->PipelineStage()) {
        case ast::PipelineStage::kVertex:
            model = SpvExecutionModelVertex;
            break;
        case ast::PipelineStage::kFragment:
            model = SpvExecutionModelFragment;
            break;
        case ast::PipelineStage::kCompute:
            model = SpvExecutionModelGLCompute;
            break;
        default:
            VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
                << "Unknown pipeline stage provided";
            return false;
    }

    // A renamed entry point is written with the name it was declared with.
    OperandList operands = {model, id, ast::EntryPointNameOf(func_ast)};
    const sem::Function* func = builder_.Sem().Get(func_ast);
    for (const sem::GlobalVariable* var : func->TransitivelyReferencedGlobals()) {
        // In SPIR-V 1.3 an entry point's interface lists only Input and Output variables, so
        // storage buffers and workgroup variables, for instance, are left out.
        if (var->AddressSpace() != builtin::AddressSpace::kIn &&
            var->AddressSpace() != builtin::AddressSpace::kOut) {
            continue;
        }
        const uint32_t var_id = LookupVariableID(var);
        if (var_id == 0) {
            VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
                << "unable to find ID for global variable: "
                << var->Declaration()->name->symbol.Name();
            return false;
        }
        operands.emplace_back(var_id);
    }
    if (!CheckInstruction("OpEntryPoint", operands, func_ast->name->source)) {
        return false;
    }
    module_.PushEntryPoint(SpvOpEntryPoint, std::move(operands));
    return true;
}

// Writes the modes that the stage and the builtins in use call for. A vertex entry point gets no
// mode from its stage.
bool Builder::GenerateExecutionModes(const ast::Function* func_ast, uint32_t id) {
    const sem::Function* func = builder_.Sem().Get(func_ast);
    if (func_ast->PipelineStage() == ast::PipelineStage::kFragment) {
        // Vulkan requires this origin for each fragment entry point.
        module_.PushExecutionMode(SpvOpExecutionMode, {id, Word(SpvExecutionModeOriginUpperLeft)});
    } else if (func_ast->PipelineStage() == ast::PipelineStage::kCompute) {
        const sem::WorkgroupSize& size = func->WorkgroupSize();
        // A dimension without a value still depends on an override, and LocalSize takes literal
        // numbers, so all three must be known by now.
        if (!size[0].has_value() || !size[1].has_value() || !size[2].has_value()) {
            VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
                << "override-expressions should have been removed with the SubstituteOverride "
                   "transform";
            return false;
        }
        module_.PushExecutionMode(SpvOpExecutionMode, {id, Word(SpvExecutionModeLocalSize),
                                                       *size[0], *size[1], *size[2]});
    }
    // The list covers called functions too, so a fragment depth used in a helper still counts for
    // this entry point.
    for (auto& [var, attr] : func->TransitivelyReferencedBuiltinVariables()) {
        auto* value =
            builder_.Sem().Get<sem::BuiltinEnumExpression<builtin::BuiltinValue>>(attr->builtin);
        // A shader that writes the fragment depth must declare DepthReplacing.
        if (value && value->Value() == builtin::BuiltinValue::kFragDepth) {
            module_.PushExecutionMode(SpvOpExecutionMode,
                                      {id, Word(SpvExecutionModeDepthReplacing)});
        }
    }
    return true;
}

bool Builder::GenerateBlockStatement(const ast::BlockStatement* block) {
    PushScope();
    // The result is held until after PopScope(), so that the scope is closed on failure as well.
    const bool ok = GenerateBlockStatementWithoutScoping(block);
    PopScope();
    return ok;
}

// Leaves scoping to the caller, which can then keep the block's constructions findable past its
// last statement. Stops at the first statement that fails.
bool Builder::GenerateBlockStatementWithoutScoping(const ast::BlockStatement* block) {
    for (const ast::Statement* stmt : block->statements) {
        if (!GenerateStatement(stmt)) {
            return false;
        }
    }
    return true;
}

}  // namespace vesk::writer::spirv
