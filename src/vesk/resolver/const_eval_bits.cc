// Copyright 2026 The vesk Authors
//
// Constant evaluation of the integer bit, packing and unpacking, sign, magnitude, extremum and
// reduction builtins. Not implemented yet: every entry reports an internal compiler error and
// fails.

#include "vesk/resolver/const_eval.h"

#include "vesk/program_builder.h"
#include "vesk/utils/ice.h"

namespace vesk::resolver {
namespace {

/// Reports that the constant evaluation of `name` is not implemented yet.
/// @returns failure
ConstEval::Result NotImplemented(ProgramBuilder& b, const char* name) {
    VESK_UNIMPLEMENTED(Resolver, b.Diagnostics()) << "constant evaluation of " << name;
    return utils::Failure;
}

}  // namespace

ConstEval::Result ConstEval::countLeadingZeros(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "countLeadingZeros");
}

ConstEval::Result ConstEval::countOneBits(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "countOneBits");
}

ConstEval::Result ConstEval::countTrailingZeros(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "countTrailingZeros");
}

ConstEval::Result ConstEval::firstLeadingBit(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "firstLeadingBit");
}

ConstEval::Result ConstEval::firstTrailingBit(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "firstTrailingBit");
}

ConstEval::Result ConstEval::reverseBits(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "reverseBits");
}

ConstEval::Result ConstEval::extractBits(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "extractBits");
}

ConstEval::Result ConstEval::insertBits(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "insertBits");
}

ConstEval::Result ConstEval::pack2x16float(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "pack2x16float");
}

ConstEval::Result ConstEval::pack2x16snorm(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "pack2x16snorm");
}

ConstEval::Result ConstEval::pack2x16unorm(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "pack2x16unorm");
}

ConstEval::Result ConstEval::pack4x8snorm(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "pack4x8snorm");
}

ConstEval::Result ConstEval::pack4x8unorm(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "pack4x8unorm");
}

ConstEval::Result ConstEval::unpack2x16float(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "unpack2x16float");
}

ConstEval::Result ConstEval::unpack2x16snorm(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "unpack2x16snorm");
}

ConstEval::Result ConstEval::unpack2x16unorm(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "unpack2x16unorm");
}

ConstEval::Result ConstEval::unpack4x8snorm(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "unpack4x8snorm");
}

ConstEval::Result ConstEval::unpack4x8unorm(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "unpack4x8unorm");
}

ConstEval::Result ConstEval::abs(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "abs");
}

ConstEval::Result ConstEval::sign(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "sign");
}

ConstEval::Result ConstEval::saturate(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "saturate");
}

ConstEval::Result ConstEval::min(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "min");
}

ConstEval::Result ConstEval::max(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "max");
}

ConstEval::Result ConstEval::all(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "all");
}

ConstEval::Result ConstEval::any(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "any");
}

}  // namespace vesk::resolver
