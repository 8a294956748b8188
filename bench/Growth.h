// Benchmarks measured at a baseline size and at the full size in one run, so that the growth
// between the two, not a machine's absolute speed, says whether an operation scales.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>

enum class Growth { Constant, Linear, NLogN };

// How a family is measured. Warm: the data stays in the caches from one iteration to the
// next. Cold: each iteration starts with the caches emptied (start_cold, with the timing
// paused), so that a baseline that fits in the cache and a full size that does not are
// compared on the same footing; such families run a fixed number of iterations.
enum class Caches { Warm, Cold };

// Registers fn with the argument baseline and then full (state.range(0)), and remembers how
// its time per iteration may grow from one to the other.
void register_growth(const char* name, void (*fn)(benchmark::State&), Growth growth, Caches caches,
    int64_t baseline, int64_t full);

// With the timing paused: runs prepare, when given, then empties the caches by writing a
// buffer larger than the last-level cache.
void start_cold(benchmark::State& state, const std::function<void()>& prepare = {});

// Each benchmark file's registration, called by main.
void register_list_view_benchmarks();
void register_walk_benchmarks();
void register_integration_benchmarks();
