// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_READER_SPIRV_USAGE_H_
#define SRC_VESK_READER_SPIRV_USAGE_H_

#include <string>

namespace vesk::utils {
class StringStream;
}  // namespace vesk::utils

namespace vesk::reader::spirv {

/// How a sampler or texture handle is used in a module. The setters only ever set flags; Add()
/// merges the uses of another record.
class Usage {
  public:
    /// Constructor: no use recorded
    Usage();
    /// Copy constructor
    Usage(const Usage& other);
    /// Destructor
    ~Usage();

    /// Copy assignment
    /// @returns this record
    Usage& operator=(const Usage& other);

    /// @returns true when every flag equals that of `other`
    bool operator==(const Usage& other) const;
    /// @returns true when a flag differs from that of `other`
    bool operator!=(const Usage& other) const { return !(*this == other); }

    /// @returns false for a combination of uses that no handle can have: a storage texture
    /// read and written, or used together with sampling or as a sampler, a comparison sampler
    /// that is no sampler, or a texture property without texture use
    bool IsValid() const;

    /// @returns true when the record is valid and says enough to pick a handle type: a sampler,
    /// or a texture that is sampled or used as storage
    bool IsComplete() const;

    /// @returns true for a texture read or written as storage
    bool IsStorageTexture() const { return is_storage_read || is_storage_write; }

    /// Adds the uses of `other`: each flag becomes the OR of both.
    /// @param other the other record
    void Add(const Usage& other);

    /// Records use as a sampler.
    void AddSampler();
    /// Records use as a comparison sampler.
    void AddComparisonSampler();
    /// Records use as a texture of any kind.
    void AddTexture();
    /// Records a storage texture read.
    void AddStorageReadTexture();
    /// Records a storage texture write.
    void AddStorageWriteTexture();
    /// Records use as a sampled texture.
    void AddSampledTexture();
    /// Records use as a multisampled texture.
    void AddMultisampledTexture();
    /// Records use as a depth texture.
    void AddDepthTexture();

    /// @returns the text form, e.g. "Usage(Sampler( )Texture( is_sampled ))"
    std::string to_str() const;

    /// Used as a sampler
    bool is_sampler = false;
    /// Used as a comparison sampler
    bool is_comparison_sampler = false;
    /// Used as a texture of any kind
    bool is_texture = false;
    /// Used as a sampled texture
    bool is_sampled = false;
    /// A multisampled texture
    bool is_multisampled = false;
    /// A depth texture
    bool is_depth = false;
    /// Read as a storage texture
    bool is_storage_read = false;
    /// Written as a storage texture
    bool is_storage_write = false;
};

/// Writes the text form of `usage` to `out`.
/// @param out the stream
/// @param usage the record
/// @returns `out`
utils::StringStream& operator<<(utils::StringStream& out, const Usage& usage);

}  // namespace vesk::reader::spirv

#endif  // SRC_VESK_READER_SPIRV_USAGE_H_
