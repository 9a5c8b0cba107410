#ifndef SRC_VESK_TRANSFORM_ROBUSTNESS_H_
#define SRC_VESK_TRANSFORM_ROBUSTNESS_H_

#include <cstdint>
#include <optional>

#include <memory>
#include <vector>

#include "vesk/symbol.h"
#include "vesk/transform/edit_form.h"
#include "vesk/transform/fused.h"
#include "vesk/transform/robust_clamps.h"
#include "vesk/transform/transform.h"

namespace vesk {
class ProgramBuilder;
}  // namespace vesk
namespace vesk::ast {
class Expression;
class Node;
}  // namespace vesk::ast
namespace vesk::sem {
class Builtin;
class Call;
class IndexAccessorExpression;
}  // namespace vesk::sem
namespace vesk::type {
class Type;
}  // namespace vesk::type

namespace vesk::transform {

/// Robustness keeps indices into arrays, vectors and matrices, and the level, coordinates and
/// array layer of textureLoad(), textureStore() and textureDimensions(), inside the object they
/// select. For every kind of access an action decides whether the index is left alone, clamped
/// into range, or whether the access is guarded by a `bool` predicate so that it is skipped
/// when it would be out of range.
class Robustness final : public vesk::utils::Castable<Robustness, Transform> {
  public:
    /// What is done to one kind of access.
    enum class Action : uint32_t {
        /// The access is left unchanged
        kIgnore = 0,
        /// The index is clamped into range
        kClamp = 1,
        /// The access is guarded by a predicate
        kPredicate = 2,
    };

    /// The configuration record of the transform. Without one every action is kClamp.
    struct Config final : public vesk::utils::Castable<Config, Data> {
        /// Constructor: every action kClamp
        Config();
        /// Copy constructor
        Config(const Config&);
        /// Destructor
        ~Config() override;
        /// Copy assignment
        /// @returns this record
        Config& operator=(const Config&);

        /// Index accessors on values (not on memory views)
        Action value_action = Action::kClamp;
        /// Texture builtin calls and the `handle` address space
        Action texture_action = Action::kClamp;
        /// The `function` address space
        Action function_action = Action::kClamp;
        /// The `private` address space
        Action private_action = Action::kClamp;
        /// The `push_constant` address space
        Action push_constant_action = Action::kClamp;
        /// The `storage` address space
        Action storage_action = Action::kClamp;
        /// The `uniform` address space
        Action uniform_action = Action::kClamp;
        /// The `workgroup` address space
        Action workgroup_action = Action::kClamp;
    };

    /// Which arguments of texture calls the edit form clamps (see ClampsByMin()).
    enum class TextureArguments {
        /// Plain arguments: identifiers of the function's own values, their members and literals
        kPlain,
        /// Also values computed from plain arguments by operators, member accesses, bitcasts and
        /// calls of builtins, value constructors and conversions. More programs then share the
        /// span's clone, and the chain's fused paths differ from those of kPlain.
        kComputed,
    };

    /// Constructor: TextureArguments::kPlain
    Robustness();
    /// Constructor
    /// @param texture_arguments which texture arguments the edit form clamps
    explicit Robustness(TextureArguments texture_arguments);
    /// Destructor
    ~Robustness() override;

    /// @copydoc Transform::Apply
    /// @returns nothing when no access needs a clamp or a guard
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// @param src the program
    /// @param inputs the configuration records
    /// @returns true when every edit of the transform on `src` is the clamp of an index into an
    /// array, vector or matrix: no action is kPredicate, no texture call has an argument to
    /// clamp, and no clamp is an error (an array sized by an override-expression)
    static bool ClampsOnlyIndices(const Program* src, const DataMap& inputs);

    /// @param src the program
    /// @param inputs the configuration records
    /// @returns true when ClampsOnlyIndices() holds but for texture calls, whose clamps are all
    /// min() calls, or clamp() calls for signed coordinates and array indices: the level of each
    /// one is clamped into a `let` declared right before a statement of a block (not a loop
    /// header or an else-if condition), and the texture and the arguments clamped are
    /// identifiers of the function's own values (or of the texture), their members and literals;
    /// with TextureArguments::kComputed, the coordinates and the array index may also be values
    /// computed from those
    /// @param texture_arguments which texture arguments the edit form clamps
    static bool ClampsByMin(const Program* src,
                            const DataMap& inputs,
                            TextureArguments texture_arguments = TextureArguments::kPlain);

    /// @param src the program
    /// @param inputs the configuration records
    /// @returns true when ClampsByMin() holds for TextureArguments::kComputed and RobustIndices
    /// clamps some signed texture coordinates or array index of `src` with a clamp() call
    static bool WritesClampCalls(const Program* src, const DataMap& inputs);

    /// Gives RobustIndices where ClampsByMin() holds for the texture arguments it was made with.
    /// @copydoc Transform::EditForms
    bool EditForms(const Program* src,
                   const DataMap& inputs,
                   std::vector<const EditTransform*>& forms) const override;

    /// @param src the program
    /// @param inputs the configuration records
    /// @returns true when an accessor that RobustIndices' Edit() clamps on `src` is a memory
    /// view of a storage or uniform buffer (a step that rewrites buffer accesses, sharing the
    /// context, would replace it)
    static bool ClampsBufferViews(const Program* src, const DataMap& inputs);

  private:
    friend EditForm<Robustness, FormPlace::kAnywhere, TextureArguments>;
    struct State;

    /// What one walk over a program finds of the edits of the transform.
    struct Analysis {
        /// An edit that RobustIndices registers: the clamp of an index accessor, or those of the
        /// arguments of a texture call
        struct Site {
            /// The index accessor or the call
            const ast::Node* node = nullptr;
            /// The accessor, for the clamp of an index
            const sem::IndexAccessorExpression* access = nullptr;
            /// The call, for the clamps of a texture call
            const sem::Call* call = nullptr;
            /// The texture builtin that `call` calls
            const sem::Builtin* builtin = nullptr;
        };
        /// ClampsOnlyIndices()
        bool only_indices = true;
        /// ClampsByMin()
        bool by_min = true;
        /// ClampsByMin() for TextureArguments::kComputed
        bool by_min_computed = true;
        /// ClampsBufferViews()
        bool buffer_views = false;
        /// Some texture call has signed coordinates or a signed array index to clamp
        bool clamp_calls = false;
        /// The edits, in the order in which the transform makes them; complete where `by_min`
        /// holds
        std::vector<Site> sites;
    };

    /// @returns the analysis of `src` under the configuration of `inputs`. The thread keeps the
    /// last one made, which stands until the next call with another program or configuration.
    static const Analysis& AnalysisOf(const Program* src, const DataMap& inputs);

    const TextureArguments texture_arguments_;
    std::unique_ptr<const EditTransform> indices_;
};

/// RobustIndices is Robustness as an edit transform, for a chain that fuses it with the steps
/// after it (see Fused), on a program of which Robustness::ClampsByMin() holds (for its texture
/// arguments, the settings it is made with: TextureArguments::kPlain by default); on any other
/// program it declines, and Robustness must run instead. It makes the same program as
/// Robustness.
///
/// Its edits are replacements of the clamped index accessors, built when the clone reaches
/// them: `object[min(index, max)]`, the object and the index cloned through the context (so the
/// edits of other steps inside them apply, and a runtime-sized array's object, cloned twice,
/// gets them twice), and the nodes made in the order in which a clone of Robustness's output
/// makes them. The texture calls get the same kind of replacements of their clamped arguments
/// (`min(coords, textureDimensions(texture) - 1)`, the level read from a `let level_idx`
/// inserted before the statement), the `level_idx` names made as it registers its edits, in
/// the order in which Robustness makes them; signed coordinates and array indices are clamped by
/// clamp() calls (`clamp(coords, vecW(0), vecW<i32>(textureDimensions(texture) - vecW(1)))`),
/// which BuiltinPolyfill::AsCloned, sharing the context, may turn into calls of its helper (see
/// RobustClamps). It clones nothing itself. Another step must not replace a clamped accessor or
/// texture argument itself.
/// - Edit() returns false when no index needs a clamp, or when Robustness::ClampsOnlyIndices()
///   does not hold.
/// - Changes(): the index clamps, the buffer-view clamps where Robustness::ClampsBufferViews()
///   holds, and the builtin calls where it writes clamp() calls (see
///   Robustness::WritesClampCalls()), which BuiltinPolyfill rewrites.
/// - FusesAfter(): first, or after the expansion of compound assignments whose targets are plain
///   (see ExpandPlainAssignments): a plain target holds no index accessor and no call, and the
///   expansion clones the target and the value through the context, so that the clamps inside
///   the value apply once, as they do on the expanded program, and the statement stays in its
///   block, where the `let` of a texture level goes before it.
using RobustIndices = EditForm<Robustness, FormPlace::kAnywhere, Robustness::TextureArguments>;

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_ROBUSTNESS_H_
