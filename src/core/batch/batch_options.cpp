/*
 * Turns the arguments of a batch run into a BatchOptions or a one-line usage error, and holds the
 * help and version texts. ClassifyCommandLine picks the mode from the words alone;
 * ParseBatchOptions then checks the values and stops at the first problem. If "-" was given,
 * ReadUrlLines has to put the lines of the stream into the URL list before KeepShard cuts that
 * list. URLs from both sources pass the same UrlFault test, and values quoted in messages are made
 * short and printable by Shown.
 */
#include "core/batch/batch_options.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "batch/program_version.h"
#include "core/codec/ascii.h"

namespace {

constexpr std::string_view kHint = " (使い方: quorvix --help)";

// The hint is appended here, so callers pass only the problem, without a line feed, and the
// message stays on one line.
BatchUsageError Usage(std::string message) { return {message + std::string(kHint)}; }

// The cast comes first because char may be signed: a UTF-8 byte such as 0xE3 would then be
// negative and count as below 0x20. With it, bytes from 0x80 up are not control bytes and Japanese
// text stays as it is.
bool IsControlByte(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == 0x7F;
}

// The two halves of the byte index the digit table, so 0x1B becomes \x1B, with two digits even for
// small values.
std::string HexOf(unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    return std::string("\\x") + kHex[c >> 4] + kHex[c & 0xF];
}

// An argument as a usage message names it: on one line (a control character as \xNN) and not
// longer than a line should be.
std::string Shown(std::string_view text) {
    // Cut between two characters, not inside one.
    std::size_t most = std::min<std::size_t>(text.size(), 200);
    // A byte of the form 10xxxxxx continues a UTF-8 character, so the cut moves back to the byte
    // that begins one. For a three-byte character at bytes 199 to 201, most goes from 200 to 199
    // and the whole character is left out. A text of up to 200 bytes skips the loop, which would
    // otherwise read past its end.
    while (most < text.size() && most > 0 &&
           (static_cast<unsigned char>(text[most]) & 0xC0) == 0x80)
        --most;
    std::string shown;
    for (std::size_t i = 0; i < most; ++i) {
        // The limit counts bytes of the input, and an escaped byte takes four, so 200 control
        // bytes are shown as 800 characters.
        if (IsControlByte(text[i]))
            shown += HexOf(static_cast<unsigned char>(text[i]));
        else
            shown += text[i];
    }
    // The size given is that of the whole argument, not of the part left out.
    if (most < text.size()) shown += "... (" + std::to_string(text.size()) + " bytes)";
    return shown;
}

// The numeric options: their range, and where the value goes.
struct NumberOption {
    std::string_view name;
    // Both ends are allowed values.
    std::int32_t low, high;
};
// The loops that store the numbers tell these constants apart by address. A new one needs its name
// among the known names, a place in the list of one loop and an assignment there.
constexpr NumberOption kSettle{"--settle", 0, 600000};
// The upper limit is one day, in seconds here and in milliseconds for --budget; both fit in 32
// bits.
constexpr NumberOption kTimeout{"--timeout", 1, 86400};
constexpr NumberOption kBudget{"--budget", 1, 86400000};
constexpr NumberOption kJobs{"--jobs", 1, 64};
constexpr NumberOption kRuns{"--runs", 1, 100};
constexpr NumberOption kRetries{"--retries", 0, 10};
constexpr NumberOption kMaxRequests{"--max-requests", 1, 1000000};
constexpr NumberOption kMaxRegress{"--max-regress", 0, 10000};
constexpr NumberOption kWindowsPerBrowser{"--windows-per-browser", 1, 64};

// The whole text has to be the number. from_chars takes no leading space or plus sign and reports
// overflow, and the test against end refuses trailing text, so "30" gives 30 while " 30", "+30",
// "30s" and "99999999999" give nothing.
std::optional<std::int32_t> ParseNumber(std::string_view text, const NumberOption& option) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    if (value < option.low || value > option.high) return std::nullopt;
    return value;
}

// Letters are compared by range, so the locale plays no part and a byte of a UTF-8 character is
// not a letter. Digits and the three signs count only after the first character.
bool IsSchemeChar(char c, bool first) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// A scheme that names no page to load: script run in the page, or the source view of another.
bool IsRefusedScheme(std::string_view scheme) {
    // The case is ignored, so "JavaScript:" is refused as well.
    return EqualsNoCase(scheme, "javascript") || EqualsNoCase(scheme, "view-source");
}

// What keeps the text from being a URL the run can load, in words (UTF-8); nothing when it is one.
std::optional<std::string> UrlFault(std::string_view text) {
    // This has to come first, because text.front() further down needs at least one byte.
    if (text.empty()) return "空です";
    // A tab or a line feed is caught here and named by its code; the test after this one looks for
    // the space character alone.
    for (const char ch : text)
        if (IsControlByte(ch))
            return "制御文字 " + HexOf(static_cast<unsigned char>(ch)) + " があります";
    if (text.find(' ') != std::string_view::npos) {
        if (text.find(" #") != std::string_view::npos)
            return "URL の後ろの # はｺﾒﾝﾄになりません (ｺﾒﾝﾄは # で始まる行だけです)";
        return "空白があります (URL の中の空白は %20 と書いて下さい)";
    }
    // "www.example.com", "/tmp/a.html": no scheme at all.
    const std::string hint = std::string(text.front() == '/' ? "file://" : "http://") +
                             Shown(text) + " のようにｽｷｰﾑから書いて下さい";
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return hint;
    const std::string_view scheme = text.substr(0, colon);
    // An empty scheme, as in "://host", has to be refused here, as the loop would find nothing to
    // test.
    bool validScheme = !scheme.empty();
    for (std::size_t i = 0; i < scheme.size(); ++i)
        validScheme = validScheme && IsSchemeChar(scheme[i], i == 0);
    if (!validScheme) {
        if (text.find("://") == std::string_view::npos) return hint;
        return "ｽｷｰﾑ " + Shown(scheme) +
               " が正しくありません (英字で始まり、英数字と + - . だけです)";
    }
    if (IsRefusedScheme(scheme)) return Shown(scheme) + ": の URL はﾍﾟｰｼﾞとして読み込めません";
    // These two have no "://" after the scheme, so they must leave before the tests below.
    if (EqualsNoCase(scheme, "about") || EqualsNoCase(scheme, "data")) return std::nullopt;
    // "localhost:8080/x": a host and its port.
    if (colon + 1 < text.size() && text[colon + 1] >= '0' && text[colon + 1] <= '9') return hint;
    // The colon lies inside the text, so substr is within range and merely returns fewer than
    // three characters near the end. "mailto:a" stops here.
    if (text.substr(colon, 3) != "://") {
        return Shown(scheme) +
               ": の URL は読み込めません (http://, https://, file:// のように :// のあるものと "
               "about:, data: が使えます)";
    }
    if (colon + 3 == text.size()) return Shown(scheme) + ":// の後に何もありません";
    return std::nullopt;
}

std::string NotAUrl(std::string_view text, const std::string& fault) {
    return "URLではありません: " + Shown(text) + " (" + fault + ")";
}

// The '\r' is in the set because getline leaves it on lines that end in CR LF. A line of blanks
// alone gives an empty view.
std::string_view Trimmed(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const std::size_t last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

// The bounds are 64 bits wide so that --max-bytes and the 32-bit options can share the message.
std::string OutOfRange(std::string_view name, std::string_view value, std::int64_t low,
                       std::int64_t high) {
    return "ｵﾌﾟｼｮﾝ " + std::string(name) + " の値 " + Shown(value) + " は " + std::to_string(low) +
           " から " + std::to_string(high) + " までの整数ではありません.";
}

// Follows the same rules as ParseNumber, but takes its bounds as arguments, since the upper limit
// of a shard's index is known only once the count has been read.
std::optional<std::int64_t> ParseWide(std::string_view text, std::int64_t low, std::int64_t high) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < low || value > high)
        return std::nullopt;
    return value;
}

// A name listed here is accepted by ParseBatchOptions and handed to SetRepeatOption, so it needs a
// branch there too. Without one the call would reach the last return and the value would be
// dropped without a message.
bool IsRepeatOption(std::string_view name) {
    return name == kRuns.name || name == kRetries.name || name == kMaxRequests.name ||
           name == kMaxRegress.name || name == kWindowsPerBrowser.name || name == "--max-bytes" ||
           name == "--shard" || name == "--baseline" || name == "--junit" || name == "--throttle" ||
           name == "--browser-url" || name == "--rules";
}

// Returns nothing once the value is stored, else the usage error. The caller has already checked
// the name with IsRepeatOption. A repeated option overwrites the value stored before.
std::optional<BatchUsageError> SetRepeatOption(std::string_view name, std::string_view value,
                                               BatchOptions& options) {
    BatchRepeatOptions& r = options.repeat;
    if (name == "--baseline" || name == "--junit" || name == "--rules") {
        // "--junit=" arrives here with an empty value. Refusing it means that a field that is set
        // holds a path of at least one byte.
        if (value.empty()) return Usage("ｵﾌﾟｼｮﾝ " + std::string(name) + " の値が空です.");
        (name == "--baseline" ? r.baseline
         : name == "--junit"  ? r.junitFile
                              : r.rulesFile) = std::string(value);
        return std::nullopt;
    }
    if (name == "--browser-url") {
        // Only the prefix, in lower case, and the absence of white space are tested; the rest of
        // the address is not parsed here.
        const bool known = value.starts_with("ws://") || value.starts_with("wss://") ||
                           value.starts_with("http://") || value.starts_with("https://");
        if (!known || value.find_first_of(" \t\r\n") != value.npos)
            return Usage(
                "ｵﾌﾟｼｮﾝ --browser-url の値 " + Shown(value) +
                " は ws://ﾎｽﾄ:ﾎﾟｰﾄ/devtools/browser/... か http://ﾎｽﾄ:ﾎﾟｰﾄ ではありません.");
        r.browserUrl = std::string(value);
        return std::nullopt;
    }
    if (name == "--throttle") {
        // The result is stored before it is tested. A refused value leaves the field empty, which
        // does not matter because the error ends the parse.
        r.throttle = ParseThrottle(value);
        if (!r.throttle)
            return Usage("ｵﾌﾟｼｮﾝ --throttle の値 " + Shown(value) +
                         " は offline, slow-3g, fast-3g, 遅延ms,下りkbit/s,上りkbit/s "
                         "のどれでもありません.");
        return std::nullopt;
    }
    if (name == "--shard") {
        const std::size_t slash = value.find('/');
        // The count is read first because it is the upper limit of the index. "2/3" gives count 3
        // and then index 2, while "4/3", "1/0" and "2" without a slash all leave the index empty.
        const std::optional<std::int64_t> count =
            slash == value.npos ? std::nullopt : ParseWide(value.substr(slash + 1), 1, 1000);
        const std::optional<std::int64_t> index =
            count ? ParseWide(value.substr(0, slash), 1, *count) : std::nullopt;
        // The index can be set only when the count is, so this one test covers both values read
        // below.
        if (!index)
            return Usage("ｵﾌﾟｼｮﾝ --shard の値 " + Shown(value) +
                         " は I/N (1 <= I <= N <= 1000) ではありません.");
        r.shardIndex = static_cast<std::int32_t>(*index);
        r.shardCount = static_cast<std::int32_t>(*count);
        return std::nullopt;
    }
    if (name == "--max-bytes") {
        // The 64-bit operand is needed, as a 32-bit int cannot be shifted by 50. The limit is
        // 1125899906842624 bytes.
        constexpr std::int64_t kMost = std::int64_t{1} << 50;
        const std::optional<std::int64_t> bytes = ParseWide(value, 1, kMost);
        if (!bytes) return Usage(OutOfRange(name, value, 1, kMost));
        r.maxBytes = *bytes;
        return std::nullopt;
    }
    for (const NumberOption* option :
         {&kRuns, &kRetries, &kMaxRequests, &kMaxRegress, &kWindowsPerBrowser}) {
        if (name != option->name) continue;
        const std::optional<std::int32_t> number = ParseNumber(value, *option);
        if (!number) return Usage(OutOfRange(name, value, option->low, option->high));
        if (option == &kRuns) r.runs = *number;
        if (option == &kRetries) r.retries = *number;
        if (option == &kMaxRequests) r.maxRequests = *number;
        if (option == &kMaxRegress) r.maxRegressPct = *number;
        if (option == &kWindowsPerBrowser) r.windowsPerBrowser = *number;
    }
    return std::nullopt;
}

}  // namespace

std::string ShownArgument(std::string_view text) { return Shown(text); }

// Needs 1 <= shardIndex <= shardCount, which the defaults and the parsing of --shard both keep; a
// count of 0 would divide by zero. Lines of standard input must already be in the list, or they
// would escape the split.
std::vector<std::size_t> KeepShard(BatchOptions& options) {
    const std::size_t n = options.urls.size();
    const auto count = static_cast<std::size_t>(options.repeat.shardCount);
    const auto index = static_cast<std::size_t>(options.repeat.shardIndex - 1);
    // Part i holds n / count URLs, and one more for the first n % count parts.
    const std::size_t base = n / count, extra = n % count;
    // The parts before this one hold base URLs each, plus one for each longer part among them.
    // With 10 URLs in 3 parts, base is 3 and extra is 1, so the second part (index 1) starts at 3
    // + 1 = 4 and keeps 4, 5 and 6.
    const std::size_t first = index * base + std::min(index, extra);
    // With more parts than URLs, base is 0 and the later parts are empty: 2 URLs in 5 parts leave
    // nothing for parts 3 to 5. That is no error here, so the caller may get an empty list.
    const std::size_t size = base + (index < extra ? 1 : 0);
    std::vector<std::size_t> kept;
    for (std::size_t i = first; i < first + size; ++i) kept.push_back(i);
    // The part is copied into a new vector before the assignment replaces the list that the
    // iterators point into.
    options.urls =
        std::vector<std::string>(options.urls.begin() + static_cast<std::ptrdiff_t>(first),
                                 options.urls.begin() + static_cast<std::ptrdiff_t>(first + size));
    return kept;
}

BatchRequest ClassifyCommandLine(int argc, const char* const* argv) {
    bool batch = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // What follows is a URL by definition, so a "--help" after it does not count.
        if (a == "--") break;
        if (a == "--help") return BatchRequest::Help;
        if (a == "--version") return BatchRequest::Version;
        if (a == "--batch") batch = true;
        // The order decides: --compare before any --batch selects the comparison, while "--batch
        // --compare" goes on as a run and ParseBatchOptions then refuses it.
        if (a == "--compare" && !batch) return BatchRequest::Compare;
    }
    return batch ? BatchRequest::Run : BatchRequest::None;
}

bool IsLoadableUrl(std::string_view text) { return !UrlFault(text); }

// Reads from left to right and returns at the first problem, so a caller gets either complete
// options or an error. Arguments that stand alone are handled first, then those that take a value.
std::variant<BatchOptions, BatchUsageError> ParseBatchOptions(int argc, const char* const* argv) {
    BatchOptions options;
    bool onlyUrls = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // An empty argument is sent this way so that UrlFault can report it; the test also has to
        // stand before a[0], which needs a first byte.
        if (onlyUrls || a.empty() || a[0] != '-') {
            if (const std::optional<std::string> fault = UrlFault(a))
                return Usage(NotAUrl(a, *fault));
            options.urls.emplace_back(a);
            continue;
        }
        if (a == "--") {
            onlyUrls = true;
            continue;
        }
        if (a == "--batch") continue;
        if (a == "--compare") return Usage("--compare は --batch と一緒には使えません.");
        if (a == "-xdg") {
            options.xdg = true;
            continue;
        }
        if (a == "--har-content") {
            options.harContent = true;
            continue;
        }
        if (a == "-") {
            if (options.readsStandardInput) return Usage("標準入力 (-) は一度だけ指定できます.");
            options.readsStandardInput = true;
            // The number of URLs so far is the place for the lines: for "A - B" it is 1, and
            // ReadUrlLines later puts them between A and B.
            options.standardInputAt = options.urls.size();
            continue;
        }
        // "--name value" or "--name=value".
        std::string_view name = a;
        std::optional<std::string_view> value;
        // Only the first '=' splits, so the value may contain more of them. An option with a
        // single dash is not split: "-p=x" stays whole and is refused as unknown.
        if (const std::size_t equals = a.find('='); a.starts_with("--") && equals != a.npos) {
            name = a.substr(0, equals);
            value = a.substr(equals + 1);
        }
        // The name is checked before a value is fetched, so a mistyped option at the end of the
        // line is reported as unknown and not as lacking a value.
        const bool known = name == "-p" || name == "--out" || name == kSettle.name ||
                           name == kTimeout.name || name == kBudget.name || name == kJobs.name ||
                           IsRepeatOption(name);
        if (!known) return Usage("不明なｵﾌﾟｼｮﾝです: " + Shown(name));
        // The next argument is taken whatever it looks like, and i moves past it so that it is not
        // read again as a URL. In "--settle --jobs" the value is "--jobs", which the number test
        // refuses. "--settle=" has a value, though an empty one.
        if (!value) {
            if (i + 1 >= argc) return Usage("ｵﾌﾟｼｮﾝ " + std::string(name) + " に値がありません.");
            value = argv[++i];
        }
        if (name == "-p" || name == "--out") {
            if (value->empty()) return Usage("ｵﾌﾟｼｮﾝ " + std::string(name) + " の値が空です.");
            // A folder or file of the run is named by its path; a control byte in it is a slip
            // of the script that wrote it, never a name to make.
            if (std::any_of(value->begin(), value->end(), IsControlByte))
                return Usage("ｵﾌﾟｼｮﾝ " + std::string(name) + " の値 " + Shown(*value) +
                             " に制御文字があります.");
            (name == "-p" ? options.settingsFile : options.outFolder) = std::string(*value);
            continue;
        }
        if (IsRepeatOption(name)) {
            if (std::optional<BatchUsageError> error = SetRepeatOption(name, *value, options))
                return *error;
            continue;
        }
        // Only the four names listed here are left at this point, so exactly one of them matches.
        for (const NumberOption* option : {&kSettle, &kTimeout, &kBudget, &kJobs}) {
            if (name != option->name) continue;
            const std::optional<std::int32_t> number = ParseNumber(*value, *option);
            if (!number) {
                return Usage("ｵﾌﾟｼｮﾝ " + std::string(name) + " の値 " + Shown(*value) + " は " +
                             std::to_string(option->low) + " から " + std::to_string(option->high) +
                             " までの整数ではありません.");
            }
            if (option == &kSettle) options.settleMs = *number;
            if (option == &kTimeout) options.timeoutSeconds = *number;
            if (option == &kBudget) options.budgetMs = *number;
            if (option == &kJobs) options.jobs = *number;
        }
    }
    // With "-" the list may still be empty; ReadUrlLines makes this test again once the lines are
    // in.
    if (options.urls.empty() && !options.readsStandardInput) return Usage("URLがありません.");
    return options;
}

// The lines are gathered in a vector of their own and inserted together at the end, so a bad line
// returns before the options are touched.
std::optional<BatchUsageError> ReadUrlLines(std::istream& in, BatchOptions& options) {
    std::vector<std::string> read;
    std::string line;
    // The count includes blank and comment lines, so a message names the line as an editor numbers
    // it.
    for (int number = 1; std::getline(in, line); ++number) {
        std::string_view url = Trimmed(line);
        // Editors that save "UTF-8 with BOM" put one before the first line; it is no part of a
        // URL, and invisible in a message that named the line's scheme as wrong.
        if (number == 1 && url.substr(0, 3) == "\xEF\xBB\xBF") url = Trimmed(url.substr(3));
        // The line is already trimmed, so an indented '#' begins a comment too.
        if (url.empty() || url[0] == '#') continue;
        if (const std::optional<std::string> fault = UrlFault(url))
            return Usage("標準入力の " + std::to_string(number) + " 行目: " + NotAUrl(url, *fault));
        read.emplace_back(url);
    }
    // The clamp keeps the iterator within the list if it is now shorter than when "-" was read.
    const auto at = options.urls.begin() + static_cast<std::ptrdiff_t>(std::min(
                                               options.standardInputAt, options.urls.size()));
    options.urls.insert(at, read.begin(), read.end());
    options.readsStandardInput = false;
    if (options.urls.empty()) return Usage("URLがありません (標準入力にもありません).");
    return std::nullopt;
}

// The raw string is printed as it stands, line breaks and spaces included. The defaults it names
// (500, 30, 4 and so on) repeat the initialisers in BatchOptions and BatchRepeatOptions and have
// to change together with them.
std::string HelpText() {
    return R"(使い方: quorvix [-p INIﾌｧｲﾙ] [-home URL] [-rules ﾌｧｲﾙ]
        quorvix --batch [ｵﾌﾟｼｮﾝ] URL... (URL の代わりに - で標準入力から1行に1つ)
        quorvix --compare 実行A 実行B [--max-regress PCT]
        quorvix --help | --version

ｳｨﾝﾄﾞｳで起動すると、Chromium のｳｨﾝﾄﾞｳごとにﾅﾋﾞｹﾞｰｼｮﾝをﾄﾚｰｽします。
  -p ﾌｧｲﾙ       設定ﾌｧｲﾙ (既定: 作業ﾃﾞｨﾚｸﾄﾘの Quorvix.ini)
  -xdg          設定ﾌｧｲﾙとﾛｸﾞﾃﾞｨﾚｸﾄﾘを XDG のﾌｫﾙﾀﾞに (ﾃﾞｽｸﾄｯﾌﾟから起動するとき)
  -home URL     最初のﾌﾞﾗｳｻﾞｳｨﾝﾄﾞｳのﾎｰﾑﾍﾟｰｼﾞ
  -rules ﾌｧｲﾙ   ﾘｸｴｽﾄのﾙｰﾙ (既定: 設定ﾌｧｲﾙと同じﾌｫﾙﾀﾞの Quorvix.rules.json)

--batch では画面を出さず、headless の Chromium で URL を1つずつ読み込みます。
ﾄﾚｰｽ (MireloNN.txt)、時間計測結果、summary.json を出力ﾃﾞｨﾚｸﾄﾘに書きます。
設定は -p (または -xdg) のﾌｧｲﾙ (なければ既定値) で、ﾌﾞﾚｲｸはしません。
HAR (run.har) も書きます。
  --har-content  run.har に応答本文 (content.text) も書く
  --out ﾃﾞｨﾚｸﾄﾘ  出力ﾃﾞｨﾚｸﾄﾘ (既定: ﾛｸﾞﾃﾞｨﾚｸﾄﾘのﾙｰﾄの下に新しい年月日_時分秒)
  --settle MS   ﾍﾟｰｼﾞの展開完了後、ﾅﾋﾞｹﾞｰｼｮﾝのない時間がこれだけ続けば完了 (既定 500)
  --timeout S   これまでに完了しないﾍﾟｰｼﾞは失敗 (既定 30)
  --budget MS   全体の時間がこれを超えたﾍﾟｰｼﾞは失敗
  --jobs N      N 個のｳｨﾝﾄﾞｳで N ﾍﾟｰｼﾞずつ読み込む (既定 1)
  --windows-per-browser N  --jobs のｳｨﾝﾄﾞｳを N 個ずつ別の Chromium に (既定 4)
  --runs N      URL ごとに N 回読み込み、結果と予算は中央値で (既定 1)
  --retries N   failed, timeout の読み込みを N 回までやり直す (既定 0)
  --shard I/N   URL の一覧を N 個に分けた I 番目だけ (入力の順のまま)
  --max-requests N  ﾍﾟｰｼﾞ (ﾌﾚｰﾑを含む) のﾘｸｴｽﾄ数がこれを超えたら over-budget
  --max-bytes N     ﾍﾟｰｼﾞの転送ﾊﾞｲﾄ数がこれを超えたら over-budget
  --baseline PATH   前の実行 (ﾃﾞｨﾚｸﾄﾘか summary.json) と中央値を比べる
  --max-regress PCT  ﾍﾟｰｼﾞかﾌﾚｰﾑが PCT % (既定 10) と 20 ms を超えて遅ければ regressed
  --junit ﾌｧｲﾙ  JUnit XML を書く
  --throttle P  ﾈｯﾄﾜｰｸを offline, slow-3g, fast-3g か 遅延ms,下りkbit/s,上りkbit/s に
  --rules ﾌｧｲﾙ  ﾙｰﾙ ﾌｧｲﾙ (JSON) でﾘｸｴｽﾄを遮断、応答、遅延 (ﾌﾞﾚｰｸのﾙｰﾙは使わない)
  --browser-url URL  Chromium を起動せず、動いているﾌﾞﾗｳｻﾞ (ws://ﾎｽﾄ:ﾎﾟｰﾄ/devtools/browser/...
                か http://ﾎｽﾄ:ﾎﾟｰﾄ) にｳｨﾝﾄﾞｳを開く。答えがなければ終了ｺｰﾄﾞ 2

--compare は2つの実行 (ﾃﾞｨﾚｸﾄﾘ、summary.json か HAR) の時間をﾍﾟｰｼﾞとﾌﾚｰﾑごとに並べ、
増えたﾘｸｴｽﾄ (+) と減ったﾘｸｴｽﾄ (-) を示します。regressed があれば終了ｺｰﾄﾞ 1。

標準出力: ﾍﾟｰｼﾞごとに1行、入力の順に、ﾀﾌﾞ区切りで
  URL  結果  全時間(ms)  通信(ms)  ﾌﾚｰﾑ数  理由
結果は ok, failed, timeout, over-budget, regressed, interrupted, not-run のどれか。
時間のないﾍﾟｰｼﾞは - 。終わると標準ｴﾗｰに結果ごとの数、時間、出力ﾃﾞｨﾚｸﾄﾘを1行。
終了ｺｰﾄﾞ: 0 すべて ok, 1 ok でないﾍﾟｰｼﾞがある (SIGINT, SIGTERM を含む), 2 使い方の誤り
)";
}

std::string_view ProgramVersion() { return QUORVIX_VERSION; }

std::string VersionText() { return "Quorvix " + std::string(ProgramVersion()) + "\n"; }
