#ifndef SRC_VESK_TRANSFORM_BUILTIN_POLYFILL_H_
#define SRC_VESK_TRANSFORM_BUILTIN_POLYFILL_H_

#include <cstdint>
#include <optional>

#include "vesk/transform/transform.h"

namespace vesk::transform {

/// BuiltinPolyfill replaces the builtin calls, value conversions and binary operators that a back
/// end cannot express faithfully by calls of generated WGSL helper functions, or by rewritten
/// expressions. A BuiltinPolyfill::Config in the inputs chooses what is replaced; without one the
/// transform does nothing. Only override- and runtime-stage expressions are rewritten: constant
/// expressions are left to constant evaluation.
class BuiltinPolyfill final : public vesk::utils::Castable<BuiltinPolyfill, Transform> {
  public:
    /// Constructor
    BuiltinPolyfill();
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

    /// Reads no index clamp, entry-point interface or builtin value.
    /// @copydoc Transform::HasWorkReads
    Aspects HasWorkReads() const override;

    /// The working state of one run; defined in builtin_polyfill_state.h
    struct State;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_BUILTIN_POLYFILL_H_
