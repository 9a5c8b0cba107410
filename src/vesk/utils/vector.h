// Copyright 2026 The vesk Authors
//
// utils::Vector<T, N>: a sequence container with room for N elements inside the
// object itself, so short lists need no heap allocation.
// utils::VectorRef<T>: a non-owning reference to a vector's storage, used to pass
// lists between functions without fixing N. A reference made from a moved
// (temporary) vector whose elements live on the heap may hand that heap array
// over to the vector it is finally moved into, without copying an element:
//
//     void Node::Node(utils::VectorRef<const Expr*> args) : args_(std::move(args)) {}
//     ...
//     utils::Vector<const Expr*, 8> list;
//     ...
//     new Node(std::move(list));   // list's heap array (if any) moves into args_
//
// A VectorRef hands its storage over only when it is itself moved from (copying
// a VectorRef gives a borrowing reference), so a reference that is read twice
// never loses its elements by accident.

#ifndef SRC_VESK_UTILS_VECTOR_H_
#define SRC_VESK_UTILS_VECTOR_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

namespace vesk::utils {

template <typename T>
class VectorRef;
template <typename T, size_t N>
class Vector;

/// The type of utils::Empty.
struct EmptyType {};

/// An empty list, usable wherever a Vector or VectorRef is expected:
/// `Create<ast::Struct>(source, name, members, utils::Empty)`.
inline constexpr EmptyType Empty{};

/// The live storage of a vector: the first element, the number of elements and
/// the number of elements the storage can hold. Length and capacity are 32 bits wide, which
/// keeps the header of every vector at two words: syntax-tree and semantic nodes hold
/// hundreds of thousands of vectors. A vector never holds more than kMaxVectorLength elements.
template <typename T>
struct Slice {
    /// Pointer to the first element (null when the vector owns no storage)
    T* data = nullptr;
    /// Number of elements
    uint32_t len = 0;
    /// Number of elements the storage holds
    uint32_t cap = 0;
};

static_assert(sizeof(Slice<void*>) == 2 * sizeof(void*) || sizeof(void*) < 8,
              "a vector header takes two words");

/// The most elements a utils::Vector holds
inline constexpr uint64_t kMaxVectorLength = UINT32_MAX;

namespace detail {

/// Throws std::length_error for a vector asked to hold more than kMaxVectorLength elements,
/// as a standard container does beyond its max_size().
[[noreturn, gnu::cold, gnu::noinline]] void ThrowVectorLengthError();

/// Raw inline storage for N elements of T.
template <typename T, size_t N>
struct VectorInlineStorage {
    T* Get() { return reinterpret_cast<T*>(bytes); }
    const T* Get() const { return reinterpret_cast<const T*>(bytes); }
    alignas(T) unsigned char bytes[N * sizeof(T)];
};

/// No inline storage: every element lives on the heap.
template <typename T>
struct VectorInlineStorage<T, 0> {
    T* Get() { return nullptr; }
    const T* Get() const { return nullptr; }
};

template <typename T>
T* VectorAllocate(uint64_t count) {
    if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
        return static_cast<T*>(
            ::operator new(static_cast<size_t>(count) * sizeof(T), std::align_val_t(alignof(T))));
    } else {
        return static_cast<T*>(::operator new(static_cast<size_t>(count) * sizeof(T)));
    }
}

template <typename T>
void VectorFree(T* data) {
    if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
        ::operator delete(data, std::align_val_t(alignof(T)));
    } else {
        ::operator delete(data);
    }
}

}  // namespace detail

/// A vector with inline storage for N elements.
/// Elements live in the inline storage while they fit; when the vector grows past
/// its capacity they move to a heap array (capacities run N, 2N, 4N, ...).
template <typename T, size_t N = 0>
class Vector {
  public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    /// The number of elements held without a heap allocation
    static constexpr size_t kInlineCapacity = N;

    /// Constructs an empty vector using its inline storage.
    Vector() : impl_{storage_.Get(), 0, N} {}

    /// Constructs an empty vector.
    Vector(EmptyType) : Vector() {}  // NOLINT(runtime/explicit)

    /// Constructs a vector holding copies of the listed elements.
    Vector(std::initializer_list<T> elements) : Vector() {
        Reserve(elements.size());
        for (auto& el : elements) {
            new (impl_.data + impl_.len) T(el);
            impl_.len++;
        }
    }

    /// Copy constructor: copies every element.
    Vector(const Vector& other) : Vector() { Copy(other.impl_); }

    /// Copy constructor from a vector of another inline capacity.
    template <size_t N2>
    Vector(const Vector<T, N2>& other) : Vector() {  // NOLINT(runtime/explicit)
        Copy(other.impl_);
    }

    /// Move constructor: takes over the other vector's heap array when it has one,
    /// otherwise moves the elements one by one out of the other's inline storage.
    Vector(Vector&& other) : Vector() { MoveOrTake(other); }

    /// Move constructor from a vector of another inline capacity.
    template <size_t N2>
    Vector(Vector<T, N2>&& other) : Vector() {  // NOLINT(runtime/explicit)
        MoveOrTake(other);
    }

    /// Constructs a vector holding copies of the referenced elements.
    Vector(const VectorRef<T>& ref) : Vector() {  // NOLINT(runtime/explicit)
        Copy(*ref.slice_);
    }

    /// Constructs from a reference: takes the referenced heap array over when the
    /// reference allows it, else copies the elements.
    Vector(VectorRef<T>&& ref) : Vector() {  // NOLINT(runtime/explicit)
        AssignRef(std::move(ref));
    }

    /// Destroys the elements in order and frees the heap array, if any.
    ~Vector() {
        DestroyElements();
        FreeHeap();
    }

    /// Copy assignment. Assigning a vector to itself changes nothing.
    Vector& operator=(const Vector& other) {
        Copy(other.impl_);
        return *this;
    }

    /// Copy assignment from a vector of another inline capacity.
    template <size_t N2>
    Vector& operator=(const Vector<T, N2>& other) {
        Copy(other.impl_);
        return *this;
    }

    /// Move assignment (see the move constructor).
    Vector& operator=(Vector&& other) {
        if (&other != this) {
            MoveOrTake(other);
        }
        return *this;
    }

    /// Move assignment from a vector of another inline capacity.
    template <size_t N2>
    Vector& operator=(Vector<T, N2>&& other) {
        MoveOrTake(other);
        return *this;
    }

    /// Assignment from a borrowed reference: copies.
    Vector& operator=(const VectorRef<T>& ref) {
        Copy(*ref.slice_);
        return *this;
    }

    /// Assignment from a reference: takes over or copies (see the constructor).
    Vector& operator=(VectorRef<T>&& ref) {
        AssignRef(std::move(ref));
        return *this;
    }

    /// @returns the element at index `i` (unchecked)
    T& operator[](size_t i) { return impl_.data[i]; }
    /// @returns the element at index `i` (unchecked)
    const T& operator[](size_t i) const { return impl_.data[i]; }

    /// @returns the first element (the vector must not be empty)
    T& Front() { return impl_.data[0]; }
    /// @returns the first element (the vector must not be empty)
    const T& Front() const { return impl_.data[0]; }
    /// @returns the last element (the vector must not be empty)
    T& Back() { return impl_.data[impl_.len - 1]; }
    /// @returns the last element (the vector must not be empty)
    const T& Back() const { return impl_.data[impl_.len - 1]; }

    /// @returns the number of elements
    size_t Length() const { return static_cast<size_t>(impl_.len); }
    /// @returns the number of elements the current storage holds
    size_t Capacity() const { return static_cast<size_t>(impl_.cap); }
    /// @returns true when the vector holds no element
    bool IsEmpty() const { return impl_.len == 0; }
    /// @returns true when the elements live in a heap array owned by this vector
    bool IsHeap() const { return impl_.data != nullptr && impl_.data != storage_.Get(); }

    /// Appends a copy of `value`. `value` may be an element of this vector.
    void Push(const T& value) { Emplace(value); }
    /// Appends `value` by move. `value` may be an element of this vector.
    void Push(T&& value) { Emplace(std::move(value)); }

    /// Constructs an element at the end from `args`, which may refer to elements of
    /// this vector.
    /// @returns the new element
    template <typename... ARGS>
    T& Emplace(ARGS&&... args) {
        if (impl_.len == impl_.cap) {
            // Build the element before growing: the arguments may live in the
            // storage that the growth frees.
            T value(std::forward<ARGS>(args)...);
            Grow();
            new (impl_.data + impl_.len) T(std::move(value));
        } else {
            new (impl_.data + impl_.len) T(std::forward<ARGS>(args)...);
        }
        return impl_.data[impl_.len++];
    }

    /// Removes the last element and returns it (the vector must not be empty).
    T Pop() {
        T* last = impl_.data + impl_.len - 1;
        T value(std::move(*last));
        last->~T();
        impl_.len--;
        return value;
    }

    /// Makes room for at least `n` elements. Never shrinks.
    void Reserve(size_t n) {
        if (impl_.cap < n) {
            Reallocate(n);
        }
    }

    /// Sets the length to `n`: destroys trailing elements (last first) or appends
    /// default-constructed ones.
    void Resize(size_t n) {
        Reserve(n);
        while (impl_.len > n) {
            impl_.len--;
            impl_.data[impl_.len].~T();
        }
        if constexpr (std::is_nothrow_default_constructible_v<T>) {
            // The length is counted aside and stored once: stored in the loop, it would be
            // written and read again around every element, which may alias it.
            T* const data = impl_.data;
            for (uint64_t len = impl_.len; len < n; len++) {
                new (data + len) T();
            }
            impl_.len = static_cast<uint32_t>(n);
        } else {
            while (impl_.len < n) {
                new (impl_.data + impl_.len) T();
                impl_.len++;
            }
        }
    }

    /// Sets the length to `n`, appending copies of `value` when growing.
    void Resize(size_t n, const T& value) {
        if (n > impl_.cap) {
            T copy(value);  // `value` may live in the storage that Reserve frees
            Reserve(n);
            Resize(n, copy);
            return;
        }
        while (impl_.len > n) {
            impl_.len--;
            impl_.data[impl_.len].~T();
        }
        while (impl_.len < n) {
            new (impl_.data + impl_.len) T(value);
            impl_.len++;
        }
    }

    /// Destroys every element; the storage and the capacity stay.
    void Clear() { DestroyElements(); }

    /// Removes `count` elements starting at index `start`, shifting the later ones
    /// forward.
    void Erase(size_t start, size_t count = 1) {
        for (size_t i = start + count; i < impl_.len; i++) {
            impl_.data[i - count] = std::move(impl_.data[i]);
        }
        for (size_t i = 0; i < count; i++) {
            impl_.len--;
            impl_.data[impl_.len].~T();
        }
    }

    /// Inserts `value` before index `before`, shifting the later elements back.
    void Insert(size_t before, T value) {
        Emplace(std::move(value));
        for (size_t i = impl_.len - 1; i > before; i--) {
            std::swap(impl_.data[i], impl_.data[i - 1]);
        }
    }

    /// @returns an iterator to the first element
    T* begin() { return impl_.data; }
    /// @returns an iterator past the last element
    T* end() { return impl_.data + impl_.len; }
    /// @returns an iterator to the first element
    const T* begin() const { return impl_.data; }
    /// @returns an iterator past the last element
    const T* end() const { return impl_.data + impl_.len; }
    /// @returns a reverse iterator to the last element
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    /// @returns a reverse iterator before the first element
    reverse_iterator rend() { return reverse_iterator(begin()); }
    /// @returns a reverse iterator to the last element
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    /// @returns a reverse iterator before the first element
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    /// @returns true when both vectors hold equal elements in the same order
    template <size_t N2>
    bool operator==(const Vector<T, N2>& other) const {
        return Equal(impl_, other.impl_);
    }
    /// @returns true when the vectors differ
    template <size_t N2>
    bool operator!=(const Vector<T, N2>& other) const {
        return !Equal(impl_, other.impl_);
    }

  private:
    template <typename, size_t>
    friend class Vector;
    friend class VectorRef<T>;

    static bool Equal(const Slice<T>& a, const Slice<T>& b) {
        if (a.len != b.len) {
            return false;
        }
        for (uint64_t i = 0; i < a.len; i++) {
            if (!(a.data[i] == b.data[i])) {
                return false;
            }
        }
        return true;
    }

    /// Doubles the capacity (at least 2), up to kMaxVectorLength elements; a vector that holds
    /// that many throws. Out of line: it allocates anyway, and Emplace(), which every Push()
    /// inlines, stays small.
    __attribute__((noinline)) void Grow() {
        const uint64_t cap = impl_.cap;
        if (cap == 0) {
            Reallocate(2);
        } else {
            Reallocate(cap == kMaxVectorLength ? cap + 1 : std::min(cap * 2, kMaxVectorLength));
        }
    }

    /// Moves the elements to new storage for `n` elements: the inline storage when
    /// `n` is below N, else a heap array of exactly `n`. Throws when `n` is more than a vector
    /// holds.
    void Reallocate(uint64_t n) {
        if (__builtin_expect(n > kMaxVectorLength, 0)) {
            detail::ThrowVectorLengthError();
        }
        T* old_data = impl_.data;
        bool old_is_heap = IsHeap();
        T* new_data;
        uint32_t new_cap;
        if (n < N) {
            new_data = storage_.Get();
            new_cap = N;
        } else {
            new_data = detail::VectorAllocate<T>(n);
            new_cap = static_cast<uint32_t>(n);
        }
        for (uint64_t i = 0; i < impl_.len; i++) {
            new (new_data + i) T(std::move(old_data[i]));
            old_data[i].~T();
        }
        if (old_is_heap) {
            detail::VectorFree(old_data);
        }
        impl_.data = new_data;
        impl_.cap = new_cap;
    }

    void DestroyElements() {
        for (uint64_t i = 0; i < impl_.len; i++) {
            impl_.data[i].~T();
        }
        impl_.len = 0;
    }

    /// Frees the heap array (if any). The elements must already be destroyed.
    /// Leaves the vector on its inline storage.
    void FreeHeap() {
        if (IsHeap()) {
            detail::VectorFree(impl_.data);
        }
        impl_.data = storage_.Get();
        impl_.cap = N;
    }

    /// Replaces the elements with copies of `other`'s.
    void Copy(const Slice<T>& other) {
        if (&other == &impl_) {
            return;  // self assignment
        }
        DestroyElements();
        if (impl_.cap < other.len) {
            FreeHeap();
            if (other.len >= N) {
                impl_.data = detail::VectorAllocate<T>(other.len);
                impl_.cap = other.len;
            }
        }
        for (uint64_t i = 0; i < other.len; i++) {
            new (impl_.data + i) T(other.data[i]);
        }
        impl_.len = other.len;
    }

    /// Takes `other`'s heap array; `other` is left with no storage.
    void TakeOver(Slice<T>& other) {
        if (&other == &impl_) {
            return;
        }
        DestroyElements();
        FreeHeap();
        impl_ = other;
        other.data = nullptr;
        other.len = 0;
        other.cap = 0;
    }

    /// The move path: takes over a heap array, or moves the elements of inline
    /// storage one by one (the source keeps its length).
    template <size_t N2>
    void MoveOrTake(Vector<T, N2>& other) {
        if (other.IsHeap()) {
            TakeOver(other.impl_);
            return;
        }
        DestroyElements();
        if (impl_.cap < other.impl_.len) {
            FreeHeap();
            if (other.impl_.len >= N) {
                impl_.data = detail::VectorAllocate<T>(other.impl_.len);
                impl_.cap = other.impl_.len;
            }
        }
        for (uint64_t i = 0; i < other.impl_.len; i++) {
            new (impl_.data + i) T(std::move(other.impl_.data[i]));
        }
        impl_.len = other.impl_.len;
    }

    void AssignRef(VectorRef<T>&& ref) {
        if (ref.can_move_) {
            ref.can_move_ = false;
            TakeOver(*ref.slice_);
        } else {
            Copy(*ref.slice_);
        }
    }

    /// Takes no room when N is 0
    [[no_unique_address]] detail::VectorInlineStorage<T, N> storage_;
    Slice<T> impl_;
};

// A vector without inline slots is its header alone: a node that keeps a seldom-used list on the
// heap pays two words for it.
static_assert(sizeof(Vector<void*, 0>) == sizeof(Slice<void*>));

/// A non-owning reference to the elements of a utils::Vector.
/// The referenced vector must outlive the reference.
template <typename T>
class VectorRef {
  public:
    using value_type = T;
    using const_iterator = const T*;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    /// A reference to no elements.
    VectorRef() : slice_(EmptySlice()), can_move_(false) {}

    /// A reference to no elements.
    VectorRef(EmptyType) : VectorRef() {}  // NOLINT(runtime/explicit)

    /// A borrowing reference to `vector`.
    template <size_t N>
    VectorRef(Vector<T, N>& vector)  // NOLINT(runtime/explicit)
        : slice_(&vector.impl_), can_move_(false) {}

    /// A borrowing reference to `vector`.
    template <size_t N>
    VectorRef(const Vector<T, N>& vector)  // NOLINT(runtime/explicit)
        : slice_(const_cast<Slice<T>*>(&vector.impl_)), can_move_(false) {}

    /// A reference to a moved vector; its heap array (if it has one) may be taken
    /// over by the vector this reference is moved into.
    template <size_t N>
    VectorRef(Vector<T, N>&& vector)  // NOLINT(runtime/explicit)
        : slice_(&vector.impl_), can_move_(vector.IsHeap()) {}

    /// Copying gives a borrowing reference.
    VectorRef(const VectorRef& other) : slice_(other.slice_), can_move_(false) {}

    /// Moving keeps the permission to take the storage over.
    VectorRef(VectorRef&& other) : slice_(other.slice_), can_move_(other.can_move_) {
        other.can_move_ = false;
    }

    VectorRef& operator=(const VectorRef& other) {
        slice_ = other.slice_;
        can_move_ = false;
        return *this;
    }

    VectorRef& operator=(VectorRef&& other) {
        slice_ = other.slice_;
        can_move_ = other.can_move_;
        other.can_move_ = false;
        return *this;
    }

    /// @returns the element at index `i` (unchecked)
    const T& operator[](size_t i) const { return slice_->data[i]; }
    /// @returns the first element (the list must not be empty)
    const T& Front() const { return slice_->data[0]; }
    /// @returns the last element (the list must not be empty)
    const T& Back() const { return slice_->data[slice_->len - 1]; }
    /// @returns the number of elements
    size_t Length() const { return static_cast<size_t>(slice_->len); }
    /// @returns the capacity of the referenced storage
    size_t Capacity() const { return static_cast<size_t>(slice_->cap); }
    /// @returns true when the referenced vector holds no element
    bool IsEmpty() const { return slice_->len == 0; }
    /// @returns true when the storage may be taken over
    bool CanMove() const { return can_move_; }

    /// @returns an iterator to the first element
    const T* begin() const { return slice_->data; }
    /// @returns an iterator past the last element
    const T* end() const { return slice_->data + slice_->len; }
    /// @returns a reverse iterator to the last element
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    /// @returns a reverse iterator before the first element
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  private:
    template <typename, size_t>
    friend class Vector;

    static Slice<T>* EmptySlice() {
        static Slice<T> empty;
        return &empty;
    }

    Slice<T>* slice_;
    bool can_move_;
};

/// @returns true when `a` and `b` hold equal elements in the same order
template <typename T>
bool operator==(const VectorRef<T>& a, const VectorRef<T>& b) {
    if (a.Length() != b.Length()) {
        return false;
    }
    for (size_t i = 0; i < a.Length(); i++) {
        if (!(a[i] == b[i])) {
            return false;
        }
    }
    return true;
}

/// @returns true when `a` and `b` differ
template <typename T>
bool operator!=(const VectorRef<T>& a, const VectorRef<T>& b) {
    return !(a == b);
}

}  // namespace vesk::utils

#endif  // SRC_VESK_UTILS_VECTOR_H_
