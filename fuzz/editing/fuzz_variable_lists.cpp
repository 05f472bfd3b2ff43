// Any bytes as POST data, URL arguments or a cookie string. The rows a split gives must be ones
// that a join writes back and a second split reads again as the same rows; the one row that cannot
// come back is the last one where the text's end settles it (a form pair with an empty name, a
// cookie value's final ';'), and it loses exactly that.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/editing/variable_lists.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

bool SameRows(const VariableRows& a, const VariableRows& b) {
    return a.names == b.names && a.values == b.values;
}

void CheckFormData(std::string_view text) {
    const VariableRows rows = SplitFormData(text);
    Check(rows.names.size() == rows.values.size());
    for (std::size_t i = 0; i < rows.names.size(); ++i) {
        Check(rows.names[i].find('=') == std::string::npos);
        Check(rows.values[i].find('&') == std::string::npos);
    }
    // Joined and split again: the same rows, less a last one without a name (the end of the text
    // drops a pending pair with an empty name).
    VariableRows expected = rows;
    if (!expected.names.empty() && expected.names.back().empty()) {
        expected.names.pop_back();
        expected.values.pop_back();
    }
    const std::string joined = JoinFormData(rows);
    Check(SameRows(SplitFormData(joined), expected));
}

void CheckCookies(std::string_view text) {
    const VariableRows rows = SplitCookies(text);
    Check(rows.names.size() == rows.values.size());
    for (std::size_t i = 0; i < rows.names.size(); ++i) {
        const std::string& name = rows.names[i];
        Check(!name.empty() && name.front() != ' ');
        // '=' and ';' end a name; only its first byte, taken before either is looked at, can be
        // one of them.
        Check(name.find('=', 1) == std::string::npos);
        Check(name.find(';', 1) == std::string::npos);
        Check(rows.values[i].find("; ") == std::string::npos);
    }
    // Joined and split again: the same rows, but a ';' that ends the last value is read as a
    // separator at the end of the text and goes.
    VariableRows expected = rows;
    if (!expected.values.empty() && !expected.values.back().empty() &&
        expected.values.back().back() == ';')
        expected.values.back().pop_back();
    const std::string joined = JoinCookies(rows);
    Check(SameRows(SplitCookies(joined), expected));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckFormData(text);
    CheckCookies(text);
    return 0;
}
