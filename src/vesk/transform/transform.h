#ifndef SRC_VESK_TRANSFORM_TRANSFORM_H_
#define SRC_VESK_TRANSFORM_TRANSFORM_H_

#include <optional>
#include <utility>

#include "vesk/ast/type.h"
#include "vesk/program.h"
#include "vesk/transform/data.h"
#include "vesk/utils/castable.h"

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
    /// @param inputs the configuration records; a transform reads only its own record classes
    /// @param outputs receives the result records; shared by all transforms of one run
    /// @returns the transformed program, which may be invalid (its diagnostics then say why), or
    /// nothing when there is nothing to do and the caller keeps using `src`
    virtual std::optional<Program> Apply(const Program* src,
                                         const DataMap& inputs,
                                         DataMap& outputs) const = 0;

    /// A transform whose whole effect on `src` is one `enable` directive ahead of the module
    /// names its extension here. A Manager then adds the directive to the next program its
    /// chain builds, which resolves with the extension enabled meanwhile, rather than copying
    /// and resolving a whole program for the directive alone.
    /// @param src the program the transform would run on
    /// @returns the extension, or nothing when Apply() must run (the default)
    virtual std::optional<builtin::Extension> LeadingEnableOnly(const Program* src) const;

    /// Resolves `b`, a transform's finished output, into its program: the transform's last step.
    /// When a Manager runs the transform on a program its chain made, that program is freed
    /// before the resolve, so a chain never holds its current program and the next one both
    /// resolved. The transform reads nothing of its source after the call.
    /// @param b the destination builder, with the clone done
    /// @returns the program made from `b`
    static Program ResolveOutput(ProgramBuilder&& b);

    /// While alive, lets the next ResolveOutput() on this thread free the program a Manager's
    /// step reads before it resolves. A Manager holds one around each step. Scopes nest: a chain
    /// run inside a step frees its own programs, and its first step may free the enclosing
    /// step's source when it reads that very program, so a step that runs a chain on its source
    /// reads nothing of the source after the chain.
    class ReleasableSource {
      public:
        /// Constructor
        /// @param source the program the step reads when the chain owns it, else nullptr
        /// @param reading the program the step reads
        ReleasableSource(std::optional<Program>* source, const Program* reading);
        /// Destructor: restores the enclosing scope
        ~ReleasableSource();
        ReleasableSource(const ReleasableSource&) = delete;
        ReleasableSource& operator=(const ReleasableSource&) = delete;

        /// @returns true once ResolveOutput() has freed the source
        bool Released() const { return released_; }

      private:
        friend class Transform;
        ReleasableSource* enclosing_;
        std::optional<Program>* source_;
        /// The enclosing scope whose source this one frees, if any
        ReleasableSource* delegate_ = nullptr;
        bool released_ = false;
    };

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

    /// Registers the edits on a new clone context of `src`, then clones and resolves the module.
    /// @copydoc Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const final;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_TRANSFORM_H_
