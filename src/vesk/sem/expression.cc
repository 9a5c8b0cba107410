#include "vesk/sem/expression.h"

VESK_INSTANTIATE_TYPEINFO(vesk::sem::Expression);

namespace vesk::sem {

Expression::Expression(const ast::Expression* declaration, const Statement* statement)
    : declaration_(declaration), statement_(statement) {}

Expression::~Expression() = default;

}  // namespace vesk::sem
