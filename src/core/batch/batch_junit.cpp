/*
 * Writes the result of a batch run as a JUnit XML report. JunitXml first goes over the pages to
 * count failures and skips and to add up the times, because the opening tags carry these totals,
 * then writes the run's options as properties and one testcase for each page. Free text such as
 * URLs, reasons and file names passes through Escaped on its way into the document, directly or by
 * way of Property.
 */
#include "core/batch/batch_junit.h"

#include <cstdio>

#include "core/har/har_writer.h"
#include "core/har/json_writer.h"

namespace {

// The text as XML character data or an attribute value.
std::string Escaped(std::string_view text) {
    // Checked once for the whole text: a single broken sequence turns every byte from 0x80 up into
    // "?", which keeps the document in the UTF-8 that its first line declares.
    const bool valid = IsValidUtf8(text);
    std::string out;
    out.reserve(text.size());
    // Going byte by byte is fine for multi-byte characters, whose bytes are all 0x80 or above and
    // so never match a case below.
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
            case '&':
                out += "&amp;";
                continue;
            case '<':
                out += "&lt;";
                continue;
            case '>':
                out += "&gt;";
                continue;
            case '"':
                out += "&quot;";
                continue;
            // Written as a reference because an XML parser turns a raw newline in an attribute
            // into a space; the same holds for the tab.
            case '\n':
                out += "&#10;";
                continue;
            case '\t':
                out += "&#9;";
                continue;
            default:
                break;
        }
        // XML 1.0 does not allow most control characters even as references, so they are replaced.
        // A carriage return ends up here as well.
        if (b < 0x20 || b == 0x7F || (b >= 0x80 && !valid)) {
            out += '?';
            continue;
        }
        out += c;
    }
    return out;
}

// Three decimals keep the full millisecond: 1234 becomes "1.234".
std::string Seconds(std::int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ms) / 1000.0);
    return text;
}

void Property(std::string& out, const std::string& name, const std::string& value) {
    out += "      <property name=\"" + Escaped(name) + "\" value=\"" + Escaped(value) + "\"/>\n";
}

}  // namespace

std::string JunitXml(const BatchRunInfo& run, const std::vector<BatchPageResult>& pages,
                     const std::string& outFolderUtf8) {
    int failures = 0, skipped = 0;
    std::int64_t totalMs = 0;
    for (const BatchPageResult& page : pages) {
        // A page that never ran is a skip, and every other status but Ok is a failure. Five pages
        // with two Ok and one NotRun give failures="2" and skipped="1".
        if (page.status == PageStatus::NotRun) {
            ++skipped;
        } else if (page.status != PageStatus::Ok) {
            ++failures;
        }
        // A page without a total adds nothing to the sum, and its testcase shows a time of 0.000.
        totalMs += page.TotalMs().value_or(0);
    }
    const BatchRepeatOptions& r = run.repeat;
    // Serves as the suite name and as the classname of each testcase; shard 2 of 4 reads "quorvix
    // --batch 2/4", so the reports of different shards can be told apart.
    std::string name = "quorvix --batch";
    if (r.shardCount > 1)
        name += " " + std::to_string(r.shardIndex) + "/" + std::to_string(r.shardCount);
    // Shared by both opening tags, since the document holds exactly one suite and its totals are
    // those of the whole.
    const std::string counts = " tests=\"" + std::to_string(pages.size()) + "\" failures=\"" +
                               std::to_string(failures) + "\" errors=\"0\" skipped=\"" +
                               std::to_string(skipped) + "\" time=\"" + Seconds(totalMs) + "\"";
    // The start as the format's timestamp: no zone, no fraction.
    std::string timestamp = IsoUtcTime(run.startedEpochMs).substr(0, 19);

    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<testsuites name=\"" + Escaped(name) + "\"" + counts + ">\n";
    out += "  <testsuite name=\"" + Escaped(name) + "\"" + counts + " timestamp=\"" + timestamp +
           "\" hostname=\"localhost\" id=\"0\" package=\"quorvix\">\n";
    out += "    <properties>\n";
    Property(out, "out", outFolderUtf8);
    Property(out, "settleMs", std::to_string(run.settleMs));
    Property(out, "timeoutSeconds", std::to_string(run.timeoutSeconds));
    // Optional settings get a property only when they were set, so a missing property means "not
    // given" rather than zero.
    if (run.budgetMs) Property(out, "budgetMs", std::to_string(*run.budgetMs));
    Property(out, "jobs", std::to_string(run.jobs));
    Property(out, "runs", std::to_string(r.runs));
    Property(out, "retries", std::to_string(r.retries));
    if (r.shardCount > 1)
        Property(out, "shard", std::to_string(r.shardIndex) + "/" + std::to_string(r.shardCount));
    if (r.throttle) {
        Property(out, "throttle", r.throttle->name);
        Property(out, "throttle.offline", r.throttle->offline ? "true" : "false");
        Property(out, "throttle.latencyMs", std::to_string(r.throttle->latencyMs));
        Property(out, "throttle.downloadBytesPerSecond",
                 std::to_string(r.throttle->downloadBytesPerSecond));
        Property(out, "throttle.uploadBytesPerSecond",
                 std::to_string(r.throttle->uploadBytesPerSecond));
    }
    if (r.maxRequests) Property(out, "maxRequests", std::to_string(*r.maxRequests));
    if (r.maxBytes) Property(out, "maxBytes", std::to_string(*r.maxBytes));
    // The percentage is written only along with a baseline, as it has no meaning without one.
    if (r.baseline) {
        Property(out, "baseline", *r.baseline);
        Property(out, "maxRegressPct", std::to_string(r.maxRegressPct));
    }
    if (run.resultsFile) Property(out, "results", *run.resultsFile);
    if (run.harFile) Property(out, "har", *run.harFile);
    out += "    </properties>\n";
    for (const BatchPageResult& page : pages) {
        out += "    <testcase name=\"" + Escaped(WithoutUserInfo(page.url)) + "\" classname=\"" +
               Escaped(name) + "\" time=\"" + Seconds(page.TotalMs().value_or(0)) + "\"";
        // This testcase is closed right here, without the failure and system-out parts below.
        if (page.status == PageStatus::NotRun) {
            out += ">\n      <skipped message=\"not-run\"/>\n    </testcase>\n";
            continue;
        }
        out += ">\n";
        const std::string reasons = JoinedReasons(page);
        if (page.status != PageStatus::Ok) {
            const std::string status = PageStatusWord(page.status);
            // The reasons appear twice, after the status in the message attribute and alone as the
            // element's text; the colon is left out when there are none.
            out += "      <failure message=\"" +
                   Escaped(status + (reasons.empty() ? "" : ": ") + reasons) + "\" type=\"" +
                   status + "\">" + Escaped(reasons) + "</failure>\n";
        }
        std::string said = "status: " + std::string(PageStatusWord(page.status)) +
                           "\nfinalUrl: " + WithoutUserInfo(page.finalUrl) +
                           "\ntrace: " + page.traceLog;
        for (const BatchPageResult& load : page.loads) {
            // A single load whose trace is the page's own was already named above. With several
            // loads each one is listed, including the one that repeats the page's trace.
            if (load.traceLog == page.traceLog && page.loads.size() == 1) continue;
            said += "\ntrace of run " + std::to_string(load.run) + " attempt " +
                    std::to_string(load.attempt) + " (" + PageStatusWord(load.status) +
                    "): " + load.traceLog;
        }
        if (run.harFile) said += "\narchive: " + *run.harFile;
        // Escaped as a whole, so the line breaks collected in said leave as "&#10;" and the
        // element stays on one line of the file.
        out += "      <system-out>" + Escaped(said) + "</system-out>\n";
        out += "    </testcase>\n";
    }
    out += "  </testsuite>\n</testsuites>\n";
    return out;
}
