#ifndef SRC_VESK_TRANSFORM_CANONICALIZE_ENTRY_POINT_IO_H_
#define SRC_VESK_TRANSFORM_CANONICALIZE_ENTRY_POINT_IO_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "vesk/transform/transform.h"

namespace vesk::transform {

/// CanonicalizeEntryPointIO gives every entry point the one interface form that a back end can
/// express. An entry point that needs it is split into an inner function, which takes the entry
/// point's place and keeps its parameters, return type and body without any attributes, and a
/// wrapper that carries the entry point's attributes, gathers the interface values in the
/// configured form, calls the inner function and hands the results back. The interface
/// attributes of every structure member of the module are removed; generated values carry them
/// instead.
///
/// It adds, removes and retypes no variable of another address space than `__in` and `__out`,
/// and its edits clone each use of any other module-scope variable exactly once, through the
/// clone context (when it shares the context, the inner function's body is cloned as the module
/// clone reaches the entry point, after later transforms registered their edits).
class CanonicalizeEntryPointIO final
    : public vesk::utils::Castable<CanonicalizeEntryPointIO, EditTransform> {
  public:
    /// The interface form to produce.
    enum class ShaderStyle : int32_t {
        /// Inputs and outputs become module-scope variables in the `__in` and `__out` address
        /// spaces.
        kGlobals = 0,
        /// As kGlobals, with builtins under their GLSL names, the wrapper named "main" and the
        /// clip-space depth of the vertex position converted.
        kGlslGlobals = 1,
        /// Builtin inputs become wrapper parameters, other inputs members of one input
        /// structure; outputs become members of one returned structure.
        kStructWithBuiltinParams = 2,
        /// All inputs become members of one input structure; outputs become members of one
        /// returned structure.
        kStructs = 3,
    };

    /// The configuration of the transform.
    class Config final : public vesk::utils::Castable<Config, Data> {
      public:
        /// Constructor
        /// @param style the interface form to produce
        /// @param sample_mask the fixed sample mask of fragment entry points; 0xFFFFFFFF for none
        /// @param emit_point_size true to give every vertex entry point a point-size output
        explicit Config(ShaderStyle style,
                        uint32_t sample_mask = 0xFFFFFFFF,
                        bool emit_point_size = false);
        /// Copy constructor
        Config(const Config&);
        /// Destructor
        ~Config() override;

        /// The interface form to produce
        const ShaderStyle style;
        /// The fixed sample mask of fragment entry points; 0xFFFFFFFF means that none applies
        const uint32_t sample_mask;
        /// True to give every vertex entry point an additional point-size output of 1.0
        const bool emit_point_size;
    };

    /// When the transform makes the nodes of what it adds.
    enum class Build {
        /// As it registers its edits; when it shares the context, each inner function as the
        /// module clone reaches its entry point
        kUpFront,
        /// Each node as the clone reaches its place, in the order in which a clone of the program
        /// it makes alone makes the nodes, with the names that program has, made in the same
        /// order: sharing the context, later transforms that clone the inner functions or read
        /// the node order meet the nodes they meet in a clone of that program. The inner function
        /// is the clone of the entry point itself (with another name and no attributes), so a
        /// later transform that replaces the functions it clones gets the inner function too.
        /// Only for the programs of which BuildsAsCloned() holds; on others, kUpFront.
        kAsCloned,
    };

    /// Constructor: Build::kUpFront
    CanonicalizeEntryPointIO();
    /// Constructor
    /// @param build when the transform makes its nodes
    explicit CanonicalizeEntryPointIO(Build build);
    /// Destructor
    ~CanonicalizeEntryPointIO() override;

    /// @param src the program
    /// @param inputs the configuration records
    /// @returns true when Build::kAsCloned applies to every entry point of `src`: the structure
    /// style (ShaderStyle::kStructs) without a fixed sample mask or point size, and every
    /// interface value a scalar or a vector, or a structure of them
    static bool BuildsAsCloned(const Program* src, const DataMap& inputs);

    /// @copydoc EditTransform::Edit
    /// Returns false when no structure member carries an interface attribute and no entry point
    /// needs a wrapper (it takes no parameters, returns nothing and gets no generated output);
    /// without a Config the only edit is the missing-data error, and it returns true.
    bool Edit(CloneContext& ctx,
              const DataMap& inputs,
              DataMap& outputs,
              Sharing sharing) const override;

    /// Changes the entry points' interface, and the builtin values they use where the Config
    /// asks for a fixed sample mask or a point size.
    /// @copydoc Transform::Changes
    Aspects Changes(const Program* src, const DataMap& inputs) const override;

    /// Fuses after the clamps of indices and buffer views: it neither adds, removes, retypes
    /// nor replaces an index accessor (an entry point's parameters keep their types as those of
    /// its inner function), makes no name from one, and clones the inner functions' parameters
    /// and bodies through the context, so that clamps registered before apply inside. Fuses
    /// after BuiltinPolyfill's rewrites too, which are calls inside function bodies (cloned
    /// through the context as well) and helpers in front of the module, behind the global
    /// variables this adds to the module itself; the interface values are no storage textures.
    /// Fuses after the expansion of plain compound assignments, statements of function bodies
    /// whose parts are cloned through the context, which assign to no parameter.
    /// @copydoc EditTransform::FusesAfter
    bool FusesAfter(Aspects earlier, const Program* src, const DataMap& inputs) const override;

    /// Gives the transform in Build::kAsCloned where BuildsAsCloned() holds, else the transform
    /// itself.
    /// @copydoc Transform::EditForms
    bool EditForms(const Program* src,
                   const DataMap& inputs,
                   std::vector<const EditTransform*>& forms) const override;

  private:
    struct State;

    const Build build_ = Build::kUpFront;
    /// The transform in Build::kAsCloned, for one in Build::kUpFront
    std::unique_ptr<const CanonicalizeEntryPointIO> as_cloned_;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_CANONICALIZE_ENTRY_POINT_IO_H_
