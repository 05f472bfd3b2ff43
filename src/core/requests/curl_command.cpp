#include "core/requests/curl_command.h"

#include <cstdio>
#include <vector>

#include "core/codec/ascii.h"

namespace {

constexpr std::size_t kLongestBodyArgument = 64 * 1024;

bool IsPlain(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

bool HasHeader(const std::vector<HarHeader>& headers, std::string_view name) {
    for (const HarHeader& h : headers)
        if (EqualsNoCase(h.name, name)) return true;
    return false;
}

// The body as a printf format (POSIX: octal escapes), single-quoted.
std::string PrintfFormat(std::string_view bytes) {
    std::string out = "'";
    for (unsigned char c : bytes) {
        if (c == '%') {
            out += "%%";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (IsPlain(c) && c != '\'') {
            out += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            out += escape;
        }
    }
    return out + "'";
}

}  // namespace

std::string BashQuoted(std::string_view bytes) {
    bool plain = true;
    for (unsigned char c : bytes)
        if (!IsPlain(c) || c == '\'') plain = false;
    if (plain) return "'" + std::string(bytes) + "'";
    std::string out = "$'";
    for (unsigned char c : bytes) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\'') {
            out += "\\'";
        } else if (IsPlain(c) && c != '!') {
            out += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        }
    }
    return out + "'";
}

std::string CurlCommand(const HarEntry& entry) {
    const HarRequest& r = entry.request;
    std::vector<std::string> options;
    const bool hasBody = r.body.has_value();
    // Linux gives a program at most 128 KiB an argument; a longer body (or one with a NUL byte,
    // which no argument holds) is written by the shell's own printf into curl's standard input.
    const bool bodyOnStdin = hasBody && (r.body->size() >= kLongestBodyArgument ||
                                         r.body->find('\0') != std::string::npos);
    options.push_back(BashQuoted(r.url));
    // The URL as it is: no globbing of [] and {}, no squashing of "/../".
    options.push_back("--globoff");
    options.push_back("--path-as-is");
    if (r.method == "HEAD") {
        options.push_back("--head");
    } else if (r.method != (hasBody ? "POST" : "GET")) {
        options.push_back("-X " + BashQuoted(r.method));
    }
    if (r.httpVersion == "HTTP/1.1") {
        options.push_back("--http1.1");
    } else if (r.httpVersion == "HTTP/1.0") {
        options.push_back("--http1.0");
    } else if (r.httpVersion == "HTTP/2" && r.url.rfind("https:", 0) == 0) {
        options.push_back("--http2");
    }
    for (const HarHeader& h : r.headers) {
        // HTTP/2's pseudo-headers are curl's to write from the URL and the method.
        if (!h.name.empty() && h.name.front() == ':') continue;
        // "Name;" sends a header without a value; "Name:" would remove it.
        const std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
        options.push_back("-H " + BashQuoted(line));
    }
    // None of curl's own headers goes where the browser sent none.
    for (const char* own : {"User-Agent", "Accept"})
        if (!HasHeader(r.headers, own)) options.push_back(std::string("-H '") + own + ":'");
    if (hasBody) {
        if (!HasHeader(r.headers, "Content-Type")) options.push_back("-H 'Content-Type:'");
        if (!HasHeader(r.headers, "Expect")) options.push_back("-H 'Expect:'");
        options.push_back(bodyOnStdin ? "--data-binary @-"
                                      : "--data-binary " + BashQuoted(*r.body));
    }
    std::string command = bodyOnStdin ? "printf " + PrintfFormat(*r.body) + " | curl" : "curl";
    for (const std::string& option : options) command += " \\\n  " + option;
    return command;
}

bool CurlCommandIsWhole(const HarEntry& entry) {
    return entry.request.bodyLeftOut == 0 && entry.request.bodyUnavailable == 0;
}
