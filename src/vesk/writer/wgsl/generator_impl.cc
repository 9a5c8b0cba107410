// Copyright 2026 The vesk Authors
//
// Module layout and module-scope declarations of the WGSL generator.

#include "vesk/writer/wgsl/generator_impl.h"

#include <cstdint>

#include "vesk/ast/alias.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/const_assert.h"
#include "vesk/ast/diagnostic_directive.h"
#include "vesk/ast/enable.h"
#include "vesk/ast/extension.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/struct_member_offset_attribute.h"
#include "vesk/ast/variable.h"
#include "vesk/builtin/extension.h"
#include "vesk/program.h"
#include "vesk/sem/struct.h"
#include "vesk/utils/ice.h"

namespace vesk::writer::wgsl {

GeneratorImpl::GeneratorImpl(const Program* program) : TextGenerator(program) {}

GeneratorImpl::~GeneratorImpl() = default;

void GeneratorImpl::Generate() {
    const ast::Module& module = program_->AST();
    for (const ast::Enable* enable : module.Enables()) {
        EmitEnable(enable);
    }
    for (const ast::DiagnosticDirective* directive : module.DiagnosticDirectives()) {
        auto out = Line();
        EmitDiagnosticControl(out, directive->control);
        out << ";";
    }
    if (!module.Enables().IsEmpty() || !module.DiagnosticDirectives().IsEmpty()) {
        Line();
    }

    const auto& decls = module.GlobalDeclarations();
    for (size_t i = 0; i < decls.Length(); i++) {
        const ast::Node* decl = decls[i];
        if (decl != nullptr && decl->IsAnyOf<ast::Enable, ast::DiagnosticDirective>()) {
            continue;
        }
        if (auto* type_decl = As<ast::TypeDecl>(decl)) {
            EmitTypeDecl(type_decl);
        } else if (auto* func = As<ast::Function>(decl)) {
            EmitFunction(func);
        } else if (auto* var = As<ast::Variable>(decl)) {
            auto out = Line();
            EmitVariable(out, var);
        } else if (auto* assertion = As<ast::ConstAssert>(decl)) {
            EmitConstAssert(assertion);
        } else {
            VESK_UNREACHABLE(Writer, diagnostics_);
        }
        if (i + 1 < decls.Length()) {
            Line();
        }
    }
}

void GeneratorImpl::EmitEnable(const ast::Enable* enable) {
    auto out = Line();
    out << "enable ";
    bool first = true;
    for (const ast::Extension* ext : enable->extensions) {
        if (!first) {
            out << ", ";
        }
        first = false;
        out << builtin::ToString(ext->name);
    }
    out << ";";
}

void GeneratorImpl::EmitTypeDecl(const ast::TypeDecl* decl) {
    if (auto* alias = decl->As<ast::Alias>()) {
        auto out = Line();
        out << "alias " << alias->name->symbol.NameView() << " = ";
        EmitExpression(out, alias->type.expr);
        out << ";";
    } else if (auto* str = decl->As<ast::Struct>()) {
        EmitStructType(str);
    } else {
        diagnostics_.AddError(diag::System::Writer,
                              std::string("unknown declared type: ") + decl->TypeInfo().name);
    }
}

void GeneratorImpl::EmitStructType(const ast::Struct* str) {
    if (!str->attributes.IsEmpty()) {
        auto out = Line();
        EmitAttributes(out, str->attributes);
    }
    Line() << "struct " << str->name->symbol.NameView() << " {";
    {
        ScopedIndent indent(this);
        // The end of the previous member in the resolved layout.
        uint32_t offset = 0;
        for (const ast::StructMember* member : str->members) {
            auto* sem_member = program_->Sem().Get<sem::StructMember>(member);
            if (sem_member && IsExactly<sem::StructMember>(sem_member)) {
                // Where the plain layout rules would put the member.
                const uint32_t align = sem_member->Align() ? sem_member->Align() : 1;
                const uint64_t expected = (uint64_t{offset} + align - 1) / align * align;
                // An offset at or below the expected one needs no padding; only a larger one
                // is filled with an explicit member.
                if (sem_member->Offset() > expected) {
                    const uint64_t padding = sem_member->Offset() - expected;
                    Line() << "@size(" << padding << ")";
                    Line() << UniqueIdentifier("padding") << " : u32,";
                }
                offset = sem_member->Offset() + sem_member->Size();
            }

            utils::Vector<const ast::Attribute*, 4> other_attributes;
            for (const ast::Attribute* attr : member->attributes) {
                if (attr && attr->Is<ast::StructMemberOffsetAttribute>()) {
                    auto out = Line();
                    out << "/* ";
                    EmitAttributes(out, utils::Vector<const ast::Attribute*, 1>{attr});
                    out << " */";
                } else {
                    other_attributes.Push(attr);
                }
            }
            if (!other_attributes.IsEmpty()) {
                auto out = Line();
                EmitAttributes(out, other_attributes);
            }

            auto out = Line();
            out << member->name->symbol.NameView() << " : ";
            EmitExpression(out, member->type.expr);
            out << ",";
        }
    }
    Line() << "}";
}

void GeneratorImpl::EmitFunction(const ast::Function* func) {
    if (!func->attributes.IsEmpty()) {
        auto out = Line();
        EmitAttributes(out, func->attributes);
    }
    {
        auto out = Line();
        out << "fn " << func->name->symbol.NameView() << "(";
        bool first = true;
        for (const ast::Parameter* param : func->params) {
            if (!first) {
                out << ", ";
            }
            first = false;
            if (!param->attributes.IsEmpty()) {
                EmitAttributes(out, param->attributes);
                out << " ";
            }
            out << param->name->symbol.NameView() << " : ";
            EmitExpression(out, param->type.expr);
        }
        out << ")";
        if (func->return_type || !func->return_type_attributes.IsEmpty()) {
            out << " -> ";
            if (!func->return_type_attributes.IsEmpty()) {
                EmitAttributes(out, func->return_type_attributes);
                out << " ";
            }
            EmitExpression(out, func->return_type.expr);
        }
        if (func->body) {
            out << " ";
            EmitBlockHeader(out, func->body);
        }
    }
    if (func->body) {
        EmitStatementsWithIndent(func->body->statements);
        Line() << "}";
    }
}

}  // namespace vesk::writer::wgsl
