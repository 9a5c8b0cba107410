#ifndef SRC_VESK_TRANSFORM_BUILTIN_POLYFILL_H_
#define SRC_VESK_TRANSFORM_BUILTIN_POLYFILL_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "vesk/transform/edit_form.h"
#include "vesk/transform/transform.h"

namespace vesk::transform {

/// BuiltinPolyfill replaces the builtin calls, value conversions and binary operators that a back
/// end cannot express faithfully by calls of generated WGSL helper functions, or by rewritten
/// expressions. A BuiltinPolyfill::Config in the inputs chooses what is replaced; without one the
/// transform does nothing. Only override- and runtime-stage expressions are rewritten: constant
/// expressions are left to constant evaluation.
class BuiltinPolyfill final : public vesk::utils::Castable<BuiltinPolyfill, Transform> {
  public:
    /// BuiltinPolyfill as an edit transform, for a chain that fuses it with the steps around it
    /// (see FusedSpan), on a program of which RewritesAsCloned() holds; on any other program it
    /// declines, and BuiltinPolyfill must run instead. It makes the program that BuiltinPolyfill
    /// makes.
    ///
    /// Its edits are the replacements of the calls, operators and type expressions that
    /// BuiltinPolyfill rewrites, built when the clone reaches them with their operands cloned
    /// through the context (so the edits of other steps inside them apply), and the insertions of
    /// its helpers where BuiltinPolyfill puts them: in front of the module's declarations, and an
    /// operator's helper right before the function whose clone makes it. The helpers are made,
    /// and named, as it registers its edits, in the order in which BuiltinPolyfill makes and names
    /// them. It clones nothing itself.
    /// - Edit() returns false when there is nothing to rewrite, or when RewritesAsCloned() does
    ///   not hold.
    /// - Changes(): the builtin calls and operators it rewrites, and adds their helpers: a
    ///   function of values (no pointer), without loops, that calls builtins or other helpers
    ///   only.
    /// - FusesAfter(): after the clamps of indices and buffer views: a clamp replaces an index
    ///   accessor, which BuiltinPolyfill never replaces, and writes min(), a conversion of an
    ///   integer to u32, a subtraction and arrayLength(), none of which BuiltinPolyfill rewrites;
    ///   its replacements clone their operands through the context, clamps included. The clamp()
    ///   calls of signed texture arguments (the builtin calls the clamps change, where
    ///   Robustness::WritesClampCalls() holds) are handed over to it (see RobustClamps), and it
    ///   meets what Robustness clones as it walks the source first, as BuiltinPolyfill does in
    ///   the program Robustness makes.
    using AsCloned = EditForm<BuiltinPolyfill>;

    /// Whether the transform shares a clone with the steps around it (see EditForms()).
    enum class Fusing {
        /// It always runs itself
        kAlone,
        /// It gives AsCloned where RewritesAsCloned() holds. The nodes of the helpers and of
        /// the rewritten calls are then made in another order than a clone of BuiltinPolyfill's
        /// program would make them (the text and the names are the same), so this is for a chain
        /// whose later steps and writer make the same output whatever that order. Both writers'
        /// chains are such: no step's output depends on the order in which the nodes it reads
        /// were made, and the HLSL and SPIR-V writers follow the tree and its names.
        kAsCloned,
    };

    /// Constructor: Fusing::kAlone
    BuiltinPolyfill();
    /// Constructor
    /// @param fusing whether the transform shares a clone with the steps around it
    explicit BuiltinPolyfill(Fusing fusing);
    /// Destructor
    ~BuiltinPolyfill() override;

    /// How far a builtin is polyfilled.
    enum class Level : int32_t {
        /// Not polyfilled
        kNone,
        /// The builtin stays; its offset and count arguments are clamped
        kClampArguments,
        /// The builtin stays; inputs outside its domain give 0
        kRangeCheck,
        /// The builtin is replaced by a complete helper body
        kFull,
    };

    /// The switches of the polyfills.
    struct Builtins {
        /// acosh
        Level acosh = Level::kNone;
        /// asinh
        bool asinh = false;
        /// atanh
        Level atanh = Level::kNone;
        /// bgra8unorm storage textures become rgba8unorm; textureStore on them swizzles the value
        bool bgra8unorm = false;
        /// the right operand of << and >> is masked to the bit width of the left operand
        bool shift_amount_modulo = false;
        /// clamp on integer scalars and vectors
        bool integer_clamp = false;
        /// countLeadingZeros
        bool count_leading_zeros = false;
        /// countTrailingZeros
        bool count_trailing_zeros = false;
        /// conversions from f32 scalars and vectors to i32 or u32
        bool float_to_int = false;
        /// extractBits
        Level extract_bits = Level::kNone;
        /// firstLeadingBit
        bool first_leading_bit = false;
        /// firstTrailingBit
        bool first_trailing_bit = false;
        /// insertBits
        Level insert_bits = Level::kNone;
        /// / and % on integer scalars and vectors
        bool integer_div_mod = false;
        /// % on floating-point scalars and vectors
        bool float_mod = false;
        /// reflect when it yields vec2<f32>
        bool reflect_vec2_f32 = false;
        /// saturate
        bool saturate = false;
        /// sign on signed integer scalars and vectors
        bool integer_sign = false;
        /// textureSampleBaseClampToEdge on texture_2d<f32>
        bool texture_sample_base_clamp_to_edge = false;
        /// quantizeToF16 on vectors
        bool quantize_vector_to_f16 = false;
        /// workgroupUniformLoad
        bool workgroup_uniform_load = false;
    };

    /// The configuration of the transform, read from the inputs.
    class Config final : public vesk::utils::Castable<Config, Data> {
      public:
        /// Constructor
        /// @param b the switches
        explicit Config(const Builtins& b);
        /// Copy constructor
        Config(const Config&);
        /// Destructor
        ~Config() override;

        /// The switches
        const Builtins builtins;
    };

    /// @copydoc Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// Has work where the scan that Apply() starts with finds a call or an operator to rewrite.
    /// @copydoc Transform::HasWork
    Work HasWork(const Program* src, const DataMap& inputs) const override;

    /// Reads the calls and operators it rewrites, and no index clamp, entry-point interface or
    /// builtin value.
    /// @copydoc Transform::HasWorkReads
    Aspects HasWorkReads() const override;

    /// Gives AsCloned where the transform is made with Fusing::kAsCloned and RewritesAsCloned()
    /// holds.
    /// @copydoc Transform::EditForms
    bool EditForms(const Program* src,
                   const DataMap& inputs,
                   std::vector<const EditTransform*>& forms) const override;

    /// @param src the program
    /// @param inputs the configuration records
    /// @returns true when BuiltinPolyfill has work on `src`, the clone of no function that
    /// follows an entry point makes an operator's helper (an integer division or modulo, a float
    /// modulo; a step that rewrites entry points puts what follows one before the next
    /// declaration, which BuiltinPolyfill's helper would be), and no helper takes a pointer
    /// parameter (that of workgroupUniformLoad(), which comes with an `enable` directive and is
    /// for DirectVariableAccess to rewrite). Where one function's clone makes several operator
    /// helpers, AsCloned's Edit() works out the order in which BuiltinPolyfill makes and names
    /// them with a clone of the functions that make them. Also true where BuiltinPolyfill has no
    /// work on `src` but Robustness's edit form writes clamp() calls
    /// (Robustness::WritesClampCalls()), which AsCloned's Edit() rewrites when it shares the
    /// context after that form (see RobustClamps).
    static bool RewritesAsCloned(const Program* src, const DataMap& inputs);

    /// The working state of one run; defined in builtin_polyfill_state.h
    struct State;

  private:
    std::unique_ptr<const EditTransform> as_cloned_;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_BUILTIN_POLYFILL_H_
