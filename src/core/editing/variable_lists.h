#pragma once
// Request variable lists of the break dialog: POST data and URL arguments ("name=value&...") and
// cookie strings ("name=value; ...") split into name/value rows and joined again. Values stay
// escaped, exactly as the browser sent them. Plain functions, CP932 bytes.

#include <string>
#include <string_view>
#include <vector>

struct VariableRows {
    std::vector<std::string> names;
    std::vector<std::string> values;  // same length as names
};

// Form data: '=' ends the name (later '=' belong to the value), '&' ends the pair. A pair with an
// empty name is kept, except a last one.
VariableRows SplitFormData(std::string_view text);
// Cookies: pairs end at "; ", a ';' that no space follows belongs to the value; spaces before a
// name are skipped; a name without '=' has an empty value.
VariableRows SplitCookies(std::string_view text);

// name=value pairs, joined by "&" (form data) or "; " (cookies).
std::string JoinFormData(const VariableRows& rows);
std::string JoinCookies(const VariableRows& rows);
