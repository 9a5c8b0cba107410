/*
 * Turns a filled ProgramBuilder into a Program and back. Building runs in two stages: Prepare()
 * completes the symbols and resolves the module while the builder is still whole, then the private
 * constructor moves the builder's parts into the members. Moving a Program hands its parts on and
 * flags the source, which the accessors then report as an error. Type queries read the semantic
 * table filled by resolution, and cloning copies the tree into a new builder that can go through
 * the same building path again.
 */
#include "vesk/program.h"

#include <utility>

#include "vesk/ast/expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/type_decl.h"
#include "vesk/ast/variable.h"
#include "vesk/clone_context.h"
#include "vesk/constant/value.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/resolver.h"
#include "vesk/sem/node.h"
#include "vesk/sem/type_expression.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/type.h"
#include "vesk/utils/ice.h"

namespace vesk {

namespace detail {

// An expression may stand for a value or for a type, and its semantic entry differs accordingly,
// so both classes are tried; any other entry gives null.
const type::Type* TypeOfExpression(const sem::Info& info, const ast::Expression* expr) {
    const auto* entry = info.Get(expr);
    if (auto* value = As<sem::ValueExpression>(entry)) {
        return value->Type();
    }
    if (auto* type_expr = As<sem::TypeExpression>(entry)) {
        return type_expr->Type();
    }
    return nullptr;
}

const type::Type* TypeOfVariable(const sem::Info& info, const ast::Variable* var) {
    if (auto* sem_var = As<sem::Variable>(info.Get(var))) {
        return sem_var->Type();
    }
    return nullptr;
}

// The table maps a type declaration directly to its type, so no semantic node has to be unwrapped
// as for variables.
const type::Type* TypeOfTypeDecl(const sem::Info& info, const ast::TypeDecl* type_decl) {
    return info.Get(type_decl);
}

}  // namespace detail

namespace {

// Keeps Program::printer callable before a real printer is assigned.
std::string DefaultPrinter(const Program*) {
    return "<no program printer assigned>";
}

/// Resolves the module of `builder` into its semantic table.
/// @returns true on success
bool Resolve(ProgramBuilder& builder) {
    resolver::Resolver resolver(&builder);
    return resolver.Resolve();
}

}  // namespace

Program::Printer Program::printer = DefaultPrinter;

// The module pointer stays null, so AST(), which dereferences it, must not be called on such a
// program.
Program::Program() = default;

// The named parameter is an lvalue, which selects the private constructor. Prepare() runs as its
// argument, hence before any member initializer moves a part out of the builder.
Program::Program(ProgramBuilder&& builder) : Program(builder, Prepare(builder)) {}

Program::Prepared Program::Prepare(ProgramBuilder& builder) {
    // A program owns all its names: a registration deferred by a clone is made now, while the
    // program it copies from is certainly alive.
    builder.Symbols().Materialize();
    // The ids and the validity are read before resolution. From here validity can only drop: a
    // failed resolution clears it, and a successful one leaves it alone.
    Prepared prepared{builder.ID(), builder.LastAllocatedNodeID(), builder.IsValid()};
    // A builder that already holds errors is not resolved, yet it still becomes a Program, marked
    // invalid and carrying its diagnostics.
    if (builder.ResolveOnBuild() && builder.IsValid()) {
        if (!Resolve(builder)) {
            prepared.is_valid = false;
        }
    }
    return prepared;
}

// The parts of the builder are moved in as the members are made, rather than assigned over
// default-made members that would first allocate storage of their own.
Program::Program(ProgramBuilder& builder, const Prepared& prepared)
    : id_(prepared.id),
      highest_node_id_(prepared.highest_node_id),
      types_(std::move(builder.Types())),
      ast_nodes_(std::move(builder.ASTNodes())),
      sem_nodes_(std::move(builder.SemNodes())),
      constant_nodes_(std::move(builder.ConstantNodes())),
      ast_(&builder.AST()),
      sem_(std::move(builder.Sem())),
      symbols_(std::move(builder.Symbols())),
      is_valid_(prepared.is_valid) {
    // Collected after Prepare() has run, so messages added to the builder during resolution are
    // included.
    diagnostics_.Add(builder.Diagnostics());
    builder.MarkAsMoved();

    // Ensures that an invalid program built from a builder has at least one error to show, even
    // when nothing reported a cause.
    if (!is_valid_ && !diagnostics_.ContainsErrors()) {
        diagnostics_.AddError(diag::System::Program, "invalid program generated", Source{});
    }
}

Program::Program(Program&& program)
    : id_(program.id_),
      highest_node_id_(program.highest_node_id_),
      types_(std::move(program.types_)),
      ast_nodes_(std::move(program.ast_nodes_)),
      sem_nodes_(std::move(program.sem_nodes_)),
      constant_nodes_(std::move(program.constant_nodes_)),
      ast_(program.ast_),
      sem_(std::move(program.sem_)),
      symbols_(std::move(program.symbols_)),
      diagnostics_(std::move(program.diagnostics_)),
      is_valid_(program.is_valid_) {
    // The initializers have already taken the parts, but they leave program.moved_ alone, so this
    // check still sees the state in which the source arrived.
    program.AssertNotMoved();
    // The source keeps its id, module pointer and validity, which still look usable; this flag is
    // what makes its accessors report misuse.
    program.moved_ = true;
}

Program::~Program() = default;

Program& Program::operator=(Program&& program) {
    program.AssertNotMoved();
    program.moved_ = true;
    // Lets a moved-from program be used again once it has been assigned a new value.
    moved_ = false;
    id_ = program.id_;
    highest_node_id_ = program.highest_node_id_;
    types_ = std::move(program.types_);
    ast_nodes_ = std::move(program.ast_nodes_);
    sem_nodes_ = std::move(program.sem_nodes_);
    constant_nodes_ = std::move(program.constant_nodes_);
    ast_ = program.ast_;
    sem_ = std::move(program.sem_);
    symbols_ = std::move(program.symbols_);
    diagnostics_ = std::move(program.diagnostics_);
    is_valid_ = program.is_valid_;
    return *this;
}

bool Program::IsValid() const {
    AssertNotMoved();
    return is_valid_;
}

// Sem() performs the moved-from check for all three overloads.
const type::Type* Program::TypeOf(const ast::Expression* expr) const {
    return detail::TypeOfExpression(Sem(), expr);
}

const type::Type* Program::TypeOf(const ast::Variable* var) const {
    return detail::TypeOfVariable(Sem(), var);
}

const type::Type* Program::TypeOf(const ast::TypeDecl* type_decl) const {
    return detail::TypeOfTypeDecl(Sem(), type_decl);
}

// The temporary builder passes through the public constructor, so its symbols are completed while
// this program is still alive.
Program Program::Clone() const {
    return Program(CloneAsBuilder());
}

// Nothing is resolved here, so the caller can still change the copy. Keep this program alive until
// the builder has been built, because the clone may have deferred symbol registrations that
// Prepare() completes.
ProgramBuilder Program::CloneAsBuilder() const {
    AssertNotMoved();
    ProgramBuilder out;
    CloneContext(&out, this).Clone();
    return out;
}

// Called only once moved_ is set, so the assertion fails whenever AssertNotMoved() gets here.
// Keeping it out of line spares program.h the assertion header.
void Program::ReportUseAfterMove() const {
    VESK_ASSERT(Program, !moved_);
}

}  // namespace vesk
