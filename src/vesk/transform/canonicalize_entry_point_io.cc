#include "vesk/transform/canonicalize_entry_point_io.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/binary_expression.h"
#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/builtin_attribute.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/disable_validation_attribute.h"
#include "vesk/ast/float_literal_expression.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/interpolate_attribute.h"
#include "vesk/ast/invariant_attribute.h"
#include "vesk/ast/let.h"
#include "vesk/ast/location_attribute.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/builtin_value.h"
#include "vesk/builtin/interpolation_sampling.h"
#include "vesk/builtin/interpolation_type.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/builtin_enum_expression.h"
#include "vesk/sem/function.h"
#include "vesk/sem/info.h"
#include "vesk/sem/struct.h"
#include "vesk/sem/variable.h"
#include "vesk/type/bool.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/manager.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/type/void.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::CanonicalizeEntryPointIO);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::CanonicalizeEntryPointIO::Config);

namespace vesk::transform {
namespace {

using ShaderStyle = CanonicalizeEntryPointIO::ShaderStyle;
using AttributeList = utils::Vector<const ast::Attribute*, 8>;

/// @returns true for the attributes that describe a value of the shader interface
bool IsInterfaceAttribute(const ast::Attribute* attr) {
    return attr->IsAnyOf<ast::BuiltinAttribute, ast::InterpolateAttribute, ast::InvariantAttribute,
                         ast::LocationAttribute>();
}

/// @returns true when `attrs` holds an attribute of class T
template <typename T>
bool Has(const AttributeList& attrs) {
    for (auto* attr : attrs) {
        if (attr->Is<T>()) {
            return true;
        }
    }
    return false;
}

/// @returns the first builtin attribute of `attrs`, or null
const ast::BuiltinAttribute* FirstBuiltin(const AttributeList& attrs) {
    for (auto* attr : attrs) {
        if (auto* builtin = attr->As<ast::BuiltinAttribute>()) {
            return builtin;
        }
    }
    return nullptr;
}

/// @returns the place of the builtin `value` among the builtin members of a generated structure;
/// values without a place come first
uint32_t BuiltinRank(builtin::BuiltinValue value) {
    switch (value) {
        case builtin::BuiltinValue::kPosition:
            return 1;
        case builtin::BuiltinValue::kVertexIndex:
            return 2;
        case builtin::BuiltinValue::kInstanceIndex:
            return 3;
        case builtin::BuiltinValue::kFrontFacing:
            return 4;
        case builtin::BuiltinValue::kFragDepth:
            return 5;
        case builtin::BuiltinValue::kLocalInvocationId:
            return 6;
        case builtin::BuiltinValue::kLocalInvocationIndex:
            return 7;
        case builtin::BuiltinValue::kGlobalInvocationId:
            return 8;
        case builtin::BuiltinValue::kWorkgroupId:
            return 9;
        case builtin::BuiltinValue::kNumWorkgroups:
            return 10;
        case builtin::BuiltinValue::kSampleIndex:
            return 11;
        case builtin::BuiltinValue::kSampleMask:
            return 12;
        case builtin::BuiltinValue::kPointSize:
            return 13;
        default:
            return 0;
    }
}

/// @returns the GLSL name of the builtin `value` as an input (or, when `input` is false, as an
/// output) of an entry point of `stage`; the empty text when it has none
const char* GlslBuiltinName(builtin::BuiltinValue value, ast::PipelineStage stage, bool input) {
    switch (value) {
        case builtin::BuiltinValue::kPosition:
            switch (stage) {
                case ast::PipelineStage::kVertex:
                    return "gl_Position";
                case ast::PipelineStage::kFragment:
                    return "gl_FragCoord";
                default:
                    return "";
            }
        case builtin::BuiltinValue::kVertexIndex:
            return "gl_VertexID";
        case builtin::BuiltinValue::kInstanceIndex:
            return "gl_InstanceID";
        case builtin::BuiltinValue::kFrontFacing:
            return "gl_FrontFacing";
        case builtin::BuiltinValue::kFragDepth:
            return "gl_FragDepth";
        case builtin::BuiltinValue::kLocalInvocationId:
            return "gl_LocalInvocationID";
        case builtin::BuiltinValue::kLocalInvocationIndex:
            return "gl_LocalInvocationIndex";
        case builtin::BuiltinValue::kGlobalInvocationId:
            return "gl_GlobalInvocationID";
        case builtin::BuiltinValue::kWorkgroupId:
            return "gl_WorkGroupID";
        case builtin::BuiltinValue::kNumWorkgroups:
            return "gl_NumWorkGroups";
        case builtin::BuiltinValue::kSampleIndex:
            return "gl_SampleID";
        case builtin::BuiltinValue::kSampleMask:
            return input ? "gl_SampleMaskIn" : "gl_SampleMask";
        default:
            return "";
    }
}

/// @returns the name of the scalar type `ty` as CreateASTTypeFor() spells it, or null for any
/// other type
const char* ScalarName(const type::Type* ty) {
    if (ty->Is<type::I32>()) {
        return "i32";
    }
    if (ty->Is<type::U32>()) {
        return "u32";
    }
    if (ty->Is<type::F32>()) {
        return "f32";
    }
    if (ty->Is<type::F16>()) {
        return "f16";
    }
    if (ty->Is<type::Bool>()) {
        return "bool";
    }
    return nullptr;
}

/// @returns the name of the vector `vec` as CreateASTTypeFor() spells it, or null
const char* VectorName(const type::Vector* vec) {
    switch (vec->Width()) {
        case 2:
            return "vec2";
        case 3:
            return "vec3";
        case 4:
            return "vec4";
        default:
            return nullptr;
    }
}

/// @returns true when `ty` is a scalar or a vector (not packed) of a scalar: the interface
/// types whose names RegisterTypeNames() registers
bool IsPlainInterfaceType(const type::Type* ty) {
    if (ScalarName(ty) != nullptr) {
        return true;
    }
    auto* vec = ty->As<type::Vector>();
    return vec != nullptr && !vec->Packed() && VectorName(vec) != nullptr &&
           ScalarName(vec->type()) != nullptr;
}

/// Registers in `b` the names that CreateASTTypeFor() registers for the type `ty`, a plain
/// interface type (see IsPlainInterfaceType()), in the same order, without making a node.
void RegisterTypeNames(ProgramBuilder& b, const type::Type* ty) {
    if (auto* vec = ty->As<type::Vector>()) {
        b.Symbols().Register(ScalarName(vec->type()));
        b.Symbols().Register(VectorName(vec));
        return;
    }
    b.Symbols().Register(ScalarName(ty));
}

}  // namespace

CanonicalizeEntryPointIO::Config::Config(ShaderStyle style_in,
                                         uint32_t sample_mask_in,
                                         bool emit_point_size_in)
    : style(style_in), sample_mask(sample_mask_in), emit_point_size(emit_point_size_in) {}

CanonicalizeEntryPointIO::Config::Config(const Config&) = default;

CanonicalizeEntryPointIO::Config::~Config() = default;

/// The working state of the rewrite of one entry point.
struct CanonicalizeEntryPointIO::State {
    /// A member of a generated structure, waiting to be sorted.
    struct MemberEntry {
        /// The new member
        const ast::StructMember* member;
        /// The location of the value; empty for builtins
        std::optional<uint32_t> location;
    };

    /// An output value of the entry point.
    struct OutputEntry {
        /// The name the output is made from
        std::string name;
        /// The type of the output, in the destination
        ast::Type type;
        /// The attributes of the output, in the destination
        AttributeList attributes;
        /// The value written to the output
        const ast::Expression* value;
        /// The location of the output; empty for builtins
        std::optional<uint32_t> location;
    };

    /// The clone context of the Apply() call
    CloneContext& ctx;
    /// Whether later transforms edit the same clone context
    const EditTransform::Sharing sharing;
    /// The destination builder
    ProgramBuilder& b;
    /// The configuration
    const Config config;
    /// The source entry point
    const ast::Function* const entry;
    /// The semantic function of the entry point
    const sem::Function* const entry_sem;
    /// The pipeline stage of the entry point
    const ast::PipelineStage stage;

    /// The wrapper's parameters, in creation order
    utils::Vector<const ast::Parameter*, 8> wrapper_params;
    /// The members of the input structure
    utils::Vector<MemberEntry, 8> input_members;
    /// The name of the wrapper's input-structure parameter; invalid until first needed
    Symbol input_param_name;
    /// The arguments of the call of the inner function, in parameter order
    utils::Vector<const ast::Expression*, 8> inner_call_args;
    /// The members of the output structure
    utils::Vector<MemberEntry, 8> output_members;
    /// The output values, in the order they were found
    utils::Vector<OutputEntry, 8> outputs;
    /// The body of the wrapper
    utils::Vector<const ast::Statement*, 8> wrapper_statements;
    /// The input names already given to members and builtin parameters
    std::unordered_set<std::string> input_names;
    /// The builtin value of each builtin attribute this state made in the destination
    utils::Hashmap<const ast::BuiltinAttribute*, builtin::BuiltinValue, 16> builtin_of_attr;

    State(CloneContext& context,
          const Config& cfg,
          const ast::Function* function,
          EditTransform::Sharing sharing_in)
        : ctx(context),
          sharing(sharing_in),
          b(*context.dst),
          config(cfg),
          entry(function),
          entry_sem(context.src->Sem().Get(function)),
          stage(function->PipelineStage()) {}

    /// @returns true when the style makes module-scope variables
    bool GlobalsStyle() const {
        // Any value outside the enumeration behaves as kStructs.
        return static_cast<uint32_t>(config.style) < 2u;
    }

    /// @returns the builtin value that `attr` stands for
    builtin::BuiltinValue BuiltinValueOf(const ast::BuiltinAttribute* attr) {
        if (attr->program_id == b.ID()) {
            if (auto value = builtin_of_attr.Get(attr)) {
                return *value;
            }
            VESK_INTERNAL_ERROR(Resolver, b.Diagnostics())
                << "could not obtain builtin value from attribute";
            return builtin::BuiltinValue::kUndefined;
        }
        auto* sem =
            ctx.src->Sem().Get<sem::BuiltinEnumExpression<builtin::BuiltinValue>>(attr->builtin);
        return sem ? sem->Value() : builtin::BuiltinValue::kUndefined;
    }

    /// Appends the clone of the source attribute `attr` to `attrs`.
    void CopyAttribute(const ast::Attribute* attr, AttributeList& attrs) {
        auto* clone = ctx.Clone(attr);
        if (auto* builtin = attr->As<ast::BuiltinAttribute>()) {
            builtin_of_attr.Add(clone->As<ast::BuiltinAttribute>(), BuiltinValueOf(builtin));
        }
        attrs.Push(clone);
    }

    /// @returns the clones of the interface attributes of `in`; interpolate attributes only
    /// when `keep_interpolation` is set
    template <size_t N>
    AttributeList CopyInterfaceAttributes(const utils::Vector<const ast::Attribute*, N>& in,
                                          bool keep_interpolation) {
        AttributeList out;
        for (auto* attr : in) {
            if (IsInterfaceAttribute(attr) &&
                (keep_interpolation || !attr->template Is<ast::InterpolateAttribute>())) {
                CopyAttribute(attr, out);
            }
        }
        return out;
    }

    /// @returns a new builtin attribute for `value`, recorded in builtin_of_attr
    const ast::BuiltinAttribute* MakeBuiltin(builtin::BuiltinValue value) {
        auto* attr = b.create<ast::BuiltinAttribute>(Source{}, b.Expr(value));
        builtin_of_attr.Add(attr, value);
        return attr;
    }

    /// @returns the attribute that lets a variable live in the `__in` or `__out` address space
    const ast::Attribute* IgnoreAddressSpace() {
        return b.create<ast::DisableValidationAttribute>(ast::ValidationKind::kIgnoreAddressSpace);
    }

    /// @returns `obj.member`
    const ast::MemberAccessorExpression* Member(const ast::Expression* obj, Symbol member) {
        return b.create<ast::MemberAccessorExpression>(Source{}, obj, b.Ident(member));
    }

    /// @returns `obj[0i]`
    const ast::IndexAccessorExpression* Element0(const ast::Expression* obj) {
        return b.create<ast::IndexAccessorExpression>(Source{}, obj, b.Expr(Source{}, 0));
    }

    /// @returns the array of one element of `type`
    ast::Type ArrayOfOne(ast::Type type) { return b.ty.array(Source{}, type, 1u); }

    /// @returns the name of the wrapper's input-structure parameter, made on first use
    Symbol InputParamName() {
        if (!input_param_name.IsValid()) {
            input_param_name = b.Symbols().New();
        }
        return input_param_name;
    }

    /// Makes the input `name` of type `type` and returns the expression that reads it in the
    /// wrapper.
    const ast::Expression* DeclareInput(std::string name,
                                        const type::Type* type,
                                        std::optional<uint32_t> location,
                                        AttributeList attrs) {
        ast::Type ast_type = CreateASTTypeFor(ctx, type);
        const builtin::BuiltinValue builtin = BuiltinOf(attrs);

        if (!GlobalsStyle()) {
            const bool added = input_names.insert(name).second;
            const Symbol symbol = added ? b.Symbols().Register(name) : b.Symbols().New(name);
            if (builtin != builtin::BuiltinValue::kUndefined &&
                config.style == ShaderStyle::kStructWithBuiltinParams) {
                wrapper_params.Push(b.create<ast::Parameter>(Source{}, b.Ident(symbol), ast_type,
                                                             std::move(attrs)));
                return b.Expr(symbol);
            }
            auto* member =
                b.create<ast::StructMember>(Source{}, b.Ident(symbol), ast_type, std::move(attrs));
            input_members.Push(MemberEntry{member, location});
            return Member(b.Expr(InputParamName()), symbol);
        }

        // Integer inputs of the fragment stage must not be interpolated.
        if (stage == ast::PipelineStage::kFragment && type->IsIntegerScalarOrVector() &&
            !Has<ast::InterpolateAttribute>(attrs) &&
            (Has<ast::LocationAttribute>(attrs) || config.style == ShaderStyle::kGlobals)) {
            attrs.Push(b.Interpolate(Source{}, builtin::InterpolationType::kFlat,
                                     builtin::InterpolationSampling::kUndefined));
        }
        attrs.Push(IgnoreAddressSpace());

        if (builtin != builtin::BuiltinValue::kUndefined &&
            config.style == ShaderStyle::kGlslGlobals) {
            name = GlslBuiltinName(builtin, stage, /* input */ true);
        }
        const Symbol symbol = b.Symbols().New(name);
        const ast::Expression* value = b.Expr(symbol);

        if (builtin != builtin::BuiltinValue::kUndefined) {
            if (config.style == ShaderStyle::kGlslGlobals) {
                value = ConvertGlslInput(builtin, value, ast_type);
            } else if (builtin == builtin::BuiltinValue::kSampleMask) {
                ast_type = ArrayOfOne(ast_type);
                value = Element0(value);
            }
        }

        b.AST().AddGlobalVariable(b.create<ast::Var>(Source{}, b.Ident(symbol), ast_type,
                                                     b.Expr(builtin::AddressSpace::kIn), nullptr,
                                                     nullptr, std::move(attrs)));
        return value;
    }

    /// Gives the GLSL builtin inputs that are signed integers there their GLSL type.
    /// @returns the expression that passes the input on
    const ast::Expression* ConvertGlslInput(builtin::BuiltinValue builtin,
                                            const ast::Expression* value,
                                            ast::Type& ast_type) {
        switch (builtin) {
            case builtin::BuiltinValue::kInstanceIndex:
            case builtin::BuiltinValue::kSampleIndex:
            case builtin::BuiltinValue::kVertexIndex: {
                ast::Type old_type = ast_type;
                ast_type = b.ty.i32();
                return b.create<ast::BitcastExpression>(Source{}, old_type, value);
            }
            case builtin::BuiltinValue::kSampleMask: {
                ast::Type old_type = ast_type;
                ast_type = ArrayOfOne(b.ty.i32());
                return b.create<ast::BitcastExpression>(Source{}, old_type, Element0(value));
            }
            default:
                return value;
        }
    }

    /// Records the output `name` of type `type` whose value is `value`.
    void DeclareOutput(std::string name,
                       const type::Type* type,
                       std::optional<uint32_t> location,
                       AttributeList attrs,
                       const ast::Expression* value) {
        const builtin::BuiltinValue builtin = BuiltinOf(attrs);

        // Integer outputs of the vertex stage must not be interpolated.
        if (config.style == ShaderStyle::kGlobals && stage == ast::PipelineStage::kVertex &&
            type->IsIntegerScalarOrVector() && Has<ast::LocationAttribute>(attrs) &&
            !Has<ast::InterpolateAttribute>(attrs)) {
            attrs.Push(b.Interpolate(Source{}, builtin::InterpolationType::kFlat,
                                     builtin::InterpolationSampling::kUndefined));
        }

        if (builtin != builtin::BuiltinValue::kUndefined &&
            config.style == ShaderStyle::kGlslGlobals) {
            name = GlslBuiltinName(builtin, stage, /* input */ false);
            value = ConvertGlslOutput(builtin, value, type);
        }

        outputs.Push(OutputEntry{std::move(name), CreateASTTypeFor(ctx, type), std::move(attrs),
                                 value, location});
    }

    /// Gives the GLSL builtin outputs that are signed integers there their GLSL type.
    /// @returns the expression to store
    const ast::Expression* ConvertGlslOutput(builtin::BuiltinValue builtin,
                                             const ast::Expression* value,
                                             const type::Type*& type) {
        switch (builtin) {
            case builtin::BuiltinValue::kInstanceIndex:
            case builtin::BuiltinValue::kSampleIndex:
            case builtin::BuiltinValue::kSampleMask:
            case builtin::BuiltinValue::kVertexIndex:
                type = b.Types().Get<type::I32>();
                return b.create<ast::BitcastExpression>(Source{}, b.ty.i32(), value);
            default:
                return value;
        }
    }

    /// Lowers a parameter that is not a structure.
    void LowerPlainParameter(const sem::Parameter* param) {
        const ast::Parameter* decl = param->Declaration();
        AttributeList attrs;
        for (auto* attr : decl->attributes) {
            if (!IsInterfaceAttribute(attr)) {
                continue;
            }
            ctx.Remove(decl->attributes, attr);
            // Inputs of the vertex stage are not interpolated.
            if (stage == ast::PipelineStage::kVertex && attr->Is<ast::InterpolateAttribute>()) {
                continue;
            }
            CopyAttribute(attr, attrs);
        }
        inner_call_args.Push(DeclareInput(decl->name->symbol.Name(), param->Type(),
                                          param->Location(), std::move(attrs)));
    }

    /// Lowers a structure parameter: each member becomes an input, and the inner function
    /// receives the structure built from them.
    void LowerStructParameter(const sem::Parameter* param, const sem::Struct* str) {
        utils::Vector<const ast::Expression*, 8> args;
        for (auto* member : str->Members()) {
            if (member->Type()->Is<type::Struct>()) {
                VESK_INTERNAL_ERROR(Transform, b.Diagnostics()) << "nested IO struct";
                continue;
            }
            auto* member_decl = member->As<sem::StructMember>()->Declaration();
            AttributeList attrs = CopyInterfaceAttributes(member_decl->attributes,
                                                          stage != ast::PipelineStage::kVertex);
            args.Push(DeclareInput(member->Name().Name(), member->Type(),
                                   member->Attributes().location, std::move(attrs)));
        }
        const ast::Type type = ctx.Clone(param->Declaration()->type);
        inner_call_args.Push(b.create<ast::CallExpression>(Source{}, type.expr, std::move(args)));
    }

    /// Makes the input structure and the wrapper parameter of its type.
    void BuildInputStruct() {
        std::sort(input_members.begin(), input_members.end(),
                  [this](const MemberEntry& x, const MemberEntry& y) { return MemberOrder(x, y); });
        utils::Vector<const ast::StructMember*, 8> members;
        for (auto& entry_member : input_members) {
            members.Push(entry_member.member);
        }
        auto* str = b.create<ast::Struct>(Source{}, b.Ident(b.Symbols().New()), std::move(members),
                                          utils::Empty);
        ctx.InsertBefore(ctx.src->AST().GlobalDeclarations(), entry, str);
        wrapper_params.Push(b.create<ast::Parameter>(
            Source{}, b.Ident(InputParamName()), b.ty.FromSymbol(str->name->symbol), utils::Empty));
    }

    /// Records the outputs of the inner function's result, held by the local `result`.
    void LowerReturnValue(const type::Type* type, Symbol result) {
        const bool keep_interpolation = stage != ast::PipelineStage::kFragment;
        if (auto* str = type->As<sem::Struct>()) {
            for (auto* member : str->Members()) {
                if (member->Type()->Is<type::Struct>()) {
                    VESK_INTERNAL_ERROR(Transform, b.Diagnostics()) << "nested IO struct";
                    continue;
                }
                auto* member_decl = member->As<sem::StructMember>()->Declaration();
                const std::string name = member->Name().Name();
                AttributeList attrs =
                    CopyInterfaceAttributes(member_decl->attributes, keep_interpolation);
                DeclareOutput(name, member->Type(), member->Attributes().location, std::move(attrs),
                              Member(b.Expr(result), b.Symbols().Register(name)));
            }
        } else if (!type->Is<type::Void>()) {
            AttributeList attrs =
                CopyInterfaceAttributes(entry->return_type_attributes, keep_interpolation);
            DeclareOutput("value", type, entry_sem->ReturnLocation(), std::move(attrs),
                          b.Expr(result));
        }
    }

    /// Applies the fixed sample mask to the sample-mask output, or adds one.
    void ApplyFixedSampleMask() {
        for (auto& output : outputs) {
            auto* attr = FirstBuiltin(output.attributes);
            if (attr && BuiltinValueOf(attr) == builtin::BuiltinValue::kSampleMask) {
                // In the GLSL style the output already holds the value converted to i32; the
                // mask must then be converted too.
                const ast::Expression* mask = MaskLiteral();
                if (config.style == ShaderStyle::kGlslGlobals) {
                    mask = b.create<ast::BitcastExpression>(Source{}, b.ty.i32(), mask);
                }
                output.value = b.create<ast::BinaryExpression>(Source{}, ast::BinaryOp::kAnd,
                                                               output.value, mask);
                return;
            }
        }
        AttributeList attrs;
        attrs.Push(MakeBuiltin(builtin::BuiltinValue::kSampleMask));
        DeclareOutput("fixed_sample_mask", b.Types().Get<type::U32>(), std::nullopt,
                      std::move(attrs), MaskLiteral());
    }

    /// @returns the fixed sample mask as a u32 literal
    const ast::Expression* MaskLiteral() {
        return b.create<ast::IntLiteralExpression>(Source{}, config.sample_mask,
                                                   ast::IntLiteralExpression::Suffix::kU);
    }

    /// Adds the point-size output of value 1.0.
    void EmitPointSizeOutput() {
        AttributeList attrs;
        attrs.Push(MakeBuiltin(builtin::BuiltinValue::kPointSize));
        DeclareOutput("vertex_point_size", b.Types().Get<type::F32>(), std::nullopt,
                      std::move(attrs),
                      b.create<ast::FloatLiteralExpression>(
                          Source{}, 1.0, ast::FloatLiteralExpression::Suffix::kF));
    }

    /// Makes a module-scope variable per output and assigns it at the end of the wrapper.
    void BuildOutputVariables() {
        for (auto& output : outputs) {
            output.attributes.Push(IgnoreAddressSpace());
            const Symbol symbol = b.Symbols().New(output.name);
            const ast::Expression* target = b.Expr(symbol);
            ast::Type type = output.type;
            auto* attr = FirstBuiltin(output.attributes);
            if (attr && BuiltinValueOf(attr) == builtin::BuiltinValue::kSampleMask) {
                type = ArrayOfOne(type);
                target = Element0(target);
            }
            b.AST().AddGlobalVariable(b.create<ast::Var>(
                Source{}, b.Ident(symbol), type, b.Expr(builtin::AddressSpace::kOut), nullptr,
                nullptr, std::move(output.attributes)));
            wrapper_statements.Push(
                b.create<ast::AssignmentStatement>(Source{}, target, output.value));
        }
    }

    /// Makes the output structure, fills it at the end of the wrapper and returns it.
    /// @returns the structure
    const ast::Struct* BuildOutputStruct() {
        const Symbol wrapper_result = b.Symbols().New("wrapper_result");
        std::unordered_set<std::string> member_names;
        utils::Vector<const ast::Statement*, 8> assignments;
        for (auto& output : outputs) {
            const Symbol symbol = member_names.count(output.name)
                                      ? b.Symbols().New(output.name)
                                      : b.Symbols().Register(output.name);
            member_names.insert(symbol.Name());
            auto* member = b.create<ast::StructMember>(Source{}, b.Ident(symbol), output.type,
                                                       std::move(output.attributes));
            output_members.Push(MemberEntry{member, output.location});
            assignments.Push(b.create<ast::AssignmentStatement>(
                Source{}, Member(b.Expr(wrapper_result), symbol), output.value));
        }
        std::sort(output_members.begin(), output_members.end(),
                  [this](const MemberEntry& x, const MemberEntry& y) { return MemberOrder(x, y); });
        utils::Vector<const ast::StructMember*, 8> members;
        for (auto& output_member : output_members) {
            members.Push(output_member.member);
        }
        auto* str = b.create<ast::Struct>(Source{}, b.Ident(b.Symbols().New()), std::move(members),
                                          utils::Empty);
        ctx.InsertBefore(ctx.src->AST().GlobalDeclarations(), entry, str);

        wrapper_statements.Push(
            b.Decl(b.Var(Source{}, wrapper_result, b.ty.FromSymbol(str->name->symbol))));
        for (auto* assignment : assignments) {
            wrapper_statements.Push(assignment);
        }
        wrapper_statements.Push(b.create<ast::ReturnStatement>(Source{}, b.Expr(wrapper_result)));
        return str;
    }

    /// @returns true when the member `x` goes before the member `y`: location members first, by
    /// location, then builtin members by their rank
    bool MemberOrder(const MemberEntry& x, const MemberEntry& y) {
        const bool x_has_location = HasLocation(x.member);
        const bool y_has_location = HasLocation(y.member);
        if (x_has_location) {
            return !y_has_location || x.location < y.location;
        }
        if (y_has_location) {
            return false;
        }
        return BuiltinRank(BuiltinOf(x.member->attributes)) <
               BuiltinRank(BuiltinOf(y.member->attributes));
    }

    /// @returns true when `member` carries a location attribute
    static bool HasLocation(const ast::StructMember* member) {
        for (auto* attr : member->attributes) {
            if (attr->Is<ast::LocationAttribute>()) {
                return true;
            }
        }
        return false;
    }

    /// @returns the builtin value of the first builtin attribute of `attrs`, or undefined
    template <size_t N>
    builtin::BuiltinValue BuiltinOf(const utils::Vector<const ast::Attribute*, N>& attrs) {
        for (auto* attr : attrs) {
            if (auto* builtin = attr->template As<ast::BuiltinAttribute>()) {
                return BuiltinValueOf(builtin);
            }
        }
        return builtin::BuiltinValue::kUndefined;
    }

    /// Makes the inner function, which takes the entry point's place, and returns its call.
    const ast::CallExpression* MakeInnerFunctionCall() {
        const Symbol name = config.style == ShaderStyle::kGlslGlobals
                                ? ctx.Clone(entry->name->symbol)
                                : b.Symbols().New(entry->name->symbol.Name() + "_inner");
        CloneContext* context = &ctx;
        const ast::Function* function = entry;
        auto make_inner = [context, function, name] {
            ProgramBuilder& dst = *context->dst;
            auto* body = context->Clone(function->body);
            ast::Type return_type = context->Clone(function->return_type);
            auto params = context->Clone(function->params);
            return dst.create<ast::Function>(
                function->source, dst.Ident(function->name->source, name), std::move(params),
                return_type, body, utils::Empty, utils::Empty);
        };
        if (sharing == EditTransform::Sharing::kShared) {
            // Made when the module clone reaches the entry point, so that the body is cloned with
            // the edits that later transforms register on the context.
            ctx.Replace(entry, make_inner);
        } else {
            // Made now, so that each inner function's nodes come before those made for the next
            // entry point: later transforms that visit the nodes in the order they were made
            // name what they make in that order.
            ctx.Replace(entry, make_inner());
        }
        return b.create<ast::CallExpression>(Source{}, b.Expr(name), inner_call_args);
    }

    /// @returns `gl_Position.<component>`
    const ast::Expression* PositionComponent(const char* component) {
        return Member(b.Expr(b.Symbols().Register("gl_Position")), b.Symbols().Register(component));
    }

    /// Rewrites the entry point.
    /// @returns false when the entry point needs no rewrite, and nothing was registered
    bool Process() {
        const bool fixed_mask =
            config.sample_mask != 0xFFFFFFFF && stage == ast::PipelineStage::kFragment;
        const bool point_size = config.emit_point_size && stage == ast::PipelineStage::kVertex;

        if (entry_sem->Parameters().IsEmpty()) {
            if (entry_sem->ReturnType()->Is<type::Void>() && !fixed_mask && !point_size &&
                config.style != ShaderStyle::kGlslGlobals) {
                return false;
            }
        }

        for (auto* param : entry_sem->Parameters()) {
            if (auto* str = param->Type()->As<sem::Struct>()) {
                LowerStructParameter(param, str);
            } else {
                LowerPlainParameter(param);
            }
        }
        if (!input_members.IsEmpty()) {
            BuildInputStruct();
        }

        const ast::CallExpression* call = MakeInnerFunctionCall();
        ast::Type wrapper_return_type;

        const type::Type* return_type = entry_sem->ReturnType();
        if (return_type->Is<type::Void>()) {
            wrapper_statements.Push(b.create<ast::CallStatement>(Source{}, call));
        } else {
            const Symbol inner_result = b.Symbols().New("inner_result");
            wrapper_statements.Push(b.Decl(b.create<ast::Let>(Source{}, b.Ident(inner_result),
                                                              ast::Type{}, call, utils::Empty)));
            LowerReturnValue(return_type, inner_result);
        }

        if (fixed_mask) {
            ApplyFixedSampleMask();
        }
        if (point_size) {
            EmitPointSizeOutput();
        }

        if (!outputs.IsEmpty()) {
            if (GlobalsStyle()) {
                BuildOutputVariables();
            } else {
                auto* str = BuildOutputStruct();
                wrapper_return_type = b.ty.FromSymbol(str->name->symbol);
            }
        }

        if (config.style == ShaderStyle::kGlslGlobals && stage == ast::PipelineStage::kVertex) {
            // Clip-space depth runs from -1 to 1 in GLSL; the framebuffer's y axis is flipped.
            wrapper_statements.Push(b.create<ast::AssignmentStatement>(
                Source{}, PositionComponent("y"),
                b.create<ast::UnaryOpExpression>(Source{}, ast::UnaryOp::kNegation,
                                                 PositionComponent("y"))));
            auto* two_z = b.create<ast::BinaryExpression>(
                Source{}, ast::BinaryOp::kMultiply,
                b.create<ast::FloatLiteralExpression>(Source{}, 2.0,
                                                      ast::FloatLiteralExpression::Suffix::kF),
                PositionComponent("z"));
            wrapper_statements.Push(b.create<ast::AssignmentStatement>(
                Source{}, PositionComponent("z"),
                b.create<ast::BinaryExpression>(Source{}, ast::BinaryOp::kSubtract, two_z,
                                                PositionComponent("w"))));
        }

        const Symbol wrapper_name = config.style == ShaderStyle::kGlslGlobals
                                        ? b.Symbols().New("main")
                                        : ctx.Clone(entry->name->symbol);
        auto* body =
            b.create<ast::BlockStatement>(Source{}, std::move(wrapper_statements), utils::Empty);
        // The wrapper stands for the entry point: errors about it (a writer's limits) point there.
        auto* wrapper = b.create<ast::Function>(
            entry->source, b.Ident(entry->name->source, wrapper_name), std::move(wrapper_params),
            wrapper_return_type, body, ctx.Clone(entry->attributes), utils::Empty);
        ctx.InsertAfter(ctx.src->AST().GlobalDeclarations(), entry, wrapper);
        return true;
    }

    // The build in clone order (CanonicalizeEntryPointIO::Build::kAsCloned). Process() makes the
    // program's nodes as it registers its edits; a later clone of that program makes them again,
    // in the order of the tree. Here the edits are registered with the same names, made in the
    // same order, and every node is made when the clone reaches its place, in that order of the
    // tree: children before their parent, in the order in which each node's Clone() clones them
    // (a call's arguments before its callee). The inner function is the clone of the entry point
    // itself, with the inner name and without attributes.

    /// A value of the interface: a member of a generated structure.
    struct ClonedValue {
        /// The name of the member
        Symbol member;
        /// The type of the value
        const type::Type* type;
        /// The source attributes to clone onto the member
        std::vector<const ast::Attribute*> attributes;
        /// The location of the value; empty for builtins
        std::optional<uint32_t> location;
        /// For an output: the member of the inner function's result that holds it, or the
        /// invalid symbol for the whole result
        Symbol read;
        /// The name the output was made from
        std::string name;
    };

    /// An argument of the call of the inner function.
    struct ClonedArgument {
        /// The structure parameter that the argument builds, or null for a plain parameter
        const ast::Parameter* structure = nullptr;
        /// The inputs read, by their index into `cloned_inputs`
        utils::Vector<size_t, 8> inputs;
    };

    std::vector<ClonedValue> cloned_inputs;
    std::vector<ClonedValue> cloned_outputs;
    utils::Vector<ClonedArgument, 8> cloned_args;
    Symbol input_struct_name;
    Symbol output_struct_name;
    Symbol inner_name;
    Symbol inner_result;
    Symbol wrapper_result;
    Symbol wrapper_name;

    /// @returns true when Process() handles the entry point the way ProcessAsCloned() mirrors:
    /// the structure style without a fixed sample mask or point size, and plain interface types
    static bool ClonesAs(const Config& config, const sem::Function* fn) {
        if (config.style != ShaderStyle::kStructs || config.sample_mask != 0xFFFFFFFF ||
            config.emit_point_size) {
            return false;
        }
        auto plain = [](const type::Type* ty) {
            if (auto* str = ty->As<sem::Struct>()) {
                for (auto* member : str->Members()) {
                    if (!IsPlainInterfaceType(member->Type())) {
                        return false;
                    }
                }
                return true;
            }
            return IsPlainInterfaceType(ty);
        };
        for (auto* param : fn->Parameters()) {
            if (!plain(param->Type())) {
                return false;
            }
        }
        return fn->ReturnType()->Is<type::Void>() || plain(fn->ReturnType());
    }

    /// @returns the source attributes of `in` that CopyInterfaceAttributes() copies
    template <size_t N>
    static std::vector<const ast::Attribute*> InterfaceAttributes(
        const utils::Vector<const ast::Attribute*, N>& in,
        bool keep_interpolation) {
        std::vector<const ast::Attribute*> out;
        for (auto* attr : in) {
            if (IsInterfaceAttribute(attr) &&
                (keep_interpolation || !attr->template Is<ast::InterpolateAttribute>())) {
                out.push_back(attr);
            }
        }
        return out;
    }

    /// Plans the input `name`, naming it as DeclareInput() does.
    /// @returns its index into `cloned_inputs`
    size_t PlanInput(const std::string& name,
                     const type::Type* type,
                     std::optional<uint32_t> location,
                     std::vector<const ast::Attribute*> attrs) {
        RegisterTypeNames(b, type);
        const bool added = input_names.insert(name).second;
        const Symbol symbol = added ? b.Symbols().Register(name) : b.Symbols().New(name);
        InputParamName();
        cloned_inputs.push_back(ClonedValue{symbol, type, std::move(attrs), location, {}, name});
        return cloned_inputs.size() - 1;
    }

    /// @returns true when the member `x` goes before the member `y`, as MemberOrder() orders the
    /// members made of them
    bool ClonedOrder(const ClonedValue& x, const ClonedValue& y) {
        auto has_location = [](const ClonedValue& v) {
            for (auto* attr : v.attributes) {
                if (attr->Is<ast::LocationAttribute>()) {
                    return true;
                }
            }
            return false;
        };
        auto builtin = [this](const ClonedValue& v) {
            for (auto* attr : v.attributes) {
                if (auto* b_attr = attr->As<ast::BuiltinAttribute>()) {
                    return BuiltinValueOf(b_attr);
                }
            }
            return builtin::BuiltinValue::kUndefined;
        };
        const bool x_has_location = has_location(x);
        const bool y_has_location = has_location(y);
        if (x_has_location) {
            return !y_has_location || x.location < y.location;
        }
        if (y_has_location) {
            return false;
        }
        return BuiltinRank(builtin(x)) < BuiltinRank(builtin(y));
    }

    /// @returns the structure of the members `values`, in the order ClonedOrder() sorts them,
    /// made in the order of the tree
    const ast::Struct* BuildClonedStruct(Symbol name, const std::vector<ClonedValue>& values) {
        utils::Vector<const ClonedValue*, 8> sorted;
        for (auto& v : values) {
            sorted.Push(&v);
        }
        std::sort(sorted.begin(), sorted.end(), [this](const ClonedValue* x, const ClonedValue* y) {
            return ClonedOrder(*x, *y);
        });
        auto* name_ident = b.Ident(name);
        utils::Vector<const ast::StructMember*, 8> members;
        for (const ClonedValue* v : sorted) {
            auto* member_ident = b.Ident(v->member);
            ast::Type type = CreateASTTypeFor(ctx, v->type);
            AttributeList attrs;
            for (auto* attr : v->attributes) {
                attrs.Push(ctx.Clone(attr));
            }
            members.Push(
                b.create<ast::StructMember>(Source{}, member_ident, type, std::move(attrs)));
        }
        return b.create<ast::Struct>(Source{}, name_ident, std::move(members), utils::Empty);
    }

    /// @returns `object.member`, made in the order of the tree
    const ast::MemberAccessorExpression* ClonedMember(Symbol object, Symbol member) {
        const ast::Expression* obj = b.Expr(object);
        return Member(obj, member);
    }

    /// @returns the wrapper, made in the order of the tree
    const ast::Function* BuildClonedWrapper() {
        auto* name_ident = b.Ident(entry->name->source, wrapper_name);
        utils::Vector<const ast::Parameter*, 1> params;
        if (!cloned_inputs.empty()) {
            auto* param_ident = b.Ident(input_param_name);
            ast::Type param_type = b.ty.FromSymbol(input_struct_name);
            params.Push(b.create<ast::Parameter>(Source{}, param_ident, param_type, utils::Empty));
        }
        ast::Type return_type;
        if (!cloned_outputs.empty()) {
            return_type = b.ty.FromSymbol(output_struct_name);
        }

        utils::Vector<const ast::Statement*, 8> statements;
        auto inner_call = [&] {
            utils::Vector<const ast::Expression*, 8> args;
            for (const ClonedArgument& arg : cloned_args) {
                utils::Vector<const ast::Expression*, 8> reads;
                for (size_t input : arg.inputs) {
                    reads.Push(ClonedMember(input_param_name, cloned_inputs[input].member));
                }
                if (arg.structure == nullptr) {
                    args.Push(reads[0]);
                    continue;
                }
                const ast::Type type = ctx.Clone(arg.structure->type);
                auto* value = b.create<ast::CallExpression>(Source{}, type.expr, std::move(reads));
                // PromoteInitializersToLet, sharing the context after this, reserves the name of
                // a `let` for the structure, which it would declare in front of the call.
                const Symbol hoisted = b.Symbols().Reserved(arg.structure);
                if (!hoisted.IsValid()) {
                    args.Push(value);
                    continue;
                }
                const type::Type* ty = ctx.src->Sem().Get(arg.structure)->Type();
                statements.Push(b.Decl(b.create<ast::Let>(
                    Source{}, b.Ident(hoisted), CreateASTTypeFor(ctx, ty), value, utils::Empty)));
                args.Push(b.Expr(hoisted));
            }
            const ast::IdentifierExpression* target = b.Expr(inner_name);
            return b.create<ast::CallExpression>(Source{}, target, std::move(args));
        };
        if (!inner_result.IsValid()) {
            statements.Push(b.create<ast::CallStatement>(Source{}, inner_call()));
        } else {
            auto* result_ident = b.Ident(inner_result);
            const ast::CallExpression* call = inner_call();
            statements.Push(b.Decl(
                b.create<ast::Let>(Source{}, result_ident, ast::Type{}, call, utils::Empty)));
        }
        if (!cloned_outputs.empty()) {
            auto* var_ident = b.Ident(wrapper_result);
            ast::Type var_type = b.ty.FromSymbol(output_struct_name);
            statements.Push(b.Decl(b.create<ast::Var>(Source{}, var_ident, var_type, nullptr,
                                                      nullptr, nullptr, utils::Empty)));
            for (const ClonedValue& output : cloned_outputs) {
                const ast::Expression* lhs = ClonedMember(wrapper_result, output.member);
                const ast::Expression* rhs = nullptr;
                if (output.read.IsValid()) {
                    rhs = ClonedMember(inner_result, output.read);
                } else {
                    rhs = b.Expr(inner_result);
                }
                statements.Push(b.create<ast::AssignmentStatement>(Source{}, lhs, rhs));
            }
            const ast::Expression* value = b.Expr(wrapper_result);
            statements.Push(b.create<ast::ReturnStatement>(Source{}, value));
        }
        auto* body = b.create<ast::BlockStatement>(Source{}, std::move(statements), utils::Empty);
        AttributeList attrs;
        for (auto* attr : entry->attributes) {
            attrs.Push(ctx.Clone(attr));
        }
        return b.create<ast::Function>(entry->source, name_ident, std::move(params), return_type,
                                       body, std::move(attrs), utils::Empty);
    }

    /// Plans the inputs of the entry point's wrapper, from its parameters, and names the input
    /// structure: the first names ProcessAsCloned() makes.
    void PlanClonedInputs() {
        for (auto* param : entry_sem->Parameters()) {
            ClonedArgument arg;
            if (auto* str = param->Type()->As<sem::Struct>()) {
                arg.structure = param->Declaration();
                for (auto* member : str->Members()) {
                    auto* member_decl = member->As<sem::StructMember>()->Declaration();
                    arg.inputs.Push(PlanInput(
                        member->Name().Name(), member->Type(), member->Attributes().location,
                        InterfaceAttributes(member_decl->attributes,
                                            stage != ast::PipelineStage::kVertex)));
                }
            } else {
                const ast::Parameter* decl = param->Declaration();
                std::vector<const ast::Attribute*> attrs;
                for (auto* attr : decl->attributes) {
                    if (!IsInterfaceAttribute(attr)) {
                        continue;
                    }
                    ctx.Remove(decl->attributes, attr);
                    if (stage == ast::PipelineStage::kVertex &&
                        attr->Is<ast::InterpolateAttribute>()) {
                        continue;
                    }
                    attrs.push_back(attr);
                }
                arg.inputs.Push(PlanInput(decl->name->symbol.Name(), param->Type(),
                                          param->Location(), std::move(attrs)));
            }
            cloned_args.Push(std::move(arg));
        }
        if (!cloned_inputs.empty()) {
            input_struct_name = b.Symbols().New();
        }
    }

    /// Plans the outputs of the wrapper, from the entry point's return value, and names the inner
    /// result, the wrapper's result, the output structure and its members.
    void PlanClonedOutputs() {
        const type::Type* return_type = entry_sem->ReturnType();
        if (!return_type->Is<type::Void>()) {
            inner_result = b.Symbols().New("inner_result");
            const bool keep_interpolation = stage != ast::PipelineStage::kFragment;
            if (auto* str = return_type->As<sem::Struct>()) {
                for (auto* member : str->Members()) {
                    auto* member_decl = member->As<sem::StructMember>()->Declaration();
                    const std::string name = member->Name().Name();
                    const Symbol read = b.Symbols().Register(name);
                    RegisterTypeNames(b, member->Type());
                    cloned_outputs.push_back(ClonedValue{
                        {},
                        member->Type(),
                        InterfaceAttributes(member_decl->attributes, keep_interpolation),
                        member->Attributes().location,
                        read,
                        name});
                }
            } else {
                RegisterTypeNames(b, return_type);
                cloned_outputs.push_back(ClonedValue{
                    {},
                    return_type,
                    InterfaceAttributes(entry->return_type_attributes, keep_interpolation),
                    entry_sem->ReturnLocation(),
                    {},
                    "value"});
            }
        }
        if (!cloned_outputs.empty()) {
            wrapper_result = b.Symbols().New("wrapper_result");
            std::unordered_set<std::string> member_names;
            for (ClonedValue& output : cloned_outputs) {
                output.member = member_names.count(output.name) ? b.Symbols().New(output.name)
                                                                : b.Symbols().Register(output.name);
                member_names.insert(output.member.Name());
            }
            output_struct_name = b.Symbols().New();
        }
    }

    /// Registers the edits of ProcessAsCloned(), once every name is made.
    void RegisterClonedEdits(const std::shared_ptr<State>& self) {
        // The edits. The structures and the wrapper are made when the clone reaches their
        // places: the structures before the entry point, the wrapper after the inner function
        // and whatever other transforms place after it, that is, before the next declaration.
        const auto& globals = ctx.src->AST().GlobalDeclarations();
        if (!cloned_inputs.empty()) {
            ctx.InsertBefore(globals, entry, [self] {
                return self->BuildClonedStruct(self->input_struct_name, self->cloned_inputs);
            });
        }
        if (!cloned_outputs.empty()) {
            ctx.InsertBefore(globals, entry, [self] {
                return self->BuildClonedStruct(self->output_struct_name, self->cloned_outputs);
            });
        }
        ctx.Replace(entry->name,
                    [self] { return self->b.Ident(self->entry->name->source, self->inner_name); });
        for (auto* attr : entry->attributes) {
            ctx.Remove(entry->attributes, attr);
        }
        for (auto* attr : entry->return_type_attributes) {
            ctx.Remove(entry->return_type_attributes, attr);
        }
        const ast::Node* next = nullptr;
        for (size_t i = 0; i + 1 < globals.Length(); i++) {
            if (globals[i] == entry) {
                next = globals[i + 1];
                break;
            }
        }
        auto wrapper = [self] { return self->BuildClonedWrapper(); };
        if (next != nullptr) {
            ctx.InsertBefore(globals, next, wrapper);
        } else {
            ctx.InsertBack(globals, wrapper);
        }
    }

    /// Rewrites the entry point, making the nodes in clone order. ClonesAs() must hold.
    /// @returns false when the entry point needs no rewrite, and nothing was registered
    bool ProcessAsCloned(std::shared_ptr<State> self) {
        if (entry_sem->Parameters().IsEmpty() && entry_sem->ReturnType()->Is<type::Void>()) {
            return false;
        }
        // The names, made in the order in which Process() makes them.
        PlanClonedInputs();
        inner_name = b.Symbols().New(entry->name->symbol.Name() + "_inner");
        PlanClonedOutputs();
        wrapper_name = ctx.Clone(entry->name->symbol);
        RegisterClonedEdits(self);
        return true;
    }
};

CanonicalizeEntryPointIO::CanonicalizeEntryPointIO() : CanonicalizeEntryPointIO(Build::kUpFront) {}

CanonicalizeEntryPointIO::CanonicalizeEntryPointIO(Build build)
    : build_(build),
      as_cloned_(build == Build::kUpFront
                     ? std::make_unique<CanonicalizeEntryPointIO>(Build::kAsCloned)
                     : nullptr) {}

bool CanonicalizeEntryPointIO::BuildsAsCloned(const Program* src, const DataMap& inputs) {
    const Config* cfg = inputs.Get<Config>();
    if (cfg == nullptr) {
        return false;
    }
    for (auto* func : src->AST().Functions()) {
        if (func->PipelineStage() == ast::PipelineStage::kNone) {
            continue;
        }
        const sem::Function* fn = src->Sem().Get(func);
        if (fn == nullptr || !State::ClonesAs(*cfg, fn)) {
            return false;
        }
    }
    return true;
}

CanonicalizeEntryPointIO::~CanonicalizeEntryPointIO() = default;

bool CanonicalizeEntryPointIO::Edit(CloneContext& ctx,
                                    const DataMap& inputs,
                                    DataMap&,
                                    Sharing sharing) const {
    const Config* cfg = inputs.Get<Config>();
    if (cfg == nullptr) {
        AddMissingDataError(vesk::utils::TypeInfo::Of<CanonicalizeEntryPointIO>(), *ctx.dst);
        return true;
    }
    const Program* src = ctx.src;
    bool edited = false;

    // Interface attributes leave every structure; the generated values carry them instead.
    for (auto* decl : src->AST().TypeDecls()) {
        if (auto* str = decl->As<ast::Struct>()) {
            for (auto* member : str->members) {
                for (auto* attr : member->attributes) {
                    if (IsInterfaceAttribute(attr)) {
                        ctx.Remove(member->attributes, attr);
                        edited = true;
                    }
                }
            }
        }
    }

    for (auto* func : src->AST().Functions()) {
        if (func->PipelineStage() == ast::PipelineStage::kNone) {
            continue;
        }
        if (build_ == Build::kAsCloned && State::ClonesAs(*cfg, src->Sem().Get(func))) {
            // Held by the builders it registers, which the context keeps until it is destroyed.
            auto state = std::make_shared<State>(ctx, *cfg, func, sharing);
            edited = state->ProcessAsCloned(state) || edited;
            continue;
        }
        State state(ctx, *cfg, func, sharing);
        edited = state.Process() || edited;
    }
    return edited;
}

Aspects CanonicalizeEntryPointIO::Changes(const Program*, const DataMap& inputs) const {
    const Config* cfg = inputs.Get<Config>();
    if (cfg == nullptr) {
        return kAllAspects;
    }
    const bool adds_builtins = cfg->sample_mask != 0xFFFFFFFF || cfg->emit_point_size;
    return adds_builtins ? kEntryPointInterface | kBuiltinValues : kEntryPointInterface;
}

bool CanonicalizeEntryPointIO::FusesAfter(Aspects earlier, const Program*, const DataMap&) const {
    return (earlier & ~(kIndexClamps | kBufferViewClamps | kBuiltinCalls | kCompoundAssignments)) ==
           0;
}

bool CanonicalizeEntryPointIO::EditForms(const Program* src,
                                         const DataMap& inputs,
                                         std::vector<const EditTransform*>& forms) const {
    if (as_cloned_ != nullptr && BuildsAsCloned(src, inputs)) {
        forms.push_back(as_cloned_.get());
    } else {
        forms.push_back(this);
    }
    return true;
}

}  // namespace vesk::transform
