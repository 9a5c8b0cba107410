/*
 * Copies a program's syntax tree into a builder while applying edits that were registered
 * beforehand or during the copy. Nodes pass through CloneChecked, which uses a replacement, a type
 * handler or the node's own Clone, and that Clone calls back into the context for its children.
 * Lists go through CloneList, which also runs the insertions and removals recorded under the
 * list's address. Builders and handlers may register more edits while a copy is running, so the
 * code copies callables before calling them and looks records up again afterwards. Type mismatches
 * and misuse are reported to the destination's diagnostics.
 */
#include "vesk/clone_context.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/node.h"
#include "vesk/ast/type.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/utils/hash.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::Cloneable);

namespace vesk {

Cloneable::~Cloneable() = default;

namespace {

/// @returns the program id of a cloneable object; every cloneable is a syntax-tree node
ProgramID ProgramIDFor(const Cloneable* object) {
    if (auto* node = As<ast::Node>(object)) {
        return node->program_id;
    }
    return ProgramID();
}

}  // namespace

// A null `from` is accepted and leaves the source id at its default. Without premapping, the
// symbol map starts empty and CloneSymbol fills it on demand.
CloneContext::CloneContext(ProgramBuilder* to, const Program* from, bool premap_symbols)
    : dst(to), src(from), src_id_(from ? from->ID() : ProgramID()) {
    if (premap_symbols && src) {
        // An empty destination registers the source's symbols on first use: a transform that
        // finds nothing to do drops its builder without copying them.
        if (dst->Symbols().DeferRegisterAllLike(src->Symbols())) {
            symbols_deferred_ = true;
        } else {
            // The map is indexed by symbol value. With 10 source symbols it gets 11 slots, for the
            // indices 0 to 10.
            symbol_map_.resize(src->Symbols().Count() + 1);
            dst->Symbols().RegisterAllLike(src->Symbols(), symbol_map_);
        }
    }
}

// Without a source, symbols come back unchanged, the source id checks in the clone functions are
// skipped, and the whole-module Clone reports an error.
CloneContext::CloneContext(ProgramBuilder* to) : dst(to), src(nullptr), src_id_() {}

CloneContext::~CloneContext() = default;

void CloneContext::Clone() {
    if (!src) {
        VESK_INTERNAL_ERROR(Clone, Diagnostics())
            << "CloneContext::Clone() called on a context without a source program";
        return;
    }
    ast::Module& dst_module = dst->AST();
    const ast::Module& src_module = src->AST();
    dst_module.Copy(*this, &src_module);
}

// Tells whether the copy would match the source: no edits are registered, and the destination has
// no declarations, diagnostics or additional symbols of its own. Any doubt gives false.
bool CloneContext::IsPlainCopy() const {
    if (!src || !node_replacements_.IsEmpty() || !type_handlers_.IsEmpty() ||
        !list_edits_.IsEmpty()) {
        return false;
    }
    if (!dst->AST().GlobalDeclarations().IsEmpty() || dst->Diagnostics().Count() != 0) {
        return false;
    }
    if (symbols_deferred_ && dst->Symbols().OnlyDeferred()) {
        return true;
    }
    // Reached when the symbols were not deferred or the destination is no longer purely deferred.
    // Equal counts are then taken to mean that no symbol was added.
    return dst->Symbols().Count() == src->Symbols().Count();
}

// Maps a source symbol to one destination symbol and remembers the pair, so that repeated uses of
// a name stay the same symbol.
Symbol CloneContext::CloneSymbol(Symbol s) {
    // The invalid symbol names nothing, so there is no name to carry over.
    if (!src || !s.IsValid()) {
        return s;
    }
    if (symbols_deferred_) {
        // The deferred map has to be fetched before the lookup below. Otherwise the still empty
        // map would miss and a second symbol would be created for a name already registered.
        symbol_map_ = dst->Symbols().TakeDeferredMap();
        symbols_deferred_ = false;
    }
    const size_t index = s.Value();
    if (index < symbol_map_.size() && symbol_map_[index].IsValid()) {
        return symbol_map_[index];
    }
    Symbol out = dst->Symbols().NewLike(s);
    if (index >= symbol_map_.size()) {
        const size_t source_count = src->Symbols().Count() + 1;
        // Grows to the full source size at once rather than symbol by symbol. With 10 source
        // symbols, index 4 resizes to 11 slots, while index 15 lies beyond them and resizes to 16.
        symbol_map_.resize(index < source_count ? source_count : index + 1);
    }
    symbol_map_[index] = out;
    return out;
}

ast::Type CloneContext::Clone(const ast::Type& ty) {
    return ast::Type{Clone(ty.expr)};
}

diag::List& CloneContext::Diagnostics() const {
    return dst->Diagnostics();
}

// A handler also covers types derived from its own, so the test is a type relation and not
// equality.
bool CloneContext::NoHandlerFor(const Cloneable* object) const {
    const utils::TypeInfo& type = object->TypeInfo();
    for (const TypeHandler& entry : type_handlers_) {
        if (type.Is(entry.type)) {
            return false;
        }
    }
    return true;
}

// A replacement for this very node wins over a handler for its type, and the node's own Clone is
// the last resort.
const Cloneable* CloneContext::CloneNode(const Cloneable* object) {
    // MayBeReplaced only rules nodes out; the lookup in the map gives the real answer.
    if (auto* replacement = MayBeReplaced(object) ? node_replacements_.Find(object) : nullptr) {
        const Replacement value = *replacement;
        // The lowest bit tells the two kinds of replacement apart. Set, it marks an index into
        // `builders_` held in the remaining bits: 7 means builder 3. Clear, the whole value is a
        // node address.
        if (value & 1u) {
            // The builder may register further replacements; the deque keeps it in place.
            return builders_[value >> 1]();
        }
        return reinterpret_cast<const Cloneable*>(value);
    }
    const utils::TypeInfo& type = object->TypeInfo();
    for (const TypeHandler& entry : type_handlers_) {
        if (type.Is(entry.type)) {
            // Copied: the handler may register further handlers, which can move the entry.
            auto handler = entry.handler;
            // A handler returns null to decline, and the node then clones itself.
            if (const Cloneable* out = handler(object)) {
                return out;
            }
            // No later handler needs trying, because AddTypeHandler refuses a type that is a base
            // or a descendant of one already handled.
            break;
        }
    }
    return object->Clone(*this);
}

// Null input gives null, and so does a null replacement. A clone of the wrong type is reported and
// also becomes null, so callers must be ready for null even when `object` was set.
const Cloneable* CloneContext::CloneChecked(const Cloneable* object,
                                            const utils::TypeInfo& expected) {
    if (!object) {
        return nullptr;
    }
    if (src) {
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(Clone, src, object);
    }
    // Most nodes have neither a replacement nor a handler and clone themselves.
    const Cloneable* out = ClonesItself(object) ? object->Clone(*this) : CloneNode(object);
    if (!out) {
        return nullptr;
    }
    if (!out->TypeInfo().Is(&expected)) {
        CheckedCastFailure(out, expected);
        out = nullptr;
    }
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(Clone, dst, out);
    return out;
}

// Skips the replacement and handler lookup for `a` itself, so a handler can copy the node it was
// given without being called for it again. Its children are still cloned through the context.
const Cloneable* CloneContext::CloneDirectChecked(const Cloneable* a,
                                                  const utils::TypeInfo& expected) {
    if (!a) {
        return nullptr;
    }
    if (src) {
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(Clone, src, a);
    }
    return CheckedCast(a->Clone(*this), expected);
}

void CloneContext::CheckedCastFailure(const Cloneable* got, const utils::TypeInfo& expected) {
    VESK_INTERNAL_ERROR(Clone, Diagnostics()) << "Cloned object was not of the expected type\n"
                                              << "got:      " << got->TypeInfo().name << "\n"
                                              << "expected: " << expected.name;
}

// Null passes through without an error, since a builder may return it; only a node of the wrong
// type is reported.
const Cloneable* CloneContext::CheckedCast(const Cloneable* node, const utils::TypeInfo& expected) {
    if (!node) {
        return nullptr;
    }
    if (!node->TypeInfo().Is(&expected)) {
        CheckedCastFailure(node, expected);
        return nullptr;
    }
    return node;
}

void CloneContext::CloneList(const void* list,
                             size_t count,
                             size_t cloned,
                             size_t num_lists,
                             const Cloneable* (*get)(const void* list, size_t index),
                             const utils::TypeInfo& expected,
                             void (*append)(void* out, const Cloneable* node),
                             void* out) {
    // Calls the builders stored under `element` in `before_` or `after_` of the list's record.
    // Every step looks the record up again: a builder may register further edits, which can
    // move the record and its containers.
    auto insert_around = [&](const Cloneable* element, bool after) {
        // The length is read afresh at each step, so a builder that is added to the same element
        // while this loop runs is called too.
        for (size_t i = 0;; i++) {
            ListEdits* edits = list_edits_.Find(list);
            if (!edits) {
                return;
            }
            auto* builders = after ? edits->after_.Find(element) : edits->before_.Find(element);
            if (!builders || i >= builders->Length()) {
                return;
            }
            // Copied before the call, because the builder may move the container that it is stored
            // in.
            NodeBuilder builder = (*builders)[i];
            append(out, CheckedCast(builder(), expected));
        }
    };
    auto insert_back = [&] {
        for (size_t i = 0;; i++) {
            ListEdits* edits = list_edits_.Find(list);
            if (!edits || i >= edits->back_.Length()) {
                return;
            }
            NodeBuilder builder = edits->back_[i];
            append(out, CheckedCast(builder(), expected));
        }
    };

    // The first `cloned` elements are already done when this is called. If there are any, it is
    // too late for front insertions, so the path that handles every kind of edit is open only when
    // nothing has been cloned.
    ListEdits* edits = cloned == 0 ? list_edits_.Find(list) : nullptr;
    if (edits) {
        // The number is fixed before the first call, so front builders registered by these
        // builders are not run. The back builders differ in this: their length is checked at every
        // step.
        const size_t num_front = edits->front_.Length();
        for (size_t i = 0; i < num_front; i++) {
            NodeBuilder builder = list_edits_.Find(list)->front_[i];
            append(out, CheckedCast(builder(), expected));
        }
        for (size_t i = 0; i < count; i++) {
            const Cloneable* element = get(list, i);
            insert_around(element, /* after */ false);
            // Looked up after the insertions before the element, so a removal registered by one of
            // those builders still counts. Removing an element does not cancel what was inserted
            // around it.
            if (!list_edits_.Find(list)->removed_.Contains(element)) {
                append(out, CloneChecked(element, expected));
            }
            insert_around(element, /* after */ true);
        }
        insert_back();
        return;
    }

    // No edits for this list yet. Cloning an element may register some; only those placed
    // after the current or a later element, or at the back, still take effect.
    bool has_edits = false;
    auto after_element = [&](const Cloneable* element) {
        // Comparing counts is a cheap first test, since a record for this list can only have
        // appeared if the number of records changed. If it goes from 2 to 3, one lookup tells
        // whether the new record belongs to this list.
        if (!has_edits && list_edits_.Count() != num_lists) {
            num_lists = list_edits_.Count();
            has_edits = list_edits_.Find(list) != nullptr;
        }
        if (has_edits) {
            insert_around(element, /* after */ true);
        }
    };
    // Cloning the last finished element may have registered a node to follow it, which has to be
    // appended before the next element is cloned.
    if (cloned > 0) {
        after_element(get(list, cloned - 1));
    }
    for (size_t i = cloned; i < count; i++) {
        const Cloneable* element = get(list, i);
        append(out, CloneChecked(element, expected));
        after_element(element);
    }
    if (has_edits || (list_edits_.Count() != num_lists && list_edits_.Find(list))) {
        insert_back();
    }
}

// Cold: only transforms editing many elements of a long list get here, and the hot paths of this
// file stay as the compiler inlines them without this function.
__attribute__((cold)) bool CloneContext::IndexedListContains(
    const void* list,
    size_t count,
    const Cloneable* (*get)(const void* list, size_t index),
    const Cloneable* object) {
    // The scan reads the list as it is now and decides every negative answer; the index merely
    // speeds up positive ones.
    auto scan = [&] {
        for (size_t i = 0; i < count; i++) {
            if (get(list, i) == object) {
                return true;
            }
        }
        return false;
    };
    // Positions are stored as 32-bit numbers.
    if (count >= UINT32_MAX) {
        return scan();
    }
    if (!list_indices_) {
        list_indices_ = std::make_unique<std::unordered_map<const void*, ListIndex>>();
    }
    // The first check of a list leaves an empty index behind as a mark that it was seen. The
    // second check finds the mark and builds the slots.
    auto [it, added] = list_indices_->try_emplace(list);
    if (added) {
        // A list checked once is scanned: building the index costs more than one scan.
        return scan();
    }
    ListIndex* index = &it->second;
    // Uses the topmost bits of the hash as the slot number, so `shift` must have been set by
    // `build` before this is called.
    auto home = [&](const Cloneable* element) {
        return static_cast<size_t>(utils::MixHash(0, utils::AddressBits(element) >> 4) >>
                                   index->shift);
    };
    auto build = [&] {
        // A power of two at least twice the count keeps the probe sequences short.
        uint32_t bits = 1;
        // For 5 elements the loop stops at 4 bits, as 16 is the first power of two not below 10,
        // and the shift is 60. An empty list gets 2 slots.
        while ((size_t{1} << bits) < 2 * count) {
            bits++;
        }
        const size_t size = size_t{1} << bits;
        index->shift = 64 - bits;
        index->slots.assign(size, 0);
        for (size_t i = 0; i < count; i++) {
            size_t slot = home(get(list, i));
            while (index->slots[slot] != 0) {
                slot = (slot + 1) & (size - 1);
            }
            // Stores the position plus one, because 0 marks an empty slot. Collisions move on to
            // the next slot and wrap around at the end.
            index->slots[slot] = static_cast<uint32_t>(i + 1);
        }
    };
    auto find = [&] {
        const size_t mask = index->slots.size() - 1;
        // The loop ends because at least half of the slots are empty, so a probe sequence meets a
        // 0 sooner or later.
        for (size_t slot = home(object);; slot = (slot + 1) & mask) {
            const uint32_t entry = index->slots[slot];
            if (entry == 0) {
                return false;
            }
            // The list may have changed since the index was built. The bound keeps a stale
            // position from reading past the end of a shorter list, and the comparison uses the
            // current element.
            if (entry <= count && get(list, entry - 1) == object) {
                return true;
            }
        }
    };
    if (index->slots.empty()) {
        build();
    }
    if (find()) {
        return true;
    }
    // Not in the index: either not in the list, or the list changed since the index was built.
    if (!scan()) {
        return false;
    }
    // The scan found what the index did not, so the index is out of date and is rebuilt for later
    // checks.
    build();
    return true;
}

// Creates the record on first use. Callers use the returned reference at once, since adding a
// record for another list may move this one.
CloneContext::ListEdits& CloneContext::EditsFor(const void* list) {
    if (ListEdits* edits = list_edits_.Find(list)) {
        return *edits;
    }
    ListEdits* edits = list_edits_.Add(list, ListEdits{}).value;
    // `edited_lists_` mirrors the keys of `list_edits_`. The new record is added first, so that
    // the size takes it into account and the refill below includes it.
    if (edited_lists_.NeedsGrowth(list_edits_.Count())) {
        edited_lists_.Resize(list_edits_.Count());
        for (auto& entry : list_edits_) {
            edited_lists_.Add(entry.key);
        }
    } else {
        edited_lists_.Add(list);
    }
    return *edits;
}

// Must run after `what` has entered `node_replacements_`: when the set has to grow, it is refilled
// from that map, and `what` gets in only that way.
void CloneContext::NoteReplaced(const Cloneable* what) {
    if (!replaced_.NeedsGrowth(node_replacements_.Count())) {
        replaced_.Add(what);
        return;
    }
    replaced_.Resize(node_replacements_.Count());
    for (auto& entry : node_replacements_) {
        replaced_.Add(entry.key);
    }
}

CloneContext& CloneContext::ReplaceNode(const Cloneable* what, const Cloneable* with) {
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(Clone, src, what);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(Clone, dst, with);
    static_assert(alignof(Cloneable) >= 2, "node addresses leave the lowest bit free");
    // The address is stored untagged, so each clone of `what` yields this same node rather than a
    // fresh one.
    node_replacements_.Replace(what, reinterpret_cast<Replacement>(with));
    NoteReplaced(what);
    return *this;
}

CloneContext& CloneContext::ReplaceWithBuilder(const Cloneable* what, NodeBuilder&& builder) {
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(Clone, src, what);
    // Pushed first, so that its index is the size minus one. The first builder is stored as 1 and
    // the second as 3, which keeps even index 0 distinct from a null address.
    builders_.push_back(std::move(builder));
    node_replacements_.Replace(what, (Replacement{builders_.size() - 1} << 1) | 1u);
    NoteReplaced(what);
    return *this;
}

CloneContext& CloneContext::AddTypeHandler(
    const utils::TypeInfo& type,
    std::function<const Cloneable*(const Cloneable*)>&& handler) {
    for (auto& existing : type_handlers_) {
        // Checked in both directions, because a handler for a base type and one for a derived type
        // would both match the derived nodes. The handler that came first stays and the new one is
        // dropped.
        if (existing.type->Is(&type) || type.Is(existing.type)) {
            VESK_INTERNAL_ERROR(Clone, Diagnostics())
                << "ReplaceAll() called with a handler for type " << type.name
                << " that is already handled by a handler for type " << existing.type->name;
            return *this;
        }
    }
    type_handlers_.Push(TypeHandler{&type, std::move(handler)});
    return *this;
}

// The caller has already determined whether the list holds the object. The list itself is not
// changed; CloneList skips the element when it gets there.
CloneContext& CloneContext::RemoveFromList(const void* list,
                                           bool contains,
                                           const Cloneable* object) {
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(Clone, src, object);
    if (!contains) {
        VESK_INTERNAL_ERROR(Clone, Diagnostics())
            << "CloneContext::Remove() vector does not contain object";
        return *this;
    }
    EditsFor(list).removed_.Add(object);
    return *this;
}

// Front builders run in the order of registration, so the second one registered ends up behind the
// first and not at the very front.
CloneContext& CloneContext::InsertFrontBuilder(const void* list, NodeBuilder&& builder) {
    EditsFor(list).front_.Push(std::move(builder));
    return *this;
}

// May also be called while the list is being cloned, as CloneList looks for back builders after
// the last element.
CloneContext& CloneContext::InsertBackBuilder(const void* list, NodeBuilder&& builder) {
    EditsFor(list).back_.Push(std::move(builder));
    return *this;
}

// `before` belongs to the source program while `object` must already be a node of the destination,
// as it is inserted without being cloned.
CloneContext& CloneContext::InsertBeforeNode(const void* list,
                                             bool contains,
                                             const Cloneable* before,
                                             const Cloneable* object) {
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(Clone, src, before);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(Clone, dst, object);
    if (!contains) {
        VESK_INTERNAL_ERROR(Clone, Diagnostics())
            << "CloneContext::InsertBefore() vector does not contain before";
        return *this;
    }
    return InsertBeforeBuilder(list, before, [object] { return object; });
}

// Makes no check that `before` is in the list. A builder stored under an element that CloneList
// does not meet is never run.
CloneContext& CloneContext::InsertBeforeBuilder(const void* list,
                                                const Cloneable* before,
                                                NodeBuilder&& builder) {
    EditsFor(list).before_.GetOrCreate(before)->Push(std::move(builder));
    return *this;
}

CloneContext& CloneContext::InsertAfterNode(const void* list,
                                            bool contains,
                                            const Cloneable* after,
                                            const Cloneable* object) {
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(Clone, src, after);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(Clone, dst, object);
    if (!contains) {
        VESK_INTERNAL_ERROR(Clone, Diagnostics())
            << "CloneContext::InsertAfter() vector does not contain after";
        return *this;
    }
    // Wrapped in a builder so that ready-made nodes and builders share one queue per element and
    // keep their order of registration.
    return InsertAfterBuilder(list, after, [object] { return object; });
}

CloneContext& CloneContext::InsertAfterBuilder(const void* list,
                                               const Cloneable* after,
                                               NodeBuilder&& builder) {
    // Several builders for one element append their nodes in the order of registration, so the
    // first one registered stays closest to the element.
    EditsFor(list).after_.GetOrCreate(after)->Push(std::move(builder));
    return *this;
}

}  // namespace vesk
