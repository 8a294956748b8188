// The benchmarks' main: runs them, then prints each one's growth from its baseline to its
// full size beside the growth it may have, and fails when one grows faster than allowed.
#include "Growth.h"

#include <cmath>
#include <cstring>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Family {
    Growth growth;
    int64_t baseline, full;
    double baselineTime = -1, fullTime = -1;   // seconds per iteration
};

std::map<std::string, Family>& families()
{
    static std::map<std::string, Family> registered;
    return registered;
}

// The growth an operation of that kind shows from baseline to full.
double expected_ratio(const Family& family)
{
    double factor = static_cast<double>(family.full) / static_cast<double>(family.baseline);
    switch (family.growth) {
    case Growth::Constant: return 1;
    case Growth::Linear: return factor;
    case Growth::NLogN: return factor * std::log(static_cast<double>(family.full)) / std::log(static_cast<double>(family.baseline));
    }
    return factor;
}

const char* growth_name(Growth growth)
{
    switch (growth) {
    case Growth::Constant: return "constant";
    case Growth::Linear: return "linear";
    case Growth::NLogN: return "n log n";
    }
    return "?";
}

class GrowthReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
                continue;
            auto found = families().find(run.run_name.function_name);
            if (found == families().end())
                continue;
            double perIteration = run.real_accumulated_time / static_cast<double>(run.iterations);
            int64_t size = std::stoll(run.run_name.args);
            if (size == found->second.baseline)
                found->second.baselineTime = perIteration;
            else if (size == found->second.full)
                found->second.fullTime = perIteration;
        }
    }
};

} // namespace

void register_growth(const char* name, void (*fn)(benchmark::State&), Growth growth, Caches caches,
    int64_t baseline, int64_t full)
{
    families()[name] = Family{growth, baseline, full};
    auto* benchmark = benchmark::RegisterBenchmark(name, fn)->Arg(baseline)->Arg(full)->Unit(benchmark::kMicrosecond);
    // Emptying the caches takes milliseconds; a fixed count keeps the run short.
    if (caches == Caches::Cold)
        benchmark->Iterations(40);
}

void start_cold(benchmark::State& state, const std::function<void()>& prepare)
{
    state.PauseTiming();
    if (prepare)
        prepare();
    static std::vector<char> buffer(size_t(96) << 20);
    static char fill = 0;
    std::memset(buffer.data(), ++fill, buffer.size());
    benchmark::ClobberMemory();
    state.ResumeTiming();
}

int main(int argc, char** argv)
{
    register_list_view_benchmarks();
    register_walk_benchmarks();
    register_integration_benchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    GrowthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-28s %12s %12s %8s %10s %8s\n", "growth", "baseline", "full", "ratio", "allowed", "");
    bool allFine = true;
    for (const auto& [name, family] : families()) {
        if (family.baselineTime <= 0 || family.fullTime <= 0)
            continue;
        double ratio = family.fullTime / family.baselineTime;
        double expected = expected_ratio(family);
        // Three times the expected growth still tells linear from quadratic (x100 for ten
        // times the size) and leaves room for what caches and other processes add. What is
        // declared constant may at most double: anything that grows with the rows, even
        // slowly, shows as more over three hundred times the rows.
        double allowed = family.growth == Growth::Constant ? 2 : 3 * expected;
        bool fine = ratio <= allowed;
        allFine = allFine && fine;
        std::printf("%-28s %10lld n %10lld n %7.2fx %9.2fx %8s  (%s, x%.1f expected)\n", name.c_str(),
            static_cast<long long>(family.baseline), static_cast<long long>(family.full), ratio, allowed,
            fine ? "ok" : "TOO SLOW", growth_name(family.growth), expected);
    }
    return allFine ? 0 : 1;
}
