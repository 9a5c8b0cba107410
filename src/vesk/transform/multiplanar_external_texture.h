#ifndef SRC_VESK_TRANSFORM_MULTIPLANAR_EXTERNAL_TEXTURE_H_
#define SRC_VESK_TRANSFORM_MULTIPLANAR_EXTERNAL_TEXTURE_H_

#include <optional>

#include "vesk/transform/transform.h"
#include "vesk/writer/external_texture_options.h"

namespace vesk::transform {

/// MultiplanarExternalTexture lowers `texture_external` into resources that SPIR-V and HLSL can
/// express: the texture becomes a texture_2d<f32> (plane 0), and gets a second texture_2d<f32>
/// (plane 1) and a uniform buffer of "ExternalTextureParams" at the binding points that the
/// NewBindingPoints record gives. Functions taking an external texture take the three resources
/// instead, and `textureLoad` and `textureSampleBaseClampToEdge` on an external texture call
/// generated functions that read one or both planes, convert YUV to RGB and apply the gamma and
/// gamut conversions.
///
/// The host fills the parameter buffer after the uniform memory layout of WGSL:
/// "ExternalTextureParams" (208 bytes) holds numPlanes (u32, offset 0),
/// doYuvToRgbConversionOnly (u32, 4), yuvToRgbConversionMatrix (mat3x4<f32>, 16),
/// gammaDecodeParams (64) and gammaEncodeParams (96), both "GammaTransferParams" (32 bytes:
/// the f32 G, A, B, C, D, E, F and a u32 padding), gamutConversionMatrix (mat3x3<f32>, 128) and
/// coordTransformationMatrix (mat3x2<f32>, 176).
class MultiplanarExternalTexture final
    : public vesk::utils::Castable<MultiplanarExternalTexture, Transform> {
  public:
    /// The binding points of the second plane and of the parameter buffer of one texture.
    using BindingPoints = writer::ExternalTextureOptions::BindingPoints;
    /// Maps the binding point of an external texture to its new binding points.
    using BindingsMap = writer::ExternalTextureOptions::BindingsMap;

    /// The configuration record of the transform.
    struct NewBindingPoints final : public vesk::utils::Castable<NewBindingPoints, Data> {
        /// Constructor
        /// @param bm the new binding points of each external texture
        explicit NewBindingPoints(BindingsMap bm);
        /// Destructor
        ~NewBindingPoints() override;

        /// The new binding points of each external texture, keyed by its binding point
        BindingsMap bindings_map;
    };

    /// Constructor
    MultiplanarExternalTexture();
    /// Destructor
    ~MultiplanarExternalTexture() override;

    /// @copydoc Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// Has work where an expression of `src` names an external texture type.
    /// @copydoc Transform::HasWork
    Work HasWork(const Program* src, const DataMap& inputs) const override;

    /// Reads no index clamp, entry-point interface or builtin value.
    /// @copydoc Transform::HasWorkReads
    Aspects HasWorkReads() const override;

  private:
    struct State;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_MULTIPLANAR_EXTERNAL_TEXTURE_H_
