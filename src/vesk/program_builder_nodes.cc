// The node-making operations of ProgramBuilder.

#include <utility>

#include "vesk/ast/binary_expression.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/const.h"
#include "vesk/ast/enable.h"
#include "vesk/ast/extension.h"
#include "vesk/ast/float_literal_expression.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/interpolate_attribute.h"
#include "vesk/ast/let.h"
#include "vesk/ast/module.h"
#include "vesk/ast/stage_attribute.h"
#include "vesk/ast/stride_attribute.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/ast/workgroup_attribute.h"
#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/builtin.h"
#include "vesk/builtin/builtin_value.h"
#include "vesk/builtin/interpolation_sampling.h"
#include "vesk/builtin/interpolation_type.h"
#include "vesk/builtin/texel_format.h"
#include "vesk/program_builder.h"

namespace vesk {

ProgramBuilder::VarOptions::VarOptions() = default;

// An address space or access of kUndefined becomes a null expression, so the variable node records
// that none was given and no nodes are made for it. Other values become name expressions made by b
// at its current Source, and these take node ids before the variable itself exists.
ProgramBuilder::VarOptions::VarOptions(ProgramBuilder& b,
                                       ast::Type ty,
                                       builtin::AddressSpace address_space_value,
                                       builtin::Access access_value,
                                       const ast::Expression* init,
                                       AttributeList attrs)
    : type(ty),
      address_space(address_space_value == builtin::AddressSpace::kUndefined
                        ? nullptr
                        : b.Expr(address_space_value)),
      access(access_value == builtin::Access::kUndefined ? nullptr : b.Expr(access_value)),
      initializer(init),
      attributes(std::move(attrs)) {}

ProgramBuilder::VarOptions::~VarOptions() = default;

// Register() hands back the existing symbol when the name is already known, so two calls with "a"
// give equal symbols. Code that needs a name nothing else uses must call Symbols().New() instead,
// as WrapInLet() does.
Symbol ProgramBuilder::Sym(std::string_view name) {
    return Symbols().Register(name);
}

// The enum overloads go through the printed spelling, so a built-in value and the same text passed
// as a string end up with one shared symbol.
Symbol ProgramBuilder::Sym(builtin::Builtin value) {
    return Sym(builtin::ToString(value));
}

Symbol ProgramBuilder::Sym(builtin::BuiltinValue value) {
    return Sym(builtin::ToString(value));
}

Symbol ProgramBuilder::Sym(builtin::AddressSpace value) {
    return Sym(builtin::ToString(value));
}

Symbol ProgramBuilder::Sym(builtin::Access value) {
    return Sym(builtin::ToString(value));
}

Symbol ProgramBuilder::Sym(builtin::TexelFormat value) {
    return Sym(builtin::ToString(value));
}

Symbol ProgramBuilder::Sym(builtin::InterpolationType value) {
    return Sym(builtin::ToString(value));
}

Symbol ProgramBuilder::Sym(builtin::InterpolationSampling value) {
    return Sym(builtin::ToString(value));
}

const ast::Identifier* ProgramBuilder::Ident(const Source& source, std::string_view name) {
    return create<ast::Identifier>(source, Sym(name));
}

const ast::Identifier* ProgramBuilder::Ident(const Source& source, Symbol name) {
    return create<ast::Identifier>(source, name);
}

// Uses the builder's current Source, so a change made with SetSource() affects later calls but not
// identifiers that already exist.
const ast::Identifier* ProgramBuilder::Ident(std::string_view name) {
    return Ident(source_, name);
}

const ast::Identifier* ProgramBuilder::Ident(Symbol name) {
    return Ident(source_, name);
}

// The node class depends on args: an empty list gives a plain Identifier, a filled one a
// TemplatedIdentifier. Callers that want the template arguments must therefore test the class of
// the result first.
const ast::Identifier* ProgramBuilder::Ident(const Source& source,
                                             std::string_view name,
                                             ExpressionList args) {
    if (args.IsEmpty()) {
        return Ident(source, name);
    }
    return TemplatedIdent(source, name, std::move(args));
}

// Makes a templated node even when args is empty, unlike Ident() with an argument list, which
// falls back to a plain identifier.
const ast::TemplatedIdentifier* ProgramBuilder::TemplatedIdent(const Source& source,
                                                               std::string_view name,
                                                               ExpressionList args) {
    return create<ast::TemplatedIdentifier>(source, Sym(name), std::move(args), AttributeList{});
}

const ast::TemplatedIdentifier* ProgramBuilder::TemplatedIdent(const Source& source,
                                                               builtin::Builtin name,
                                                               ExpressionList args) {
    return create<ast::TemplatedIdentifier>(source, Sym(name), std::move(args), AttributeList{});
}

// A null identifier gives a null expression and uses up no node id. Otherwise the expression takes
// the Source of the identifier, not the builder's current one, which is how VarOpU32() places a
// name at its variable's position.
const ast::IdentifierExpression* ProgramBuilder::Expr(const ast::Identifier* ident) {
    if (!ident) {
        return nullptr;
    }
    return create<ast::IdentifierExpression>(ident->source, ident);
}

// Makes two nodes, the identifier and then the expression around it, so the expression has the
// higher id.
const ast::IdentifierExpression* ProgramBuilder::Expr(std::string_view name) {
    return Expr(Ident(source_, name));
}

const ast::IdentifierExpression* ProgramBuilder::Expr(Symbol name) {
    return Expr(Ident(source_, name));
}

const ast::IdentifierExpression* ProgramBuilder::Expr(builtin::BuiltinValue value) {
    return Expr(Ident(source_, Sym(value)));
}

// There is no check for kUndefined here; it would be spelled out like other values. The VarOptions
// constructor replaces it with null before it gets this far.
const ast::IdentifierExpression* ProgramBuilder::Expr(builtin::AddressSpace value) {
    return Expr(Ident(source_, Sym(value)));
}

const ast::IdentifierExpression* ProgramBuilder::Expr(builtin::Access value) {
    return Expr(Ident(source_, Sym(value)));
}

const ast::IdentifierExpression* ProgramBuilder::Expr(builtin::TexelFormat value) {
    return Expr(Ident(source_, Sym(value)));
}

const ast::IdentifierExpression* ProgramBuilder::Expr(builtin::InterpolationType value) {
    return Expr(Ident(source_, Sym(value)));
}

// As with address spaces, kUndefined is not filtered here; Interpolate() does that before calling.
const ast::IdentifierExpression* ProgramBuilder::Expr(builtin::InterpolationSampling value) {
    return Expr(Ident(source_, Sym(value)));
}

// The value is widened to 64 bits with its sign kept, and the kI suffix marks the literal as a
// signed 32-bit one. For a literal with no suffix use ToExpr(AInt).
const ast::IntLiteralExpression* ProgramBuilder::Expr(const Source& source, int32_t value) {
    return create<ast::IntLiteralExpression>(source, static_cast<int64_t>(value),
                                             ast::IntLiteralExpression::Suffix::kI);
}

// A string stands for an identifier, not for a text literal: "x" becomes a name expression. The
// base class return type lets names and numbers share one argument list.
const ast::Expression* ProgramBuilder::ToExpr(std::string_view name) {
    return Expr(name);
}

// kNone keeps the literal free of a type suffix, in contrast to the kI of Expr(source, int32_t)
// and the kU of IndexAccessor().
const ast::Expression* ProgramBuilder::ToExpr(AInt value) {
    return create<ast::IntLiteralExpression>(source_, value.value,
                                             ast::IntLiteralExpression::Suffix::kNone);
}

const ast::Expression* ProgramBuilder::ToExpr(AFloat value) {
    return create<ast::FloatLiteralExpression>(source_, value.value,
                                               ast::FloatLiteralExpression::Suffix::kNone);
}

const ast::CallExpression* ProgramBuilder::Call(const Source& source,
                                                const ast::IdentifierExpression* target,
                                                ExpressionList args) {
    return create<ast::CallExpression>(source, target, std::move(args));
}

// The call takes source, while the name expression made for target keeps the identifier's own
// Source. A null target is passed on as a null expression.
const ast::CallExpression* ProgramBuilder::Call(const Source& source,
                                                const ast::Identifier* target,
                                                ExpressionList args) {
    return Call(source, Expr(target), std::move(args));
}

// The declaration takes source but its name takes the builder's current Source, so the two can
// differ. The type is left empty.
const ast::Let* ProgramBuilder::Let(const Source& source,
                                    Symbol name,
                                    const ast::Expression* init) {
    return create<ast::Let>(source, Ident(source_, name), ast::Type{}, init, AttributeList{});
}

const ast::Const* ProgramBuilder::Const(const Source& source,
                                        std::string_view name,
                                        const ast::Expression* init) {
    return create<ast::Const>(source, Ident(source_, name), ast::Type{}, init, AttributeList{});
}

// The name and type are used as given, so here the caller decides the Source of the identifier;
// the string overload above takes the builder's current one.
const ast::Const* ProgramBuilder::Const(const Source& source,
                                        const ast::Identifier* name,
                                        ast::Type type,
                                        const ast::Expression* init,
                                        AttributeList attrs) {
    return create<ast::Const>(source, name, type, init, std::move(attrs));
}

// The three nulls stand for address space, access and initializer, in that order, matching the
// VarOptions overload.
const ast::Var* ProgramBuilder::Var(const Source& source, Symbol name, ast::Type type) {
    return create<ast::Var>(source, Ident(source_, name), type, nullptr, nullptr, nullptr,
                            AttributeList{});
}

const ast::Var* ProgramBuilder::Var(const Source& source, std::string_view name, ast::Type type) {
    return Var(source, Sym(name), type);
}

const ast::Var* ProgramBuilder::Var(const Source& source,
                                    Symbol name,
                                    ast::Type type,
                                    const ast::Expression* init) {
    return create<ast::Var>(source, Ident(source_, name), type, nullptr, nullptr, init,
                            AttributeList{});
}

// options is a private copy, so its attribute list can be moved out without touching the caller's
// object unless the caller moved it in.
const ast::Var* ProgramBuilder::Var(const Source& source, Symbol name, VarOptions options) {
    return create<ast::Var>(source, Ident(source_, name), options.type, options.address_space,
                            options.access, options.initializer, std::move(options.attributes));
}

const ast::Var* ProgramBuilder::Var(const Source& source,
                                    std::string_view name,
                                    VarOptions options) {
    return Var(source, Sym(name), std::move(options));
}

// The statement takes the builder's current Source, not that of var, and is not added to a block;
// the caller has to place it.
const ast::VariableDeclStatement* ProgramBuilder::Decl(const ast::Variable* var) {
    return create<ast::VariableDeclStatement>(source_, var);
}

const ast::BlockStatement* ProgramBuilder::Block(StatementList statements, AttributeList attrs) {
    return create<ast::BlockStatement>(source_, std::move(statements), std::move(attrs));
}

const ast::Function* ProgramBuilder::Func(const Source& source,
                                          std::string_view name,
                                          ParameterList params,
                                          ast::Type return_type,
                                          StatementList body,
                                          AttributeList attrs,
                                          AttributeList return_type_attrs) {
    return Func(source, Sym(name), std::move(params), return_type, std::move(body),
                std::move(attrs), std::move(return_type_attrs));
}

// Builds the function and also declares it in the module, so callers must not add the result
// again. The body block is made first, then the name, then the function, and their node ids follow
// that order. Only the function node takes source; block and name take the current one.
const ast::Function* ProgramBuilder::Func(const Source& source,
                                          Symbol name,
                                          ParameterList params,
                                          ast::Type return_type,
                                          StatementList body,
                                          AttributeList attrs,
                                          AttributeList return_type_attrs) {
    const ast::BlockStatement* block = Block(std::move(body));
    const ast::Identifier* ident = Ident(source_, name);
    const ast::Function* func =
        create<ast::Function>(source, ident, std::move(params), return_type, block,
                              std::move(attrs), std::move(return_type_attrs));
    // Order matters to the module: functions are listed in the order in which Func() is called.
    AST().AddFunction(func);
    return func;
}

// The literals are made in separate statements to fix their node ids in the order x, y, z. Written
// as arguments of create(), they could be evaluated in another order, as C++ leaves that open.
const ast::WorkgroupAttribute* ProgramBuilder::WorkgroupSize(int32_t x, int32_t y, int32_t z) {
    const ast::Expression* ex = Expr(source_, x);
    const ast::Expression* ey = Expr(source_, y);
    const ast::Expression* ez = Expr(source_, z);
    return create<ast::WorkgroupAttribute>(source_, ex, ey, ez);
}

// An undefined sampling is stored as null. With a sampling the call makes five nodes: two for the
// type name, two for the sampling name and the attribute. Without one it makes three.
const ast::InterpolateAttribute* ProgramBuilder::Interpolate(
    const Source& source,
    builtin::InterpolationType type,
    builtin::InterpolationSampling sampling) {
    const ast::Expression* type_expr = Expr(type);
    const ast::Expression* sampling_expr =
        sampling == builtin::InterpolationSampling::kUndefined ? nullptr : Expr(sampling);
    return create<ast::InterpolateAttribute>(source, type_expr, sampling_expr);
}

// The stride is stored as a plain number, with no literal node, unlike the sizes in
// WorkgroupSize().
const ast::StrideAttribute* ProgramBuilder::Stride(uint32_t stride) {
    return create<ast::StrideAttribute>(source_, stride);
}

// The index literal is made before the object's name, so it has the lower node id. Widening from
// u32 to 64 bits keeps large indices positive: 4294967295 does not turn into -1.
const ast::IndexAccessorExpression* ProgramBuilder::IndexAccessor(Symbol name, vesk::u32 index) {
    const ast::Expression* idx = create<ast::IntLiteralExpression>(
        source_, static_cast<int64_t>(index.value), ast::IntLiteralExpression::Suffix::kU);
    const ast::Expression* obj = Expr(name);
    return create<ast::IndexAccessorExpression>(source_, obj, idx);
}

const ast::IndexAccessorExpression* ProgramBuilder::IndexAccessor(std::string_view name,
                                                                  vesk::u32 index) {
    return IndexAccessor(Sym(name), index);
}

// Builds n - name, but makes the right operand first. If the last id was 2, the name takes 3 and
// 4, the literal 5 and the subtraction 6. Swapping the two statements would change the ids.
const ast::BinaryExpression* ProgramBuilder::Sub(AInt n, std::string_view name) {
    const ast::Expression* rhs = Expr(name);
    const ast::Expression* lhs = create<ast::IntLiteralExpression>(
        source_, n.value, ast::IntLiteralExpression::Suffix::kNone);
    return create<ast::BinaryExpression>(source_, ast::BinaryOp::kSubtract, lhs, rhs);
}

namespace {

/// Makes `var <op> n` with `n` a u32 literal; the name expression takes the variable's Source.
const ast::BinaryExpression* VarOpU32(ProgramBuilder& b,
                                      ast::BinaryOp op,
                                      const ast::Variable* var,
                                      vesk::u32 n) {
    // The right operand is made first here too, so the literal has a lower id than the name.
    const ast::Expression* rhs = b.create<ast::IntLiteralExpression>(
        b.GetSource(), static_cast<int64_t>(n.value), ast::IntLiteralExpression::Suffix::kU);
    // A fresh identifier with the variable's symbol is made instead of reusing var->name, so the
    // expression has a node of its own. var is read without a check and must not be null.
    const ast::Identifier* ident = b.Ident(var->source, var->name->symbol);
    const ast::Expression* lhs = b.Expr(ident);
    return b.create<ast::BinaryExpression>(b.GetSource(), op, lhs, rhs);
}

}  // namespace

const ast::BinaryExpression* ProgramBuilder::Add(const ast::Variable* var, vesk::u32 n) {
    return VarOpU32(*this, ast::BinaryOp::kAdd, var, n);
}

const ast::BinaryExpression* ProgramBuilder::LessThan(const ast::Variable* var, vesk::u32 n) {
    return VarOpU32(*this, ast::BinaryOp::kLessThan, var, n);
}

// Like Func(), this adds its result to the module, so the caller must not add it a second time. A
// new node with a single extension is made on every call.
const ast::Enable* ProgramBuilder::Enable(builtin::Extension extension) {
    const ast::Extension* ext = create<ast::Extension>(source_, extension);
    utils::Vector<const ast::Extension*, 1> exts{ext};
    const ast::Enable* enable = create<ast::Enable>(source_, std::move(exts));
    AST().AddEnable(enable);
    return enable;
}

// The stage attribute comes first and the workgroup size second, and code that indexes the
// attributes relies on this. The name is fixed and not made unique, so a second call on the same
// builder makes another function with the same symbol.
const ast::Function* ProgramBuilder::WrapInFunction(StatementList statements) {
    const ast::Attribute* stage =
        create<ast::StageAttribute>(source_, ast::PipelineStage::kCompute);
    const ast::Attribute* workgroup = WorkgroupSize(1, 1, 1);
    utils::Vector<const ast::Attribute*, 2> attrs{stage, workgroup};
    return Func(source_, "test_function", {}, ast::Type{}, std::move(statements), std::move(attrs));
}

// New("") picks an unused name, so several wrapped expressions can stand in one scope. The
// statement is merely returned; it becomes part of the program once the caller puts it in a body,
// for example through WrapInFunction().
const ast::VariableDeclStatement* ProgramBuilder::WrapInLet(const ast::Expression* expr) {
    Symbol name = Symbols().New("");
    return Decl(Let(source_, name, expr));
}

}  // namespace vesk
