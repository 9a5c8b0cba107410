// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_WRITER_SANITIZER_CACHE_H_
#define SRC_VESK_WRITER_SANITIZER_CACHE_H_

#include <cstddef>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "vesk/transform/data.h"
#include "vesk/transform/manager.h"
#include "vesk/writer/array_length_from_uniform_options.h"
#include "vesk/writer/binding_remapper_options.h"
#include "vesk/writer/external_texture_options.h"

namespace vesk::writer {

/// The sanitizer chains and configuration records that one thread made, each with the whole
/// options record it was made from. An entry serves a later call only when that call's options
/// equal its own in every field, so whatever option the building of a chain or of its records
/// reads, a call never gets what other options made. Making and freeing a chain's steps costs
/// more than a small program's resolve; the transforms hold no state, so one chain serves every
/// program.
template <typename OPTIONS>
class SanitizerCache {
  public:
    /// A chain, its records and the options they were made from
    struct Entry {
        OPTIONS options;
        std::unique_ptr<transform::Manager> chain;
        transform::DataMap inputs;
    };

    /// @param options the options of the call
    /// @param same returns true when two options records are equal in every field
    /// @param make_chain makes the chain for `options`
    /// @param make_inputs makes the configuration records for `options`
    /// @returns the entry made from options equal to `options`, made now if there is none. The
    /// entry stays valid until `kEntries` other options have been met since.
    template <typename SAME, typename MAKE_CHAIN, typename MAKE_INPUTS>
    const Entry& For(const OPTIONS& options,
                     SAME&& same,
                     MAKE_CHAIN&& make_chain,
                     MAKE_INPUTS&& make_inputs) {
        for (size_t i = entries_.size(); i-- > 0;) {
            if (same(entries_[i]->options, options)) {
                if (i + 1 != entries_.size()) {
                    // The most recently used last.
                    auto entry = std::move(entries_[i]);
                    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
                    entries_.push_back(std::move(entry));
                }
                return *entries_.back();
            }
        }
        if (entries_.size() == kEntries) {
            entries_.erase(entries_.begin());
        }
        entries_.push_back(
            std::unique_ptr<Entry>(new Entry{options, make_chain(options), make_inputs(options)}));
        return *entries_.back();
    }

    /// The most entries kept: a thread that meets more options makes the oldest again
    static constexpr size_t kEntries = 8;

  private:
    std::vector<std::unique_ptr<Entry>> entries_;
};

/// The equality of the option records that both writers' options hold. Each binds every field
/// of its record, so a field added to one fails to compile here until it is compared.
/// @returns true when `a` and `b` are equal in every field
inline bool SameOptions(const ExternalTextureOptions& a, const ExternalTextureOptions& b) {
    const auto& [a_bindings] = a;
    const auto& [b_bindings] = b;
    return a_bindings == b_bindings;
}
/// @copydoc SameOptions(const ExternalTextureOptions&, const ExternalTextureOptions&)
inline bool SameOptions(const BindingRemapperOptions& a, const BindingRemapperOptions& b) {
    const auto& [a_points, a_access, a_collisions] = a;
    const auto& [b_points, b_access, b_collisions] = b;
    return std::tie(a_points, a_access, a_collisions) == std::tie(b_points, b_access, b_collisions);
}
/// @copydoc SameOptions(const ExternalTextureOptions&, const ExternalTextureOptions&)
inline bool SameOptions(const ArrayLengthFromUniformOptions& a,
                        const ArrayLengthFromUniformOptions& b) {
    const auto& [a_binding, a_indices] = a;
    const auto& [b_binding, b_indices] = b;
    return std::tie(a_binding, a_indices) == std::tie(b_binding, b_indices);
}

}  // namespace vesk::writer

#endif  // SRC_VESK_WRITER_SANITIZER_CACHE_H_
