// Copyright 2026 The vesk Authors

#include "vesk/utils/castable.h"

/// The record of the root class.
template <>
const vesk::utils::TypeInfo vesk::utils::detail::TypeInfoOf<vesk::utils::CastableBase>::info{
    nullptr,
    "CastableBase",
    vesk::utils::TypeInfo::HashCodeOf<vesk::utils::CastableBase>(),
    vesk::utils::TypeInfo::FullHashCodeOf<vesk::utils::CastableBase>(),
    vesk::utils::TypeInfo::DepthOf<vesk::utils::CastableBase>(),
    vesk::utils::TypeInfo::AncestorsOf<vesk::utils::CastableBase>(),
};
