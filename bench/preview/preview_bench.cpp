// One tick of the lighting preview's engine (the frame for every key, no
// drawing), per mode code, with multicolour on: the effects that fade keys
// by intensity reseed the generator and walk all 104 keys each tick.
#include "ui/logic/preview_engine.h"

#include <benchmark/benchmark.h>

namespace {

using namespace velkarn;

void EngineTick(benchmark::State& state) {
    PreviewEngine engine;
    const PreviewInput input{static_cast<int>(state.range(0)), 255, true, 0x00FF8040};
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.Tick(input).data());
}
BENCHMARK(EngineTick)->Arg(1)->Arg(3)->Arg(6)->Arg(7)->Arg(10)->Arg(11)->Arg(13)->Arg(15)->Arg(16)->Arg(18);

} // namespace

BENCHMARK_MAIN();
