// The benchmark programs' main: every benchmark runs on the one engine bound to the main
// thread.
#include <benchmark/benchmark.h>

#include "player/engine.h"

int main(int argc, char** argv) {
    vornu::scoped_engine engine;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
