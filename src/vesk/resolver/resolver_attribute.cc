// Copyright 2026 The vesk Authors
//
// Attribute values, diagnostic controls and enable directives.

#include <string>

#include "vesk/ast/binding_attribute.h"
#include "vesk/ast/builtin_attribute.h"
#include "vesk/ast/diagnostic_control.h"
#include "vesk/ast/diagnostic_directive.h"
#include "vesk/ast/diagnostic_rule_name.h"
#include "vesk/ast/enable.h"
#include "vesk/ast/extension.h"
#include "vesk/ast/group_attribute.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/interpolate_attribute.h"
#include "vesk/ast/location_attribute.h"
#include "vesk/ast/workgroup_attribute.h"
#include "vesk/builtin/diagnostic_rule.h"
#include "vesk/constant/value.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/resolver.h"
#include "vesk/resolver/resolver_internal.h"
#include "vesk/sem/value_expression.h"
#include "vesk/type/abstract_int.h"
#include "vesk/type/i32.h"
#include "vesk/type/u32.h"
#include "vesk/utils/string_stream.h"
#include "vesk/utils/suggest.h"

namespace vesk::resolver {

namespace {

/// @returns the scalar value of `value` as a signed 64-bit integer: a float truncated toward
/// zero, no value or no scalar as 0
int64_t AsInt64(const constant::Value* value) {
    return value ? value->ValueAs<AInt>().value : 0;
}

}  // namespace

// Shared by @location, @binding and @group, which differ only in the message texts they pass. The
// type is checked before the sign, so a float gets the type message and is not silently truncated
// by AsInt64.
utils::Result<uint32_t> Resolver::U32Attribute(const ast::Attribute* attr,
                                               const ast::Expression* expr,
                                               const char* limit,
                                               const char* type_message,
                                               const char* sign_message) {
    const sem::ValueExpression* value = nullptr;
    {
        // The braces end the life of `restore` right after the evaluation, so the limit to
        // constant expressions covers this attribute's value and nothing later. It must be
        // constructed before stage_limit_ is overwritten, or the old limit would be lost.
        detail::Restore<StageLimit> restore(stage_limit_);
        stage_limit_ = {sem::EvaluationStage::kConstant, limit};
        value = Materialize(ValueExpression(expr));
    }
    if (value == nullptr) {
        return utils::Failure;
    }
    if (!value->Type()->IsAnyOf<type::I32, type::U32>()) {
        AddError(type_message, attr->source);
        return utils::Failure;
    }
    // 64 bits hold both the negative i32 values and the upper half of the u32 range, so
    // 4294967295u is not mistaken for -1.
    const int64_t number = AsInt64(value->ConstantValue());
    if (number < 0) {
        AddError(sign_message, attr->source);
        return utils::Failure;
    }
    // The value now lies between 0 and 0xffffffff, so the cast keeps it.
    return static_cast<uint32_t>(number);
}

utils::Result<uint32_t> Resolver::LocationAttribute(const ast::LocationAttribute* attr) {
    return U32Attribute(attr, attr->expr, "@location value",
                        "@location must be an i32 or u32 value",
                        "@location value must be non-negative");
}

utils::Result<uint32_t> Resolver::BindingAttribute(const ast::BindingAttribute* attr) {
    return U32Attribute(attr, attr->expr, "@binding", "@binding must be an i32 or u32 value",
                        "@binding value must be non-negative");
}

utils::Result<uint32_t> Resolver::GroupAttribute(const ast::GroupAttribute* attr) {
    return U32Attribute(attr, attr->expr, "@group", "@group must be an i32 or u32 value",
                        "@group value must be non-negative");
}

// Takes two passes over the arguments: the first resolves them and collects their types, the
// second converts them to the common type, which is known only once all types are. In the result,
// an omitted dimension is 1 and one given by an override-expression has no value.
utils::Result<sem::WorkgroupSize> Resolver::WorkgroupAttribute(
    const ast::WorkgroupAttribute* attr) {
    constexpr const char* kArgumentMessage =
        "workgroup_size argument must be a constant or override-expression of type "
        "abstract-integer, i32 or u32";

    const ast::Expression* exprs[3] = {attr->x, attr->y, attr->z};
    utils::Vector<const sem::ValueExpression*, 3> args;
    utils::Vector<const type::Type*, 3> arg_types;
    for (const ast::Expression* expr : exprs) {
        // Stops at the first omitted dimension, so that args[i] belongs to exprs[i] in the second
        // pass.
        if (expr == nullptr) {
            break;
        }
        // Not materialized yet: an abstract integer has to stay abstract here so that it can take
        // the type of the other arguments.
        const sem::ValueExpression* arg = ValueExpression(expr);
        if (arg == nullptr) {
            return utils::Failure;
        }
        const type::Type* ty = arg->Type();
        const bool stage_ok = arg->Stage() == sem::EvaluationStage::kConstant ||
                              arg->Stage() == sem::EvaluationStage::kOverride;
        if (!ty->IsAnyOf<type::I32, type::U32, type::AbstractInt>() || !stage_ok) {
            AddError(kArgumentMessage, expr->source);
            return utils::Failure;
        }
        args.Push(arg);
        arg_types.Push(ty);
    }

    // For (8, 4u) the common type is u32, as the abstract 8 converts to it. For (8i, 4u) there is
    // none, and the attribute is rejected.
    const type::Type* common = type::Type::Common(arg_types);
    if (common == nullptr) {
        AddError("workgroup_size arguments must be of the same type, either i32 or u32",
                 attr->source);
        return utils::Failure;
    }
    // Reached when all arguments are abstract, as in (8, 4); they then become i32.
    if (common->Is<type::AbstractInt>()) {
        common = builder_->Types().Get<type::I32>();
    }

    sem::WorkgroupSize size = {1u, 1u, 1u};
    for (size_t i = 0; i < args.Length(); i++) {
        const sem::ValueExpression* arg = Materialize(args[i], common);
        if (arg == nullptr) {
            return utils::Failure;
        }
        // Must come before the range check: AsInt64 turns a missing value into 0, which would be
        // reported as less than 1.
        if (arg->ConstantValue() == nullptr) {
            size[i] = std::nullopt;  // an override-expression
            continue;
        }
        const int64_t value = AsInt64(arg->ConstantValue());
        // Compared before narrowing, so a negative argument is caught here and does not become a
        // large unsigned size.
        if (value < 1) {
            AddError("workgroup_size argument must be at least 1", exprs[i]->source);
            return utils::Failure;
        }
        size[i] = static_cast<uint32_t>(value);
    }

    // Dimensions given by override-expressions count as 1.
    constexpr uint64_t kLimit = uint64_t{1} << 32;
    const uint64_t x = size[0].value_or(1);
    const uint64_t y = size[1].value_or(1);
    const uint64_t z = size[2].value_or(1);
    constexpr const char* kGridMessage = "total workgroup grid size cannot exceed 0xffffffff";
    // Tested in two steps to keep the arithmetic within 64 bits: x * y is a product of two 32-bit
    // values, and once it is known to be below 2^32, multiplying by z fits as well. For example,
    // 65536 * 65536 is exactly 2^32 and is rejected. Since x alone is below the limit, getting
    // here means y is greater than 1 and was written, so attr->y is not null.
    if (x * y >= kLimit) {
        AddError(kGridMessage, attr->y->source);
        return utils::Failure;
    }
    // As x * y passed the test above, only a z greater than 1 can reach the limit, so attr->z is
    // not null here.
    if (x * y * z >= kLimit) {
        AddError(kGridMessage, attr->z->source);
        return utils::Failure;
    }
    return size;
}

utils::Result<builtin::BuiltinValue> Resolver::BuiltinAttribute(const ast::BuiltinAttribute* attr) {
    auto* value = BuiltinValueExpression(attr->builtin);
    if (value == nullptr) {
        return utils::Failure;
    }
    // The resolved expression is stored under the attribute, so later code can look it up from the
    // syntax node. This happens only on success.
    builder_->Sem().Add(attr, value);
    return value->Value();
}

utils::Result<type::Interpolation> Resolver::InterpolateAttribute(
    const ast::InterpolateAttribute* attr) {
    auto* type = InterpolationTypeExpression(attr->type);
    if (type == nullptr) {
        return utils::Failure;
    }
    type::Interpolation interpolation;
    interpolation.type = type->Value();
    // Sampling is optional: without it the result keeps the member's initial value.
    if (attr->sampling == nullptr) {
        return interpolation;
    }
    auto* sampling = InterpolationSamplingExpression(attr->sampling);
    if (sampling == nullptr) {
        return utils::Failure;
    }
    interpolation.sampling = sampling->Value();
    return interpolation;
}

// An unrecognized rule name leads to a warning, not an error, and the function returns true on
// every path. The severity is changed only for a rule that was recognized.
bool Resolver::DiagnosticControl(const ast::DiagnosticControl& control) {
    const ast::DiagnosticRuleName* rule_name = control.rule_name;
    Mark(rule_name);
    Mark(rule_name->name);
    const std::string name = rule_name->name->symbol.Name();

    // The candidates parameter is generic because the two callers pass different lists of names.
    // The prefix goes into the message and to the suggestions, so both show the name in the form
    // the user has to write.
    auto unrecognized = [&](const char* prefix, auto& candidates) {
        utils::StringStream msg;
        msg << "unrecognized diagnostic rule '" << prefix << name << "'\n";
        utils::SuggestAlternatives(name, candidates, msg, prefix);
        AddWarning(msg.str(), rule_name->source);
    };

    if (const ast::Identifier* category = rule_name->category) {
        Mark(category);
        if (category->symbol.Name() == "quorvane") {
            auto rule = builtin::ParseNamespacedDiagnosticRule(name);
            if (rule != builtin::NamespacedDiagnosticRule::kUndefined) {
                validator_.SeverityStack().Set(builtin::DiagnosticRule{rule}, control.severity);
            } else {
                unrecognized("quorvane.", builtin::kNamespacedDiagnosticRuleStrings);
            }
        }
        // Returns for any category, including one not handled above, so a rule name written with a
        // category is not looked up among the core rules. Other categories are accepted without a
        // message.
        return true;
    }

    auto rule = builtin::ParseCoreDiagnosticRule(name);
    if (rule != builtin::CoreDiagnosticRule::kUndefined) {
        validator_.SeverityStack().Set(builtin::DiagnosticRule{rule}, control.severity);
    } else {
        unrecognized("", builtin::kCoreDiagnosticRuleStrings);
    }
    return true;
}

bool Resolver::DiagnosticDirective(const ast::DiagnosticDirective* directive) {
    return DiagnosticControl(directive->control);
}

// Records the names in enabled_extensions_ and rejects nothing.
bool Resolver::Enable(const ast::Enable* enable) {
    for (const ast::Extension* extension : enable->extensions) {
        Mark(extension);
        enabled_extensions_.Add(extension->name);
    }
    return true;
}

}  // namespace vesk::resolver
