#ifndef SRC_VESK_RESOLVER_INTRINSIC_TABLE_H_
#define SRC_VESK_RESOLVER_INTRINSIC_TABLE_H_

// IntrinsicTable: the resolver's entry point for everything whose signatures come from the
// constant overload tables: calls of builtin functions, unary and binary operators (compound
// assignments included), value constructors and value conversions.
//
// Each Lookup picks the row of its operation, chooses the best overload for the argument types
// and returns what the resolver needs to build the call, together with the overload's
// compile-time evaluation entry. A record whose fields are all null means that nothing matched:
// an error (or an internal error) has then been added to the builder's diagnostics.
//
// Semantic call targets are cached per distinct match, so equal matches return the same
// sem::Builtin, sem::ValueConstructor or sem::ValueConversion object.

#include <memory>

#include "vesk/ast/binary_op.h"
#include "vesk/ast/unary_op.h"
#include "vesk/builtin/function.h"
#include "vesk/resolver/intrinsic_table_data.h"
#include "vesk/sem/evaluation_stage.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk {
class ProgramBuilder;
class Source;
}  // namespace vesk
namespace vesk::sem {
class Builtin;
class CallTarget;
}  // namespace vesk::sem
namespace vesk::type {
class Type;
}  // namespace vesk::type

namespace vesk::resolver {

/// IntrinsicTable looks up the overloads of builtin functions, operators, value constructors and
/// value conversions.
class IntrinsicTable {
  public:
    /// The one implementation, made by MakeIntrinsicTable (intrinsic_table_impl.h)
    class Impl;

    /// The result of a builtin lookup
    struct Builtin {
        /// The builtin overload, null when nothing matched
        const sem::Builtin* builtin = nullptr;
        /// The compile-time evaluation entry of the overload, or null
        ConstEvalFunction const_eval_fn = nullptr;
    };

    /// The result of a unary operator lookup
    struct UnaryOperator {
        /// The result type, null when nothing matched
        const type::Type* result_type = nullptr;
        /// The parameter type of the chosen overload, after template binding
        const type::Type* parameter_type = nullptr;
        /// The compile-time evaluation entry of the overload, or null
        ConstEvalFunction const_eval_fn = nullptr;
    };

    /// The result of a binary operator lookup
    struct BinaryOperator {
        /// The result type, null when nothing matched
        const type::Type* result_type = nullptr;
        /// The left-hand parameter type of the chosen overload, after template binding
        const type::Type* lhs_type = nullptr;
        /// The right-hand parameter type of the chosen overload, after template binding
        const type::Type* rhs_type = nullptr;
        /// The compile-time evaluation entry of the overload, or null
        ConstEvalFunction const_eval_fn = nullptr;
    };

    /// The result of a value constructor or conversion lookup
    struct CtorOrConv {
        /// A sem::ValueConstructor or sem::ValueConversion, null when nothing matched
        const sem::CallTarget* target = nullptr;
        /// The compile-time evaluation entry of the overload, or null
        ConstEvalFunction const_eval_fn = nullptr;
    };

    /// Destructor
    virtual ~IntrinsicTable();

    /// Looks up a value constructor or conversion.
    /// @param type the constructed type's row
    /// @param template_type the element type written explicitly in the call (the `f32` of
    /// `vec3<f32>(...)`), or null
    /// @param args the argument types
    /// @param earliest_eval_stage the earliest stage at which the call could be evaluated
    /// @param source the source of the call, for diagnostics
    /// @returns the call target and its evaluation entry, all null when nothing matched
    virtual CtorOrConv Lookup(CtorConvIntrinsic type,
                              const type::Type* template_type,
                              utils::VectorRef<const type::Type*> args,
                              sem::EvaluationStage earliest_eval_stage,
                              const Source& source) = 0;

    /// Looks up a binary operator.
    /// @param op the operator
    /// @param lhs the left operand type
    /// @param rhs the right operand type
    /// @param earliest_eval_stage the earliest stage at which the operation could be evaluated
    /// @param source the source of the operation, for diagnostics
    /// @param is_compound true for a compound assignment (`+=` and the like)
    /// @returns the result and parameter types and the evaluation entry, all null when nothing
    /// matched
    virtual BinaryOperator Lookup(ast::BinaryOp op,
                                  const type::Type* lhs,
                                  const type::Type* rhs,
                                  sem::EvaluationStage earliest_eval_stage,
                                  const Source& source,
                                  bool is_compound) = 0;

    /// Looks up a unary operator.
    /// @param op the operator (complement, negation or not)
    /// @param arg the operand type
    /// @param earliest_eval_stage the earliest stage at which the operation could be evaluated
    /// @param source the source of the operation, for diagnostics
    /// @returns the result and parameter types and the evaluation entry, all null when nothing
    /// matched
    virtual UnaryOperator Lookup(ast::UnaryOp op,
                                 const type::Type* arg,
                                 sem::EvaluationStage earliest_eval_stage,
                                 const Source& source) = 0;

    /// Looks up a builtin function.
    /// @param builtin_type the builtin function
    /// @param args the argument types
    /// @param earliest_eval_stage the earliest stage at which the call could be evaluated
    /// @param source the source of the call, for diagnostics
    /// @returns the builtin overload and its evaluation entry, all null when nothing matched
    virtual Builtin Lookup(builtin::Function builtin_type,
                           utils::VectorRef<const type::Type*> args,
                           sem::EvaluationStage earliest_eval_stage,
                           const Source& source) = 0;
};

/// @param builder the program being resolved: types and semantic nodes are made in it and
/// diagnostics are added to it. It must outlive the table.
/// @returns a new intrinsic table for `builder`
std::unique_ptr<IntrinsicTable> MakeIntrinsicTable(ProgramBuilder& builder);

}  // namespace vesk::resolver

#endif  // SRC_VESK_RESOLVER_INTRINSIC_TABLE_H_
