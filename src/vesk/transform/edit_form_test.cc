#include "vesk/transform/edit_form.h"

#include <string>

#include "gtest/gtest.h"
#include "vesk/transform/builtin_polyfill.h"
#include "vesk/transform/expand_compound_assignment.h"
#include "vesk/transform/promote_initializers_to_let.h"
#include "vesk/transform/promote_side_effects_to_decl.h"
#include "vesk/transform/robustness.h"
#include "vesk/transform/var_for_dynamic_index.h"
#include "vesk/transform/while_to_loop.h"

namespace vesk::transform {
namespace {

// Each step's form is a castable class of its own, of the name that the checking mode's messages
// give it, and only the form declared FormPlace::kLast stays last on its clone.
TEST(EditFormTest, EachStepsFormIsAClassOfItsOwn) {
    const ExpandPlainAssignments expand;
    const PromoteSideEffectsToDecl::AsCloned side_effects;
    const WhileToLoop::AsCloned while_to_loop;
    const RobustIndices indices;
    const BuiltinPolyfill::AsCloned polyfill;
    const VarForDynamicIndex::AsCloned dynamic_index;
    const PromoteInitializersToLet::NamedLast initializers;
    struct Form {
        const EditTransform* form;
        std::string name;
        bool stays_last;
    };
    const Form forms[] = {
        {&expand, "vesk::transform::ExpandPlainAssignments", false},
        {&side_effects, "vesk::transform::PromoteSideEffectsToDecl::AsCloned", false},
        {&while_to_loop, "vesk::transform::WhileToLoop::AsCloned", false},
        {&indices, "vesk::transform::RobustIndices", false},
        {&polyfill, "vesk::transform::BuiltinPolyfill::AsCloned", false},
        {&dynamic_index, "vesk::transform::VarForDynamicIndex::AsCloned", false},
        {&initializers, "vesk::transform::PromoteInitializersToLet::NamedLast", true},
    };
    for (const Form& a : forms) {
        SCOPED_TRACE(a.name);
        EXPECT_EQ(a.form->TypeInfo().name, a.name);
        EXPECT_EQ(a.form->StaysLast(), a.stays_last);
        EXPECT_TRUE(a.form->Is<EditTransform>());
        for (const Form& b : forms) {
            EXPECT_EQ(a.form->TypeInfo().Is(&b.form->TypeInfo()), &a == &b) << b.name;
        }
    }
    EXPECT_TRUE(IsExactly<WhileToLoop::AsCloned>(forms[2].form));
    EXPECT_FALSE(IsExactly<VarForDynamicIndex::AsCloned>(forms[2].form));
}

// A form holds the settings its step makes it with; RobustIndices' default is the plain texture
// arguments, as Robustness's.
TEST(EditFormTest, HoldsItsSettings) {
    EXPECT_EQ(RobustIndices().Settings(), Robustness::TextureArguments::kPlain);
    EXPECT_EQ(RobustIndices(Robustness::TextureArguments::kComputed).Settings(),
              Robustness::TextureArguments::kComputed);
}

}  // namespace
}  // namespace vesk::transform
