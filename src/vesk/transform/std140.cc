#include "vesk/transform/std140.h"

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/binary_expression.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/case_selector.h"
#include "vesk/ast/case_statement.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/stride_attribute.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/struct_member_align_attribute.h"
#include "vesk/ast/struct_member_size_attribute.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/builtin/address_space.h"
#include "vesk/clone_context.h"
#include "vesk/constant/value.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/index_accessor_expression.h"
#include "vesk/sem/info.h"
#include "vesk/sem/member_accessor_expression.h"
#include "vesk/sem/module.h"
#include "vesk/sem/struct.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/transform/node_walk.h"
#include "vesk/type/array.h"
#include "vesk/type/array_count.h"
#include "vesk/type/matrix.h"
#include "vesk/type/pointer.h"
#include "vesk/type/reference.h"
#include "vesk/type/struct.h"
#include "vesk/type/vector.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/hashset.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/string_stream.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::Std140);

namespace vesk::transform {
namespace {

/// @returns true when the columns of `mat` must become separate vectors in uniform data
bool NeedsColumnSplit(const type::Matrix* mat) {
    return mat->ColumnStride() != 16;
}

/// @returns `ty` with every array level removed
const type::Type* StripArrays(const type::Type* ty) {
    while (auto* arr = AsExactly<type::Array>(ty)) {
        ty = arr->ElemType();
    }
    return ty;
}

/// @returns `ty` when it is a matrix that needs a column split, else null
const type::Matrix* SplitMatrix(const type::Type* ty) {
    auto* mat = AsExactly<type::Matrix>(ty);
    return mat != nullptr && NeedsColumnSplit(mat) ? mat : nullptr;
}

using Suffix = ast::IntLiteralExpression::Suffix;

}  // namespace

Std140::Std140() = default;
Std140::~Std140() = default;

/// The working state of one Apply() call.
struct Std140::State {
    /// The access of the variable itself
    struct RootVariable {};
    /// An index whose value is not a constant
    struct RuntimeIndex {
        /// The position of its index expression in AccessChain::runtime_indices
        size_t slot = 0;
    };
    /// A swizzle of two or more components
    struct SwizzleIndices {
        /// The component indices, in swizzle order
        vesk::utils::Vector<uint32_t, 4> indices;
        /// The type of the swizzled value (fixed by the indices and the vector swizzled)
        const type::Type* type = nullptr;
    };
    /// One access of an access chain
    using ChainAccess = std::variant<RootVariable, uint32_t, RuntimeIndex, SwizzleIndices>;
    /// The accesses of a chain
    using AccessList = vesk::utils::Vector<ChainAccess, 8>;

    /// The path from a retyped uniform variable to the value that an expression reads
    struct AccessChain {
        /// The retyped uniform variable at the root
        const sem::GlobalVariable* variable = nullptr;
        /// The accesses from the variable outwards
        AccessList accesses;
        /// The index expressions of the RuntimeIndex accesses, in their order
        vesk::utils::Vector<const sem::ValueExpression*, 8> runtime_indices;
        /// The split matrix that the chain passes through, or null
        const type::Matrix* matrix_type = nullptr;
        /// The position of the access that yields `matrix_type`
        std::optional<size_t> matrix_access;
    };

    /// The result of one access step
    struct AccessStep {
        /// The expression built, in the destination
        const ast::Expression* expr = nullptr;
        /// The source type of the value reached, without reference
        const type::Type* type = nullptr;
        /// The name of the access, used in load function names
        std::string name;
    };

    /// The columns of a generated matrix structure
    struct MatrixStructure {
        /// The name of the structure
        Symbol name;
        /// The names of its column members, in column order
        vesk::utils::Vector<Symbol, 4> column_names;
    };

    /// Gives the destination expression of the run-time index of a slot
    using IndexProvider = std::function<const ast::Expression*(size_t)>;

    /// The source program
    const Program* const src;
    /// The destination
    ProgramBuilder b;
    /// The clone context
    CloneContext ctx{&b, src, true};
    /// The semantic table of the source program
    const sem::Info& sem;
    /// The load function of each chain shape, keyed by LoadFunctionKey()
    std::unordered_map<std::string, Symbol> load_functions;
    /// The conversion function of each source type; invalid when the type needs none
    vesk::utils::Hashmap<const type::Type*, Symbol, 8> conversion_functions;
    /// The uniform variables whose declared type was replaced
    vesk::utils::Hashset<const sem::Variable*, 8> retyped_uniforms;
    /// The forks of the source structures
    vesk::utils::Hashmap<const type::Struct*, Symbol, 8> forked_structures;
    /// The column members of each split member of a forked structure
    vesk::utils::
        Hashmap<const type::StructMember*, vesk::utils::Vector<const ast::StructMember*, 4>, 8>
            split_matrix_members;
    /// The matrix structure of each split matrix type that needed one
    vesk::utils::Hashmap<const type::Matrix*, MatrixStructure, 8> matrix_structures;
    /// The parameters and lets of uniform pointer types, which become values of the pointee
    vesk::utils::Hashset<const sem::Variable*, 8> uniform_pointers;

    explicit State(const Program* program) : src(program), sem(program->Sem()) {}

    /// @returns the transformed program, where HasWork() answers kSome
    std::optional<Program> Run(const DataMap& inputs) {
        ForkUniformStructures();
        RetypeUniformVariables();
        RetypeUniformPointers();
        ctx.ReplaceAll([this](const ast::Expression* expr) -> const ast::Expression* {
            return LoadHandler(expr);
        });
        ctx.Clone();
        return Transform::ResolveOutput(std::move(b), inputs);
    }

    /// Prepares the state as Run() does, without cloning
    void Prepare() {
        ForkUniformStructures();
        RetypeUniformVariables();
    }

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Decision and forked types
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// Forks the uniform structures that hold split matrices or forked types
    void ForkUniformStructures() {
        const sem::Module* module = sem.Module();
        if (module == nullptr) {
            return;
        }
        for (const ast::Node* decl : module->DependencyOrderedDeclarations()) {
            auto* str = AsExactly<sem::Struct>(sem.Get(decl));
            // An alias of a structure resolves to the structure too: only its own declaration
            // forks it.
            if (str == nullptr || !str->UsedAs(builtin::AddressSpace::kUniform) ||
                str->Declaration() != decl) {
                continue;
            }
            const ast::Struct* str_decl = str->Declaration();
            vesk::utils::Vector<const ast::StructMember*, 8> members;
            vesk::utils::Vector<std::string, 8> column_names;
            bool changed = false;
            for (const type::StructMember* member : str->Members()) {
                auto* sem_member = member->As<sem::StructMember>();
                const ast::StructMember* member_decl =
                    sem_member ? sem_member->Declaration() : nullptr;
                if (auto* mat = SplitMatrix(member->Type())) {
                    std::string prefix = ColumnNamePrefix(str_decl, member->Name().Name(),
                                                          mat->Columns(), column_names);
                    auto columns =
                        MakeColumnMembers(mat, prefix, member->Align(), member->Size(), true);
                    for (auto* column : columns) {
                        members.Push(column);
                        column_names.Push(column->name->symbol.Name());
                    }
                    split_matrix_members.Add(member, std::move(columns));
                    changed = true;
                } else if (auto forked = ForkedTypeFor(member->Type())) {
                    vesk::utils::Vector<const ast::Attribute*, 4> attrs;
                    if (member_decl) {
                        attrs = ctx.Clone(member_decl->attributes);
                    }
                    members.Push(b.create<ast::StructMember>(
                        Source{}, b.Ident(member->Name().Name()), forked, std::move(attrs)));
                    changed = true;
                } else if (member_decl) {
                    members.Push(member_decl);
                }
            }
            if (!changed || str_decl == nullptr) {
                continue;
            }
            for (auto& member : members) {
                if (member->program_id == src->ID()) {
                    member = ctx.Clone(member);
                }
            }
            Symbol name = b.Symbols().New(str_decl->name->symbol.Name() + "_std140");
            auto* fork = b.create<ast::Struct>(Source{}, b.Ident(name), std::move(members),
                                               ctx.Clone(str_decl->attributes));
            ctx.InsertAfter(src->AST().GlobalDeclarations(), str_decl, fork);
            forked_structures.Add(str, name);
        }
    }

    /// @returns the prefix of the column member names of the split member `name` of `str`. The
    /// names made from it clash neither with a member of the source structure nor with a column
    /// member already made for an earlier member of the same fork (`made`).
    static std::string ColumnNamePrefix(const ast::Struct* str,
                                        const std::string& name,
                                        uint32_t columns,
                                        const vesk::utils::Vector<std::string, 8>& made) {
        std::string prefix = name;
        while (true) {
            prefix += "_";
            bool clash = false;
            for (uint32_t i = 0; i < columns && !clash; i++) {
                const std::string column = prefix + std::to_string(i);
                if (str) {
                    for (const ast::StructMember* member : str->members) {
                        if (member->name->symbol.Name() == column) {
                            clash = true;
                            break;
                        }
                    }
                }
                for (const std::string& other : made) {
                    if (other == column) {
                        clash = true;
                        break;
                    }
                }
            }
            if (!clash) {
                return prefix;
            }
        }
    }

    /// @returns one member per column of `mat`, named `prefix` followed by the column number.
    /// The first column carries `@align(align)` when `align` differs from the matrix's
    /// alignment. For a split member (`split_member`), the last column carries
    /// `@size(size - stride * (C - 1))` when that differs from the column's own size; otherwise
    /// only when `size` differs from the matrix's size.
    vesk::utils::Vector<const ast::StructMember*, 4> MakeColumnMembers(const type::Matrix* mat,
                                                                       const std::string& prefix,
                                                                       uint32_t align,
                                                                       uint32_t size,
                                                                       bool split_member) {
        vesk::utils::Vector<const ast::StructMember*, 4> out;
        const uint32_t columns = mat->Columns();
        const uint32_t stride = mat->ColumnStride();
        for (uint32_t i = 0; i < columns; i++) {
            vesk::utils::Vector<const ast::Attribute*, 2> attrs;
            if (i == 0 && align != mat->Align()) {
                attrs.Push(b.create<ast::StructMemberAlignAttribute>(
                    Source{}, b.Expr(Source{}, static_cast<int32_t>(align))));
            }
            if (i == columns - 1) {
                const uint32_t last = size - stride * (columns - 1);
                const bool sized =
                    split_member ? last != mat->ColumnType()->Size() : size != mat->Size();
                if (sized) {
                    attrs.Push(b.create<ast::StructMemberSizeAttribute>(
                        Source{},
                        b.create<ast::IntLiteralExpression>(Source{}, last, Suffix::kNone)));
                }
            }
            out.Push(b.create<ast::StructMember>(Source{}, b.Ident(prefix + std::to_string(i)),
                                                 CreateASTTypeFor(ctx, mat->ColumnType()),
                                                 std::move(attrs)));
        }
        return out;
    }

    /// @returns the std140 form of the source type `ty`, or no type when it has none
    ast::Type ForkedTypeFor(const type::Type* ty) {
        if (auto* str = ty->As<type::Struct>()) {
            if (auto name = forked_structures.Get(str)) {
                return b.ty.FromSymbol(*name);
            }
            return ast::Type{};
        }
        if (auto* mat = AsExactly<type::Matrix>(ty)) {
            if (!NeedsColumnSplit(mat)) {
                return ast::Type{};
            }
            return b.ty.FromSymbol(MatrixStructureFor(mat).name);
        }
        if (auto* arr = AsExactly<type::Array>(ty)) {
            ast::Type elem = ForkedTypeFor(arr->ElemType());
            if (!elem) {
                return ast::Type{};
            }
            uint32_t count = 1;
            if (auto* c = AsExactly<type::ConstantArrayCount>(arr->Count())) {
                count = c->value;
            } else {
                VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                    << "unexpected non-constant array count";
            }
            vesk::utils::Vector<const ast::Attribute*, 1> attrs;
            if (!arr->IsStrideImplicit()) {
                attrs.Push(b.Stride(arr->Stride()));
            }
            return b.ty.array(Source{}, elem, count, std::move(attrs));
        }
        return ast::Type{};
    }

    /// @returns the matrix structure of the split matrix `mat`, made on the first request
    const MatrixStructure& MatrixStructureFor(const type::Matrix* mat) {
        if (auto* found = matrix_structures.Find(mat)) {
            return *found;
        }
        std::string name = "mat" + std::to_string(mat->Columns()) + "x" +
                           std::to_string(mat->Rows()) + "_" + mat->type()->FriendlyName();
        Symbol sym = b.Symbols().New(name);
        auto members = MakeColumnMembers(mat, "col", mat->Align(), mat->Size(), false);
        MatrixStructure info;
        info.name = sym;
        for (auto* member : members) {
            info.column_names.Push(member->name->symbol);
        }
        b.AST().AddTypeDecl(
            b.create<ast::Struct>(Source{}, b.Ident(sym), std::move(members), vesk::utils::Empty));
        matrix_structures.Add(mat, std::move(info));
        return *matrix_structures.Find(mat);
    }

    /// Gives the uniform variables that hold std140 forms their new types
    void RetypeUniformVariables() {
        for (const ast::Variable* var : src->AST().GlobalVariables()) {
            auto* ast_var = AsExactly<ast::Var>(var);
            auto* v = ast_var ? sem.Get(var) : nullptr;
            if (v == nullptr || v->AddressSpace() != builtin::AddressSpace::kUniform ||
                !var->type) {
                continue;
            }
            const type::Type* ty = v->Type()->UnwrapRef();
            if (!ty->Is<type::Struct>() && !IsExactly<type::Matrix>(ty) &&
                !IsExactly<type::Array>(ty)) {
                continue;
            }
            if (ast::Type form = ForkedTypeFor(ty)) {
                ctx.Replace(var->type.expr, form.expr);
                retyped_uniforms.Add(v);
            }
        }
    }

    /// @returns the store type of `ty` when it is a pointer into the uniform address space
    static const type::Type* UniformPointee(const type::Type* ty) {
        auto* ptr = AsExactly<type::Pointer>(ty);
        return ptr != nullptr && ptr->AddressSpace() == builtin::AddressSpace::kUniform
                   ? ptr->StoreType()
                   : nullptr;
    }

    /// Turns every parameter and `let` of a uniform pointer type into a value of the pointee
    /// type. A pointer into the std140 data cannot keep its source type, and one to a split
    /// matrix member or to a column chosen at run time has no std140 form at all. Uniform data
    /// does not change while the shader runs, so reading it where the pointer is made yields
    /// what every later read through the pointer would.
    void RetypeUniformPointers() {
        for (const ast::Function* fn : src->AST().Functions()) {
            for (const ast::Parameter* param : fn->params) {
                RetypeUniformPointer(param);
            }
        }
        ForEachExactly<ast::Let>(*src, [&](const ast::Let* let) { RetypeUniformPointer(let); });
    }

    /// Gives `var` the pointee type when it is a uniform pointer
    void RetypeUniformPointer(const ast::Variable* var) {
        const sem::Variable* v = sem.Get(var);
        const type::Type* pointee = v ? UniformPointee(v->Type()) : nullptr;
        if (pointee == nullptr) {
            return;
        }
        if (var->type) {
            ctx.Replace(var->type.expr, CreateASTTypeFor(ctx, pointee).expr);
        }
        uniform_pointers.Add(v);
    }

    /// @returns the value that the uniform pointer `expr` points to, for a pointer that does not
    /// reach a retyped variable, or null to clone `expr` as usual
    const ast::Expression* ValueOfUniformPointer(const ast::Expression* expr) {
        if (auto* unary = AsExactly<ast::UnaryOpExpression>(expr)) {
            if (unary->op == ast::UnaryOp::kAddressOf) {
                return ctx.Clone(unary->expr);
            }
            return nullptr;
        }
        auto* user = AsExactly<sem::VariableUser>(sem.Get(expr));
        auto* ident = AsExactly<ast::IdentifierExpression>(expr);
        if (user != nullptr && ident != nullptr && uniform_pointers.Contains(user->Variable())) {
            // The parameter or let now holds the value itself.
            return b.Expr(ctx.Clone(ident->identifier->symbol));
        }
        return nullptr;
    }

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Access chains
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// @returns the replacement of `expr`, or null to clone it as usual
    const ast::Expression* LoadHandler(const ast::Expression* expr) {
        auto chain = BuildAccessChain(expr);
        if (!chain) {
            // Uniform pointers have become values (RetypeUniformPointers): a pointer is replaced
            // by its value, and an indirection of it by the same value.
            auto* value = sem.Get<sem::ValueExpression>(expr);
            if (value != nullptr && UniformPointee(value->Type())) {
                return ValueOfUniformPointer(expr);
            }
            auto* unary = AsExactly<ast::UnaryOpExpression>(expr);
            if (unary != nullptr && unary->op == ast::UnaryOp::kIndirection) {
                auto* operand = sem.Get<sem::ValueExpression>(unary->expr);
                if (operand != nullptr && UniformPointee(operand->Type())) {
                    return ValueOfUniformPointer(unary->expr);
                }
            }
            return nullptr;
        }
        if (!chain->matrix_access) {
            return LoadWithConvert(*chain);
        }
        const size_t m = *chain->matrix_access;
        if (m + 1 == chain->accesses.Length() ||
            std::holds_alternative<RuntimeIndex>(chain->accesses[m + 1])) {
            return LoadMatrixViaFn(*chain);
        }
        return LoadSubMatrixInline(*chain);
    }

    /// @returns the access chain of `expr`, or nothing when it reads no retyped uniform variable
    std::optional<AccessChain> BuildAccessChain(const ast::Expression* expr) {
        auto* value = sem.Get<sem::ValueExpression>(expr);
        if (value == nullptr) {
            return std::nullopt;
        }
        auto* root = AsExactly<sem::GlobalVariable>(value->RootIdentifier());
        if (root == nullptr || !retyped_uniforms.Contains(root)) {
            return std::nullopt;
        }
        AccessChain chain;
        chain.variable = root;
        const sem::ValueExpression* current = value;
        // Every step moves to an operand, an object or a pointer let's initializer, all of which
        // precede the current expression, so the walk ends.
        while (true) {
            if (current == nullptr) {
                return std::nullopt;
            }
            current = current->Unwrap();
            if (auto* user = AsExactly<sem::VariableUser>(current)) {
                const sem::Variable* var = user->Variable();
                if (var == root) {
                    chain.accesses.Push(RootVariable{});
                    break;
                }
                if (IsExactly<type::Pointer>(var->Type())) {
                    current = var->Initializer();
                    continue;
                }
                VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                    << "unexpected variable found walking access chain: "
                    << var->Declaration()->name->symbol.Name();
                return std::nullopt;
            }
            if (auto* member = AsExactly<sem::StructMemberAccess>(current)) {
                if (split_matrix_members.Contains(member->Member())) {
                    chain.matrix_access = chain.accesses.Length();
                    chain.matrix_type = AsExactly<type::Matrix>(current->Type()->UnwrapRef());
                }
                chain.accesses.Push(member->Member()->Index());
                current = member->Object();
                continue;
            }
            if (auto* index = AsExactly<sem::IndexAccessorExpression>(current)) {
                if (auto* constant = index->Index()->ConstantValue()) {
                    chain.accesses.Push(ConstantU32(constant));
                } else {
                    chain.accesses.Push(RuntimeIndex{chain.runtime_indices.Length()});
                    chain.runtime_indices.Push(index->Index());
                }
                current = index->Object();
                auto* mat = AsExactly<type::Matrix>(current->Type()->UnwrapRef());
                if (mat != nullptr && matrix_structures.Contains(mat)) {
                    chain.matrix_access = chain.accesses.Length();
                    chain.matrix_type = mat;
                }
                continue;
            }
            if (auto* swizzle = AsExactly<sem::Swizzle>(current)) {
                if (swizzle->Indices().Length() == 1) {
                    chain.accesses.Push(swizzle->Indices()[0]);
                } else {
                    SwizzleIndices indices;
                    for (uint32_t i : swizzle->Indices()) {
                        indices.indices.Push(i);
                    }
                    indices.type = swizzle->Type()->UnwrapRef();
                    chain.accesses.Push(std::move(indices));
                }
                current = swizzle->Object();
                continue;
            }
            const ast::Expression* decl = current->Declaration();
            if (auto* unary = AsExactly<ast::UnaryOpExpression>(decl)) {
                if (unary->op == ast::UnaryOp::kAddressOf ||
                    unary->op == ast::UnaryOp::kIndirection) {
                    // An operand without a value expression fails the walk (null check above).
                    current = sem.Get<sem::ValueExpression>(unary->expr);
                    continue;
                }
                VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                    << "unhandled unary op for access chain: " << unary->op;
                return std::nullopt;
            }
            // Any other value expression ends the walk without reaching the variable; such a
            // chain could not be rebuilt, so the expression is cloned unchanged.
            return std::nullopt;
        }

        // The accesses were collected from the outermost inwards: put the root first.
        const size_t count = chain.accesses.Length();
        const size_t runtime_count = chain.runtime_indices.Length();
        std::reverse(chain.accesses.begin(), chain.accesses.end());
        std::reverse(chain.runtime_indices.begin(), chain.runtime_indices.end());
        if (chain.matrix_access) {
            chain.matrix_access = count - 1 - *chain.matrix_access;
        }
        for (auto& access : chain.accesses) {
            if (auto* rt = std::get_if<RuntimeIndex>(&access)) {
                rt->slot = runtime_count - 1 - rt->slot;
            }
        }
        return chain;
    }

    /// @returns the scalar `value` as a u32: an integer's low 32 bits, a float truncated, 0 for
    /// a value that is not a scalar
    static uint32_t ConstantU32(const constant::Value* value) {
        auto v = value->ScalarValue();
        if (auto* i = std::get_if<AInt>(&v)) {
            return static_cast<uint32_t>(static_cast<uint64_t>(i->value));
        }
        if (auto* f = std::get_if<AFloat>(&v)) {
            const double d = f->value;
            // Truncation of a value outside the range of int64 is undefined: clamp it first.
            if (!(d > -9.2e18 && d < 9.2e18)) {
                return 0;
            }
            return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(d)));
        }
        return 0;
    }

    /// @returns a description of `chain`, for tests
    static std::string Describe(const AccessChain& chain) {
        std::string out;
        for (const auto& access : chain.accesses) {
            if (!out.empty()) {
                out += ", ";
            }
            if (std::holds_alternative<RootVariable>(access)) {
                out += "RootVariable";
            } else if (auto* k = std::get_if<uint32_t>(&access)) {
                out += std::to_string(*k);
            } else if (auto* rt = std::get_if<RuntimeIndex>(&access)) {
                out += "RuntimeIndex " + std::to_string(rt->slot);
            } else if (auto* sw = std::get_if<SwizzleIndices>(&access)) {
                out += "Swizzle";
                for (uint32_t i : sw->indices) {
                    out += " " + std::to_string(i);
                }
            }
        }
        out += " | runtime";
        for (const sem::ValueExpression* index : chain.runtime_indices) {
            auto* ident = index->Declaration()->As<ast::IdentifierExpression>();
            out += " " + (ident ? ident->identifier->symbol.Name() : std::string("<expr>"));
        }
        out += " | matrix " +
               (chain.matrix_access ? std::to_string(*chain.matrix_access) : std::string("-"));
        return out;
    }

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Loads with conversion
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// @returns the provider that clones the run-time index expressions of `chain`
    IndexProvider CloningProvider(const AccessChain& chain) {
        return [this, &chain](size_t slot) -> const ast::Expression* {
            return ctx.Clone(chain.runtime_indices[slot]->Declaration());
        };
    }

    /// @returns the provider that names the parameters of a load function
    IndexProvider ParameterProvider() {
        return [this](size_t slot) -> const ast::Expression* {
            return b.Expr("p" + std::to_string(slot));
        };
    }

    /// @returns the load of a chain without a split matrix access
    const ast::Expression* LoadWithConvert(const AccessChain& chain) {
        const ast::Expression* expr = nullptr;
        const type::Type* ty = nullptr;
        auto provider = CloningProvider(chain);
        for (size_t i = 0; i < chain.accesses.Length(); i++) {
            AccessStep step = BuildAccessStep(expr, ty, chain, i, provider);
            expr = step.expr;
            ty = step.type;
        }
        if (expr == nullptr || ty == nullptr) {
            return nullptr;
        }
        return ConvertFromStd140(ty, expr);
    }

    /// @returns the member accessor `obj.name`
    const ast::Expression* Member(const ast::Expression* obj, Symbol name) {
        return b.create<ast::MemberAccessorExpression>(Source{}, obj, b.Ident(name));
    }

    /// @returns the member accessor `obj.name`
    const ast::Expression* Member(const ast::Expression* obj, const std::string& name) {
        return b.create<ast::MemberAccessorExpression>(Source{}, obj, b.Ident(name));
    }

    /// @returns the index accessor `obj[idx]`
    const ast::Expression* Index(const ast::Expression* obj, const ast::Expression* idx) {
        return b.create<ast::IndexAccessorExpression>(Source{}, obj, idx);
    }

    /// @returns the literal `value` with `suffix`
    const ast::Expression* Lit(uint32_t value, Suffix suffix) {
        return b.create<ast::IntLiteralExpression>(Source{}, value, suffix);
    }

    /// @returns a call of `target` with `args`
    const ast::Expression* CallOf(ast::Type target,
                                  vesk::utils::VectorRef<const ast::Expression*> args) {
        return b.Call(Source{}, target.expr, std::move(args));
    }

    /// Applies access `index` of `chain` to `expr`, of the source type `ty`
    AccessStep BuildAccessStep(const ast::Expression* expr,
                               const type::Type* ty,
                               const AccessChain& chain,
                               size_t index,
                               const IndexProvider& provider) {
        const ChainAccess& access = chain.accesses[index];
        if (std::holds_alternative<RootVariable>(access)) {
            const Symbol name = chain.variable->Declaration()->name->symbol;
            return {b.Expr(ctx.Clone(name)), chain.variable->Type()->UnwrapRef(), name.Name()};
        }
        if (ty == nullptr || expr == nullptr) {
            return {};
        }
        if (auto* k = std::get_if<uint32_t>(&access)) {
            if (auto* str = ty->As<type::Struct>()) {
                if (*k < str->Members().Length()) {
                    const type::StructMember* member = str->Members()[*k];
                    const std::string name = member->Name().Name();
                    return {Member(expr, name), member->Type(), name};
                }
            } else if (auto* arr = AsExactly<type::Array>(ty)) {
                return {Index(expr, Lit(*k, Suffix::kU)), arr->ElemType(), std::to_string(*k)};
            } else if (auto* mat = AsExactly<type::Matrix>(ty)) {
                return {Index(expr, Lit(*k, Suffix::kU)), mat->ColumnType(), std::to_string(*k)};
            } else if (auto* vec = AsExactly<type::Vector>(ty)) {
                return {Index(expr, Lit(*k, Suffix::kU)), vec->type(), std::to_string(*k)};
            }
        } else if (auto* rt = std::get_if<RuntimeIndex>(&access)) {
            const std::string name = "p" + std::to_string(rt->slot);
            if (ty->Is<type::Struct>()) {
                // Structures are never indexed at run time; reported below.
            } else if (auto* arr = AsExactly<type::Array>(ty)) {
                return {Index(expr, provider(rt->slot)), arr->ElemType(), name};
            } else if (auto* mat = AsExactly<type::Matrix>(ty)) {
                return {Index(expr, provider(rt->slot)), mat->ColumnType(), name};
            } else if (auto* vec = AsExactly<type::Vector>(ty)) {
                return {Index(expr, provider(rt->slot)), vec->type(), name};
            }
        } else if (auto* sw = std::get_if<SwizzleIndices>(&access)) {
            if (IsExactly<type::Vector>(ty)) {
                std::string letters;
                for (uint32_t i : sw->indices) {
                    letters += "xyzw"[i & 3];
                }
                return {Member(expr, letters), sw->type, letters};
            }
        }
        VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
            << "unhandled type for access chain: " << ty->FriendlyName();
        return {};
    }

    /// @returns `expr`, a value of the std140 form of `ty`, converted to `ty`
    const ast::Expression* ConvertFromStd140(const type::Type* ty, const ast::Expression* expr) {
        Symbol sym;
        if (auto found = conversion_functions.Get(ty)) {
            sym = *found;
        } else {
            // The function's body makes the functions of inner types first; a type never
            // contains itself, so this does not recurse on the same type.
            sym = BuildConversionFn(ty);
            conversion_functions.Replace(ty, sym);
        }
        if (!sym.IsValid()) {
            return expr;
        }
        return b.Call(Source{}, b.Expr(sym), vesk::utils::Vector<const ast::Expression*, 1>{expr});
    }

    /// @returns the name of the new conversion function of `ty`, or the invalid symbol when `ty`
    /// has no std140 form
    Symbol BuildConversionFn(const type::Type* ty) {
        ast::Type form = ForkedTypeFor(ty);
        if (!form) {
            return Symbol{};
        }
        auto* param = b.create<ast::Parameter>(Source{}, b.Ident("val"), form, vesk::utils::Empty);
        vesk::utils::Vector<const ast::Statement*, 3> body;
        if (auto* str = ty->As<type::Struct>()) {
            vesk::utils::Vector<const ast::Expression*, 8> args;
            for (const type::StructMember* member : str->Members()) {
                if (auto* columns = split_matrix_members.Find(member)) {
                    vesk::utils::Vector<const ast::Expression*, 4> cols;
                    for (const ast::StructMember* column : *columns) {
                        cols.Push(Member(b.Expr("val"), column->name->symbol));
                    }
                    args.Push(CallOf(CreateASTTypeFor(ctx, member->Type()), std::move(cols)));
                } else {
                    args.Push(ConvertFromStd140(member->Type(),
                                                Member(b.Expr("val"), member->Name().Name())));
                }
            }
            body.Push(b.create<ast::ReturnStatement>(
                Source{}, CallOf(CreateASTTypeFor(ctx, ty), std::move(args))));
        } else if (auto* mat = AsExactly<type::Matrix>(ty)) {
            if (auto* info = matrix_structures.Find(mat)) {
                vesk::utils::Vector<const ast::Expression*, 4> cols;
                for (Symbol column : info->column_names) {
                    cols.Push(Member(b.Expr("val"), column));
                }
                body.Push(b.create<ast::ReturnStatement>(
                    Source{}, CallOf(CreateASTTypeFor(ctx, ty), std::move(cols))));
            } else {
                VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                    << "failed to find std140 matrix info for: " << ty->FriendlyName();
            }
        } else if (auto* arr = AsExactly<type::Array>(ty)) {
            uint32_t count = 1;
            if (auto* c = AsExactly<type::ConstantArrayCount>(arr->Count())) {
                count = c->value;
            } else {
                VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                    << "unexpected non-constant array count";
            }
            body.Push(b.Decl(b.Var(Source{}, "arr", CreateASTTypeFor(ctx, ty))));
            auto* init = b.Decl(b.Var(Source{}, "i", b.ty.u32()));
            auto* cond = b.create<ast::BinaryExpression>(Source{}, ast::BinaryOp::kLessThan,
                                                         b.Expr("i"), Lit(count, Suffix::kU));
            auto* cont = b.create<ast::AssignmentStatement>(
                Source{}, b.Expr("i"),
                b.create<ast::BinaryExpression>(Source{}, ast::BinaryOp::kAdd, b.Expr("i"),
                                                Lit(1, Suffix::kNone)));
            auto* elem = ConvertFromStd140(arr->ElemType(), Index(b.Expr("val"), b.Expr("i")));
            auto* assign = b.create<ast::AssignmentStatement>(
                Source{}, Index(b.Expr("arr"), b.Expr("i")), elem);
            body.Push(b.create<ast::ForLoopStatement>(
                Source{}, init, cond, cont,
                b.Block(vesk::utils::Vector<const ast::Statement*, 1>{assign}),
                vesk::utils::Empty));
            body.Push(b.create<ast::ReturnStatement>(Source{}, b.Expr("arr")));
        } else {
            VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                << "unhandled type for conversion: " << ty->FriendlyName();
        }
        Symbol name = b.Symbols().New("conv_" + ConversionName(ty));
        b.Func(Source{}, name, vesk::utils::Vector<const ast::Parameter*, 1>{param},
               CreateASTTypeFor(ctx, ty), std::move(body));
        return name;
    }

    /// @returns the name of `ty` inside conversion-function names
    std::string ConversionName(const type::Type* ty) {
        if (auto* str = ty->As<type::Struct>()) {
            return str->Name().Name();
        }
        if (auto* arr = AsExactly<type::Array>(ty)) {
            uint32_t count = 1;
            if (auto* c = AsExactly<type::ConstantArrayCount>(arr->Count())) {
                count = c->value;
            } else {
                VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                    << "unexpected non-constant array count";
            }
            return "arr" + std::to_string(count) + "_" + ConversionName(arr->ElemType());
        }
        if (auto* mat = AsExactly<type::Matrix>(ty)) {
            return "mat" + std::to_string(mat->Columns()) + "x" + std::to_string(mat->Rows()) +
                   "_" + ConversionName(mat->type());
        }
        const std::string name = ty->FriendlyName();
        if (name == "f32" || name == "f16") {
            return name;
        }
        VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
            << "unhandled type for conversion name: " << name;
        return "";
    }

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Matrix loads
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// Applies accesses [from, to) of `chain`, appending "_" and each step's name to `name`
    /// when it is given
    void ApplySteps(const AccessChain& chain,
                    size_t from,
                    size_t to,
                    const IndexProvider& provider,
                    const ast::Expression*& expr,
                    const type::Type*& ty,
                    std::string* name) {
        for (size_t i = from; i < to; i++) {
            AccessStep step = BuildAccessStep(expr, ty, chain, i, provider);
            expr = step.expr;
            ty = step.type;
            if (name) {
                *name += "_" + step.name;
            }
        }
    }

    /// @returns the column members of member `access` of the structure `ty`, or null
    const vesk::utils::Vector<const ast::StructMember*, 4>* ColumnsOf(const type::Type* ty,
                                                                      const ChainAccess& access,
                                                                      std::string* member_name) {
        auto* str = ty ? ty->As<type::Struct>() : nullptr;
        auto* k = std::get_if<uint32_t>(&access);
        if (str == nullptr || k == nullptr || *k >= str->Members().Length()) {
            return nullptr;
        }
        const type::StructMember* member = str->Members()[*k];
        if (member_name) {
            *member_name = member->Name().Name();
        }
        return split_matrix_members.Find(member);
    }

    /// @returns the load of a chain that reads a constant column of a split matrix
    const ast::Expression* LoadSubMatrixInline(const AccessChain& chain) {
        const size_t m = *chain.matrix_access;
        auto* column_index = std::get_if<uint32_t>(&chain.accesses[m + 1]);
        if (column_index == nullptr) {
            return nullptr;
        }
        const uint32_t column = *column_index;
        auto provider = CloningProvider(chain);
        const ast::Expression* expr = nullptr;
        const type::Type* ty = nullptr;
        ApplySteps(chain, 0, m, provider, expr, ty, nullptr);
        if (!SelectColumn(chain, m, column, provider, expr, ty, nullptr)) {
            return nullptr;
        }
        ApplySteps(chain, m + 2, chain.accesses.Length(), provider, expr, ty, nullptr);
        return expr;
    }

    /// Applies access `m`, which yields the split matrix, and the selection of column `column`
    /// to `expr`. With `name`, appends "_", the access's name, "_p" and `slot`.
    /// @returns false when the chain does not have the expected shape
    bool SelectColumn(const AccessChain& chain,
                      size_t m,
                      uint32_t column,
                      const IndexProvider& provider,
                      const ast::Expression*& expr,
                      const type::Type*& ty,
                      std::string* name,
                      size_t slot = 0) {
        std::string member_name;
        if (auto* columns = ColumnsOf(ty, chain.accesses[m], &member_name)) {
            if (column >= columns->Length() || chain.matrix_type == nullptr) {
                return false;
            }
            expr = Member(expr, (*columns)[column]->name->symbol);
            ty = chain.matrix_type->ColumnType();
            if (name) {
                *name += "_" + member_name + "_p" + std::to_string(slot);
            }
            return true;
        }
        AccessStep step = BuildAccessStep(expr, ty, chain, m, provider);
        if (name) {
            *name += "_" + step.name + "_p" + std::to_string(slot);
        }
        auto* mat = AsExactly<type::Matrix>(step.type);
        auto* info = mat ? matrix_structures.Find(mat) : nullptr;
        if (info == nullptr || step.expr == nullptr || column >= info->column_names.Length()) {
            return false;
        }
        expr = Member(step.expr, info->column_names[column]);
        ty = mat->ColumnType();
        return true;
    }

    /// @returns the key of the load function of `chain`: its variable and access shape
    static std::string LoadFunctionKey(const AccessChain& chain) {
        std::string key = std::to_string(reinterpret_cast<uintptr_t>(chain.variable));
        for (const auto& access : chain.accesses) {
            if (std::holds_alternative<RootVariable>(access)) {
                key += "|r";
            } else if (auto* k = std::get_if<uint32_t>(&access)) {
                key += "|c" + std::to_string(*k);
            } else if (auto* rt = std::get_if<RuntimeIndex>(&access)) {
                key += "|p" + std::to_string(rt->slot);
            } else if (auto* sw = std::get_if<SwizzleIndices>(&access)) {
                key += "|s";
                for (uint32_t i : sw->indices) {
                    key += std::to_string(i);
                }
            }
        }
        return key;
    }

    /// @returns the call of the load function of `chain`
    const ast::Expression* LoadMatrixViaFn(const AccessChain& chain) {
        const std::string key = LoadFunctionKey(chain);
        Symbol fn;
        auto it = load_functions.find(key);
        if (it != load_functions.end()) {
            fn = it->second;
        } else {
            const size_t m = *chain.matrix_access;
            fn = m + 1 < chain.accesses.Length() ? BuildLoadPartialMatrixFn(chain)
                                                 : BuildLoadWholeMatrixFn(chain);
            load_functions[key] = fn;
        }
        if (!fn.IsValid()) {
            return nullptr;
        }
        vesk::utils::Vector<const ast::Expression*, 8> args;
        for (const sem::ValueExpression* index : chain.runtime_indices) {
            args.Push(b.Call(
                Source{}, b.Expr("u32"),
                vesk::utils::Vector<const ast::Expression*, 1>{ctx.Clone(index->Declaration())}));
        }
        return b.Call(Source{}, b.Expr(fn), std::move(args));
    }

    /// @returns the parameters `p0 : u32`, `p1 : u32`, ... of a load function of `chain`
    vesk::utils::Vector<const ast::Parameter*, 8> DynamicIndexParams(const AccessChain& chain) {
        vesk::utils::Vector<const ast::Parameter*, 8> params;
        for (size_t i = 0; i < chain.runtime_indices.Length(); i++) {
            params.Push(b.create<ast::Parameter>(Source{}, b.Ident("p" + std::to_string(i)),
                                                 b.ty.u32(), vesk::utils::Empty));
        }
        return params;
    }

    /// @returns the name of a new function that loads the column of a split matrix selected by
    /// a run-time index
    Symbol BuildLoadPartialMatrixFn(const AccessChain& chain) {
        const size_t m = *chain.matrix_access;
        auto* column_index = std::get_if<RuntimeIndex>(&chain.accesses[m + 1]);
        if (column_index == nullptr || chain.matrix_type == nullptr) {
            return Symbol{};
        }
        const size_t slot = column_index->slot;
        const uint32_t columns = chain.matrix_type->Columns();
        auto params = DynamicIndexParams(chain);
        auto provider = ParameterProvider();
        std::string name = "load";
        const type::Type* ret = nullptr;
        vesk::utils::Vector<const ast::CaseStatement*, 5> cases;
        for (uint32_t col = 0; col < columns; col++) {
            std::string* n = col == 0 ? &name : nullptr;
            const ast::Expression* expr = nullptr;
            const type::Type* ty = nullptr;
            ApplySteps(chain, 0, m, provider, expr, ty, n);
            if (!SelectColumn(chain, m, col, provider, expr, ty, n, slot)) {
                return Symbol{};
            }
            ApplySteps(chain, m + 2, chain.accesses.Length(), provider, expr, ty, n);
            if (expr == nullptr || ty == nullptr) {
                return Symbol{};
            }
            if (col == 0) {
                ret = ty;
            }
            auto* selector = b.create<ast::CaseSelector>(Source{}, Lit(col, Suffix::kU));
            auto* body = b.Block(vesk::utils::Vector<const ast::Statement*, 1>{
                b.create<ast::ReturnStatement>(Source{}, expr)});
            cases.Push(b.create<ast::CaseStatement>(
                Source{}, vesk::utils::Vector<const ast::CaseSelector*, 1>{selector}, body));
        }
        auto* zero = CallOf(CreateASTTypeFor(ctx, ret), vesk::utils::Empty);
        auto* default_body = b.Block(vesk::utils::Vector<const ast::Statement*, 1>{
            b.create<ast::ReturnStatement>(Source{}, zero)});
        cases.Push(b.create<ast::CaseStatement>(Source{},
                                                vesk::utils::Vector<const ast::CaseSelector*, 1>{
                                                    b.create<ast::CaseSelector>(Source{}, nullptr)},
                                                default_body));
        auto* sw = b.create<ast::SwitchStatement>(Source{}, b.Expr("p" + std::to_string(slot)),
                                                  std::move(cases), vesk::utils::Empty,
                                                  vesk::utils::Empty);
        Symbol fn = b.Symbols().New(name);
        b.Func(Source{}, fn, std::move(params), CreateASTTypeFor(ctx, ret),
               vesk::utils::Vector<const ast::Statement*, 1>{sw});
        return fn;
    }

    /// @returns the name of a new function that loads a whole split matrix member
    Symbol BuildLoadWholeMatrixFn(const AccessChain& chain) {
        const size_t m = *chain.matrix_access;
        if (chain.matrix_type == nullptr) {
            return Symbol{};
        }
        auto params = DynamicIndexParams(chain);
        auto provider = ParameterProvider();
        std::string name = "load";
        const ast::Expression* expr = nullptr;
        const type::Type* ty = nullptr;
        ApplySteps(chain, 0, m, provider, expr, ty, &name);
        std::string member_name;
        auto* columns = ColumnsOf(ty, chain.accesses[m], &member_name);
        if (expr == nullptr || columns == nullptr) {
            return Symbol{};
        }
        auto* let = b.Decl(
            b.Let(Source{}, b.Sym("s"),
                  b.create<ast::UnaryOpExpression>(Source{}, ast::UnaryOp::kAddressOf, expr)));
        name += "_" + member_name;
        vesk::utils::Vector<const ast::Expression*, 4> args;
        for (const ast::StructMember* column : *columns) {
            auto* deref =
                b.create<ast::UnaryOpExpression>(Source{}, ast::UnaryOp::kIndirection, b.Expr("s"));
            args.Push(Member(deref, column->name->symbol));
        }
        auto* ret = b.create<ast::ReturnStatement>(
            Source{}, CallOf(CreateASTTypeFor(ctx, chain.matrix_type), std::move(args)));
        Symbol fn = b.Symbols().New(name);
        b.Func(Source{}, fn, std::move(params), CreateASTTypeFor(ctx, chain.matrix_type),
               vesk::utils::Vector<const ast::Statement*, 2>{let, ret});
        return fn;
    }
};

Transform::Work Std140::HasWork(const Program* src, const DataMap&) const {
    const sem::Info& sem = src->Sem();
    for (const ast::TypeDecl* decl : src->AST().TypeDecls()) {
        auto* str = sem.Get(decl);
        auto* s = str ? str->As<type::Struct>() : nullptr;
        if (s == nullptr || !s->UsedAs(builtin::AddressSpace::kUniform)) {
            continue;
        }
        for (const type::StructMember* member : s->Members()) {
            if (SplitMatrix(StripArrays(member->Type()))) {
                return Work::kSome;
            }
        }
    }
    for (const ast::Variable* var : src->AST().GlobalVariables()) {
        auto* v = sem.Get(var);
        if (v != nullptr && v->AddressSpace() == builtin::AddressSpace::kUniform &&
            SplitMatrix(StripArrays(v->Type()->UnwrapRef()))) {
            return Work::kSome;
        }
    }
    return Work::kNone;
}

Aspects Std140::HasWorkReads() const {
    return kOtherAspects;
}

std::optional<Program> Std140::Apply(const Program* src, const DataMap& inputs, DataMap&) const {
    if (HasWork(src, inputs) == Work::kNone) {
        return std::nullopt;
    }
    return State(src).Run(inputs);
}

std::optional<std::string> Std140::DescribeAccessChain(const Program* src,
                                                       const ast::Expression* expr) {
    State state(src);
    state.Prepare();
    auto chain = state.BuildAccessChain(expr);
    if (!chain) {
        return std::nullopt;
    }
    return State::Describe(*chain);
}

}  // namespace vesk::transform
