#ifndef SRC_VESK_CLONE_CONTEXT_H_
#define SRC_VESK_CLONE_CONTEXT_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vesk/ast/node.h"
#include "vesk/cloneable.h"
#include "vesk/symbol.h"
#include "vesk/utils/castable.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/hashset.h"
#include "vesk/utils/vector.h"

namespace vesk {
class CloneContext;
class Program;
class ProgramBuilder;
namespace ast {
class Type;
}  // namespace ast
namespace diag {
class List;
}  // namespace diag
}  // namespace vesk

namespace vesk {

namespace detail {

/// The parameter type of a single-argument callable.
template <typename F>
struct SingleParam : SingleParam<decltype(&F::operator())> {};
template <typename R, typename A>
struct SingleParam<R (*)(A)> {
    using type = A;
};
template <typename R, typename A>
struct SingleParam<R(A)> {
    using type = A;
};
template <typename C, typename R, typename A>
struct SingleParam<R (C::*)(A)> {
    using type = A;
};
template <typename C, typename R, typename A>
struct SingleParam<R (C::*)(A) const> {
    using type = A;
};

/// True for a callable argument that is neither a pointer nor a null pointer constant.
template <typename F>
constexpr bool kIsBuilder =
    !std::is_pointer_v<std::decay_t<F>> && !std::is_same_v<std::decay_t<F>, std::nullptr_t>;

}  // namespace detail

/// CloneContext copies the syntax tree and the symbols of a source program into a destination
/// builder, applying node replacements, per-class handlers and list edits on the way.
class CloneContext {
  public:
    /// Remove(), InsertBefore() and InsertAfter() check that their element is in the list. Lists
    /// shorter than this are scanned on every check. Longer ones are scanned too until the
    /// context has scanned kLongListScanBudget elements of them; from then on each long list is
    /// searched through an index from its second check on.
    static constexpr size_t kIndexedListLength = 32;
    /// The number of elements of long lists that a context scans before it indexes them
    static constexpr size_t kLongListScanBudget = 4096;

    /// A stored function returning a node of the destination.
    using NodeBuilder = std::function<const Cloneable*()>;

    /// A handler registered with ReplaceAll() for a class and its subclasses.
    struct TypeHandler {
        /// The class the handler applies to.
        const utils::TypeInfo* type;
        /// The handler; a null result falls back to the node's own Clone().
        std::function<const Cloneable*(const Cloneable*)> handler;
    };

    /// The edits registered for one source list. A transform that edits every function of a large
    /// module has one for each of their bodies, most with a single edit: nothing is held inline
    /// but one node to place, so that each takes a few hundred bytes.
    struct ListEdits {
        /// Source elements to leave out.
        utils::Hashset<const Cloneable*, 0> removed_;
        /// Nodes placed before the first element, in registration order.
        utils::Vector<NodeBuilder, 1> front_;
        /// Nodes placed after the last element, in registration order.
        utils::Vector<NodeBuilder, 1> back_;
        /// Nodes placed before an element.
        utils::Hashmap<const Cloneable*, utils::Vector<NodeBuilder, 1>, 0> before_;
        /// Nodes placed after an element.
        utils::Hashmap<const Cloneable*, utils::Vector<NodeBuilder, 1>, 0> after_;
    };

    /// Constructor for cloning `from` into `to`.
    /// @param to the destination builder
    /// @param from the source program
    /// @param premap_symbols when true, every source symbol is mapped into `to` right away
    CloneContext(ProgramBuilder* to, const Program* from, bool premap_symbols = true);

    /// Constructor for a context with a destination only: symbols clone to themselves and no
    /// source checks are made.
    /// @param to the destination builder
    explicit CloneContext(ProgramBuilder* to);

    ~CloneContext();

    CloneContext(const CloneContext&) = delete;
    CloneContext& operator=(const CloneContext&) = delete;

    /// Clones the whole source program into the destination.
    void Clone();

    /// @returns true when a Clone() now would make the destination an exact copy of the source:
    /// no replacement, handler or list edit is registered, the destination module holds no
    /// declaration and its diagnostics are empty, and every destination symbol is the clone of a
    /// source symbol (the constructor premapped them all and none was added since). A transform
    /// that finds its context still plain after its scan has nothing to do.
    bool IsPlainCopy() const;

    /// Clones a single node, applying any registered replacement or handler.
    /// @param object the source node, may be null
    /// @returns the clone, or null
    template <typename T>
    const T* Clone(const T* object) {
        if constexpr (kClonesInline<T>) {
            // A node of the source without a replacement or handler clones itself into `dst`,
            // as a T: the checks of CloneChecked() pass by construction.
            if (object && object->program_id == src_id_ && ClonesItself(object)) {
                return object->Clone(*this);
            }
        }
        return static_cast<const T*>(CloneChecked(object, utils::TypeInfo::Of<T>()));
    }

    /// Clones a single node through its own Clone(), ignoring any replacement or handler for it.
    /// @param a the source node, may be null
    /// @returns the clone, or null
    template <typename T>
    const T* CloneDirect(const T* a) {
        return static_cast<const T*>(CloneDirectChecked(a, utils::TypeInfo::Of<T>()));
    }

    /// @returns the destination symbol for the source symbol `s`
    Symbol Clone(Symbol s) {
        // Most symbols are mapped already; the first lookup of a deferred registration, the
        // symbols new to the source and the cases without a source take the long way.
        const size_t index = s.Value();
        if (index < symbol_map_.size() && symbol_map_[index].IsValid()) {
            return symbol_map_[index];
        }
        return CloneSymbol(s);
    }

    /// @returns the clone of the type expression held by `ty`
    ast::Type Clone(const ast::Type& ty);

    /// Clones a list of nodes, applying the list edits registered for that very list.
    /// @param from the source list
    /// @returns the destination list
    template <typename T, size_t N>
    utils::Vector<const T*, N> Clone(const utils::Vector<const T*, N>& from) {
        using List = utils::Vector<const T*, N>;
        List to;
        const size_t count = from.Length();
        to.Reserve(count);
        const utils::TypeInfo& expected = utils::TypeInfo::Of<T>();
        // While the list certainly has no edits, the elements are cloned right here. Once that
        // may have changed, CloneList() takes the rest of the list.
        const size_t num_lists = list_edits_.Count();
        size_t cloned = 0;
        while (cloned < count && !edited_lists_.MayContain(&from)) {
            to.Push(Clone(from[cloned]));
            cloned++;
        }
        if (!edited_lists_.MayContain(&from)) {
            return to;
        }
        CloneList(
            &from, count, cloned, num_lists,
            [](const void* list, size_t i) -> const Cloneable* {
                return (*static_cast<const List*>(list))[i];
            },
            expected,
            [](void* out, const Cloneable* node) {
                static_cast<List*>(out)->Push(static_cast<const T*>(node));
            },
            &to);
        return to;
    }

    /// @returns the destination builder's diagnostics
    diag::List& Diagnostics() const;

    /// Registers `with` as the clone of `what`.
    /// @param what a source node
    /// @param with a destination node, or null
    /// @returns this context
    template <typename WHAT,
              typename WITH,
              typename = std::enable_if_t<std::is_base_of_v<Cloneable, WITH>>>
    CloneContext& Replace(const WHAT* what, const WITH* with) {
        return ReplaceNode(what, with);
    }

    /// Registers null as the clone of `what`.
    /// @param what a source node
    /// @returns this context
    template <typename WHAT>
    CloneContext& Replace(const WHAT* what, std::nullptr_t) {
        return ReplaceNode(what, nullptr);
    }

    /// Registers a function called each time `what` is cloned; its result is the clone.
    /// @param what a source node
    /// @param builder a function without arguments returning a destination node or null
    /// @returns this context
    template <typename WHAT, typename F, typename = std::enable_if_t<detail::kIsBuilder<F>>>
    CloneContext& Replace(const WHAT* what, F&& builder) {
        return ReplaceWithBuilder(what, NodeBuilder(std::forward<F>(builder)));
    }

    /// Registers a handler for every node of the class taken by `replacer` and its subclasses.
    /// @param replacer a function taking `const T*` and returning a destination node, or null to
    /// let the node clone itself
    /// @returns this context
    template <typename F>
    CloneContext& ReplaceAll(F&& replacer) {
        using Param = typename detail::SingleParam<std::decay_t<F>>::type;
        using T = std::remove_cv_t<std::remove_pointer_t<Param>>;
        return AddTypeHandler(
            utils::TypeInfo::Of<T>(), [f = std::forward<F>(replacer)](const Cloneable* node) {
                return static_cast<const Cloneable*>(f(static_cast<const T*>(node)));
            });
    }

    /// Leaves `object` out of the clone of `list`.
    /// @returns this context
    template <typename T, size_t N, typename OBJECT>
    CloneContext& Remove(const utils::Vector<T, N>& list, OBJECT* object) {
        return RemoveFromList(&list, ListContains(list, object), object);
    }

    /// Inserts `object` before the first element of the clone of `list`.
    /// @returns this context
    template <typename T, size_t N, typename OBJECT>
    CloneContext& InsertFront(const utils::Vector<T, N>& list, OBJECT* object) {
        return InsertFrontBuilder(&list,
                                  [object] { return static_cast<const Cloneable*>(object); });
    }

    /// Inserts the result of `builder` before the first element of the clone of `list`.
    /// @returns this context
    template <typename T, size_t N, typename F, typename = std::enable_if_t<detail::kIsBuilder<F>>>
    CloneContext& InsertFront(const utils::Vector<T, N>& list, F&& builder) {
        return InsertFrontBuilder(&list, NodeBuilder(std::forward<F>(builder)));
    }

    /// Inserts `object` after the last element of the clone of `list`.
    /// @returns this context
    template <typename T, size_t N, typename OBJECT>
    CloneContext& InsertBack(const utils::Vector<T, N>& list, OBJECT* object) {
        return InsertBackBuilder(&list, [object] { return static_cast<const Cloneable*>(object); });
    }

    /// Inserts the result of `builder` after the last element of the clone of `list`.
    /// @returns this context
    template <typename T, size_t N, typename F, typename = std::enable_if_t<detail::kIsBuilder<F>>>
    CloneContext& InsertBack(const utils::Vector<T, N>& list, F&& builder) {
        return InsertBackBuilder(&list, NodeBuilder(std::forward<F>(builder)));
    }

    /// Inserts `object` before `before` in the clone of `list`.
    /// @returns this context
    template <typename T, size_t N, typename BEFORE, typename OBJECT>
    CloneContext& InsertBefore(const utils::Vector<T, N>& list,
                               const BEFORE* before,
                               const OBJECT* object) {
        return InsertBeforeNode(&list, ListContains(list, before), before, object);
    }

    /// Inserts the result of `builder` before `before` in the clone of `list`. Nothing is checked.
    /// @returns this context
    template <typename T,
              size_t N,
              typename BEFORE,
              typename F,
              typename = std::enable_if_t<detail::kIsBuilder<F>>>
    CloneContext& InsertBefore(const utils::Vector<T, N>& list, const BEFORE* before, F&& builder) {
        return InsertBeforeBuilder(&list, before, NodeBuilder(std::forward<F>(builder)));
    }

    /// Inserts `object` after `after` in the clone of `list`.
    /// @returns this context
    template <typename T, size_t N, typename AFTER, typename OBJECT>
    CloneContext& InsertAfter(const utils::Vector<T, N>& list,
                              const AFTER* after,
                              const OBJECT* object) {
        return InsertAfterNode(&list, ListContains(list, after), after, object);
    }

    /// Inserts the result of `builder` after `after` in the clone of `list`. Nothing is checked.
    /// @returns this context
    template <typename T,
              size_t N,
              typename AFTER,
              typename F,
              typename = std::enable_if_t<detail::kIsBuilder<F>>>
    CloneContext& InsertAfter(const utils::Vector<T, N>& list, const AFTER* after, F&& builder) {
        return InsertAfterBuilder(&list, after, NodeBuilder(std::forward<F>(builder)));
    }

    /// The destination builder.
    ProgramBuilder* const dst;
    /// The source program; null for a context with a destination only.
    const Program* const src;

  private:
    /// True for a node class whose own Clone() returns a T: Clone() may call it directly.
    template <typename T>
    static constexpr bool kClonesInline = std::is_base_of_v<ast::Node, T>&& std::is_convertible_v<
        decltype(std::declval<const T&>().Clone(std::declval<CloneContext&>())),
        const T*>;

    /// @returns true when `object` is an element of `list`
    template <typename T, size_t N, typename OBJECT>
    bool ListContains(const utils::Vector<T, N>& list, OBJECT* object) {
        const size_t count = list.Length();
        if (count >= kIndexedListLength) {
            if (long_list_scans_ >= kLongListScanBudget) {
                return IndexedListContains(
                    &list, count,
                    [](const void* l, size_t i) -> const Cloneable* {
                        return (*static_cast<const utils::Vector<T, N>*>(l))[i];
                    },
                    object);
            }
            long_list_scans_ += count;
        }
        for (auto& el : list) {
            if (el == object) {
                return true;
            }
        }
        return false;
    }

    /// ListContains() for a long list: the first check of the list scans it, later checks look
    /// `object` up in an index of the list's elements built on the second check. Every position
    /// found in the index is checked against the list itself, and a miss scans the list, so the
    /// answer is the scan's even if the list changed since the index was built (the index is then
    /// built again).
    /// @param list the list, whose address is the key of its index
    /// @param count the number of elements of `list`
    /// @param get returns the element at an index of `list`
    /// @param object the element to look for
    bool IndexedListContains(const void* list,
                             size_t count,
                             const Cloneable* (*get)(const void* list, size_t index),
                             const Cloneable* object);

    const Cloneable* CloneNode(const Cloneable* object);
    const Cloneable* CloneChecked(const Cloneable* object, const utils::TypeInfo& expected);
    const Cloneable* CloneDirectChecked(const Cloneable* a, const utils::TypeInfo& expected);
    void CheckedCastFailure(const Cloneable* got, const utils::TypeInfo& expected);
    const Cloneable* CheckedCast(const Cloneable* node, const utils::TypeInfo& expected);
    Symbol CloneSymbol(Symbol s);
    /// Clones the elements of `list` from index `cloned` on, applying the list's edits, and
    /// appends them to `out`. The first `cloned` elements were appended already, while the list
    /// had no edits; `num_lists` lists had edits before the first of them was cloned.
    void CloneList(const void* list,
                   size_t count,
                   size_t cloned,
                   size_t num_lists,
                   const Cloneable* (*get)(const void* list, size_t index),
                   const utils::TypeInfo& expected,
                   void (*append)(void* out, const Cloneable* node),
                   void* out);

    CloneContext& ReplaceNode(const Cloneable* what, const Cloneable* with);
    CloneContext& ReplaceWithBuilder(const Cloneable* what, NodeBuilder&& builder);
    CloneContext& AddTypeHandler(const utils::TypeInfo& type,
                                 std::function<const Cloneable*(const Cloneable*)>&& handler);
    CloneContext& RemoveFromList(const void* list, bool contains, const Cloneable* object);
    CloneContext& InsertFrontBuilder(const void* list, NodeBuilder&& builder);
    CloneContext& InsertBackBuilder(const void* list, NodeBuilder&& builder);
    CloneContext& InsertBeforeNode(const void* list,
                                   bool contains,
                                   const Cloneable* before,
                                   const Cloneable* object);
    CloneContext& InsertBeforeBuilder(const void* list,
                                      const Cloneable* before,
                                      NodeBuilder&& builder);
    CloneContext& InsertAfterNode(const void* list,
                                  bool contains,
                                  const Cloneable* after,
                                  const Cloneable* object);
    CloneContext& InsertAfterBuilder(const void* list,
                                     const Cloneable* after,
                                     NodeBuilder&& builder);
    ListEdits& EditsFor(const void* list);
    /// Adds `what`, just given an entry in `node_replacements_`, to `replaced_`, which grows
    /// with the table
    void NoteReplaced(const Cloneable* what);

    /// @returns false when `object` certainly has no entry in `node_replacements_`, so that most
    /// nodes are cloned without hashing their address
    __attribute__((always_inline)) bool MayBeReplaced(const Cloneable* object) const {
        return replaced_.MayContain(object);
    }
    /// @returns true when neither a replacement nor a handler applies to `object`
    __attribute__((always_inline)) bool ClonesItself(const Cloneable* object) const {
        return !MayBeReplaced(object) && (type_handlers_.IsEmpty() || NoHandlerFor(object));
    }
    /// @returns true when no registered handler applies to `object`. A transform registers a
    /// handler or two, most often for a class of statements that the bulk of the nodes do not
    /// belong to.
    bool NoHandlerFor(const Cloneable* object) const;

    /// A set of addresses that may give false positives, but no false negatives: one bit per
    /// address class. It lets most lookups of the maps keyed by addresses skip the hashing. It
    /// starts at 256 bits and grows with the number of addresses it holds, so that a transform
    /// that replaces a node in every function of a large module still finds most nodes absent:
    /// the owner rebuilds it from its keys when NeedsGrowth() says so.
    class AddressFilter {
      public:
        AddressFilter() = default;
        AddressFilter(const AddressFilter&) = delete;
        AddressFilter& operator=(const AddressFilter&) = delete;

        /// Adds `address` to the set.
        void Add(const void* address) {
            const size_t i = Index(address);
            words_[i / 64] |= uint64_t{1} << (i % 64);
        }
        /// @returns false when `address` was certainly not added
        __attribute__((always_inline)) bool MayContain(const void* address) const {
            const size_t i = Index(address);
            return (words_[i / 64] >> (i % 64)) & 1u;
        }
        /// @returns true when the set has fewer than kBitsPerAddress bits for each of `count`
        /// addresses and may grow
        bool NeedsGrowth(size_t count) const {
            return count * kBitsPerAddress > mask_ + 1 && mask_ + 1 < kMaxBits;
        }
        /// Empties the set and sizes it for `count` addresses; the owner adds them again.
        void Resize(size_t count) {
            size_t bits = mask_ + 1;
            while (bits < count * kBitsPerAddress && bits < kMaxBits) {
                bits *= 2;
            }
            heap_.assign(bits / 64, 0);
            words_ = heap_.data();
            mask_ = bits - 1;
        }

      private:
        static constexpr size_t kInlineWords = 4;
        /// At 16 bits per address about one absent address in 16 is taken for present.
        static constexpr size_t kBitsPerAddress = 16;
        /// 2^22 bits (512 KiB); beyond that the false positives rise again
        static constexpr size_t kMaxBits = size_t{1} << 22;

        size_t Index(const void* address) const {
            return static_cast<size_t>((reinterpret_cast<uintptr_t>(address) >> 4) & mask_);
        }
        uint64_t inline_[kInlineWords] = {};
        std::vector<uint64_t> heap_;
        uint64_t* words_ = inline_;
        size_t mask_ = kInlineWords * 64 - 1;
    };

    /// The id of `src`; the invalid id without a source
    const ProgramID src_id_;

    /// The replacement registered for a source node, in one word: a destination node (or
    /// null), or, with the lowest bit set, the index of a builder in `builders_` shifted left by
    /// one. Nodes are aligned to at least 8 bytes, so their addresses never have that bit set.
    /// One word, not a NodeBuilder, keeps the table of a transform that replaces many nodes small
    /// and its lookups in cache, and spares a call through a stored function for a plain node.
    using Replacement = uintptr_t;
    /// The replacement of each replaced source node. Looked up by address, never iterated.
    utils::Hashmap<const Cloneable*, Replacement, 8, utils::AddressHasher> node_replacements_;
    /// The builders of the replacements registered with one; a deque, so that a running builder
    /// stays in place while it registers more
    std::deque<NodeBuilder> builders_;
    /// The nodes that have an entry in `node_replacements_`
    AddressFilter replaced_;
    /// The destination symbol of each mapped source symbol, indexed by the source symbol's
    /// value; the invalid symbol where none is mapped yet
    std::vector<Symbol> symbol_map_;
    /// True while the destination's symbol table still holds the deferred registration of the
    /// source's symbols, whose map is not in `symbol_map_` yet
    bool symbols_deferred_ = false;
    utils::Vector<TypeHandler, 8> type_handlers_;
    utils::Hashmap<const void*, ListEdits, 4> list_edits_;
    /// The lists that have an entry in `list_edits_`
    AddressFilter edited_lists_;

    /// An open-addressing hash set of the positions of a list's elements, hashed by the element.
    struct ListIndex {
        /// One plus the position of an element in its slot; 0 in an empty slot. Empty while the
        /// list was checked only once.
        std::vector<uint32_t> slots;
        /// The hash of an element shifted right by this gives its home slot
        uint32_t shift = 0;
    };
    /// The number of elements of long lists scanned by ListContains() before their indexing
    size_t long_list_scans_ = 0;
    /// The index of each long list checked by ListContains() once the budget of scans is spent,
    /// keyed by the list's address; made on the first such check
    std::unique_ptr<std::unordered_map<const void*, ListIndex>> list_indices_;
};

}  // namespace vesk

#endif  // SRC_VESK_CLONE_CONTEXT_H_
