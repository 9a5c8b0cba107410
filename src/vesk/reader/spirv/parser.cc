// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/parser.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk/ast/diagnostic_control.h"
#include "vesk/ast/diagnostic_directive.h"
#include "vesk/ast/diagnostic_rule_name.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/module.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_ice.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/tree_depth.h"
#include "vesk/transform/cleanup_survey.h"
#include "vesk/transform/decompose_strided_array.h"
#include "vesk/transform/decompose_strided_matrix.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/remove_unreachable_statements.h"
#include "vesk/transform/simplify_pointers.h"
#include "vesk/transform/spirv_atomic.h"
#include "vesk/transform/unshadow.h"
#include "vesk/transform/unshadow_builtins.h"
#include "vesk/utils/ice.h"

namespace vesk::reader::spirv {

Program Parse(const std::vector<uint32_t>& input, const Options& options) {
    IceScope ices;
    ParserImpl parser(input, /* read_in_place */ true);
    if (!parser.Parse()) {
        auto& builder = parser.builder();
        // One error per failure; a failure without a message still fails the program.
        const std::vector<std::string> messages = parser.errors();
        if (messages.empty()) {
            builder.Diagnostics().AddError(diag::System::Reader, "");
        }
        for (const std::string& message : messages) {
            builder.Diagnostics().AddError(diag::System::Reader, message);
        }
        ices.AddTo(builder.Diagnostics());
        return Program(std::move(builder));
    }
    // A translation that broke an invariant is not resolved.
    if (ices.AddTo(parser.builder().Diagnostics())) {
        return Program(std::move(parser.builder()));
    }
    return FailOnIce(
        FinishTranslatedModule(std::move(parser.builder()), options, parser.translated_features()),
        ices);
}

Program FinishTranslatedModule(ProgramBuilder&& builder,
                               const Options& options,
                               const TranslatedFeatures& features) {
    if (options.relax_derivative_uniformity) {
        const auto* rule = builder.create<ast::DiagnosticRuleName>(
            builder.GetSource(), builder.Ident("derivative_uniformity"));
        const auto* directive = builder.create<ast::DiagnosticDirective>(
            builder.GetSource(), ast::DiagnosticControl(builtin::DiagnosticSeverity::kOff, rule));
        builder.AST().AddDiagnosticDirective(directive);
    }

    // The clone below and the resolver walk the tree recursively: a tree past the resolver's
    // limits is turned away before either sees it, with the resolver's own message.
    if (const std::string too_deep = CheckTreeDepth(builder.AST()); !too_deep.empty()) {
        builder.Diagnostics().AddError(diag::System::Reader, too_deep);
        builder.SetResolveOnBuild(false);
        return Program(std::move(builder));
    }

    Program resolved = ResolveTranslatedModule(std::move(builder));
    if (!resolved.IsValid()) {
        return resolved;
    }

    transform::Manager manager;
    AddCleanUps(manager, transform::SurveyCleanups(resolved, /* rename_entry_points */ false),
                features);
    if (manager.Transforms().empty()) {
        return resolved;
    }
    transform::DataMap inputs;
    inputs.Add<transform::UnshadowBuiltins::Config>(/* rename_entry_points */ false);
    transform::DataMap outputs;
    // When every clean-up declines, the resolved program is already the result.
    std::optional<Program> cleaned = manager.Apply(&resolved, inputs, outputs);
    if (!cleaned) {
        return resolved;
    }
    return std::move(*cleaned);
}

namespace {

/// @returns what a builtin word of kind `kind` is, as a message says it
const char* DescribeBuiltinKind(Symbol::BuiltinKind kind) {
    switch (kind) {
        case Symbol::BuiltinKind::kFunction:
            return "builtin function";
        case Symbol::BuiltinKind::kType:
            return "type";
        case Symbol::BuiltinKind::kBuiltinValue:
            return "builtin value";
        case Symbol::BuiltinKind::kAddressSpace:
            return "address space";
        case Symbol::BuiltinKind::kTexelFormat:
            return "texel format";
        case Symbol::BuiltinKind::kAccess:
            return "access mode";
        case Symbol::BuiltinKind::kInterpolationType:
            return "interpolation type";
        case Symbol::BuiltinKind::kInterpolationSampling:
            return "interpolation sampling";
        case Symbol::BuiltinKind::kNone:
            break;
    }
    return "word";
}

}  // namespace

std::string CheckEntryPointNames(const ProgramBuilder& builder) {
    // The entry points named after a builtin word: at module scope the name hides the word.
    utils::Vector<Symbol, 4> hiding;
    for (const ast::Function* function : builder.AST().Functions()) {
        if (function->IsEntryPoint() &&
            Symbol::KindOf(function->name->symbol.NameView()) != Symbol::BuiltinKind::kNone) {
            hiding.Push(function->name->symbol);
        }
    }
    if (hiding.IsEmpty()) {
        return "";
    }
    // The tree holds one identifier of each such name, the entry point's own, unless the
    // program spells the word elsewhere too.
    utils::Vector<uint32_t, 4> uses;
    uses.Resize(hiding.Length(), 0);
    for (const ast::Node* node : builder.ASTNodes().Objects()) {
        const auto* identifier = node->As<ast::Identifier>();
        if (identifier == nullptr) {
            continue;
        }
        for (size_t i = 0; i < hiding.Length(); i++) {
            if (identifier->symbol == hiding[i] && ++uses[i] == 2) {
                const std::string name = hiding[i].Name();
                return "entry point name is not a valid WGSL identifier in this program: " + name +
                       " is WGSL's predeclared " + DescribeBuiltinKind(Symbol::KindOf(name)) +
                       ", which the program uses as well";
            }
        }
    }
    return "";
}

Program ResolveTranslatedModule(ProgramBuilder&& builder) {
    // The translated tree is resolved only once it has been cloned: the clone drops the
    // declarations that were made but never added to the module.
    ProgramBuilder cloned;
    {
        builder.SetResolveOnBuild(false);
        Program unresolved(std::move(builder));
        CloneContext ctx(&cloned, &unresolved, /* premap_symbols */ false);
        ctx.Clone();
        // The clone owns its names before the translated tree goes: the resolver then takes the
        // memory that tree frees, still in the caches.
        cloned.Symbols().Materialize();
    }
    if (const std::string clash = CheckEntryPointNames(cloned); !clash.empty()) {
        cloned.Diagnostics().AddError(diag::System::Reader, clash);
        cloned.SetResolveOnBuild(false);
    }
    return Program(std::move(cloned));
}

void AddCleanUps(transform::Manager& manager,
                 const transform::CleanupWork& work,
                 const TranslatedFeatures& features) {
    // Until a step makes a new program, each step reads the resolved module, and one walk of it
    // (`work`) tells which of the steps that seldom have work would decline: those are left out.
    // Every step after the first that runs is kept, as it reads whatever the steps before it made.
    bool reads_resolved = true;
    auto keep = [&reads_resolved](bool has_work) {
        if (reads_resolved && !has_work) {
            return false;
        }
        reads_resolved = false;
        return true;
    };
    // Builtin names written by the clean-up transforms mean the builtins. Entry points keep the
    // names the output program is written with.
    if (keep(work.unshadow_builtins)) {
        manager.Add<transform::UnshadowBuiltins>();
    }
    // Before SimplifyPointers, which copies a pointer's initializer to every use, where a
    // shadowing declaration would otherwise capture its names.
    if (keep(work.unshadow)) {
        manager.Add<transform::Unshadow>();
    }
    // Before DecomposeStridedMatrix, which finds whole-matrix accesses as member accesses of the
    // buffer, not through a pointer `let`.
    if (keep(work.simplify_pointers)) {
        manager.Add<transform::SimplifyPointers>();
    }
    // A transform that only looks for what the translation never made would decline; left out,
    // it costs nothing, where declining costs a walk of the program and a builder.
    if (features.member_strides && keep(true)) {
        manager.Add<transform::DecomposeStridedMatrix>();
    }
    // DecomposeStridedMatrix writes its column arrays with stride attributes.
    if ((features.array_strides || features.member_strides) && keep(true)) {
        manager.Add<transform::DecomposeStridedArray>();
    }
    if (keep(work.remove_unreachable_statements)) {
        manager.Add<transform::RemoveUnreachableStatements>();
    }
    if (features.atomic_stubs && keep(true)) {
        manager.Add<transform::SpirvAtomic>();
    }
}

}  // namespace vesk::reader::spirv
