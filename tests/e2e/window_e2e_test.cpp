// Windows and clicks over real headless Chromium: popups (link with a target, window.open)
// cancelled and taken over by a new browser, clicks reported through the document's events, a
// page that closes its own window, Chromium killed in the middle of a navigation, and the cookie
// entries of the URL cache.

#include <gtest/gtest.h>

#include <csignal>

#include "e2e/e2e_support.h"

namespace {

class WindowE2e : public OneBrowserTest {
protected:
    static bool HasEvent(const RecordingEvents& rec, int dispid, const std::string& url) {
        for (const auto& e : rec.events) {
            if (e.dispid == dispid && e.url == url) return true;
        }
        return false;
    }

    void Load(const std::string& path) {
        const std::string url = server.Url(path);
        chromium.Navigate(*browser, url);
        ASSERT_TRUE(PumpUntil([&] { return HasEvent(events, kDispDocumentComplete, url); }));
    }
};

struct PopupCase {
    const char* name;
    const char* page;
    const char* popupPath;
    bool holding;  // the opener's and the new browser's requests are held for BeforeNavigate2
};

void PrintTo(const PopupCase& c, std::ostream* os) { *os << c.name; }

class PopupE2e : public WindowE2e, public ::testing::WithParamInterface<PopupCase> {
protected:
    bool Holding() const override { return GetParam().holding; }
};

TEST_P(PopupE2e, CancelledPopupOpensNoWindow) {
    Load(GetParam().page);
    events.onEvent = [&](int dispid, LiveEvent& args) {
        if (dispid == kDispNewWindow2) args.cancel = true;
    };
    chromium.ClickAt(*browser, 50, 50);
    ASSERT_TRUE(PumpUntil([&] { return events.Count(kDispNewWindow2) == 1; }, 5000));
    PumpFor(800);
    EXPECT_EQ(chromium.OpenPages(), std::vector<std::string>{server.Url(GetParam().page)});
    EXPECT_TRUE(server.RequestsFor("/plain.html").empty());
    EXPECT_EQ(events.Count(kDispOnQuit), 0u);
}

// A popup of window.open shares its opener's renderer; closed while still held at its start, it
// used to leave that renderer paused, so the opener's page froze ("Debugger paused in another
// tab") and answered no further click.
TEST_P(PopupE2e, OpenerStillRunsAfterACancelledPopup) {
    Load(GetParam().page);
    events.onEvent = [&](int dispid, LiveEvent& args) {
        if (dispid == kDispNewWindow2) args.cancel = true;
    };
    chromium.ClickAt(*browser, 50, 50);
    ASSERT_TRUE(PumpUntil([&] { return events.Count(kDispNewWindow2) == 1; }, 5000));
    PumpFor(500);
    chromium.ClickAt(*browser, 50, 50);
    EXPECT_TRUE(PumpUntil([&] { return events.Count(kDispNewWindow2) == 2; }, 5000))
        << "the opener's page no longer runs";
    PumpFor(500);
    EXPECT_TRUE(server.RequestsFor("/plain.html").empty());
    EXPECT_EQ(chromium.OpenPages(), std::vector<std::string>{server.Url(GetParam().page)});
}

TEST_P(PopupE2e, AcceptedPopupIsTracedByTheNewBrowserFromItsFirstRequest) {
    Load(GetParam().page);
    RecordingEvents popupEvents;
    std::shared_ptr<ChromiumBrowser> popup;
    const std::string popupUrl = server.Url(GetParam().popupPath);
    events.onEvent = [&](int dispid, LiveEvent& args) {
        if (dispid != kDispNewWindow2) return;
        popup = chromium.NewBrowser(popupEvents);
        ASSERT_TRUE(popup);
        args.newWindow = popup;
    };
    chromium.ClickAt(*browser, 50, 50);
    ASSERT_TRUE(PumpUntil([&] { return HasEvent(popupEvents, kDispDocumentComplete, popupUrl); }))
        << "events of the popup: " << popupEvents.events.size();
    auto nav = popupEvents.Navigation();
    ASSERT_EQ(nav.size(), 3u);
    EXPECT_EQ(nav[0].dispid, kDispBeforeNavigate2);
    EXPECT_EQ(nav[0].url, popupUrl);
    EXPECT_EQ(nav[0].dispatch, popup.get());
    EXPECT_EQ(popupEvents.Count(kDispOnQuit), 0u) << "the blank window it gave up is not its end";
    EXPECT_EQ(events.Count(kDispNewWindow2), 1u);
    EXPECT_FALSE(HasEvent(events, kDispBeforeNavigate2, popupUrl)) << "the opener does not see it";
    // The opener's window and the popup; no blank window left over.
    auto pages = chromium.OpenPages();
    std::sort(pages.begin(), pages.end());
    std::vector<std::string> expected{server.Url(GetParam().page), popupUrl};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(pages, expected);
    // Quit closes it.
    popup->Quit();
    EXPECT_TRUE(PumpUntil([&] { return popupEvents.Count(kDispOnQuit) == 1; }, 5000));
}

INSTANTIATE_TEST_SUITE_P(
    Popups, PopupE2e,
    ::testing::Values(
        PopupCase{"LinkWithTarget", "/popup-link.html", "/plain.html?popup-link", true},
        PopupCase{"WindowOpen", "/popup-script.html", "/plain.html?popup-script", true},
        PopupCase{"LinkWithTargetAnnounced", "/popup-link.html", "/plain.html?popup-link", false},
        PopupCase{"WindowOpenAnnounced", "/popup-script.html", "/plain.html?popup-script", false}),
    [](const auto& param) { return std::string(param.param.name); });

class ClickRecorder final : public DocumentEvents {
public:
    explicit ClickRecorder(std::shared_ptr<HtmlDocument> doc) : doc_(std::move(doc)) {}
    std::int32_t DocumentClicked() override {
        auto window = doc_->ParentWindow();
        auto event = window ? window->Event() : nullptr;
        if (!event) {
            lines.push_back("no event");
            return 0;
        }
        lines.push_back(
            "at " + std::to_string(event->OffsetX()) + "," + std::to_string(event->OffsetY()) +
            " shift=" + std::to_string(event->ShiftKey()) +
            " ctrl=" + std::to_string(event->CtrlKey()) +
            " alt=" + std::to_string(event->AltKey()) + " key=" + std::to_string(event->KeyCode()));
        for (auto el = event->SrcElement(); el; el = el->Parent()) {
            std::string line = el->TagName().value_or("?") + " id=" + el->Id().value_or("") +
                               " class=" + el->ClassName().value_or("") +
                               " title=" + el->Title().value_or("");
            if (auto a = el->AsAnchor())
                line += " href=" + a->href.value_or("") + " name=" + a->name.value_or("") +
                        " target=" + a->target.value_or("");
            if (auto f = el->AsForm())
                line += " form=" + f->name.value_or("") + " action=" + f->action.value_or("") +
                        " method=" + f->method.value_or("");
            if (auto i = el->AsInput()) line += " input=" + i->name.value_or("");
            lines.push_back(line);
        }
        return 0;
    }
    std::vector<std::string> lines;

private:
    std::shared_ptr<HtmlDocument> doc_;
};

TEST_F(WindowE2e, ClickOnAnImageInALinkInAFormReportsTheEventAndTheElementChain) {
    Load("/click.html");
    auto doc = browser->Document();
    ASSERT_TRUE(doc);
    ClickRecorder recorder(doc);
    const std::uint32_t cookie = doc->Advise(recorder);
    ASSERT_NE(cookie, 0u);
    // The listener is set up just after the document completes.
    ASSERT_TRUE(PumpUntil([&] { return browser->Listening(browser->TargetId()); }, 5000));
    chromium.ClickAt(*browser, 12, 34, /*shift*/ 8);
    ASSERT_TRUE(PumpUntil([&] { return !recorder.lines.empty(); }, 5000));
    const std::string base = server.Url("/click.html");
    const std::vector<std::string> expected = {
        "at 12,34 shift=1 ctrl=0 alt=0 key=0",
        "IMG id=pic class=big round title=Picture",
        "A id=anchor class= title= href=" + base + "#here name=an target=_self",
        "FORM id= class= title= form=f1 action=" + server.Url("/echo") + " method=get",
        "BODY id= class= title=",
        "HTML id= class= title=",
    };
    EXPECT_EQ(recorder.lines, expected);
    EXPECT_TRUE(doc->Unadvise(cookie));
    recorder.lines.clear();
    chromium.ClickAt(*browser, 12, 34);
    PumpFor(500);
    EXPECT_TRUE(recorder.lines.empty());
}

// A frame sets its listener up only once its document is advised, also a frame in another
// process, whose renderer gets the listener's domains only then.
TEST_F(WindowE2e, FramesReportClicksOnceTheirDocumentIsAdvised) {
    Load("/frameset.html");
    auto top = browser->Document();
    ASSERT_TRUE(top);
    auto collection = top->Frames();
    ASSERT_TRUE(collection);
    ASSERT_EQ(collection->Length(), 2);
    std::vector<std::unique_ptr<ClickRecorder>> recorders;
    std::vector<QString> frameIds;
    for (int i = 0; i < 2; ++i) {
        auto doc = collection->Item(i)->Document();
        ASSERT_TRUE(doc);
        recorders.push_back(std::make_unique<ClickRecorder>(doc));
        ASSERT_NE(doc->Advise(*recorders.back()), 0u);
    }
    for (const auto& e : events.events) {
        if (e.dispid != kDispDocumentComplete || e.dispatch == browser.get()) continue;
        if (auto* f = dynamic_cast<FrameDispatch*>(e.dispatch)) frameIds.push_back(f->FrameId());
    }
    ASSERT_EQ(frameIds.size(), 2u);
    ASSERT_TRUE(PumpUntil(
        [&] { return browser->Listening(frameIds[0]) && browser->Listening(frameIds[1]); }, 5000));
    // The left frame, then the cross-origin right one (the window is wider than 700 pixels). On a
    // busy machine Chromium may route the first clicks after the load to the frameset itself,
    // before the new frame's area is known to its input routing: the click is repeated then.
    chromium.ClickAt(*browser, 20, 20);
    for (int i = 0; i < 10 && recorders[1]->lines.empty(); ++i) {
        chromium.ClickAt(*browser, 700, 20);
        PumpUntil([&] { return !recorders[1]->lines.empty(); }, 500);
    }
    ASSERT_TRUE(PumpUntil(
        [&] { return !recorders[0]->lines.empty() && !recorders[1]->lines.empty(); }, 5000))
        << recorders[0]->lines.size() << " " << recorders[1]->lines.size();
    EXPECT_EQ(recorders[0]->lines.back(), "HTML id= class= title=");
    EXPECT_EQ(recorders[1]->lines.back(), "HTML id= class= title=");
}

TEST_F(WindowE2e, PageThatClosesItsWindowEndsTheBrowserWithOnQuit) {
    RecordingEvents popupEvents;
    std::shared_ptr<ChromiumBrowser> popup;
    // Only a window that a script opened may close itself.
    Load("/popup-close.html");
    events.onEvent = [&](int dispid, LiveEvent& args) {
        if (dispid != kDispNewWindow2) return;
        popup = chromium.NewBrowser(popupEvents);
        args.newWindow = popup;
    };
    chromium.ClickAt(*browser, 50, 50);
    ASSERT_TRUE(PumpUntil([&] { return popupEvents.Count(kDispOnQuit) == 1; }, 10000))
        << popupEvents.events.size() << " events";
    EXPECT_TRUE(HasEvent(popupEvents, kDispDocumentComplete, server.Url("/selfclose.html")));
    EXPECT_TRUE(popup->HasQuit());
    EXPECT_EQ(events.Count(kDispOnQuit), 0u);
    PumpFor(300);
    EXPECT_EQ(popupEvents.Count(kDispOnQuit), 1u) << "once";
}

TEST_F(WindowE2e, ChromiumKilledDuringANavigationEndsEveryBrowserAndStartsAgainOnDemand) {
    RecordingEvents otherEvents;
    auto other = chromium.NewBrowser(otherEvents);
    ASSERT_TRUE(other);
    const std::string slow = server.Url("/slow");
    chromium.Navigate(*browser, slow);
    ASSERT_TRUE(PumpUntil([&] { return HasEvent(events, kDispBeforeNavigate2, slow); }));
    ASSERT_GT(chromium.Host().Connection()->Pid(), 0);
    kill(chromium.Host().Connection()->Pid(), SIGKILL);
    EXPECT_TRUE(PumpUntil(
        [&] { return events.Count(kDispOnQuit) == 1 && otherEvents.Count(kDispOnQuit) == 1; },
        10000));
    EXPECT_TRUE(browser->HasQuit());
    // Calls on a browser that is gone do nothing and do not block.
    browser->Navigate2(NavigateRequest{server.Url("/plain.html"), 0, "", std::nullopt, ""});
    EXPECT_EQ(browser->Document(), nullptr);
    EXPECT_EQ(CurrentCookieStore().GetCookie(server.Url("/plain.html")), std::nullopt);
    // A new browser starts a new Chromium.
    RecordingEvents againEvents;
    auto again = chromium.NewBrowser(againEvents);
    ASSERT_TRUE(again);
    chromium.Navigate(*again, server.Url("/plain.html"));
    EXPECT_TRUE(PumpUntil(
        [&] { return HasEvent(againEvents, kDispDocumentComplete, server.Url("/plain.html")); }));
}

TEST_F(WindowE2e, PersistentCookiesAreSiteEntriesOfTheUrlCacheAndDeletingOneRemovesThem) {
    Load("/setcookie.html");
    UrlCache& cache = CurrentUrlCache();
    auto entries = cache.FindEntries(kUrlCacheCookiePattern);
    UrlCacheEntry entry;
    std::vector<UrlCacheEntry> found;
    while (entries->Next(entry, nullptr) == UrlCacheStatus::Ok) found.push_back(entry);
    // "first" is a session cookie: not in the cache.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].cacheType, kUrlCacheCookieEntry);
    EXPECT_EQ(found[0].urlName.rfind("cookie:", 0), 0u);
    EXPECT_EQ(found[0].urlName.substr(found[0].urlName.find('@')), "@127.0.0.1/");
    std::unique_ptr<UrlCacheStream> stream;
    ASSERT_EQ(cache.OpenEntryStream(found[0].urlName, stream, nullptr), UrlCacheStatus::Ok);
    std::string text(stream->Size(), '\0');
    ASSERT_EQ(stream->Read(0, text.data(), text.size()), text.size());
    std::vector<std::string> lines;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    ASSERT_EQ(lines.size(), 9u) << text;
    EXPECT_EQ(lines[0], "second");
    EXPECT_EQ(lines[1], "two");
    EXPECT_EQ(lines[2], "127.0.0.1/");
    EXPECT_EQ(lines[8], "*");
    // The expiry is an hour from now, as a file time in two halves.
    const double expiry =
        (std::stod(lines[5]) * 4294967296.0 + std::stod(lines[4])) / 1e7 - 11644473600.0;
    EXPECT_NEAR(expiry, static_cast<double>(std::time(nullptr)) + 3600, 120);

    EXPECT_TRUE(cache.DeleteEntry(found[0].urlName));
    EXPECT_EQ(CurrentCookieStore().GetCookie(server.Url("/")), "first=one");
    auto again = cache.FindEntries(kUrlCacheCookiePattern);
    EXPECT_EQ(again->Next(entry, nullptr), UrlCacheStatus::NotFound);
    EXPECT_FALSE(cache.DeleteEntry(found[0].urlName));
}

}  // namespace
