// "Copy as cURL": the quoting, and the commands of requests of every form, run by bash to see
// the arguments curl would get.

#include "core/requests/curl_command.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// In these cases plain single quotes do until a single quote, a control byte or a non-ASCII byte
// appears; then the $'...' form is used. Only there are the backslash and "!" escaped: "hi!'" gets
// \x21.
TEST(BashQuoted, PlainAndEscapedForms) {
    struct Case {
        std::string bytes, quoted;
    } cases[] = {
        {"", "''"},
        {"abc def", "'abc def'"},
        {"a\"b$c`d", "'a\"b$c`d'"},
        {"it's", "$'it\\'s'"},
        {"a\\b'", "$'a\\\\b\\''"},
        {"\x82\xA0", "$'\\x82\\xA0'"},
        {"a\r\nb\tc", "$'a\\x0D\\x0Ab\\x09c'"},
        {"hi!'", "$'hi\\x21\\''"},
        {"\x7F", "$'\\x7F'"},
    };
    for (const Case& c : cases) EXPECT_EQ(BashQuoted(c.bytes), c.quoted);
}

// What bash makes of a command's words: the command with "curl" replaced by a function that
// writes each argument and its standard input, byte for byte.
std::string ArgumentsOf(const std::string& command) {
    const std::string script = testing::TempDir() + "curl_words.sh";
    {
        // The inner block closes the file, and so flushes it, before bash reads it.
        std::ofstream out(script, std::ios::binary);
        // A function comes before any curl on the PATH, so nothing is sent. The angle brackets
        // make empty or wrongly split arguments visible, and "|" parts the arguments from standard
        // input.
        out << "curl() { for a in \"$@\"; do printf '<%s>' \"$a\"; done; printf '|'; cat; }\n"
            << command << "\n";
    }
    std::string result;
    // With /dev/null as input, cat ends at once when the command feeds curl nothing itself.
    FILE* pipe = popen(("bash " + script + " </dev/null").c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buffer;
    // The count from fread sets the length appended, so the NUL byte of the PUT case survives.
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.append(buffer.data(), n);
    pclose(pipe);
    return result;
}

HarEntry Request(std::string method, std::string url) {
    HarEntry e;
    e.request.method = std::move(method);
    e.request.url = std::move(url);
    e.request.httpVersion = "HTTP/1.1";
    // The order matters: a test below removes Accept by its position, index 2.
    e.request.headers = {{"Host", "127.0.0.1:8080"}, {"User-Agent", "UA"}, {"Accept", "*/*"}};
    return e;
}

TEST(CurlCommand, BashGivesCurlTheBytesOfEveryPart) {
    const std::string sjisBody = "name=%82%A0&raw=\x82\xA0'\\%!";
    // Brackets and braces are curl's own URL patterns; --globoff keeps them literal.
    HarEntry form = Request("POST", "http://127.0.0.1:8080/form?q=[1]&x={y}");
    form.request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    // curl takes "X-Empty;" as a header with an empty value, whereas "X-Empty:" would remove it.
    form.request.headers.push_back({"X-Empty", ""});
    form.request.body = sjisBody;
    // curl would shorten /a/../b to /b without --path-as-is.
    HarEntry head = Request("HEAD", "http://127.0.0.1:8080/a/../b");
    // curl adds an Accept of its own, so the command must carry a bare "Accept:" to hold it back.
    head.request.headers.erase(head.request.headers.begin() + 2);  // no Accept
    HarEntry put = Request("PUT", "http://127.0.0.1:8080/p");
    // The length is given because the body starts with NUL. No argument can hold that byte, so the
    // body is expected after the "|", with @- as the argument.
    put.request.body = std::string("\0\x01\xFF%s\n", 6);
    HarEntry h2 = Request("DELETE", "https://h/x");
    h2.request.httpVersion = "HTTP/2";
    // Pseudo-headers are not sent as -H; the method must come through -X alone.
    h2.request.headers.insert(h2.request.headers.begin(), {":method", "DELETE"});

    struct Case {
        const char* name;
        HarEntry entry;
        std::string words;
    } cases[] = {
        {"form with bytes of every kind", form,
         "<http://127.0.0.1:8080/form?q=[1]&x={y}><--globoff><--path-as-is><--http1.1>"
         "<-H><Host: 127.0.0.1:8080><-H><User-Agent: UA><-H><Accept: */*>"
         "<-H><Content-Type: application/x-www-form-urlencoded><-H><X-Empty;>"
         "<-H><Expect:><--data-binary><" +
             sjisBody + ">|"},
        {"head without Accept", head,
         "<http://127.0.0.1:8080/a/../b><--globoff><--path-as-is><--head><--http1.1>"
         "<-H><Host: 127.0.0.1:8080><-H><User-Agent: UA><-H><Accept:>|"},
        {"put with a NUL byte through stdin", put,
         "<http://127.0.0.1:8080/p><--globoff><--path-as-is><-X><PUT><--http1.1>"
         "<-H><Host: 127.0.0.1:8080><-H><User-Agent: UA><-H><Accept: */*>"
         "<-H><Content-Type:><-H><Expect:><--data-binary><@->|" +
             std::string("\0\x01\xFF%s\n", 6)},
        {"http/2 without its pseudo-headers", h2,
         "<https://h/x><--globoff><--path-as-is><-X><DELETE><--http2>"
         "<-H><Host: 127.0.0.1:8080><-H><User-Agent: UA><-H><Accept: */*>|"},
    };
    for (const Case& c : cases) {
        const std::string command = CurlCommand(c.entry);
        EXPECT_EQ(ArgumentsOf(command), c.words) << c.name << "\n" << command;
    }
}

// A megabyte body in an argument is more than Linux passes to a program (128 KiB an argument):
// bash would say "Argument list too long" and run no curl. Here curl is a real program.
TEST(CurlCommand, MegabyteBodyReachesARealCurl) {
    const std::string folder = testing::TempDir() + "curl_exec";
    std::filesystem::create_directories(folder);
    const std::string fake = folder + "/curl";
    // Prints the argument count, a bar, then its input. The temporary stream closes at the end of
    // the statement, so the script is complete before it is run.
    std::ofstream(fake, std::ios::binary) << "#!/bin/sh\nprintf '%s|' \"$#\"; cat\n";
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    // Both bodies are beyond 131072 bytes. The second also needs escaping, where BashQuoted turns
    // each 0x82 into four characters.
    for (const std::string& body : {std::string(1 << 20, 'a'), std::string(200000, '\x82')}) {
        HarEntry post = Request("POST", "http://127.0.0.1:8080/up");
        post.request.body = body;
        const std::string script = folder + "/command.sh";
        std::ofstream(script, std::ios::binary) << CurlCommand(post) << "\n";
        std::string out;
        FILE* pipe =
            popen(("PATH=" + folder + ":$PATH bash " + script + " </dev/null 2>&1").c_str(), "r");
        ASSERT_TRUE(pipe);
        std::array<char, 65536> buffer;
        std::size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
        pclose(pipe);
        // The first bar ends the argument count, and neither body contains one, so all that
        // follows must be the body.
        const std::size_t bar = out.find('|');
        ASSERT_NE(bar, std::string::npos) << out.substr(0, 300);
        // Compared inside EXPECT_TRUE so that a failure prints 300 bytes, not two megabyte
        // strings.
        EXPECT_TRUE(out.substr(bar + 1) == body) << out.size() << " bytes: " << out.substr(0, 300);
    }
    std::filesystem::remove_all(folder);  // the megabyte script does not stay behind
}

TEST(CurlCommand, TellsWhenTheCaptureLacksPartOfTheBody) {
    HarEntry e = Request("POST", "http://a/");
    e.request.body = "x";
    EXPECT_TRUE(CurlCommandIsWhole(e));
    e.request.bodyLeftOut = 10;
    EXPECT_FALSE(CurlCommandIsWhole(e));
    // Set back to 0 so that bodyUnavailable alone must make the answer false, here with a negative
    // value.
    e.request.bodyLeftOut = 0;
    e.request.bodyUnavailable = -1;
    EXPECT_FALSE(CurlCommandIsWhole(e));
}

}  // namespace
