/*
 * Checks the semantic information a program holds by copying its syntax tree, resolving the copy
 * from nothing and comparing the two. `DiffWithFreshResolve` pairs each node with its copy during
 * the clone, and the index of a pair becomes a name that is valid in both programs. Two
 * `Describer` objects, one for each program, then turn the information of each node into text,
 * with references to other nodes written as such indices, so that plain string comparison finds
 * the differences. The chain-checking flag at the end is stored and read here, but the comparison
 * does not consult it.
 */
#include "vesk/transform/fresh_resolve_check.h"

#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "vesk/ast/module.h"
#include "vesk/ast/node.h"
#include "vesk/ast/variable.h"
#include "vesk/clone_context.h"
#include "vesk/constant/value.h"
#include "vesk/program_builder.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/call.h"
#include "vesk/sem/function.h"
#include "vesk/sem/module.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/struct.h"
#include "vesk/sem/type_expression.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/struct.h"
#include "vesk/type/type.h"
#include "vesk/utils/string_stream.h"

namespace vesk::transform {

namespace {

// One switch for the whole process, off at the start. It is atomic so that threads may read it
// while another sets it.
std::atomic<bool> chain_checking{false};

/// The most differences one comparison lists
constexpr size_t kMaxDifferences = 20;
/// The most scalars of one constant value written out; the rest are counted
constexpr size_t kMaxScalars = 256;

/// Describes the semantic information of the nodes of one program, naming other nodes by their
/// place in a list of nodes that both programs share.
class Describer {
  public:
    /// @param program the program
    /// @param places the place of each node of `program` in the shared list
    Describer(const Program& program, const std::unordered_map<const ast::Node*, size_t>& places)
        : sem_(program.Sem()), places_(places) {}

    /// @returns the description of what the program holds for `node`
    std::string Describe(const ast::Node* node) {
        // `out_` points at this local stream, so the private helpers may be called only while
        // `Describe` runs, and one object cannot serve two threads at once.
        utils::StringStream out;
        out_ = &out;
        const utils::CastableBase* info = sem_.Get(node);
        // Still a description: a node with information in one program and none in the other shows
        // up as a difference.
        if (info == nullptr) {
            return "none";
        }
        *out_ << info->TypeInfo().name;
        if (auto* expr = info->As<sem::ValueExpression>()) {
            ValueExpression(expr);
        } else if (auto* type_expr = info->As<sem::TypeExpression>()) {
            *out_ << " type " << TypeName(type_expr->Type());
        }
        // From here on the tests do not exclude one another: an object that is of several of these
        // kinds gets the text of each.
        if (auto* var = info->As<sem::Variable>()) {
            Variable(var);
        }
        if (auto* fn = info->As<sem::Function>()) {
            Function(fn);
        }
        if (auto* stmt = info->As<sem::Statement>()) {
            *out_ << " behaviours " << stmt->Behaviors().Mask() << " reachable "
                  << stmt->IsReachable();
            if (stmt->Parent() != nullptr) {
                *out_ << " parent " << Place(stmt->Parent()->Declaration());
            }
        }
        if (auto* type = info->As<type::Type>()) {
            *out_ << " type " << TypeName(type) << " size " << type->Size() << " align "
                  << type->Align();
            if (auto* str = type->As<type::Struct>()) {
                for (const type::StructMember* member : str->Members()) {
                    *out_ << " member " << member->Index() << " " << TypeName(member->Type())
                          << " @" << member->Offset() << " size " << member->Size();
                }
            }
        }
        if (auto* member = info->As<sem::StructMember>()) {
            *out_ << " " << TypeName(member->Type()) << " index " << member->Index() << " @"
                  << member->Offset() << " align " << member->Align() << " size " << member->Size();
        }
        return out.str();
    }

  private:
    static std::string TypeName(const type::Type* type) {
        return type ? type->FriendlyName() : "<no type>";
    }

    /// @returns the place of `node` in the shared list, written out
    std::string Place(const ast::Node* node) const {
        // Node pointers differ between the two programs, so they cannot be compared directly. The
        // node of pair 7 is written `#7` on both sides. A null pointer and a node that was not
        // cloned get texts of their own, which keeps the two cases apart.
        if (node == nullptr) {
            return "<null>";
        }
        auto it = places_.find(node);
        return it == places_.end() ? "<outside the module>" : "#" + std::to_string(it->second);
    }

    void ValueExpression(const sem::ValueExpression* expr) {
        *out_ << " type " << TypeName(expr->Type()) << " stage " << static_cast<int>(expr->Stage())
              << " side-effects " << expr->HasSideEffects();
        if (expr->ConstantValue() != nullptr) {
            *out_ << " value ";
            Constant(expr->ConstantValue());
        }
        if (expr->RootIdentifier() != nullptr) {
            *out_ << " root " << Place(expr->RootIdentifier()->Declaration());
        }
        if (auto* user = expr->As<sem::VariableUser>()) {
            *out_ << " variable " << Place(user->Variable()->Declaration());
        }
        if (auto* call = expr->As<sem::Call>()) {
            const sem::CallTarget* target = call->Target();
            *out_ << " returns " << TypeName(target->ReturnType()) << " target "
                  << target->TypeInfo().name;
            // A user function is named by its place and a builtin by its `str()`; for other
            // targets the return type and the class name have to do.
            if (auto* fn = target->As<sem::Function>()) {
                *out_ << " " << Place(fn->Declaration());
            } else if (auto* builtin = target->As<sem::Builtin>()) {
                *out_ << " " << builtin->str();
            }
        }
    }

    // Users are counted and not listed. Which variable a user refers to is compared in the
    // description of that user, through its `variable` part.
    void Variable(const sem::Variable* var) {
        *out_ << " type " << TypeName(var->Type()) << " stage " << static_cast<int>(var->Stage())
              << " space " << static_cast<int>(var->AddressSpace()) << " access "
              << static_cast<int>(var->Access()) << " users " << var->Users().Length();
        if (var->ConstantValue() != nullptr) {
            *out_ << " value ";
            Constant(var->ConstantValue());
        }
        if (var->Initializer() != nullptr) {
            *out_ << " initializer " << Place(var->Initializer()->Declaration());
        }
        if (auto* global = var->As<sem::GlobalVariable>()) {
            if (auto bp = global->BindingPoint()) {
                *out_ << " binding " << bp->group << "," << bp->binding;
            }
        }
        if (auto* param = var->As<sem::Parameter>()) {
            *out_ << " index " << param->Index() << " usage " << static_cast<int>(param->Usage());
        }
    }

    // Parameters, globals, calls and builtins enter as counts, while the ancestor entry points are
    // also listed by place.
    void Function(const sem::Function* fn) {
        *out_ << " returns " << TypeName(fn->ReturnType()) << " parameters "
              << fn->Parameters().Length() << " globals "
              << fn->DirectlyReferencedGlobals().Length() << "/"
              << fn->TransitivelyReferencedGlobals().Length() << " calls "
              << fn->DirectCalls().size() << " call-sites " << fn->CallSites().size()
              << " builtins " << fn->DirectlyCalledBuiltins().Length() << " entry-points "
              << fn->AncestorEntryPoints().size() << " workgroup";
        // A dimension without a value is written `-`, so the sizes 8, none and 1 give ` 8 - 1`.
        for (const auto& size : fn->WorkgroupSize()) {
            *out_ << " " << (size ? std::to_string(*size) : "-");
        }
        // Written in the order of the container, so the same entry points in another order count
        // as a difference.
        for (const sem::Function* ancestor : fn->AncestorEntryPoints()) {
            *out_ << " " << Place(ancestor->Declaration());
        }
    }

    /// Writes the scalars of `value` in element order, without recursion.
    void Constant(const constant::Value* value) {
        *out_ << TypeName(value->Type()) << "(";
        // An explicit stack in place of recursion, so a deeply nested constant does not use up the
        // call stack.
        std::vector<const constant::Value*> pending{value};
        size_t written = 0;
        size_t skipped = 0;
        while (!pending.empty()) {
            const constant::Value* v = pending.back();
            pending.pop_back();
            const size_t n = v->NumElements();
            // A value counts as a scalar when it has no elements, no type or no first element;
            // anything else is opened up.
            if (n == 0 || v->Type() == nullptr || v->Index(0) == nullptr) {
                // Past the limit, scalars are counted and no longer written: 300 scalars give 256
                // written ones and `and 44 more`.
                if (written == kMaxScalars) {
                    skipped++;
                    continue;
                }
                written++;
                std::visit(
                    [&](const auto& scalar) {
                        using S = std::decay_t<decltype(scalar)>;
                        // `std::monostate` has no stream operator, so the choice must be made at
                        // compile time. A value without a scalar is written as `?`.
                        if constexpr (std::is_same_v<S, std::monostate>) {
                            *out_ << " ?";
                        } else {
                            *out_ << " " << scalar;
                        }
                    },
                    v->ScalarValue());
                continue;
            }
            // Pushed from last to first because the stack hands back the newest entry first. For a
            // matrix with columns (1, 2) and (3, 4), the second column goes in before the first,
            // the first is popped and opened, and the text reads 1 2 3 4.
            for (size_t i = n; i > 0; i--) {
                pending.push_back(v->Index(i - 1));
            }
        }
        if (skipped) {
            *out_ << " and " << skipped << " more";
        }
        *out_ << " )";
    }

    // Both references are borrowed, so the program and its map of places must outlive the
    // describer.
    const sem::Info& sem_;
    const std::unordered_map<const ast::Node*, size_t>& places_;
    utils::StringStream* out_ = nullptr;
};

}  // namespace

// Returns an empty string when both programs agree, otherwise a line for each listed difference:
// first the nodes in the order they were cloned, then the extensions, then the order of
// declarations.
std::string DiffWithFreshResolve(const Program& program) {
    // The copy, with each original node paired with its copy as the copy is made.
    ProgramBuilder b;
    CloneContext ctx(&b, &program, true);
    std::vector<std::pair<const ast::Node*, const ast::Node*>> pairs;
    ctx.ReplaceAll([&](const ast::Node* node) -> const ast::Node* {
        // Calls the node's own `Clone`, as going through the context for the same node would lead
        // back to this handler. Children are cloned inside this call, so their pairs are appended
        // before the pair of their parent.
        auto* copy = static_cast<const ast::Node*>(node->Clone(ctx));
        pairs.emplace_back(node, copy);
        return copy;
    });
    ctx.Clone();
    // The builder is moved from here and must not be used again. The copies in `pairs` now belong
    // to `fresh`, which has to live until the comparison is done.
    const Program fresh(std::move(b));

    utils::StringStream out;
    size_t differences = 0;
    // Counts each difference but writes just the first 20, so 23 differences give 20 lines and a
    // closing `and 3 more`.
    auto difference = [&](const std::string& what) {
        if (differences++ < kMaxDifferences) {
            out << what << "\n";
        }
    };
    // Without a valid copy there is nothing sound to compare with, so this is reported as the
    // single difference.
    if (!fresh.IsValid()) {
        difference("the copy does not resolve: " + fresh.Diagnostics().Str());
        return out.str();
    }

    std::unordered_map<const ast::Node*, size_t> carried_places;
    std::unordered_map<const ast::Node*, size_t> fresh_places;
    carried_places.reserve(pairs.size());
    fresh_places.reserve(pairs.size());
    // Both maps give the two halves of a pair the same index, which is what makes the texts of
    // `Place` comparable.
    for (size_t i = 0; i < pairs.size(); i++) {
        carried_places.emplace(pairs[i].first, i);
        fresh_places.emplace(pairs[i].second, i);
    }
    // Each describer gets the map of its own program. With the maps swapped, node references would
    // be written as outside the module.
    Describer carried(program, carried_places);
    Describer resolved(fresh, fresh_places);
    for (size_t i = 0; i < pairs.size(); i++) {
        std::string held = carried.Describe(pairs[i].first);
        std::string made = resolved.Describe(pairs[i].second);
        if (held != made) {
            difference("node #" + std::to_string(i) + " (" + pairs[i].first->TypeInfo().name +
                       " at " + std::to_string(pairs[i].first->source.range.begin.line) + ":" +
                       std::to_string(pairs[i].first->source.range.begin.column) + "): carried " +
                       held + "; fresh " + made);
        }
    }

    const sem::Module* held_module = program.Sem().Module();
    const sem::Module* made_module = fresh.Sem().Module();
    // True when exactly one of the pointers is null. Two null pointers count as equal, and the
    // branch below then compares nothing.
    if ((held_module == nullptr) != (made_module == nullptr)) {
        difference("only one of the programs has a semantic module");
    } else if (held_module != nullptr) {
        // Copied into vectors to compare the elements one by one, in order, whatever container the
        // module keeps them in.
        std::vector<builtin::Extension> held(held_module->Extensions().begin(),
                                             held_module->Extensions().end());
        std::vector<builtin::Extension> made(made_module->Extensions().begin(),
                                             made_module->Extensions().end());
        if (held != made) {
            difference("the enabled extensions differ");
        }
        const auto& held_order = held_module->DependencyOrderedDeclarations();
        const auto& made_order = made_module->DependencyOrderedDeclarations();
        // Equal lengths are needed before the loop below may use one index for both lists.
        if (held_order.Length() != made_order.Length()) {
            difference("the declaration orders differ in length");
        } else {
            for (size_t i = 0; i < held_order.Length(); i++) {
                auto held_place = carried_places.find(held_order[i]);
                auto made_place = fresh_places.find(made_order[i]);
                // Declarations are matched by place. One that has no place in its map also counts
                // as different, and this test must come first, as the iterators may not be read
                // then.
                if (held_place == carried_places.end() || made_place == fresh_places.end() ||
                    held_place->second != made_place->second) {
                    difference("declaration " + std::to_string(i) +
                               " of the dependency order differs");
                    // One report is enough: a single moved declaration shifts those after it,
                    // which would fill the list with the same finding.
                    break;
                }
            }
        }
    }
    if (differences > kMaxDifferences) {
        out << "and " << (differences - kMaxDifferences) << " more\n";
    }
    return out.str();
}

void SetChainChecking(bool on) {
    // Relaxed order is enough because no other data is published through the flag. A thread may
    // therefore see a change a little late.
    chain_checking.store(on, std::memory_order_relaxed);
}

bool ChainChecking() {
    return chain_checking.load(std::memory_order_relaxed);
}

}  // namespace vesk::transform
