/*
 * Holds and prints the rule that a diagnostic refers to. The name is required and the category is
 * optional, and neither may be a templated identifier. Both constructors check this, and Clone()
 * picks between them by whether there is a category.
 */
#include "vesk/ast/diagnostic_rule_name.h"

#include "vesk/ast/templated_identifier.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::DiagnosticRuleName);

namespace vesk::ast {

DiagnosticRuleName::DiagnosticRuleName(ProgramID pid,
                                       NodeID nid,
                                       const Source& src,
                                       const Identifier* n)
    : Base(pid, nid, src), name(n) {
    VESK_NODE_ASSERT(name != nullptr);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, name, program_id);
    // The constructor can run on after a failed assert, so a null name is tested again before Is()
    // is called through it.
    if (name) {
        VESK_NODE_ASSERT(!name->Is<TemplatedIdentifier>());
    }
}

DiagnosticRuleName::DiagnosticRuleName(ProgramID pid,
                                       NodeID nid,
                                       const Source& src,
                                       const Identifier* c,
                                       const Identifier* n)
    : Base(pid, nid, src), category(c), name(n) {
    VESK_NODE_ASSERT(name != nullptr);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, name, program_id);
    if (name) {
        VESK_NODE_ASSERT(!name->Is<TemplatedIdentifier>());
    }
    // A null category is valid and raises no report. A category that is present must meet the same
    // two rules as the name.
    if (category) {
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, category, program_id);
        VESK_NODE_ASSERT(!category->Is<TemplatedIdentifier>());
    }
}

DiagnosticRuleName::~DiagnosticRuleName() = default;

const DiagnosticRuleName* DiagnosticRuleName::Clone(CloneContext& ctx) const {
    // The name is cloned before the category, so it takes the smaller node id.
    auto* name_copy = ctx.Clone(name);
    auto* category_copy = ctx.Clone(category);
    // Without a category the shorter constructor is used, which leaves `category` at its null
    // default.
    if (category_copy) {
        return ctx.dst->Create<DiagnosticRuleName>(source, category_copy, name_copy);
    }
    return ctx.dst->Create<DiagnosticRuleName>(source, name_copy);
}

std::string DiagnosticRuleName::String() const {
    // A rule without a name is already reported by the constructor; it prints as empty text.
    std::string out;
    if (category) {
        out = category->symbol.Name();
        out += ".";
    }
    if (name) {
        out += name->symbol.Name();
    }
    return out;
}

}  // namespace vesk::ast
