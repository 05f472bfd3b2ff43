/*
 * Turns the arguments of a batch run into a BatchOptions value or a one-line usage error, and
 * builds the help and version texts. ClassifyCommandLine looks over the arguments first to tell
 * which kind of run is wanted; ParseBatchOptions then reads them in order and stops at the first
 * problem. When "-" was among them, ReadUrlLines has to run afterwards on the same options,
 * because only the place for its lines has been noted. URLs from both sources pass the same
 * IsLoadableUrl test, and unchecked text reaches a message only through Shown.
 */
#include "batch/batch_options.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "batch/program_version.h"
#include "codec/ascii.h"

namespace {

constexpr std::string_view kHint = " (使い方: quorvix --help)";

BatchUsageError Usage(std::string message) { return {message + std::string(kHint)}; }

// An argument as a usage message names it: on one line (a control character as \xNN) and not
// longer than a line should be.
std::string Shown(std::string_view text) {
    // Cut between two characters, not inside one.
    std::size_t most = std::min<std::size_t>(text.size(), 200);
    // A UTF-8 continuation byte has the form 10xxxxxx, so the cut moves back until it stands
    // before a lead byte. With a three-byte character starting at byte 199, text[200] is a
    // continuation byte and the cut becomes 199.
    while (most < text.size() && most > 0 &&
           (static_cast<unsigned char>(text[most]) & 0xC0) == 0x80)
        --most;
    std::string shown;
    for (std::size_t i = 0; i < most; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 up are copied as they are, which keeps Japanese text readable. An escape
        // byte 0x1B becomes the four characters \x1B.
        if (c < 0x20 || c == 0x7F) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += kHex[c >> 4];
            shown += kHex[c & 0xF];
        } else {
            shown += static_cast<char>(c);
        }
    }
    if (most < text.size()) shown += "... (" + std::to_string(text.size()) + " bytes)";
    return shown;
}

// The numeric options: their range, and where the value goes.
struct NumberOption {
    std::string_view name;
    std::int32_t low, high;
};
// Both ends of each range are allowed. The timeout is in seconds and the budget in milliseconds,
// so their upper ends are the same length, one day.
constexpr NumberOption kSettle{"--settle", 0, 600000};
constexpr NumberOption kTimeout{"--timeout", 1, 86400};
constexpr NumberOption kBudget{"--budget", 1, 86400000};
constexpr NumberOption kJobs{"--jobs", 1, 64};

// from_chars takes no leading space or plus sign and reports a value too large for 32 bits as an
// error. Comparing stop with end refuses trailing text: "30s" stops at the "s" and gives nullopt.
std::optional<std::int32_t> ParseNumber(std::string_view text, const NumberOption& option) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    if (value < option.low || value > option.high) return std::nullopt;
    return value;
}

bool IsSchemeChar(char c, bool first) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

std::string NotAUrl(std::string_view text) {
    return "URLではありません: " + Shown(text) + " (http://" + Shown(text) +
           " のようにｽｷｰﾑから書いて下さい)";
}

// getline leaves the carriage return of a CRLF line in place, so it is trimmed here along with
// spaces and tabs. A line of nothing else gives an empty view. The result points into the caller's
// line.
std::string_view Trimmed(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const std::size_t last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

}  // namespace

// Option values are not told apart from options here, so "--out --help" asks for help too. Of
// --help and --version the first one decides, while --batch is only remembered until the scan
// ends. Whatever follows "--" is left to be a URL.
BatchRequest ClassifyCommandLine(int argc, const char* const* argv) {
    bool batch = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--") break;
        if (a == "--help") return BatchRequest::Help;
        if (a == "--version") return BatchRequest::Version;
        if (a == "--batch") batch = true;
    }
    return batch ? BatchRequest::Run : BatchRequest::None;
}

bool IsLoadableUrl(std::string_view text) {
    // The cast keeps bytes from 0x80 up from counting as negative, so a URL with unescaped UTF-8
    // text passes.
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    if (StartsWithNoCase(text, "about:") || StartsWithNoCase(text, "data:")) return true;
    const std::size_t colon = text.find("://");
    if (colon == std::string_view::npos || colon == 0 || colon + 3 == text.size()) return false;
    for (std::size_t i = 0; i < colon; ++i)
        if (!IsSchemeChar(text[i], i == 0)) return false;
    return true;
}

std::variant<BatchOptions, BatchUsageError> ParseBatchOptions(int argc, const char* const* argv) {
    BatchOptions options;
    bool onlyUrls = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // An empty argument is sent this way before a[0] is read, and is then refused as not being
        // a URL.
        if (onlyUrls || a.empty() || a[0] != '-') {
            if (!IsLoadableUrl(a)) return Usage(NotAUrl(a));
            options.urls.emplace_back(a);
            continue;
        }
        if (a == "--") {
            onlyUrls = true;
            continue;
        }
        if (a == "--batch") continue;
        if (a == "-xdg") {
            options.xdg = true;
            continue;
        }
        if (a == "-") {
            if (options.readsStandardInput) return Usage("標準入力 (-) は一度だけ指定できます.");
            options.readsStandardInput = true;
            // For "A - B" this is 1, the number of URLs seen so far, so the lines read later go
            // between A and B.
            options.standardInputAt = options.urls.size();
            continue;
        }
        // "--name value" or "--name=value".
        std::string_view name = a;
        std::optional<std::string_view> value;
        // Only names with two dashes are split, at the first equals sign: "--out=a=b" has the
        // value "a=b", while "-p=x" stays whole and is unknown.
        if (const std::size_t equals = a.find('='); a.starts_with("--") && equals != a.npos) {
            name = a.substr(0, equals);
            value = a.substr(equals + 1);
        }
        const bool known = name == "-p" || name == "--out" || name == kSettle.name ||
                           name == kTimeout.name || name == kBudget.name || name == kJobs.name;
        if (!known) return Usage("不明なｵﾌﾟｼｮﾝです: " + Shown(name));
        if (!value) {
            if (i + 1 >= argc) return Usage("ｵﾌﾟｼｮﾝ " + std::string(name) + " に値がありません.");
            // The next argument is taken whatever it looks like, even with a leading dash, and the
            // loop does not see it again.
            value = argv[++i];
        }
        if (name == "-p" || name == "--out") {
            if (value->empty()) return Usage("ｵﾌﾟｼｮﾝ " + std::string(name) + " の値が空です.");
            // A folder or file of the run is named by its path; a control byte in it is a slip
            // of the script that wrote it, never a name to make.
            if (std::any_of(value->begin(), value->end(), [](char c) {
                    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
                }))
                return Usage("ｵﾌﾟｼｮﾝ " + std::string(name) + " の値 " + Shown(*value) +
                             " に制御文字があります.");
            (name == "-p" ? options.settingsFile : options.outFolder) = std::string(*value);
            continue;
        }
        // The address of the matching entry selects the field below. A new numeric option needs
        // its entry in this list, its name in the test for known names and its own assignment.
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
    if (options.urls.empty() && !options.readsStandardInput) return Usage("URLがありません.");
    return options;
}

std::optional<BatchUsageError> ReadUrlLines(std::istream& in, BatchOptions& options) {
    std::vector<std::string> read;
    std::string line;
    // Skipped lines are counted too, so the number in a message matches the line of the input.
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string_view url = Trimmed(line);
        if (url.empty() || url[0] == '#') continue;
        if (!IsLoadableUrl(url))
            return Usage("標準入力の " + std::to_string(number) + " 行目: " + NotAUrl(url));
        // This copies the URL, since the view points into the buffer that the next getline
        // overwrites.
        read.emplace_back(url);
    }
    const auto at = options.urls.begin() + static_cast<std::ptrdiff_t>(std::min(
                                               options.standardInputAt, options.urls.size()));
    // The options are changed only after every line was accepted. With URLs A and B, place 1 and
    // lines X and Y, the order becomes A, X, Y, B.
    options.urls.insert(at, read.begin(), read.end());
    options.readsStandardInput = false;
    if (options.urls.empty()) return Usage("URLがありません (標準入力にもありません).");
    return std::nullopt;
}

// The defaults written in this text repeat the initial values in BatchOptions and must be changed
// together with them.
std::string HelpText() {
    return R"(使い方: quorvix [-p INIﾌｧｲﾙ] [-home URL]
        quorvix --batch [ｵﾌﾟｼｮﾝ] URL... (URL の代わりに - で標準入力から1行に1つ)
        quorvix --help | --version

ｳｨﾝﾄﾞｳで起動すると、Chromium のｳｨﾝﾄﾞｳごとにﾅﾋﾞｹﾞｰｼｮﾝをﾄﾚｰｽします。
  -p ﾌｧｲﾙ       設定ﾌｧｲﾙ (既定: 作業ﾃﾞｨﾚｸﾄﾘの Quorvix.ini)
  -xdg          設定ﾌｧｲﾙとﾛｸﾞﾃﾞｨﾚｸﾄﾘを XDG のﾌｫﾙﾀﾞに (ﾃﾞｽｸﾄｯﾌﾟから起動するとき)
  -home URL     最初のﾌﾞﾗｳｻﾞｳｨﾝﾄﾞｳのﾎｰﾑﾍﾟｰｼﾞ

--batch では画面を出さず、headless の Chromium で URL を1つずつ読み込みます。
ﾄﾚｰｽ (MireloNN.txt)、時間計測結果、summary.json を出力ﾃﾞｨﾚｸﾄﾘに書きます。
設定は -p (または -xdg) のﾌｧｲﾙ (なければ既定値) で、ﾌﾞﾚｲｸはしません。
HAR (run.har) も書きます。
  --out ﾃﾞｨﾚｸﾄﾘ  出力ﾃﾞｨﾚｸﾄﾘ (既定: ﾛｸﾞﾃﾞｨﾚｸﾄﾘのﾙｰﾄの下に新しい年月日_時分秒)
  --settle MS   ﾍﾟｰｼﾞの展開完了後、ﾅﾋﾞｹﾞｰｼｮﾝのない時間がこれだけ続けば完了 (既定 500)
  --timeout S   これまでに完了しないﾍﾟｰｼﾞは失敗 (既定 30)
  --budget MS   全体の時間がこれを超えたﾍﾟｰｼﾞは失敗
  --jobs N      N 個のｳｨﾝﾄﾞｳで N ﾍﾟｰｼﾞずつ読み込む (既定 1)

標準出力: ﾍﾟｰｼﾞごとに1行、入力の順に、ﾀﾌﾞ区切りで
  URL  結果  全時間(ms)  通信(ms)  ﾌﾚｰﾑ数  理由
結果は ok, failed, timeout, over-budget, interrupted, not-run のどれか。時間のないﾍﾟｰｼﾞは - 。
終了ｺｰﾄﾞ: 0 すべて ok, 1 ok でないﾍﾟｰｼﾞがある (SIGINT, SIGTERM を含む), 2 使い方の誤り
)";
}

std::string_view ProgramVersion() { return QUORVIX_VERSION; }

std::string VersionText() { return "Quorvix " + std::string(ProgramVersion()) + "\n"; }
