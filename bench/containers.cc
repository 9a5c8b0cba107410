// Copyright 2026 The vesk Authors
//
// Containers against their standard-library counterparts: utils::Hashmap add and
// find with string and pointer keys versus std::unordered_map, and utils::Vector
// push versus std::vector. The argument is the number of elements.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "benchmark/benchmark.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/vector.h"

namespace vesk {
namespace {

/// Identifier-like keys: "a", "b", ..., "var_12", "main_fn_3", ...
std::vector<std::string> MakeStrings(size_t count) {
    // Function-local static, so the table is built once; the modulus in the loop below must stay
    // equal to its number of entries, or stems are skipped or read past the end.
    static const char* const kStems[] = {"x", "value", "main_fn", "tmp", "vesk_symbol", "idx"};
    std::vector<std::string> out;
    out.reserve(count);
    for (size_t i = 0; i < count; i++) {
        // The index suffix keeps the keys distinct although the stems repeat: i = 1 gives
        // "value_1" and i = 7 gives "value_7". Each add therefore inserts a new entry.
        out.push_back(std::string(kStems[i % 6]) + "_" + std::to_string(i));
    }
    return out;
}

/// Pointer keys: addresses of separately allocated objects, as node pointers are.
struct Node {
    // Not read by the benchmarks; it only gives each allocation a size, 24 bytes with a four-byte
    // int.
    int payload[6];
};

// The returned pointers do not own their nodes: `owner` must outlive them. Growth of `owner` moves
// the unique_ptrs but not the nodes, so addresses already handed out stay valid.
std::vector<const Node*> MakePointers(size_t count, std::vector<std::unique_ptr<Node>>& owner) {
    std::vector<const Node*> out;
    for (size_t i = 0; i < count; i++) {
        owner.push_back(std::make_unique<Node>());
        out.push_back(owner.back().get());
    }
    return out;
}

// Fills either kind of map with key -> position, so the first key maps to 0 and the last to size -
// 1. The caller's map must have int values.
template <typename MAP, typename KEYS>
void AddAll(MAP& map, const KEYS& keys) {
    int i = 0;
    for (auto& key : keys) {
        // The test needs the key type to match exactly: a std::unordered_map keyed by anything but
        // KEYS::value_type falls into the other branch and fails to compile, as it has no Add().
        if constexpr (std::is_same_v<MAP, std::unordered_map<typename KEYS::value_type, int>>) {
            map.emplace(key, i++);
        } else {
            map.Add(key, i++);
        }
    }
}

// The keys are built before the timed loop, but the map is made anew in each iteration, so its
// construction, its growth from empty and its destruction are all part of the time.
void BM_HashmapAddString(benchmark::State& state) {
    auto keys = MakeStrings(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        utils::Hashmap<std::string, int, 8> map;
        AddAll(map, keys);
        benchmark::DoNotOptimize(map);
    }
    // One item is one key, so with an argument of 64 each iteration counts 64 items and the rates
    // of different sizes can be compared.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// No reserve() is called, so the rehashing on the way up to the full count is timed too.
void BM_StdUnorderedMapAddString(benchmark::State& state) {
    auto keys = MakeStrings(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<std::string, int> map;
        AddAll(map, keys);
        benchmark::DoNotOptimize(map);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The map is filled once outside the timed loop, and the lookups use the same keys in insertion
// order, so this measures hits only, not misses.
void BM_HashmapFindString(benchmark::State& state) {
    auto keys = MakeStrings(static_cast<size_t>(state.range(0)));
    utils::Hashmap<std::string, int, 8> map;
    AddAll(map, keys);
    for (auto _ : state) {
        for (auto& key : keys) {
            benchmark::DoNotOptimize(map.Find(key));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdUnorderedMapFindString(benchmark::State& state) {
    auto keys = MakeStrings(static_cast<size_t>(state.range(0)));
    std::unordered_map<std::string, int> map;
    AddAll(map, keys);
    for (auto _ : state) {
        for (auto& key : keys) {
            // The returned iterator is handed to DoNotOptimize so that the compiler cannot drop a
            // lookup whose result is otherwise unused.
            benchmark::DoNotOptimize(map.find(key));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// `owner` lives until the function returns, which keeps the node addresses distinct for the whole
// run; the nodes are allocated before timing starts.
void BM_HashmapAddPointer(benchmark::State& state) {
    std::vector<std::unique_ptr<Node>> owner;
    auto keys = MakePointers(static_cast<size_t>(state.range(0)), owner);
    for (auto _ : state) {
        utils::Hashmap<const Node*, int, 8> map;
        AddAll(map, keys);
        benchmark::DoNotOptimize(map);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdUnorderedMapAddPointer(benchmark::State& state) {
    std::vector<std::unique_ptr<Node>> owner;
    auto keys = MakePointers(static_cast<size_t>(state.range(0)), owner);
    for (auto _ : state) {
        std::unordered_map<const Node*, int> map;
        AddAll(map, keys);
        benchmark::DoNotOptimize(map);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_HashmapFindPointer(benchmark::State& state) {
    std::vector<std::unique_ptr<Node>> owner;
    auto keys = MakePointers(static_cast<size_t>(state.range(0)), owner);
    utils::Hashmap<const Node*, int, 8> map;
    AddAll(map, keys);
    for (auto _ : state) {
        for (auto* key : keys) {
            benchmark::DoNotOptimize(map.Find(key));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdUnorderedMapFindPointer(benchmark::State& state) {
    std::vector<std::unique_ptr<Node>> owner;
    auto keys = MakePointers(static_cast<size_t>(state.range(0)), owner);
    std::unordered_map<const Node*, int> map;
    AddAll(map, keys);
    for (auto _ : state) {
        for (auto* key : keys) {
            benchmark::DoNotOptimize(map.find(key));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_VectorPush(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        utils::Vector<int, 8> v;
        for (int i = 0; i < count; i++) {
            v.Push(i);
        }
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The vector starts empty without reserve(), so its reallocations are timed along with the pushes.
void BM_StdVectorPush(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<int> v;
        for (int i = 0; i < count; i++) {
            v.push_back(i);
        }
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The smallest argument equals the 8 given as template argument to Hashmap and Vector; 64 and 1024
// go well beyond it. The semicolon comes from the place of use.
#define VESK_CONTAINER_BENCH(name) BENCHMARK(name)->Arg(8)->Arg(64)->Arg(1024)

// Each pair is registered together, so a container and its standard counterpart appear next to
// each other in the report.
VESK_CONTAINER_BENCH(BM_HashmapAddString);
VESK_CONTAINER_BENCH(BM_StdUnorderedMapAddString);
VESK_CONTAINER_BENCH(BM_HashmapFindString);
VESK_CONTAINER_BENCH(BM_StdUnorderedMapFindString);
VESK_CONTAINER_BENCH(BM_HashmapAddPointer);
VESK_CONTAINER_BENCH(BM_StdUnorderedMapAddPointer);
VESK_CONTAINER_BENCH(BM_HashmapFindPointer);
VESK_CONTAINER_BENCH(BM_StdUnorderedMapFindPointer);
VESK_CONTAINER_BENCH(BM_VectorPush);
VESK_CONTAINER_BENCH(BM_StdVectorPush);

}  // namespace
}  // namespace vesk
