// Copyright 2026 The vesk Authors

#include "vesk/writer/hlsl/sanitized_result.h"

namespace vesk::writer::hlsl {

SanitizedResult::SanitizedResult() = default;

SanitizedResult::SanitizedResult(SanitizedResult&&) = default;

SanitizedResult::~SanitizedResult() = default;

}  // namespace vesk::writer::hlsl
