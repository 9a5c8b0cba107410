// Copyright 2026 The vesk Authors
//
// Expressions, identifiers, literals and attributes of the WGSL generator. All of them are
// printed by one loop over an explicit stack of pending pieces, so the depth of the tree never
// turns into depth of the native stack: a node writes its leading text at once and pushes the
// rest (sub-expressions and the text between them) in reverse order.

#include <cstdint>
#include <string>

#include "vesk/ast/binary_expression.h"
#include "vesk/ast/binding_attribute.h"
#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/bool_literal_expression.h"
#include "vesk/ast/builtin_attribute.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/diagnostic_attribute.h"
#include "vesk/ast/diagnostic_control.h"
#include "vesk/ast/diagnostic_rule_name.h"
#include "vesk/ast/float_literal_expression.h"
#include "vesk/ast/group_attribute.h"
#include "vesk/ast/id_attribute.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/internal_attribute.h"
#include "vesk/ast/interpolate_attribute.h"
#include "vesk/ast/invariant_attribute.h"
#include "vesk/ast/location_attribute.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/must_use_attribute.h"
#include "vesk/ast/operator_text.h"
#include "vesk/ast/phony_expression.h"
#include "vesk/ast/stage_attribute.h"
#include "vesk/ast/stride_attribute.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member_align_attribute.h"
#include "vesk/ast/struct_member_offset_attribute.h"
#include "vesk/ast/struct_member_size_attribute.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/workgroup_attribute.h"
#include "vesk/builtin/diagnostic_severity.h"
#include "vesk/program.h"
#include "vesk/sem/call.h"
#include "vesk/sem/struct.h"
#include "vesk/sem/value_constructor.h"
#include "vesk/sem/value_expression.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/float_to_string.h"
#include "vesk/writer/wgsl/generator_impl.h"

namespace vesk::writer::wgsl {

namespace {

/// @returns true when the object of an accessor is printed without parentheses
bool IsBareAccessorObject(const ast::Expression* object) {
    // The null test comes first because the object is queried next. A null object counts as not
    // bare, so PushObject puts parentheses around it and the null is reported later, when it is
    // popped.
    return object != nullptr &&
           object
               ->IsAnyOf<ast::AccessorExpression, ast::CallExpression, ast::IdentifierExpression>();
}

/// @returns the name of a pipeline stage, as ast::operator<<(PipelineStage) writes it
const char* StageName(ast::PipelineStage stage) {
    switch (stage) {
        case ast::PipelineStage::kNone:
            return "none";
        case ast::PipelineStage::kVertex:
            return "vertex";
        case ast::PipelineStage::kFragment:
            return "fragment";
        case ast::PipelineStage::kCompute:
            return "compute";
    }
    // Reached only by a value outside the listed stages. The result is an empty string and not
    // null, so the caller can stream it without a test.
    return "";
}

}  // namespace

/// The loop that prints expressions, identifiers and attributes from an explicit stack.
class GeneratorImpl::ExpressionWriter {
  public:
    // Keeps references to both arguments, so the generator and the stream must outlive the writer.
    // The Emit methods below create one as a local, fill it, call Run() once and drop it.
    ExpressionWriter(GeneratorImpl& gen, utils::TextStream& out) : gen_(gen), out_(out) {}

    /// Pushes an expression.
    void PushExpr(const ast::Expression* expr) { stack_.Push(Item{Kind::kExpr, expr}); }
    /// Pushes an identifier.
    void PushIdent(const ast::Identifier* ident) { stack_.Push(Item{Kind::kIdent, ident}); }
    /// Pushes a fixed text.
    void PushText(const char* text) { stack_.Push(Item{Kind::kText, text}); }
    /// Pushes the operator text of a binary operation.
    void PushBinaryOp(ast::BinaryOp op) {
        // Item's constructor takes only a pointer, so the operator is stored in the union
        // afterwards. The kind is what tells Run() to read op and not one of the pointers.
        Item item{Kind::kBinaryOp, nullptr};
        item.op = op;
        stack_.Push(item);
    }
    /// Pushes the expressions of `list`, separated by ", ", so that they pop in order.
    void PushList(utils::VectorRef<const ast::Expression*> list) {
        // Counts down from Length() to 1 and indexes with i - 1, so the unsigned counter never
        // passes below zero and an empty list pushes nothing. For a, b, c the pushes are c, ", ",
        // b, ", ", a, which pop as "a, b, c".
        for (size_t i = list.Length(); i > 0; i--) {
            PushExpr(list[i - 1]);
            // The separator lands on top of the element it precedes, so it is printed just before
            // it. The first element, at i == 1, gets none.
            if (i > 1) {
                PushText(", ");
            }
        }
    }
    /// Pushes the attributes of `attrs`, separated by " ", so that they pop in order.
    void PushAttributes(utils::VectorRef<const ast::Attribute*> attrs) {
        // Same backward walk as PushList. A single attribute gives no space at all, and callers
        // that need one after the last attribute must push it themselves, as Identifier does.
        for (size_t i = attrs.Length(); i > 0; i--) {
            stack_.Push(Item{Kind::kAttribute, attrs[i - 1]});
            if (i > 1) {
                PushText(" ");
            }
        }
    }

    /// Prints everything pushed.
    void Run() {
        // Handling an item may push more items. These lie above the older ones, so a node is
        // printed completely before the text or sibling that follows it.
        while (!stack_.IsEmpty()) {
            // The item is copied out before it is handled, because the handlers push onto this
            // same stack and may overwrite or move its storage.
            const Item item = stack_.Pop();
            switch (item.kind) {
                case Kind::kText:
                    out_ << item.text;
                    break;
                case Kind::kExpr:
                    Expression(item.expr);
                    break;
                case Kind::kIdent:
                    Identifier(item.ident);
                    break;
                case Kind::kName:
                    // Prints the bare name only. Sending a templated identifier with attributes
                    // through kIdent again at this point would push the same pieces once more,
                    // without end.
                    out_ << item.ident->symbol.NameView();
                    break;
                case Kind::kAttribute:
                    Attribute(item.attr);
                    break;
                case Kind::kBinaryOp:
                    BinaryOp(item.op);
                    break;
            }
        }
    }

  private:
    enum class Kind : uint8_t { kExpr, kIdent, kName, kText, kAttribute, kBinaryOp };
    // One pending piece: kind says which union member is meant. Texts are held by pointer and not
    // copied, so they must live until Run() has printed them; string literals, which are what this
    // class pushes, do.
    struct Item {
        // The pointer arrives as const void*, so the compiler cannot check that it fits the kind.
        // Each push must pair them correctly.
        Item(Kind k, const void* p) : kind(k), ptr(p) {}
        Kind kind;
        union {
            const void* ptr;
            const ast::Expression* expr;
            const ast::Identifier* ident;
            const ast::Attribute* attr;
            const char* text;
            ast::BinaryOp op;
        };
    };

    // Prints one node and leaves its sub-expressions on the stack. A branch must push them and
    // must not call Expression() for them, or the native stack would grow with the tree again.
    // Each branch returns, so a node that none of them takes ends in the error at the bottom.
    void Expression(const ast::Expression* expr) {
        if (expr == nullptr) {
            UnknownExpression();
            return;
        }
        if (IsExactly<ast::IndexAccessorExpression>(expr)) {
            auto* e = static_cast<const ast::IndexAccessorExpression*>(expr);
            // For a[i] the pieces pop as a, "[", i, "]". PushObject comes last because the object
            // is printed first.
            PushText("]");
            PushExpr(e->index);
            PushObject(e->object, /* index */ true);
            return;
        }
        if (IsExactly<ast::BinaryExpression>(expr)) {
            auto* e = static_cast<const ast::BinaryExpression*>(expr);
            // Since each operation brings its own parentheses, operator precedence never has to be
            // considered: a + b * c is written as (a + (b * c)), and the grouping of the tree
            // survives reading the text back.
            out_ << "(";
            PushText(")");
            PushExpr(e->rhs);
            PushText(" ");
            PushBinaryOp(e->op);
            PushText(" ");
            PushExpr(e->lhs);
            return;
        }
        if (IsExactly<ast::BitcastExpression>(expr)) {
            auto* e = static_cast<const ast::BitcastExpression*>(expr);
            out_ << "bitcast<";
            PushText(")");
            PushExpr(e->expr);
            PushText(">(");
            // The target type is itself an expression, so templated types such as vec2<f32> take
            // the same path as values: bitcast<vec2<f32>>(x).
            PushExpr(e->type.expr);
            return;
        }
        if (IsExactly<ast::CallExpression>(expr)) {
            auto* e = static_cast<const ast::CallExpression*>(expr);
            // The target goes on last and is printed first. With no arguments nothing lies between
            // the two parentheses, which gives "f()".
            PushText(")");
            PushArguments(e);
            PushText("(");
            PushExpr(e->target);
            return;
        }
        if (IsExactly<ast::IdentifierExpression>(expr)) {
            Identifier(static_cast<const ast::IdentifierExpression*>(expr)->identifier);
            return;
        }
        if (auto* lit = expr->As<ast::LiteralExpression>()) {
            // Literals have no sub-expressions, so they are written at once and nothing is pushed.
            gen_.EmitLiteral(out_, lit);
            return;
        }
        if (IsExactly<ast::MemberAccessorExpression>(expr)) {
            auto* e = static_cast<const ast::MemberAccessorExpression*>(expr);
            if (e->member) {
                stack_.Push(Item{Kind::kIdent, e->member});
            }
            // Chains unwind one accessor at a time: for a.b.c the outer node leaves c and "."
            // pending, then the popped a.b leaves b and "." above them, then a is printed.
            PushObject(e->object, /* index */ false);
            return;
        }
        if (IsExactly<ast::PhonyExpression>(expr)) {
            out_ << "_";
            return;
        }
        if (IsExactly<ast::UnaryOpExpression>(expr)) {
            auto* e = static_cast<const ast::UnaryOpExpression*>(expr);
            if (const char* text = ast::ToString(e->op)) {
                out_ << text;
            }
            // The parentheses also keep neighbouring operators apart. A double negation becomes
            // -(-(x)); without them the two minus signs would join into the WGSL token "--".
            out_ << "(";
            PushText(")");
            PushExpr(e->expr);
            return;
        }
        UnknownExpression();
    }

    /// Pushes the arguments of `call`, separated by ", ", so that they pop in order. A
    /// structure constructor with a value for every member also gets a value for each padding
    /// member that the structure's text declares.
    void PushArguments(const ast::CallExpression* call) {
        const auto& args = call->args;
        // Stays null unless the call has semantic information, is a sem::Call once unwrapped,
        // targets a value constructor and yields a structure. Every other call gets its arguments
        // unchanged.
        const sem::Struct* str = nullptr;
        if (auto* sem = gen_.Sem().GetVal(call)) {
            if (auto* c = sem->UnwrapMaterialize()->As<sem::Call>()) {
                if (c->Target()->Is<sem::ValueConstructor>()) {
                    str = c->Type()->As<sem::Struct>();
                }
            }
        }
        // An empty list is the zero-value constructor, which needs no padding values. The length
        // test also guards the loop below, which uses an argument's index to look up the layout of
        // the member with the same index.
        if (str == nullptr || str->Declaration() == nullptr || args.IsEmpty() ||
            args.Length() != str->Declaration()->members.Length()) {
            PushList(args);
            return;
        }
        const auto layout = gen_.StructLayout(str->Declaration());
        for (size_t i = args.Length(); i > 0; i--) {
            PushExpr(args[i - 1]);
            // Only whether padding is non-zero matters: the padding is a single member, so it
            // takes one value whatever its size. The text is pushed after the argument and
            // therefore printed before it. For members a and b with padding ahead of b, the pushes
            // are b, "0u, ", ", ", a, which pop as "a, 0u, b".
            if (layout[i - 1].padding) {
                PushText("0u, ");
            }
            if (i > 1) {
                PushText(", ");
            }
        }
    }

    /// Pushes the object of an accessor followed by "[" or ".", in parentheses unless the
    /// object never needs them.
    void PushObject(const ast::Expression* object, bool index) {
        // Bare objects give texts such as a[0], f(x).y or v.x. A binary operation gets a second
        // pair around its own: ((a + b))[i].
        if (IsBareAccessorObject(object)) {
            PushText(index ? "[" : ".");
        } else {
            // Can go straight to the stream because the accessor has just been popped: all text
            // before it is already written and the object is the next thing to print. Callers must
            // therefore push what follows the object before calling this method.
            out_ << "(";
            PushText(index ? ")[" : ").");
        }
        PushExpr(object);
    }

    void Identifier(const ast::Identifier* ident) {
        // A null identifier prints nothing and reports nothing, unlike a null expression, which
        // adds an error.
        if (ident == nullptr) {
            return;
        }
        if (IsExactly<ast::TemplatedIdentifier>(ident)) {
            auto* t = static_cast<const ast::TemplatedIdentifier*>(ident);
            PushText(">");
            PushList(t->arguments);
            // Without attributes the name comes first and can be written now. With attributes it
            // has to wait until they are printed, so it is pushed as kName. For an array with a
            // stride the pieces pop as "@stride(16)", " ", "array", "<", "f32, 4", ">".
            if (t->attributes.IsEmpty()) {
                out_ << t->symbol.NameView() << "<";
            } else {
                PushText("<");
                stack_.Push(Item{Kind::kName, t});
                PushText(" ");
                PushAttributes(t->attributes);
            }
            return;
        }
        out_ << ident->symbol.NameView();
    }

    void BinaryOp(ast::BinaryOp op) {
        // Follows the same rule as GeneratorImpl::EmitBinaryOp, so the two should change together.
        // After the error for kNone the operands are still printed.
        if (const char* text = ast::ToString(op)) {
            out_ << text;
        } else if (op == ast::BinaryOp::kNone) {
            gen_.Diagnostics().AddError(diag::System::Writer, "missing binary operation type");
        }
    }

    void Attribute(const ast::Attribute* attr) {
        // Written for every attribute before its class is known, so the branches below add only
        // the name and arguments.
        out_ << "@";
        if (attr == nullptr) {
            VESK_INTERNAL_ERROR(Writer, gen_.Diagnostics()) << "Unsupported attribute '<null>'";
            return;
        }
        if (IsExactly<ast::WorkgroupAttribute>(attr)) {
            auto* a = static_cast<const ast::WorkgroupAttribute*>(attr);
            out_ << "workgroup_size(";
            PushText(")");
            // y and z are optional and are pushed together with the comma before them. With z
            // null, the pieces pop as x, ", ", y, ")", for example workgroup_size(8, 4). x is
            // pushed without a test, so a null x is reported as an unknown expression.
            if (a->z) {
                PushExpr(a->z);
                PushText(", ");
            }
            if (a->y) {
                PushExpr(a->y);
                PushText(", ");
            }
            PushExpr(a->x);
        } else if (IsExactly<ast::StageAttribute>(attr)) {
            out_ << StageName(static_cast<const ast::StageAttribute*>(attr)->stage);
        } else if (IsExactly<ast::BindingAttribute>(attr)) {
            Call("binding(", static_cast<const ast::BindingAttribute*>(attr)->expr);
        } else if (IsExactly<ast::GroupAttribute>(attr)) {
            Call("group(", static_cast<const ast::GroupAttribute*>(attr)->expr);
        } else if (IsExactly<ast::LocationAttribute>(attr)) {
            Call("location(", static_cast<const ast::LocationAttribute*>(attr)->expr);
        } else if (IsExactly<ast::BuiltinAttribute>(attr)) {
            Call("builtin(", static_cast<const ast::BuiltinAttribute*>(attr)->builtin);
        } else if (IsExactly<ast::DiagnosticAttribute>(attr)) {
            // The control holds no expressions that would have to wait on the stack, so its whole
            // text is built and written at once.
            utils::TextStream control;
            gen_.EmitDiagnosticControl(control,
                                       static_cast<const ast::DiagnosticAttribute*>(attr)->control);
            out_ << control.str();
        } else if (IsExactly<ast::InterpolateAttribute>(attr)) {
            auto* a = static_cast<const ast::InterpolateAttribute*>(attr);
            out_ << "interpolate(";
            PushText(")");
            // The sampling argument is optional. When present it follows the type, as in
            // interpolate(perspective, centroid), so it is pushed first.
            if (a->sampling) {
                PushExpr(a->sampling);
                PushText(", ");
            }
            PushExpr(a->type);
        } else if (IsExactly<ast::InvariantAttribute>(attr)) {
            out_ << "invariant";
        } else if (IsExactly<ast::IdAttribute>(attr)) {
            Call("id(", static_cast<const ast::IdAttribute*>(attr)->expr);
        } else if (IsExactly<ast::MustUseAttribute>(attr)) {
            out_ << "must_use";
        } else if (IsExactly<ast::StructMemberOffsetAttribute>(attr)) {
            Call("offset(", static_cast<const ast::StructMemberOffsetAttribute*>(attr)->expr);
        } else if (IsExactly<ast::StructMemberSizeAttribute>(attr)) {
            Call("size(", static_cast<const ast::StructMemberSizeAttribute*>(attr)->expr);
        } else if (IsExactly<ast::StructMemberAlignAttribute>(attr)) {
            Call("align(", static_cast<const ast::StructMemberAlignAttribute*>(attr)->expr);
        } else if (IsExactly<ast::StrideAttribute>(attr)) {
            // The stride is a plain number in the node and not an expression, so nothing needs to
            // be pushed.
            out_ << "stride(" << static_cast<const ast::StrideAttribute*>(attr)->stride << ")";
        } else if (auto* internal = attr->As<ast::InternalAttribute>()) {
            out_ << "internal(" << internal->InternalName() << ")";
        } else {
            VESK_INTERNAL_ERROR(Writer, gen_.Diagnostics())
                << "Unsupported attribute '" << attr->TypeInfo().name << "'";
        }
    }

    /// Writes `open` and pushes `expr` and ")".
    void Call(const char* open, const ast::Expression* expr) {
        out_ << open;
        PushText(")");
        PushExpr(expr);
    }

    void UnknownExpression() {
        // Writes no text and does not stop Run(): the pieces around the bad node are still
        // printed, and one pass can collect several errors.
        gen_.Diagnostics().AddError(diag::System::Writer, "unknown expression type");
    }

    GeneratorImpl& gen_;
    utils::TextStream& out_;
    // The pending pieces; the last one pushed is printed next. It is empty again whenever Run()
    // returns.
    utils::Vector<Item, 32> stack_;
};

void GeneratorImpl::EmitExpression(utils::TextStream& out, const ast::Expression* expr) {
    // Every call has its own stack and drains it before returning, so the text is complete in the
    // stream when the caller goes on to write what follows.
    ExpressionWriter writer(*this, out);
    writer.PushExpr(expr);
    writer.Run();
}

// The class of the node is determined again in ExpressionWriter::Expression, so this method and
// the five like it below cannot print differently from EmitExpression. A null argument ends in the
// same "unknown expression type" error.
void GeneratorImpl::EmitIndexAccessor(utils::TextStream& out,
                                      const ast::IndexAccessorExpression* expr) {
    EmitExpression(out, expr);
}

void GeneratorImpl::EmitMemberAccessor(utils::TextStream& out,
                                       const ast::MemberAccessorExpression* expr) {
    EmitExpression(out, expr);
}

// Calls written this way also pass through PushArguments, so structure constructors get their
// padding values here too.
void GeneratorImpl::EmitCall(utils::TextStream& out, const ast::CallExpression* expr) {
    EmitExpression(out, expr);
}

void GeneratorImpl::EmitBitcast(utils::TextStream& out, const ast::BitcastExpression* expr) {
    EmitExpression(out, expr);
}

void GeneratorImpl::EmitBinary(utils::TextStream& out, const ast::BinaryExpression* expr) {
    EmitExpression(out, expr);
}

void GeneratorImpl::EmitUnaryOp(utils::TextStream& out, const ast::UnaryOpExpression* expr) {
    EmitExpression(out, expr);
}

void GeneratorImpl::EmitIdentifier(utils::TextStream& out, const ast::Identifier* ident) {
    // Needs the loop although it prints a single identifier, because template arguments are
    // expressions of any depth and attributes may precede the name.
    ExpressionWriter writer(*this, out);
    writer.PushIdent(ident);
    writer.Run();
}

void GeneratorImpl::EmitIdentifier(utils::TextStream& out, const ast::IdentifierExpression* expr) {
    // A null expression is handled like a null identifier and prints nothing. The conditional has
    // the identifier's pointer type, so this picks the other overload and does not call itself.
    EmitIdentifier(out, expr ? expr->identifier : nullptr);
}

void GeneratorImpl::EmitBinaryOp(utils::TextStream& out, ast::BinaryOp op) {
    if (const char* text = ast::ToString(op)) {
        out << text;
    } else if (op == ast::BinaryOp::kNone) {
        diagnostics_.AddError(diag::System::Writer, "missing binary operation type");
    }
}

void GeneratorImpl::EmitImageFormat(utils::TextStream& out, builtin::TexelFormat fmt) {
    // An undefined format is reported and leaves the stream untouched.
    if (fmt == builtin::TexelFormat::kUndefined) {
        diagnostics_.AddError(diag::System::Writer, "unknown image format");
        return;
    }
    out << builtin::ToString(fmt);
}

void GeneratorImpl::EmitLiteral(utils::TextStream& out, const ast::LiteralExpression* lit) {
    if (IsExactly<ast::BoolLiteralExpression>(lit)) {
        out << (static_cast<const ast::BoolLiteralExpression*>(lit)->value ? "true" : "false");
    } else if (IsExactly<ast::IntLiteralExpression>(lit)) {
        auto* i = static_cast<const ast::IntLiteralExpression*>(lit);
        out << i->value;
        switch (i->suffix) {
            case ast::IntLiteralExpression::Suffix::kI:
                out << 'i';
                break;
            case ast::IntLiteralExpression::Suffix::kU:
                out << 'u';
                break;
            // A number without a suffix is an AbstractInt in WGSL and takes its type from the
            // context, so nothing may be added here.
            default:
                break;
        }
    } else if (IsExactly<ast::FloatLiteralExpression>(lit)) {
        auto* f = static_cast<const ast::FloatLiteralExpression*>(lit);
        // A literal without a suffix is an AbstractFloat, which has 64-bit precision, so the full
        // double is printed.
        if (f->suffix == ast::FloatLiteralExpression::Suffix::kNone) {
            out << DoubleToExactString(f->value);
        } else {
            // The value is narrowed to float first, so the digits describe the f32 value and not
            // the double it is stored in. For 'h' this loses nothing either, since every f16 value
            // fits exactly in an f32.
            out << FloatToExactString(static_cast<float>(f->value));
            switch (f->suffix) {
                case ast::FloatLiteralExpression::Suffix::kF:
                    out << 'f';
                    break;
                case ast::FloatLiteralExpression::Suffix::kH:
                    out << 'h';
                    break;
                default:
                    break;
            }
        }
    } else {
        diagnostics_.AddError(diag::System::Writer, "unknown literal type");
    }
}

void GeneratorImpl::EmitAttributes(utils::TextStream& out,
                                   utils::VectorRef<const ast::Attribute*> attrs) {
    ExpressionWriter writer(*this, out);
    writer.PushAttributes(attrs);
    writer.Run();
}

void GeneratorImpl::EmitDiagnosticControl(utils::TextStream& out,
                                          const ast::DiagnosticControl& control) {
    // The rule name may be null and is then replaced by an empty string, so the pointer is not
    // followed.
    out << "diagnostic(" << builtin::ToString(control.severity) << ", "
        << (control.rule_name ? control.rule_name->String() : std::string()) << ")";
}

}  // namespace vesk::writer::wgsl
