#pragma once

// What the Google Benchmark programs here share: the smoke mode, how each benchmark is repeated, and a reporter that
// keeps the figures the goals are worked out from.
//
// --smoke runs every measurement once (one iteration, one repetition): in seconds it shows that each still works and
// that every goal can still be worked out. Its figures are not worth reading. Without it each benchmark keeps its
// repetitions and its goals read their median.
//
// The exit status says whether the measurements worked, never whether a goal was met: a measurement that errored, or
// a figure a goal needs that did not come, fails the run with a message on standard error. A goal's line says "met"
// or "NOT MET" and nothing more, since the machines these run on are shared and noisy.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace joyra::bench {

struct Mode
{
    bool smoke = false;
    // A --benchmark_filter was given: outside smoke mode, figures it left out are expected to be missing.
    bool filtered = false;
};

// Takes --smoke out of the arguments, since Google Benchmark refuses arguments it does not know. Call it first in
// main(), before QApplication keeps a reference to argc.
inline Mode takeMode(int& argc, char** argv)
{
    Mode mode;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            mode.smoke = true;
            continue;
        }
        if (std::strncmp(argv[i], "--benchmark_filter", 18) == 0)
            mode.filtered = true;
        argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return mode;
}

// Measured `repetitions` times, each of `iterations` iterations when given (else as many as Google Benchmark's
// minimum time asks for); in smoke mode a single iteration, once.
inline benchmark::internal::Benchmark* shape(benchmark::internal::Benchmark* benchmark, const Mode& mode,
                                             int repetitions, benchmark::IterationCount iterations = 0)
{
    if (mode.smoke)
        return benchmark->Iterations(1)->Repetitions(1);
    if (iterations > 0)
        benchmark->Iterations(iterations);
    return benchmark->Repetitions(repetitions);
}

inline const char* verdict(bool met)
{
    return met ? "met" : "NOT MET";
}

// Shows the aggregates of repeated benchmarks (and the single run of one that ran once), and every run that errored.
// Keeps the median of each instance, named "function" or "function/args", for the goals.
class Reporter : public benchmark::ConsoleReporter
{
public:
    Reporter(const char* program, const Mode& mode) : ConsoleReporter(OO_Tabular), _program(program), _mode(mode) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            const std::string name = instanceName(run);
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (run.error_occurred) {
                _errors.push_back(name + ": " + run.error_message);
                shown.push_back(run);
                continue;
            }
            if (single || (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")) {
                Figures& figures = _figures[name];
                figures.real = run.GetAdjustedRealTime();
                figures.cpu = run.GetAdjustedCPUTime();
                for (const auto& [counter, value] : run.counters)
                    figures.counters[counter] = value.value;
            }
            if (single || run.run_type == Run::RT_Aggregate)
                shown.push_back(run);
        }
        if (!shown.empty())
            ConsoleReporter::ReportRuns(shown);
    }

    // The median wall time per iteration of an instance, in its unit; none, and the instance noted as missing, when
    // it did not report.
    std::optional<double> realTime(const std::string& instance)
    {
        const Figures* figures = find(instance);
        return figures ? std::optional(figures->real) : std::nullopt;
    }

    // CPU time, as realTime: on a shared machine wall time mostly measures the neighbours.
    std::optional<double> cpuTime(const std::string& instance)
    {
        const Figures* figures = find(instance);
        return figures ? std::optional(figures->cpu) : std::nullopt;
    }

    std::optional<double> counter(const std::string& instance, const std::string& name)
    {
        const Figures* figures = find(instance);
        if (figures) {
            const auto found = figures->counters.find(name);
            if (found != figures->counters.end())
                return found->second;
        }
        _missing.insert(instance + " (" + name + ")");
        return std::nullopt;
    }

    // Notes a figure the program worked out itself (outside Google Benchmark) that did not come.
    void missing(const std::string& what) { _missing.insert(what); }

    // 0 when no measurement errored and every figure asked for came; otherwise 1, after saying what went wrong.
    int exitStatus() const
    {
        std::fflush(stdout);
        bool failed = false;
        for (const std::string& error : _errors) {
            std::fprintf(stderr, "%s: FAILED: %s\n", _program, error.c_str());
            failed = true;
        }
        if (!_missing.empty()) {
            std::string names;
            for (const std::string& name : _missing)
                names += (names.empty() ? "" : ", ") + name;
            if (_mode.filtered && !_mode.smoke && !failed) {
                std::printf("not worked out, as --benchmark_filter left out: %s\n", names.c_str());
            } else {
                std::fprintf(stderr,
                             "%s: FAILED: no figure from %s, so the goals and ratios that need it are not "
                             "worked out\n",
                             _program, names.c_str());
                failed = true;
            }
        }
        return failed ? 1 : 0;
    }

private:
    struct Figures
    {
        double real = 0;
        double cpu = 0;
        std::map<std::string, double> counters;
    };

    static std::string instanceName(const Run& run)
    {
        return run.run_name.args.empty() ? run.run_name.function_name
                                         : run.run_name.function_name + "/" + run.run_name.args;
    }

    const Figures* find(const std::string& instance)
    {
        const auto found = _figures.find(instance);
        if (found != _figures.end())
            return &found->second;
        _missing.insert(instance);
        return nullptr;
    }

    const char* _program;
    Mode _mode;
    std::map<std::string, Figures> _figures;
    std::vector<std::string> _errors;
    std::set<std::string> _missing;
};

} // namespace joyra::bench
