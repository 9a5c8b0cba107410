// Copyright 2026 The vesk Authors
//
// Castable classes: run-time class tests without the language's RTTI.
//
// Every polymorphic class derives from utils::CastableBase through the
// utils::Castable<Class, Base> template:
//
//     // my_node.h
//     namespace vesk::ast {
//     class MyNode : public utils::Castable<MyNode, Node> {
//       public:
//         MyNode(int x);   // constructors as usual
//         ~MyNode() override;
//     };
//     }  // namespace vesk::ast
//
//     // my_node.cc
//     VESK_INSTANTIATE_TYPEINFO(vesk::ast::MyNode);   // one line, at GLOBAL scope
//
//     namespace vesk::ast {
//     // `Base` is Castable<MyNode, Node>; its constructor forwards to Node's.
//     MyNode::MyNode(int x) : Base(x) {}
//     MyNode::~MyNode() = default;
//     }  // namespace vesk::ast
//
// VESK_INSTANTIATE_TYPEINFO defines the class's type record. Write it outside every
// namespace, near the top of the .cc file (before any template code of that file tests
// for the class), with the fully qualified class name: the record's name is the macro
// argument as written (class templates: "vesk::constant::Scalar<vesk::AInt>").
// Every castable class needs exactly one VESK_INSTANTIATE_TYPEINFO in exactly
// one .cc file of the library (a missing one shows up as an undefined symbol
// `vesk::utils::detail::TypeInfoOf<...>::info` at link time).
//
// Tests:
//     obj->Is<ast::Node>()                     // obj is a ast::Node or derives from it
//     obj->As<ast::Node>()                     // pointer to obj as ast::Node, or nullptr
//     obj->IsAnyOf<ast::Var, ast::Let>()       // any of the classes
//     vesk::Is<ast::Node>(ptr)                 // null-safe form
//     vesk::As<ast::Node>(ptr)                 // null-safe form
//     vesk::IsExactly<ast::Var>(ptr)           // ptr is not null and of class ast::Var itself,
//                                              // not of a class derived from it
//     vesk::AsExactly<ast::Var>(ptr)           // ptr as ast::Var when IsExactly, or nullptr
//                                              // (const T* for a const ptr)
//     utils::TypeInfo::Of<ast::Node>()         // the record; its address identifies the class
//     &obj->TypeInfo()                         // the record of obj's most-derived class

#ifndef SRC_VESK_UTILS_CASTABLE_H_
#define SRC_VESK_UTILS_CASTABLE_H_

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace vesk::utils {

class CastableBase;

struct TypeInfo;

namespace detail {

/// Holds the type record of class T. The member is declared here and defined
/// once per class by VESK_INSTANTIATE_TYPEINFO.
template <typename T>
struct TypeInfoOf {
    static const TypeInfo info;
};

/// A 64-bit FNV-1a hash of a zero-terminated text, usable at compile time.
constexpr uint64_t Fnv1a(const char* text) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (; *text != '\0'; ++text) {
        hash ^= static_cast<unsigned char>(*text);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

/// A per-class value that is fixed for one build: a hash of the compiler's
/// spelling of this function's name, which includes T.
template <typename T>
constexpr uint64_t ClassKey() {
    return Fnv1a(__PRETTY_FUNCTION__);
}

/// Whether the class `U` declares that its destruction frees nothing: its fields and bases hold
/// no resources. It says so with `using DestroyedWithoutDestructor = U;`, naming itself, so that
/// a derived class does not inherit the claim.
template <typename U, typename = void>
struct DestroyedWithoutDestructor : std::false_type {};
template <typename U>
struct DestroyedWithoutDestructor<U, std::void_t<typename U::DestroyedWithoutDestructor>>
    : std::is_same<typename U::DestroyedWithoutDestructor, U> {};

}  // namespace detail

/// The type record of a castable class.
struct TypeInfo {
    /// The hash code type.
    using HashCode = uint64_t;

    /// The deepest chain of castable bases a class may have.
    static constexpr uint32_t kMaxDepth = 15;

    /// The record of the direct base class; nullptr for CastableBase.
    const TypeInfo* base;
    /// The fully qualified class name.
    const char* name;
    /// Exactly two bits set; fixed per class for a build.
    const HashCode hash;
    /// The OR of `hash` over this record and all its bases.
    const HashCode full_hash;
    /// The number of castable bases: 0 for CastableBase.
    const uint32_t depth;
    /// The records of the class's chain by depth, CastableBase first and this record at
    /// `depth`; the entries past `depth` are null. A class tests as a T exactly when the entry
    /// at T's depth is T's record, so a test costs one comparison whatever the depth.
    const std::array<const TypeInfo*, kMaxDepth + 1> ancestors;
    /// The size of an object of the class, in bytes (0 for the records of tests made by hand):
    /// how the objects of some block allocators are found (see utils::BlockAllocator)
    const uint32_t size = 0;

    /// @returns the type record of T
    template <typename T>
    static const TypeInfo& Of() {
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wundefined-var-template"
#endif
        return detail::TypeInfoOf<std::remove_cv_t<T>>::info;
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    }

    /// @returns the two-bit hash code of class T (a compile-time constant)
    template <typename T>
    static constexpr HashCode HashCodeOf() {
        constexpr uint64_t key = detail::ClassKey<std::remove_cv_t<T>>();
        constexpr uint64_t bit_a = key % 64;
        constexpr uint64_t bit_b_raw = (key >> 6) % 63;
        constexpr uint64_t bit_b = bit_b_raw >= bit_a ? bit_b_raw + 1 : bit_b_raw;
        return (HashCode{1} << bit_a) | (HashCode{1} << bit_b);
    }

    /// @returns the OR of the hash codes of T and all its castable bases (a compile-time
    /// constant). T must be complete.
    template <typename T>
    static constexpr HashCode FullHashCodeOf() {
        if constexpr (std::is_same_v<std::remove_cv_t<T>, CastableBase>) {
            return HashCodeOf<CastableBase>();
        } else {
            return HashCodeOf<T>() | FullHashCodeOf<typename T::VeskCastableBaseClass>();
        }
    }

    /// @returns the number of castable bases of T (a compile-time constant). T must be
    /// complete.
    template <typename T>
    static constexpr uint32_t DepthOf() {
        if constexpr (std::is_same_v<std::remove_cv_t<T>, CastableBase>) {
            return 0;
        } else {
            return DepthOf<typename T::VeskCastableBaseClass>() + 1;
        }
    }

    /// @returns the `ancestors` table of T (a compile-time constant). T must be complete.
    template <typename T>
    static constexpr std::array<const TypeInfo*, kMaxDepth + 1> AncestorsOf() {
        static_assert(DepthOf<T>() <= kMaxDepth, "castable class chain too deep");
        std::array<const TypeInfo*, kMaxDepth + 1> out{};
        if constexpr (!std::is_same_v<std::remove_cv_t<T>, CastableBase>) {
            out = AncestorsOf<typename T::VeskCastableBaseClass>();
        }
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wundefined-var-template"
#endif
        out[DepthOf<T>()] = &detail::TypeInfoOf<std::remove_cv_t<T>>::info;
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
        return out;
    }

    /// @returns true if the class of this record is the class of `other` or derives from it.
    /// The entries of `ancestors` past `depth` are null, so no depth test is needed.
    bool Is(const TypeInfo* other) const {
        return ancestors[other->depth] == other;
    }

    /// @returns true if the class of this record is T or derives from T. T's depth is a
    /// constant, so the test is one load and one comparison. T must be complete.
    template <typename T>
    bool Is() const {
        return ancestors[DepthOf<T>()] == &Of<T>();
    }

    /// @returns true if the class of this record is any of TYPES or derives from one of them
    template <typename... TYPES>
    bool IsAnyOf() const {
        static_assert(sizeof...(TYPES) >= 1);
        return (Is<TYPES>() || ...);
    }
};

/// The root of every castable class.
class CastableBase {
  public:
    /// Copy constructor: the copy is of the same class as the source.
    CastableBase(const CastableBase& other) = default;

    /// Destructor
    virtual ~CastableBase() = default;

    /// Copy assignment: copies the type record as well.
    CastableBase& operator=(const CastableBase& other) = default;

    /// @returns the type record of the object's most-derived class
    const utils::TypeInfo& TypeInfo() const { return *type_info_; }

    /// @returns true if this object is of class T or a class derived from T
    template <typename T>
    bool Is() const {
        if constexpr (std::is_base_of_v<T, CastableBase>) {
            return true;
        } else {
            return type_info_->Is<T>();
        }
    }

    /// @returns true if this object is of any of the classes TYPES (or derives from one)
    template <typename... TYPES>
    bool IsAnyOf() const {
        return type_info_->IsAnyOf<TYPES...>();
    }

    /// @returns this object as a T, or nullptr when it is not a T
    template <typename T>
    T* As() {
        return Is<T>() ? static_cast<T*>(this) : nullptr;
    }

    /// @returns this object as a const T, or nullptr when it is not a T
    template <typename T>
    const T* As() const {
        return Is<T>() ? static_cast<const T*>(this) : nullptr;
    }

  protected:
    /// Constructor: the record is set to CastableBase's own.
    CastableBase() : type_info_(&utils::TypeInfo::Of<CastableBase>()) {}

    /// The record of the object's most-derived class once construction has finished.
    const utils::TypeInfo* type_info_ = nullptr;
};

/// Sits between a castable class CLASS and its direct base BASE. CLASS derives from
/// Castable<CLASS, BASE>, which derives from BASE.
template <typename CLASS, typename BASE = CastableBase>
class Castable : public BASE {
  public:
    /// The direct castable base class of CLASS.
    using VeskCastableBaseClass = BASE;

    /// Lets CLASS's constructors name this template simply as `Base`:
    ///     MyNode::MyNode(int x) : Base(x) {}
    using Base = Castable;

    /// Constructor: forwards the arguments to BASE's constructor and then stores CLASS's
    /// record.
    template <typename... ARGS>
    Castable(ARGS&&... args) : BASE(std::forward<ARGS>(args)...) {  // NOLINT
        this->type_info_ = &utils::TypeInfo::Of<CLASS>();
    }

    /// Copy constructor: keeps the source's record (the classes are the same).
    Castable(const Castable& other) = default;

    /// Copy assignment
    Castable& operator=(const Castable& other) = default;

    /// @returns true if this object is of class T or a class derived from T
    template <typename T>
    bool Is() const {
        if constexpr (std::is_base_of_v<T, CLASS>) {
            return true;
        } else {
            return this->type_info_->template Is<T>();
        }
    }

    /// @returns true if this object is of any of the classes TYPES (or derives from one)
    template <typename... TYPES>
    bool IsAnyOf() const {
        if constexpr ((std::is_base_of_v<TYPES, CLASS> || ...)) {
            return true;
        } else {
            return this->type_info_->template IsAnyOf<TYPES...>();
        }
    }

    /// @returns this object as a T, or nullptr when it is not a T
    template <typename T>
    T* As() {
        return Is<T>() ? static_cast<T*>(this) : nullptr;
    }

    /// @returns this object as a const T, or nullptr when it is not a T
    template <typename T>
    const T* As() const {
        return Is<T>() ? static_cast<const T*>(this) : nullptr;
    }
};

}  // namespace vesk::utils

namespace vesk {

/// @returns false for a null pointer, otherwise whether `obj` is a T
template <typename T, typename FROM>
inline bool Is(FROM* obj) {
    return obj != nullptr && obj->template Is<T>();
}

/// @returns nullptr for a null pointer, otherwise `obj` as a T or nullptr
template <typename T, typename FROM>
inline auto* As(FROM* obj) {
    using Out = std::conditional_t<std::is_const_v<FROM>, const T, T>;
    return obj != nullptr ? obj->template As<T>() : static_cast<Out*>(nullptr);
}

/// @returns true when `obj` is not null and its most-derived class is T itself (an object of
/// a class derived from T gives false)
template <typename T, typename FROM>
inline bool IsExactly(FROM* obj) {
    return obj != nullptr && &obj->TypeInfo() == &utils::TypeInfo::Of<T>();
}

/// @returns `obj` as a T when IsExactly<T>(obj), otherwise nullptr; a const T for a const
/// `obj`
template <typename T, typename FROM>
inline auto* AsExactly(FROM* obj) {
    using Out = std::conditional_t<std::is_const_v<FROM>, const T, T>;
    return IsExactly<T>(obj) ? static_cast<Out*>(obj) : nullptr;
}

}  // namespace vesk

/// Defines the type record of the castable class given by its fully qualified name.
/// Write it once, at global scope, in the .cc file of the class.
#define VESK_INSTANTIATE_TYPEINFO(...)                                                             \
    template <>                                                                                    \
    const ::vesk::utils::TypeInfo vesk::utils::detail::TypeInfoOf<__VA_ARGS__>::info {             \
        &::vesk::utils::TypeInfo::Of<typename __VA_ARGS__::VeskCastableBaseClass>(), #__VA_ARGS__, \
            ::vesk::utils::TypeInfo::HashCodeOf<__VA_ARGS__>(),                                    \
            ::vesk::utils::TypeInfo::FullHashCodeOf<__VA_ARGS__>(),                                \
            ::vesk::utils::TypeInfo::DepthOf<__VA_ARGS__>(),                                       \
            ::vesk::utils::TypeInfo::AncestorsOf<__VA_ARGS__>(),                                   \
            static_cast<uint32_t>(sizeof(__VA_ARGS__)),                                            \
    }

#endif  // SRC_VESK_UTILS_CASTABLE_H_
