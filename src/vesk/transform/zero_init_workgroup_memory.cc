/*
 * Adds code to the start of compute entry points that zeroes the workgroup variables they
 * reference, then makes the invocations wait at a barrier. For each entry point a fresh State
 * walks the variables' types down to places that one statement can zero, noting how many
 * iterations reach all elements of each place. Run() then groups the statements by that count and
 * shares the iterations out among the invocations by local invocation index. The edits are only
 * registered on the shared clone context, so every entry point must be handled before the final
 * clone.
 */
#include "vesk/transform/zero_init_workgroup_memory.h"

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/binary_expression.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/builtin_attribute.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/ast/workgroup_attribute.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/builtin_value.h"
#include "vesk/clone_context.h"
#include "vesk/constant/value.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/builtin_enum_expression.h"
#include "vesk/sem/function.h"
#include "vesk/sem/info.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/array.h"
#include "vesk/type/array_count.h"
#include "vesk/type/atomic.h"
#include "vesk/type/i32.h"
#include "vesk/type/struct.h"
#include "vesk/utils/hash.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/unique_vector.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::ZeroInitWorkgroupMemory);

namespace vesk::transform {
namespace {

/// One array index computed from an iteration number `i` as `(i % span) / stride`.
struct IndexTerm {
    /// The iteration span of the index
    uint32_t span = 0;
    /// The number of iterations for each value of the index
    uint32_t stride = 0;

    /// @returns true when both fields are equal
    bool operator==(const IndexTerm& other) const {
        // Equality and hash cover the same two fields, since terms are keys of the unique vector
        // and of the name map. Two arrays of 4 scalars both give span 4 and stride 1, and so share
        // one index name.
        return span == other.span && stride == other.stride;
    }
    /// @returns the hash of both fields
    uint64_t HashCode() const { return utils::HashOf(span, stride); }
};

}  // namespace

/// The working state of one compute entry point.
struct ZeroInitWorkgroupMemory::State {
    /// The ordered set of index terms of an expression or statement, outermost array first
    using Terms = utils::UniqueVector<IndexTerm, 4>;

    /// A place to be zeroed, with the iterations needed to reach each of its elements
    struct Expression {
        /// The place, in the destination program; null on failure
        const ast::Expression* expression = nullptr;
        /// The number of iterations
        uint32_t iteration_count = 0;
        /// The index terms on the way to the place
        Terms index_terms;
    };

    /// One zeroing statement with its iterations
    struct ZeroingStatement {
        /// The assignment or atomicStore call statement
        const ast::Statement* statement = nullptr;
        /// The number of iterations
        uint32_t iteration_count = 0;
        /// The index terms of the statement
        Terms index_terms;
    };

    /// An accessor: asked for n values, returns the place with its iterations
    using Accessor = std::function<Expression(uint32_t)>;
    /// Builds a new expression each call
    using ExprGenerator = std::function<const ast::Expression*()>;

    /// The clone context of the whole run
    CloneContext& ctx;
    /// The destination builder
    ProgramBuilder& b;
    /// The product of the workgroup dimensions when all are constant, else 0
    uint32_t constant_workgroup_size = 0;
    /// Builds the workgroup size when at least one dimension is not constant
    ExprGenerator workgroup_size_generator;
    /// The zeroing statements made so far
    std::vector<ZeroingStatement> zeroing_statements;
    /// The `let` names of the index terms
    utils::Hashmap<IndexTerm, Symbol, 8> index_names;

    /// Constructor
    explicit State(CloneContext& context) : ctx(context), b(*context.dst) {}

    /// @returns an unsigned integer literal
    const ast::Expression* U32(uint32_t value) {
        return b.create<ast::IntLiteralExpression>(Source{}, value,
                                                   ast::IntLiteralExpression::Suffix::kU);
    }

    /// @returns a binary expression
    const ast::Expression* Bin(ast::BinaryOp op,
                               const ast::Expression* lhs,
                               const ast::Expression* rhs) {
        return b.create<ast::BinaryExpression>(Source{}, op, lhs, rhs);
    }

    // Works in three stages: find the workgroup size, collect the zeroing statements of all
    // variables, then register the insertions. Nothing is inserted before the collection has
    // succeeded, so an early return leaves the entry point without a half-made prologue.
    void Run(const ast::Function* fn) {
        const Program* src = ctx.src;
        for (auto* attr : fn->attributes) {
            if (auto* wg = attr->As<ast::WorkgroupAttribute>();
                IsExactly<ast::WorkgroupAttribute>(wg)) {
                CalculateWorkgroupSize(wg);
                break;
            }
        }
        // A size of 0 alone is normal and means that the size is not constant; the generator then
        // supplies it. Only when both are unset is there no size to step the loops by.
        if (constant_workgroup_size == 0 && !workgroup_size_generator) {
            // A constant product that wrapped to zero: the resolver never lets one through.
            VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                << "workgroup size of '" << fn->name->symbol.Name() << "' is zero";
            return;
        }

        auto* fn_sem = src->Sem().Get(fn);
        if (fn_sem == nullptr) {
            return;
        }
        for (auto* var : fn_sem->TransitivelyReferencedGlobals()) {
            if (var->AddressSpace() != builtin::AddressSpace::kWorkgroup) {
                continue;
            }
            const Symbol name = ctx.Clone(var->Declaration()->name->symbol);
            // The root of the accessor chain. Arrays further down have already multiplied their
            // lengths into `n`, so the value that arrives here is the full iteration count of the
            // place. Each call makes a new identifier expression for the new statement.
            Accessor root = [this, name](uint32_t n) {
                Expression e;
                e.expression = b.Expr(name);
                e.iteration_count = n;
                return e;
            };
            if (!BuildZeroingStatements(var->Type()->UnwrapRef(), root)) {
                return;
            }
        }
        // An entry point that references no workgroup variable gets neither an added parameter nor
        // a barrier.
        if (zeroing_statements.empty()) {
            return;
        }

        // The local invocation index.
        ExprGenerator local_index;
        // Looks for an existing local invocation index, either as a parameter with the builtin
        // attribute or as a member of a struct parameter. The generator stored here captures
        // cloned symbols, since its expressions belong to the destination program.
        for (auto* param : fn->params) {
            const ast::BuiltinAttribute* builtin = nullptr;
            for (auto* attr : param->attributes) {
                if (IsExactly<ast::BuiltinAttribute>(attr)) {
                    builtin = attr->As<ast::BuiltinAttribute>();
                    break;
                }
            }
            if (builtin) {
                auto* value = src->Sem().Get<sem::BuiltinEnumExpression<builtin::BuiltinValue>>(
                    builtin->builtin);
                if (value && value->Value() == builtin::BuiltinValue::kLocalInvocationIndex) {
                    const Symbol name = ctx.Clone(param->name->symbol);
                    local_index = [this, name] { return b.Expr(name); };
                    break;
                }
            }
            auto* param_sem = src->Sem().Get(param);
            auto* str = param_sem ? param_sem->Type()->As<type::Struct>() : nullptr;
            if (str == nullptr) {
                continue;
            }
            for (auto* member : str->Members()) {
                if (member->Attributes().builtin == builtin::BuiltinValue::kLocalInvocationIndex) {
                    const Symbol param_name = ctx.Clone(param->name->symbol);
                    const Symbol member_name = ctx.Clone(member->Name());
                    local_index = [this, param_name, member_name] {
                        return b.create<ast::MemberAccessorExpression>(Source{}, b.Expr(param_name),
                                                                       b.Ident(member_name));
                    };
                    break;
                }
            }
        }
        if (!local_index) {
            // The parameter takes a fresh symbol, which may differ from the plain spelling if that
            // is already in use. The attribute's argument must keep the exact spelling, as it
            // names the builtin value.
            const Symbol name = b.Symbols().New("local_invocation_index");
            utils::Vector<const ast::Attribute*, 1> attrs{
                b.create<ast::BuiltinAttribute>(Source{}, b.Expr("local_invocation_index"))};
            auto* param =
                b.create<ast::Parameter>(Source{}, b.Ident(name), b.ty.u32(), std::move(attrs));
            ctx.InsertBack(fn->params, param);
            local_index = [this, name] { return b.Expr(name); };
        }

        // Group the statements by iteration count, in ascending order.
        std::map<uint32_t, std::vector<const ZeroingStatement*>> groups;
        for (auto& stmt : zeroing_statements) {
            // The groups hold pointers into `zeroing_statements`, which must not grow from here
            // on.
            groups[stmt.iteration_count].push_back(&stmt);
        }
        const uint32_t w = constant_workgroup_size;
        for (auto& group : groups) {
            const std::vector<const ZeroingStatement*>& stmts = group.second;
            // Statements of one group that use the same term share a single `let`. A term can also
            // occur in several groups with different values: with span 4 and stride 1 the index is
            // the plain iteration number in a group of 4 iterations, but the number modulo 4 in a
            // group of 8. Each group therefore declares its own in its own block.
            Terms terms;
            for (auto* stmt : stmts) {
                for (auto& term : stmt->index_terms) {
                    terms.Add(term);
                }
            }
            const uint32_t n = group.first;
            utils::Vector<const ast::Statement*, 8> block;
            // The declarations must come before the statements, which refer to the index names.
            // The block is moved into its statement afterwards, so this is called once per group.
            auto add_body = [&](const ExprGenerator& iteration) {
                for (auto* decl : BuildIndexDeclarations(n, terms, iteration)) {
                    block.Push(decl);
                }
                for (auto* stmt : stmts) {
                    block.Push(stmt->statement);
                }
            };
            const ast::Statement* stmt = nullptr;
            // Fewer iterations than invocations: each takes at most one. With a workgroup size of
            // 64 and 6 iterations, invocations 0 to 5 do one each and the others skip the block.
            if (w != 0 && n < w) {
                auto* cond = Bin(ast::BinaryOp::kLessThan, local_index(), U32(n));
                add_body(local_index);
                stmt = b.create<ast::IfStatement>(Source{}, cond, b.Block(std::move(block)),
                                                  nullptr, utils::Empty);
            } else if (w != 0 && n == w) {
                // As many iterations as invocations, so each does exactly the one of its own index
                // and no condition is needed. The block still gives the `let` declarations their
                // own scope.
                add_body(local_index);
                stmt = b.Block(std::move(block));
            } else {
                // More iterations than invocations, or a size not known here. Each invocation
                // starts at its own index and steps by the workgroup size, so that no iteration is
                // done twice or left out: with size 4 and 10 iterations, invocation 1 does 1, 5
                // and 9, and invocation 3 does 3 and 7.
                const Symbol idx = b.Symbols().New("idx");
                auto* init = b.Decl(b.create<ast::Var>(Source{}, b.Ident(idx), b.ty.u32(), nullptr,
                                                       nullptr, local_index(), utils::Empty));
                auto* cond = Bin(ast::BinaryOp::kLessThan, b.Expr(idx), U32(n));
                const ast::Expression* stride = w != 0 ? U32(w) : workgroup_size_generator();
                auto* cont = b.create<ast::AssignmentStatement>(
                    Source{}, b.Expr(idx), Bin(ast::BinaryOp::kAdd, b.Expr(idx), stride));
                add_body([this, idx] { return b.Expr(idx); });
                stmt = b.create<ast::ForLoopStatement>(Source{}, init, cond, cont,
                                                       b.Block(std::move(block)), utils::Empty);
            }
            ctx.InsertFront(fn->body->statements, stmt);
        }
        // Each invocation zeroes only its share, so none may enter the original body until the
        // others have finished. The barrier therefore has to stand between the zeroing code and
        // that body.
        auto* barrier = b.create<ast::CallStatement>(
            Source{}, b.Call(Source{}, b.Expr("workgroupBarrier"), utils::Empty));
        ctx.InsertFront(fn->body->statements, barrier);
    }

    // Leaves the size in one of two forms: a nonzero constant with no generator, or 0 with a
    // generator. For dimensions 4, N and 2, where N is an i32 without a constant value, the
    // constants multiply to 8 and the generator builds `u32(N) * 8u`.
    void CalculateWorkgroupSize(const ast::WorkgroupAttribute* attr) {
        constant_workgroup_size = 1;
        workgroup_size_generator = nullptr;
        for (const ast::Expression* dim : {attr->x, attr->y, attr->z}) {
            // An omitted dimension counts as 1 and leaves the product unchanged.
            if (dim == nullptr) {
                continue;
            }
            auto* sem = ctx.src->Sem().Get<sem::ValueExpression>(dim);
            if (sem && sem->ConstantValue()) {
                constant_workgroup_size *=
                    static_cast<uint32_t>(sem->ConstantValue()->ValueAs<u32>().value);
                continue;
            }
            // The size is added to a u32 loop variable and multiplied with u32 literals. WGSL does
            // not mix i32 and u32 in arithmetic, hence the conversion.
            const bool is_i32 = sem && sem->Type()->UnwrapRef()->Is<type::I32>();
            // Each further dimension without a constant value wraps the generator made so far,
            // which moves into `prev`. For the first one `prev` is empty and the value stands
            // alone; a second gives the product of both.
            workgroup_size_generator = [this, dim, is_i32,
                                        prev = std::move(workgroup_size_generator)] {
                const ast::Expression* value = ctx.Clone(dim);
                if (is_i32) {
                    value = b.Call(Source{}, b.Expr("u32"), utils::Vector{value});
                }
                if (prev) {
                    return Bin(ast::BinaryOp::kMultiply, prev(), value);
                }
                return value;
            };
        }
        if (workgroup_size_generator) {
            if (constant_workgroup_size != 1) {
                workgroup_size_generator = [this, size = constant_workgroup_size,
                                            prev = std::move(workgroup_size_generator)] {
                    return Bin(ast::BinaryOp::kMultiply, prev(), U32(size));
                };
            }
            // The constant part must be captured by the generator above before it is cleared, as 0
            // is what tells Run() to use the generator.
            constant_workgroup_size = 0;
        }
    }

    // True when a single assignment of `T()` can zero the type. An atomic cannot be assigned, and
    // an array is taken apart so that its elements can be spread over the invocations. One such
    // member at any depth makes the whole struct go member by member, while scalars, vectors and
    // matrices are zeroed in one piece.
    bool CanZeroWhole(const type::Type* ty) {
        if (ty->Is<type::Atomic>() || ty->Is<type::Array>()) {
            return false;
        }
        if (auto* str = ty->As<type::Struct>()) {
            for (auto* member : str->Members()) {
                if (!CanZeroWhole(member->Type())) {
                    return false;
                }
            }
        }
        return true;
    }

    // Descends through structs and arrays, wrapping the accessor at each level, and calls the
    // finished chain only at a leaf. False means that an error was reported, and it stops the walk
    // at every level.
    bool BuildZeroingStatements(const type::Type* ty, const Accessor& accessor) {
        if (CanZeroWhole(ty)) {
            // A leaf asks for one value and the arrays above it multiply that up. A plain i32
            // variable has no arrays above it, so it ends with one iteration and no index terms,
            // and a single invocation zeroes it.
            Expression place = accessor(1);
            if (place.expression == nullptr) {
                return false;
            }
            auto* zero = b.Call(Source{}, CreateASTTypeFor(ctx, ty).expr, utils::Empty);
            zeroing_statements.push_back(ZeroingStatement{
                b.create<ast::AssignmentStatement>(Source{}, place.expression, zero),
                place.iteration_count, place.index_terms});
            return true;
        }
        if (auto* atomic = ty->As<type::Atomic>()) {
            auto* zero = b.Call(Source{}, CreateASTTypeFor(ctx, atomic->Type()).expr, utils::Empty);
            Expression place = accessor(1);
            if (place.expression == nullptr) {
                return false;
            }
            // WGSL writes an atomic through a pointer, so the place is passed by address to
            // atomicStore, with a zero of the type inside the atomic.
            auto* addr = b.create<ast::UnaryOpExpression>(Source{}, ast::UnaryOp::kAddressOf,
                                                          place.expression);
            auto* call = b.Call(Source{}, b.Expr("atomicStore"),
                                utils::Vector<const ast::Expression*, 2>{addr, zero});
            zeroing_statements.push_back(
                ZeroingStatement{b.create<ast::CallStatement>(Source{}, call),
                                 place.iteration_count, place.index_terms});
            return true;
        }
        if (auto* str = ty->As<type::Struct>()) {
            for (auto* member : str->Members()) {
                const Symbol name = ctx.Clone(member->Name());
                // The outer accessor is captured by reference. This is sound because the new one
                // is called only within the recursive call below, while the outer one still
                // exists. A member access needs no index, so `n` passes through unchanged.
                Accessor access = [this, &accessor, name](uint32_t n) {
                    Expression parent = accessor(n);
                    if (parent.expression == nullptr) {
                        return Expression{};
                    }
                    parent.expression = b.create<ast::MemberAccessorExpression>(
                        Source{}, parent.expression, b.Ident(name));
                    return parent;
                };
                if (!BuildZeroingStatements(member->Type(), access)) {
                    return false;
                }
            }
            return true;
        }
        if (auto* arr = ty->As<type::Array>()) {
            Accessor access = [this, &accessor, arr](uint32_t n) {
                auto count = arr->ConstantCount();
                // The iteration counts and index terms are computed here as numbers, so the array
                // length must be a constant. The null expression returned on failure passes up
                // through the accessors to the leaf, which then returns false.
                if (!count || !arr->Count()->Is<type::ConstantArrayCount>()) {
                    b.Diagnostics().AddError(
                        diag::System::Transform,
                        "array size is an override-expression, when expected a "
                        "constant-expression.\nWas the SubstituteOverride transform run?");
                    return Expression{};
                }
                // The outer place is fetched first, so outer terms come before inner ones. For a 2
                // by 3 nested array the leaf asks for 1, the inner array asks for 3 and the outer
                // for 6. The outer term gets span 6 and stride 3, the inner one span 3 and stride
                // 1, so iteration 5 reaches element [1][2].
                Expression parent = accessor(n * *count);
                if (parent.expression == nullptr) {
                    return Expression{};
                }
                const IndexTerm term{n * *count, n};
                parent.index_terms.Add(term);
                const Symbol name = IndexName(term);
                parent.expression = b.create<ast::IndexAccessorExpression>(
                    Source{}, parent.expression, b.Expr(name));
                return parent;
            };
            return BuildZeroingStatements(arr->ElemType(), access);
        }
        VESK_UNREACHABLE(Transform, b.Diagnostics())
            << "could not zero workgroup type: " << ty->FriendlyName();
        return false;
    }

    // Gives one name per distinct term for the whole entry point, so that places in different
    // variables can use the same declared index.
    Symbol IndexName(const IndexTerm& term) {
        if (auto* name = index_names.Find(term)) {
            return *name;
        }
        const Symbol name = b.Symbols().New("i");
        index_names.Add(term, name);
        return name;
    }

    utils::Vector<const ast::Statement*, 8> BuildIndexDeclarations(uint32_t count,
                                                                   const Terms& terms,
                                                                   const ExprGenerator& iteration) {
        utils::Vector<const ast::Statement*, 8> out;
        for (auto& term : terms) {
            const ast::Expression* value = iteration();
            // The iteration number is below `count`, so the modulo would change nothing unless the
            // span is smaller. In a group of 6 iterations, span 6 with stride 3 becomes `idx /
            // 3u`, and span 3 with stride 1 becomes `idx % 3u`.
            if (term.span < count) {
                value = Bin(ast::BinaryOp::kModulo, value, U32(term.span));
            }
            if (term.stride != 1) {
                value = Bin(ast::BinaryOp::kDivide, value, U32(term.stride));
            }
            // The lookup finds a name for each term, because the array accessor calls IndexName()
            // whenever it makes one.
            const Symbol name = *index_names.Find(term);
            out.Push(b.Decl(
                b.create<ast::Let>(Source{}, b.Ident(name), b.ty.u32(), value, utils::Empty)));
        }
        return out;
    }
};

ZeroInitWorkgroupMemory::ZeroInitWorkgroupMemory() = default;

ZeroInitWorkgroupMemory::~ZeroInitWorkgroupMemory() = default;

// Looks only at module-scope declarations, not at their use. A workgroup variable that no compute
// entry point references still counts as work, and the program is then cloned without any zeroing
// code.
Transform::Work ZeroInitWorkgroupMemory::HasWork(const Program* src, const DataMap&) const {
    for (auto* var : src->AST().GlobalVariables()) {
        if (!IsExactly<ast::Var>(var)) {
            continue;
        }
        auto* sem = src->Sem().Get<sem::Variable>(var);
        if (sem && sem->AddressSpace() == builtin::AddressSpace::kWorkgroup) {
            return Work::kSome;
        }
    }
    return Work::kNone;
}

std::optional<Program> ZeroInitWorkgroupMemory::Apply(const Program* src,
                                                      const DataMap& inputs,
                                                      DataMap&) const {
    if (HasWork(src, inputs) == Work::kNone) {
        return std::nullopt;
    }

    ProgramBuilder b;
    CloneContext ctx{&b, src, /* premap_symbols */ true};
    for (auto* fn : src->AST().Functions()) {
        if (fn->PipelineStage() == ast::PipelineStage::kCompute) {
            // The size, the collected statements and the index names belong to one entry point, so
            // each gets a new State. Only the context and its builder carry over.
            State state{ctx};
            state.Run(fn);
        }
    }
    ctx.Clone();
    return Transform::ResolveOutput(std::move(b), inputs);
}

Aspects ZeroInitWorkgroupMemory::HasWorkReads() const {
    return kOtherAspects;
}

}  // namespace vesk::transform
