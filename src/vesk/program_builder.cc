/*
 * Starts, moves and extends a program under construction, and folds element constants into
 * composite ones. Nodes are allocated through the builder, so its id, node counter and allocators
 * must stay in step when state passes from one builder to another. A moved flag guards this state,
 * and the accessors check it. Type queries go through the semantic table to lookups shared with
 * the finished program.
 */
#include "vesk/program_builder.h"

#include <utility>

#include "vesk/ast/module.h"
#include "vesk/constant/composite.h"
#include "vesk/constant/splat.h"
#include "vesk/constant/value.h"
#include "vesk/program.h"
#include "vesk/sem/node.h"
#include "vesk/sem/type_expression.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/type.h"
#include "vesk/utils/ice.h"

namespace vesk {

namespace detail {

/// The lookups of TypeOf() shared by Program and ProgramBuilder.
const type::Type* TypeOfExpression(const sem::Info& info, const ast::Expression* expr);
const type::Type* TypeOfVariable(const sem::Info& info, const ast::Variable* var);
const type::Type* TypeOfTypeDecl(const sem::Info& info, const ast::TypeDecl* type_decl);

}  // namespace detail

ProgramBuilder::ProgramBuilder() : id_(ProgramID::New()) {
    // The node counter starts at the largest uint32_t and is incremented before use, so it wraps
    // and this first node gets id 0.
    ast_ = create<ast::Module>(Source{});
}

ProgramBuilder::ProgramBuilder(ProgramBuilder&& rhs)
    : id_(rhs.id_),
      last_ast_node_id_(rhs.last_ast_node_id_),
      types_(std::move(rhs.types_)),
      ast_nodes_(std::move(rhs.ast_nodes_)),
      sem_nodes_(std::move(rhs.sem_nodes_)),
      constant_nodes_(std::move(rhs.constant_nodes_)),
      ast_(rhs.ast_),
      sem_(std::move(rhs.sem_)),
      symbols_(std::move(rhs.symbols_)),
      diagnostics_(std::move(rhs.diagnostics_)) {
    // Only sets the flag, so it can follow the member moves; until then rhs still counts as
    // usable.
    rhs.MarkAsMoved();
}

ProgramBuilder::~ProgramBuilder() = default;

ProgramBuilder& ProgramBuilder::operator=(ProgramBuilder&& rhs) {
    // Marking comes first so that an error about rhs having been moved already lands in its
    // diagnostics before they are transferred below.
    rhs.MarkAsMoved();
    AssertNotMoved();
    id_ = rhs.id_;
    last_ast_node_id_ = rhs.last_ast_node_id_;
    types_ = std::move(rhs.types_);
    ast_nodes_ = std::move(rhs.ast_nodes_);
    sem_nodes_ = std::move(rhs.sem_nodes_);
    constant_nodes_ = std::move(rhs.constant_nodes_);
    // Copies just the pointer. The module itself belongs to the node allocator, so both must
    // change hands together.
    ast_ = rhs.ast_;
    sem_ = std::move(rhs.sem_);
    symbols_ = std::move(rhs.symbols_);
    diagnostics_ = std::move(rhs.diagnostics_);
    return *this;
}

ProgramBuilder ProgramBuilder::Wrap(const Program* program) {
    ProgramBuilder builder;
    builder.id_ = program->ID();
    builder.last_ast_node_id_ = program->HighestNodeID().value;
    program->AssertNotMoved();
    builder.types_ = type::Manager::Wrap(program->Types());
    // Needs the id and counter set above: with a highest program node id of 41, this module
    // becomes node 42 under the program's id. It replaces the empty module made by the
    // constructor.
    builder.ast_ =
        builder.create<ast::Module>(program->AST().source, program->AST().GlobalDeclarations());
    // The semantic table takes the program's entries and module; the entries stay owned by the
    // program.
    const sem::Info& sem = program->Sem();
    builder.sem_.CopyNodeEntries(sem);
    builder.sem_.SetModule(sem.Module());
    builder.symbols_ = program->Symbols();
    builder.diagnostics_ = program->Diagnostics();
    return builder;
}

bool ProgramBuilder::IsValid() const {
    // Reads the field directly because Diagnostics() would add an error on a moved builder.
    return !diagnostics_.ContainsErrors();
}

void ProgramBuilder::ReportUseAfterMove() const {
    VESK_INTERNAL_ERROR(ProgramBuilder, diagnostics_)
        << "Attempting to use ProgramBuilder after it has been moved";
}

void ProgramBuilder::MarkAsMoved() {
    AssertNotMoved();
    moved_ = true;
}

const type::Type* ProgramBuilder::TypeOf(const ast::Expression* expr) const {
    return detail::TypeOfExpression(Sem(), expr);
}

const type::Type* ProgramBuilder::TypeOf(const ast::Variable* var) const {
    return detail::TypeOfVariable(Sem(), var);
}

const type::Type* ProgramBuilder::TypeOf(const ast::TypeDecl* type_decl) const {
    return detail::TypeOfTypeDecl(Sem(), type_decl);
}

const constant::Value* CreateComposite(ProgramBuilder& builder,
                                       const type::Type* type,
                                       utils::VectorRef<const constant::Value*> elements) {
    if (elements.IsEmpty()) {
        return nullptr;
    }
    const constant::Value* first = elements[0];
    if (!first) {
        return nullptr;
    }
    bool any_zero = false;
    bool all_zero = true;
    bool all_equal = true;
    // The flags only ever flip once. Elements 0, 0, 1 end with any_zero true, all_zero false and
    // all_equal false, giving a composite; 2, 2, 2 stays all equal and gives a splat of 2 with
    // count 3.
    for (const constant::Value* el : elements) {
        if (!el) {
            return nullptr;
        }
        if (!any_zero && el->AnyZero()) {
            any_zero = true;
        }
        if (all_zero && !el->AllZero()) {
            all_zero = false;
        }
        // Comparing pointers first skips the deeper comparison for the first element and for
        // shared constants.
        if (all_equal && el != first && !el->Equal(first)) {
            all_equal = false;
        }
    }
    if (!all_equal) {
        return builder.create<constant::Composite>(type, std::move(elements), all_zero, any_zero);
    }
    return builder.create<constant::Splat>(type, first, elements.Length());
}

}  // namespace vesk
