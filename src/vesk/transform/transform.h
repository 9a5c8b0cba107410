#ifndef SRC_VESK_TRANSFORM_TRANSFORM_H_
#define SRC_VESK_TRANSFORM_TRANSFORM_H_

#include <optional>
#include <utility>
#include <vector>

#include "vesk/ast/type.h"
#include "vesk/builtin/extension.h"
#include "vesk/program.h"
#include "vesk/transform/data.h"
#include "vesk/utils/castable.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk {
class CloneContext;
class ProgramBuilder;
}  // namespace vesk
namespace vesk::ast {
class Statement;
}  // namespace vesk::ast
namespace vesk::type {
class Type;
}  // namespace vesk::type

namespace vesk::transform {

class EditTransform;
class Manager;

/// Aspects of a program, as transforms declare what their answer to HasWork() reads and what
/// their edits change (see Transform::HasWorkReads() and Transform::Changes()). A fused step
/// skips a transform that answers kNone on its source only when no step fused ahead of it
/// changes an aspect its answer reads.
enum Aspect : uint32_t {
    /// The clamps of indices into arrays, vectors and matrices: min() and integer conversions,
    /// subtractions and literals inside an index, and the index they replace
    kIndexClamps = 1u << 0,
    /// The clamps of views of runtime-sized buffers: arrayLength() calls and address-of
    /// expressions of buffers
    kBufferViewClamps = 1u << 1,
    /// The interface of the entry points: their parameters, return values and attributes, the
    /// structures and wrapper functions made of them and the calls of the functions they wrap
    kEntryPointInterface = 1u << 2,
    /// Which builtin values the entry points use
    kBuiltinValues = 1u << 3,
    /// The structures that wrap buffers' store types
    kBufferWrappers = 1u << 4,
    /// The loop statements
    kLoops = 1u << 5,
    /// Anything else
    kOtherAspects = 1u << 6,
    /// The loads, stores and atomic operations of storage and uniform buffers
    kBufferAccesses = 1u << 7,
    /// The builtin calls, value conversions and operators that BuiltinPolyfill rewrites into
    /// calls of its helpers or respells, and those helpers
    kBuiltinCalls = 1u << 8,
    /// The compound assignments, increments and decrements, and the plain assignments that
    /// replace them: the targets they copy and the binary operators they write
    kCompoundAssignments = 1u << 9,
    /// The matrix initializers given scalars, and the initializers given column vectors that
    /// replace them
    kMatrixInitializers = 1u << 10,
    /// The assignments to `_` and the call statements of constant values without side effects,
    /// and the statements of their kept calls that replace them
    kPhonies = 1u << 11,
    /// Every aspect
    kAllAspects = (1u << 12) - 1,

    /// The computations of the lengths of runtime-sized arrays from the sizes of their buffers:
    /// the statements that compute a length at the front of a block (a `u32` variable, the call
    /// that stores the buffer's size in it and a `let` of the length, no constructor among them)
    /// and the bodiless helper functions those calls name. A part of kOtherAspects (see
    /// kAspectParts), a bit beside every aspect.
    kLengthComputations = 1u << 12,
};
/// A set of aspects
using Aspects = uint32_t;

/// The parts of aspects, each with the aspect it is a part of. A fused span counts a step whose
/// HasWorkReads() or Changes() holds an aspect as reading or changing each of its parts too (see
/// WithParts()), and a step that declares a part without its aspect leaves every other part of
/// that aspect as it is.
constexpr std::pair<Aspects, Aspects> kAspectParts[] = {
    {kLengthComputations, kOtherAspects},
};

/// @returns `aspects` with the parts of the aspects it holds (see kAspectParts)
constexpr Aspects WithParts(Aspects aspects) {
    Aspects with = aspects;
    for (const auto& [part, whole] : kAspectParts) {
        if ((aspects & whole) != 0) {
            with |= part;
        }
    }
    return with;
}

/// StepContext, a configuration record, tells Transform::ResolveOutput() what the chain running a
/// step asks of the programs the step makes. A Manager gives each step it runs inputs that hold
/// one (see StepInputs), with:
/// - the extensions of the directive-only steps the chain passed over (Transform::
///   LeadingEnableOnly()): every program the step makes holds their `enable` directives, so that
///   it resolves with them (a Manager copies a program made otherwise, with the directives);
/// - the program the step reads and, when the chain made it, the chain's hold of it: the first
///   output the step resolves frees it. A chain run inside a step hands the step's hold to its own
///   first step when that step reads the very same program; a step that reads its source again
///   after running other steps on it runs them with StepInputs::KeepingSource().
class StepContext final : public vesk::utils::Castable<StepContext, Data> {
  public:
    /// The extensions of a step's directives, in the order the chain passed their steps over
    using Extensions = vesk::utils::Vector<builtin::Extension, 2>;

    /// Constructor
    /// @param reading the program the step reads, or null
    /// @param source the chain's hold of `reading` when the step may free it, else null
    /// @param enclosing the context of the step that runs the chain, or null
    /// @param extensions the extensions whose directives the step's programs must hold
    StepContext(const Program* reading,
                std::optional<Program>* source,
                const StepContext* enclosing,
                Extensions extensions);
    /// Destructor
    ~StepContext() override;

    /// @returns the extensions whose directives the step's programs must hold
    const Extensions& EnabledExtensions() const { return extensions_; }

    /// @returns true once a resolved output freed the program the step reads
    bool Released() const { return released_; }

  private:
    friend class Transform;
    std::optional<Program>* source_;
    /// The enclosing context whose hold this one uses, if any
    const StepContext* delegate_ = nullptr;
    Extensions extensions_;
    /// Set by Transform::ResolveOutput(), on a record the inputs hold as const
    mutable bool released_ = false;
};

/// StepInputs are the inputs of one step of a chain: the chain's inputs, with a StepContext of the
/// step's own. They are used as the DataMap they hold, which must not outlive the chain's inputs.
class StepInputs {
  public:
    /// Constructor. The directives of the StepContext of `inputs`, if any, are kept, and
    /// `extensions` join them.
    /// @param inputs the configuration records of the chain
    /// @param reading the program the step reads
    /// @param source the chain's hold of `reading` when the step may free it, else null
    /// @param extensions further extensions whose directives the step's programs must hold
    StepInputs(const DataMap& inputs,
               const Program* reading,
               std::optional<Program>* source,
               vesk::utils::VectorRef<builtin::Extension> extensions = vesk::utils::Empty);
    /// Destructor
    ~StepInputs();
    StepInputs(const StepInputs&) = delete;
    StepInputs& operator=(const StepInputs&) = delete;

    /// @returns the inputs for steps that run on a program the caller reads again afterwards:
    /// they free nothing, and make programs with the directives the StepContext of `inputs`
    /// asks for
    /// @param inputs the configuration records of the step
    static StepInputs KeepingSource(const DataMap& inputs);

    /// @returns the configuration records
    operator const DataMap&() const { return map_; }  // NOLINT(runtime/explicit)

    /// @returns the step's context
    const StepContext& Context() const { return context_; }

  private:
    StepContext context_;
    DataMap map_;
};

/// Transform is the base of every tree-to-tree rewrite. A transform reads a resolved program and
/// either declines (there is nothing to do) or builds a new program in a fresh ProgramBuilder. A
/// transform holds no state: all working state of one run lives inside its Apply() call.
class Transform : public vesk::utils::Castable<Transform> {
  public:
    /// Constructor
    Transform();
    /// Destructor
    ~Transform() override;

    /// Runs the transform on `src`.
    /// @param src the program to transform; it is not modified and must outlive the call
    /// @param inputs the configuration records; a transform reads only its own record classes,
    /// and hands all of them to ResolveOutput() and to the transforms it runs
    /// @param outputs receives the result records; shared by all transforms of one run
    /// @returns the transformed program, which may be invalid (its diagnostics then say why), or
    /// nothing when there is nothing to do and the caller keeps using `src`
    virtual std::optional<Program> Apply(const Program* src,
                                         const DataMap& inputs,
                                         DataMap& outputs) const = 0;

    /// A transform's answer to whether it has work on a program (see HasWork()).
    enum class Work {
        /// The transform does not tell: only running it shows (the default)
        kUnanswered,
        /// Apply() declines, and adds no result record
        kNone,
        /// Apply() may make a program
        kSome,
    };

    /// Answers whether Apply() has work on `src`, by the test Apply() itself starts with: a
    /// transform that answers kNone declines. A fused step (see FusedSpan) stands for a span
    /// only where each step of the span that it skips answers kNone, so a transform without an
    /// answer, such as a new one, keeps any span it joins from fusing.
    /// @param src the program the transform would run on
    /// @param inputs the configuration records
    /// @returns the answer; kUnanswered by default
    virtual Work HasWork(const Program* src, const DataMap& inputs) const;

    /// Adds the result records that Apply() adds when it declines on `src`, where HasWork()
    /// answers kNone: what a fused step that skips the transform adds in its place. None by
    /// default.
    /// @param src the program the transform would run on
    /// @param inputs the configuration records
    /// @param outputs receives the result records
    virtual void Declined(const Program* src, const DataMap& inputs, DataMap& outputs) const;

    /// @returns the aspects of a program that HasWork() reads: its answer stays the same on a
    /// program that differs from `src` in other aspects only. Every aspect by default.
    virtual Aspects HasWorkReads() const;

    /// @param src the program the transform would run on
    /// @param inputs the configuration records
    /// @returns the aspects in which the program the transform makes of `src` may differ from
    /// `src`, as the tests of other transforms read them (see HasWorkReads()). Every aspect by
    /// default.
    virtual Aspects Changes(const Program* src, const DataMap& inputs) const;

    /// Gives the edit transforms that, registering their edits in order on one clone context of
    /// `src`, make the program this transform makes of it, so that a fused step (see FusedSpan)
    /// may run them in its place. An edit transform gives itself.
    /// @param src the program the transform would run on
    /// @param inputs the configuration records
    /// @param forms receives the edit transforms
    /// @returns false when there are none (the default): the transform must run itself
    virtual bool EditForms(const Program* src,
                           const DataMap& inputs,
                           std::vector<const EditTransform*>& forms) const;

    /// @returns the chain of transforms that this one runs, when running that chain one step
    /// after another gives the program this one gives (a Manager, or a fused step of a span);
    /// nullptr by default. A fused step may look into it to fuse its first steps.
    virtual Manager* Members() const;

    /// A transform whose whole effect on `src` is one `enable` directive ahead of the module
    /// names its extension here. A Manager then hands the directive to the next step that makes
    /// a program (see StepContext), rather than copying and resolving a whole program for the
    /// directive alone.
    /// @param src the program the transform would run on
    /// @returns the extension, or nothing when Apply() must run (the default)
    virtual std::optional<builtin::Extension> LeadingEnableOnly(const Program* src) const;

    /// Resolves `b`, a transform's finished output, into its program: the transform's last step.
    /// What the StepContext of `inputs`, if any, asks is done first: its `enable` directives are
    /// added ahead of the module's declarations (those the module lacks), and the program the
    /// step reads is freed when the chain owns it and nothing freed it yet, so a chain never
    /// holds its current program and the next one both resolved. The transform reads nothing of
    /// its source after the call.
    /// @param b the destination builder, with the clone done
    /// @param inputs the configuration records the transform was given
    /// @returns the program made from `b`
    static Program ResolveOutput(ProgramBuilder&& b, const DataMap& inputs);

    /// Makes a type expression of the destination program of `ctx` that names `ty`, a type of
    /// the source program. A reference names its store type.
    /// @param ctx the clone context of the transform
    /// @param ty the type of the source program
    /// @returns the type expression, or no type for void and, after an internal error, for a
    /// type that cannot be written
    static ast::Type CreateASTTypeFor(CloneContext& ctx, const type::Type* ty);

    /// Registers on `ctx` that `stmt` is left out of the destination program: from the
    /// statement list of its block, or as the initializer or continuing statement of a for-loop.
    /// Any other place is an internal error and nothing is registered.
    /// @param ctx the clone context of the transform
    /// @param stmt a statement of the source program
    static void RemoveStatement(CloneContext& ctx, const ast::Statement* stmt);

    /// Reports that the record class `data` is missing from the inputs: adds the error
    /// "missing transform data for " followed by the class name to the diagnostics of `b`.
    /// @param data the type record of the missing record class
    /// @param b the destination builder of the transform
    /// @returns the program made from `b` without cloning; it holds the error and is invalid
    static Program MissingData(const vesk::utils::TypeInfo& data, ProgramBuilder&& b);

    /// Reports that a record of class T is missing from the inputs.
    /// @see MissingData(const vesk::utils::TypeInfo&, ProgramBuilder&&)
    template <typename T>
    static Program MissingData(ProgramBuilder&& b) {
        return MissingData(vesk::utils::TypeInfo::Of<T>(), std::move(b));
    }

    /// Adds to the diagnostics of `b` the error that MissingData() reports, and nothing else.
    /// @param data the type record of the missing record class
    /// @param b the destination builder of the transform
    static void AddMissingDataError(const vesk::utils::TypeInfo& data, ProgramBuilder& b);
};

/// EditTransform is a transform whose whole change to a program is a set of edits registered on
/// one clone context of it: replacements, insertions and removals of source nodes, and nodes
/// added to the destination. It never clones the module itself, so several such transforms can
/// register their edits on one context and share one clone and one resolve (see Fused).
///
/// A replacement of a source node is registered as a builder function, which makes fresh nodes
/// on each call: a node that an edit of another transform clones as well as the module clone
/// then gets two distinct copies, never one shared node.
class EditTransform : public vesk::utils::Castable<EditTransform, Transform> {
  public:
    /// Constructor
    EditTransform();
    /// Destructor
    ~EditTransform() override;

    /// Whether other transforms share the clone context of an edit.
    enum class Sharing {
        /// The transform alone edits the context: it may clone source nodes as it goes.
        kAlone,
        /// Later transforms register edits on the same context: a source node that the
        /// transform clones itself (rather than leaving it to the module clone) is cloned inside
        /// a builder function, when the module clone reaches it, so that those edits apply.
        kShared,
    };

    /// Registers the edits of the transform on `ctx`, whose source is the program to transform.
    /// An error is added to the diagnostics of `ctx.dst`; the program is then not cloned.
    /// @param ctx the clone context, made with every source symbol mapped first
    /// @param inputs the configuration records
    /// @param outputs receives the result records
    /// @param sharing whether later transforms edit the same context
    /// @returns false when there is nothing to do, and nothing was registered
    virtual bool Edit(CloneContext& ctx,
                      const DataMap& inputs,
                      DataMap& outputs,
                      Sharing sharing) const = 0;

    /// Tells whether the edits of the transform may join those that other transforms registered
    /// before it on the same clone context of `src`, the result being that of the transforms run
    /// one after another.
    /// @param earlier the aspects that those transforms change (see Transform::Changes())
    /// @param src the program
    /// @param inputs the configuration records
    /// @returns true when the edits commute; by default only when nothing was registered before
    virtual bool FusesAfter(Aspects earlier, const Program* src, const DataMap& inputs) const;

    /// @returns true when the transform must be the last to edit a shared clone context, as one
    /// that names what it declares after every other name of the clone: a fused span ends the
    /// clone after it, and the steps after it edit another. False by default.
    virtual bool StaysLast() const;

    /// Gives the transform itself.
    /// @copydoc Transform::EditForms
    bool EditForms(const Program* src,
                   const DataMap& inputs,
                   std::vector<const EditTransform*>& forms) const override;

    /// Registers the edits on a new clone context of `src`, then clones and resolves the module.
    /// @copydoc Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const final;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_TRANSFORM_H_
