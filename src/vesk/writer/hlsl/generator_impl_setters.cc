// Copyright 2026 The vesk Authors
//
// Stores through run-time indices into vectors and matrices. HLSL rejects assigning a vector
// component or a matrix element chosen at run time, so such a store becomes a call of a small
// helper function, written once per type into the helper buffer, that performs it with selects
// or a switch. A helper's `inout` parameter copies the whole vector or matrix back, though,
// which would overwrite what other invocations stored into workgroup memory meanwhile: there
// the store is a `switch` on the index in place, each case storing one component.

#include <algorithm>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/program.h"
#include "vesk/sem/value_expression.h"
#include "vesk/type/matrix.h"
#include "vesk/type/reference.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/vector.h"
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

bool GeneratorImpl::EmitGroupsharedComponentAssignment(
    const ast::AssignmentStatement* stmt,
    const ast::Expression* object,
    std::initializer_list<ComponentIndex> indices) {
    // The parts in the order they are evaluated: the array indices inside the object, from its
    // root outwards, then the component indices, then the value.
    utils::Vector<const ast::Expression*, 4> order;
    for (const ast::Expression* e = object;;) {
        if (auto* a = e->As<ast::IndexAccessorExpression>()) {
            order.Push(a->index);
            e = a->object;
        } else if (auto* m = e->As<ast::MemberAccessorExpression>()) {
            e = m->object;
        } else {
            break;
        }
    }
    std::reverse(order.begin(), order.end());
    for (const ComponentIndex& index : indices) {
        order.Push(index.index);
    }
    order.Push(stmt->rhs);

    // Every part without a constant value is evaluated once, into a temporary, so that the
    // cases below repeat only names and constants. The name of a value (not a variable) cannot
    // change meanwhile and stays as it is.
    struct Forget {
        std::unordered_map<const ast::Expression*, std::string>& map;
        ~Forget() { map.clear(); }
    } forget{evaluated_};
    for (const ast::Expression* part : order) {
        auto* sem = program_->Sem().GetVal(part);
        if (sem == nullptr || sem->ConstantValue() != nullptr ||
            (part->Is<ast::IdentifierExpression>() &&
             !sem->UnwrapLoad()->Type()->Is<type::Reference>())) {
            continue;
        }
        std::string name = UniqueIdentifier("vesk_tmp");
        auto out = Line();
        out << "const ";
        if (!EmitTypeAndName(out, sem->Type()->UnwrapRef(), builtin::AddressSpace::kUndefined,
                             builtin::Access::kUndefined, name)) {
            return false;
        }
        out << " = ";
        if (!EmitExpression(out, part)) {
            return false;
        }
        out << ";";
        evaluated_.emplace(part, std::move(name));
    }

    auto text_of = [&](const ast::Expression* e, std::string& text) {
        utils::TextStream out;
        if (!EmitExpression(out, e)) {
            return false;
        }
        text = out.str();
        return true;
    };
    std::string target;
    std::string value;
    if (!text_of(object, target) || !text_of(stmt->rhs, value)) {
        return false;
    }
    // For each component index: the text of a constant one, or the name switched on and whether
    // its case labels are unsigned.
    struct Level {
        std::string text;
        bool run_time;
        bool is_unsigned;
        uint32_t count;
    };
    utils::Vector<Level, 2> levels;
    utils::Vector<size_t, 2> switched;  // the levels with a run-time index, outermost first
    for (const ComponentIndex& index : indices) {
        std::string text;
        if (!text_of(index.index, text)) {
            return false;
        }
        auto* sem = program_->Sem().GetVal(index.index);
        const bool run_time = sem != nullptr && sem->ConstantValue() == nullptr;
        if (run_time) {
            switched.Push(levels.Length());
        }
        levels.Push(Level{std::move(text), run_time,
                          run_time && sem->Type()->UnwrapRef()->Is<type::U32>(), index.count});
    }
    if (switched.IsEmpty()) {
        VESK_INTERNAL_ERROR(Writer, diagnostics_) << "component store without a run-time index";
        return false;
    }
    auto label = [&](size_t level, uint32_t i) {
        return std::to_string(i) + (levels[level].is_unsigned ? "u" : "");
    };
    // The component chosen by the case labels `chosen` of the switched levels.
    auto component = [&](std::initializer_list<uint32_t> chosen) {
        std::string text = target;
        auto next = chosen.begin();
        for (size_t level = 0; level < levels.Length(); level++) {
            text +=
                "[" + (levels[level].run_time ? label(level, *next++) : levels[level].text) + "]";
        }
        return text;
    };

    const size_t outer = switched[0];
    Line() << "switch (" << levels[outer].text << ") {";
    {
        ScopedIndent cases(this);
        for (uint32_t i = 0; i < levels[outer].count; i++) {
            if (switched.Length() == 1) {
                Line() << "case " << label(outer, i) << ": " << component({i}) << " = " << value
                       << "; break;";
                continue;
            }
            const size_t inner = switched[1];
            Line() << "case " << label(outer, i) << ": {";
            {
                ScopedIndent body(this);
                Line() << "switch (" << levels[inner].text << ") {";
                {
                    ScopedIndent inner_cases(this);
                    for (uint32_t j = 0; j < levels[inner].count; j++) {
                        Line() << "case " << label(inner, j) << ": " << component({i, j}) << " = "
                               << value << "; break;";
                    }
                }
                TextLine("}");
                TextLine("break;");
            }
            TextLine("}");
        }
    }
    TextLine("}");
    return true;
}

}  // namespace vesk::writer::hlsl
