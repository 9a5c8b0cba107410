#ifndef SRC_VESK_TRANSFORM_BUILTIN_POLYFILL_STATE_H_
#define SRC_VESK_TRANSFORM_BUILTIN_POLYFILL_STATE_H_

// The working state of one BuiltinPolyfill run, shared by the files that build its helpers.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "vesk/ast/binary_op.h"
#include "vesk/ast/type.h"
#include "vesk/ast/unary_op.h"
#include "vesk/clone_context.h"
#include "vesk/number.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/symbol.h"
#include "vesk/transform/builtin_polyfill.h"
#include "vesk/utils/hash.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/vector.h"

namespace vesk::ast {
class BinaryExpression;
class Node;
class CallExpression;
class Expression;
class Statement;
}  // namespace vesk::ast
namespace vesk::sem {
class Builtin;
class Call;
class Info;
}  // namespace vesk::sem
namespace vesk::type {
class Type;
}  // namespace vesk::type

namespace vesk::transform {

/// The working state of one BuiltinPolyfill::Apply() call.
struct BuiltinPolyfill::State {
    /// The key of the operator helpers: the operator and its operand types, references
    /// unwrapped.
    struct BinaryOpSignature {
        /// The operator
        ast::BinaryOp op;
        /// The left operand type
        const type::Type* lhs;
        /// The right operand type
        const type::Type* rhs;

        /// @returns true when all three members are equal
        bool operator==(const BinaryOpSignature& other) const {
            return op == other.op && lhs == other.lhs && rhs == other.rhs;
        }
        /// @returns the hash of the signature
        uint64_t HashCode() const { return utils::HashOf(static_cast<uint32_t>(op), lhs, rhs); }
    };

    /// Constructor: the state makes its program in a builder of its own
    /// @param program the source program
    /// @param config the configuration
    State(const Program* program, const Config& config);
    /// Constructor: the state registers its edits on `shared`, a clone context that other
    /// transforms edit too (see BuiltinPolyfill::AsCloned), and puts each helper in front of the
    /// source's declarations as the clone makes them
    /// @param shared the clone context
    /// @param config the configuration
    State(CloneContext& shared, const Config& config);
    /// Constructor: a deciding state (see `deciding`) of `program` that neither makes nor
    /// reports anything: `decider` and `decider_ctx` hold only the name of the helpers it
    /// decides, which no program reads. Only for a configuration under which a deciding scan
    /// builds no helper (see DecidesWithoutBuilding()).
    /// @param program the source program
    /// @param config the configuration
    /// @param decider the builder of the decided names
    /// @param decider_ctx a clone context into `decider`, without a source
    State(const Program* program,
          const Config& config,
          ProgramBuilder& decider,
          CloneContext& decider_ctx);
    /// Destructor
    ~State();

    /// @returns true when a deciding scan under `builtins` builds no helper: every level it
    /// polyfills is one its builder handles, so none is built to report it
    static bool DecidesWithoutBuilding(const Builtins& builtins);

    /// Walks the source and registers the replacements; `changed` then tells whether there are
    /// any. A deciding state (see `deciding`) registers none and builds no helper.
    /// @param skip when given, the calls to pass over, which were scanned already
    void Scan(const utils::Hashset<const ast::Node*, 16>* skip = nullptr);

    /// Scans one node of the source, as Scan() does.
    void ScanNode(const ast::Node* node);

    /// Sharing the context after RobustIndices, scans first what Robustness makes as it walks
    /// the source (see RobustClamps), in order: the calls in the source expressions it clones,
    /// and its clamp() calls, whose helpers are made and handed over.
    /// @param skip receives the calls scanned, for Scan() to pass over
    void ScanWhatRobustnessMakes(utils::Hashset<const ast::Node*, 16>& skip);

    /// Walks the source, registers the replacements and builds the output.
    /// @returns the new program, or nothing when nothing had to change
    std::optional<Program> Run(const DataMap& inputs);

    /// @name Helper builders: each appends one function to the destination module and returns
    /// its name, or an invalid symbol when it cannot build one.
    /// @{
    Symbol Acosh(const type::Type* ty);
    Symbol Asinh(const type::Type* ty);
    Symbol Atanh(const type::Type* ty);
    Symbol ClampInteger(const type::Type* ty);
    Symbol Reflect(const type::Type* ty);
    Symbol Saturate(const type::Type* ty);
    Symbol SignInteger(const type::Type* ty);
    Symbol ConvertFloatToInt(const type::Type* source, const type::Type* target);
    Symbol IntDivMod(ast::BinaryOp op, const type::Type* lhs_ty, const type::Type* rhs_ty);
    Symbol FloatMod(const type::Type* lhs_ty, const type::Type* rhs_ty);
    Symbol CountLeadingZeros(const type::Type* ty);
    Symbol CountTrailingZeros(const type::Type* ty);
    Symbol ExtractBits(const type::Type* ty);
    Symbol FirstLeadingBit(const type::Type* ty);
    Symbol FirstTrailingBit(const type::Type* ty);
    Symbol InsertBits(const type::Type* ty);
    Symbol TextureSampleBaseClampToEdge();
    Symbol QuantizeToF16(const type::Type* vec_ty);
    Symbol WorkgroupUniformLoad(const type::Type* ty);
    /// @}

    /// @name Operator rewriters: each returns the replacement of one binary expression. They
    /// run while the program is cloned.
    /// @{
    const ast::Expression* ShiftModulo(const ast::BinaryExpression* expr);
    const ast::Expression* IntDivModCall(const ast::BinaryExpression* expr);
    const ast::Expression* FloatModCall(const ast::BinaryExpression* expr);
    /// @}

    /// @returns the call of textureStore `expr` rebuilt with the argument at `value_index`
    /// swizzled with "bgra"
    const ast::Expression* SwizzleStoredValue(const ast::CallExpression* expr, size_t value_index);

    /// @name Node makers of the helper bodies. None of the nodes carries a source location.
    /// @{

    /// @returns the type expression naming `ty` in the destination
    ast::Type T(const type::Type* ty);
    /// @returns an identifier expression of `name`
    const ast::Expression* Id(std::string_view name);
    /// @returns `lhs op rhs`
    const ast::Expression* Bin(ast::BinaryOp op,
                               const ast::Expression* lhs,
                               const ast::Expression* rhs);
    /// @returns `op e`
    const ast::Expression* Unary(ast::UnaryOp op, const ast::Expression* e);
    /// @returns the abstract-integer literal `v`
    const ast::Expression* AbstractInt(int64_t v);
    /// @returns the abstract-float literal `v`
    const ast::Expression* AbstractFloat(double v);
    /// @returns the i32 literal `v` (suffix i)
    const ast::Expression* I32(int64_t v);
    /// @returns the u32 literal `v` (suffix u)
    const ast::Expression* U32(uint32_t v);
    /// @returns a call of the builtin or function `name`
    const ast::Expression* CallOf(std::string_view name,
                                  utils::VectorRef<const ast::Expression*> args);
    /// @returns a call of the type `ty`
    const ast::Expression* CallOf(ast::Type ty, utils::VectorRef<const ast::Expression*> args);
    /// @returns `e` alone when `width` is 1, else `vecN(e)` without template arguments
    const ast::Expression* ScalarOrVector(uint32_t width, const ast::Expression* e);
    /// @returns `vecN<el>` for a width of 2, 3 or 4
    ast::Type Vec(ast::Type el, uint32_t width);
    /// @returns a `let` declaration of `name`
    const ast::Statement* LetDecl(std::string_view name, const ast::Expression* init);
    /// @returns a `var` declaration of `name`
    const ast::Statement* VarDecl(std::string_view name, const ast::Expression* init);
    /// @returns `lhs = rhs;`
    const ast::Statement* Assign(const ast::Expression* lhs, const ast::Expression* rhs);
    /// @returns `return e;`
    const ast::Statement* Return(const ast::Expression* e);
    /// Adds the helper function `name` to the module: at once for a state with a builder of its
    /// own; sharing the context, in front of the clones of the source's declarations, or before
    /// that of `helpers_before` when it is set
    void AddHelper(Symbol name,
                   utils::VectorRef<const ast::Parameter*> params,
                   ast::Type return_type,
                   utils::VectorRef<const ast::Statement*> body);
    /// Makes the helper function and adds it to the module (see AddHelper()).
    /// @returns the helper's name
    Symbol Helper(std::string_view prefix,
                  utils::VectorRef<std::pair<std::string_view, ast::Type>> params,
                  ast::Type return_type,
                  utils::VectorRef<const ast::Statement*> body);
    /// @returns the name that a deciding state gives every helper it does not build
    Symbol Decided();
    /// Reports a level that the builder of a builtin does not handle.
    /// @returns the invalid symbol
    Symbol UnhandledLevel(Level level);
    /// @}

    /// @returns the vector width of `ty`, or 1 for a scalar
    static uint32_t WidthOf(const type::Type* ty);

    /// @returns what the replacements registered on a shared context hold, so that the state
    /// lives as long as the context keeps them; nothing for a state with a builder of its own
    std::shared_ptr<State> Keep() const { return self.lock(); }

    /// The source program
    const Program* const src;
    /// The configuration
    const Config& cfg;

  private:
    /// The builder and clone context of a state that makes its program itself
    struct OwnClone {
        explicit OwnClone(const Program* program) : ctx(&b, program, true) {}
        ProgramBuilder b;
        CloneContext ctx;
    };
    std::unique_ptr<OwnClone> own_;

  public:
    /// The destination
    ProgramBuilder& b;
    /// The clone context from the source into the destination
    CloneContext& ctx;
    /// True when other transforms share `ctx`
    const bool shared;
    /// The state itself, when it is shared through a shared context (see Keep())
    std::weak_ptr<State> self;
    /// The semantic information of the source
    const sem::Info& sem;
    /// The helpers of the division and modulo operators
    utils::Hashmap<BinaryOpSignature, Symbol, 8> operator_helpers;
    /// The helpers of the builtin overloads
    utils::Hashmap<const sem::Builtin*, Symbol, 8> builtin_helpers;
    /// The helpers of the value conversions, by target type
    utils::Hashmap<const type::Type*, Symbol, 4> conversion_helpers;
    /// The helpers of integer clamp(), by the type clamped: one for the calls of the source and
    /// those that Robustness's clamps of texture arguments hand over (see RobustClamps)
    utils::Hashmap<const type::Type*, Symbol, 4> clamp_helpers;
    /// True when the destination enables quorvane_experimental_full_ptr_parameters
    bool full_ptr_parameters_enabled = false;
    /// True once a texture call was met whose coordinates or array index are signed
    bool signed_texture_args = false;
    /// True when the bgra8unorm polyfill is on and the source has the name "bgra8unorm": a type
    /// expression names a bgra8unorm storage texture only where the program spells the format
    /// (in the type itself or in an alias of it), so without the name there is none to respell
    bool names_bgra8unorm = false;
    /// True when the state only decides what a scan would do, for HasWork() and
    /// RewritesAsCloned(): Scan() then registers no replacement and builds no helper whose
    /// builder cannot fail, and sets `changed`, `operator_uses` and `pointer_helpers` as the scan
    /// that registers them does
    bool deciding = false;
    /// True when Scan() meets the calls and operators of function bodies in the order in which a
    /// clone of the source makes them, rather than in the order they were made
    bool in_clone_order = false;
    /// True once a replacement has been registered (deciding, would have been)
    bool changed = false;
    /// The operators whose replacements make their helpers as the clone reaches them (the
    /// division, modulo and float modulo operators), in the order of the scan: a state with a
    /// builder of its own puts each helper in front of the function whose clone makes it
    utils::Vector<const ast::BinaryExpression*, 8> operator_uses;
    /// Sharing the context: the function before whose clone the helper being made goes
    const ast::Function* helpers_before = nullptr;
    /// The signatures of the operator helpers, in the order they were made
    utils::Vector<BinaryOpSignature, 8> operator_order;

    /// Works out, for `operator_uses`, the helpers that the clone of each function makes first
    /// (those that no function before it makes), function by function in declaration order, and
    /// within one function in the order of the clone's walk.
    /// @param make whether to make them, in that order, each placed before its function (see
    /// AddHelper())
    /// @returns true when every operator stands in a function and no function whose clone makes
    /// a helper follows an entry point
    bool OperatorHelpersByFunction(bool make);
    /// True once a helper was made, or decided, that takes a pointer parameter
    /// (workgroupUniformLoad())
    bool pointer_helpers = false;

  private:
    /// The name of the helpers a deciding state does not build
    Symbol decided_;

  private:
    /// Decides the replacement of one call.
    void Call(const ast::CallExpression* expr);
    /// Decides the replacement of one binary expression.
    void BinaryOperator(const ast::BinaryExpression* expr);
    /// Respells one bgra8unorm storage-texture type expression; called only when that polyfill
    /// is on.
    void TypeExpression(const ast::Expression* expr);
    /// @returns the helper of the builtin call `call`, or the invalid symbol
    Symbol BuiltinHelper(const sem::Call* call);
    /// Sets `signed_texture_args` when `builtin`, a texture builtin, takes signed coordinates or
    /// a signed array index
    void NoteSignedTextureArguments(const sem::Builtin* builtin);
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_BUILTIN_POLYFILL_STATE_H_
