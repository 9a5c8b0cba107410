#include "vesk/transform/transform.h"

#include <utility>

#include "vesk/ast/alias.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/enable.h"
#include "vesk/ast/extension.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/module.h"
#include "vesk/ast/statement.h"
#include "vesk/ast/stride_attribute.h"
#include "vesk/ast/variable.h"
#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/builtin.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/sem/array_count.h"
#include "vesk/sem/block_statement.h"
#include "vesk/sem/for_loop_statement.h"
#include "vesk/sem/info.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/transform/fused.h"
#include "vesk/type/array.h"
#include "vesk/type/array_count.h"
#include "vesk/type/atomic.h"
#include "vesk/type/bool.h"
#include "vesk/type/depth_multisampled_texture.h"
#include "vesk/type/depth_texture.h"
#include "vesk/type/external_texture.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/matrix.h"
#include "vesk/type/multisampled_texture.h"
#include "vesk/type/pointer.h"
#include "vesk/type/reference.h"
#include "vesk/type/sampled_texture.h"
#include "vesk/type/sampler.h"
#include "vesk/type/storage_texture.h"
#include "vesk/type/struct.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/type/void.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::StepContext);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::Transform);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::EditTransform);

namespace vesk::transform {
namespace {

/// Adds to the module of `b` an `enable` directive for each of `extensions` that it enables
/// nowhere yet, ahead of every declaration: each one ahead of those added before it, as steps
/// that each put their directive ahead of the module they copy would have.
void AddLeadingEnables(ProgramBuilder& b, const StepContext::Extensions& extensions) {
    for (builtin::Extension extension : extensions) {
        bool enabled = false;
        for (const ast::Enable* enable : b.AST().Enables()) {
            enabled = enabled || enable->HasExtension(extension);
        }
        if (enabled) {
            continue;
        }
        // The nodes Enable() makes: the extension, then the directive.
        const ast::Extension* ext = b.create<ast::Extension>(Source{}, extension);
        utils::Vector<const ast::Extension*, 1> exts{ext};
        b.AST().AddLeadingEnable(b.create<ast::Enable>(Source{}, std::move(exts)));
    }
}

/// @returns the type expression of the array type `arr`
ast::Type CreateASTTypeForArray(CloneContext& ctx, const type::Array* arr) {
    ProgramBuilder& b = *ctx.dst;
    const Source& source = b.GetSource();
    ast::Type elem = Transform::CreateASTTypeFor(ctx, arr->ElemType());

    utils::Vector<const ast::Attribute*, 1> attrs;
    if (!arr->IsStrideImplicit()) {
        attrs.Push(b.Stride(arr->Stride()));
    }

    const type::ArrayCount* count = arr->Count();
    if (AsExactly<type::RuntimeArrayCount>(count)) {
        return b.ty.array(source, elem, std::move(attrs));
    }
    if (auto* named = AsExactly<sem::NamedOverrideArrayCount>(count)) {
        // Only the name of the override is needed: an identifier naming it in the destination.
        // A clone of the whole declaration would stay outside the tree.
        const ast::Variable* decl = named->variable->Declaration();
        const ast::Expression* name = b.Expr(ctx.Clone(decl->name->symbol));
        return b.ty.array(source, elem, name, std::move(attrs));
    }
    if (auto* unnamed = AsExactly<sem::UnnamedOverrideArrayCount>(count)) {
        // An override-expression count cannot be spelled twice as the same type: name the type
        // through the alias that declares it, when the module has one.
        for (const ast::TypeDecl* decl : ctx.src->AST().TypeDecls()) {
            if (auto* alias = decl->As<ast::Alias>()) {
                if (ctx.src->Sem().Get(alias) == arr) {
                    return b.ty.FromSymbol(ctx.Clone(alias->name->symbol));
                }
            }
        }
        const ast::Expression* expr = ctx.Clone(unnamed->expr->Declaration());
        return b.ty.array(source, elem, expr, std::move(attrs));
    }
    if (auto* constant = AsExactly<type::ConstantArrayCount>(count)) {
        return b.ty.array(source, elem, constant->value, std::move(attrs));
    }
    VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
        << "array size is an override-expression, when expected a constant-expression.\n"
           "Was the SubstituteOverride transform run?";
    return b.ty.array(source, elem, 1u, std::move(attrs));
}

}  // namespace

StepContext::StepContext(const Program* reading,
                         std::optional<Program>* source,
                         const StepContext* enclosing,
                         Extensions extensions)
    : source_(source), extensions_(std::move(extensions)) {
    // A chain run inside a step may free the step's source through its first step, which reads
    // that very program.
    if (source_ == nullptr && reading != nullptr && enclosing != nullptr && !enclosing->released_ &&
        enclosing->source_ != nullptr && enclosing->source_->has_value() &&
        &**enclosing->source_ == reading) {
        source_ = enclosing->source_;
        delegate_ = enclosing;
    }
}

StepContext::~StepContext() = default;

namespace {

/// @returns the extensions of `enclosing`, if any, followed by those of `extensions` that they
/// do not list
StepContext::Extensions Joined(const StepContext* enclosing,
                               utils::VectorRef<builtin::Extension> extensions) {
    StepContext::Extensions all;
    if (enclosing != nullptr) {
        all = enclosing->EnabledExtensions();
    }
    for (builtin::Extension extension : extensions) {
        bool listed = false;
        for (builtin::Extension e : all) {
            listed = listed || e == extension;
        }
        if (!listed) {
            all.Push(extension);
        }
    }
    return all;
}

}  // namespace

StepInputs::StepInputs(const DataMap& inputs,
                       const Program* reading,
                       std::optional<Program>* source,
                       utils::VectorRef<builtin::Extension> extensions)
    : context_(reading,
               source,
               inputs.Get<StepContext>(),
               Joined(inputs.Get<StepContext>(), std::move(extensions))),
      map_(&inputs, &context_) {}

StepInputs::~StepInputs() = default;

StepInputs StepInputs::KeepingSource(const DataMap& inputs) {
    return StepInputs(inputs, nullptr, nullptr);
}

Program Transform::ResolveOutput(ProgramBuilder&& b, const DataMap& inputs) {
    if (const StepContext* step = inputs.Get<StepContext>()) {
        AddLeadingEnables(b, step->extensions_);
        if (step->source_ != nullptr && !step->released_) {
            // Names the clone deferred are copied while the source is alive.
            b.Symbols().Materialize();
            step->source_->reset();
            for (const StepContext* s = step; s != nullptr; s = s->delegate_) {
                s->released_ = true;
            }
        }
    }
    return Program(std::move(b));
}

Transform::Transform() = default;

Transform::~Transform() = default;

Transform::Work Transform::HasWork(const Program*, const DataMap&) const {
    return Work::kUnanswered;
}

void Transform::Declined(const Program*, const DataMap&, DataMap&) const {}

Aspects Transform::HasWorkReads() const {
    return kAllAspects;
}

Aspects Transform::Changes(const Program*, const DataMap&) const {
    return kAllAspects;
}

bool Transform::EditForms(const Program*,
                          const DataMap&,
                          std::vector<const EditTransform*>&) const {
    return false;
}

Manager* Transform::Members() const {
    return nullptr;
}

std::optional<builtin::Extension> Transform::LeadingEnableOnly(const Program*) const {
    return std::nullopt;
}

// Recurses once per level of element, store or sampled type. The types of a resolved program are
// nested only as deeply as the resolver allows (array nesting is bounded, structures are named and
// not entered), so the recursion is bounded too.
ast::Type Transform::CreateASTTypeFor(CloneContext& ctx, const type::Type* ty) {
    ProgramBuilder& b = *ctx.dst;
    const Source& source = b.GetSource();
    if (ty == nullptr || AsExactly<type::Void>(ty)) {
        return ast::Type{};
    }
    if (AsExactly<type::I32>(ty)) {
        return b.ty.i32();
    }
    if (AsExactly<type::U32>(ty)) {
        return b.ty.u32();
    }
    if (AsExactly<type::F16>(ty)) {
        return b.ty.f16();
    }
    if (AsExactly<type::F32>(ty)) {
        return b.ty.f32();
    }
    if (AsExactly<type::Bool>(ty)) {
        return b.ty.bool_();
    }
    if (auto* m = AsExactly<type::Matrix>(ty)) {
        ast::Type el = CreateASTTypeFor(ctx, m->type());
        return b.ty.mat(source, el, m->Columns(), m->Rows());
    }
    if (auto* v = ty->As<type::Vector>()) {
        ast::Type el = CreateASTTypeFor(ctx, v->type());
        if (v->Packed()) {
            VESK_ASSERT(Transform, v->Width() == 3u);
            return b.ty.FromBuiltin(builtin::Builtin::kPackedVec3, el);
        }
        return b.ty.vec(source, el, v->Width());
    }
    if (auto* arr = AsExactly<type::Array>(ty)) {
        return CreateASTTypeForArray(ctx, arr);
    }
    if (auto* s = ty->As<type::Struct>()) {
        return b.ty.FromSymbol(ctx.Clone(s->Name()));
    }
    if (auto* ref = AsExactly<type::Reference>(ty)) {
        return CreateASTTypeFor(ctx, ref->StoreType());
    }
    if (auto* a = AsExactly<type::Atomic>(ty)) {
        return b.ty.atomic(CreateASTTypeFor(ctx, a->Type()));
    }
    if (auto* t = AsExactly<type::DepthTexture>(ty)) {
        return b.ty.depth_texture(source, t->dim());
    }
    if (auto* t = AsExactly<type::DepthMultisampledTexture>(ty)) {
        return b.ty.depth_multisampled_texture(source, t->dim());
    }
    if (AsExactly<type::ExternalTexture>(ty)) {
        return b.ty.external_texture();
    }
    if (auto* t = AsExactly<type::MultisampledTexture>(ty)) {
        return b.ty.multisampled_texture(source, t->dim(), CreateASTTypeFor(ctx, t->type()));
    }
    if (auto* t = AsExactly<type::SampledTexture>(ty)) {
        return b.ty.sampled_texture(source, t->dim(), CreateASTTypeFor(ctx, t->type()));
    }
    if (auto* t = AsExactly<type::StorageTexture>(ty)) {
        return b.ty.storage_texture(source, t->dim(), t->texel_format(), t->access());
    }
    if (auto* s = AsExactly<type::Sampler>(ty)) {
        return b.ty.sampler(source, s->kind());
    }
    if (auto* p = AsExactly<type::Pointer>(ty)) {
        // The access is only written for the storage address space, where it may differ from
        // the default.
        builtin::Access access = p->AddressSpace() == builtin::AddressSpace::kStorage
                                     ? p->Access()
                                     : builtin::Access::kUndefined;
        return b.ty.ptr(source, CreateASTTypeFor(ctx, p->StoreType()), p->AddressSpace(), access);
    }
    VESK_UNREACHABLE(Transform, b.Diagnostics()) << "Unhandled type: " << ty->TypeInfo().name;
    return ast::Type{};
}

void Transform::RemoveStatement(CloneContext& ctx, const ast::Statement* stmt) {
    const sem::Statement* sem = ctx.src->Sem().Get(stmt);
    if (sem == nullptr) {
        VESK_INTERNAL_ERROR(Transform, ctx.dst->Diagnostics())
            << "unable to remove statement without semantic information: "
            << (stmt ? stmt->TypeInfo().name : "<null>");
        return;
    }
    const sem::CompoundStatement* parent = sem->Parent();
    if (auto* block = vesk::As<sem::BlockStatement>(parent)) {
        ctx.Remove(block->Declaration()->statements, stmt);
        return;
    }
    if (AsExactly<sem::ForLoopStatement>(parent)) {
        // The for-loop clones its initializer and continuing statement through the context; a
        // null replacement leaves the slot empty.
        ctx.Replace(stmt, nullptr);
        return;
    }
    const utils::CastableBase* named = parent ? static_cast<const utils::CastableBase*>(parent)
                                              : static_cast<const utils::CastableBase*>(sem);
    VESK_INTERNAL_ERROR(Transform, ctx.dst->Diagnostics())
        << "unable to remove statement from parent of type " << named->TypeInfo().name;
}

Program Transform::MissingData(const utils::TypeInfo& data, ProgramBuilder&& b) {
    AddMissingDataError(data, b);
    return Program(std::move(b));
}

void Transform::AddMissingDataError(const utils::TypeInfo& data, ProgramBuilder& b) {
    b.Diagnostics().AddError(diag::System::Transform,
                             std::string("missing transform data for ") + data.name);
}

EditTransform::EditTransform() = default;

EditTransform::~EditTransform() = default;

std::optional<Program> EditTransform::Apply(const Program* src,
                                            const DataMap& inputs,
                                            DataMap& outputs) const {
    ProgramBuilder b;
    CloneContext ctx{&b, src, /* premap_symbols */ true};
    if (!Edit(ctx, inputs, outputs, Sharing::kAlone)) {
        return std::nullopt;
    }
    if (b.IsValid()) {
        ctx.Clone();
        if (b.Symbols().HasReserved() && !b.Symbols().NameReserved()) {
            // A reserved name of another length than its placeholder's: made again, with the
            // lengths this clone shows.
            return EditOnOneClone({this}, src, inputs, outputs);
        }
    }
    return ResolveOutput(std::move(b), inputs);
}

bool EditTransform::FusesAfter(Aspects earlier, const Program*, const DataMap&) const {
    return earlier == 0;
}

bool EditTransform::StaysLast() const {
    return false;
}

bool EditTransform::EditForms(const Program*,
                              const DataMap&,
                              std::vector<const EditTransform*>& forms) const {
    forms.push_back(this);
    return true;
}

}  // namespace vesk::transform
