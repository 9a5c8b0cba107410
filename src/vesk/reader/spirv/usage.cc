// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/usage.h"

#include "vesk/utils/string_stream.h"

namespace vesk::reader::spirv {

// Collects evidence about one handle as eight independent flags, then judges whether that evidence
// is consistent and sufficient. The specific setters call the more general ones, so one call also
// sets the flags its use implies. Nothing is checked while flags are gathered: contradictions stay
// in the record until IsValid() is asked, and IsComplete() builds on that answer. Copies are plain
// member copies, since the flags are the only state.
Usage::Usage() = default;
Usage::Usage(const Usage& other) = default;
Usage::~Usage() = default;
Usage& Usage::operator=(const Usage& other) = default;

// A new flag must be added here and in Add(), or records differing only in it would compare equal
// and merging would lose it.
bool Usage::operator==(const Usage& other) const {
    return is_sampler == other.is_sampler && is_comparison_sampler == other.is_comparison_sampler &&
           is_texture == other.is_texture && is_sampled == other.is_sampled &&
           is_multisampled == other.is_multisampled && is_depth == other.is_depth &&
           is_storage_read == other.is_storage_read && is_storage_write == other.is_storage_write;
}

// An empty record passes, since each test needs at least one flag set.
bool Usage::IsValid() const {
    // A comparison sampler is a sampler.
    if (is_comparison_sampler && !is_sampler) {
        return false;
    }
    // Every texture property implies texture use.
    if ((is_sampled || is_multisampled || is_depth || IsStorageTexture()) && !is_texture) {
        return false;
    }
    // Multisampled and depth textures are sampled textures.
    if ((is_multisampled || is_depth) && !is_sampled) {
        return false;
    }
    // A storage texture is neither sampled nor a sampler, and has one direction only.
    if (IsStorageTexture() && (is_sampled || is_sampler)) {
        return false;
    }
    if (is_storage_read && is_storage_write) {
        return false;
    }
    return true;
}

bool Usage::IsComplete() const {
    if (!IsValid()) {
        return false;
    }
    // A bare AddTexture() record is valid but stops here: nothing yet tells sampled from storage.
    return is_sampler || (is_texture && (is_sampled || IsStorageTexture()));
}

// Merging two valid records can give an invalid one: a storage read merged with a storage write
// sets both directions, which IsValid() rejects.
void Usage::Add(const Usage& other) {
    is_sampler = is_sampler || other.is_sampler;
    is_comparison_sampler = is_comparison_sampler || other.is_comparison_sampler;
    is_texture = is_texture || other.is_texture;
    is_sampled = is_sampled || other.is_sampled;
    is_multisampled = is_multisampled || other.is_multisampled;
    is_depth = is_depth || other.is_depth;
    is_storage_read = is_storage_read || other.is_storage_read;
    is_storage_write = is_storage_write || other.is_storage_write;
}

void Usage::AddSampler() {
    is_sampler = true;
}

void Usage::AddComparisonSampler() {
    AddSampler();
    is_comparison_sampler = true;
}

void Usage::AddTexture() {
    is_texture = true;
}

void Usage::AddStorageReadTexture() {
    AddTexture();
    is_storage_read = true;
}

void Usage::AddStorageWriteTexture() {
    AddTexture();
    is_storage_write = true;
}

void Usage::AddSampledTexture() {
    AddTexture();
    is_sampled = true;
}

void Usage::AddMultisampledTexture() {
    AddSampledTexture();
    is_multisampled = true;
}

// Sets texture, sampled and depth together, because IsValid() rejects depth without the other two.
void Usage::AddDepthTexture() {
    AddSampledTexture();
    is_depth = true;
}

std::string Usage::to_str() const {
    utils::StringStream out;
    out << *this;
    return out.str();
}

// Details print only inside their group, so a depth flag without is_texture shows as "Usage()".
// After AddDepthTexture() the text is "Usage(Texture( is_sampled depth ))".
utils::StringStream& operator<<(utils::StringStream& out, const Usage& usage) {
    out << "Usage(";
    if (usage.is_sampler) {
        out << "Sampler(";
        if (usage.is_comparison_sampler) {
            out << " comparison";
        }
        out << " )";
    }
    if (usage.is_texture) {
        out << "Texture(";
        if (usage.is_sampled) {
            out << " is_sampled";
        }
        if (usage.is_multisampled) {
            out << " ms";
        }
        if (usage.is_depth) {
            out << " depth";
        }
        if (usage.is_storage_read) {
            out << " read";
        }
        if (usage.is_storage_write) {
            out << " write";
        }
        out << " )";
    }
    out << ")";
    return out;
}

}  // namespace vesk::reader::spirv
