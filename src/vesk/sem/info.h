#ifndef SRC_VESK_SEM_INFO_H_
#define SRC_VESK_SEM_INFO_H_

#include <memory>
#include <vector>

#include "vesk/ast/node.h"
#include "vesk/builtin/diagnostic_rule.h"
#include "vesk/builtin/diagnostic_severity.h"
#include "vesk/utils/castable.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/unique_vector.h"

// Forward declarations
namespace vesk::ast {
class CaseSelector;
class Expression;
class Function;
class Node;
class Statement;
class Struct;
class StructMember;
class TypeDecl;
class Variable;
}  // namespace vesk::ast
namespace vesk::sem {
class CaseSelector;
class Expression;
class Function;
class GlobalVariable;
class Module;
class Statement;
class Struct;
class StructMember;
class ValueExpression;
class Variable;
}  // namespace vesk::sem
namespace vesk::type {
class Type;
}  // namespace vesk::type

namespace vesk::sem {

/// Info is the semantic table: the semantic object of every syntax-tree node that the resolver
/// understood, indexed by the node id.
class Info {
  public:
    /// The override declarations that an object transitively refers to
    using TransitivelyReferencedOverridesList = utils::UniqueVector<const GlobalVariable*, 4>;

    /// Constructor
    Info();

    /// Move constructor
    Info(Info&&);

    /// Move assignment
    Info& operator=(Info&&);

    Info(const Info&) = delete;
    Info& operator=(const Info&) = delete;

    ~Info();

    /// @returns the object recorded for `node`, or null when the node is null, its id is not
    /// below the table length, or nothing was recorded
    const utils::CastableBase* Get(const ast::Node* node) const {
        if (node == nullptr) {
            return nullptr;
        }
        const uint64_t id = node->node_id.value;
        return id < nodes_.size() ? nodes_[static_cast<size_t>(id)] : nullptr;
    }

    /// @returns the object recorded for `node` when it is a T, else null
    template <typename T>
    const T* Get(const ast::Node* node) const {
        auto* object = Get(node);
        return object ? object->template As<T>() : nullptr;
    }

    /// @returns the semantic function of a syntax-tree function
    const sem::Function* Get(const ast::Function* node) const;
    /// @returns the semantic variable of a syntax-tree variable
    const sem::Variable* Get(const ast::Variable* node) const;
    /// @returns the semantic expression of a syntax-tree expression
    const sem::Expression* Get(const ast::Expression* node) const;
    /// @returns the semantic statement of a syntax-tree statement
    const sem::Statement* Get(const ast::Statement* node) const;
    /// @returns the type named by a syntax-tree type declaration
    const type::Type* Get(const ast::TypeDecl* node) const;
    /// @returns the semantic structure of a syntax-tree structure
    const sem::Struct* Get(const ast::Struct* node) const;
    /// @returns the semantic member of a syntax-tree structure member
    const sem::StructMember* Get(const ast::StructMember* node) const;
    /// @returns the semantic selector of a syntax-tree case selector
    const sem::CaseSelector* Get(const ast::CaseSelector* node) const;

    /// @returns the semantic value expression of a syntax-tree expression, or null when the
    /// expression is not a value
    const sem::ValueExpression* GetVal(const ast::Expression* node) const;

    /// Records the semantic object of a node, growing the table as needed. Recording a second
    /// object for one node is an internal error; the second object is stored anyway.
    void Add(const ast::Node* node, const utils::CastableBase* sem_node) {
        // The table is sized before resolving: the common case stays inline.
        const uint64_t id = node->node_id.value;
        if (id < nodes_.size() && nodes_[static_cast<size_t>(id)] == nullptr) {
            nodes_[static_cast<size_t>(id)] = sem_node;
            return;
        }
        AddSlow(node, sem_node);
    }

    /// Replaces the semantic object of a node, growing the table as needed.
    void Replace(const ast::Node* node, const utils::CastableBase* sem_node);

    /// Lengthens the table to at least `size` entries. Never shortens it.
    void Reserve(size_t size);

    /// Makes the node entries of this table those of `other`: what recording every entry of
    /// `other` in an empty table gives, in one copy.
    void CopyNodeEntries(const Info& other) { nodes_ = other.nodes_; }

    /// @returns the number of entries in the table
    size_t Size() const { return nodes_.size(); }

    /// Adds `var` to the overrides that `key` transitively refers to
    void AddTransitivelyReferencedOverride(const utils::CastableBase* key,
                                           const GlobalVariable* var);

    /// @returns the overrides that `key` transitively refers to, null when none was ever added
    const TransitivelyReferencedOverridesList* TransitivelyReferencedOverrides(
        const utils::CastableBase* key) const;

    /// @returns the semantic module, null until set
    const sem::Module* Module() const { return module_; }

    /// Sets the semantic module
    void SetModule(const sem::Module* module) { module_ = module; }

    /// @returns the severity in force for diagnostic rule `rule` at node `node`
    builtin::DiagnosticSeverity DiagnosticSeverity(const ast::Node* node,
                                                   builtin::DiagnosticRule rule) const;

  private:
    /// Add() for a node beyond the table or one recorded before.
    void AddSlow(const ast::Node* node, const utils::CastableBase* sem_node);

    std::vector<const utils::CastableBase*> nodes_;
    /// The overrides each key transitively refers to; made on the first one (most programs
    /// have none), so that an empty table costs nothing to move or destroy
    std::unique_ptr<
        utils::Hashmap<const utils::CastableBase*, TransitivelyReferencedOverridesList, 8>>
        referenced_overrides_;
    const sem::Module* module_ = nullptr;
};

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_INFO_H_
