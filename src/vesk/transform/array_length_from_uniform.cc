/*
 * Replaces arrayLength calls on storage buffers with arithmetic on buffer sizes that the program
 * reads from a generated uniform buffer. Apply() checks the configuration and hands over to a
 * State, which walks the calls twice: first to find the highest size index, then to register a
 * replacement for each call whose buffer has an index. The uniform buffer is declared at the first
 * replacement, with a length taken from the first walk, so the order of the walks matters. Apart
 * from a missing configuration, a Result with the indices in use goes to the outputs whenever the
 * source calls arrayLength.
 */
#include "vesk/transform/array_length_from_uniform.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "vesk/ast/binary_expression.h"
#include "vesk/ast/binding_attribute.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/group_attribute.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/var.h"
#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/function.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/call.h"
#include "vesk/sem/function.h"
#include "vesk/sem/info.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/variable.h"
#include "vesk/type/array.h"
#include "vesk/type/reference.h"
#include "vesk/type/struct.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::ArrayLengthFromUniform);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::ArrayLengthFromUniform::Config);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::ArrayLengthFromUniform::Result);

namespace vesk::transform {
namespace {

// Reported both by the walk, for the shape of the argument, and by Replace(), for the store type
// of the buffer.
constexpr const char* kBadArgument =
    "expected form of arrayLength argument to be &array_var or &struct_var.array_member";

}  // namespace

/// The working state of one Apply() call.
struct ArrayLengthFromUniform::State {
    /// Constructor
    /// @param program the source program
    /// @param config the configuration
    State(const Program* program, const Config& config) : src(program), cfg(config) {}

    /// The source program
    const Program* const src;
    /// The configuration
    const Config& cfg;
    /// The destination builder
    ProgramBuilder b;
    /// The clone context from `src` into `b`
    CloneContext ctx{&b, src, true};
    /// The highest size index of a buffer that has an arrayLength call
    uint32_t max_index = 0;
    /// The size indices read by the rewritten program
    std::unordered_set<uint32_t> used_indices;
    /// The generated uniform buffer, made at the first replaced call
    const ast::Var* buffer_size_ubo = nullptr;

    /// The action of a walk: the call, the use of the buffer variable and the buffer variable
    using Action = std::function<
        void(const ast::CallExpression*, const sem::VariableUser*, const sem::GlobalVariable*)>;

    /// @returns true when a function of `src` calls arrayLength. Asked before a State (with its
    /// builder) is made.
    static bool CallsArrayLength(const Program* src) {
        for (const ast::Function* fn : src->AST().Functions()) {
            const sem::Function* sem_fn = src->Sem().Get(fn);
            if (sem_fn == nullptr) {
                continue;
            }
            // Looking at direct calls is enough, because the outer loop visits each function of
            // the module, called or not.
            for (const sem::Builtin* builtin : sem_fn->DirectlyCalledBuiltins()) {
                if (builtin->Type() == builtin::Function::kArrayLength) {
                    return true;
                }
            }
        }
        return false;
    }

    /// Visits every arrayLength call of the source program in node order. A call used as a
    /// statement is removed; every other call is handed to `action`. A malformed argument ends
    /// the walk with an internal error.
    void IterateArrayLengthOnStorageVar(const Action& action) {
        const sem::Info& sem = src->Sem();
        for (const ast::Node* node : src->ASTNodes().Objects()) {
            auto* call_expr = node->As<ast::CallExpression>();
            if (call_expr == nullptr) {
                continue;
            }
            const sem::ValueExpression* val = sem.GetVal(call_expr);
            // The call may sit below a materialize node, so that is unwrapped first. Each step
            // passes a null on, which leaves one test for all the ways a node can fail to be an
            // arrayLength call.
            auto* call = val ? val->UnwrapMaterialize()->As<sem::Call>() : nullptr;
            auto* builtin = call ? call->Target()->As<sem::Builtin>() : nullptr;
            if (builtin == nullptr || builtin->Type() != builtin::Function::kArrayLength) {
                continue;
            }

            // A call whose value is not used does nothing: drop the statement.
            if (auto* stmt = call->Stmt() ? call->Stmt()->Declaration() : nullptr) {
                if (auto* call_stmt = stmt->As<ast::CallStatement>()) {
                    // The call must be the statement's whole expression. In "f(arrayLength(&a));"
                    // the statement is a call statement too, but its expression is the call of f,
                    // so the inner call is kept and handed to the action.
                    if (call_stmt->expr == call_expr) {
                        RemoveStatement(ctx, call_stmt);
                        continue;
                    }
                }
            }

            auto* address_of = call_expr->args.IsEmpty()
                                   ? nullptr
                                   : call_expr->args[0]->As<ast::UnaryOpExpression>();
            if (address_of == nullptr || address_of->op != ast::UnaryOp::kAddressOf) {
                VESK_INTERNAL_ERROR(Transform, b.Diagnostics()) << kBadArgument;
                return;
            }
            const ast::Expression* storage_buffer_expr = address_of->expr;
            // Strips the member access, so "&s.arr" leads to "s" while "&arr" already names the
            // variable. One level is enough, because WGSL allows a runtime-sized array only as a
            // whole store type or as the last member of a structure that is not nested in another.
            if (auto* accessor = storage_buffer_expr->As<ast::MemberAccessorExpression>()) {
                storage_buffer_expr = accessor->object;
            }
            auto* user = sem.Get<sem::VariableUser>(storage_buffer_expr);
            // Null when what remains is not a direct use of a variable, for example a dereferenced
            // pointer.
            if (user == nullptr) {
                VESK_INTERNAL_ERROR(Transform, b.Diagnostics()) << kBadArgument;
                return;
            }
            auto* global = user->Variable()->As<sem::GlobalVariable>();
            if (global == nullptr) {
                VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                    << "storage buffer is not a global variable";
                return;
            }
            action(call_expr, user, global);
        }
    }

    /// @returns the size index of the buffer `global`, when it has one
    std::optional<uint32_t> SizeIndexOf(const sem::GlobalVariable* global) const {
        // A global without a binding point and a binding absent from the configuration give the
        // same answer, and Replace() then leaves the call as it is.
        if (!global->BindingPoint().has_value()) {
            return std::nullopt;
        }
        auto it = cfg.size_index_by_binding.find(*global->BindingPoint());
        if (it == cfg.size_index_by_binding.end()) {
            return std::nullopt;
        }
        return it->second;
    }

    /// @returns the uniform buffer of the sizes, made on the first request
    const ast::Var* SizeBuffer() {
        // Later calls share the first buffer. Its array length is fixed when it is made, so
        // max_index must already have its final value.
        if (buffer_size_ubo != nullptr) {
            return buffer_size_ubo;
        }
        const Source& source = b.GetSource();
        const Symbol struct_name = b.Symbols().New();
        // Four sizes are packed into each vec4, since arrays in the uniform address space need a
        // stride that is a multiple of 16 bytes. A highest index of 3 gives 3 / 4 + 1 = 1 element,
        // and 4 gives 2.
        auto* member = b.Create<ast::StructMember>(
            source, b.Ident("buffer_size"),
            b.ty.array(source, b.ty.vec4<vesk::u32>(), max_index / 4 + 1), vesk::utils::Empty);
        b.AST().AddTypeDecl(b.Create<ast::Struct>(
            source, b.Ident(struct_name), vesk::utils::Vector<const ast::StructMember*, 1>{member},
            vesk::utils::Empty));

        // Group and binding numbers are written without a suffix, unlike the operands made by
        // U32(). The value passes through int64_t, which holds the whole uint32_t range.
        auto literal = [&](uint32_t value) {
            return b.Create<ast::IntLiteralExpression>(source, static_cast<int64_t>(value),
                                                       ast::IntLiteralExpression::Suffix::kNone);
        };
        vesk::utils::Vector<const ast::Attribute*, 2> attrs{
            b.Create<ast::GroupAttribute>(source, literal(cfg.uniform_binding.group)),
            b.Create<ast::BindingAttribute>(source, literal(cfg.uniform_binding.binding)),
        };
        buffer_size_ubo =
            b.Var(source, b.Symbols().New(),
                  ProgramBuilder::VarOptions(
                      b, b.ty.FromSymbol(struct_name), builtin::AddressSpace::kUniform,
                      builtin::Access::kUndefined, nullptr, std::move(attrs)));
        b.AST().AddGlobalVariable(buffer_size_ubo);
        return buffer_size_ubo;
    }

    /// @returns a u32 literal of `value`
    const ast::Expression* U32(uint32_t value) {
        return b.Create<ast::IntLiteralExpression>(b.GetSource(), static_cast<int64_t>(value),
                                                   ast::IntLiteralExpression::Suffix::kU);
    }

    /// Replaces the arrayLength call `call` on the buffer `global`, when it has a size index.
    void Replace(const ast::CallExpression* call, const sem::GlobalVariable* global) {
        // This test comes before SizeBuffer(), so a program whose buffers all lack an index gets
        // no uniform buffer.
        std::optional<uint32_t> index = SizeIndexOf(global);
        if (!index.has_value()) {
            return;
        }
        used_indices.insert(*index);

        const Source& source = b.GetSource();
        const ast::Var* ubo = SizeBuffer();
        auto* sizes = b.Create<ast::MemberAccessorExpression>(source, b.Expr(ubo->name->symbol),
                                                              b.Ident("buffer_size"));
        // The index is split into a vec4 and a component of it: size index 6 reads
        // buffer_size[1u][2u], as 6 / 4 = 1 and 6 % 4 = 2.
        auto* element = b.Create<ast::IndexAccessorExpression>(source, sizes, U32(*index / 4));
        const ast::Expression* total =
            b.Create<ast::IndexAccessorExpression>(source, element, U32(*index % 4));

        const type::Type* store_type = global->Type()->UnwrapRef();
        const ast::Expression* length = nullptr;
        if (auto* str = store_type->As<type::Struct>()) {
            // A runtime-sized array can only be the last member, so the other members need no
            // look.
            const type::StructMember* last =
                str->Members().IsEmpty() ? nullptr : str->Members().Back();
            auto* arr = last ? last->Type()->As<type::Array>() : nullptr;
            if (arr == nullptr) {
                VESK_INTERNAL_ERROR(Transform, b.Diagnostics()) << kBadArgument;
                return;
            }
            // The size covers the whole buffer, so the bytes ahead of the array are taken off
            // first. For a u32 followed by array<f32>, the offset and the stride are both 4, and a
            // buffer of 44 bytes gives (44 - 4) / 4 = 10 elements.
            auto* minus_offset = b.Create<ast::BinaryExpression>(source, ast::BinaryOp::kSubtract,
                                                                 total, U32(last->Offset()));
            length = b.Create<ast::BinaryExpression>(source, ast::BinaryOp::kDivide, minus_offset,
                                                     U32(arr->Stride()));
        } else if (auto* arr = store_type->As<type::Array>()) {
            // A bare array starts at offset 0, so the size is divided directly. The division
            // rounds down and drops a partial last element: 44 bytes with a stride of 16 give 2.
            length = b.Create<ast::BinaryExpression>(source, ast::BinaryOp::kDivide, total,
                                                     U32(arr->Stride()));
        } else {
            VESK_INTERNAL_ERROR(Transform, b.Diagnostics()) << kBadArgument;
            return;
        }
        // This only registers the replacement; the new expression enters the program when
        // ctx.Clone() reaches the call.
        ctx.Replace(call, length);
    }

    /// Runs the transform.
    /// @returns the new program, or nothing when no call names a buffer with a size index
    std::optional<Program> Run(const DataMap& inputs, DataMap& outputs) {
        // The first walk only collects the maximum, over the buffers that are really queried and
        // not over the whole configuration. With a single walk, calls with indices 2 and then 9
        // would fix the array at one vec4, while index 9 needs 9 / 4 + 1 = 3.
        IterateArrayLengthOnStorageVar([&](const ast::CallExpression*, const sem::VariableUser*,
                                           const sem::GlobalVariable* global) {
            if (std::optional<uint32_t> index = SizeIndexOf(global)) {
                max_index = std::max(max_index, *index);
            }
        });
        IterateArrayLengthOnStorageVar(
            [&](const ast::CallExpression* call, const sem::VariableUser*,
                const sem::GlobalVariable* global) { Replace(call, global); });

        // Added before the early return below, so the caller also gets the record, possibly empty,
        // when no new program is made.
        outputs.Add<Result>(used_indices);
        // With no edit registered the clone would equal the source, so the caller can go on with
        // the source program.
        if (ctx.IsPlainCopy()) {
            return std::nullopt;
        }
        ctx.Clone();
        return Transform::ResolveOutput(std::move(b), inputs);
    }
};

ArrayLengthFromUniform::ArrayLengthFromUniform() = default;

ArrayLengthFromUniform::~ArrayLengthFromUniform() = default;

Transform::Work ArrayLengthFromUniform::HasWork(const Program* src, const DataMap& inputs) const {
    // A missing configuration counts as work, because a caller that asks here first would
    // otherwise never reach the error in Apply().
    const Config* cfg = inputs.Get<Config>();
    if (cfg == nullptr) {
        // Apply() reports the missing record.
        return Work::kSome;
    }
    // The map is tested first, which spares the scan of the functions when no buffer has a size
    // index.
    return !cfg->size_index_by_binding.empty() && State::CallsArrayLength(src) ? Work::kSome
                                                                               : Work::kNone;
}

void ArrayLengthFromUniform::Declined(const Program* src, const DataMap&, DataMap& outputs) const {
    // Mirrors what a full run leaves behind: an empty set when there are calls but none can be
    // replaced. Without such calls no Result is added, so readers of the outputs must accept its
    // absence.
    if (State::CallsArrayLength(src)) {
        outputs.Add<Result>(std::unordered_set<uint32_t>{});
    }
}

std::optional<Program> ArrayLengthFromUniform::Apply(const Program* src,
                                                     const DataMap& inputs,
                                                     DataMap& outputs) const {
    const Config* cfg = inputs.Get<Config>();
    if (cfg == nullptr) {
        ProgramBuilder b;
        CloneContext ctx{&b, src, true};
        return MissingData<ArrayLengthFromUniform>(std::move(b));
    }
    // Apply() can be called without asking HasWork() first, so it repeats the question and records
    // the declined outcome itself.
    if (HasWork(src, inputs) == Work::kNone) {
        Declined(src, inputs, outputs);
        return std::nullopt;
    }
    // The state keeps a reference to the configuration and a pointer to the source, so both must
    // outlive it; it lives only for this call.
    State state(src, *cfg);
    return state.Run(inputs, outputs);
}

ArrayLengthFromUniform::Config::Config(BindingPoint ubo_bp) : uniform_binding(ubo_bp) {}

ArrayLengthFromUniform::Config::Config(const Config&) = default;

ArrayLengthFromUniform::Config& ArrayLengthFromUniform::Config::operator=(const Config&) = default;

ArrayLengthFromUniform::Config::~Config() = default;

ArrayLengthFromUniform::Result::Result(std::unordered_set<uint32_t> used_size_indices)
    : indices_in_use(std::move(used_size_indices)) {}

ArrayLengthFromUniform::Result::Result(const Result&) = default;

ArrayLengthFromUniform::Result::~Result() = default;

Aspects ArrayLengthFromUniform::HasWorkReads() const {
    return kBufferViewClamps | kOtherAspects;
}

}  // namespace vesk::transform
