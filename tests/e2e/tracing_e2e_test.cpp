// The program end to end: the real application object started as a user starts it (settings
// file, home page), real headless Chromium, a local server. A POST form in EUC-JP traced with its
// decoded lines; a request edited at the break before sending and sent again; the break points
// changed from inside that break; the timing table of a frameset; a popup traced in a window and
// log of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/codec/cp932.h"
#include "core/store/site_cache.h"
#include "e2e/program_e2e.h"
#include "e2e/tracing_server.h"
#include "fakes/fake_prompt.h"
#include "gui/app/quorvix_app.h"
#include "gui/app_fixture.h"
#include "gui/editing/break_dialog.h"
#include "gui/editing/break_points_dialog.h"
#include "gui/editing/encode_edit_dialog.h"
#include "gui/framework/doc_template.h"
#include "gui/framework/edit_view.h"
#include "gui/framework/modal.h"
#include "gui/framework/qt_text.h"
#include "gui/timing/timing_results_document.h"
#include "gui/trace/trace_document.h"

namespace {

using Lines = std::vector<std::string>;

// Real Chromium answers in its own time, slower than the fakes.
bool WaitForChromium(const std::function<bool()>& condition) { return WaitFor(condition, 20000); }

bool Contains(const Lines& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

std::size_t CountOf(const Lines& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// The lines after the first that equals `first`; empty when there is none.
Lines After(const Lines& lines, const std::string& first, std::size_t count) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != first) continue;
        Lines rest;
        for (std::size_t j = i + 1; j < lines.size() && rest.size() < count; ++j)
            rest.push_back(lines[j]);
        return rest;
    }
    return {};
}

class TracingE2eTest : public ProgramE2eTest {
protected:
    Lines Log(int window) const { return SplitLines(LogBytes(window)); }
    Lines Results() const { return SplitLines(app->timingDocument->FirstView()->GetTextCp932()); }
    // From now on every break is passed on and noted as its kind and URL box, so that a break
    // that should not come leaves the test no dialog to wait in.
    void PassEveryBreak(Lines& shown) {
        QueueModalAction([this, &shown](QDialog& d) {
            PassEveryBreak(shown);
            auto* dialog = qobject_cast<BreakDialog*>(&d);
            if (!dialog) {
                shown.push_back(FromQString(d.windowTitle()));
                d.reject();
                return;
            }
            shown.push_back(std::to_string(dialog->breakKind) + " " + dialog->urlPath);
            dialog->Control<QPushButton>(kIdOk)->click();
        });
    }

    TracingServer server;
};

TEST_F(TracingE2eTest, EucPostFormIsTracedWithItsDecodedLines) {
    Start(server.Url("/form.html"), "TraceDescriptions=3F\r\nBreakPoints=1000\r\n");
    const std::string submit = "[全体更新開始] : URL=" + server.Url("/submit");
    ASSERT_TRUE(WaitForChromium([&] { return Contains(Log(0), "<POST DATA> Decode=E"); }));

    const Lines log = Log(0);
    // The form page's charset (its DocumentComplete) decodes the request that it sends: one line
    // per variable, after the request's start line and its headers.
    EXPECT_EQ(After(log, submit, 2), (Lines{"DocTitle=", "TargetFrame="}));
    EXPECT_EQ(After(log, "<POST DATA> Decode=E", 2), (Lines{"word=日本語", "n=a b&c"}));
    ASSERT_TRUE(WaitForChromium([&] { return server.RequestsFor("/submit").size() == 1; }));
    EXPECT_EQ(server.RequestsFor("/submit")[0].body, "word=%C6%FC%CB%DC%B8%EC&n=a+b%26c");

    // Each page is timed: the answer to the form has a table of its own.
    ASSERT_TRUE(WaitForChromium([&] {
        for (const std::string& row : Results())
            if (row.rfind("全体(完)\t", 0) == 0 &&
                row.find('\t' + server.Url("/submit")) != std::string::npos)
                return true;
        return false;
    }));
}

// A cookie "%0D%0A[全体更新開始] : URL=..." and URL arguments like it wrote heading lines of their
// own into the trace, an item named like a heading did so without a line break, and ill-formed
// UTF-8 swallowed the characters after it.
TEST_F(TracingE2eTest, PageCannotForgeTraceLinesThroughDecodedCookiesAndArguments) {
    Start(server.Url("/forge.html"), "TraceDescriptions=3F\r\nBreakPoints=0\r\n");
    ASSERT_TRUE(WaitForChromium([&] {
        return Contains(Log(0), "<Cookie> Decode=U") && !server.RequestsFor("/forged").empty();
    }));
    ASSERT_TRUE(WaitForChromium([&] { return Contains(Log(0), "b=?abc????"); }));
    // Lines as any reader splits them: at every CR and every LF.
    const std::string text = Cp932ToUtf8(LogBytes(0));
    Lines lines;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    const std::string forged = "[全体更新開始] : URL=http://forged.example/";
    for (const std::string& line : lines) EXPECT_NE(line.rfind(forged, 0), 0u) << line;
    // The argument's line break, the argument named like a heading and the cookie's line break:
    // each of them a line whose first character is shown.
    EXPECT_EQ(CountOf(lines, "\\x5B全体更新開始] : URL=http://forged.example/"), 3u);
    EXPECT_TRUE(Contains(lines, "a=")) << text;
}

TEST_F(TracingE2eTest, EditedPostVariableIsSentAgainWithTheCookiesOfTheConfiguredLifetime) {
    // Before sending, top-level only; cookies live 2 hours.
    Start(server.Url("/cookie.html"),
          "TraceDescriptions=3F\r\nBreakPoints=1001\r\nCookieExpireD=0\r\n"
          "CookieExpireH=2\r\nCookieExpireM=0\r\n");
    // Every break is passed on unchanged except the one of the form's request, where the value
    // of "word" is replaced in the encoded-string editor.
    std::vector<std::string> shown;  // the URL boxes of the breaks, in order
    std::vector<std::string> rows, cookieText, editorText;
    std::function<void(QDialog&)> onBreak = [&](QDialog& d) {
        auto& dialog = static_cast<BreakDialog&>(d);
        shown.push_back(dialog.urlPath);
        if (dialog.urlPath != Sjis(server.Url("/submit"))) {
            QueueModalAction(onBreak);
            dialog.Control<QPushButton>(kIdOk)->click();
            return;
        }
        auto* list = dialog.Control<QTreeWidget>(BreakDialog::kIdList);
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows.push_back(FromQString(list->topLevelItem(i)->text(0) + QLatin1Char('=') +
                                       list->topLevelItem(i)->text(1)));
        cookieText.push_back(dialog.cookieText);
        QueueModalAction([&](QDialog& e) {
            auto& editor = static_cast<EncodeEditDialog&>(e);
            auto* box = editor.Control<QPlainTextEdit>(EncodeEditDialog::kIdText);
            editorText.push_back(FromQString(box->toPlainText()));
            box->setPlainText(QLit("東京"));
            editor.Control<QPushButton>(kIdOk)->click();
        });
        list->setCurrentItem(list->topLevelItem(0));
        dialog.Control<QPushButton>(BreakDialog::kIdEditValue)->click();
        dialog.Control<QPushButton>(kIdOk)->click();
    };
    QueueModalAction(onBreak);
    // Should the browser's escapes differ from ours, the editor asks before it changes the value.
    prompt.QueueAnswer(PromptAnswer::Yes);

    ASSERT_TRUE(WaitForChromium([&] { return server.RequestsFor("/submit").size() == 1; }));
    const TracingRequest sent = server.RequestsFor("/submit")[0];
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(Lines(shown.end() - 3, shown.end()),
              (Lines{Sjis(server.Url("/cookie.html")), Sjis(server.Url("/form.html")),
                     Sjis(server.Url("/submit"))}));
    EXPECT_EQ(rows, (Lines{"word=%C6%FC%CB%DC%B8%EC", "n=a+b%26c"}));
    EXPECT_EQ(cookieText, Lines{"session=abc"});
    EXPECT_EQ(editorText, Lines{Sjis("日本語")});
    // The cancelled original never reached the server; the edited one carries the EUC-JP bytes
    // of "東京" (C5 EC B5 FE) and the cookie.
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.body, "word=%C5%EC%B5%FE&n=a+b%26c");
    EXPECT_EQ(sent.cookie, std::optional<std::string>("session=abc"));

    // The arguments were held until the response, and the trace shows both lines.
    ASSERT_TRUE(WaitForChromium(
        [&] { return Contains(Log(0), "DEBUG : --- Modified Post Data [Values UNLOCK] -----"); }));
    const Lines log = Log(0);
    EXPECT_EQ(After(log, "DEBUG : --- Modified Post Data [Value LOCK] -----", 2),
              (Lines{"----------", "[全体更新開始] : URL=" + server.Url("/submit")}));
    // The session cookie became persistent with the configured lifetime: a cookie entry of the
    // site whose expiry is two hours after the moment the request was sent.
    const std::time_t now = std::time(nullptr);
    SiteCacheList sites;
    ASSERT_GE(sites.FindSiteEntries(Sjis(server.Url("/submit"))), 1);
    bool found = false;
    for (const auto& entry : sites.Entries()) {
        for (const PersetCookie& cookie : entry->records) {
            if (cookie.Name != "session") continue;
            found = true;
            EXPECT_EQ(cookie.Value, "abc");
            std::tm expiry{};
            ASSERT_TRUE(strptime(cookie.Expire.c_str(), "%Y-%m-%d %H:%M:%S", &expiry))
                << cookie.Expire;
            const double lifetime = std::difftime(timegm(&expiry), now);
            EXPECT_GT(lifetime, 7200 - 120);
            EXPECT_LE(lifetime, 7200 + 2);
        }
    }
    EXPECT_TRUE(found);
}

// The break points changed from inside a break before sending, with button 1036 as a user does:
// the break is unticked in the break-point dialog while the request waits in its break. The
// request stays held until the break ends; then it is stopped, sent once as it was, or sent once
// as edited and never as it was. The next navigation is not stopped. Every case begins with
// requests held and ends with them announced.
struct BreakPointChange {
    const char* name;
    const char* home;     // a form that sends itself once it has loaded
    const char* request;  // the form's request (path and query)
    enum { kCancel, kGoOn, kEdit } answer;
    int tab;            // whose first row is edited
    const char* value;  // typed in the encoded-string editor
    const char* sent;   // what the server receives: "METHOD path?query body", "" for nothing
};

void PrintTo(const BreakPointChange& c, std::ostream* os) { *os << c.name; }

std::string PathOf(const std::string& target) { return target.substr(0, target.find('?')); }

class BreakPointChangeE2e : public TracingE2eTest,
                            public ::testing::WithParamInterface<BreakPointChange> {
protected:
    Lines Received(const std::string& path) const {
        Lines received;
        for (const TracingRequest& r : server.RequestsFor(path))
            received.push_back(r.method + " " + r.target + (r.body.empty() ? "" : " " + r.body));
        return received;
    }
};

TEST_P(BreakPointChangeE2e, TheHeldRequestWaitsForItsBreakAndTheNextOneIsNotStopped) {
    const BreakPointChange& c = GetParam();
    const std::string path = PathOf(c.request);
    const std::string sent = c.sent;
    // The URL of what the server receives: the second word of `sent`.
    const std::size_t from = sent.find(' ') + 1;
    const std::string sentUrl =
        sent.empty() ? std::string() : server.Url(sent.substr(from, sent.find(' ', from) - from));

    bool changed = false, heldMeanwhile = false, decided = false;
    Lines later;  // breaks after the decision
    std::function<void(QDialog&)> onBreak = [&](QDialog& d) {
        auto& dialog = static_cast<BreakDialog&>(d);
        if (dialog.urlPath != Sjis(server.Url(path))) {  // the form itself
            QueueModalAction(onBreak);
            dialog.Control<QPushButton>(kIdOk)->click();
            return;
        }
        // "ｻｰﾊﾞへ送信する直前" unticked in the break-point dialog that the break opens.
        QueueModalAction([&](QDialog& points) {
            auto& p = static_cast<BreakPointsDialog&>(points);
            EXPECT_EQ(p.parentWidget(), &d);
            auto* beforeSending = p.Control<QCheckBox>(BreakPointsDialog::kPointIds[0]);
            EXPECT_TRUE(beforeSending->isChecked());
            beforeSending->click();
            p.Control<QPushButton>(kIdOk)->click();
        });
        dialog.Control<QPushButton>(BreakDialog::kIdChangeBreakPoints)->click();
        changed = app->BreakPoints == 0x1000u && dialog.isVisible();
        // The user takes a while; the browser and the program go on meanwhile.
        WaitFor([] { return false; }, 800);
        heldMeanwhile = server.RequestsFor(path).empty();

        if (c.answer == BreakPointChange::kEdit) {
            dialog.Control<QTabBar>(BreakDialog::kIdTabs)->setCurrentIndex(c.tab);
            auto* list = dialog.Control<QTreeWidget>(BreakDialog::kIdList);
            QueueModalAction([&](QDialog& e) {
                auto& editor = static_cast<EncodeEditDialog&>(e);
                editor.Control<QPlainTextEdit>(EncodeEditDialog::kIdText)
                    ->setPlainText(QLit(c.value));
                editor.Control<QPushButton>(kIdOk)->click();
            });
            list->setCurrentItem(list->topLevelItem(0));
            dialog.Control<QPushButton>(BreakDialog::kIdEditValue)->click();
        }
        // Any break from now on is one too many.
        PassEveryBreak(later);
        decided = true;
        dialog.Control<QPushButton>(c.answer == BreakPointChange::kCancel ? kIdCancel : kIdOk)
            ->click();
    };
    QueueModalAction(onBreak);
    // Should the browser's escapes differ from ours, the editor asks before it changes the value.
    prompt.QueueAnswer(PromptAnswer::Yes);
    Start(server.Url(c.home), "TraceDescriptions=3FFF\r\nBreakPoints=1001\r\n");

    ASSERT_TRUE(WaitForChromium([&] { return decided; }));
    ASSERT_TRUE(changed)
        << "the break-point dialog did not change the setting, or closed the break";
    EXPECT_TRUE(heldMeanwhile) << "the held request went out while its break was open";
    if (!sent.empty()) {
        // Its page is shown before the next navigation replaces it.
        ASSERT_TRUE(
            WaitForChromium([&] { return Contains(Log(0), "[ｺﾝﾃﾝﾂ展開完了] : URL=" + sentUrl); }));
    }

    // The next navigation goes through without a break; once it has completed, whatever the
    // break let go has long reached the server.
    const std::string next = server.Url("/left.html");
    NavigateRequest go;
    go.url = next;
    app->firstBrowser->Navigate2(go);
    ASSERT_TRUE(WaitForChromium([&] { return Contains(Log(0), "[ｺﾝﾃﾝﾂ展開完了] : URL=" + next); }));
    EXPECT_EQ(later, Lines{});
    EXPECT_EQ(Received("/left.html"), Lines{"GET /left.html"});
    EXPECT_EQ(Received(path), sent.empty() ? Lines{} : Lines{sent});
    ClearModalActions();

    // The trace: the request began once, at its break; an edited one began again from the locked
    // arguments, which its response released. Only what the server answered was received.
    const Lines log = Log(0);
    const std::string original = server.Url(c.request);
    if (c.answer == BreakPointChange::kEdit) {
        EXPECT_EQ(After(log, "DEBUG : --- Modified Post Data [Value LOCK] -----", 2),
                  (Lines{"----------", "[全体更新開始] : URL=" + sentUrl}));
        EXPECT_TRUE(Contains(log, "DEBUG : --- Modified Post Data [Values UNLOCK] -----"));
        EXPECT_EQ(CountOf(log, "[全体更新開始] : URL=" + original), sentUrl == original ? 2u : 1u);
    } else {
        EXPECT_FALSE(Contains(log, "DEBUG : --- Modified Post Data [Value LOCK] -----"));
        EXPECT_EQ(CountOf(log, "[全体更新開始] : URL=" + original), 1u);
    }
    EXPECT_EQ(CountOf(log, "[受信完了] : URL=" + original), sentUrl == original ? 1u : 0u);
    if (!sent.empty()) {
        EXPECT_EQ(CountOf(log, "[受信完了] : URL=" + sentUrl), 1u);
    }
    EXPECT_EQ(CountOf(log, "[全体更新開始] : URL=" + next), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    FromInsideASendBreak, BreakPointChangeE2e,
    ::testing::Values(BreakPointChange{"Cancelled", "/form.html", "/submit",
                                       BreakPointChange::kCancel, 0, "", ""},
                      BreakPointChange{"PassedOn", "/form.html", "/submit", BreakPointChange::kGoOn,
                                       0, "", "POST /submit word=%C6%FC%CB%DC%B8%EC&n=a+b%26c"},
                      // "東京" in the form's EUC-JP is C5 EC B5 FE.
                      BreakPointChange{"PostFieldEdited", "/form.html", "/submit",
                                       BreakPointChange::kEdit, BreakDialog::kPostTab, "東京",
                                       "POST /submit word=%C5%EC%B5%FE&n=a+b%26c"},
                      BreakPointChange{"UrlArgumentEdited", "/query.html",
                                       "/found?word=original&n=1", BreakPointChange::kEdit,
                                       BreakDialog::kArgumentTab, "edited",
                                       "GET /found?word=edited&n=1"}),
    [](const auto& param) { return std::string(param.param.name); });

// The other way round: requests announced while the break points are changed from inside a break
// after receiving, and "ｻｰﾊﾞへ送信する直前" ticked there. The next request is held in its own
// break before sending and, stopped there, never reaches the server.
TEST_F(TracingE2eTest, BreakBeforeSendingTickedInsideAReceiveBreakHoldsTheNextRequest) {
    bool changed = false, heldMeanwhile = false, decided = false;
    Lines breaks;  // after the request's
    const ModalAction sendBreak = [&](QDialog& d) {
        auto& dialog = static_cast<BreakDialog&>(d);
        EXPECT_EQ(dialog.breakKind, BreakDialog::kBeforeSending);
        EXPECT_EQ(dialog.urlPath, Sjis(server.Url("/submit")));
        // Should the request go out meanwhile, its receive break opens inside this one.
        PassEveryBreak(breaks);
        WaitFor([] { return false; }, 800);
        heldMeanwhile = server.RequestsFor("/submit").empty();
        decided = true;
        dialog.Control<QPushButton>(kIdCancel)->click();
    };
    QueueModalAction([&](QDialog& d) {
        auto& dialog = static_cast<BreakDialog&>(d);
        EXPECT_EQ(dialog.breakKind, BreakDialog::kAfterReceiving);
        EXPECT_EQ(dialog.urlPath, Sjis(server.Url("/form.html")));
        QueueModalAction([](QDialog& points) {
            auto& p = static_cast<BreakPointsDialog&>(points);
            p.Control<QCheckBox>(BreakPointsDialog::kPointIds[0])->click();
            p.Control<QPushButton>(kIdOk)->click();
        });
        dialog.Control<QPushButton>(BreakDialog::kIdChangeBreakPoints)->click();
        changed = app->BreakPoints == 0x1003u && dialog.isVisible();
        QueueModalAction(sendBreak);
        dialog.Control<QPushButton>(kIdOk)->click();
    });
    Start(server.Url("/form.html"), "TraceDescriptions=3FFF\r\nBreakPoints=1002\r\n");
    ASSERT_TRUE(WaitForChromium([&] { return decided; }));
    EXPECT_TRUE(changed);
    EXPECT_TRUE(heldMeanwhile) << "the request went out while its break was open";

    // Both breaks stay set for the next navigation; once it has completed, the stopped request
    // would long have reached the server.
    const std::string next = server.Url("/left.html");
    NavigateRequest go;
    go.url = next;
    app->firstBrowser->Navigate2(go);
    ASSERT_TRUE(WaitForChromium([&] { return Contains(Log(0), "[ｺﾝﾃﾝﾂ展開完了] : URL=" + next); }));
    EXPECT_EQ(breaks, (Lines{"0 " + Sjis(next), "1 " + Sjis(next)}));
    ClearModalActions();
    EXPECT_TRUE(server.RequestsFor("/submit").empty());
    const Lines log = Log(0);
    EXPECT_EQ(CountOf(log, "[全体更新開始] : URL=" + server.Url("/submit")), 1u);
    EXPECT_FALSE(Contains(log, "[受信完了] : URL=" + server.Url("/submit")));
}

TEST_F(TracingE2eTest, FramesetTimingTableHasARowPerFrame) {
    Start(server.Url("/frameset.html"), "TraceDescriptions=3F\r\nBreakPoints=1000\r\n");
    ASSERT_TRUE(WaitForChromium([&] {
        const Lines r = Results();
        return !r.empty() && r.back().rfind("\t最大通信待数=", 0) == 0;
    })) << ::testing::PrintToString(Results());
    const Lines results = Results();
    auto row = [&results](const std::string& head, const std::string& url) {
        for (const std::string& r : results)
            if (r.rfind(head, 0) == 0 && r.size() > url.size() &&
                r.compare(r.size() - url.size(), url.size(), url) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(row("全体(完)\t", server.Url("/frameset.html")));
    EXPECT_TRUE(row("[0](完)\t", server.Url("/left.html")));
    EXPECT_TRUE(row("[1](完)\t", server.OtherOriginUrl("/right.html")));
    // The same table went to the timing-results file.
    EXPECT_TRUE(WaitForChromium([&] {
        return Contains(SplitLines(ReadBytes(std::filesystem::path(app->LogRootDir) /
                                             Cp932ToUtf8(app->ResultFileName))),
                        "ﾌﾚｰﾑ\t全時間\t通信\tURL");
    }));
}

TEST_F(TracingE2eTest, PopupOpensASecondTraceWindowWithItsOwnLog) {
    Start(server.Url("/popup.html"), "TraceDescriptions=803F\r\nBreakPoints=1000\r\n");
    ASSERT_TRUE(WaitForChromium([&] { return TraceDocs().size() == 2; }));
    ASSERT_TRUE(WaitForChromium(
        [&] { return Contains(Log(1), "[全体更新開始] : URL=" + server.Url("/popped.html")); }));
    EXPECT_TRUE(Contains(Log(0), "[ｳｨﾝﾄﾞｳ作成]"));
    EXPECT_FALSE(Contains(Log(0), "[全体更新開始] : URL=" + server.Url("/popped.html")));
    EXPECT_EQ(TraceDocs()[1]->windowNumber, 1);
    EXPECT_TRUE(WaitForChromium([&] { return server.RequestsFor("/popped.html").size() == 1; }));
}

}  // namespace
