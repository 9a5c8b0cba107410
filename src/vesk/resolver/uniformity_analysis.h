// Copyright 2026 The vesk Authors
//
// The uniformity analysis: builds one graph per function (uniformity_graph.h) from the
// statement rules (uniformity_statements.cc) and the expression, lvalue and call rules
// (uniformity_expressions.cc), checks the requirements at severity error, warning and info
// (uniformity.cc) and explains violations (uniformity_reports.cc).

#ifndef SRC_VESK_RESOLVER_UNIFORMITY_ANALYSIS_H_
#define SRC_VESK_RESOLVER_UNIFORMITY_ANALYSIS_H_

#include <memory>
#include <string>
#include <vector>

#include "vesk/builtin/diagnostic_severity.h"
#include "vesk/resolver/uniformity_graph.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/hashset.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk {
class ProgramBuilder;
class Source;
}  // namespace vesk
namespace vesk::ast {
class CallExpression;
class Expression;
class Function;
class Node;
class Statement;
class UnaryOpExpression;
class Variable;
}  // namespace vesk::ast
namespace vesk::diag {
class List;
}  // namespace vesk::diag
namespace vesk::sem {
class Call;
class CallTarget;
class Info;
class Statement;
class Variable;
}  // namespace vesk::sem

namespace vesk::resolver {

/// The control flow after an expression and the expression's value.
struct FlowAndValue {
    /// The control flow after the expression has been evaluated
    UniformityNode* control_flow = nullptr;
    /// The expression's value
    UniformityNode* value = nullptr;
};

/// The nodes of an assignment target.
struct LValueNodes {
    /// The control flow after the target has been evaluated
    UniformityNode* control_flow = nullptr;
    /// The node that becomes the written variable's current value
    UniformityNode* new_value = nullptr;
    /// The variable the target writes; null for a module-scope variable
    const sem::Variable* root_variable = nullptr;
};

/// The uniformity analysis of one module.
class UniformityAnalysis {
  public:
    /// The nodes reached by a traversal
    using ReachedSet = resolver::ReachedSet;

    /// Constructor
    /// @param builder the program being resolved
    explicit UniformityAnalysis(ProgramBuilder* builder);
    /// Destructor
    ~UniformityAnalysis();

    /// Analyses every function of `globals`, in order.
    /// @param globals the module-scope declarations, each after those it uses
    /// @returns false when a violation at severity error was reported
    bool Build(utils::VectorRef<const ast::Node*> globals);

    /// Marks every node reachable from `start` with the node it was first reached from. Nodes
    /// that carry a mark already are not traversed again; `start` itself is not marked.
    /// @param start the node to start from
    /// @param reached when not null, receives every node taken from the work stack
    static void CollectReachable(const UniformityNode* start, ReachedSet* reached = nullptr);

    /// @returns the record of `function`, or null when it was not analysed
    FunctionUniformityInfo* FunctionInfo(const ast::Function* function) const;

    /// Statement rules.
    /// @param cf the incoming control flow
    /// @param stmt the statement
    /// @returns the control flow after the statement; null only for an unknown statement class
    UniformityNode* AnalyzeStatement(UniformityNode* cf, const ast::Statement* stmt);

    /// Expression rules.
    /// @param cf the incoming control flow
    /// @param expr the expression
    /// @param loading true when the expression's value is read through a load
    /// @returns the control flow after the expression and its value
    FlowAndValue AnalyzeExpression(UniformityNode* cf, const ast::Expression* expr, bool loading);

    /// Assignment-target rules.
    /// @param cf the incoming control flow
    /// @param expr the target
    /// @param partial true when the target writes only part of the variable
    /// @returns the nodes of the target
    LValueNodes AnalyzeLValue(UniformityNode* cf, const ast::Expression* expr, bool partial);

    /// Call rules.
    /// @param cf the incoming control flow
    /// @param call the call
    /// @returns the control flow after the call and the returned value
    FlowAndValue AnalyzeCall(UniformityNode* cf, const ast::CallExpression* call);

    /// @param unary an indirection
    /// @returns true when writing through `unary` writes only part of a variable
    bool DereferencesSubobjectPointer(const ast::UnaryOpExpression* unary) const;

    /// @param pointer an expression of pointer type
    /// @returns true when `pointer` points to an element or member of a variable rather than to
    /// the whole variable
    bool PointsIntoPart(const ast::Expression* pointer) const;

  private:
    // Driver
    bool ProcessFunction(const ast::Function* function);
    bool CheckRequirements(builtin::DiagnosticSeverity severity, ReachedSet& reached);
    ParameterEffect ParameterEffectIn(const ReachedSet& reached, size_t index) const;
    void AnalyzeReturnValue();
    void AnalyzePointerOutput(size_t index);

    // Statement helpers
    UniformityNode* AnalyzeBlock(UniformityNode* cf, const ast::Statement* stmt);
    UniformityNode* AnalyzeForLoop(UniformityNode* cf, const ast::Statement* stmt);
    UniformityNode* AnalyzeWhileLoop(UniformityNode* cf, const ast::Statement* stmt);
    UniformityNode* AnalyzeIf(UniformityNode* cf, const ast::Statement* stmt);
    UniformityNode* AnalyzeLoop(UniformityNode* cf, const ast::Statement* stmt);
    UniformityNode* AnalyzeSwitch(UniformityNode* cf, const ast::Statement* stmt);
    UniformityNode* AnalyzeVariableDecl(UniformityNode* cf, const ast::Statement* stmt);
    void PropagateExits(const sem::Statement* construct, LoopSwitchState* state, bool skip_inner);
    void AddBackEdges(LoopSwitchState* state);
    void EnterLoop(LoopSwitchState* state, bool with_declarations);
    void SetExitNodes(LoopSwitchState* state);
    const sem::Statement* SemStatement(const ast::Statement* stmt) const;

    // Expression helpers
    const sem::Call* SemCall(const ast::CallExpression* call) const;
    FlowAndValue AnalyzeIdentifier(UniformityNode* cf, const ast::Expression* ident, bool loading);
    UniformityNode* ContentsOfRoot(const sem::Variable* root);

    // Reports
    void ReportViolation(FunctionUniformityInfo* function,
                         UniformityNode* source_node,
                         builtin::DiagnosticSeverity severity);
    void ReportCallSite(FunctionUniformityInfo* function,
                        UniformityNode* source_node,
                        const UniformityNode* required,
                        const ast::CallExpression* call,
                        const sem::CallTarget* target,
                        builtin::DiagnosticSeverity severity);
    static std::string ArgumentMessage(const UniformityNode* argument);
    static const ast::Variable* ContentsParameter(const FunctionUniformityInfo* function,
                                                  const UniformityNode* source_node);
    void DescribeNonUniformSource(const UniformityNode* node,
                                  const ast::Variable* contents_parameter = nullptr);
    void AddReport(const Source& source,
                   const std::string& message,
                   bool note,
                   builtin::DiagnosticSeverity severity);

    const sem::Info& sem_;
    diag::List& diagnostics_;
    /// The nodes of every function's graph
    utils::BlockAllocator<UniformityNode> node_arena_;
    std::vector<std::unique_ptr<FunctionUniformityInfo>> records_;
    utils::Hashmap<const ast::Function*, FunctionUniformityInfo*, 8> functions_;
    FunctionUniformityInfo* current_function_ = nullptr;
};

}  // namespace vesk::resolver

#endif  // SRC_VESK_RESOLVER_UNIFORMITY_ANALYSIS_H_
