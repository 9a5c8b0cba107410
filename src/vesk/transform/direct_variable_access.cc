#include "vesk/transform/direct_variable_access.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vesk/ast/alias.h"
#include "vesk/ast/attribute.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/expression.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/extension.h"
#include "vesk/clone_context.h"
#include "vesk/constant/value.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/call.h"
#include "vesk/sem/function.h"
#include "vesk/sem/index_accessor_expression.h"
#include "vesk/sem/info.h"
#include "vesk/sem/member_accessor_expression.h"
#include "vesk/sem/module.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/transform/hoist_to_decl_before.h"
#include "vesk/type/abstract_int.h"
#include "vesk/type/pointer.h"
#include "vesk/type/struct.h"
#include "vesk/type/u32.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::DirectVariableAccess);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::DirectVariableAccess::Config);

namespace vesk::transform {
namespace {

/// Combines `value` into the hash `hash`.
void HashCombine(uint64_t& hash, uint64_t value) {
    hash ^= value + ((hash >> 2) ^ 0x9e3779b97f4a7c16ull);
}

/// @returns true for the address spaces whose pointer parameters are always rewritten
bool IsAlwaysRewritten(builtin::AddressSpace space) {
    return space == builtin::AddressSpace::kStorage || space == builtin::AddressSpace::kUniform ||
           space == builtin::AddressSpace::kWorkgroup;
}

/// @returns true for the address spaces whose rewritten pointers keep a base pointer parameter
bool KeepsBasePointer(builtin::AddressSpace space) {
    return space == builtin::AddressSpace::kFunction || space == builtin::AddressSpace::kPrivate;
}

/// Where an access path starts.
struct ChainOrigin {
    /// The type of the origin variable: a reference for a `var`, a pointer for a parameter
    const type::Type* type = nullptr;
    /// The origin variable
    const sem::Variable* variable = nullptr;
    /// The address space of the variable, or of the pointer for a pointer-typed origin
    builtin::AddressSpace space = builtin::AddressSpace::kUndefined;
};

/// One step of an access path: a structure member, or an index whose expression is found by its
/// slot in the index expressions of the chain that recorded it.
struct PathStep {
    /// Which kind of step
    enum class Kind : uint8_t { kMember, kIndex };
    /// The kind of step
    Kind kind = Kind::kMember;
    /// The member name of a member step
    Symbol member;
    /// The slot of an index step
    uint64_t slot = 0;

    bool operator==(const PathStep& other) const {
        if (kind != other.kind) {
            return false;
        }
        return kind == Kind::kMember ? member == other.member : slot == other.slot;
    }
};

/// An origin and the steps from it to the memory that a pointer or reference designates.
struct ChainPath {
    /// The start of the path
    ChainOrigin origin;
    /// The steps
    std::vector<PathStep> steps;

    /// @returns the number of index steps
    size_t NumIndexSteps() const {
        return static_cast<size_t>(std::count_if(steps.begin(), steps.end(), [](const PathStep& s) {
            return s.kind == PathStep::Kind::kIndex;
        }));
    }

    /// Paths are equal when their origin type, origin variable and steps are; the address space
    /// follows from the origin and does not take part.
    bool operator==(const ChainPath& other) const {
        return origin.type == other.origin.type && origin.variable == other.origin.variable &&
               steps == other.steps;
    }
};

/// Hash of a ChainPath, consistent with its equality.
struct ChainPathHash {
    size_t operator()(const ChainPath& path) const {
        uint64_t hash = std::hash<const void*>{}(path.origin.type);
        HashCombine(hash, std::hash<const void*>{}(path.origin.variable));
        HashCombine(hash, path.steps.size());
        for (const PathStep& step : path.steps) {
            HashCombine(hash,
                        step.kind == PathStep::Kind::kMember ? step.member.Value() : step.slot);
        }
        return static_cast<size_t>(hash);
    }
};

/// A path being grown over the expressions of a function, with the index expressions of its
/// index steps.
struct AccessChain : ChainPath {
    /// The index expression of each index step, in the order the steps were added
    std::vector<const sem::ValueExpression*> index_exprs;
    /// True when the chain is the argument of a rewritten pointer parameter of some call
    bool passed_to_variant = false;
};

/// The pointer parameters that one variant rewrites, each with the path of its argument as seen
/// from the calling variant. The entries are kept in parameter order, so equality and hash do
/// not depend on the order in which the entries were added.
struct VariantKey {
    /// One rewritten parameter
    struct Entry {
        const sem::Parameter* param;
        ChainPath path;
        bool operator==(const Entry& other) const {
            return param == other.param && path == other.path;
        }
    };
    /// The entries, by ascending parameter index
    std::vector<Entry> entries;

    /// @returns the path of `param`, or null when the key does not rewrite it
    const ChainPath* Find(const sem::Variable* param) const {
        for (const Entry& entry : entries) {
            if (entry.param == param) {
                return &entry.path;
            }
        }
        return nullptr;
    }

    /// Adds the path of `param`
    void Add(const sem::Parameter* param, ChainPath path) {
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const Entry& e) { return e.param->Index() > param->Index(); });
        entries.insert(it, Entry{param, std::move(path)});
    }

    bool operator==(const VariantKey& other) const { return entries == other.entries; }
};

/// Hash of a VariantKey: each entry's hash is combined by xor, so that the entry order does not
/// matter.
struct VariantKeyHash {
    size_t operator()(const VariantKey& key) const {
        uint64_t hash = key.entries.size();
        for (const VariantKey::Entry& entry : key.entries) {
            hash ^= std::hash<const void*>{}(entry.param) * 31u + ChainPathHash{}(entry.path);
        }
        return static_cast<size_t>(hash);
    }
};

/// The names of the parameters that replace one rewritten pointer parameter.
struct VariantParamNames {
    /// The kept pointer to the origin variable (function and private paths), or invalid
    Symbol base_param;
    /// The array of run-time indices, or invalid
    Symbol indices_param;
};

/// One variant of a function.
struct VariantInfo {
    /// The name of the variant function
    Symbol fn_symbol;
    /// The variant to call for each call of the body whose callee was planned
    std::unordered_map<const sem::Call*, Symbol> call_targets;
    /// The new parameter names of each rewritten parameter
    std::unordered_map<const sem::Parameter*, VariantParamNames> param_names;
    /// Orders the variants of a function: 0 for the unchanged variant, then rising in the order
    /// the variants are made
    uint64_t creation_rank = 0;
};

/// What is known about one user function.
struct FnInfo {
    /// The variants, by key
    std::unordered_map<VariantKey, VariantInfo, VariantKeyHash> variant_table;
    /// The index expressions of the function that are saved in a `let`, with the let's name
    std::unordered_map<const sem::ValueExpression*, Symbol> saved_indices;
};

/// The variant being cloned.
struct VariantCloneScope {
    FnInfo* fn_info = nullptr;
    VariantInfo* variant = nullptr;
    const VariantKey* key = nullptr;
};

}  // namespace

DirectVariableAccess::Config::Config(const Options& opts) : options(opts) {}

DirectVariableAccess::Config::~Config() = default;

/// The working state of one Apply() call.
struct DirectVariableAccess::State {
    /// The destination
    ProgramBuilder builder;
    /// The clone context
    CloneContext clone_ctx;
    /// The options of this run
    const Options& options;
    /// The semantic table of the source program
    const sem::Info& sem_info;
    /// The user functions
    std::unordered_map<const sem::Function*, FnInfo*> fn_table;
    /// The generated index-array aliases, by path; invalid for a path without index
    std::unordered_map<ChainPath, Symbol, ChainPathHash> index_array_aliases;
    /// The access chains, each under the outermost expression it has reached
    std::unordered_map<const sem::Expression*, AccessChain*> chain_by_expr;
    /// The function records
    std::deque<FnInfo> fn_infos;
    /// The chains
    std::deque<AccessChain> chains;
    /// Places the saved index lets
    HoistToDeclBefore hoister{clone_ctx};
    /// The output symbol of each suffixed parameter name text
    std::unordered_map<std::string, Symbol> suffixed_names;
    /// The variant being cloned, while the clone runs
    VariantCloneScope* clone_scope = nullptr;
    /// The declarations made for the function being cloned, in output order
    std::vector<const ast::Node*>* new_decls = nullptr;
    /// The saved index expression whose own let is being built: it is cloned, not replaced
    const sem::ValueExpression* saving_index = nullptr;

    State(const Program* src, const Options& opts)
        : clone_ctx(&builder, src, true), options(opts), sem_info(src->Sem()) {}

    /// @returns true when `program` enables the pointer parameters that this transform
    /// removes; asked before a state (with its builder) is made
    static bool HasWork(const Program& program) {
        const sem::Module* module = program.Sem().Module();
        return module != nullptr && module->Extensions().Contains(
                                        builtin::Extension::kQuorvaneExperimentalFullPtrParameters);
    }

    /// @returns the transformed program; HasWork() must hold
    std::optional<Program> Run(const DataMap& inputs) {
        const sem::Module* module = sem_info.Module();
        for (const ast::Node* node : clone_ctx.src->ASTNodes().Objects()) {
            if (auto* expr = sem_info.Get<sem::ValueExpression>(node)) {
                GrowChains(expr);
            }
        }
        // Callers come after their callees in dependency order: walk backwards so that every
        // function has all its variants before its own calls are planned.
        const auto& decls = module->DependencyOrderedDeclarations();
        for (size_t i = decls.Length(); i-- > 0;) {
            if (auto* fn = AsExactly<sem::Function>(sem_info.Get(decls[i]))) {
                FnInfo* info = GetFnInfo(fn);
                PlanFunction(fn, info);
                // A removed function has no variant and leaves nothing.
                if (!info->variant_table.empty()) {
                    TransformFunction(fn, info);
                }
            }
        }
        PruneAndHoistChains();
        TransformAccessChainExpressions();

        VariantCloneScope scope;
        clone_scope = &scope;
        clone_ctx.Clone();
        clone_scope = nullptr;
        return Transform::ResolveOutput(std::move(builder), inputs);
    }

    /// @returns the record of `fn`, made when missing
    FnInfo* GetFnInfo(const sem::Function* fn) {
        FnInfo*& info = fn_table[fn];
        if (info == nullptr) {
            info = &fn_infos.emplace_back();
        }
        return info;
    }

    /// @returns the chain of `expr`, or null
    AccessChain* ChainOf(const sem::Expression* expr) const {
        auto it = chain_by_expr.find(expr);
        return it == chain_by_expr.end() ? nullptr : it->second;
    }

    /// Starts a chain at the variable `var`, for the expression `expr`.
    void StartChain(const sem::Variable* var, const sem::Expression* expr) {
        AccessChain& chain = chains.emplace_back();
        chain.origin.type = var->Type();
        chain.origin.variable = var;
        chain.origin.space = var->AddressSpace();
        if (auto* ptr = var->Type()->As<type::Pointer>()) {
            chain.origin.space = ptr->AddressSpace();
        }
        chain_by_expr[expr] = &chain;
    }

    /// Moves the chain of `operand`, if any, to `expr`.
    /// @returns the chain, or null
    AccessChain* TakeOver(const sem::Expression* operand, const sem::Expression* expr) {
        auto it = chain_by_expr.find(operand);
        if (it == chain_by_expr.end()) {
            return nullptr;
        }
        AccessChain* chain = it->second;
        chain_by_expr.erase(it);
        chain_by_expr[expr] = chain;
        return chain;
    }

    /// Starts or grows the chains of the memory views that `expr` forms.
    void GrowChains(const sem::ValueExpression* expr) {
        if (auto* user = AsExactly<sem::VariableUser>(expr)) {
            const sem::Variable* var = user->Variable();
            const ast::Variable* decl = var->Declaration();
            const bool is_pointer = var->Type()->Is<type::Pointer>();
            if (decl->Is<ast::Var>()) {
                if (var->AddressSpace() != builtin::AddressSpace::kHandle) {
                    StartChain(var, expr);
                }
            } else if (decl->Is<ast::Parameter>()) {
                if (is_pointer) {
                    StartChain(var, expr);
                }
            } else if (decl->Is<ast::Let>() && is_pointer) {
                // Every use of a pointer let gets a copy of the chain of its initializer.
                if (AccessChain* init = ChainOf(sem_info.Get(decl->initializer))) {
                    chain_by_expr[expr] = &chains.emplace_back(*init);
                }
            }
            return;
        }
        if (auto* member = AsExactly<sem::StructMemberAccess>(expr)) {
            if (AccessChain* chain = TakeOver(member->Object(), expr)) {
                PathStep step;
                step.kind = PathStep::Kind::kMember;
                step.member = member->Member()->Name();
                chain->steps.push_back(step);
            }
            return;
        }
        if (auto* index = AsExactly<sem::IndexAccessorExpression>(expr)) {
            if (AccessChain* chain = TakeOver(index->Object(), expr)) {
                PathStep step;
                step.kind = PathStep::Kind::kIndex;
                step.slot = chain->index_exprs.size();
                chain->steps.push_back(step);
                chain->index_exprs.push_back(index->Index());
            }
            return;
        }
        if (auto* unary = expr->Declaration()->As<ast::UnaryOpExpression>()) {
            if (unary->op == ast::UnaryOp::kAddressOf || unary->op == ast::UnaryOp::kIndirection) {
                TakeOver(sem_info.Get(unary->expr), expr);
            }
        }
    }

    /// Adds the unchanged variant of a function that no caller planned, or removes the function
    /// when one of its pointer parameters points into storage, uniform or workgroup memory; then
    /// plans the calls of every variant.
    void PlanFunction(const sem::Function* fn, FnInfo* info) {
        if (info->variant_table.empty()) {
            // No caller gives a path for a pointer into storage, uniform or workgroup memory,
            // and the targets take no such pointer as a parameter: a function with one, at any
            // position, is dropped, and its calls plan nothing.
            for (const sem::Parameter* param : fn->Parameters()) {
                auto* ptr = param->Type()->As<type::Pointer>();
                if (ptr && IsAlwaysRewritten(ptr->AddressSpace())) {
                    clone_ctx.Remove(clone_ctx.src->AST().GlobalDeclarations(), fn->Declaration());
                    return;
                }
            }
            VariantInfo unchanged;
            unchanged.fn_symbol = clone_ctx.Clone(fn->Declaration()->name->symbol);
            info->variant_table.emplace(VariantKey{}, std::move(unchanged));
        }
        const std::vector<const sem::Call*> calls = fn->DirectCalls();
        for (const sem::Call* call : calls) {
            PlanCall(info, call);
        }
    }

    /// Plans, for every variant of the caller, the callee variant that `call` reaches.
    void PlanCall(FnInfo* caller_info, const sem::Call* call) {
        auto* target = AsExactly<sem::Function>(call->Target());
        if (target == nullptr) {
            return;
        }
        const auto& params = target->Parameters();
        if (std::none_of(params.begin(), params.end(),
                         [](const sem::Parameter* p) { return p->Type()->Is<type::Pointer>(); })) {
            return;
        }
        bool rewritten = false;
        for (auto& [caller_key, caller_variant] : VariantsInOrder(*caller_info)) {
            VariantKey key;
            const auto& args = call->Arguments();
            for (size_t i = 0; i < args.Length() && i < params.Length(); i++) {
                const sem::Parameter* param = params[i];
                if (!param->Type()->Is<type::Pointer>()) {
                    continue;
                }
                AccessChain* chain = ChainOf(args[i]);
                if (chain == nullptr) {
                    continue;
                }
                // A pointer parameter that the calling variant keeps is passed on as written;
                // the callee keeps its parameter, whose type accepts the argument.
                auto* origin_param = AsExactly<sem::Parameter>(chain->origin.variable);
                if (origin_param != nullptr && caller_key->Find(origin_param) == nullptr) {
                    continue;
                }
                ChainPath path = PathInVariant(*caller_key, *chain);
                const builtin::AddressSpace space = path.origin.space;
                if (IsAlwaysRewritten(space)) {
                    chain->passed_to_variant = true;
                    key.Add(param, std::move(path));
                } else if ((space == builtin::AddressSpace::kPrivate &&
                            options.rewrite_private_pointers) ||
                           (space == builtin::AddressSpace::kFunction &&
                            options.rewrite_function_pointers)) {
                    chain->passed_to_variant = true;
                    path.origin.variable = param;
                    key.Add(param, std::move(path));
                }
            }
            FnInfo* target_info = GetFnInfo(target);
            auto it = target_info->variant_table.find(key);
            if (it == target_info->variant_table.end()) {
                it = target_info->variant_table.emplace(key, VariantInfo{}).first;
                it->second = CreateVariant(target, target_info, it->first);
            }
            caller_variant->call_targets[call] = it->second.fn_symbol;
            rewritten = rewritten || !key.entries.empty();
        }
        if (rewritten) {
            TransformCall(call);
        }
    }

    /// @returns the path of `chain` as seen from the variant with the key `caller_key`
    ChainPath PathInVariant(const VariantKey& caller_key, const AccessChain& chain) const {
        if (auto* param = AsExactly<sem::Parameter>(chain.origin.variable)) {
            if (const ChainPath* incoming = caller_key.Find(param)) {
                ChainPath path = *incoming;
                path.steps.insert(path.steps.end(), chain.steps.begin(), chain.steps.end());
                return path;
            }
        }
        ChainPath path;
        path.origin = chain.origin;
        path.steps = chain.steps;
        return path;
    }

    /// @returns the variants of `info` by ascending creation rank
    std::vector<std::pair<const VariantKey*, VariantInfo*>> VariantsInOrder(FnInfo& info) const {
        std::vector<std::pair<const VariantKey*, VariantInfo*>> out;
        for (auto& [key, variant] : info.variant_table) {
            out.emplace_back(&key, &variant);
        }
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
            return a.second->creation_rank < b.second->creation_rank;
        });
        return out;
    }

    /// Drops the chains that need no rewriting and saves the index expressions that a later
    /// statement could see changed.
    void PruneAndHoistChains() {
        std::vector<const sem::Expression*> exprs;
        exprs.reserve(chain_by_expr.size());
        for (auto& entry : chain_by_expr) {
            exprs.push_back(entry.first);
        }
        std::sort(exprs.begin(), exprs.end(),
                  [](const sem::Expression* a, const sem::Expression* b) {
                      return a->Declaration()->node_id.value < b->Declaration()->node_id.value;
                  });
        for (const sem::Expression* expr : exprs) {
            AccessChain* chain = chain_by_expr[expr];
            if (!chain->passed_to_variant && !IsExactly<sem::Parameter>(chain->origin.variable)) {
                chain_by_expr.erase(expr);
                continue;
            }
            MaybeHoistDynamicIndices(chain, expr->Stmt());
        }
    }

    /// Saves in a `let` each index expression of `chain` that is evaluated before `usage` and
    /// could change in between.
    void MaybeHoistDynamicIndices(AccessChain* chain, const sem::Statement* usage) {
        for (const sem::ValueExpression* idx : chain->index_exprs) {
            if (idx->ConstantValue() != nullptr || idx->Stmt() == usage || idx->Stmt() == nullptr) {
                continue;
            }
            if (auto* user = AsExactly<sem::VariableUser>(idx->UnwrapMaterialize())) {
                const ast::Variable* decl = user->Variable()->Declaration();
                if (decl->IsAnyOf<ast::Let, ast::Parameter>()) {
                    continue;
                }
            }
            FnInfo* info = GetFnInfo(idx->Stmt()->Function());
            if (info->saved_indices.count(idx) != 0) {
                continue;
            }
            const Symbol name = builder.Symbols().New("ptr_index_save");
            hoister.InsertBefore(idx->Stmt(), [this, idx, name]() -> const ast::Statement* {
                // The let holds the index itself: the handler must not replace this one
                // expression by the let's name, while its parts are rewritten as usual.
                const sem::ValueExpression* outer = saving_index;
                saving_index = idx;
                const ast::Expression* init = clone_ctx.Clone(idx->Declaration());
                saving_index = outer;
                return builder.Decl(builder.Let(builder.GetSource(), name, init));
            });
            info->saved_indices.emplace(idx, name);
        }
    }

    /// @returns the new variant of `fn` for `key`
    VariantInfo CreateVariant(const sem::Function* fn, FnInfo* info, const VariantKey& key) {
        VariantInfo variant;
        const ast::Function* decl = fn->Declaration();
        if (key.entries.empty()) {
            variant.fn_symbol = clone_ctx.Clone(decl->name->symbol);
            return variant;
        }
        std::string name = decl->name->symbol.Name();
        for (const VariantKey::Entry& entry : key.entries) {
            name += "_" + PathLabel(entry.path);
        }
        for (const VariantKey::Entry& entry : key.entries) {
            const sem::Parameter* param = entry.param;
            const bool has_indices = entry.path.NumIndexSteps() > 0;
            VariantParamNames names;
            if (KeepsBasePointer(entry.path.origin.space)) {
                if (has_indices) {
                    names.base_param = SuffixedName(param, "_base");
                    names.indices_param = SuffixedName(param, "_indices");
                } else {
                    names.base_param = clone_ctx.Clone(param->Declaration()->name->symbol);
                }
            } else if (has_indices) {
                names.indices_param = clone_ctx.Clone(param->Declaration()->name->symbol);
            }
            variant.param_names.emplace(param, names);
        }
        variant.fn_symbol = builder.Symbols().New(name);
        variant.creation_rank = info->variant_table.size() + 1;
        return variant;
    }

    /// @returns the output symbol for the name of `param` followed by `suffix`; one symbol per
    /// text for the whole run
    Symbol SuffixedName(const sem::Parameter* param, const std::string& suffix) {
        const std::string text = param->Declaration()->name->symbol.Name() + suffix;
        auto it = suffixed_names.find(text);
        if (it == suffixed_names.end()) {
            it = suffixed_names.emplace(text, builder.Symbols().New(text)).first;
        }
        return it->second;
    }

    /// @returns the label of `path`: the origin's name ("F" for function and private memory),
    /// then "_" and the member name or "X" for each step
    std::string PathLabel(const ChainPath& path) const {
        std::string label = KeepsBasePointer(path.origin.space)
                                ? "F"
                                : path.origin.variable->Declaration()->name->symbol.Name();
        for (const PathStep& step : path.steps) {
            label += "_";
            label += step.kind == PathStep::Kind::kMember ? step.member.Name() : "X";
        }
        return label;
    }

    /// @returns the type naming the index-array alias of `path`, made on first use, or no type
    /// when the path has no index step
    ast::Type IndexArrayAlias(const ChainPath& path) {
        auto it = index_array_aliases.find(path);
        if (it == index_array_aliases.end()) {
            Symbol name;
            if (const size_t n = path.NumIndexSteps(); n > 0) {
                name = builder.Symbols().New(PathLabel(path));
                const Source& source = builder.GetSource();
                auto* alias = builder.create<ast::Alias>(
                    source, builder.Ident(name),
                    builder.ty.array(source, builder.ty.u32(), static_cast<uint32_t>(n)));
                if (new_decls != nullptr) {
                    new_decls->push_back(alias);
                } else {
                    builder.AST().AddTypeDecl(alias);
                }
            }
            it = index_array_aliases.emplace(path, name).first;
        }
        if (!it->second.IsValid()) {
            return ast::Type{};
        }
        return ast::Type{builder.Expr(it->second)};
    }

    /// @returns the expression of the origin variable, dereferenced when `deref` is set and the
    /// origin is a pointer
    const ast::Expression* OriginExpr(const ChainOrigin& origin, bool deref) {
        const Source& source = builder.GetSource();
        if (auto* param = origin.variable->As<sem::Parameter>()) {
            if (clone_scope->variant != nullptr) {
                auto it = clone_scope->variant->param_names.find(param);
                if (it != clone_scope->variant->param_names.end()) {
                    const ast::Expression* expr = builder.Expr(it->second.base_param);
                    if (deref) {
                        expr = builder.create<ast::UnaryOpExpression>(
                            source, ast::UnaryOp::kIndirection, expr);
                    }
                    return expr;
                }
            }
        }
        const ast::Expression* expr =
            builder.Expr(clone_ctx.Clone(origin.variable->Declaration()->name->symbol));
        if (deref && origin.variable->Type()->Is<type::Pointer>()) {
            expr = builder.create<ast::UnaryOpExpression>(source, ast::UnaryOp::kIndirection, expr);
        }
        return expr;
    }

    /// @returns `object` followed by `step`, whose index is made by `index`
    template <typename F>
    const ast::Expression* StepExpr(const ast::Expression* object,
                                    const PathStep& step,
                                    F&& index) {
        const Source& source = builder.GetSource();
        if (step.kind == PathStep::Kind::kIndex) {
            return builder.create<ast::IndexAccessorExpression>(source, object, index(step.slot));
        }
        return builder.create<ast::MemberAccessorExpression>(
            source, object, builder.Ident(clone_ctx.Clone(step.member)));
    }

    /// @returns the index `e` for an index array or an access: a constant as a literal without
    /// suffix, else the clone of `e`, converted to u32 when `to_u32` is set and needed
    const ast::Expression* IndexExpr(const sem::ValueExpression* e, bool to_u32) {
        const Source& source = builder.GetSource();
        if (const constant::Value* value = e->ConstantValue()) {
            return builder.create<ast::IntLiteralExpression>(
                source, static_cast<int64_t>(value->ValueAs<AInt>().value),
                ast::IntLiteralExpression::Suffix::kNone);
        }
        const ast::Expression* expr = clone_ctx.Clone(e->Declaration());
        if (to_u32) {
            const type::Type* ty = e->UnwrapMaterialize()->Type()->UnwrapRef();
            if (!ty->IsAnyOf<type::U32, type::AbstractInt>()) {
                expr = builder.Call(source, builder.ty.u32().expr,
                                    vesk::utils::Vector<const ast::Expression*, 1>{expr});
            }
        }
        return expr;
    }

    /// Registers the replacement of the declaration of `fn` by its variants, which stand where
    /// the function stood, each after the index-array aliases first asked for while it was made.
    /// The declarations are emitted as insertions into the module's declaration list, so that
    /// they keep this order whatever order the module clone appends declarations in.
    void TransformFunction(const sem::Function* fn, FnInfo* info) {
        const ast::Function* decl = fn->Declaration();
        const auto& globals = clone_ctx.src->AST().GlobalDeclarations();
        clone_ctx.Remove(globals, decl);
        clone_ctx.InsertBefore(globals, decl, [this, fn, info, decl]() -> const ast::Node* {
            std::vector<const ast::Node*> decls = MakeVariants(fn, info);
            const auto& list = clone_ctx.src->AST().GlobalDeclarations();
            // Further insertions at the same place run right after this one, in order.
            for (size_t i = 1; i < decls.size(); i++) {
                const ast::Node* node = decls[i];
                clone_ctx.InsertBefore(list, decl, [node] { return node; });
            }
            return decls.front();
        });
    }

    /// @returns the variants of `fn` by ascending creation rank, each preceded by the aliases
    /// first asked for while it was made
    std::vector<const ast::Node*> MakeVariants(const sem::Function* fn, FnInfo* info) {
        const ast::Function* decl = fn->Declaration();
        std::vector<const ast::Node*> decls;
        std::vector<const ast::Node*>* outer_decls = new_decls;
        new_decls = &decls;
        FnInfo* outer_info = clone_scope->fn_info;
        clone_scope->fn_info = info;
        for (auto& [key, variant] : VariantsInOrder(*info)) {
            VariantInfo* outer_variant = clone_scope->variant;
            const VariantKey* outer_key = clone_scope->key;
            clone_scope->variant = variant;
            clone_scope->key = key;

            vesk::utils::Vector<const ast::Parameter*, 8> params;
            for (const sem::Parameter* param : fn->Parameters()) {
                const ChainPath* path = key->Find(param);
                if (path == nullptr) {
                    params.Push(clone_ctx.Clone(param->Declaration()));
                    continue;
                }
                const VariantParamNames& names = variant->param_names.at(param);
                const Source& source = builder.GetSource();
                if (names.base_param.IsValid()) {
                    ast::Type ty =
                        builder.ty.ptr(source, CreateASTTypeFor(clone_ctx, path->origin.type),
                                       path->origin.space, builtin::Access::kUndefined);
                    params.Push(builder.create<ast::Parameter>(
                        source, builder.Ident(names.base_param), ty, vesk::utils::Empty));
                }
                if (names.indices_param.IsValid()) {
                    params.Push(
                        builder.create<ast::Parameter>(source, builder.Ident(names.indices_param),
                                                       IndexArrayAlias(*path), vesk::utils::Empty));
                }
            }
            ast::Type ret = clone_ctx.Clone(decl->return_type);
            auto* body = clone_ctx.Clone(decl->body);
            auto attrs = clone_ctx.Clone(decl->attributes);
            auto ret_attrs = clone_ctx.Clone(decl->return_type_attributes);
            decls.push_back(builder.create<ast::Function>(
                builder.GetSource(), builder.Ident(variant->fn_symbol), std::move(params), ret,
                body, std::move(attrs), std::move(ret_attrs)));
            clone_scope->variant = outer_variant;
            clone_scope->key = outer_key;
        }
        clone_scope->fn_info = outer_info;
        new_decls = outer_decls;
        return decls;
    }

    /// Registers the replacement of `call` by a call of the variant that the active variant
    /// planned for it.
    void TransformCall(const sem::Call* call) {
        clone_ctx.Replace(call->Declaration(), [this, call]() -> const ast::Expression* {
            const Source& source = builder.GetSource();
            VariantInfo* variant = clone_scope->variant;
            if (variant == nullptr) {
                return call->Declaration()->Clone(clone_ctx);
            }
            auto target_it = variant->call_targets.find(call);
            if (target_it == variant->call_targets.end()) {
                return call->Declaration()->Clone(clone_ctx);
            }
            const VariantKey& active_key = *clone_scope->key;
            const auto& params = call->Target()->Parameters();
            vesk::utils::Vector<const ast::Expression*, 8> args;
            for (size_t i = 0; i < call->Arguments().Length(); i++) {
                const sem::ValueExpression* arg = call->Arguments()[i];
                AccessChain* chain = ChainOf(arg);
                auto* ptr = i < params.Length() ? params[i]->Type()->As<type::Pointer>() : nullptr;
                auto* origin_param =
                    chain ? AsExactly<sem::Parameter>(chain->origin.variable) : nullptr;
                const ChainPath* incoming =
                    origin_param != nullptr ? active_key.Find(origin_param) : nullptr;
                // A chain from a pointer parameter that this variant keeps is passed as written.
                if (ptr == nullptr || chain == nullptr ||
                    (origin_param != nullptr && incoming == nullptr)) {
                    args.Push(clone_ctx.Clone(arg->Declaration()));
                    continue;
                }
                const ChainPath path = PathInVariant(active_key, *chain);
                if (KeepsBasePointer(ptr->AddressSpace())) {
                    const ast::Expression* base = OriginExpr(chain->origin, false);
                    if (origin_param == nullptr) {
                        base = builder.create<ast::UnaryOpExpression>(
                            source, ast::UnaryOp::kAddressOf, base);
                    }
                    args.Push(base);
                }
                if (ast::Type alias = IndexArrayAlias(path)) {
                    vesk::utils::Vector<const ast::Expression*, 8> elements;
                    if (incoming != nullptr) {
                        const Symbol indices = variant->param_names.at(origin_param).indices_param;
                        const size_t n = incoming->NumIndexSteps();
                        for (size_t k = 0; k < n; k++) {
                            elements.Push(builder.create<ast::IndexAccessorExpression>(
                                source, builder.Expr(indices),
                                builder.create<ast::IntLiteralExpression>(
                                    source, static_cast<int64_t>(k),
                                    ast::IntLiteralExpression::Suffix::kU)));
                        }
                    }
                    for (const sem::ValueExpression* idx : chain->index_exprs) {
                        elements.Push(IndexExpr(idx, true));
                    }
                    args.Push(builder.Call(source, alias.expr, std::move(elements)));
                }
            }
            return builder.Call(source, builder.Expr(target_it->second), std::move(args));
        });
    }

    /// Registers the handler that rewrites, inside each variant, the saved index expressions and
    /// the chains that start at a rewritten pointer parameter.
    void TransformAccessChainExpressions() {
        clone_ctx.ReplaceAll([this](const ast::Expression* x) -> const ast::Expression* {
            if (clone_scope == nullptr || clone_scope->variant == nullptr) {
                return nullptr;
            }
            auto* s = sem_info.Get<sem::ValueExpression>(x);
            if (s == nullptr) {
                return nullptr;
            }
            if (s != saving_index) {
                auto saved = clone_scope->fn_info->saved_indices.find(s);
                if (saved != clone_scope->fn_info->saved_indices.end()) {
                    return builder.Expr(saved->second);
                }
            }
            AccessChain* chain = ChainOf(s);
            if (chain == nullptr) {
                return nullptr;
            }
            auto* param = AsExactly<sem::Parameter>(chain->origin.variable);
            const ChainPath* incoming = param ? clone_scope->key->Find(param) : nullptr;
            if (incoming == nullptr) {
                return nullptr;
            }
            const Source& source = builder.GetSource();
            const ast::Expression* expr = OriginExpr(incoming->origin, true);
            const Symbol indices = clone_scope->variant->param_names.at(param).indices_param;
            int64_t k = 0;
            for (const PathStep& step : incoming->steps) {
                expr = StepExpr(expr, step, [&](uint64_t) -> const ast::Expression* {
                    return builder.create<ast::IndexAccessorExpression>(
                        source, builder.Expr(indices),
                        builder.create<ast::IntLiteralExpression>(
                            source, k++, ast::IntLiteralExpression::Suffix::kNone));
                });
            }
            for (const PathStep& step : chain->steps) {
                expr = StepExpr(expr, step, [&](uint64_t slot) {
                    return IndexExpr(chain->index_exprs[slot], false);
                });
            }
            if (s->Type()->Is<type::Pointer>()) {
                expr =
                    builder.create<ast::UnaryOpExpression>(source, ast::UnaryOp::kAddressOf, expr);
            }
            return expr;
        });
    }
};

DirectVariableAccess::DirectVariableAccess() = default;

DirectVariableAccess::~DirectVariableAccess() = default;

Transform::Work DirectVariableAccess::HasWork(const Program* src, const DataMap&) const {
    return State::HasWork(*src) ? Work::kSome : Work::kNone;
}

std::optional<Program> DirectVariableAccess::Apply(const Program* src,
                                                   const DataMap& inputs,
                                                   DataMap&) const {
    Options options;
    if (auto* config = inputs.Get<Config>()) {
        options = config->options;
    }
    if (HasWork(src, inputs) == Work::kNone) {
        return std::nullopt;
    }
    State state(src, options);
    return state.Run(inputs);
}

Aspects DirectVariableAccess::HasWorkReads() const {
    return kOtherAspects;
}

}  // namespace vesk::transform
