// The JUnit file: valid against the schema of the repository whatever the pages' texts hold
// (control bytes, ill-formed UTF-8, markup), with a failure per page that is not ok, skipped for
// a page never loaded, and the run's options as properties.
#include "core/batch/batch_junit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// xmllint's verdict on the text against the schema: empty when valid.
std::string SchemaErrors(const std::string& xml) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("quorvix-junit-" + std::to_string(getpid()));
    std::ofstream(file, std::ios::binary) << xml;
    const std::string command = "xmllint --noout --schema '" + std::string(QUORVIX_JUNIT_SCHEMA) +
                                "' '" + file.string() + "' 2>&1";
    std::string said;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "xmllint did not start";
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) said += buffer;
    const int status = ::pclose(pipe);
    std::filesystem::remove(file);
    return status == 0 ? std::string() : said;
}

TEST(BatchJunit, HostileTextsStayValidAgainstTheSchema) {
    BatchRunInfo run;
    run.startedEpochMs = 1079343012345.0;
    run.settleMs = 500;
    run.repeat.runs = 3;
    run.repeat.shardIndex = 2;
    run.repeat.shardCount = 4;
    run.repeat.throttle = NetworkThrottle{"slow-3g", false, 2000, 50000, 50000};
    run.harFile = "run.har";
    run.resultsFile = "時間計測結果.txt";

    BatchPageResult ok;
    ok.url = "http://a/?q=<b>&c=\"d\"";
    ok.status = PageStatus::Ok;
    TimingRow row;
    row.totalMs = 1234;
    row.url = "http://a/";
    ok.table = TimingTable{{row}, 1};
    ok.traceLog = "Mirelo00.txt";
    BatchPageResult failed;
    failed.url = std::string("http://b/\x01\x1b]]>\xff\xfe") + "\xe8\xa1\xa8";
    failed.status = PageStatus::Failed;
    failed.reasons = {"HTTP 500 <Internal> \x7f", "second"};
    failed.traceLog = "Mirelo01.txt";
    BatchPageResult notRun;
    notRun.url = "http://c/";

    const std::string xml = JunitXml(run, {ok, failed, notRun}, "/tmp/out");
    EXPECT_EQ(SchemaErrors(xml), "") << xml;
    EXPECT_NE(xml.find("tests=\"3\" failures=\"1\" errors=\"0\" skipped=\"1\" time=\"1.234\""),
              std::string::npos);
    EXPECT_NE(xml.find("timestamp=\"2004-03-15T09:30:12\""), std::string::npos);
    EXPECT_NE(xml.find("<testcase name=\"http://a/?q=&lt;b&gt;&amp;c=&quot;d&quot;\""),
              std::string::npos);
    EXPECT_NE(xml.find("time=\"1.234\">"), std::string::npos);
    EXPECT_NE(xml.find("<failure message=\"failed: HTTP 500 &lt;Internal&gt; ?; second\" "
                       "type=\"failed\">"),
              std::string::npos)
        << xml;
    // Ill-formed UTF-8 and control bytes become '?'; the markup is escaped.
    EXPECT_NE(xml.find("http://b/??]]&gt;?????"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<skipped message=\"not-run\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<property name=\"shard\" value=\"2/4\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<property name=\"throttle\" value=\"slow-3g\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<property name=\"runs\" value=\"3\"/>"), std::string::npos);
    EXPECT_NE(xml.find("trace: Mirelo01.txt&#10;archive: run.har"), std::string::npos);
    EXPECT_EQ(SchemaErrors(JunitXml(BatchRunInfo{}, {}, "")), "");
}

}  // namespace
