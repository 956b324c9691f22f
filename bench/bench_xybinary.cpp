// Building curve blobs point by point: the export inserts every grid depth
// (almost always after the last point), the import appends samples.
#include <benchmark/benchmark.h>

#include "db/xybinary.h"

namespace {

void BM_InsertPointAscending(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        CXYBinary blob;
        for (int i = 0; i < n; ++i) blob.InsertPoint(1000.0 + i * 0.1524, i);
        benchmark::DoNotOptimize(blob.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_InsertPointAscending)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_AddPoint(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        CXYBinary blob;
        for (int i = 0; i < n; ++i) blob.AddPoint(i * 0.5, i);
        benchmark::DoNotOptimize(blob.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AddPoint)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
