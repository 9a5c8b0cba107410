// Copyright 2026 The vesk Authors
//
// Case labels for groups of builtin functions, written as `VESK_TEXTURE_BUILTIN_CASES:`, so that
// the writers' switches over builtin::Function can list every function (and so fail to compile when
// one is added without a case) without each repeating the long groups that they hand on to another
// writer function. A function added to the enumeration belongs in exactly one of these groups.

#ifndef SRC_VESK_WRITER_BUILTIN_CASES_H_
#define SRC_VESK_WRITER_BUILTIN_CASES_H_

#include "vesk/builtin/function.h"

// clang-format off

/// The texture builtins.
#define VESK_TEXTURE_BUILTIN_CASES \
    case builtin::Function::kTextureDimensions: \
    case builtin::Function::kTextureGather: \
    case builtin::Function::kTextureGatherCompare: \
    case builtin::Function::kTextureNumLayers: \
    case builtin::Function::kTextureNumLevels: \
    case builtin::Function::kTextureNumSamples: \
    case builtin::Function::kTextureSample: \
    case builtin::Function::kTextureSampleBias: \
    case builtin::Function::kTextureSampleCompare: \
    case builtin::Function::kTextureSampleCompareLevel: \
    case builtin::Function::kTextureSampleGrad: \
    case builtin::Function::kTextureSampleLevel: \
    case builtin::Function::kTextureSampleBaseClampToEdge: \
    case builtin::Function::kTextureStore: \
    case builtin::Function::kTextureLoad

/// The atomic builtins.
#define VESK_ATOMIC_BUILTIN_CASES \
    case builtin::Function::kAtomicLoad: \
    case builtin::Function::kAtomicStore: \
    case builtin::Function::kAtomicAdd: \
    case builtin::Function::kAtomicSub: \
    case builtin::Function::kAtomicMax: \
    case builtin::Function::kAtomicMin: \
    case builtin::Function::kAtomicAnd: \
    case builtin::Function::kAtomicOr: \
    case builtin::Function::kAtomicXor: \
    case builtin::Function::kAtomicExchange: \
    case builtin::Function::kAtomicCompareExchangeWeak

/// The barriers.
#define VESK_BARRIER_BUILTIN_CASES \
    case builtin::Function::kStorageBarrier: \
    case builtin::Function::kWorkgroupBarrier

/// Every other builtin function: neither texture builtin, atomic builtin nor barrier.
#define VESK_OTHER_BUILTIN_CASES \
    case builtin::Function::kAbs: \
    case builtin::Function::kAcos: \
    case builtin::Function::kAcosh: \
    case builtin::Function::kAll: \
    case builtin::Function::kAny: \
    case builtin::Function::kArrayLength: \
    case builtin::Function::kAsin: \
    case builtin::Function::kAsinh: \
    case builtin::Function::kAtan: \
    case builtin::Function::kAtan2: \
    case builtin::Function::kAtanh: \
    case builtin::Function::kCeil: \
    case builtin::Function::kClamp: \
    case builtin::Function::kCos: \
    case builtin::Function::kCosh: \
    case builtin::Function::kCountLeadingZeros: \
    case builtin::Function::kCountOneBits: \
    case builtin::Function::kCountTrailingZeros: \
    case builtin::Function::kCross: \
    case builtin::Function::kDegrees: \
    case builtin::Function::kDeterminant: \
    case builtin::Function::kDistance: \
    case builtin::Function::kDot: \
    case builtin::Function::kDot4I8Packed: \
    case builtin::Function::kDot4U8Packed: \
    case builtin::Function::kDpdx: \
    case builtin::Function::kDpdxCoarse: \
    case builtin::Function::kDpdxFine: \
    case builtin::Function::kDpdy: \
    case builtin::Function::kDpdyCoarse: \
    case builtin::Function::kDpdyFine: \
    case builtin::Function::kExp: \
    case builtin::Function::kExp2: \
    case builtin::Function::kExtractBits: \
    case builtin::Function::kFaceForward: \
    case builtin::Function::kFirstLeadingBit: \
    case builtin::Function::kFirstTrailingBit: \
    case builtin::Function::kFloor: \
    case builtin::Function::kFma: \
    case builtin::Function::kFract: \
    case builtin::Function::kFrexp: \
    case builtin::Function::kFwidth: \
    case builtin::Function::kFwidthCoarse: \
    case builtin::Function::kFwidthFine: \
    case builtin::Function::kInsertBits: \
    case builtin::Function::kInverseSqrt: \
    case builtin::Function::kLdexp: \
    case builtin::Function::kLength: \
    case builtin::Function::kLog: \
    case builtin::Function::kLog2: \
    case builtin::Function::kMax: \
    case builtin::Function::kMin: \
    case builtin::Function::kMix: \
    case builtin::Function::kModf: \
    case builtin::Function::kNormalize: \
    case builtin::Function::kPack2X16Float: \
    case builtin::Function::kPack2X16Snorm: \
    case builtin::Function::kPack2X16Unorm: \
    case builtin::Function::kPack4X8Snorm: \
    case builtin::Function::kPack4X8Unorm: \
    case builtin::Function::kPow: \
    case builtin::Function::kQuantizeToF16: \
    case builtin::Function::kRadians: \
    case builtin::Function::kReflect: \
    case builtin::Function::kRefract: \
    case builtin::Function::kReverseBits: \
    case builtin::Function::kRound: \
    case builtin::Function::kSaturate: \
    case builtin::Function::kSelect: \
    case builtin::Function::kSign: \
    case builtin::Function::kSin: \
    case builtin::Function::kSinh: \
    case builtin::Function::kSmoothstep: \
    case builtin::Function::kSqrt: \
    case builtin::Function::kStep: \
    case builtin::Function::kTan: \
    case builtin::Function::kTanh: \
    case builtin::Function::kTranspose: \
    case builtin::Function::kTrunc: \
    case builtin::Function::kUnpack2X16Float: \
    case builtin::Function::kUnpack2X16Snorm: \
    case builtin::Function::kUnpack2X16Unorm: \
    case builtin::Function::kUnpack4X8Snorm: \
    case builtin::Function::kUnpack4X8Unorm: \
    case builtin::Function::kWorkgroupUniformLoad: \
    case builtin::Function::kVeskMaterialize

// clang-format on

#endif  // SRC_VESK_WRITER_BUILTIN_CASES_H_
