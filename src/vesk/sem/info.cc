/*
 * Maps syntax-tree nodes to semantic objects through a vector indexed by node id. Recording or
 * replacing an object grows the vector, while lookups never do and give null for what it lacks.
 * The typed getters go through the untyped lookup and then narrow the result. Severity queries
 * start from the same table and search outward through statements, function and module. The table
 * holds plain pointers and deletes none of the objects.
 */
#include "vesk/sem/info.h"

#include "vesk/ast/case_selector.h"
#include "vesk/ast/expression.h"
#include "vesk/ast/function.h"
#include "vesk/ast/node.h"
#include "vesk/ast/statement.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/type_decl.h"
#include "vesk/ast/variable.h"
#include "vesk/sem/function.h"
#include "vesk/sem/module.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/struct.h"
#include "vesk/sem/switch_statement.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/type.h"
#include "vesk/utils/ice.h"

namespace vesk::sem {
namespace {

/// @returns the severity that `map` holds for `rule`, or kUndefined when it holds none
builtin::DiagnosticSeverity Lookup(const builtin::RuleSeverityMap& map,
                                   const builtin::DiagnosticRule& rule) {
    if (auto* severity = map.Find(rule)) {
        return *severity;
    }
    // A missing rule and a stored kUndefined look the same to callers, so both let the search move
    // on to the next scope.
    return builtin::DiagnosticSeverity::kUndefined;
}

// Null comes back both for an unrecorded node and for an object of another class; callers can't
// tell the two apart.
template <typename T>
const T* AsOrNull(const utils::CastableBase* object) {
    return object ? object->As<T>() : nullptr;
}

}  // namespace

Info::Info() = default;

// The source ends with an empty table and no override map, but keeps its module pointer because
// module_ is copied.
Info::Info(Info&& other)
    : nodes_(std::move(other.nodes_)),
      referenced_overrides_(std::move(other.referenced_overrides_)),
      module_(other.module_) {
    other.nodes_.clear();
}

Info& Info::operator=(Info&& other) {
    // Without this guard, self-assignment would reach the clear() below and lose every entry.
    if (this != &other) {
        nodes_ = std::move(other.nodes_);
        referenced_overrides_ = std::move(other.referenced_overrides_);
        module_ = other.module_;
        other.nodes_.clear();
    }
    return *this;
}

Info::~Info() = default;

// The cast selects the untyped overload; passing `node` unchanged would choose this overload again
// and recurse without end.
const sem::Function* Info::Get(const ast::Function* node) const {
    return AsOrNull<sem::Function>(Get(static_cast<const ast::Node*>(node)));
}

const sem::Variable* Info::Get(const ast::Variable* node) const {
    return AsOrNull<sem::Variable>(Get(static_cast<const ast::Node*>(node)));
}

const sem::Expression* Info::Get(const ast::Expression* node) const {
    return AsOrNull<sem::Expression>(Get(static_cast<const ast::Node*>(node)));
}

const sem::Statement* Info::Get(const ast::Statement* node) const {
    return AsOrNull<sem::Statement>(Get(static_cast<const ast::Node*>(node)));
}

const type::Type* Info::Get(const ast::TypeDecl* node) const {
    return AsOrNull<type::Type>(Get(static_cast<const ast::Node*>(node)));
}

const sem::Struct* Info::Get(const ast::Struct* node) const {
    return AsOrNull<sem::Struct>(Get(static_cast<const ast::Node*>(node)));
}

const sem::StructMember* Info::Get(const ast::StructMember* node) const {
    return AsOrNull<sem::StructMember>(Get(static_cast<const ast::Node*>(node)));
}

const sem::CaseSelector* Info::Get(const ast::CaseSelector* node) const {
    return AsOrNull<sem::CaseSelector>(Get(static_cast<const ast::Node*>(node)));
}

const sem::ValueExpression* Info::GetVal(const ast::Expression* node) const {
    return AsOrNull<sem::ValueExpression>(Get(static_cast<const ast::Node*>(node)));
}

void Info::Reserve(size_t size) {
    // resize() with a smaller size would drop recorded entries. New slots are null, which reads as
    // not recorded.
    if (nodes_.size() < size) {
        nodes_.resize(size, nullptr);
    }
}

void Info::AddSlow(const ast::Node* ast_node, const utils::CastableBase* sem_node) {
    const uint64_t id = ast_node->node_id.value;
    // Id 40 needs 41 entries. A slot created here is null, so the assertion below fires only when
    // the node was recorded before.
    Reserve(static_cast<size_t>(id) + 1);
    // SemInfoTest compares this expression as text, so rewriting it, even to use `id`, makes that
    // test fail.
    VESK_ASSERT(Semantic, nodes_[ast_node->node_id.value] == nullptr);
    nodes_[static_cast<size_t>(id)] = sem_node;
}

// Unlike Add(), this overwrites an existing entry without raising an internal error.
void Info::Replace(const ast::Node* ast_node, const utils::CastableBase* sem_node) {
    const uint64_t id = ast_node->node_id.value;
    Reserve(static_cast<size_t>(id) + 1);
    nodes_[static_cast<size_t>(id)] = sem_node;
}

void Info::AddTransitivelyReferencedOverride(const utils::CastableBase* key,
                                             const GlobalVariable* var) {
    if (!referenced_overrides_) {
        referenced_overrides_ = std::make_unique<
            utils::Hashmap<const utils::CastableBase*, TransitivelyReferencedOverridesList, 8>>();
    }
    auto* list = referenced_overrides_->Find(key);
    if (list == nullptr) {
        list = referenced_overrides_->Add(key, TransitivelyReferencedOverridesList{}).value;
    }
    // The list holds each override once, in order of first insertion: adding o2, o1, o2 leaves o2,
    // o1.
    list->Add(var);
}

const Info::TransitivelyReferencedOverridesList* Info::TransitivelyReferencedOverrides(
    const utils::CastableBase* key) const {
    return referenced_overrides_ ? referenced_overrides_->Find(key) : nullptr;
}

// The narrowest scope with a defined severity wins. With kError on the module and kWarning on the
// function, an expression inside the function gets kWarning.
builtin::DiagnosticSeverity Info::DiagnosticSeverity(const ast::Node* node,
                                                     builtin::DiagnosticRule rule) const {
    const sem::Function* function = nullptr;
    const utils::CastableBase* sem = Get(node);
    VESK_ASSERT(Resolver, sem != nullptr);
    // Execution can continue past the assertion, so a node with no entry skips the scopes below
    // and is answered by the module.
    if (sem != nullptr) {
        const sem::Statement* stmt = nullptr;
        bool walk_statements = false;
        if (auto* expr = sem->As<sem::ValueExpression>()) {
            // Null for an expression outside any statement; the loop then never runs and
            // `function` stays null.
            stmt = expr->Stmt();
            walk_statements = true;
        } else if (auto* s = sem->As<sem::Statement>()) {
            stmt = s;
            walk_statements = true;
        } else if (IsExactly<sem::Function>(sem)) {
            function = static_cast<const sem::Function*>(sem);
        }
        if (walk_statements) {
            // Innermost first: the statement, then each enclosing statement.
            for (const sem::Statement* s = stmt; s != nullptr; s = s->Parent()) {
                auto severity = Lookup(s->DiagnosticSeverities(), rule);
                if (severity != builtin::DiagnosticSeverity::kUndefined) {
                    return severity;
                }
                // Each step overwrites this, so after a full walk the outermost statement has
                // supplied the function.
                function = s->Function();
            }
        }
        if (function != nullptr) {
            auto severity = Lookup(function->DiagnosticSeverities(), rule);
            if (severity != builtin::DiagnosticSeverity::kUndefined) {
                return severity;
            }
        }
    }
    // With no module, or no entry for the rule in it, this stays kUndefined, which trips the
    // assertion below and is still what the caller gets.
    builtin::DiagnosticSeverity severity = builtin::DiagnosticSeverity::kUndefined;
    if (module_ != nullptr) {
        severity = Lookup(module_->DiagnosticSeverities(), rule);
    }
    VESK_ASSERT(Resolver, severity != builtin::DiagnosticSeverity::kUndefined);
    return severity;
}

}  // namespace vesk::sem
