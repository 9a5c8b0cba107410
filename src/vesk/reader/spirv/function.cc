// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/function.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "vesk/ast/block_statement.h"
#include "vesk/ast/bool_literal_expression.h"
#include "vesk/ast/case_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/program_builder.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/parser_type.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"
#include "vesk/utils/ice.h"

namespace vesk::reader::spirv {
namespace {

// Translates one SPIR-V function into an AST function and adds it to the module being built.
// EmitFunction drives the work: it parses the declaration, has the body built by a fixed sequence
// of passes, and finishes an entry point with a wrapper. Statements gather in a stack of frames,
// where appending goes to the top frame and the bottom frame holds the function body itself.
// Failures are recorded with the parser, and the steps report them by returning false or null, on
// which the caller stops. The SPIR-V module must exist before an emitter is made, because the
// analysis managers come from its context.
spvtools::opt::IRContext& ContextOf(ParserImpl& parser) {
    VESK_ASSERT(Reader, parser.module() != nullptr);
    return *parser.module()->context();
}

}  // namespace

// Returns the deepest level of the tree, with the body itself as level 1 and a null body as 0. A
// body with an if whose block holds one return gives 4: body 1, if 2, block 3, return 4. The walk
// ends as soon as the limit is passed, so a result above kMaxStatementDepth says only that the
// tree is too deep, not how deep it is.
uint32_t StatementDepth(const ast::BlockStatement* body) {
    // An explicit stack: the tree may be far deeper than the machine stack allows.
    struct Entry {
        const ast::Statement* statement;
        uint32_t depth;
    };
    std::vector<Entry> stack{{body, 1}};
    uint32_t max_depth = 0;
    while (!stack.empty()) {
        // A copy, because the pop ends the life of the element and the pushes below may move the
        // others.
        const Entry entry = stack.back();
        stack.pop_back();
        // Children that may be absent, such as an else, are pushed unchecked; they are dropped
        // here before they can count as a level.
        if (entry.statement == nullptr) {
            continue;
        }
        max_depth = std::max(max_depth, entry.depth);
        // The parent of this entry was still within the limit, so the result on leaving here is
        // kMaxStatementDepth + 1.
        if (max_depth > kMaxStatementDepth) {
            break;
        }
        const uint32_t inner = entry.depth + 1;
        if (auto* block = entry.statement->As<ast::BlockStatement>()) {
            for (auto* child : block->statements) {
                stack.push_back({child, inner});
            }
        } else if (auto* if_stmt = entry.statement->As<ast::IfStatement>()) {
            stack.push_back({if_stmt->body, inner});
            // Each link of an else-if chain is a child of the one before it: three chained ifs
            // directly in the body stand at levels 2, 3 and 4.
            stack.push_back({if_stmt->else_statement, inner});
        } else if (auto* loop = entry.statement->As<ast::LoopStatement>()) {
            stack.push_back({loop->body, inner});
            stack.push_back({loop->continuing, inner});
        } else if (auto* switch_stmt = entry.statement->As<ast::SwitchStatement>()) {
            // A clause is a level of its own: for a switch at level 2 the clauses are at 3 and
            // their bodies at 4.
            for (auto* clause : switch_stmt->body) {
                stack.push_back({clause, inner});
            }
        } else if (auto* clause = entry.statement->As<ast::CaseStatement>()) {
            stack.push_back({clause->body, inner});
        }
    }
    return max_depth;
}

FunctionDeclaration::FunctionDeclaration() = default;
FunctionDeclaration::~FunctionDeclaration() = default;

// A null ep_info marks an ordinary function; pi must not be null. The three manager initializers
// read ir_context_, so the class has to declare that member ahead of them.
FunctionEmitter::FunctionEmitter(ParserImpl* pi,
                                 const spvtools::opt::Function& function,
                                 const EntryPointRecord* ep_info)
    : parser_(*pi),
      type_store_(pi->type_store()),
      builder_(pi->builder()),
      ir_context_(ContextOf(*pi)),
      def_use_mgr_(ir_context_.get_def_use_mgr()),
      constant_mgr_(ir_context_.get_constant_mgr()),
      type_mgr_(ir_context_.get_type_mgr()),
      namer_(pi->namer()),
      function_(function),
      ep_info_(ep_info) {
    // The bottom frame, which collects the function body. BuildFunctionBody requires that it is
    // the only one when it starts.
    PushStatementFrame(nullptr, 0, nullptr);
}

// For a function that is not emitted as an entry point: it keeps the name given by the namer and
// gets no wrapper.
FunctionEmitter::FunctionEmitter(ParserImpl* pi, const spvtools::opt::Function& function)
    : FunctionEmitter(pi, function, nullptr) {}

// Takes over the links to the parser and the function, but no work in progress: members missing
// from the initializer list start out in their default state, and both emitters end up with one
// empty bottom frame. An emitter is therefore to be moved before it starts on a body.
FunctionEmitter::FunctionEmitter(FunctionEmitter&& other)
    : parser_(other.parser_),
      type_store_(other.type_store_),
      builder_(other.builder_),
      ir_context_(other.ir_context_),
      def_use_mgr_(ir_context_.get_def_use_mgr()),
      constant_mgr_(ir_context_.get_constant_mgr()),
      type_mgr_(ir_context_.get_type_mgr()),
      namer_(other.namer_),
      function_(other.function_),
      sample_mask_in_id_(other.sample_mask_in_id_),
      sample_mask_out_id_(other.sample_mask_out_id_),
      ep_info_(other.ep_info_) {
    // Frames are not carried over because the handler of a guard frame captures the emitter that
    // pushed it.
    other.statements_stack_.Clear();
    other.PushStatementFrame(nullptr, 0, nullptr);
    PushStatementFrame(nullptr, 0, nullptr);
}

FunctionEmitter::~FunctionEmitter() = default;

// Records the failure with the parser, so it fails the whole parse and not just this function. The
// stream converts to false once a failure has started, which lets a bool method return the whole
// message expression.
FailureStream& FunctionEmitter::Fail() {
    return parser_.Fail();
}

// An entry point can give two functions: an inner one with the translated body, and the wrapper.
// The record's owns_inner_function decides whether this call emits the inner one; the wrapper is
// emitted either way. Returns false without doing anything when the parse has already failed.
bool FunctionEmitter::EmitFunction() {
    if (!parser_.success()) {
        return false;
    }
    if (function_.begin() == function_.end()) {
        return true;  // A declaration only: nothing to translate.
    }
    FunctionDeclaration decl;
    if (!ParseFunctionDeclaration(&decl)) {
        return false;
    }
    bool emit_inner = true;
    if (ep_info_ != nullptr) {
        VESK_ASSERT(Reader, !ep_info_->inner_name.empty());
        emit_inner = ep_info_->owns_inner_function;
        if (emit_inner) {
            decl.name = ep_info_->inner_name;
        }
    }
    if (emit_inner) {
        if (!AddUniformBuiltinParameters(&decl.params)) {
            return false;
        }
        // Comes last in the parameter list, so a call has to pass this pointer as its last
        // argument. Entry points are excluded because BuildFunctionBody declares a local bool of
        // the same name for them.
        if (ep_info_ == nullptr && parser_.FactsOfFunction(function_.result_id()).may_kill) {
            // Whether the function killed the invocation goes back to its caller through a
            // pointer, which WGSL's uniformity analysis follows, as it follows no private
            // variable.
            decl.params.Push(builder_.create<ast::Parameter>(
                Source{}, builder_.Ident(parser_.KillFlagName()),
                builder_.ty.ptr(Source{}, builder_.ty.bool_(), builtin::AddressSpace::kFunction,
                                builtin::Access::kUndefined),
                utils::Empty));
        }
        const ast::BlockStatement* body = BuildFunctionBody();
        if (body == nullptr) {
            return false;
        }
        const ast::Type return_type =
            decl.return_type ? decl.return_type->Build(builder_) : ast::Type{};
        auto* func = builder_.create<ast::Function>(decl.source, builder_.Ident(decl.name),
                                                    std::move(decl.params), return_type, body,
                                                    std::move(decl.attributes), utils::Empty);
        builder_.AST().AddFunction(func);
    }
    if (ep_info_ != nullptr && !EmitEntryPointWrapper()) {
        return false;
    }
    // Catches failures that were recorded by a step which still returned normally.
    return parser_.success();
}

// Writes to decl only after every conversion has succeeded, so a failure leaves it as it was. The
// parameters, in contrast, enter named_values_ one by one under their SPIR-V ids while the loop
// runs.
bool FunctionEmitter::ParseFunctionDeclaration(FunctionDeclaration* decl) {
    if (!parser_.success()) {
        return false;
    }
    const std::string name = namer_.Name(function_.result_id());
    // Looks at the SPIR-V type before any conversion, so that a texture or sampler result is
    // reported as the WGSL restriction it breaks.
    if (const auto* returned = type_mgr_->GetType(function_.type_id());
        returned != nullptr &&
        (returned->AsImage() || returned->AsSampler() || returned->AsSampledImage())) {
        return Fail() << "WGSL functions cannot return a texture or sampler: "
                      << function_.DefInst().PrettyPrint();
    }
    const Type* return_type = parser_.ConvertType(function_.type_id());
    if (!parser_.success()) {
        return false;
    }
    // Reached when the conversion gave no type and yet recorded no failure; without this message
    // the function would be emitted with an empty return type.
    if (return_type == nullptr) {
        return Fail() << "internal error: unregistered return type for function with ID "
                      << function_.result_id();
    }
    utils::Vector<const ast::Parameter*, 8> params;
    function_.ForEachParam([&](const spvtools::opt::Instruction* param) {
        VESK_ASSERT(Reader, param != nullptr);
        if (param == nullptr) {
            return;
        }
        // The type of a handle is worked out from the parameter instruction, that of other
        // parameters from their type id alone.
        const Type* type = HasHandleType(*param) ? parser_.GetHandleTypeForSpirvHandle(*param)
                                                 : parser_.ConvertType(param->type_id());
        // Leaves only the lambda: the remaining parameters are still visited, and the success
        // check after the loop ends the declaration.
        if (type == nullptr) {
            return;  // the parser has reported the cause
        }
        // Aliases are looked through, so a pointer type that has been given a name turns on the
        // extension too.
        if (const auto* pointer = type->UnwrapAlias()->As<Pointer>()) {
            switch (pointer->address_space) {
                case builtin::AddressSpace::kStorage:
                case builtin::AddressSpace::kUniform:
                case builtin::AddressSpace::kWorkgroup:
                    // WGSL takes a pointer into shared memory as a parameter under this
                    // extension only.
                    parser_.EnableExtension(
                        builtin::Extension::kQuorvaneExperimentalFullPtrParameters);
                    break;
                default:
                    break;
            }
        }
        // The parameter list and named_values_ are filled together, so an id is registered as a
        // parameter only if the AST has one for it.
        if (const ast::Parameter* ast_param =
                parser_.MakeParameter(param->result_id(), type, Attributes{})) {
            params.Push(ast_param);
            named_values_.Add(param->result_id(), NamedValue{type, ast_param->name->symbol});
        }
    });
    if (!parser_.success()) {
        return false;
    }
    decl->name = name;
    decl->params = std::move(params);
    decl->return_type = return_type;
    decl->attributes.Clear();
    return true;
}

// Runs the passes and makes a block of what they left in the bottom frame. Returns null after a
// failure. On success the stack is reset to one empty frame, so statements appended later cannot
// end up in the finished body.
const ast::BlockStatement* FunctionEmitter::BuildFunctionBody() {
    VESK_ASSERT(Reader, statements_stack_.Length() == 1);
    if (!RunBodyPasses()) {
        return nullptr;
    }
    // Only the bottom frame is read below, so the statements of a frame still lying above it would
    // be lost without notice.
    if (statements_stack_.Length() != 1) {
        Fail() << "internal error: statement-list stack should have 1 element but has "
               << statements_stack_.Length();
        return nullptr;
    }
    StatementFrame& frame = statements_stack_[0];
    // Has to run before the statements are read, since a frame can hold statement builders, such
    // as those of PushConditionGuard, whose bodies are filled in later.
    frame.Finalize(&builder_);
    // The variables that ending a killed invocation needs come first.
    StatementList statements;
    auto declare_bool = [&](const std::string& name) {
        statements.Push(builder_.create<ast::VariableDeclStatement>(
            Source{}, builder_.Var(Source{}, name, builder_.ty.bool_())));
    };
    // Tested after the passes, when it is settled whether the flag is used. In an ordinary
    // function the name belongs to the pointer parameter added by EmitFunction, so no variable is
    // declared there.
    if (kill_flag_used_ && ep_info_ != nullptr) {
        declare_bool(parser_.KillFlagName());
    }
    if (!loop_exit_name_.empty()) {
        declare_bool(loop_exit_name_);
    }
    for (const ast::Statement* statement : frame.GetStatements()) {
        statements.Push(statement);
    }
    auto* body = builder_.create<ast::BlockStatement>(Source{}, statements, utils::Empty);
    if (StatementDepth(body) > kMaxStatementDepth) {
        // Flow guards nest without limit in valid modules; a tree deeper than the resolver
        // accepts is turned away here, before any recursive walk over it.
        Fail() << "statement nesting depth / chaining length exceeds limit of "
               << kMaxStatementDepth;
        return nullptr;
    }
    // Ends the life of the frame that the reference above is bound to; its statements have been
    // copied by now.
    statements_stack_.Clear();
    PushStatementFrame(constructs_.IsEmpty() ? nullptr : constructs_[0].get(), 0, nullptr);
    return body;
}

// The order matters, as later passes build on what earlier ones recorded: blocks come before
// merges, the block order before the constructs, and the definitions before the choice of which
// values get a name. Statements are emitted last. The first pass to return false ends the
// sequence; passes without a result are covered by the success check at the end.
bool FunctionEmitter::RunBodyPasses() {
    RegisterBlocks();
    if (!TerminatorsAreValid()) {
        return false;
    }
    if (!RegisterMerges()) {
        return false;
    }
    ComputeBlockOrder();
    if (!CheckHeaderOrder()) {
        return false;
    }
    if (!LabelControlFlowConstructs()) {
        return false;
    }
    if (!FindSwitchCaseHeads()) {
        return false;
    }
    if (!ClassifyCFGEdges()) {
        return false;
    }
    if (!FindIfClauseHeads()) {
        return false;
    }
    if (!RegisterSpecialBuiltins()) {
        return false;
    }
    if (!RegisterLocalDefinitions()) {
        return false;
    }
    FindValuesNeedingNamedOrHoistedDefinition();
    if (!EmitFunctionScopeVariables()) {
        return false;
    }
    if (!EmitBodyStatements()) {
        return false;
    }
    return parser_.success();
}

// Returns null for an id that is no registered block. The map keeps ownership of the result.
BlockInfo* FunctionEmitter::GetBlockInfo(uint32_t id) const {
    auto found = block_info_.find(id);
    return found == block_info_.end() ? nullptr : found->second.get();
}

// The map stores pointers, so the lookup gives a pointer to a pointer, which is followed only when
// the id was found.
DefInfo* FunctionEmitter::GetDefInfo(uint32_t id) const {
    DefInfo* const* found = def_info_.Find(id);
    return found ? *found : nullptr;
}

// An id without definition info counts as kept: leaving something out takes an explicit record.
Omission FunctionEmitter::OmissionOf(uint32_t id) const {
    const DefInfo* info = GetDefInfo(id);
    return info ? info->omission : Omission::kKeep;
}

// An unregistered block gives kInvalidBlockPos, which callers must rule out before they compare
// positions.
uint32_t FunctionEmitter::PosOf(uint32_t block_id) const {
    const BlockInfo* info = GetBlockInfo(block_id);
    return info ? info->order_pos : kInvalidBlockPos;
}

void FunctionEmitter::AssertStackNotEmpty() const {
    VESK_ASSERT(Reader, !statements_stack_.IsEmpty());
}

// Statements appended from here on go to the new frame. The handler receives the frame's statement
// list, which is how the list becomes the body of a statement in the frame beneath. The bottom
// frame has no such statement and gets a null handler.
void FunctionEmitter::PushStatementFrame(const Construct* construct,
                                         uint32_t end_id,
                                         CompletionHandler handler) {
    statements_stack_.Push(StatementFrame(construct, end_id, std::move(handler)));
}

// A null statement is not added but returned as it is, so a caller can pass on a result without
// testing it first.
const ast::Statement* FunctionEmitter::AppendStatement(const ast::Statement* statement) {
    AssertStackNotEmpty();
    if (statement != nullptr && !statements_stack_.IsEmpty()) {
        statements_stack_.Back().Add(statement);
    }
    return statement;
}

// Looks at the top frame alone, which must hold at least one statement; those in the frames
// beneath do not count.
const ast::Statement* FunctionEmitter::LastStatement() {
    AssertStackNotEmpty();
    if (statements_stack_.IsEmpty()) {
        return nullptr;
    }
    const auto& statement_list = statements_stack_.Back().GetStatements();
    VESK_ASSERT(Reader, !statement_list.IsEmpty());
    return statement_list.IsEmpty() ? nullptr : statement_list.Back();
}

// Puts the statements that follow under an if on the bool variable of this name, which must not be
// empty.
void FunctionEmitter::PushGuard(const std::string& guard_name, uint32_t end_id) {
    VESK_ASSERT(Reader, !guard_name.empty());
    PushConditionGuard(builder_.Expr(guard_name), end_id);
}

// The condition is constant, so the statements run in any case; the if only gives them a block of
// their own.
void FunctionEmitter::PushTrueGuard(uint32_t end_id) {
    PushConditionGuard(builder_.create<ast::BoolLiteralExpression>(Source{}, true), end_id);
}

// Adds an if to the current frame and opens a new frame for its body. The returned builder gets
// that body only when the handler runs, so it must live at least until then.
IfStatementBuilder* FunctionEmitter::PushConditionGuard(const ast::Expression* condition,
                                                        uint32_t end_id) {
    AssertStackNotEmpty();
    // The guard is no construct of its own, so its frame takes over the construct of the frame
    // beneath. This is read before the push changes which frame is on top.
    const Construct* construct = statements_stack_.Back().GetConstruct();
    // Appended before the new frame is pushed; the other way round, the if would land inside its
    // own body.
    auto* builder = AppendStatementBuilder<IfStatementBuilder>(condition);
    PushStatementFrame(construct, end_id, [this, builder](const StatementList& stmts) {
        builder->body = builder_.create<ast::BlockStatement>(Source{}, stmts, utils::Empty);
    });
    return builder;
}

// Reads the bottom frame even when others lie above it, and returns a copy of its list. Unlike
// BuildFunctionBody it leaves the frame on the stack.
StatementList FunctionEmitter::FunctionBodyStatements() {
    AssertStackNotEmpty();
    StatementFrame& bottom = statements_stack_[0];
    bottom.Finalize(&builder_);
    return bottom.GetStatements();
}

}  // namespace vesk::reader::spirv
