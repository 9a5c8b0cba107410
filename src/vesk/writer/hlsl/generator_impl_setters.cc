// Copyright 2026 The vesk Authors
//
// Stores through run-time indices into vectors and matrices. HLSL rejects assigning a vector
// component or a matrix element chosen at run time, so such a store becomes a call of a small
// helper function, written once per type into the helper buffer, that performs it with selects
// or a switch.

#include <initializer_list>
#include <string>
#include <unordered_map>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/type/matrix.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/hlsl/generator_impl.h"

namespace vesk::writer::hlsl {
namespace {

/// @returns the select that stores `val` into element `idx` of a vector of `width` elements,
/// from " = (" on, for the names of the helper's parameters; empty for an unsupported width
std::string SelectText(uint32_t width, const char* idx) {
    switch (width) {
        case 2:
            return std::string(" = (") + idx + ".xx == int2(0, 1)) ? val.xx : ";
        case 3:
            return std::string(" = (") + idx + ".xxx == int3(0, 1, 2)) ? val.xxx : ";
        case 4:
            return std::string(" = (") + idx + ".xxxx == int4(0, 1, 2, 3)) ? val.xxxx : ";
        default:
            return "";
    }
}

}  // namespace

/// Looks up or writes the helper of `type` in `setters` and writes the call of it with
/// `args` into the current buffer. `write_helper` writes the helper under a given name and
/// returns whether it succeeded.
template <typename TYPE, typename WRITE>
static bool EmitSetterCall(GeneratorImpl* gen,
                           std::unordered_map<const TYPE*, std::string>& setters,
                           const TYPE* type,
                           const char* prefix,
                           std::initializer_list<const ast::Expression*> args,
                           WRITE&& write_helper) {
    auto it = setters.find(type);
    if (it == setters.end()) {
        std::string name;
        utils::TextStream type_name;
        if (gen->EmitType(type_name, type, builtin::AddressSpace::kUndefined,
                          builtin::Access::kUndefined, "")) {
            std::string candidate = gen->UniqueIdentifier(prefix + type_name.str());
            if (write_helper(candidate)) {
                name = std::move(candidate);
            }
        }
        it = setters.emplace(type, std::move(name)).first;
    }
    if (it->second.empty()) {
        return false;
    }
    auto out = gen->Line();
    out << it->second << "(";
    bool first = true;
    for (const ast::Expression* arg : args) {
        if (!first) {
            out << ", ";
        }
        first = false;
        if (!gen->EmitExpression(out, arg)) {
            return false;
        }
    }
    out << ");";
    return true;
}

bool GeneratorImpl::EmitDynamicVectorAssignment(const ast::AssignmentStatement* stmt,
                                                const type::Vector* vec) {
    auto* lhs = stmt->lhs->As<ast::IndexAccessorExpression>();
    return EmitSetterCall(
        this, vector_setters_, vec, "set_", {lhs->object, lhs->index, stmt->rhs},
        [&](const std::string& name) {
            {
                auto decl = Line(&helpers_);
                decl << "void " << name << "(inout ";
                if (!EmitTypeAndName(decl, vec, builtin::AddressSpace::kUndefined,
                                     builtin::Access::kUndefined, "vec")) {
                    return false;
                }
                decl << ", int idx, ";
                if (!EmitTypeAndName(decl, vec->type(), builtin::AddressSpace::kUndefined,
                                     builtin::Access::kUndefined, "val")) {
                    return false;
                }
                decl << ") {";
            }
            {
                ScopedIndent indent(&helpers_);
                auto body = Line(&helpers_);
                const std::string select = SelectText(vec->Width(), "idx");
                if (select.empty()) {
                    VESK_UNREACHABLE(Writer, diagnostics_)
                        << "invalid vector size " << vec->Width();
                } else {
                    body << "vec" << select << "vec;";
                }
            }
            TextLine(&helpers_, "}");
            Line(&helpers_);
            return true;
        });
}

bool GeneratorImpl::EmitDynamicMatrixVectorAssignment(const ast::AssignmentStatement* stmt,
                                                      const type::Matrix* mat) {
    auto* lhs = stmt->lhs->As<ast::IndexAccessorExpression>();
    return EmitSetterCall(
        this, matrix_column_setters_, mat, "set_vector_", {lhs->object, lhs->index, stmt->rhs},
        [&](const std::string& name) {
            {
                auto decl = Line(&helpers_);
                decl << "void " << name << "(inout ";
                if (!EmitTypeAndName(decl, mat, builtin::AddressSpace::kUndefined,
                                     builtin::Access::kUndefined, "mat")) {
                    return false;
                }
                decl << ", int col, ";
                if (!EmitTypeAndName(decl, mat->ColumnType(), builtin::AddressSpace::kUndefined,
                                     builtin::Access::kUndefined, "val")) {
                    return false;
                }
                decl << ") {";
            }
            {
                ScopedIndent indent(&helpers_);
                TextLine(&helpers_, "switch (col) {");
                {
                    ScopedIndent cases(&helpers_);
                    for (uint32_t i = 0; i < mat->Columns(); i++) {
                        Line(&helpers_) << "case " << i << ": mat[" << i << "] = val; break;";
                    }
                }
                TextLine(&helpers_, "}");
            }
            TextLine(&helpers_, "}");
            Line(&helpers_);
            return true;
        });
}

bool GeneratorImpl::EmitDynamicMatrixScalarAssignment(const ast::AssignmentStatement* stmt,
                                                      const type::Matrix* mat) {
    auto* lhs = stmt->lhs->As<ast::IndexAccessorExpression>();
    auto* column = lhs->object->As<ast::IndexAccessorExpression>();
    return EmitSetterCall(
        this, matrix_scalar_setters_, mat, "set_scalar_",
        {column->object, column->index, lhs->index, stmt->rhs}, [&](const std::string& name) {
            {
                auto decl = Line(&helpers_);
                decl << "void " << name << "(inout ";
                if (!EmitTypeAndName(decl, mat, builtin::AddressSpace::kUndefined,
                                     builtin::Access::kUndefined, "mat")) {
                    return false;
                }
                decl << ", int col, int row, ";
                if (!EmitTypeAndName(decl, mat->type(), builtin::AddressSpace::kUndefined,
                                     builtin::Access::kUndefined, "val")) {
                    return false;
                }
                decl << ") {";
            }
            {
                ScopedIndent indent(&helpers_);
                TextLine(&helpers_, "switch (col) {");
                {
                    ScopedIndent cases(&helpers_);
                    const std::string select = SelectText(mat->Rows(), "row");
                    for (uint32_t i = 0; i < mat->Columns(); i++) {
                        Line(&helpers_) << "case " << i << ":";
                        ScopedIndent body(&helpers_);
                        {
                            auto line = Line(&helpers_);
                            if (select.empty()) {
                                VESK_UNREACHABLE(Writer, diagnostics_)
                                    << "invalid vector size " << mat->Rows();
                            } else {
                                line << "mat[" << i << "]" << select << "mat[" << i << "];";
                            }
                        }
                        TextLine(&helpers_, "break;");
                    }
                }
                TextLine(&helpers_, "}");
            }
            TextLine(&helpers_, "}");
            Line(&helpers_);
            return true;
        });
}

}  // namespace vesk::writer::hlsl
