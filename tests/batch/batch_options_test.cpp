// The batch run's command line: what each form of an option gives, every usage error with the
// problem it names, the URLs of standard input, and which arguments ask for help or the version.
#include "core/batch/batch_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// Puts a program name in front of the arguments, so that they arrive laid out as main() receives
// them. The result is either the options or a usage error. Tests check which one it holds before
// std::get, because std::get on the wrong alternative throws.
std::variant<BatchOptions, BatchUsageError> Parse(const Args& args) {
    std::vector<const char*> argv{"quorvix"};
    // The pointers borrow the strings of args, so args must outlive the call. A C string also ends
    // at its first NUL, so an argument holding one would reach the parser cut short.
    for (const std::string& a : args) argv.push_back(a.c_str());
    return ParseBatchOptions(static_cast<int>(argv.size()), argv.data());
}

// Builds the same argv as Parse, but asks only what kind of run is wanted. There is no error
// result here: a command line that Parse would refuse still gets a BatchRequest.
BatchRequest Classify(const Args& args) {
    std::vector<const char*> argv{"quorvix"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    return ClassifyCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Checks the defaults first, then three spellings of one command line that must give equal
// options. Where --batch stands among the options makes no difference to the result.
TEST(BatchOptions, DefaultsAndEveryOptionInBothForms) {
    const auto defaults = Parse({"--batch", "http://a/"});
    ASSERT_TRUE(std::holds_alternative<BatchOptions>(defaults));
    const BatchOptions& d = std::get<BatchOptions>(defaults);
    EXPECT_EQ(d.urls, (Args{"http://a/"}));
    // The optional members are tested for being set, not for their value, so one joined condition
    // covers them together with the plain flags. A failure here does not tell which member was
    // set.
    EXPECT_FALSE(d.settingsFile || d.outFolder || d.budgetMs || d.readsStandardInput || d.xdg ||
                 d.harContent);
    const auto xdg = Parse({"--batch", "-xdg", "http://a/"});
    ASSERT_TRUE(std::holds_alternative<BatchOptions>(xdg));
    EXPECT_TRUE(std::get<BatchOptions>(xdg).xdg);
    // A flag without a value: the URL after it stays a URL.
    const auto content = Parse({"--batch", "--har-content", "http://a/"});
    ASSERT_TRUE(std::holds_alternative<BatchOptions>(content));
    EXPECT_TRUE(std::get<BatchOptions>(content).harContent);
    EXPECT_EQ(std::get<BatchOptions>(content).urls, (Args{"http://a/"}));
    EXPECT_EQ(d.settleMs, 500);
    EXPECT_EQ(d.timeoutSeconds, 30);
    EXPECT_EQ(d.jobs, 1);

    // The first list separates names from values by a space and puts --batch late, the second
    // joins them with '=' except for -p. The folder "o d" holds a space to show that a value is
    // taken whole, not split into words.
    for (const Args& args :
         {Args{"-p", "my.ini", "--out", "o d", "--settle", "0", "--timeout", "7", "--budget",
               "1500", "--jobs", "4", "--batch", "http://a/", "about:blank"},
          Args{"--batch", "-p", "my.ini", "--out=o d", "--settle=0", "--timeout=7", "--budget=1500",
               "--jobs=4", "http://a/", "about:blank"},
          // A later value overrides an earlier one.
          Args{"--batch", "-p", "old.ini", "-p", "my.ini", "--out", "x", "--out=o d", "--settle",
               "9", "--settle=0", "--timeout", "7", "--budget", "1500", "--jobs", "4", "http://a/",
               "about:blank"}}) {
        const auto parsed = Parse(args);
        // The std::get of the error runs only when the assertion fails, since gtest evaluates the
        // streamed part on failure alone. On success it would throw, because the variant then
        // holds BatchOptions.
        ASSERT_TRUE(std::holds_alternative<BatchOptions>(parsed))
            << std::get<BatchUsageError>(parsed).message;
        const BatchOptions& o = std::get<BatchOptions>(parsed);
        EXPECT_EQ(o.urls, (Args{"http://a/", "about:blank"}));
        EXPECT_EQ(o.settingsFile, "my.ini");
        EXPECT_EQ(o.outFolder, "o d");
        // Zero is a value of its own here and must not fall back to the default of 500.
        EXPECT_EQ(o.settleMs, 0);
        EXPECT_EQ(o.timeoutSeconds, 7);
        EXPECT_EQ(o.budgetMs, 1500);
        EXPECT_EQ(o.jobs, 4);
    }
}

// Each command line must be refused with a message that contains the given text. A bad option
// value is reported even if the URL is missing too: "--jobs" with "1\r" and no URL names the
// value, while a good "--jobs 2" without a URL gets the missing-URL message.
TEST(BatchOptions, UsageErrorsNameTheProblemOnOneLine) {
    // The last two cases fix how a long argument is shortened. 300 times 'x' shows 200 bytes and
    // then the full size. 199 times 'y', a three-byte character and 'z' make 203 bytes; a cut at
    // 200 would split the character, so only the 199 bytes before it are shown.
    struct Case {
        // The control byte case is written as two adjacent literals because a hex escape takes as
        // many hex digits as follow: in one literal, \x01b would be read as a single escape.
        Args args;
        std::string names;  // what the message must contain
    } cases[] = {
        {{"--batch"}, "URLがありません"},
        {{"--batch", "--jobs", "2"}, "URLがありません"},
        {{"--batch", "--frobnicate", "http://a/"}, "不明なｵﾌﾟｼｮﾝです: --frobnicate"},
        {{"--batch", "-home", "http://a/", "http://b/"}, "不明なｵﾌﾟｼｮﾝです: -home"},
        {{"--batch", "--out"}, "ｵﾌﾟｼｮﾝ --out に値がありません"},
        {{"--batch", "http://a/", "-p"}, "ｵﾌﾟｼｮﾝ -p に値がありません"},
        {{"--batch", "--out=", "http://a/"}, "ｵﾌﾟｼｮﾝ --out の値が空です"},
        // A control byte in a path is a slip of the script, never a folder or file to make.
        {{"--batch", "--out", "out\n", "http://a/"}, "--out の値 out\\x0A に制御文字があります"},
        {{"--batch", "-p",
          "a\x01"
          "b",
          "http://a/"},
         "-p の値 a\\x01b に制御文字"},
        {{"--batch", "--jobs", "0", "http://a/"}, "--jobs の値 0 は 1 から 64 までの整数"},
        {{"--batch", "--jobs=65", "http://a/"}, "--jobs の値 65 は"},
        {{"--batch", "--settle", "-1", "http://a/"}, "--settle の値 -1 は 0 から"},
        {{"--batch", "--timeout", "2s", "http://a/"}, "--timeout の値 2s は"},
        {{"--batch", "--budget", "", "http://a/"}, "--budget の値  は"},
        {{"--batch", "--budget", "99999999999", "http://a/"}, "--budget の値 99999999999 は"},
        {{"--batch", "example.com"}, "URLではありません: example.com (http://example.com"},
        {{"--batch", "localhost:8080/x"}, "URLではありません: localhost:8080/x"},
        {{"--batch", "http://a/b c"}, "URLではありません: http://a/b c"},
        {{"--batch", "://a"}, "URLではありません"},
        {{"--batch", "-", "-"}, "標準入力 (-) は一度だけ"},
        // After "--" an argument that looks like an option is a URL, and must be one.
        {{"--batch", "--", "--jobs"}, "URLではありません: --jobs"},
        // What the message names stays on its line, and within a line's length.
        {{"--batch", "http://a/\nb"}, "URLではありません: http://a/\\x0Ab"},
        {{"--batch", "--jobs", "1\r"}, "--jobs の値 1\\x0D は"},
        {{"--batch", std::string(300, 'x')}, std::string(200, 'x') + "... (300 bytes)"},
        {{"--batch", std::string(199, 'y') + "表z"}, std::string(199, 'y') + "... (203 bytes)"},
    };
    for (const Case& c : cases) {
        std::string joined;
        // The arguments joined by spaces serve the trace alone, so that a failure shows which
        // command line it belongs to.
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        const auto parsed = Parse(c.args);
        ASSERT_TRUE(std::holds_alternative<BatchUsageError>(parsed));
        const std::string& message = std::get<BatchUsageError>(parsed).message;
        EXPECT_NE(message.find(c.names), std::string::npos) << message;
        // Holds for the cases with a line feed in the argument as well: the message must show it
        // as \x0A instead of copying it. The next check wants the pointer to the help in each
        // message.
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        EXPECT_NE(message.find("quorvix --help"), std::string::npos) << message;
    }
}

// The dash marks a place in the URL list. Parse notes that standard input is to be read, and
// ReadUrlLines then puts the lines where the dash stood, here between the first and the last URL.
TEST(BatchOptions, StandardInputLinesTakeThePlaceOfTheDash) {
    auto parsed = Parse({"--batch", "http://first/", "-", "http://last/"});
    ASSERT_TRUE(std::holds_alternative<BatchOptions>(parsed));
    // A copy that can be changed, as ReadUrlLines edits the URL list in place.
    BatchOptions options = std::get<BatchOptions>(parsed);
    EXPECT_TRUE(options.readsStandardInput);
    // Saved as "UTF-8 with BOM": the mark before the first line is not part of it.
    std::istringstream in(
        "\xEF\xBB\xBF  http://two/  \r\n# pages\n\n\thttps://three/x?y\n#http://no/\n");
    // An empty optional means success. Of the six lines two are URLs: blanks and the carriage
    // return around them are trimmed, and the empty line and the two starting with '#' are
    // skipped.
    EXPECT_FALSE(ReadUrlLines(in, options));
    EXPECT_EQ(options.urls,
              (Args{"http://first/", "http://two/", "https://three/x?y", "http://last/"}));

    // These errors can only be found once the input is read. A list with nothing but blank lines
    // and comments counts as no URL at all, and a bad line is named by its number.
    struct Case {
        Args args;
        std::string input;
        std::string names;
    } errors[] = {
        {{"--batch", "-"}, "\n# nothing\n", "URLがありません"},
        {{"--batch", "-"},
         "http://a/\nexample.org\n",
         "標準入力の 2 行目: URLではありません: example.org"},
        // Only the first line may start with the mark: elsewhere it is a byte of the line.
        {{"--batch", "-"}, "http://a/\n\xEF\xBB\xBFhttp://b/\n", "標準入力の 2 行目"},
    };
    for (const Case& c : errors) {
        SCOPED_TRACE(c.input);
        auto p = Parse(c.args);
        // Parse accepts a lone dash although no URL is known yet; the missing-URL error is left to
        // ReadUrlLines.
        ASSERT_TRUE(std::holds_alternative<BatchOptions>(p));
        BatchOptions o = std::get<BatchOptions>(p);
        std::istringstream stream(c.input);
        const std::optional<BatchUsageError> error = ReadUrlLines(stream, o);
        ASSERT_TRUE(error);
        EXPECT_NE(error->message.find(c.names), std::string::npos) << error->message;
    }
}

// Every line that was no URL got "http://… のようにｽｷｰﾑから書いて下さい", whatever was wrong
// with it: a NUL, a space, javascript:, view-source:, a "# note" after the URL.
TEST(BatchOptions, AUrlLineThatCannotBeLoadedSaysWhatIsWrongWithIt) {
    struct Case {
        std::string line;
        std::string says;
    } cases[] = {
        {std::string("http://a/\0x", 11), "(制御文字 \\x00 があります)"},
        {"http://a/\x1B[2J", "(制御文字 \\x1B があります)"},
        {"http://a/b c", "(空白があります (URL の中の空白は %20 と書いて下さい))"},
        {"http://a/  # the home page", "(URL の後ろの # はｺﾒﾝﾄになりません"},
        {"javascript:alert(1)", "(javascript: の URL はﾍﾟｰｼﾞとして読み込めません)"},
        {"JavaScript://%0Aalert(1)", "(JavaScript: の URL はﾍﾟｰｼﾞとして読み込めません)"},
        {"view-source:http://a/", "(view-source: の URL はﾍﾟｰｼﾞとして読み込めません)"},
        {"mailto:a@b", "(mailto: の URL は読み込めません (http://, https://"},
        {"http://", "(http:// の後に何もありません)"},
        {"1http://a/", "(ｽｷｰﾑ 1http が正しくありません"},
        {"www.example.com", "(http://www.example.com のようにｽｷｰﾑから書いて下さい)"},
        {"localhost:8080/x", "(http://localhost:8080/x のようにｽｷｰﾑから書いて下さい)"},
        {"/tmp/a.html", "(file:///tmp/a.html のようにｽｷｰﾑから書いて下さい)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto p = Parse({"--batch", "-"});
        ASSERT_TRUE(std::holds_alternative<BatchOptions>(p));
        BatchOptions o = std::get<BatchOptions>(p);
        // The line under test comes third, after a good URL and a comment. The comment is skipped
        // as a URL but still counted, so the number in the message matches what an editor shows.
        std::istringstream stream("http://first/\n# a comment\n" + c.line + "\n");
        const std::optional<BatchUsageError> error = ReadUrlLines(stream, o);
        ASSERT_TRUE(error);
        // Searching backwards from position 0 can only match at 0, so this tests that the message
        // starts with the text.
        EXPECT_EQ(error->message.rfind("標準入力の 3 行目: URLではありません: ", 0), 0u)
            << error->message;
        EXPECT_NE(error->message.find(c.says), std::string::npos) << error->message;
        EXPECT_EQ(error->message.find('\n'), std::string::npos) << error->message;
        // The same text as an argument says the same.
        if (c.line.find('\0') != std::string::npos) continue;
        const auto argument = Parse({"--batch", c.line});
        ASSERT_TRUE(std::holds_alternative<BatchUsageError>(argument));
        EXPECT_NE(std::get<BatchUsageError>(argument).message.find(c.says), std::string::npos)
            << std::get<BatchUsageError>(argument).message;
    }
}

// Covers a scheme followed by text and one with nothing after "://". Both must be refused without
// the megabyte ending up in the message.
TEST(BatchOptions, AUrlWithAMegabyteSchemeIsRefusedInAShortMessage) {
    // Letters alone make a valid scheme of any length; the message names it shortened.
    const std::string scheme(1024 * 1024, 'a');
    for (const std::string& url : {scheme + ":x", scheme + "://"}) {
        const auto p = Parse({"--batch", url});
        ASSERT_TRUE(std::holds_alternative<BatchUsageError>(p));
        const std::string& message = std::get<BatchUsageError>(p).message;
        // The failure output is cut to 300 bytes, so that a message that did carry the whole
        // scheme would not flood the log.
        EXPECT_LT(message.size(), 1000u) << message.substr(0, 300);
        // The size named is that of the scheme, 1024 * 1024 = 1048576 bytes; the two URLs are 2
        // and 3 bytes longer.
        EXPECT_NE(message.find("(1048576 bytes)"), std::string::npos) << message.substr(0, 300);
    }
}

// Help and version are found even beside an unknown option, so a user with a wrong command line
// can still get to the help. --batch counts at any place before "--", also behind a URL; without
// it, ordinary arguments give None.
TEST(BatchOptions, HelpAndVersionWinWhereverTheyStand) {
    struct Case {
        Args args;
        BatchRequest request;
    } cases[] = {
        {{}, BatchRequest::None},
        {{"-p", "a.ini", "-home", "http://a/"}, BatchRequest::None},
        {{"--batch", "http://a/"}, BatchRequest::Run},
        {{"http://a/", "--batch"}, BatchRequest::Run},
        {{"--help"}, BatchRequest::Help},
        {{"--batch", "--frobnicate", "--help"}, BatchRequest::Help},
        {{"-p", "x", "--version"}, BatchRequest::Version},
        // After "--" nothing is an option.
        {{"--batch", "--", "--help"}, BatchRequest::Run},
        {{"--", "--batch"}, BatchRequest::None},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        EXPECT_EQ(Classify(c.args), c.request);
    }
    EXPECT_EQ(VersionText(), "Quorvix 1.01\n");
    const std::string help = HelpText();
    // The list mixes option names with other words the help must explain, such as summary.json and
    // over-budget. The space after a name keeps a longer option that merely starts the same from
    // satisfying the search.
    for (const char* option :
         {"-p ",          "-xdg",        "-home ",         "--batch",  "--out ",
          "--settle ",    "--timeout ",  "--budget ",      "--jobs ",  "summary.json",
          "over-budget",  "--runs ",     "--retries ",     "--shard ", "--max-requests ",
          "--max-bytes ", "--baseline ", "--max-regress ", "--junit ", "--throttle ",
          "--compare ",   "regressed",   "--browser-url "})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

// Reads the options kept in BatchOptions::repeat, some with '=' and some with a space, then their
// defaults, then the values that are refused. The ranges include both ends, so the cases step just
// outside: 0 for --runs, 11 for --retries, 10001 for --max-regress.
TEST(BatchOptions, TheOptionsOfRepeatedRunsInBothFormsAndTheirErrors) {
    const auto parsed = Parse({"--batch",
                               "--runs",
                               "3",
                               "--retries=2",
                               "--shard",
                               "2/5",
                               "--max-requests",
                               "40",
                               "--max-bytes=2000000",
                               "--baseline",
                               "last/summary.json",
                               "--max-regress",
                               "15",
                               "--junit=j.xml",
                               "--throttle",
                               "fast-3g",
                               "--windows-per-browser",
                               "3",
                               "--browser-url",
                               "ws://10.0.0.2:9222/devtools/browser/a1",
                               "http://a/"});
    ASSERT_TRUE(std::holds_alternative<BatchOptions>(parsed))
        << std::get<BatchUsageError>(parsed).message;
    const BatchRepeatOptions& r = std::get<BatchOptions>(parsed).repeat;
    EXPECT_EQ(r.runs, 3);
    EXPECT_EQ(r.retries, 2);
    // The shard is written I/N and counts from 1: 0/3 and 4/3 are refused below, as is 1/0.
    EXPECT_EQ(r.shardIndex, 2);
    EXPECT_EQ(r.shardCount, 5);
    EXPECT_EQ(r.maxRequests, 40);
    EXPECT_EQ(r.maxBytes, 2000000);
    EXPECT_EQ(r.baseline, "last/summary.json");
    EXPECT_EQ(r.maxRegressPct, 15);
    EXPECT_EQ(r.junitFile, "j.xml");
    ASSERT_TRUE(r.throttle);
    EXPECT_EQ(r.throttle->name, "fast-3g");
    EXPECT_EQ(r.windowsPerBrowser, 3);
    EXPECT_EQ(r.browserUrl, "ws://10.0.0.2:9222/devtools/browser/a1");
    // Taken by value, because the variant returned by Parse is a temporary that is gone after this
    // statement; a reference into it would dangle.
    const BatchRepeatOptions defaults =
        std::get<BatchOptions>(Parse({"--batch", "http://a/"})).repeat;
    EXPECT_EQ(defaults.runs, 1);
    EXPECT_EQ(defaults.retries, 0);
    EXPECT_EQ(defaults.shardCount, 1);
    EXPECT_EQ(defaults.maxRegressPct, 10);
    EXPECT_EQ(defaults.windowsPerBrowser, 4);
    EXPECT_FALSE(defaults.throttle || defaults.baseline || defaults.junitFile ||
                 defaults.maxRequests || defaults.maxBytes || defaults.browserUrl);

    struct Case {
        Args args;
        std::string names;
    } cases[] = {
        {{"--runs", "0"}, "--runs の値 0 は 1 から 100 までの整数"},
        {{"--retries", "11"}, "--retries の値 11 は 0 から 10"},
        {{"--shard", "0/3"}, "--shard の値 0/3 は I/N"},
        {{"--shard", "4/3"}, "--shard の値 4/3 は"},
        {{"--shard", "3"}, "--shard の値 3 は"},
        {{"--shard", "1/0"}, "--shard の値 1/0 は"},
        {{"--max-bytes", "-1"}, "--max-bytes の値 -1 は 1 から"},
        {{"--max-requests", "x"}, "--max-requests の値 x は"},
        {{"--max-regress", "10001"}, "--max-regress の値 10001 は 0 から 10000"},
        {{"--throttle", "dialup"}, "--throttle の値 dialup は offline, slow-3g"},
        {{"--throttle", "1,2"}, "--throttle の値 1,2 は"},
        {{"--throttle", "1,2,3,4"}, "--throttle の値 1,2,3,4 は"},
        {{"--baseline="}, "ｵﾌﾟｼｮﾝ --baseline の値が空です"},
        {{"--junit"}, "ｵﾌﾟｼｮﾝ --junit に値がありません"},
        {{"--compare"}, "--compare は --batch と一緒には使えません"},
        {{"--windows-per-browser", "0"}, "--windows-per-browser の値 0 は 1 から 64"},
        {{"--browser-url", "127.0.0.1:9222"}, "--browser-url の値 127.0.0.1:9222 は ws://"},
        {{"--browser-url", "ftp://h:1"}, "--browser-url の値 ftp://h:1 は"},
        {{"--browser-url", "http://h:1/ x"}, "--browser-url の値 http://h:1/ x は"},
        {{"--browser-url="}, "--browser-url の値  は"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        Args args{"--batch"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The URL is added only where the option already has its value, as a second argument or
        // after '='. Behind a lone --junit it would be taken as the file name, and the missing
        // value would go unnoticed.
        if (c.args.size() > 1 || c.args[0].find('=') != std::string::npos)
            args.push_back("http://a/");
        const auto error = Parse(args);
        ASSERT_TRUE(std::holds_alternative<BatchUsageError>(error));
        EXPECT_NE(std::get<BatchUsageError>(error).message.find(c.names), std::string::npos)
            << std::get<BatchUsageError>(error).message;
    }
    EXPECT_EQ(Classify({"--compare", "a", "b"}), BatchRequest::Compare);
    // With --batch present the command line still counts as a run, so it is Parse that reports the
    // clash with --compare, as in the cases above.
    EXPECT_EQ(Classify({"--batch", "--compare", "http://a/"}), BatchRequest::Run);
}

// Custom figures are latency, download and upload. The latency is kept as given and the rates go
// from kilobits to bytes per second: 1600 * 1000 / 8 = 200000 and 750 * 1000 / 8 = 93750. A rate
// of 0 comes out as -1, while a latency of 0 stays 0.
TEST(BatchOptions, ThrottlePresetsAndCustomFigures) {
    struct Case {
        const char* text;
        // Empty where the text must be refused: names are matched with their case, and a missing
        // figure, a negative one or a trailing space is an error.
        std::optional<NetworkThrottle> throttle;
    } cases[] = {
        {"offline", NetworkThrottle{"offline", true, 0, -1, -1}},
        {"slow-3g", NetworkThrottle{"slow-3g", false, 2000, 50000, 50000}},
        {"fast-3g", NetworkThrottle{"fast-3g", false, 563, 180000, 84375}},
        {"300,1600,750", NetworkThrottle{"custom", false, 300, 200000, 93750}},
        {"0,0,0", NetworkThrottle{"custom", false, 0, -1, -1}},
        {"Fast-3G", std::nullopt},
        {"300,1600,", std::nullopt},
        {"-1,1,1", std::nullopt},
        {"1,1,1 ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<NetworkThrottle> t = ParseThrottle(c.text);
        // An assertion, because the checks below dereference both optionals. After it they are
        // either both set or both empty, and the empty ones leave the loop body on the next line.
        ASSERT_EQ(t.has_value(), c.throttle.has_value());
        if (!t) continue;
        EXPECT_EQ(t->name, c.throttle->name);
        EXPECT_EQ(t->offline, c.throttle->offline);
        EXPECT_EQ(t->latencyMs, c.throttle->latencyMs);
        EXPECT_EQ(t->downloadBytesPerSecond, c.throttle->downloadBytesPerSecond);
        EXPECT_EQ(t->uploadBytesPerSecond, c.throttle->uploadBytesPerSecond);
    }
}

// Runs each shard of a list in turn and joins the parts again. Sizes below the shard count are
// included: 5 URLs in 8 shards must give five shards of one URL and three empty ones, with no URL
// lost or repeated.
TEST(BatchOptions, ShardsSplitTheListIntoConsecutivePartsThatCoverItOnce) {
    for (std::size_t size : {0u, 1u, 5u, 7u, 12u}) {
        for (std::int32_t count : {1, 3, 5, 8}) {
            SCOPED_TRACE(std::to_string(size) + " URLs in " + std::to_string(count));
            Args all;
            for (std::size_t i = 0; i < size; ++i) all.push_back("http://a/" + std::to_string(i));
            Args joined;
            // Start values that the first shard replaces: no shard can be larger than the list or
            // smaller than 0.
            std::size_t smallest = size, largest = 0;
            for (std::int32_t index = 1; index <= count; ++index) {
                // Made anew for each shard, since KeepShard shortens the URL list it is given.
                BatchOptions options;
                options.urls = all;
                options.repeat.shardIndex = index;
                options.repeat.shardCount = count;
                // KeepShard leaves the shard's URLs in options and returns their positions in the
                // full list, one for each URL kept.
                const std::vector<std::size_t> kept = KeepShard(options);
                ASSERT_EQ(kept.size(), options.urls.size());
                for (std::size_t i = 0; i < kept.size(); ++i) {
                    EXPECT_EQ(options.urls[i], all[kept[i]]);
                    // joined still holds only the earlier shards here, so its size is where this
                    // shard must begin. Appending before this check would break it.
                    EXPECT_EQ(kept[i], joined.size() + i);
                }
                joined.insert(joined.end(), options.urls.begin(), options.urls.end());
                smallest = std::min(smallest, options.urls.size());
                largest = std::max(largest, options.urls.size());
            }
            EXPECT_EQ(joined, all);
            // Shard sizes may differ by one at most: 7 URLs in 3 shards are 3, 2 and 2 in some
            // order. The inner min keeps the unsigned subtraction from wrapping around.
            EXPECT_LE(largest - std::min(smallest, largest), 1u);
        }
    }
}

TEST(BatchOptions, LoadableUrls) {
    for (const char* url : {"http://a/", "https://127.0.0.1:8080/x?y#z", "file:///tmp/a.html",
                            "about:blank", "data:text/html,<p>x", "chrome-extension://abc/"})
        EXPECT_TRUE(IsLoadableUrl(url)) << url;
    for (const char* text : {"", "a", "example.com", "/tmp/a.html", "1http://a/", "ht tp://a/",
                             "http://", "http://a/\x01", "http://a/\x7f", "javascript:alert(1)",
                             "javascript://%0Aalert(1)", "view-source:http://a/", "mailto:a@b"})
        EXPECT_FALSE(IsLoadableUrl(text)) << text;
}

}  // namespace
