// Trace lines reach the log file one by one, each at once. The text writer (one write(2) per
// line, line ends turned into CR LF) side by side with its peer, stdio with fflush after every
// line, which gives the same guarantee; and stdio left to buffer, which does not.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/platform/text_file.h"

namespace {

std::string TempPath() {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvix-bench-" +
           std::to_string(::getpid()) + ".txt";
}

const std::string kLine =
    "   URL : http://127.0.0.1:8080/form/post.cgi?name=%93%FA%96%7B&mode=edit&page=12";

void TextFileWriterPerLine(benchmark::State& state) {
    std::string path = TempPath();
    auto writer = OpenLogFileForAppend(path);
    for (auto _ : state) writer->WriteLine(kLine);
    writer.reset();
    ::unlink(path.c_str());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kLine.size() + 2));
}

void StdioFlushPerLine(benchmark::State& state) {
    std::string path = TempPath();
    std::FILE* file = std::fopen(path.c_str(), "ab");
    std::string line = kLine + "\r\n";
    for (auto _ : state) {
        std::fputs(line.c_str(), file);
        std::fflush(file);
    }
    std::fclose(file);
    ::unlink(path.c_str());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}

void StdioBuffered(benchmark::State& state) {
    std::string path = TempPath();
    std::FILE* file = std::fopen(path.c_str(), "ab");
    std::string line = kLine + "\r\n";
    for (auto _ : state) std::fputs(line.c_str(), file);
    std::fclose(file);
    ::unlink(path.c_str());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size()));
}

}  // namespace

BENCHMARK(TextFileWriterPerLine);
BENCHMARK(StdioFlushPerLine);
BENCHMARK(StdioBuffered);
