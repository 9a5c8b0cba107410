/*
 * Rewrites matrix members whose column stride is not the natural one into arrays of column
 * vectors, which can carry the stride. A first pass over the source structures registers the
 * replacement members and records them in a map. Handlers for column accesses, whole-matrix stores
 * and whole-matrix loads are registered next and consult that map while the module is cloned. The
 * load and store handlers create conversion functions on first use and share them between members
 * of equal matrix type and stride. Cloning comes last, one global declaration at a time, so those
 * functions land ahead of the declaration that needed them.
 */
#include "vesk/transform/decompose_strided_matrix.h"

#include <string>
#include <utility>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/attribute.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/stride_attribute.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/struct_member_offset_attribute.h"
#include "vesk/builtin/address_space.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/info.h"
#include "vesk/sem/member_accessor_expression.h"
#include "vesk/sem/struct.h"
#include "vesk/sem/value_expression.h"
#include "vesk/transform/node_walk.h"
#include "vesk/type/matrix.h"
#include "vesk/utils/hash.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::DecomposeStridedMatrix);

namespace vesk::transform {
namespace {

/// A matrix laid out with an explicit column stride.
struct StridedMatrix {
    /// The column stride in bytes
    uint32_t stride = 0;
    /// The matrix type
    const type::Matrix* matrix = nullptr;

    /// @returns array<vecR<f32>, Cu> with the stride attribute, made in `b`
    ast::Type ArrayType(ProgramBuilder& b) const {
        const Source& source = b.GetSource();
        auto* stride_attr = b.create<ast::StrideAttribute>(source, stride);
        return b.ty.array(source, b.ty.vec(source, b.ty.f32(), matrix->Rows()), matrix->Columns(),
                          vesk::utils::Vector<const ast::Attribute*, 1>{stride_attr});
    }

    // Matrix types are compared by pointer, so members share conversion functions when they refer
    // to the same type object. The hash covers the same two fields, because equal keys must hash
    // alike.
    bool operator==(const StridedMatrix& other) const {
        return stride == other.stride && matrix == other.matrix;
    }

    /// Hash of a StridedMatrix
    struct Hasher {
        size_t operator()(const StridedMatrix& m) const {
            return static_cast<size_t>(vesk::utils::HashOf(m.stride, m.matrix));
        }
    };
};

/// Clones the global declarations of the source module one at a time, appending each clone to
/// the destination module as soon as it is complete, so that a declaration generated while a
/// declaration is being cloned stands immediately before it.
void CloneGlobalsInOrder(CloneContext& ctx) {
    ast::Module& out = ctx.dst->AST();
    for (const ast::Node* decl : ctx.src->AST().GlobalDeclarations()) {
        // A replacement handler may add functions to the destination during this call, so the
        // finished clone is appended only after it returns. A null clone adds nothing.
        if (auto* clone = ctx.Clone(decl)) {
            out.AddGlobalDeclaration(clone);
        }
    }
}

}  // namespace

DecomposeStridedMatrix::DecomposeStridedMatrix() = default;

DecomposeStridedMatrix::~DecomposeStridedMatrix() = default;

std::optional<Program> DecomposeStridedMatrix::Apply(const Program* src,
                                                     const DataMap& inputs,
                                                     DataMap&) const {
    ProgramBuilder b;
    // Passing true maps the source symbols up front, so the names made later with Symbols().New
    // avoid those the source already uses.
    CloneContext ctx{&b, src, true};

    vesk::utils::Hashmap<const type::StructMember*, StridedMatrix, 8> decomposed_members;
    ForEachExactly<ast::Struct>(*src, [&](const ast::Struct* str) {
        auto* sem_str = AsExactly<sem::Struct>(src->Sem().Get(str));
        if (sem_str == nullptr) {
            return;
        }
        const auto& usage = sem_str->AddressSpaceUsage();
        // Use in either address space is enough, so a structure that is also used for private
        // variables is rewritten too.
        if (usage.count(builtin::AddressSpace::kUniform) == 0 &&
            usage.count(builtin::AddressSpace::kStorage) == 0) {
            return;
        }
        for (const type::StructMember* member : sem_str->Members()) {
            auto* matrix = AsExactly<type::Matrix>(member->Type());
            auto* sem_member = member->As<sem::StructMember>();
            if (matrix == nullptr || sem_member == nullptr) {
                continue;
            }
            const ast::StructMember* decl = sem_member->Declaration();
            const ast::StrideAttribute* stride = nullptr;
            // The assignment in the condition sets stride back to null at an attribute of another
            // kind, so after the loop it is non-null only if the loop broke out.
            for (auto* attr : decl->attributes) {
                if ((stride = AsExactly<ast::StrideAttribute>(attr)) != nullptr) {
                    break;
                }
            }
            // The natural column stride of mat2x2<f32> is 8, so a stride of 16 is decomposed. For
            // mat3x3<f32> 16 is already natural and the member is left alone.
            if (stride == nullptr || stride->stride == matrix->ColumnStride()) {
                continue;
            }
            StridedMatrix info{stride->stride, matrix};
            // The offset comes from the resolved layout, so the member stays at its old byte
            // position whatever the array type's own size and alignment would give. Other
            // attributes of the old member are not carried over; the stride now sits on the array
            // type.
            auto* offset = b.create<ast::StructMemberOffsetAttribute>(
                b.GetSource(),
                b.create<ast::IntLiteralExpression>(b.GetSource(), member->Offset(),
                                                    ast::IntLiteralExpression::Suffix::kNone));
            auto* replacement = b.create<ast::StructMember>(
                b.GetSource(), b.Ident(ctx.Clone(decl->name->symbol)), info.ArrayType(b),
                vesk::utils::Vector<const ast::Attribute*, 1>{offset});
            ctx.Replace(decl, replacement);
            decomposed_members.Add(member, info);
        }
    });
    if (decomposed_members.IsEmpty()) {
        return std::nullopt;
    }

    // The decomposed member accessed by `expr`, or null.
    auto decomposed_of = [&](const sem::ValueExpression* expr) -> const StridedMatrix* {
        auto* access = AsExactly<sem::StructMemberAccess>(expr);
        return access ? decomposed_members.Find(access->Member()) : nullptr;
    };

    vesk::utils::Hashmap<StridedMatrix, Symbol, 8, StridedMatrix::Hasher> mat_to_arr_functions;
    vesk::utils::Hashmap<StridedMatrix, Symbol, 8, StridedMatrix::Hasher> arr_to_mat_functions;

    // Builds `fn name(param : param_ty) -> ret_ty { return ctor_ty(param[0u], ...); }`.
    auto make_function = [&](const std::string& name, const char* param_name, ast::Type param_ty,
                             ast::Type ret_ty, ast::Type ctor_ty, uint32_t columns) {
        // New alters a name that is taken: if the source has a function mat2x2_stride_32_to_arr,
        // the generated one becomes mat2x2_stride_32_to_arr_1. The parameter is local to its
        // function, so its plain name is registered as it is.
        Symbol fn_name = b.Symbols().New(name);
        Symbol param = b.Symbols().Register(param_name);
        vesk::utils::Vector<const ast::Expression*, 4> columns_of;
        for (uint32_t i = 0; i < columns; ++i) {
            columns_of.Push(b.IndexAccessor(param, vesk::u32(i)));
        }
        auto* ctor = b.Call(b.GetSource(), ctor_ty.expr, std::move(columns_of));
        auto* ret = b.create<ast::ReturnStatement>(b.GetSource(), ctor);
        auto* p =
            b.create<ast::Parameter>(b.GetSource(), b.Ident(param), param_ty, vesk::utils::Empty);
        b.Func(b.GetSource(), fn_name, vesk::utils::Vector<const ast::Parameter*, 1>{p}, ret_ty,
               vesk::utils::Vector<const ast::Statement*, 1>{ret});
        return fn_name;
    };
    // Gives names such as arr_to_mat2x2_stride_16 and mat2x2_stride_32_to_arr, with columns before
    // rows as in WGSL type names.
    auto name_of = [](const char* prefix, const StridedMatrix& m, const char* suffix) {
        return std::string(prefix) + std::to_string(m.matrix->Columns()) + "x" +
               std::to_string(m.matrix->Rows()) + "_stride_" + std::to_string(m.stride) + suffix;
    };

    // Column access: the member is an array of columns now, so the access stays as it is.
    ctx.ReplaceAll([&](const ast::IndexAccessorExpression* expr) -> const ast::Expression* {
        if (!decomposed_of(src->Sem().Get<sem::ValueExpression>(expr->object))) {
            return nullptr;
        }
        // CloneDirect bypasses the load handler below, which would otherwise wrap the member
        // access in a conversion to a matrix. buf.m[1] therefore stays buf.m[1] and touches one
        // column.
        auto* obj = ctx.CloneDirect(expr->object);
        auto* idx = ctx.Clone(expr->index);
        return b.create<ast::IndexAccessorExpression>(b.GetSource(), obj, idx);
    });

    // Whole-matrix store: split the matrix into its columns.
    ctx.ReplaceAll([&](const ast::AssignmentStatement* stmt) -> const ast::Statement* {
        const StridedMatrix* info = decomposed_of(src->Sem().Get<sem::ValueExpression>(stmt->lhs));
        if (info == nullptr) {
            return nullptr;
        }
        const StridedMatrix m = *info;
        Symbol fn;
        if (Symbol* found = mat_to_arr_functions.Find(m)) {
            fn = *found;
        } else {
            fn = make_function(name_of("mat", m, "_to_arr"), "m", CreateASTTypeFor(ctx, m.matrix),
                               m.ArrayType(b), m.ArrayType(b), m.matrix->Columns());
            mat_to_arr_functions.Add(m, fn);
        }
        // The left side must remain a reference to the array, since the result of a conversion
        // call cannot be assigned to. The right side is cloned normally, so a decomposed member
        // read there is first turned into a matrix: buf.m = buf.n nests the load function inside
        // the store function.
        auto* lhs = ctx.CloneDirect(stmt->lhs);
        auto* rhs = ctx.Clone(stmt->rhs);
        return b.create<ast::AssignmentStatement>(
            b.GetSource(), lhs,
            b.Call(b.GetSource(), b.Expr(fn), vesk::utils::Vector<const ast::Expression*, 1>{rhs}));
    });

    // Whole-matrix load: build the matrix from its columns.
    ctx.ReplaceAll([&](const ast::MemberAccessorExpression* expr) -> const ast::Expression* {
        auto* sem_expr = src->Sem().Get<sem::ValueExpression>(expr);
        // A value read through a reference is wrapped in a load, which would hide the member
        // access from decomposed_of.
        const StridedMatrix* info = decomposed_of(sem_expr ? sem_expr->UnwrapLoad() : nullptr);
        if (info == nullptr) {
            return nullptr;
        }
        const StridedMatrix m = *info;
        Symbol fn;
        if (Symbol* found = arr_to_mat_functions.Find(m)) {
            fn = *found;
        } else {
            fn = make_function(name_of("arr_to_mat", m, ""), "arr", m.ArrayType(b),
                               CreateASTTypeFor(ctx, m.matrix), CreateASTTypeFor(ctx, m.matrix),
                               m.matrix->Columns());
            arr_to_mat_functions.Add(m, fn);
        }
        // A normal clone would enter this handler again for the same expression and never end.
        auto* copy = ctx.CloneDirect(expr);
        return b.Call(b.GetSource(), b.Expr(fn),
                      vesk::utils::Vector<const ast::Expression*, 1>{copy});
    });

    // The handlers run inside this call, so they have to be registered before it.
    CloneGlobalsInOrder(ctx);
    return Transform::ResolveOutput(std::move(b), inputs);
}

}  // namespace vesk::transform
