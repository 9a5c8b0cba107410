#include "vesk/transform/var_for_dynamic_index.h"

#include <utility>

#include "vesk/ast/index_accessor_expression.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/info.h"
#include "vesk/sem/value_expression.h"
#include "vesk/transform/hoist_to_decl_before.h"
#include "vesk/type/array.h"
#include "vesk/type/matrix.h"
#include "vesk/utils/vector.h"

namespace vesk::transform {

VarForDynamicIndex::VarForDynamicIndex() = default;

VarForDynamicIndex::~VarForDynamicIndex() = default;

std::optional<Program> VarForDynamicIndex::Apply(const Program* src,
                                                 const DataMap&,
                                                 DataMap&) const {
    // The dynamic indexings of a value array or matrix, found before a builder is made: most
    // programs have none.
    utils::Vector<std::pair<const ast::IndexAccessorExpression*, const sem::ValueExpression*>, 8>
        work;
    for (const ast::Node* node : src->ASTNodes().Objects()) {
        if (!IsExactly<ast::IndexAccessorExpression>(node)) {
            continue;
        }
        auto* access = static_cast<const ast::IndexAccessorExpression*>(node);
        if (const sem::ValueExpression* object = CopiedObject(src, access)) {
            work.Push({access, object});
        }
    }
    if (work.IsEmpty()) {
        return std::nullopt;
    }

    ProgramBuilder b;
    CloneContext ctx{&b, src, true};
    HoistToDeclBefore hoist{ctx};
    for (const auto& [access, object] : work) {
        if (!hoist.Add(object, access->object, HoistToDeclBefore::VariableKind::kVar,
                       "var_for_index")) {
            // The internal error is in b's diagnostics: the program is invalid.
            return Transform::ResolveOutput(std::move(b));
        }
    }
    if (ctx.IsPlainCopy()) {
        return std::nullopt;
    }
    ctx.Clone();
    return Transform::ResolveOutput(std::move(b));
}

const sem::ValueExpression* VarForDynamicIndex::CopiedObject(
    const Program* src,
    const ast::IndexAccessorExpression* access) {
    const sem::ValueExpression* index = src->Sem().GetVal(access->index);
    if (index == nullptr || index->ConstantValue() != nullptr) {
        return nullptr;  // a constant index needs no copy
    }
    const sem::ValueExpression* object = src->Sem().GetVal(access->object);
    if (object == nullptr) {
        return nullptr;
    }
    // A reference type is a memory view, which can be indexed dynamically as it is.
    const type::Type* ty = object->Type();
    if (!ty->Is<type::Array>() && !ty->Is<type::Matrix>()) {
        return nullptr;
    }
    return object;
}

}  // namespace vesk::transform
