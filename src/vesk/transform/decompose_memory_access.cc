/*
 * Rewrites reads, writes and atomic operations on storage and uniform buffers into calls of
 * generated helper functions that take a byte offset. Edit() creates one State, whose Scan()
 * follows each access from the buffer variable outwards and sums up its offset, and whose
 * RegisterReplacements() then hands the clone context a builder for each finished access. The
 * builders run later, while functions are cloned, and create the helpers they need on first use;
 * Edit() places those in front of the function that caused them. Helpers for scalars and vectors
 * have no body and carry an Intrinsic attribute, while those for matrices, arrays and structures
 * call the helpers of their parts. The static queries and Changes() inspect a program without
 * altering it, to tell whether this transform has work and what it can be fused with.
 */
#include "vesk/transform/decompose_memory_access.h"

#include <string>
#include <utility>
#include <vector>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/binary_expression.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/compound_assignment_statement.h"
#include "vesk/ast/disable_validation_attribute.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/increment_decrement_statement.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/traverse_expressions.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/call.h"
#include "vesk/sem/info.h"
#include "vesk/sem/load.h"
#include "vesk/sem/member_accessor_expression.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/array.h"
#include "vesk/type/array_count.h"
#include "vesk/type/atomic.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/matrix.h"
#include "vesk/type/pointer.h"
#include "vesk/type/reference.h"
#include "vesk/type/struct.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/utils/block_allocator.h"
#include "vesk/utils/hash.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::DecomposeMemoryAccess);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::DecomposeMemoryAccess::Intrinsic);

namespace vesk::transform {
namespace {

using Intrinsic = DecomposeMemoryAccess::Intrinsic;

/// @returns the start of the internal name of `op`
const char* OpPrefix(Intrinsic::Op op) {
    // Each prefix ends in an underscore because InternalName() appends the address space directly
    // after it.
    switch (op) {
        case Intrinsic::Op::kLoad:
            return "intrinsic_load_";
        case Intrinsic::Op::kStore:
            return "intrinsic_store_";
        case Intrinsic::Op::kAtomicLoad:
            return "intrinsic_atomic_load_";
        case Intrinsic::Op::kAtomicStore:
            return "intrinsic_atomic_store_";
        case Intrinsic::Op::kAtomicAdd:
            return "intrinsic_atomic_add_";
        case Intrinsic::Op::kAtomicSub:
            return "intrinsic_atomic_sub_";
        case Intrinsic::Op::kAtomicMax:
            return "intrinsic_atomic_max_";
        case Intrinsic::Op::kAtomicMin:
            return "intrinsic_atomic_min_";
        case Intrinsic::Op::kAtomicAnd:
            return "intrinsic_atomic_and_";
        case Intrinsic::Op::kAtomicOr:
            return "intrinsic_atomic_or_";
        case Intrinsic::Op::kAtomicXor:
            return "intrinsic_atomic_xor_";
        case Intrinsic::Op::kAtomicExchange:
            return "intrinsic_atomic_exchange_";
        case Intrinsic::Op::kAtomicCompareExchangeWeak:
            return "intrinsic_atomic_compare_exchange_weak_";
    }
    // Reached only by a value outside the enumerators listed above; the name then starts with the
    // address space.
    return "";
}

/// @returns the end of the internal name of `type`
const char* DataTypeText(Intrinsic::DataType type) {
    // One row per width, from scalar to four components, and one column per scalar in the order of
    // ScalarIndex(). DataTypeFor() computes the same positions, so the order here, the order there
    // and the values of DataType have to change together.
    static constexpr const char* kTexts[] = {"u32",      "f32",      "i32",      "f16",
                                             "vec2_u32", "vec2_f32", "vec2_i32", "vec2_f16",
                                             "vec3_u32", "vec3_f32", "vec3_i32", "vec3_f16",
                                             "vec4_u32", "vec4_f32", "vec4_i32", "vec4_f16"};
    const auto index = static_cast<uint32_t>(type);
    // An index past the table yields an empty text instead of a read beyond the array.
    return index < sizeof(kTexts) / sizeof(kTexts[0]) ? kTexts[index] : "";
}

/// @returns 0 to 3 for an exact u32, f32, i32 or f16 type, nothing otherwise
std::optional<uint32_t> ScalarIndex(const type::Type* ty) {
    // Compares the exact class, so a type derived from one of the four does not match. The numbers
    // returned are the columns of the DataType layout and cannot be reordered on their own.
    const utils::TypeInfo* info = &ty->TypeInfo();
    if (info == &utils::TypeInfo::Of<type::U32>()) {
        return 0;
    }
    if (info == &utils::TypeInfo::Of<type::F32>()) {
        return 1;
    }
    if (info == &utils::TypeInfo::Of<type::I32>()) {
        return 2;
    }
    if (info == &utils::TypeInfo::Of<type::F16>()) {
        return 3;
    }
    // Other types, bool for example, have no intrinsic of their own.
    return std::nullopt;
}

}  // namespace

// The buffer's identifier is passed to the base as the single entry of its list, while the other
// arguments are kept in fields of this class.
Intrinsic::Intrinsic(ProgramID pid,
                     ast::NodeID nid,
                     Op o,
                     DataType ty,
                     builtin::AddressSpace as,
                     const ast::IdentifierExpression* buffer)
    : Base(pid, nid, utils::Vector<const ast::IdentifierExpression*, 1>{buffer}),
      op(o),
      type(ty),
      address_space(as) {}

Intrinsic::~Intrinsic() = default;

// Joins the operation, the address space and the data type. For a load of a vec4f that is
// intrinsic_load_, the text of the address space, an underscore and vec4_f32.
std::string Intrinsic::InternalName() const {
    std::string name = OpPrefix(op);
    name += builtin::ToString(address_space);
    name += "_";
    name += DataTypeText(type);
    return name;
}

const Intrinsic* Intrinsic::Clone(CloneContext& ctx) const {
    // The identifier is cloned first, so that the new attribute refers to a node of the
    // destination program and follows a renaming of the buffer there.
    auto* buffer = ctx.Clone(Buffer());
    return ctx.dst->create<Intrinsic>(op, type, address_space, buffer);
}

// Decides whether a type is moved by one intrinsic. An empty result tells LoadFunc() and
// StoreFunc() to split the value into parts; AtomicFunc() treats it as an internal error.
std::optional<Intrinsic::DataType> DataTypeFor(const type::Type* ty) {
    if (ty == nullptr) {
        return std::nullopt;
    }
    if (auto scalar = ScalarIndex(ty)) {
        return static_cast<Intrinsic::DataType>(*scalar);
    }
    if (auto* vec = ty->As<type::Vector>()) {
        auto el = ScalarIndex(vec->type());
        // Widths 2 to 4 keep the value computed below between 4 and 15, inside the table of
        // DataTypeText(). A vector of bool has no scalar index and is rejected here as well.
        if (el && vec->Width() >= 2 && vec->Width() <= 4) {
            // The width selects the row and the element the column. A vec3 of i32 gives 4 * (3 -
            // 1) + 2 = 10, which DataTypeText() turns into vec3_i32; a vec2 of u32 gives 4, the
            // first value after the scalars.
            return static_cast<Intrinsic::DataType>(4 * (vec->Width() - 1) + *el);
        }
    }
    return std::nullopt;
}

namespace {

/// A byte offset into a buffer.
class Offset {
  public:
    virtual ~Offset() = default;
    /// @returns the offset as a u32 expression of the destination program
    virtual const ast::Expression* Build(CloneContext& ctx) const = 0;
    /// @returns this offset when it is a literal, else null
    virtual const class OffsetLiteral* AsLiteral() const { return nullptr; }
};

/// A constant number of bytes.
class OffsetLiteral final : public Offset {
  public:
    explicit OffsetLiteral(uint32_t value) : literal(value) {}
    const ast::Expression* Build(CloneContext& ctx) const override {
        // The u suffix makes the literal a u32, the type of the offset parameter and of the other
        // terms it is combined with.
        return ctx.dst->create<ast::IntLiteralExpression>(Source{}, literal,
                                                          ast::IntLiteralExpression::Suffix::kU);
    }
    const OffsetLiteral* AsLiteral() const override { return this; }
    const uint32_t literal;
};

/// The value of an index expression of the source program.
class OffsetExpr final : public Offset {
  public:
    explicit OffsetExpr(const ast::Expression* e) : expr(e) {}
    // Cloning applies the replacements registered for the index and for what lies inside it, so an
    // index that reads a buffer itself, as in b[c[i]], becomes a helper call within the offset.
    // This can create helpers while the offset is being built.
    const ast::Expression* Build(CloneContext& ctx) const override {
        // The type is looked up on the source expression, as the clone belongs to a program that
        // has not been resolved yet. The reference is removed because an index naming a variable
        // may have a reference type.
        const type::Type* ty = ctx.src->TypeOf(expr)->UnwrapRef();
        const ast::Expression* out = ctx.Clone(expr);
        // Offsets are computed in u32, and WGSL does not mix i32 and u32 in arithmetic. An index i
        // of type i32 is therefore written as u32(i).
        if (!IsExactly<type::U32>(ty)) {
            out = ctx.dst->Call(Source{}, ctx.dst->Expr("u32"),
                                utils::Vector<const ast::Expression*, 1>{out});
        }
        return out;
    }
    const ast::Expression* const expr;
};

/// The sum or product of two offsets.
class OffsetBinOp final : public Offset {
  public:
    OffsetBinOp(ast::BinaryOp o, const Offset* l, const Offset* r) : op(o), lhs(l), rhs(r) {}
    const ast::Expression* Build(CloneContext& ctx) const override {
        // The right side is built before the left, though the left stays the first operand.
        // Building may create helpers and symbols, so swapping these two lines can change the
        // names and the order of the generated functions.
        auto* r = rhs->Build(ctx);
        auto* l = lhs->Build(ctx);
        return ctx.dst->create<ast::BinaryExpression>(Source{}, op, l, r);
    }
    const ast::BinaryOp op;
    const Offset* const lhs;
    const Offset* const rhs;
};

/// An access of a buffer: the variable, the byte offset and the type of the accessed value.
struct BufferAccess {
    // Null stands for no buffer access. TakeAccess() returns such an empty record, and its callers
    // test this field before they use the others.
    const sem::GlobalVariable* var = nullptr;
    const Offset* offset = nullptr;
    const type::Type* type = nullptr;
};

/// An assignment whose left side is a buffer access.
struct Store {
    const ast::AssignmentStatement* assignment;
    BufferAccess target;
};

/// The key of the helper caches.
struct HelperKey {
    // Compared by address, so two keys match only when they name the same type object.
    const type::Type* type;
    // The symbol in the destination program, as BufferName() returns it. Each buffer has its own
    // helpers because an Intrinsic names the buffer it works on; the address space follows from
    // the buffer and needs no field.
    Symbol buffer;
    // Tells the atomic helpers of one buffer apart. Loads and stores both use kNone here, which
    // causes no clash because they are kept in separate maps.
    builtin::Function builtin;
    bool operator==(const HelperKey& other) const {
        return type == other.type && buffer == other.buffer && builtin == other.builtin;
    }
    uint64_t HashCode() const {
        // Covers the same three fields as the comparison above, so equal keys have equal hashes.
        return utils::HashOf(type, buffer.HashCode(), static_cast<uint32_t>(builtin));
    }
};

/// @returns the atomic op of `f`, or nothing
std::optional<Intrinsic::Op> AtomicOp(builtin::Function f) {
    // Builtins without an entry give an empty result, which AtomicFunc() reports as an internal
    // error.
    switch (f) {
        case builtin::Function::kAtomicLoad:
            return Intrinsic::Op::kAtomicLoad;
        case builtin::Function::kAtomicStore:
            return Intrinsic::Op::kAtomicStore;
        case builtin::Function::kAtomicAdd:
            return Intrinsic::Op::kAtomicAdd;
        case builtin::Function::kAtomicSub:
            return Intrinsic::Op::kAtomicSub;
        case builtin::Function::kAtomicMax:
            return Intrinsic::Op::kAtomicMax;
        case builtin::Function::kAtomicMin:
            return Intrinsic::Op::kAtomicMin;
        case builtin::Function::kAtomicAnd:
            return Intrinsic::Op::kAtomicAnd;
        case builtin::Function::kAtomicOr:
            return Intrinsic::Op::kAtomicOr;
        case builtin::Function::kAtomicXor:
            return Intrinsic::Op::kAtomicXor;
        case builtin::Function::kAtomicExchange:
            return Intrinsic::Op::kAtomicExchange;
        case builtin::Function::kAtomicCompareExchangeWeak:
            return Intrinsic::Op::kAtomicCompareExchangeWeak;
        default:
            return std::nullopt;
    }
}

/// The working state of one run.
struct State {
    CloneContext& ctx;
    ProgramBuilder& b;
    // The accesses that no enclosing expression has taken over yet. During Scan() an entry moves
    // outwards from object to accessor; what is left at the end are the complete reads that need a
    // load.
    utils::Hashmap<const ast::Expression*, BufferAccess, 32> accesses;
    // Each expression that was ever given an access, in the order met, including those whose entry
    // was taken again. RegisterReplacements() walks this list instead of the map, so that its
    // order does not depend on hashing.
    std::vector<const ast::Expression*> expression_order;
    // The three caches last for the whole run, so a helper made for one function is reused by the
    // functions cloned after it.
    utils::Hashmap<HelperKey, Symbol, 8> load_funcs;
    utils::Hashmap<HelperKey, Symbol, 8> store_funcs;
    utils::Hashmap<HelperKey, Symbol, 8> atomic_funcs;
    std::vector<Store> stores;
    // Owns the Offset objects that accesses and stores point to. The builders read them during the
    // clone, long after Scan() has returned, so the allocator has to live as long as the builders
    // can run.
    utils::BlockAllocator<Offset> offsets;
    /// The helper declarations made while the function being cloned was, in the order they were
    /// made: they go in front of it.
    std::vector<const ast::Node*> helpers;
    /// Whether an atomic builtin call on a buffer is replaced
    bool atomics = false;

    explicit State(CloneContext& context) : ctx(context), b(*context.dst) {}

    template <typename T, typename... ARGS>
    const Offset* Make(ARGS&&... args) {
        return offsets.Create<T>(std::forward<ARGS>(args)...);
    }

    void AddAccess(const ast::Expression* expr, const BufferAccess& access) {
        // An access without a type could not be given a helper later on, so it is reported and
        // left out of both containers.
        if (access.type == nullptr) {
            VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                << "VESK_ASSERT(Transform, access.type)";
            return;
        }
        accesses.Add(expr, access);
        expression_order.push_back(expr);
    }

    // Removes the access as it returns it, so that an inner expression is not replaced by a load
    // of its own once an outer one has taken it over. In b.a[i], the access passes from b to b.a
    // and then to b.a[i], and only the last is loaded.
    BufferAccess TakeAccess(const ast::Expression* expr) {
        const BufferAccess* found = accesses.Find(expr);
        if (found == nullptr) {
            return {};
        }
        // Copied before the removal, since found points into the map.
        const BufferAccess access = *found;
        accesses.Remove(expr);
        return access;
    }

    const Offset* ToOffset(uint32_t value) { return Make<OffsetLiteral>(value); }
    // A plain integer literal that is not negative becomes a constant that Add() and Mul() can
    // fold. Other expressions, constant ones such as 1 + 1 included, are kept and cloned when the
    // offset is built.
    const Offset* ToOffset(const ast::Expression* expr) {
        if (auto* lit = expr->As<ast::IntLiteralExpression>();
            IsExactly<ast::IntLiteralExpression>(expr) && lit->value >= 0) {
            return Make<OffsetLiteral>(static_cast<uint32_t>(lit->value));
        }
        return Make<OffsetExpr>(expr);
    }
    // Lets Add() and Mul() accept a number, an index expression or a finished offset on either
    // side.
    const Offset* ToOffset(const Offset* offset) { return offset; }

    template <typename L, typename R>
    const Offset* Add(L lhs_in, R rhs_in) {
        const Offset* lhs = ToOffset(lhs_in);
        const Offset* rhs = ToOffset(rhs_in);
        auto* l = lhs->AsLiteral();
        auto* r = rhs->AsLiteral();
        // Adding zero returns the other side unchanged. Scan() starts each access at offset 0, so
        // without this each offset would begin with a needless 0u +.
        if (l && l->literal == 0) {
            return rhs;
        }
        if (r && r->literal == 0) {
            return lhs;
        }
        if (l && r) {
            // Added in 64 bits so that an overflow can be seen. 16 and 4 fold to 20; a sum above
            // 0xFFFFFFFF is not folded and remains an addition of two literals.
            const uint64_t sum = uint64_t(l->literal) + uint64_t(r->literal);
            if (sum <= 0xFFFFFFFFu) {
                return Make<OffsetLiteral>(static_cast<uint32_t>(sum));
            }
        }
        return Make<OffsetBinOp>(ast::BinaryOp::kAdd, lhs, rhs);
    }

    template <typename L, typename R>
    const Offset* Mul(L lhs_in, R rhs_in) {
        const Offset* lhs = ToOffset(lhs_in);
        const Offset* rhs = ToOffset(rhs_in);
        auto* l = lhs->AsLiteral();
        auto* r = rhs->AsLiteral();
        // With index 0 the whole term becomes the constant 0, which Add() then drops: the first
        // element of an array lies at the offset of the array itself.
        if ((l && l->literal == 0) || (r && r->literal == 0)) {
            return Make<OffsetLiteral>(0u);
        }
        // A factor of one leaves the other side as it is, so index 1 yields just the stride.
        if (l && l->literal == 1) {
            return rhs;
        }
        if (r && r->literal == 1) {
            return lhs;
        }
        if (l && r) {
            return Make<OffsetLiteral>(static_cast<uint32_t>(uint64_t(l->literal) * r->literal));
        }
        return Make<OffsetBinOp>(ast::BinaryOp::kMultiply, lhs, rhs);
    }

    const ast::Expression* U32(uint32_t v) {
        return b.create<ast::IntLiteralExpression>(Source{}, v,
                                                   ast::IntLiteralExpression::Suffix::kU);
    }
    /// @returns `offset + n`
    const ast::Expression* OffsetPlus(uint32_t n) {
        // Refers by name to the offset parameter that the load and store helpers declare, so the
        // two spellings must agree. A zero is not dropped here: the first column of a matrix is
        // addressed as offset + 0u.
        return b.create<ast::BinaryExpression>(Source{}, ast::BinaryOp::kAdd, b.Expr("offset"),
                                               U32(n));
    }
    const ast::Parameter* Param(std::string_view name, ast::Type ty) {
        return b.create<ast::Parameter>(Source{}, b.Ident(name), ty, utils::Empty);
    }
    // Collects the function in helpers instead of adding it to the module, since only Edit() knows
    // which function is being cloned. Callers create the helpers of the parts first, so a callee
    // comes before its caller in the list.
    void AddFunc(Symbol name,
                 utils::VectorRef<const ast::Parameter*> params,
                 ast::Type ret,
                 const ast::BlockStatement* body,
                 utils::VectorRef<const ast::Attribute*> attrs) {
        helpers.push_back(b.create<ast::Function>(Source{}, b.Ident(name), std::move(params), ret,
                                                  body, std::move(attrs), utils::Empty));
    }
    utils::Vector<const ast::Attribute*, 2> Bodiless(Intrinsic::Op op,
                                                     Intrinsic::DataType type,
                                                     builtin::AddressSpace space,
                                                     Symbol buffer) {
        // The Intrinsic tells later stages which operation the function stands for, and the second
        // attribute makes validation accept a function without a body. The identifier in the
        // Intrinsic keeps a reference to the buffer, which the function otherwise does not
        // mention.
        return utils::Vector<const ast::Attribute*, 2>{
            b.create<Intrinsic>(op, type, space, b.Expr(buffer)),
            b.create<ast::DisableValidationAttribute>(ast::ValidationKind::kFunctionHasNoBody)};
    }
    // The count is needed as a number because it is written into the loop condition. Another kind
    // of count is reported as an internal error, and 1 is returned so that a well-formed loop can
    // still be built.
    uint32_t CountOf(const type::Array* arr) {
        if (IsExactly<type::ConstantArrayCount>(arr->Count())) {
            return arr->ConstantCount().value_or(1);
        }
        VESK_INTERNAL_ERROR(Transform, b.Diagnostics()) << "unexpected non-constant array count";
        return 1;
    }
    /// @returns `for (var i = 0u; i < n; i = i + 1u) { body(i) }`
    template <typename F>
    const ast::Statement* Loop(uint32_t n, F&& body) {
        // A new symbol instead of a fixed name, so the counter cannot collide with another name in
        // the program.
        const Symbol i = b.Symbols().New("i");
        // The declaration gives no type, so the counter takes u32 from its initializer 0u and
        // compares and adds with the other u32 literals.
        auto* init = b.Decl(b.create<ast::Var>(Source{}, b.Ident(i), ast::Type{}, nullptr, nullptr,
                                               U32(0), utils::Empty));
        auto* cond =
            b.create<ast::BinaryExpression>(Source{}, ast::BinaryOp::kLessThan, b.Expr(i), U32(n));
        auto* cont = b.create<ast::AssignmentStatement>(
            Source{}, b.Expr(i),
            b.create<ast::BinaryExpression>(Source{}, ast::BinaryOp::kAdd, b.Expr(i), U32(1)));
        // The callback receives the symbol of the counter and returns the single statement of the
        // body.
        auto* stmt = body(i);
        return b.create<ast::ForLoopStatement>(
            Source{}, init, cond, cont, b.Block(utils::Vector<const ast::Statement*, 1>{stmt}),
            utils::Empty);
    }
    /// @returns `offset + (i * stride)`
    const ast::Expression* ElementOffset(Symbol i, uint32_t stride) {
        // With a stride of 16, element 2 lies at offset + 32. The stride is that of the array and
        // can be larger than the element: a vec3f takes 12 bytes but is spaced 16 apart.
        return b.create<ast::BinaryExpression>(
            Source{}, ast::BinaryOp::kAdd, b.Expr("offset"),
            b.create<ast::BinaryExpression>(Source{}, ast::BinaryOp::kMultiply, b.Expr(i),
                                            U32(stride)));
    }

    // Returns the name of a function that takes a byte offset and returns a value of the type,
    // creating it on first use. Composite types recurse into their parts until DataTypeFor() finds
    // a type that one intrinsic can load. A mat3x3f becomes three vec3f loads at offset + 0, + 16
    // and + 32, passed to the matrix constructor.
    Symbol LoadFunc(const type::Type* ty, builtin::AddressSpace space, Symbol buffer) {
        const HelperKey key{ty, buffer, builtin::Function::kNone};
        if (auto* found = load_funcs.Find(key)) {
            return *found;
        }
        // The name is taken before the helpers of the parts are made, so the outer function gets
        // its symbol first although it is added to the list last.
        const Symbol name = b.Symbols().New(buffer.Name() + "_load");
        utils::Vector<const ast::Parameter*, 1> params{Param("offset", b.ty.u32())};
        // The end of the recursion: a null body and the attributes from Bodiless().
        if (auto data_type = DataTypeFor(ty)) {
            AddFunc(name, std::move(params), Transform::CreateASTTypeFor(ctx, ty), nullptr,
                    Bodiless(Intrinsic::Op::kLoad, *data_type, space, buffer));
        } else if (auto* arr = ty->As<type::Array>(); IsExactly<type::Array>(ty)) {
            // Made before this function is added, so that the element's helper stands in front of
            // the loop that calls it.
            const Symbol el = LoadFunc(arr->ElemType()->UnwrapRef(), space, buffer);
            ast::Type arr_ty = Transform::CreateASTTypeFor(ctx, ty);
            const Symbol arr_var = b.Symbols().New("arr");
            // A variable rather than a constructor call, because the loop assigns the elements one
            // at a time. This keeps the helper's size independent of the element count.
            auto* decl = b.Decl(b.create<ast::Var>(Source{}, b.Ident(arr_var), arr_ty, nullptr,
                                                   nullptr, nullptr, utils::Empty));
            auto* loop = Loop(CountOf(arr), [&](Symbol i) {
                return b.create<ast::AssignmentStatement>(
                    Source{},
                    b.create<ast::IndexAccessorExpression>(Source{}, b.Expr(arr_var), b.Expr(i)),
                    b.Call(
                        Source{}, b.Expr(el),
                        utils::Vector<const ast::Expression*, 1>{ElementOffset(i, arr->Stride())}));
            });
            auto* ret = b.create<ast::ReturnStatement>(Source{}, b.Expr(arr_var));
            // The return type is built anew instead of reusing arr_ty, which gives the declaration
            // and the signature a type expression each.
            AddFunc(name, std::move(params), Transform::CreateASTTypeFor(ctx, ty),
                    b.Block(utils::Vector<const ast::Statement*, 3>{decl, loop, ret}),
                    utils::Empty);
        } else {
            // Matrices and structures have a fixed, usually small number of parts, so these are
            // loaded by one call each and given to the constructor in order, without a loop.
            utils::Vector<const ast::Expression*, 8> values;
            if (auto* mat = ty->As<type::Matrix>(); IsExactly<type::Matrix>(ty)) {
                const Symbol col = LoadFunc(mat->ColumnType(), space, buffer);
                for (uint32_t c = 0; c < mat->Columns(); c++) {
                    // The column stride, not the size of a column, is the distance between
                    // columns: a vec3f column takes 12 bytes and the next one starts at 16.
                    values.Push(b.Call(Source{}, b.Expr(col),
                                       utils::Vector<const ast::Expression*, 1>{
                                           OffsetPlus(c * mat->ColumnStride())}));
                }
            } else if (auto* str = ty->As<type::Struct>()) {
                // Members are visited in declaration order, which is the order the structure's
                // constructor expects. Each uses its own byte offset, so gaps between members are
                // skipped.
                for (auto* member : str->Members()) {
                    auto* arg = OffsetPlus(member->Offset());
                    const Symbol fn = LoadFunc(member->Type()->UnwrapRef(), space, buffer);
                    values.Push(b.Call(Source{}, b.Expr(fn),
                                       utils::Vector<const ast::Expression*, 1>{arg}));
                }
            }
            ast::Type ret_ty = Transform::CreateASTTypeFor(ctx, ty);
            auto* ret = b.create<ast::ReturnStatement>(
                Source{},
                b.Call(Source{}, Transform::CreateASTTypeFor(ctx, ty).expr, std::move(values)));
            AddFunc(name, std::move(params), ret_ty,
                    b.Block(utils::Vector<const ast::Statement*, 1>{ret}), utils::Empty);
        }
        // Entered only once the function is complete. The recursion cannot come back to this key
        // before that, because a type does not contain itself.
        load_funcs.Add(key, name);
        return name;
    }

    // The counterpart of LoadFunc(): the function takes an offset and a value, and splits
    // composite types in the same way. Only storage buffers can be written, so there is no address
    // space parameter.
    Symbol StoreFunc(const type::Type* ty, Symbol buffer) {
        const HelperKey key{ty, buffer, builtin::Function::kNone};
        if (auto* found = store_funcs.Find(key)) {
            return *found;
        }
        const Symbol name = b.Symbols().New(buffer.Name() + "_store");
        utils::Vector<const ast::Parameter*, 2> params{
            Param("offset", b.ty.u32()), Param("value", Transform::CreateASTTypeFor(ctx, ty))};
        if (auto data_type = DataTypeFor(ty)) {
            AddFunc(name, std::move(params), ast::Type{}, nullptr,
                    Bodiless(Intrinsic::Op::kStore, *data_type, builtin::AddressSpace::kStorage,
                             buffer));
        } else {
            utils::Vector<const ast::Statement*, 8> body;
            // Builds one call statement that stores a single part. The calls are separate
            // statements and run in the order in which they are pushed.
            auto call = [&](Symbol fn, const ast::Expression* off, const ast::Expression* value) {
                return b.create<ast::CallStatement>(
                    Source{}, b.Call(Source{}, b.Expr(fn),
                                     utils::Vector<const ast::Expression*, 2>{off, value}));
            };
            if (auto* arr = ty->As<type::Array>(); IsExactly<type::Array>(ty)) {
                // The loop indexes with a counter known only at run time. Copying the parameter
                // into a variable first turns that into an index into memory instead of one into a
                // value.
                const Symbol array = b.Symbols().New("array");
                body.Push(b.Decl(b.create<ast::Var>(Source{}, b.Ident(array), ast::Type{}, nullptr,
                                                    nullptr, b.Expr("value"), utils::Empty)));
                const Symbol el = StoreFunc(arr->ElemType()->UnwrapRef(), buffer);
                body.Push(Loop(CountOf(arr), [&](Symbol i) {
                    return call(
                        el, ElementOffset(i, arr->Stride()),
                        b.create<ast::IndexAccessorExpression>(Source{}, b.Expr(array), b.Expr(i)));
                }));
            } else if (auto* mat = ty->As<type::Matrix>(); IsExactly<type::Matrix>(ty)) {
                // The columns are selected by literal indices, so the parameter can be indexed
                // directly and needs no copy.
                const Symbol col = StoreFunc(mat->ColumnType(), buffer);
                for (uint32_t c = 0; c < mat->Columns(); c++) {
                    body.Push(call(
                        col, OffsetPlus(c * mat->ColumnStride()),
                        b.create<ast::IndexAccessorExpression>(Source{}, b.Expr("value"), U32(c))));
                }
            } else if (auto* str = ty->As<type::Struct>()) {
                // Stores member by member, so bytes between members are not written. The names are
                // cloned because the value has the destination program's structure type, whose
                // members may have been renamed.
                for (auto* member : str->Members()) {
                    auto* off = OffsetPlus(member->Offset());
                    auto* value = b.create<ast::MemberAccessorExpression>(
                        Source{}, b.Expr("value"), b.Ident(ctx.Clone(member->Name())));
                    const Symbol fn = StoreFunc(member->Type()->UnwrapRef(), buffer);
                    body.Push(call(fn, off, value));
                }
            }
            AddFunc(name, std::move(params), ast::Type{}, b.Block(std::move(body)), utils::Empty);
        }
        // Kept apart from load_funcs, whose keys look the same for the same type and buffer.
        store_funcs.Add(key, name);
        return name;
    }

    // Returns the name of a bodiless function that stands for one atomic builtin on one buffer and
    // element type. The pointer argument of the builtin is replaced by the byte offset, and the
    // remaining arguments keep their order.
    Symbol AtomicFunc(const type::Type* el_ty, const sem::Builtin* builtin, Symbol buffer) {
        const HelperKey key{el_ty, buffer, builtin->Type()};
        if (auto* found = atomic_funcs.Find(key)) {
            return *found;
        }
        utils::Vector<const ast::Parameter*, 3> params{Param("offset", b.ty.u32())};
        // Starts at 1 because parameter 0 is the pointer. For atomicAdd this gives offset and
        // param_1.
        for (size_t i = 1; i < builtin->Parameters().Length(); i++) {
            params.Push(Param("param_" + std::to_string(i),
                              Transform::CreateASTTypeFor(ctx, builtin->Parameters()[i]->Type())));
        }
        auto op = AtomicOp(builtin->Type());
        // Reported but not returned from: the fallback below fills in kAtomicLoad, so that the
        // function can still be assembled next to the error.
        if (!op) {
            VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                << "invalid IntrinsicType for DecomposeMemoryAccess::Intrinsic: "
                << el_ty->TypeInfo().name;
        }
        auto data_type = DataTypeFor(el_ty);
        utils::Vector<const ast::Attribute*, 2> attrs;
        if (data_type) {
            attrs = Bodiless(op.value_or(Intrinsic::Op::kAtomicLoad), *data_type,
                             builtin::AddressSpace::kStorage, buffer);
        } else {
            VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                << "IntrinsicAtomicFor() returned nullptr for op " << builtin->str() << " and type "
                << el_ty->TypeInfo().name;
        }
        ast::Type ret;
        // The result type of this builtin is a structure that WGSL source cannot name, so a
        // structure with the same members is declared for the helper to return.
        if (builtin->Type() == builtin::Function::kAtomicCompareExchangeWeak) {
            if (auto* str = builtin->ReturnType()->As<type::Struct>()) {
                utils::Vector<const ast::StructMember*, 2> members;
                for (auto* member : str->Members()) {
                    members.Push(b.create<ast::StructMember>(
                        Source{}, b.Ident(ctx.Clone(member->Name())),
                        Transform::CreateASTTypeFor(ctx, member->Type()), utils::Empty));
                }
                const Symbol ret_name = b.Symbols().New("atomic_compare_exchange_weak_ret_type");
                // Pushed before the function, so that the structure also ends up in front of the
                // function that returns it.
                helpers.push_back(b.create<ast::Struct>(Source{}, b.Ident(ret_name),
                                                        std::move(members), utils::Empty));
                ret = ast::Type{b.Expr(ret_name)};
            } else {
                VESK_INTERNAL_ERROR(Transform, b.Diagnostics()) << "VESK_ASSERT(Transform, str)";
            }
        } else {
            ret = Transform::CreateASTTypeFor(ctx, builtin->ReturnType());
        }
        // Joins the buffer's name and the builtin's text without a separator; a buffer b and
        // atomicAdd give batomicAdd, which New() may extend to keep it unique.
        const Symbol name = b.Symbols().New(buffer.Name() + builtin->str());
        AddFunc(name, std::move(params), ret, nullptr, std::move(attrs));
        atomic_funcs.Add(key, name);
        return name;
    }

    Symbol BufferName(const BufferAccess& access) {
        // Cloning the symbol yields the buffer's name in the destination program, where it may
        // differ from the source.
        return ctx.Clone(access.var->Declaration()->name->symbol);
    }

    // Finds all accesses in one pass over the nodes. It needs an operand to come before the
    // expression that uses it, since each accessor takes over what its object has left in the map.
    // Apart from the replacements for atomic calls, it only records; loads and stores are
    // registered afterwards, once it is known which accesses are complete.
    void Scan(const Program* src) {
        const sem::Info& sem = src->Sem();
        for (const ast::Node* node : src->ASTNodes().Objects()) {
            if (IsExactly<ast::IdentifierExpression>(node)) {
                auto* expr = node->As<ast::IdentifierExpression>();
                auto* value = sem.Get<sem::ValueExpression>(expr);
                // An identifier that is read has a load wrapped around the variable use, so the
                // load is removed to reach the variable in both cases.
                auto* user = value ? value->UnwrapLoad()->As<sem::VariableUser>() : nullptr;
                auto* global = IsExactly<sem::VariableUser>(user)
                                   ? user->Variable()->As<sem::GlobalVariable>()
                                   : nullptr;
                if (IsExactly<sem::GlobalVariable>(global) &&
                    (global->AddressSpace() == builtin::AddressSpace::kStorage ||
                     global->AddressSpace() == builtin::AddressSpace::kUniform)) {
                    // Each access begins as the whole buffer: offset 0 and the store type of the
                    // variable. Accessors further out narrow it down.
                    AddAccess(expr, {global, ToOffset(0u), global->Type()->UnwrapRef()});
                }
            } else if (IsExactly<ast::MemberAccessorExpression>(node)) {
                auto* accessor = node->As<ast::MemberAccessorExpression>();
                auto* value = sem.Get<sem::ValueExpression>(accessor);
                auto* swizzle = value ? value->UnwrapLoad()->As<sem::Swizzle>() : nullptr;
                if (swizzle) {
                    // A swizzle of several components, such as v.xz, does not take the object's
                    // access. The vector then stays in the map and is loaded as a whole, and the
                    // swizzle is applied to the loaded value.
                    if (swizzle->Indices().Length() != 1) {
                        continue;
                    }
                    BufferAccess access = TakeAccess(accessor->object);
                    if (!access.var) {
                        continue;
                    }
                    auto* vec = access.type->As<type::Vector>();
                    // A single component is addressed directly: v.z of a vec4f lies at 4 * 2 = 8
                    // bytes from the start of the vector.
                    AddAccess(accessor,
                              {access.var,
                               Add(access.offset, Mul(vec->type()->Size(), swizzle->Indices()[0])),
                               vec->type()});
                    continue;
                }
                // The object has no entry when it is not part of a buffer, for example a local
                // structure; the accessor is then cloned as it is.
                BufferAccess access = TakeAccess(accessor->object);
                if (!access.var) {
                    continue;
                }
                auto* str = access.type->As<type::Struct>();
                auto* member = str ? str->FindMember(accessor->member->symbol) : nullptr;
                if (member) {
                    // Narrows the access to the member. If the object lies at 32 and the member at
                    // offset 8 in the structure, Add() folds them to 40.
                    AddAccess(accessor,
                              {access.var, Add(access.offset, member->Offset()), member->Type()});
                }
            } else if (IsExactly<ast::IndexAccessorExpression>(node)) {
                auto* accessor = node->As<ast::IndexAccessorExpression>();
                // Only the object's access is taken. An access in the index keeps its own entry
                // and becomes a separate load inside the offset.
                BufferAccess access = TakeAccess(accessor->object);
                if (!access.var) {
                    continue;
                }
                const Offset* product = nullptr;
                const type::Type* el = nullptr;
                if (auto* arr = access.type->As<type::Array>();
                    IsExactly<type::Array>(access.type)) {
                    // For an array at offset 16 with a stride of 4, index 3 folds to 28, while a
                    // variable index i of type u32 gives 16u + 4u * i.
                    product = Mul(arr->Stride(), accessor->index);
                    el = arr->ElemType();
                } else if (auto* vec = access.type->As<type::Vector>()) {
                    // Vector components are packed, so the element size serves as the stride.
                    product = Mul(vec->type()->Size(), accessor->index);
                    el = vec->type();
                } else if (auto* mat = access.type->As<type::Matrix>();
                           IsExactly<type::Matrix>(access.type)) {
                    // Indexing a matrix selects a column, and a further index or swizzle on it
                    // narrows the access to one component.
                    product = Mul(mat->ColumnStride(), accessor->index);
                    el = mat->ColumnType();
                }
                if (product) {
                    AddAccess(accessor, {access.var, Add(access.offset, product), el});
                }
            } else if (IsExactly<ast::UnaryOpExpression>(node)) {
                auto* unary = node->As<ast::UnaryOpExpression>();
                // Passes the access through unchanged, because arrayLength() and the atomic
                // builtins receive their buffer as an address and look for the access on that
                // argument.
                if (unary->op == ast::UnaryOp::kAddressOf) {
                    BufferAccess access = TakeAccess(unary->expr);
                    if (access.var) {
                        AddAccess(unary, access);
                    }
                }
            } else if (IsExactly<ast::AssignmentStatement>(node)) {
                auto* assign = node->As<ast::AssignmentStatement>();
                // Takes the access off the left side, so that the target is not also replaced by a
                // load. Accesses on the right side stay in the map and are loaded. Compound
                // assignments and increments are different node classes and are not recorded as
                // stores.
                BufferAccess access = TakeAccess(assign->lhs);
                if (access.var) {
                    stores.push_back(Store{assign, access});
                }
            } else if (IsExactly<ast::CallExpression>(node)) {
                auto* call_expr = node->As<ast::CallExpression>();
                auto* value = sem.Get<sem::ValueExpression>(call_expr);
                // The call may be wrapped in a conversion from an abstract type, which is removed
                // first.
                auto* call = value ? value->UnwrapMaterialize()->As<sem::Call>() : nullptr;
                auto* builtin = call && IsExactly<sem::Builtin>(call->Target())
                                    ? call->Target()->As<sem::Builtin>()
                                    : nullptr;
                if (!builtin || call_expr->args.IsEmpty()) {
                    continue;
                }
                if (builtin->Type() == builtin::Function::kArrayLength) {
                    // The result is dropped on purpose: arrayLength() needs the buffer itself, and
                    // an entry left in the map would turn its argument into a load.
                    TakeAccess(call_expr->args[0]);
                } else if (builtin->IsAtomic()) {
                    BufferAccess access = TakeAccess(call_expr->args[0]);
                    // Atomics in workgroup memory have no entry in the map, so those calls are
                    // left as they are.
                    if (access.var) {
                        atomics = true;
                        ctx.Replace(call_expr, [this, call_expr, access, builtin] {
                            // Building the offset may clone index expressions and create their
                            // load helpers, which then come before the atomic helper in the list.
                            auto* offset = access.offset->Build(ctx);
                            auto* atomic = access.type->As<type::Atomic>();
                            const Symbol buffer = BufferName(access);
                            const Symbol fn = AtomicFunc(atomic->Type(), builtin, buffer);
                            utils::Vector<const ast::Expression*, 8> args{offset};
                            // Argument 0 is the address, which the offset has replaced. The others
                            // are cloned, so buffer reads within them are rewritten too.
                            for (size_t i = 1; i < call_expr->args.Length(); i++) {
                                args.Push(ctx.Clone(call_expr->args[i]));
                            }
                            return b.Call(Source{}, b.Expr(fn), std::move(args));
                        });
                    }
                }
            }
        }
    }

    // Must run after Scan(), because only then is it settled which entries remain in the map. The
    // builders registered here capture this as a plain pointer and run during the clone, so the
    // State has to outlive them.
    void RegisterReplacements() {
        for (const ast::Expression* expr : expression_order) {
            const BufferAccess* found = accesses.Find(expr);
            // An enclosing expression, a store, an atomic call or arrayLength() has taken this
            // access over, so the inner expression gets no load.
            if (found == nullptr) {
                continue;
            }
            // Copied into the builder, which therefore does not depend on the map when it runs.
            const BufferAccess access = *found;
            ctx.Replace(expr, [this, access] {
                auto* offset = access.offset->Build(ctx);
                const Symbol buffer = BufferName(access);
                const Symbol fn = LoadFunc(access.type, access.var->AddressSpace(), buffer);
                return b.Call(Source{}, b.Expr(fn),
                              utils::Vector<const ast::Expression*, 1>{offset});
            });
        }
        // The whole statement is replaced, since an assignment turns into a call statement.
        for (const Store& store : stores) {
            ctx.Replace(store.assignment, [this, store] {
                auto* offset = store.target.offset->Build(ctx);
                const Symbol buffer = BufferName(store.target);
                const Symbol fn = StoreFunc(store.target.type, buffer);
                // Cloned last, after the offset and the store helper. Load helpers needed by the
                // value therefore follow the store helper in the list.
                auto* value = ctx.Clone(store.assignment->rhs);
                return b.create<ast::CallStatement>(
                    Source{}, b.Call(Source{}, b.Expr(fn),
                                     utils::Vector<const ast::Expression*, 2>{offset, value}));
            });
        }
    }
};

}  // namespace

DecomposeMemoryAccess::DecomposeMemoryAccess() = default;

DecomposeMemoryAccess::~DecomposeMemoryAccess() = default;

bool DecomposeMemoryAccess::DeclaresNoBuffer(const Program* src) {
    for (auto* decl : src->AST().GlobalDeclarations()) {
        // Functions and other declarations that are not variables have no sem::Variable, so the
        // lookup gives null and they are passed over.
        auto* var = src->Sem().Get<sem::Variable>(decl);
        if (var && (var->AddressSpace() == builtin::AddressSpace::kStorage ||
                    var->AddressSpace() == builtin::AddressSpace::kUniform)) {
            return false;
        }
    }
    return true;
}

// Looks at declarations, not at uses, so the answer is cheap and errs towards work: for a buffer
// that is declared but not named in a function it is kSome, although Edit() then declines.
Transform::Work DecomposeMemoryAccess::HasWork(const Program* src, const DataMap&) const {
    return DeclaresNoBuffer(src) ? Work::kNone : Work::kSome;
}

Aspects DecomposeMemoryAccess::HasWorkReads() const {
    return kOtherAspects;
}

// Tells whether a compound assignment, an increment or a decrement may change a buffer. Scan()
// does not record such statements as stores, so FusesAfter() needs to know about them.
bool DecomposeMemoryAccess::UpdatesABuffer(const Program* src) {
    for (const ast::Node* node : src->ASTNodes().Objects()) {
        const ast::Expression* target = nullptr;
        if (auto* assign = node->As<ast::CompoundAssignmentStatement>()) {
            target = assign->lhs;
        } else if (auto* inc_dec = node->As<ast::IncrementDecrementStatement>()) {
            target = inc_dec->lhs;
        } else {
            continue;
        }
        const type::Type* ty = src->TypeOf(target);
        auto* ref = ty ? ty->As<type::Reference>() : nullptr;
        // A target whose type is missing or not a reference counts as a buffer as well. The
        // mistaken answer then only prevents a fusion.
        if (ref == nullptr || ref->AddressSpace() == builtin::AddressSpace::kStorage ||
            ref->AddressSpace() == builtin::AddressSpace::kUniform) {
            return true;
        }
    }
    return false;
}

bool DecomposeMemoryAccess::MovesWholeArrays(const Program* src) {
    // Whether a value of `ty` holds an array with a count, which a helper loads or stores
    // element by element. Types hold no cycle; each is looked at once per value it is met in.
    auto holds_array = [](const type::Type* ty) {
        // A work list instead of recursion. Structures and runtime-sized arrays put their parts on
        // it, and the search ends at the first array with a count.
        utils::Vector<const type::Type*, 8> pending{ty};
        while (!pending.IsEmpty()) {
            const type::Type* t = pending.Pop();
            if (auto* arr = t->As<type::Array>()) {
                // A runtime-sized array is not moved as a whole, so it does not count itself, but
                // its elements may hold an array that does.
                if (!arr->Count()->Is<type::RuntimeArrayCount>()) {
                    return true;
                }
                pending.Push(arr->ElemType());
            } else if (auto* str = t->As<type::Struct>()) {
                for (const type::StructMember* member : str->Members()) {
                    pending.Push(member->Type());
                }
            }
        }
        return false;
    };
    auto in_buffer = [](const type::Type* ty) {
        // A missing type, or one that is not a reference, counts as outside a buffer, so the
        // callers can read through the type after this test has passed.
        auto* ref = ty ? ty->As<type::Reference>() : nullptr;
        return ref && (ref->AddressSpace() == builtin::AddressSpace::kStorage ||
                       ref->AddressSpace() == builtin::AddressSpace::kUniform);
    };
    // A value moved out of or into a buffer is the buffer's whole store type or a part of it,
    // reached through a buffer variable or a pointer parameter into a buffer. Where no buffer's
    // store type holds an array with a count, and no parameter points into a buffer, no value
    // moved does: the tree need not be walked.
    bool may_move = false;
    // Uses the store types alone as a first filter. A program whose only buffer is an array of u32
    // without a count ends here without a walk over its nodes.
    for (const ast::Variable* var : src->AST().GlobalVariables()) {
        auto* sem_var = src->Sem().Get(var);
        may_move = may_move || (sem_var && in_buffer(sem_var->Type()) &&
                                holds_array(sem_var->Type()->UnwrapRef()));
    }
    for (const ast::Function* fn : src->AST().Functions()) {
        for (const ast::Parameter* param : fn->params) {
            auto* ptr = vesk::As<type::Pointer>(src->TypeOf(param));
            may_move =
                may_move || (ptr && (ptr->AddressSpace() == builtin::AddressSpace::kStorage ||
                                     ptr->AddressSpace() == builtin::AddressSpace::kUniform));
        }
    }
    if (!may_move) {
        return false;
    }
    for (const ast::Node* node : src->ASTNodes().Objects()) {
        if (auto* assign = node->As<ast::AssignmentStatement>()) {
            // Covers the values that StoreFunc() would write. Storing a single element, as in b[i]
            // = 1.0, has a scalar target and does not count.
            const type::Type* target = src->TypeOf(assign->lhs);
            if (in_buffer(target) && holds_array(target->UnwrapRef())) {
                return true;
            }
        } else if (auto* load = src->Sem().Get<sem::Load>(node)) {
            // Covers the values that LoadFunc() would read: copying a whole array with a count out
            // of a buffer counts, reading one of its elements does not.
            if (in_buffer(load->Reference()->Type()) && holds_array(load->Type())) {
                return true;
            }
        }
    }
    return false;
}

Aspects DecomposeMemoryAccess::Changes(const Program* src, const DataMap&) const {
    // The helpers that load and store arrays loop over the elements.
    return MovesWholeArrays(src) ? kBufferAccesses | kLoops : kBufferAccesses;
}

bool DecomposeMemoryAccess::FusesAfter(Aspects earlier, const Program* src, const DataMap&) const {
    // Clears the four aspects that are accepted; a single other bit left over rules the fusion
    // out.
    if ((earlier & ~(kIndexClamps | kEntryPointInterface | kBuiltinCalls | kCompoundAssignments)) !=
        0) {
        return false;
    }
    // An expanded update of a buffer would be a plain assignment that Scan() cannot see in the
    // source nodes, so compound assignments are accepted only where none of them touches a buffer.
    return (earlier & kCompoundAssignments) == 0 || !UpdatesABuffer(src);
}

bool DecomposeMemoryAccess::Edit(CloneContext& ctx, const DataMap&, DataMap&, Sharing) const {
    const Program* src = ctx.src;
    // Returning false declines. This test comes first because it spares the scan for programs
    // without buffers.
    if (DeclaresNoBuffer(src)) {
        return false;
    }
    // Accesses are followed from the buffer variables only: through a pointer parameter into a
    // buffer, a call would load the whole buffer. DirectVariableAccess removes such parameters.
    for (const ast::Function* fn : src->AST().Functions()) {
        for (const ast::Parameter* param : fn->params) {
            auto* ptr = vesk::As<type::Pointer>(src->TypeOf(param));
            if (ptr && (ptr->AddressSpace() == builtin::AddressSpace::kStorage ||
                        ptr->AddressSpace() == builtin::AddressSpace::kUniform)) {
                ctx.dst->Diagnostics().AddError(
                    diag::System::Transform,
                    "DecomposeMemoryAccess cannot take the pointer parameter '" +
                        param->name->symbol.Name() + "' into the '" +
                        builtin::ToString(ptr->AddressSpace()) +
                        "' address space: run DirectVariableAccess first",
                    param->source);
                // Returns true although nothing was rewritten: the error in the diagnostics makes
                // the result invalid, and false would read as having nothing to do.
                return true;
            }
        }
    }
    // Held by the builders of the functions below, which the context keeps until it is destroyed:
    // the state lives until the clone has run every builder.
    auto state = std::make_shared<State>(ctx);
    // The order matters: the scan has to finish before RegisterReplacements() can tell complete
    // reads from inner ones, and both have to be done before the clone starts.
    state->Scan(src);
    if (state->expression_order.empty() && state->stores.empty() && !state->atomics) {
        // No buffer is named in a function: the clone would copy the program as it is. A program
        // whose buffers only arrayLength() names is copied, so that CalculateArrayLength, sharing
        // the context, finds the calls in the order of that copy (see CalculateArrayLength::Edit).
        return false;
    }
    state->RegisterReplacements();
    // The accesses are all inside functions, so every helper is made while a function is cloned.
    // It stands right before that function: the function's clone is replaced by the first helper,
    // and the other helpers and the function itself follow it.
    const auto& globals = src->AST().GlobalDeclarations();
    for (const ast::Function* fn : src->AST().Functions()) {
        // The builder holds the shared pointer to the State by value. These copies keep alive the
        // State that the builders of loads, stores and atomics reach through a plain pointer.
        ctx.Replace(fn, [state, fn, &globals]() -> const ast::Node* {
            CloneContext& c = state->ctx;
            // Clones the function without consulting the replacement registered for it, which is
            // the one now running. The builders inside the body run during this call and fill
            // helpers.
            const ast::Function* out = c.CloneDirect(fn);
            // Either the function touches no buffer, or it needs only helpers that an earlier
            // function has already caused to be made.
            if (state->helpers.empty()) {
                return out;
            }
            std::vector<const ast::Node*> made;
            // Leaves the list empty for the next function, so that each helper is placed exactly
            // once.
            made.swap(state->helpers);
            // Starts at 1 because the first helper is returned below and takes the function's own
            // place. With helpers h0, h1 and h2 the module then holds h0, h1, h2 and the function,
            // in that order.
            for (size_t i = 1; i < made.size(); i++) {
                // Captures the node itself, since the vector is gone by the time the builder runs.
                c.InsertAfter(globals, fn, [node = made[i]] { return node; });
            }
            // Inserted last, so the function follows all of its new helpers.
            c.InsertAfter(globals, fn, [out] { return out; });
            return made[0];
        });
    }
    return true;
}

}  // namespace vesk::transform
