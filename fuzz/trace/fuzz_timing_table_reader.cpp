// Any bytes as a saved timing-results file opened as a log: the reader must take every line
// without fault, number its tables in order, and a line it reads as a row must be exactly the
// line that the tracing writes for the values read from it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/trace/timing_table_reader.h"
#include "core/trace/trace_writing.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TimingTableReader reader;
    std::int64_t lastTable = -1;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const TimingTableReader::Line read = reader.Read(line);
        Check(read.table < reader.Tables());
        if (read.kind == TimingTableReader::Kind::Row ||
            read.kind == TimingTableReader::Kind::MaxWaiting) {
            Check(read.table >= 0);
            Check(read.table >= lastTable);
            lastTable = read.table;
        }
        if (read.kind == TimingTableReader::Kind::Row) {
            Check(read.row.startMs == 0);
            Check(TimingRowText(read.row) == line);
        }
        start = end + 1;
    }
    return 0;
}
