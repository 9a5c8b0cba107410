#include "vesk/transform/builtin_polyfill.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/binary_expression.h"
#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/break_if_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/case_selector.h"
#include "vesk/ast/case_statement.h"
#include "vesk/ast/compound_assignment_statement.h"
#include "vesk/ast/enable.h"
#include "vesk/ast/expression.h"
#include "vesk/ast/float_literal_expression.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/increment_decrement_statement.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/ast/traverse_expressions.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/ast/while_statement.h"
#include "vesk/builtin/extension.h"
#include "vesk/builtin/function.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/call.h"
#include "vesk/sem/function.h"
#include "vesk/sem/info.h"
#include "vesk/sem/parameter_usage.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/type_expression.h"
#include "vesk/sem/value_conversion.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/transform/builtin_polyfill_state.h"
#include "vesk/transform/node_walk.h"
#include "vesk/transform/robust_clamps.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/sampled_texture.h"
#include "vesk/type/storage_texture.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::BuiltinPolyfill);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::BuiltinPolyfill::Config);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::BuiltinPolyfill::AsCloned);

namespace vesk::transform {
namespace {

/// @returns true for an override- or runtime-stage expression of a function body. Expressions
/// outside function bodies (override initializers, array counts, attributes) must stay
/// override-expressions, which cannot call the helpers, so they are left alone.
bool IsRuntime(const sem::ValueExpression* expr) {
    return expr != nullptr && expr->Stmt() != nullptr &&
           (expr->Stage() == sem::EvaluationStage::kOverride ||
            expr->Stage() == sem::EvaluationStage::kRuntime);
}

/// @returns true when `program` enables quorvane_experimental_full_ptr_parameters
bool EnablesFullPtrParameters(const Program& program) {
    for (const ast::Enable* enable : program.AST().Enables()) {
        if (enable->HasExtension(builtin::Extension::kQuorvaneExperimentalFullPtrParameters)) {
            return true;
        }
    }
    return false;
}

/// @returns the functions of `program` whose global declaration right before them is an entry
/// point
utils::Hashset<const ast::Function*, 8> FunctionsAfterEntryPoints(const Program& program) {
    utils::Hashset<const ast::Function*, 8> after;
    const auto& globals = program.AST().GlobalDeclarations();
    for (size_t i = 1; i < globals.Length(); i++) {
        auto* before = globals[i - 1]->As<ast::Function>();
        auto* fn = globals[i]->As<ast::Function>();
        if (fn != nullptr && before != nullptr && before->IsEntryPoint()) {
            after.Add(fn);
        }
    }
    return after;
}

/// @returns true when `a` and `b` switch on the same polyfills
bool SameSwitches(const BuiltinPolyfill::Builtins& a, const BuiltinPolyfill::Builtins& b) {
    return a.acosh == b.acosh && a.asinh == b.asinh && a.atanh == b.atanh &&
           a.bgra8unorm == b.bgra8unorm && a.shift_amount_modulo == b.shift_amount_modulo &&
           a.integer_clamp == b.integer_clamp && a.count_leading_zeros == b.count_leading_zeros &&
           a.count_trailing_zeros == b.count_trailing_zeros && a.float_to_int == b.float_to_int &&
           a.extract_bits == b.extract_bits && a.first_leading_bit == b.first_leading_bit &&
           a.first_trailing_bit == b.first_trailing_bit && a.insert_bits == b.insert_bits &&
           a.integer_div_mod == b.integer_div_mod && a.float_mod == b.float_mod &&
           a.reflect_vec2_f32 == b.reflect_vec2_f32 && a.saturate == b.saturate &&
           a.integer_sign == b.integer_sign &&
           a.texture_sample_base_clamp_to_edge == b.texture_sample_base_clamp_to_edge &&
           a.quantize_vector_to_f16 == b.quantize_vector_to_f16 &&
           a.workgroup_uniform_load == b.workgroup_uniform_load;
}

/// What the scan of a program finds, as HasWork() and RewritesAsCloned() answer.
struct ScanAnswer {
    /// The scan registered a replacement: BuiltinPolyfill has work
    bool changed = false;
    /// RewritesAsCloned() holds
    bool rewrites = false;
    /// Some texture call has signed coordinates or a signed array index, which Robustness
    /// clamps with clamp() calls
    bool signed_texture_args = false;
};

/// @returns the answer of the scan of `src` under `config`. A fused span asks HasWork(),
/// EditForms() and AsCloned::Edit() of one program in turn (and the chains' checking mode asks
/// again), so the thread keeps its last answer with what identifies the program it was worked
/// out on: a program is never changed once made, and its id is new with each builder (a
/// builder that wraps a program keeps the id, but any node it adds raises the node count).
ScanAnswer AnswerOf(const Program* src, const BuiltinPolyfill::Config& config) {
    struct Last {
        const Program* program = nullptr;
        ProgramID id;
        ast::NodeID highest_node;
        size_t nodes = 0;
        BuiltinPolyfill::Builtins switches;
        ScanAnswer answer;
    };
    thread_local Last last;
    if (last.program == src && last.id == src->ID() && last.highest_node == src->HighestNodeID() &&
        last.nodes == src->ASTNodes().Count() && SameSwitches(last.switches, config.builtins)) {
        return last.answer;
    }
    // Deciding, a state needs a builder only where it builds a helper to report a level; the
    // names it decides go into one builder that the thread keeps.
    struct Decider {
        ProgramBuilder b;
        CloneContext ctx{&b};
    };
    thread_local Decider decider;
    std::optional<BuiltinPolyfill::State> light;
    std::optional<BuiltinPolyfill::State> own;
    if (BuiltinPolyfill::State::DecidesWithoutBuilding(config.builtins)) {
        light.emplace(src, config, decider.b, decider.ctx);
    } else {
        own.emplace(src, config);
        own->deciding = true;
    }
    BuiltinPolyfill::State& state = light ? *light : *own;
    state.Scan();
    last.program = src;
    last.id = src->ID();
    last.highest_node = src->HighestNodeID();
    last.nodes = src->ASTNodes().Count();
    last.switches = config.builtins;
    last.answer.changed = state.changed;
    last.answer.signed_texture_args = state.signed_texture_args;
    last.answer.rewrites =
        state.changed && !state.pointer_helpers && state.OperatorHelpersByFunction(false);
    return last.answer;
}

}  // namespace

BuiltinPolyfill::BuiltinPolyfill() : BuiltinPolyfill(Fusing::kAlone) {}
BuiltinPolyfill::BuiltinPolyfill(Fusing fusing)
    : as_cloned_(fusing == Fusing::kAsCloned ? std::make_unique<AsCloned>() : nullptr) {}
BuiltinPolyfill::~BuiltinPolyfill() = default;

BuiltinPolyfill::Config::Config(const Builtins& b) : builtins(b) {}
BuiltinPolyfill::Config::Config(const Config&) = default;
BuiltinPolyfill::Config::~Config() = default;

std::optional<Program> BuiltinPolyfill::Apply(const Program* src,
                                              const DataMap& inputs,
                                              DataMap&) const {
    const Config* cfg = inputs.Get<Config>();
    if (cfg == nullptr) {
        return std::nullopt;
    }
    State state(src, *cfg);
    return state.Run(inputs);
}

BuiltinPolyfill::State::State(const Program* program, const Config& config)
    : src(program),
      cfg(config),
      own_(std::make_unique<OwnClone>(program)),
      b(own_->b),
      ctx(own_->ctx),
      shared(false),
      sem(program->Sem()) {
    full_ptr_parameters_enabled = EnablesFullPtrParameters(*src);
    names_bgra8unorm = cfg.builtins.bgra8unorm && src->Symbols().Get("bgra8unorm").IsValid();
}

BuiltinPolyfill::State::State(CloneContext& shared_ctx, const Config& config)
    : src(shared_ctx.src),
      cfg(config),
      b(*shared_ctx.dst),
      ctx(shared_ctx),
      shared(true),
      sem(shared_ctx.src->Sem()) {
    full_ptr_parameters_enabled = EnablesFullPtrParameters(*src);
    names_bgra8unorm = cfg.builtins.bgra8unorm && src->Symbols().Get("bgra8unorm").IsValid();
}

BuiltinPolyfill::State::State(const Program* program,
                              const Config& config,
                              ProgramBuilder& decider,
                              CloneContext& decider_ctx)
    : src(program), cfg(config), b(decider), ctx(decider_ctx), shared(false), sem(program->Sem()) {
    deciding = true;
    full_ptr_parameters_enabled = EnablesFullPtrParameters(*src);
    names_bgra8unorm = cfg.builtins.bgra8unorm && src->Symbols().Get("bgra8unorm").IsValid();
}

BuiltinPolyfill::State::~State() = default;

bool BuiltinPolyfill::State::DecidesWithoutBuilding(const Builtins& builtins) {
    // The levels that BuiltinHelper() hands to Decided() (see its `handles`).
    auto handled = [](Level level, Level partial) {
        return level == Level::kNone || level == partial || level == Level::kFull;
    };
    return handled(builtins.acosh, Level::kRangeCheck) &&
           handled(builtins.atanh, Level::kRangeCheck) &&
           handled(builtins.extract_bits, Level::kClampArguments) &&
           handled(builtins.insert_bits, Level::kClampArguments);
}

Transform::Work BuiltinPolyfill::HasWork(const Program* src, const DataMap& inputs) const {
    const Config* cfg = inputs.Get<Config>();
    if (cfg == nullptr) {
        return Work::kNone;
    }
    // The scan that State::Run() starts with.
    return AnswerOf(src, *cfg).changed ? Work::kSome : Work::kNone;
}

inline void BuiltinPolyfill::State::ScanNode(const ast::Node* node) {
    // Most nodes are neither calls nor binary operators, and the other expressions matter only
    // for the bgra8unorm polyfill: those that name types, which are identifier expressions (see
    // `names_bgra8unorm`).
    if (auto* call = AsExactly<ast::CallExpression>(node)) {
        Call(call);
    } else if (auto* binary = AsExactly<ast::BinaryExpression>(node)) {
        BinaryOperator(binary);
    } else if (names_bgra8unorm) {
        if (auto* expr = node->As<ast::IdentifierExpression>()) {
            TypeExpression(expr);
        }
    }
}

void BuiltinPolyfill::State::Scan(const utils::Hashset<const ast::Node*, 16>* skip) {
    // Only calls are scanned ahead (see ScanWhatRobustnessMakes()).
    const bool skips = skip != nullptr && !skip->IsEmpty();
    auto scan = [&](const ast::Node* node) {
        if (!skips || !IsExactly<ast::CallExpression>(node) || !skip->Contains(node)) {
            ScanNode(node);
        }
    };
    if (in_clone_order) {
        // The nodes as the clone of the source makes them, the order of the tree (what
        // BuiltinPolyfill meets in the program of the step before it, a clone). Calls and
        // operators outside function bodies make no helper (IsRuntime()).
        const auto nodes = TreeOrder::Of(*src);
        for (const ast::Node* node : *nodes) {
            scan(node);
        }
        return;
    }
    for (const ast::Node* node : src->ASTNodes().Objects()) {
        scan(node);
    }
}

void BuiltinPolyfill::State::ScanWhatRobustnessMakes(utils::Hashset<const ast::Node*, 16>& skip) {
    std::shared_ptr<RobustClamps> robust = RobustClamps::Of(b);
    if (robust == nullptr) {
        return;
    }
    utils::Vector<const ast::CallExpression*, 8> calls;
    for (const RobustClamps::Made& made : robust->made) {
        if (made.clone != nullptr) {
            // Of the nodes of a clone, only calls make helpers as the scan meets them; they are
            // met in the order they were made, that of their node ids. A call inside an earlier
            // clone was met there.
            calls.Clear();
            ast::TraverseExpressions(made.clone, b.Diagnostics(), [&](const ast::Expression* e) {
                if (auto* call = AsExactly<ast::CallExpression>(e)) {
                    if (!skip.Contains(call)) {
                        calls.Push(call);
                    }
                }
                return ast::TraverseAction::kDescend;
            });
            std::sort(calls.begin(), calls.end(), [](const ast::Node* x, const ast::Node* y) {
                return x->node_id.value < y->node_id.value;
            });
            for (const ast::CallExpression* call : calls) {
                Call(call);
                skip.Add(call);
            }
        } else if (cfg.builtins.integer_clamp) {
            RobustClamps::Clamp& clamp = robust->clamps[made.clamp];
            const type::Type* ty = clamp.type;
            clamp.callee = *clamp_helpers.GetOrCreate(ty, [&] { return ClampInteger(ty); });
            changed = true;
        }
    }
}

std::optional<Program> BuiltinPolyfill::State::Run(const DataMap& inputs) {
    Scan();
    if (!changed) {
        return std::nullopt;
    }
    // Each declaration joins the module as soon as its clone is complete, so that a helper made
    // while a declaration is cloned stands directly before it. Helpers made during the walk are
    // already in the module and stay in front.
    ast::Module& out = b.AST();
    for (const ast::Node* decl : src->AST().GlobalDeclarations()) {
        if (const ast::Node* clone = ctx.Clone(decl)) {
            out.AddGlobalDeclaration(clone);
        }
    }
    return Transform::ResolveOutput(std::move(b), inputs);
}

void BuiltinPolyfill::State::BinaryOperator(const ast::BinaryExpression* expr) {
    auto* sem_expr = sem.Get<sem::ValueExpression>(expr);
    if (!IsRuntime(sem_expr)) {
        return;
    }
    const Builtins& builtins = cfg.builtins;
    const type::Type* lhs_ty = src->TypeOf(expr->lhs);
    lhs_ty = lhs_ty ? lhs_ty->UnwrapRef() : nullptr;
    switch (expr->op) {
        case ast::BinaryOp::kShiftLeft:
        case ast::BinaryOp::kShiftRight:
            if (builtins.shift_amount_modulo) {
                if (!deciding) {
                    ctx.Replace(expr, [this, expr, keep = Keep()] { return ShiftModulo(expr); });
                }
                changed = true;
            }
            break;
        case ast::BinaryOp::kDivide:
        case ast::BinaryOp::kModulo:
            if (builtins.integer_div_mod && lhs_ty && lhs_ty->IsIntegerScalarOrVector()) {
                if (!deciding) {
                    ctx.Replace(expr, [this, expr, keep = Keep()] { return IntDivModCall(expr); });
                }
                changed = true;
                operator_uses.Push(expr);
            }
            if (expr->op == ast::BinaryOp::kModulo && builtins.float_mod && lhs_ty &&
                lhs_ty->IsFloatScalarOrVector()) {
                if (!deciding) {
                    ctx.Replace(expr, [this, expr, keep = Keep()] { return FloatModCall(expr); });
                }
                changed = true;
                operator_uses.Push(expr);
            }
            break;
        default:
            break;
    }
}

void BuiltinPolyfill::State::TypeExpression(const ast::Expression* expr) {
    auto* type_expr = sem.Get<sem::TypeExpression>(expr);
    if (type_expr == nullptr) {
        return;
    }
    auto* tex = AsExactly<type::StorageTexture>(type_expr->Type());
    if (tex == nullptr || tex->texel_format() != builtin::TexelFormat::kBgra8Unorm) {
        return;
    }
    if (!deciding) {
        ctx.Replace(expr, [this, tex, keep = Keep()]() -> const ast::Expression* {
            return b.ty
                .storage_texture(Source{}, tex->dim(), builtin::TexelFormat::kRgba8Unorm,
                                 tex->access())
                .expr;
        });
    }
    changed = true;
}

void BuiltinPolyfill::State::Call(const ast::CallExpression* expr) {
    auto* value = sem.Get<sem::ValueExpression>(expr);
    auto* call = value ? AsExactly<sem::Call>(value->UnwrapMaterialize()) : nullptr;
    if (!IsRuntime(call)) {
        return;
    }
    Symbol fn;
    if (call->Target()->Is<sem::Builtin>()) {
        fn = BuiltinHelper(call);
    } else if (auto* conv = call->Target()->As<sem::ValueConversion>()) {
        if (cfg.builtins.float_to_int) {
            const type::Type* source = conv->Source();
            const type::Type* target = conv->Target();
            if (type::Type::DeepestElementOf(source)->Is<type::F32>() &&
                type::Type::DeepestElementOf(target)->IsAnyOf<type::I32, type::U32>()) {
                fn = deciding ? Decided() : *conversion_helpers.GetOrCreate(target, [&] {
                    return ConvertFloatToInt(source, target);
                });
            }
        }
    }
    if (fn.IsValid()) {
        if (!deciding) {
            ctx.Replace(expr, [this, expr, fn, keep = Keep()]() -> const ast::Expression* {
                return b.Call(Source{}, b.Expr(fn), ctx.Clone(expr->args));
            });
        }
        changed = true;
    }
}

void BuiltinPolyfill::State::NoteSignedTextureArguments(const sem::Builtin* builtin) {
    for (const sem::Parameter* param : builtin->Parameters()) {
        const sem::ParameterUsage usage = param->Usage();
        signed_texture_args =
            signed_texture_args ||
            (usage == sem::ParameterUsage::kCoords &&
             param->Type()->IsSignedIntegerScalarOrVector()) ||
            (usage == sem::ParameterUsage::kArrayIndex && param->Type()->IsSignedIntegerScalar());
    }
}

Symbol BuiltinPolyfill::State::BuiltinHelper(const sem::Call* call) {
    auto* builtin = call->Target()->As<sem::Builtin>();
    const Builtins& builtins = cfg.builtins;
    const type::Type* ret = builtin->ReturnType();
    // Deciding, a helper is built only where its builder may fail: for a level it does not
    // handle, which it reports.
    auto helper = [&](auto&& build, bool builds = true) -> Symbol {
        if (deciding && builds) {
            return Decided();
        }
        return *builtin_helpers.GetOrCreate(builtin, build);
    };
    auto handles = [](Level level, Level partial) {
        return level == partial || level == Level::kFull;
    };
    auto param_type = [&](sem::ParameterUsage usage) -> const type::Type* {
        const int32_t index = builtin->Signature().IndexOf(usage);
        return index < 0 ? nullptr : builtin->Parameters()[static_cast<size_t>(index)]->Type();
    };
    switch (builtin->Type()) {
        case builtin::Function::kAcosh:
            if (builtins.acosh != Level::kNone) {
                return helper([&] { return Acosh(ret); },
                              handles(builtins.acosh, Level::kRangeCheck));
            }
            break;
        case builtin::Function::kAsinh:
            if (builtins.asinh) {
                return helper([&] { return Asinh(ret); });
            }
            break;
        case builtin::Function::kAtanh:
            if (builtins.atanh != Level::kNone) {
                return helper([&] { return Atanh(ret); },
                              handles(builtins.atanh, Level::kRangeCheck));
            }
            break;
        case builtin::Function::kClamp:
            if (builtins.integer_clamp && !builtin->Parameters().IsEmpty() &&
                builtin->Parameters()[0]->Type()->IsIntegerScalarOrVector()) {
                return helper([&] {
                    return *clamp_helpers.GetOrCreate(ret, [&] { return ClampInteger(ret); });
                });
            }
            break;
        case builtin::Function::kCountLeadingZeros:
            if (builtins.count_leading_zeros) {
                return helper([&] { return CountLeadingZeros(ret); });
            }
            break;
        case builtin::Function::kCountTrailingZeros:
            if (builtins.count_trailing_zeros) {
                return helper([&] { return CountTrailingZeros(ret); });
            }
            break;
        case builtin::Function::kExtractBits:
            if (builtins.extract_bits != Level::kNone) {
                return helper([&] { return ExtractBits(ret); },
                              handles(builtins.extract_bits, Level::kClampArguments));
            }
            break;
        case builtin::Function::kFirstLeadingBit:
            if (builtins.first_leading_bit) {
                return helper([&] { return FirstLeadingBit(ret); });
            }
            break;
        case builtin::Function::kFirstTrailingBit:
            if (builtins.first_trailing_bit) {
                return helper([&] { return FirstTrailingBit(ret); });
            }
            break;
        case builtin::Function::kInsertBits:
            if (builtins.insert_bits != Level::kNone) {
                const type::Type* el = type::Type::DeepestElementOf(ret);
                return helper([&] { return InsertBits(ret); },
                              handles(builtins.insert_bits, Level::kClampArguments) && el &&
                                  el->IsAnyOf<type::I32, type::U32>());
            }
            break;
        case builtin::Function::kQuantizeToF16:
            if (builtins.quantize_vector_to_f16 && ret->Is<type::Vector>()) {
                return helper([&] { return QuantizeToF16(ret); });
            }
            break;
        case builtin::Function::kReflect:
            if (builtins.reflect_vec2_f32) {
                auto* vec = ret->As<type::Vector>();
                if (vec && vec->Width() == 2 && IsExactly<type::F32>(vec->type())) {
                    return helper([&] { return Reflect(ret); });
                }
            }
            break;
        case builtin::Function::kSaturate:
            if (builtins.saturate) {
                return helper([&] { return Saturate(ret); });
            }
            break;
        case builtin::Function::kSign:
            if (builtins.integer_sign && ret->IsSignedIntegerScalarOrVector()) {
                return helper([&] { return SignInteger(ret); });
            }
            break;
        case builtin::Function::kWorkgroupUniformLoad:
            if (builtins.workgroup_uniform_load) {
                pointer_helpers = true;
                return helper([&] { return WorkgroupUniformLoad(ret); });
            }
            break;
        case builtin::Function::kTextureSampleBaseClampToEdge:
            if (builtins.texture_sample_base_clamp_to_edge) {
                auto* tex =
                    AsExactly<type::SampledTexture>(param_type(sem::ParameterUsage::kTexture));
                if (tex && IsExactly<type::F32>(tex->type())) {
                    return helper([&] { return TextureSampleBaseClampToEdge(); });
                }
            }
            break;
        case builtin::Function::kTextureDimensions:
        case builtin::Function::kTextureLoad:
            NoteSignedTextureArguments(builtin);
            break;
        case builtin::Function::kTextureStore:
            NoteSignedTextureArguments(builtin);
            if (builtins.bgra8unorm) {
                auto* tex =
                    AsExactly<type::StorageTexture>(param_type(sem::ParameterUsage::kTexture));
                const int32_t value_index =
                    builtin->Signature().IndexOf(sem::ParameterUsage::kValue);
                if (tex && tex->texel_format() == builtin::TexelFormat::kBgra8Unorm &&
                    value_index >= 0) {
                    const ast::CallExpression* expr = call->Declaration();
                    if (!deciding) {
                        ctx.Replace(expr, [this, expr, value_index, keep = Keep()] {
                            return SwizzleStoredValue(expr, static_cast<size_t>(value_index));
                        });
                    }
                    changed = true;
                }
            }
            break;
        default:
            break;
    }
    return Symbol{};
}

// Node makers

ast::Type BuiltinPolyfill::State::T(const type::Type* ty) {
    return Transform::CreateASTTypeFor(ctx, ty);
}

const ast::Expression* BuiltinPolyfill::State::Id(std::string_view name) {
    return b.Expr(name);
}

const ast::Expression* BuiltinPolyfill::State::Bin(ast::BinaryOp op,
                                                   const ast::Expression* lhs,
                                                   const ast::Expression* rhs) {
    return b.create<ast::BinaryExpression>(Source{}, op, lhs, rhs);
}

const ast::Expression* BuiltinPolyfill::State::Unary(ast::UnaryOp op, const ast::Expression* e) {
    return b.create<ast::UnaryOpExpression>(Source{}, op, e);
}

const ast::Expression* BuiltinPolyfill::State::AbstractInt(int64_t v) {
    return b.create<ast::IntLiteralExpression>(Source{}, v,
                                               ast::IntLiteralExpression::Suffix::kNone);
}

const ast::Expression* BuiltinPolyfill::State::AbstractFloat(double v) {
    return b.create<ast::FloatLiteralExpression>(Source{}, v,
                                                 ast::FloatLiteralExpression::Suffix::kNone);
}

const ast::Expression* BuiltinPolyfill::State::I32(int64_t v) {
    return b.create<ast::IntLiteralExpression>(Source{}, v, ast::IntLiteralExpression::Suffix::kI);
}

const ast::Expression* BuiltinPolyfill::State::U32(uint32_t v) {
    return b.create<ast::IntLiteralExpression>(Source{}, static_cast<int64_t>(v),
                                               ast::IntLiteralExpression::Suffix::kU);
}

const ast::Expression* BuiltinPolyfill::State::CallOf(
    std::string_view name,
    utils::VectorRef<const ast::Expression*> args) {
    return b.Call(Source{}, b.Expr(name), std::move(args));
}

const ast::Expression* BuiltinPolyfill::State::CallOf(
    ast::Type ty,
    utils::VectorRef<const ast::Expression*> args) {
    return b.Call(Source{}, ty.expr, std::move(args));
}

const ast::Expression* BuiltinPolyfill::State::ScalarOrVector(uint32_t width,
                                                              const ast::Expression* e) {
    if (width == 1) {
        return e;
    }
    if (width < 2 || width > 4) {
        VESK_INTERNAL_ERROR(ProgramBuilder, b.Diagnostics()) << "invalid vector width " << width;
        return e;
    }
    const std::string name = "vec" + std::to_string(width);
    return CallOf(name, utils::Vector{e});
}

ast::Type BuiltinPolyfill::State::Vec(ast::Type el, uint32_t width) {
    return b.ty.vec(Source{}, el, width);
}

const ast::Statement* BuiltinPolyfill::State::LetDecl(std::string_view name,
                                                      const ast::Expression* init) {
    return b.Decl(b.Let(Source{}, b.Sym(name), init));
}

const ast::Statement* BuiltinPolyfill::State::VarDecl(std::string_view name,
                                                      const ast::Expression* init) {
    ProgramBuilder::VarOptions options;
    options.initializer = init;
    return b.Decl(b.Var(Source{}, name, std::move(options)));
}

const ast::Statement* BuiltinPolyfill::State::Assign(const ast::Expression* lhs,
                                                     const ast::Expression* rhs) {
    return b.create<ast::AssignmentStatement>(Source{}, lhs, rhs);
}

const ast::Statement* BuiltinPolyfill::State::Return(const ast::Expression* e) {
    return b.create<ast::ReturnStatement>(Source{}, e);
}

Symbol BuiltinPolyfill::State::Helper(
    std::string_view prefix,
    utils::VectorRef<std::pair<std::string_view, ast::Type>> params,
    ast::Type return_type,
    utils::VectorRef<const ast::Statement*> body) {
    const Symbol name = b.Symbols().New(prefix);
    utils::Vector<const ast::Parameter*, 4> parameters;
    for (auto& param : params) {
        parameters.Push(
            b.create<ast::Parameter>(Source{}, b.Ident(param.first), param.second, utils::Empty));
    }
    AddHelper(name, std::move(parameters), return_type, std::move(body));
    return name;
}

void BuiltinPolyfill::State::AddHelper(Symbol name,
                                       utils::VectorRef<const ast::Parameter*> params,
                                       ast::Type return_type,
                                       utils::VectorRef<const ast::Statement*> body) {
    if (!shared) {
        b.Func(Source{}, name, std::move(params), return_type, std::move(body));
        return;
    }
    // The nodes that Func() makes, in its order. Sharing the context, the helper goes where it
    // stands in the module that BuiltinPolyfill alone makes, which a later transform copies
    // behind what it adds to its module itself: in front of the clones of the source's
    // declarations, or right before the function whose clone makes it.
    const ast::BlockStatement* block = b.Block(std::move(body));
    const ast::Identifier* ident = b.Ident(b.GetSource(), name);
    const ast::Function* func = b.create<ast::Function>(
        Source{}, ident, std::move(params), return_type, block, utils::Empty, utils::Empty);
    if (helpers_before != nullptr) {
        ctx.InsertBefore(src->AST().GlobalDeclarations(), helpers_before, func);
    } else {
        ctx.InsertFront(src->AST().GlobalDeclarations(), func);
    }
}

bool BuiltinPolyfill::State::OperatorHelpersByFunction(bool make) {
    auto signature = [&](const ast::BinaryExpression* expr) {
        return BinaryOpSignature{expr->op, src->TypeOf(expr->lhs)->UnwrapRef(),
                                 src->TypeOf(expr->rhs)->UnwrapRef()};
    };
    auto function_of = [&](const ast::BinaryExpression* expr) -> const ast::Function* {
        auto* value = sem.Get<sem::ValueExpression>(expr);
        auto* fn = value && value->Stmt() ? value->Stmt()->Function() : nullptr;
        return fn ? fn->Declaration() : nullptr;
    };
    // The operators of each function, in the order of the scan.
    utils::Hashmap<const ast::Function*, utils::Vector<const ast::BinaryExpression*, 2>, 8> uses;
    for (const ast::BinaryExpression* expr : operator_uses) {
        const ast::Function* fn = function_of(expr);
        if (fn == nullptr) {
            return false;
        }
        uses.GetOrCreate(fn, [] { return utils::Vector<const ast::BinaryExpression*, 2>{}; })
            ->Push(expr);
    }
    const auto after_entry_point = FunctionsAfterEntryPoints(*src);
    // The functions whose clones make helpers, in declaration order, and whether the clone of
    // one of them makes more than one.
    utils::Vector<const ast::Function*, 8> makers;
    bool several = false;
    utils::Hashset<BinaryOpSignature, 8> made;
    for (const ast::Function* fn : src->AST().Functions()) {
        size_t count = 0;
        if (auto* exprs = uses.Find(fn)) {
            for (const ast::BinaryExpression* expr : *exprs) {
                count += made.Add(signature(expr)) ? 1 : 0;
            }
        }
        if (count == 0) {
            continue;
        }
        if (after_entry_point.Contains(fn)) {
            // A step that rewrites the entry points places what follows one before the next
            // declaration, which the helper then is.
            return false;
        }
        makers.Push(fn);
        several = several || count > 1;
    }
    if (!make) {
        return true;
    }
    // The order in which BuiltinPolyfill's clone makes the helpers: with one per function, that
    // of the functions; else the order in which a clone of the functions, with BuiltinPolyfill's
    // replacements, makes them (an operator's helper is made as the clone reaches it, before its
    // operands, in the order in which each node clones its children).
    utils::Vector<std::pair<const ast::Function*, BinaryOpSignature>, 8> order;
    if (!several) {
        made.Clear();
        for (const ast::Function* fn : makers) {
            for (const ast::BinaryExpression* expr : *uses.Find(fn)) {
                if (made.Add(signature(expr))) {
                    order.Push({fn, signature(expr)});
                }
            }
        }
    } else {
        State walk(src, cfg);
        walk.Scan();
        for (const ast::Function* fn : makers) {
            const size_t before = walk.operator_order.Length();
            walk.ctx.Clone(fn);
            for (size_t i = before; i < walk.operator_order.Length(); i++) {
                order.Push({fn, walk.operator_order[i]});
            }
        }
    }
    for (const auto& [fn, key] : order) {
        helpers_before = fn;
        operator_helpers.GetOrCreate(key, [&, key = key] {
            operator_order.Push(key);
            return key.lhs->IsIntegerScalarOrVector() ? IntDivMod(key.op, key.lhs, key.rhs)
                                                      : FloatMod(key.lhs, key.rhs);
        });
        helpers_before = nullptr;
    }
    return true;
}

Symbol BuiltinPolyfill::State::Decided() {
    if (!decided_.IsValid()) {
        decided_ = b.Symbols().Register("vesk_decided");
    }
    return decided_;
}

Symbol BuiltinPolyfill::State::UnhandledLevel(Level level) {
    VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
        << "unhandled polyfill level: " << static_cast<int32_t>(level);
    return Symbol{};
}

uint32_t BuiltinPolyfill::State::WidthOf(const type::Type* ty) {
    auto* vec = ty ? ty->As<type::Vector>() : nullptr;
    return vec ? vec->Width() : 1;
}

Aspects BuiltinPolyfill::HasWorkReads() const {
    return kBuiltinCalls | kOtherAspects;
}

bool BuiltinPolyfill::EditForms(const Program* src,
                                const DataMap& inputs,
                                std::vector<const EditTransform*>& forms) const {
    if (as_cloned_ == nullptr || !RewritesAsCloned(src, inputs)) {
        return false;
    }
    forms.push_back(as_cloned_.get());
    return true;
}

bool BuiltinPolyfill::RewritesAsCloned(const Program* src, const DataMap& inputs) {
    const Config* cfg = inputs.Get<Config>();
    if (cfg == nullptr) {
        return false;
    }
    const ScanAnswer answer = AnswerOf(src, *cfg);
    // Without work of its own on `src`, there are still the clamp() calls of Robustness's edit
    // form to rewrite, where that form shares the context.
    return answer.rewrites ||
           (!answer.changed && answer.signed_texture_args && WritesClampCalls(src, inputs));
}

template <>
bool BuiltinPolyfill::AsCloned::Edit(CloneContext& ctx,
                                     const DataMap& inputs,
                                     DataMap&,
                                     Sharing) const {
    const auto* cfg = inputs.Get<BuiltinPolyfill::Config>();
    if (cfg == nullptr || !BuiltinPolyfill::RewritesAsCloned(ctx.src, inputs)) {
        return false;
    }
    // The replacements hold the state: it lives until the context has run them.
    auto state = std::make_shared<BuiltinPolyfill::State>(ctx, *cfg);
    state->self = state;
    // After the edits of another step, BuiltinPolyfill runs on that step's program, a clone of
    // the source, which made the calls in the order of the tree; first on the context, it runs
    // on the source itself, whose nodes it meets in the order they were made.
    state->in_clone_order = !ctx.IsPlainCopy();
    // What Robustness makes as it walks the source comes first in its program, so
    // BuiltinPolyfill meets it, and makes its helpers, before the rest of the source.
    utils::Hashset<const ast::Node*, 16> scanned;
    state->ScanWhatRobustnessMakes(scanned);
    state->Scan(&scanned);
    // The operators' helpers are made now, in the order in which BuiltinPolyfill's clone would
    // make and name them, each placed before the function whose clone would make it.
    state->OperatorHelpersByFunction(/* make */ true);
    return state->changed;
}

template <>
Aspects BuiltinPolyfill::AsCloned::Changes(const Program*, const DataMap&) const {
    return kBuiltinCalls;
}

template <>
bool BuiltinPolyfill::AsCloned::FusesAfter(Aspects earlier,
                                           const Program* src,
                                           const DataMap& inputs) const {
    // The plain expansions of compound assignments write only operators that no polyfill
    // rewrites, and clone their operands through the context. The builtin calls that the clamps
    // change are the clamp() calls of texture arguments, which they hand over (see RobustClamps).
    if ((earlier & ~(kIndexClamps | kBufferViewClamps | kCompoundAssignments | kBuiltinCalls)) !=
        0) {
        return false;
    }
    return (earlier & kBuiltinCalls) == 0 || WritesClampCalls(src, inputs);
}

}  // namespace vesk::transform
