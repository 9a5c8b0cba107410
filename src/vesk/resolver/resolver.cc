// Copyright 2026 The vesk Authors

#include "vesk/resolver/resolver.h"

#include <utility>

#include "vesk/ast/alias.h"
#include "vesk/ast/attribute.h"
#include "vesk/ast/const_assert.h"
#include "vesk/ast/diagnostic_directive.h"
#include "vesk/ast/enable.h"
#include "vesk/ast/function.h"
#include "vesk/ast/id_attribute.h"
#include "vesk/ast/module.h"
#include "vesk/ast/override.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/variable.h"
#include "vesk/builtin/diagnostic_rule.h"
#include "vesk/builtin/extension.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/intrinsic_table.h"
#include "vesk/resolver/resolver_internal.h"
#include "vesk/resolver/uniformity.h"
#include "vesk/sem/module.h"
#include "vesk/sem/variable.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/string_stream.h"

namespace vesk::resolver {

namespace detail {

std::string ToHex(uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), kDigits[value & 15]);
        value >>= 4;
    } while (value != 0);
    return out;
}

}  // namespace detail

namespace {

/// @returns the diagnostics of `builder`, after checking that it was not moved from
diag::List& DiagnosticsOf(ProgramBuilder* builder) {
    builder->AssertNotMoved();
    return builder->Diagnostics();
}

}  // namespace

Resolver::Resolver(ProgramBuilder* builder)
    : builder_(builder),
      diagnostics_(DiagnosticsOf(builder)),
      intrinsic_table_(MakeIntrinsicTable(*builder)),
      const_eval_(builder),
      sem_(builder),
      validator_(builder, sem_, enabled_extensions_, atomic_sources_, valid_storage_layouts_) {}

Resolver::~Resolver() = default;

namespace {
thread_local uint64_t resolves_on_thread = 0;
}  // namespace

uint64_t Resolver::ResolvesOnThisThread() {
    return resolves_on_thread;
}

bool Resolver::Resolve() {
    resolves_on_thread++;
    if (diagnostics_.ContainsErrors()) {
        return false;
    }

    // Node ids continue those of a wrapped program, so the highest id (not the node count)
    // sizes the tables indexed by id.
    // Without a node, the last id is the largest and the size wraps to 0.
    const uint32_t last_id = builder_->LastAllocatedNodeID().value;
    const size_t table_size = static_cast<size_t>(static_cast<uint32_t>(last_id + 1u));
    builder_->Sem().Reserve(table_size);
    reached_nodes_.clear();
    SetReachedTableSize(table_size);

    if (!DependencyGraph::Build(builder_->AST(), diagnostics_, dependencies_)) {
        return false;
    }

    const bool result = ResolveInternal();
    if (!result && !diagnostics_.ContainsErrors()) {
        VESK_INTERNAL_ERROR(Resolver, diagnostics_) << "resolving failed, but no error was raised";
        return false;
    }

    const bool disable_uniformity_analysis =
        enabled_extensions_.Contains(builtin::Extension::kQuorvaneDisableUniformityAnalysis);

    auto* module =
        builder_->create<sem::Module>(dependencies_.resolution_order, enabled_extensions_);
    CaptureSeverities(module->DiagnosticSeverities());
    builder_->Sem().SetModule(module);

    // Without a call that asks for uniformity, the analysis has nothing to report.
    if (!result || disable_uniformity_analysis || !may_require_uniformity_) {
        return result;
    }
    return RunUniformityAnalysis(builder_, dependencies_);
}

bool Resolver::ResolveInternal() {
    Mark(&builder_->AST());

    utils::Vector<const ast::DiagnosticControl*, 8> diagnostic_controls;
    for (const ast::Node* decl : dependencies_.resolution_order) {
        if (!Mark(decl)) {
            return false;
        }
        bool ok = false;
        if (auto* directive = decl->As<ast::DiagnosticDirective>()) {
            diagnostic_controls.Push(&directive->control);
            ok = DiagnosticDirective(directive);
        } else if (auto* enable = decl->As<ast::Enable>()) {
            ok = Enable(enable);
        } else if (auto* type_decl = decl->As<ast::TypeDecl>()) {
            ok = TypeDecl(type_decl) != nullptr;
        } else if (auto* func = decl->As<ast::Function>()) {
            ok = Function(func) != nullptr;
        } else if (auto* var = decl->As<ast::Variable>()) {
            ok = GlobalVariable(var) != nullptr;
        } else if (auto* assertion = decl->As<ast::ConstAssert>()) {
            ok = ConstAssert(assertion) != nullptr;
        } else {
            VESK_UNREACHABLE(Resolver, diagnostics_)
                << "unhandled global declaration: " << decl->TypeInfo().name;
            return false;
        }
        if (!ok) {
            return false;
        }
    }

    if (!AssignOverrideIds()) {
        return false;
    }

    RecordShadowing();

    if (!validator_.ConflictingDiagnosticControls(diagnostic_controls, "directive")) {
        return false;
    }
    if (!validator_.PipelineStages(entry_points_)) {
        return false;
    }
    // Only a module with a push-constant variable can use two of them in an entry point.
    if (has_push_constants_ && !validator_.PushConstants(entry_points_)) {
        return false;
    }

    return CheckReachedNodes();
}

bool Resolver::AssignOverrideIds() {
    constexpr uint32_t kMaxId = 65535;
    uint32_t next_id = 0;
    bool exhausted = false;
    auto advance = [&] {
        if (next_id == kMaxId) {
            exhausted = true;
        } else {
            next_id++;
        }
    };

    for (const ast::Node* decl : builder_->AST().GlobalDeclarations()) {
        auto* override = AsExactly<ast::Override>(decl);
        if (override == nullptr) {
            continue;
        }
        auto* sem = sem_.Get<sem::GlobalVariable>(override);
        if (sem == nullptr) {
            return false;
        }
        bool has_id_attribute = false;
        for (auto* attr : override->attributes) {
            if (attr->Is<ast::IdAttribute>()) {
                has_id_attribute = true;
                break;
            }
        }
        if (has_id_attribute) {
            continue;  // the id was stored when the override was resolved
        }
        while (!exhausted && override_id_owners_.Contains(static_cast<uint16_t>(next_id))) {
            advance();
        }
        if (exhausted) {
            AddError("number of 'override' variables exceeded limit of " + std::to_string(kMaxId),
                     decl->source);
            return false;
        }
        const_cast<sem::GlobalVariable*>(sem)->SetOverrideId(static_cast<uint16_t>(next_id));
        advance();
    }
    return true;
}

void Resolver::RecordShadowing() {
    for (auto& entry : dependencies_.hidden_declarations) {
        const utils::CastableBase* shadowed = sem_.Get(entry.value);
        const utils::CastableBase* shadowing = builder_->Sem().Get(entry.key);
        if (auto* local = AsExactly<sem::LocalVariable>(shadowing)) {
            const_cast<sem::LocalVariable*>(local)->SetShadows(shadowed);
        } else if (auto* param = AsExactly<sem::Parameter>(shadowing)) {
            const_cast<sem::Parameter*>(param)->SetShadows(shadowed);
        }
    }
}

bool Resolver::CheckReachedNodes() {
    const ast::Module* root = &builder_->AST();
    const auto& nodes = builder_->ASTNodes();

    // The builder hands out node ids in creation order, one per node. When it made exactly as
    // many nodes as there are ids up to the last one, and no id beyond the table was marked,
    // its nodes own every flag of the table, so the count of set flags tells whether all were
    // reached: every one, or every one but a first module that was replaced (see below).
    const size_t count = nodes.Count();
    if (count == reached_nodes_.size() &&
        count == static_cast<size_t>(builder_->LastAllocatedNodeID().value + 1)) {
        if (reached_count_ == count) {
            return true;
        }
        if (reached_count_ + 1 == count) {
            const ast::Node* first = *nodes.Objects().begin();
            if (first != root && first->Is<ast::Module>() &&
                !reached_nodes_[first->node_id.value]) {
                return true;
            }
        }
    }

    bool result = true;
    for (const ast::Node* node : nodes.Objects()) {
        const uint64_t id = node->node_id.value;
        if (id < reached_nodes_.size() && reached_nodes_[id]) {
            continue;
        }
        // A module is only ever the root: a builder that replaced its first module (as a wrapping
        // builder does) still holds the empty module it started with.
        if (node != root && node->Is<ast::Module>()) {
            continue;
        }
        VESK_INTERNAL_ERROR(Resolver, diagnostics_)
            << "AST node '" << node->TypeInfo().name << "' was not reached by the resolver\n"
            << "At: " << node->source << "\n"
            << "Pointer: " << static_cast<const void*>(node);
        result = false;
    }
    return result;
}

bool Resolver::MarkSlow(const ast::Node* node) {
    if (node == nullptr) {
        VESK_INTERNAL_ERROR(Resolver, diagnostics_) << "Resolver::Mark() called with nullptr";
        return false;
    }
    const uint64_t id = node->node_id.value;
    if (id >= reached_nodes_.size()) {
        SetReachedTableSize(static_cast<size_t>(id + 1));
    }
    if (reached_nodes_[id]) {
        VESK_INTERNAL_ERROR(Resolver, diagnostics_)
            << "AST node '" << node->TypeInfo().name
            << "' was encountered twice in the same AST of a Program\n"
            << "At: " << node->source << "\n"
            << "Pointer: " << static_cast<const void*>(node);
        return false;
    }
    reached_nodes_[id] = true;
    reached_count_++;
    return true;
}

void Resolver::AddError(std::string_view msg, const Source& source) const {
    diagnostics_.AddError(diag::System::Resolver, msg, source);
}

void Resolver::AddWarning(std::string_view msg, const Source& source) const {
    diagnostics_.AddWarning(diag::System::Resolver, msg, source);
}

void Resolver::AddNote(std::string_view msg, const Source& source) const {
    diagnostics_.AddNote(diag::System::Resolver, msg, source);
}

void Resolver::ReportAttributeNotValid(const ast::Attribute* attribute,
                                       std::string_view use) const {
    AddError("@" + attribute->Name() + " is not valid for " + std::string(use), attribute->source);
}

void Resolver::CaptureSeverities(builtin::RuleSeverityMap& map) const {
    for (const auto& entry : validator_.SeverityStack().Innermost()) {
        map.Replace(entry.key, entry.value);
    }
}

}  // namespace vesk::resolver
