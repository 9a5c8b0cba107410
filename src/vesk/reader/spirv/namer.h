// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_READER_SPIRV_NAMER_H_
#define SRC_VESK_READER_SPIRV_NAMER_H_

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vesk/reader/spirv/failure_stream.h"
#include "vesk/utils/hashmap.h"

namespace vesk::reader::spirv {

/// Gives every SPIR-V id that becomes a named thing of the output one identifier, unique in the
/// module. Names bound to ids never equal a WGSL keyword, reserved word, builtin type or builtin
/// function name; structure member names are unique within their structure and are never a WGSL
/// keyword or reserved word.
class Namer {
  public:
    /// Constructor: registers the reserved names
    /// @param fail_stream the parser's failure stream; the namer keeps a copy
    explicit Namer(const FailureStream& fail_stream);
    /// Destructor
    ~Namer();

    /// @param suggestion a suggested name
    /// @returns the suggestion with every character that may not appear in an identifier replaced
    /// by '_', prefixed with "x" when it does not start with an ASCII letter; "empty" for ""
    static std::string MakeValidIdentifier(std::string_view suggestion);

    /// @param name a name
    /// @returns true when the name is taken: registered, or a WGSL keyword or reserved word
    bool IsRegistered(const std::string& name) const;

    /// Registers a name without binding it to an id.
    /// @param name the name
    /// @returns false, after recording a failure, when the name is already taken
    bool Register(const std::string& name);

    /// Registers `name` and binds it to `id`.
    /// @param id the id
    /// @param name the name
    /// @returns false, after recording a failure, when the id has a name or the name is taken
    bool BindIdName(uint32_t id, const std::string& name);

    /// @param base the base name
    /// @returns the first untaken name of base, base_1, base_2, ...; nothing is registered
    std::string DeriveUnusedName(const std::string& base);

    /// @param base the base name
    /// @returns a fresh name derived from `base`, registered without id
    std::string MakeDerivedName(const std::string& base);

    /// Binds a name derived from `suggestion` to `id` when the id has no name yet.
    /// @param id the id
    /// @param suggestion the suggested name
    /// @returns false when the id already had a name or the binding failed
    bool SuggestName(uint32_t id, std::string_view suggestion);

    /// @param id the id
    /// @returns the name of the id, made up ("x_" + id) on first request. The reference stays
    /// valid as long as the namer.
    const std::string& Name(uint32_t id);

    /// Sets the name of a structure member that has none yet.
    /// @param struct_id the structure id
    /// @param member_index the member index
    /// @param suggestion the suggested name
    /// @returns false when the member already had a name
    bool SuggestMemberName(uint32_t struct_id, uint32_t member_index, std::string_view suggestion);

    /// Completes the member names of a structure: given names are made unique first, then members
    /// without a name get "field" + index, made unique too.
    /// @param struct_id the structure id
    /// @param num_members the member count
    void FinishStructMemberNames(uint32_t struct_id, uint32_t num_members);

    /// @param struct_id the structure id
    /// @param member_index the member index
    /// @returns the member's name, or "" when it has none
    std::string GetMemberName(uint32_t struct_id, uint32_t member_index) const;

  private:
    /// Clears the success flag.
    /// @returns the failure stream, to append the message to
    FailureStream& Fail() { return fail_stream_.Fail(); }

    /// @param name a name
    /// @returns true when `name` is a WGSL keyword or reserved word
    bool IsWgslWord(const std::string& name) const;

    /// Sets `name` to the first untaken name of base, base_1, base_2, ...
    /// @returns false when the counter of `base` ran out; `name` is then a placeholder that may
    /// be taken
    bool DeriveUnused(const std::string& base, std::string& name);

    /// Binds `id`, which has no name yet, to the first unused name derived from `base`, a valid
    /// identifier.
    /// @returns the name bound, or null when none could be
    const std::string* BindDerivedName(uint32_t id, std::string base);

    /// @returns the name bound to `id`, or null
    const std::string* NameOf(uint32_t id) const;
    /// Records `name` as the name bound to `id`.
    void SetNameOf(uint32_t id, const std::string* name);

    /// @returns `name`, kept in the namer's storage
    const std::string& Store(std::string name);

    /// Binds `name`, which is not taken, to `id`, which has no name.
    /// @returns the name bound
    const std::string& Bind(uint32_t id, std::string name);

    FailureStream fail_stream_;
    // Every name the namer took: the names bound to ids and those registered without one. A deque
    // keeps its elements in place, so Name() can hand out references and the maps below can
    // refer to the names.
    std::deque<std::string> names_;
    // The name bound to each id: ids are dense in a module, so those below kDenseIdLimit index a
    // table, and larger ones (from a module that declares a huge id bound) a hash map.
    static constexpr uint32_t kDenseIdLimit = 1u << 20;
    std::vector<const std::string*> dense_names_;
    utils::Hashmap<uint32_t, const std::string*, 4> sparse_names_;
    // The id each taken name is bound to; 0 for a name registered without one.
    utils::Hashmap<std::string_view, uint32_t, 16> name_to_id_;
    std::unordered_map<uint32_t, std::vector<std::string>> struct_member_names_;
    utils::Hashmap<std::string, uint32_t, 8> next_unused_derived_name_;
};

}  // namespace vesk::reader::spirv

#endif  // SRC_VESK_READER_SPIRV_NAMER_H_
