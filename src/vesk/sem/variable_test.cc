#include "vesk/sem/variable.h"

#include <vector>

#include "vesk/sem/test_support.h"
#include "vesk/type/f32.h"

namespace vesk::sem {
namespace {

class SemVariableTest : public SemTest {
  protected:
    const type::Type* F32() { return Types().Get<type::F32>(); }
    LocalVariable* Local() {
        return create<LocalVariable>(nullptr, F32(), EvaluationStage::kRuntime,
                                     builtin::AddressSpace::kUndefined, builtin::Access::kUndefined,
                                     nullptr, nullptr);
    }
    Parameter* Param() {
        return create<Parameter>(nullptr, 0u, F32(), builtin::AddressSpace::kUndefined,
                                 builtin::Access::kUndefined);
    }
    VariableUser* Use(const Variable* v) { return create<VariableUser>(Expr("v"), nullptr, v); }

    /// @returns the uses of `v` as its iteration visits them, at most 100 (a broken list may
    /// run in a circle)
    static std::vector<const VariableUser*> Walk(const Variable* v) {
        std::vector<const VariableUser*> users;
        for (const VariableUser* user : v->Users()) {
            users.push_back(user);
            if (users.size() == 100) {
                break;
            }
        }
        return users;
    }
};

// Uses of several variables, added interleaved, are listed per variable in the order added;
// counting, indexing and the ends agree with the walk.
TEST_F(SemVariableTest, UsersInTheOrderAdded) {
    Variable* vars[] = {Local(), Param(), Local()};
    std::vector<const VariableUser*> expected[3];
    for (int i = 0; i < 30; i++) {
        const int k = (i * i + i / 2) % 3;
        VariableUser* use = Use(vars[k]);
        vars[k]->AddUser(use);
        expected[k].push_back(use);
    }
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        auto users = vars[k]->Users();
        ASSERT_FALSE(expected[k].empty());
        EXPECT_EQ(Walk(vars[k]), expected[k]);
        EXPECT_EQ(users.Length(), expected[k].size());
        EXPECT_FALSE(users.IsEmpty());
        EXPECT_EQ(users.Front(), expected[k].front());
        EXPECT_EQ(users.Back(), expected[k].back());
        for (size_t i = 0; i < expected[k].size(); i++) {
            EXPECT_EQ(users[i], expected[k][i]);
        }
    }
    auto* unused = Local();
    EXPECT_TRUE(unused->Users().IsEmpty());
    EXPECT_EQ(unused->Users().Length(), 0u);
    EXPECT_EQ(unused->Users().begin(), unused->Users().end());
    EXPECT_TRUE(Ices().empty());
}

// A use added again, or one that names another variable, is an internal error that leaves every
// list as it was: no walk runs in a circle or into another variable's uses.
TEST_F(SemVariableTest, BadUsesAreRejected) {
    enum class Bad { kLastAgain, kEarlierAgain, kOtherVariable, kOthersLast };
    for (Bad bad : {Bad::kLastAgain, Bad::kEarlierAgain, Bad::kOtherVariable, Bad::kOthersLast}) {
        SCOPED_TRACE(static_cast<int>(bad));
        Ices().clear();
        auto* v = Local();
        auto* other = Local();
        auto* first = Use(v);
        auto* second = Use(v);
        auto* others = Use(other);
        v->AddUser(first);
        v->AddUser(second);
        other->AddUser(others);
        switch (bad) {
            case Bad::kLastAgain:
                v->AddUser(second);
                break;
            case Bad::kEarlierAgain:
                v->AddUser(first);
                break;
            case Bad::kOtherVariable:
                v->AddUser(Use(other));
                break;
            case Bad::kOthersLast:
                v->AddUser(others);
                break;
        }
        EXPECT_EQ(Ices().size(), 1u);
        EXPECT_EQ(Walk(v), (std::vector<const VariableUser*>{first, second}));
        EXPECT_EQ(v->Users().Length(), 2u);
        EXPECT_EQ(Walk(other), (std::vector<const VariableUser*>{others}));
    }
}

}  // namespace
}  // namespace vesk::sem
