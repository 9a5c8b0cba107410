// Copyright 2026 The vesk Authors
//
// Constant evaluation of the vector geometry, matrix, clamping, interpolation and selection
// builtins. Not implemented yet: every entry reports an internal compiler error and fails.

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

ConstEval::Result ConstEval::Dot(const Source&, const constant::Value*, const constant::Value*) {
    return NotImplemented(Builder(), "Dot");
}

ConstEval::Result ConstEval::Length(const Source&, const type::Type*, const constant::Value*) {
    return NotImplemented(Builder(), "Length");
}

ConstEval::Result ConstEval::dot(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "dot");
}

ConstEval::Result ConstEval::length(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "length");
}

ConstEval::Result ConstEval::distance(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "distance");
}

ConstEval::Result ConstEval::normalize(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "normalize");
}

ConstEval::Result ConstEval::cross(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "cross");
}

ConstEval::Result ConstEval::faceForward(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "faceForward");
}

ConstEval::Result ConstEval::reflect(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "reflect");
}

ConstEval::Result ConstEval::refract(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "refract");
}

ConstEval::Result ConstEval::determinant(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "determinant");
}

ConstEval::Result ConstEval::transpose(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "transpose");
}

ConstEval::Result ConstEval::clamp(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "clamp");
}

ConstEval::Result ConstEval::fma(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "fma");
}

ConstEval::Result ConstEval::mix(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "mix");
}

ConstEval::Result ConstEval::smoothstep(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "smoothstep");
}

ConstEval::Result ConstEval::step(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "step");
}

ConstEval::Result ConstEval::selectScalarCondition(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "selectScalarCondition");
}

ConstEval::Result ConstEval::selectVectorCondition(const type::Type*, Arguments, const Source&) {
    return NotImplemented(Builder(), "selectVectorCondition");
}

}  // namespace vesk::resolver
