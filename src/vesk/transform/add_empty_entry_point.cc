/*
 * Adds a compute function with an empty body to a module that has no entry point. Apply() asks
 * HasWork() first and returns nothing when an entry point of whatever stage exists. Otherwise it
 * creates the function in a new builder and clones the source in behind it.
 */
#include "vesk/transform/add_empty_entry_point.h"

#include <utility>

#include "vesk/ast/function.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/pipeline_stage.h"
#include "vesk/ast/stage_attribute.h"
#include "vesk/ast/workgroup_attribute.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::AddEmptyEntryPoint);

namespace vesk::transform {

AddEmptyEntryPoint::AddEmptyEntryPoint() = default;

AddEmptyEntryPoint::~AddEmptyEntryPoint() = default;

Transform::Work AddEmptyEntryPoint::HasWork(const Program* src, const DataMap&) const {
    for (const ast::Function* func : src->AST().Functions()) {
        if (func->IsEntryPoint()) {
            return Work::kNone;
        }
    }
    return Work::kSome;
}

std::optional<Program> AddEmptyEntryPoint::Apply(const Program* src,
                                                 const DataMap& inputs,
                                                 DataMap&) const {
    if (HasWork(src, inputs) == Work::kNone) {
        return std::nullopt;
    }

    ProgramBuilder b;
    // Every source symbol is mapped first, so the new name cannot clash with one of them.
    CloneContext ctx{&b, src, true};

    auto* stage = b.Create<ast::StageAttribute>(b.GetSource(), ast::PipelineStage::kCompute);
    // Only the first dimension is given; the null y and z leave the attribute with one argument,
    // printed as "@workgroup_size(1i)".
    auto* size = b.Create<ast::WorkgroupAttribute>(b.GetSource(), b.Expr(b.GetSource(), 1), nullptr,
                                                   nullptr);
    // The function must be added before ctx.Clone() runs, since declarations keep the order in
    // which they reach the builder. A taken name gets a suffix, as in "unused_entry_point_1".
    b.Func(b.GetSource(), b.Symbols().New("unused_entry_point"), vesk::utils::Empty, ast::Type{},
           vesk::utils::Empty, vesk::utils::Vector<const ast::Attribute*, 2>{stage, size});

    ctx.Clone();
    return Transform::ResolveOutput(std::move(b), inputs);
}

Aspects AddEmptyEntryPoint::HasWorkReads() const {
    return kOtherAspects;
}

}  // namespace vesk::transform
