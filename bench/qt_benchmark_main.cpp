// main() of the benchmarks of windows and controls: they run inside a QApplication that lives
// on main's stack, so that it ends before the program's exit handlers run. (A function-local
// static application was destroyed among Qt's own statics at exit and crashed there, which
// stopped scripts/bench before its summary.)
#include <benchmark/benchmark.h>

#include <QApplication>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    QApplication application(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
