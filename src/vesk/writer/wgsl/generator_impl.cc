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
#include "vesk/ast/struct_member_size_attribute.h"
#include "vesk/ast/variable.h"
#include "vesk/builtin/extension.h"
#include "vesk/program.h"
#include "vesk/sem/struct.h"
#include "vesk/utils/ice.h"

namespace vesk::writer::wgsl {

// Prints a module's directives and module-scope declarations as WGSL lines in the main buffer.
// Generate() writes the directives first, then hands each declaration to the emitter for its kind.
// Structures take an extra step: StructLayout() compares the resolved member offsets with those
// the plain layout rules would give, and EmitStructType() prints the difference as padding members
// or larger sizes. A line reaches the buffer only when its LineWriter is destroyed, so the scopes
// around the writers decide the order of the output.
GeneratorImpl::GeneratorImpl(const Program* program) : TextGenerator(program) {}

GeneratorImpl::~GeneratorImpl() = default;

// Directives have to precede all declarations in WGSL, so they are printed in two passes of their
// own, enables first, whatever their place among the global declarations.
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
    // One blank line sets the directives off from the declarations; a module without directives
    // starts directly with its first declaration.
    if (!module.Enables().IsEmpty() || !module.DiagnosticDirectives().IsEmpty()) {
        Line();
    }

    const auto& decls = module.GlobalDeclarations();
    for (size_t i = 0; i < decls.Length(); i++) {
        const ast::Node* decl = decls[i];
        // These were printed above; without the skip they would reach the unreachable branch
        // below.
        if (decl != nullptr && decl->IsAnyOf<ast::Enable, ast::DiagnosticDirective>()) {
            continue;
        }
        if (auto* type_decl = As<ast::TypeDecl>(decl)) {
            EmitTypeDecl(type_decl);
        } else if (auto* func = As<ast::Function>(decl)) {
            EmitFunction(func);
        } else if (auto* var = As<ast::Variable>(decl)) {
            // The writer ends with this branch, so the variable's line is in the buffer before the
            // blank separator line is added.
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

// All extensions of one directive share a line, separated by commas and closed by a single
// semicolon.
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
        // The error makes the whole generation count as failed, but the remaining declarations are
        // still printed.
        diagnostics_.AddError(diag::System::Writer,
                              std::string("unknown declared type: ") + decl->TypeInfo().name);
    }
}

// Returns one entry per member, in member order: `padding` is the number of bytes to fill before
// the member, `enlarged_size` the size to print in place of its own. A member without a semantic
// record adds nothing and leaves the running offset alone.
utils::Vector<GeneratorImpl::MemberLayout, 8> GeneratorImpl::StructLayout(
    const ast::Struct* str) const {
    utils::Vector<MemberLayout, 8> layout;
    layout.Resize(str->members.Length());
    auto sem_of = [&](size_t i) -> const sem::StructMember* {
        auto* sem_member = program_->Sem().Get<sem::StructMember>(str->members[i]);
        return sem_member && IsExactly<sem::StructMember>(sem_member) ? sem_member : nullptr;
    };
    // Where the plain layout rules would put a member after the byte `end`.
    auto expected_offset = [](uint32_t end, const sem::StructMember* member) {
        // An alignment of 0 counts as 1 to avoid dividing by zero, and the sum is 64 bits wide so
        // that it can't wrap. With end 20 and alignment 16, (20 + 15) / 16 * 16 gives 32.
        const uint32_t align = member->Align() ? member->Align() : 1;
        return (uint64_t{end} + align - 1) / align * align;
    };
    // Uniform memory wants the start of the member after one of structure type a multiple of
    // 16 bytes after that member's start.
    auto* sem_str = program_->Sem().Get(str);
    const bool in_uniform =
        sem_str && sem_str->AddressSpaceUsage().count(builtin::AddressSpace::kUniform);
    // The end of the previous member in the resolved layout.
    uint32_t offset = 0;
    for (size_t i = 0; i < str->members.Length(); i++) {
        auto* sem_member = sem_of(i);
        if (!sem_member) {
            continue;
        }
        // An offset at or below the expected one needs no padding; only a larger one is
        // filled with an explicit member.
        const uint64_t expected = expected_offset(offset, sem_member);
        // If the previous member ends at 4 and this one has alignment 4 and offset 16, the
        // expected offset is 4 and the padding 12.
        if (sem_member->Offset() > expected) {
            layout[i].padding = sem_member->Offset() - expected;
        }
        offset = sem_member->Offset() + sem_member->Size();
        // A member of structure type whose size is not a multiple of 16 and that the next
        // member does not follow directly: in uniform memory a padding member between the two
        // would start too early, so the gap becomes the member's own.
        auto* next = i + 1 < str->members.Length() ? sem_of(i + 1) : nullptr;
        // A structure of size 20 at offset 0, followed by a member of alignment 4 at offset 32,
        // gets size 32. Moving `offset` to 32 as well keeps the next turn from adding padding for
        // the same gap.
        if (in_uniform && next && sem_member->Type()->Is<type::Struct>() &&
            sem_member->Size() % 16 != 0 && next->Offset() > expected_offset(offset, next)) {
            layout[i].enlarged_size = next->Offset() - sem_member->Offset();
            offset = next->Offset();
        }
    }
    return layout;
}

void GeneratorImpl::EmitStructType(const ast::Struct* str) {
    if (!str->attributes.IsEmpty()) {
        auto out = Line();
        EmitAttributes(out, str->attributes);
    }
    Line() << "struct " << str->name->symbol.NameView() << " {";
    {
        // Lives only as long as the member loop, so the closing brace returns to the indent of the
        // "struct" line.
        ScopedIndent indent(this);
        const auto layout = StructLayout(str);
        for (size_t i = 0; i < str->members.Length(); i++) {
            const ast::StructMember* member = str->members[i];
            if (layout[i].padding) {
                Line() << "@size(" << layout[i].padding << ")";
                // The name is unique among the program's symbols and earlier padding members, so
                // it can't clash with a member the program declares.
                Line() << UniqueIdentifier("padding") << " : u32,";
            }
            const uint64_t enlarged_size = layout[i].enlarged_size;

            utils::Vector<const ast::Attribute*, 4> other_attributes;
            for (const ast::Attribute* attr : member->attributes) {
                // The offset is printed only as a comment; the padding and sizes are what put the
                // member in its place.
                if (attr && attr->Is<ast::StructMemberOffsetAttribute>()) {
                    auto out = Line();
                    out << "/* ";
                    EmitAttributes(out, utils::Vector<const ast::Attribute*, 1>{attr});
                    out << " */";
                } else if (!enlarged_size || !attr || !attr->Is<ast::StructMemberSizeAttribute>()) {
                    // When the size is enlarged, the member's own size attribute is dropped, since
                    // the new one written below takes its place. Null attributes are kept and
                    // passed on.
                    other_attributes.Push(attr);
                }
            }
            if (!other_attributes.IsEmpty() || enlarged_size) {
                auto out = Line();
                EmitAttributes(out, other_attributes);
                if (enlarged_size) {
                    out << (other_attributes.IsEmpty() ? "" : " ") << "@size(" << enlarged_size
                        << ")";
                }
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
        // This scope must close before the body is written: the signature line is appended when
        // `out` is destroyed, and would otherwise follow the statements.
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
        // Return attributes alone are enough to bring the arrow, even when no return type is
        // given.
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
    // A function without a body ends after its signature, with no braces.
    if (func->body) {
        EmitStatementsWithIndent(func->body->statements);
        Line() << "}";
    }
}

}  // namespace vesk::writer::wgsl
