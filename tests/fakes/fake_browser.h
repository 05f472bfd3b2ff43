#pragma once
// The browser port in memory, scriptable, for the tests of the layers above the port.
//
//   FakeBrowserFactory factory;                  // installs itself as the current factory
//   auto browser = factory.NewBrowser();         // or let the code under test create one
//   sink.Connect(browser);
//   FakePage page = MakeFakePage("http://a/top.html", {{"left", "http://a/l.html"},
//                                                       {"right", "http://a/r.html"}});
//   page.document->title = "Top";                // every document property is settable
//   browser->LoadPage(page);                     // the events of a whole page load, in order
//   bool cancelled = browser->FireBeforeNavigate2(page.frames[0].dispatch, "http://a/x.html");
//   browser->onNavigate2 = [](FakeBrowser& b, const NavigateRequest& r) { ... };  // scripted
//   page.frames[0].document->FireClick(FakeEventObj::At(12, 34, element));
//
// Ownership: a FakeDocument contains its window (FakeWindow); a shared_ptr to the window keeps
// the document alive, so a document and its window never form a reference cycle. A frames
// collection holds its frames' windows, a FakeFrame its document, a FakeBrowser its document.
// Texts are UTF-8, as the port speaks. UI thread only (the tests' thread).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/browser.h"

class FakeDocument;

// --- Document model --------------------------------------------------------------------------

// An element with settable properties (nullopt: the element does not give it), a parent and the
// three faces (nullopt: the element does not answer that interface).
class FakeElement : public HtmlElement {
public:
    // An element with that tag name and nothing else.
    static std::shared_ptr<FakeElement> Make(const std::string& tag,
                                             std::shared_ptr<HtmlElement> parentElement = nullptr);

    std::optional<std::string> TagName() override { return tagName; }
    std::optional<std::string> Id() override { return id; }
    std::optional<std::string> ClassName() override { return className; }
    std::optional<std::string> Title() override { return title; }
    std::shared_ptr<HtmlElement> Parent() override { return parent; }
    std::optional<InputProperties> AsInput() override { return input; }
    std::optional<AnchorProperties> AsAnchor() override { return anchor; }
    std::optional<FormProperties> AsForm() override { return form; }

    std::optional<std::string> tagName, id, className, title;
    std::shared_ptr<HtmlElement> parent;
    std::optional<InputProperties> input;
    std::optional<AnchorProperties> anchor;
    std::optional<FormProperties> form;
};

// A click event: source element, keys and position, each settable.
class FakeEventObj : public HtmlEventObj {
public:
    // A click at (x, y) on the element with no key held.
    static std::shared_ptr<FakeEventObj> At(std::int32_t x, std::int32_t y,
                                            std::shared_ptr<HtmlElement> element);

    std::shared_ptr<HtmlElement> SrcElement() override { return srcElement; }
    bool AltKey() override { return altKey; }
    bool CtrlKey() override { return ctrlKey; }
    bool ShiftKey() override { return shiftKey; }
    std::int32_t KeyCode() override { return keyCode; }
    std::int32_t OffsetX() override { return offsetX; }
    std::int32_t OffsetY() override { return offsetY; }

    std::shared_ptr<HtmlElement> srcElement;
    bool altKey = false, ctrlKey = false, shiftKey = false;
    std::int32_t keyCode = 0, offsetX = 0, offsetY = 0;
};

// The window that holds a FakeDocument; part of that document (FakeDocument::Window()).
class FakeWindow : public HtmlWindow {
public:
    explicit FakeWindow(FakeDocument& owner) : owner_(owner) {}
    std::optional<std::string> Name() override { return name; }
    std::shared_ptr<HtmlEventObj> Event() override { return event; }
    // The containing document; nullptr while `documentLocked` is set.
    std::shared_ptr<HtmlDocument> Document() override;

    std::optional<std::string> name;
    std::shared_ptr<HtmlEventObj> event;  // the current event; FakeDocument::FireClick sets it
    bool documentLocked = false;          // the document cannot be reached from the window

private:
    FakeDocument& owner_;
};

// A frames collection: item i is a window, or nullptr for an item that is not one.
class FakeFramesCollection : public FramesCollection {
public:
    std::int32_t Length() override { return static_cast<std::int32_t>(items.size()); }
    std::shared_ptr<HtmlWindow> Item(std::int32_t index) override;

    std::vector<std::shared_ptr<HtmlWindow>> items;
};

// A document with settable properties (nullopt: the property call gives nothing), its window,
// an optional frames collection and the click connection point.
class FakeDocument : public HtmlDocument, public std::enable_shared_from_this<FakeDocument> {
public:
    // A document of that URL whose window has that name (nullopt: a window without a name).
    static std::shared_ptr<FakeDocument> Make(const std::string& documentUrl,
                                              std::optional<std::string> windowName = std::nullopt);
    FakeDocument() : window_(*this) {}
    FakeDocument(const FakeDocument&) = delete;
    FakeDocument& operator=(const FakeDocument&) = delete;

    std::optional<std::string> Title() override { return title; }
    std::optional<std::string> Charset() override { return charset; }
    std::optional<std::string> Security() override { return security; }
    std::optional<std::string> FileSize() override { return fileSize; }
    std::optional<std::string> MimeType() override { return mimeType; }
    std::optional<std::string> FileUpdatedDate() override { return fileUpdatedDate; }
    std::optional<std::string> Url() override { return url; }
    // The document's window; nullptr when `hasParentWindow` is off.
    std::shared_ptr<HtmlWindow> ParentWindow() override;
    std::shared_ptr<FramesCollection> Frames() override { return frames; }
    std::uint32_t Advise(DocumentEvents& events) override;
    bool Unadvise(std::uint32_t cookie) override;

    FakeWindow& Window() { return window_; }
    // Adds a frame's window to the frames collection (made on first use).
    void AddFrame(const std::shared_ptr<FakeDocument>& frameDocument);
    // The number of receivers advised now.
    std::size_t AdvisedCount() const { return receivers_.size(); }

    // Delivers a click: the window's current event is `event` while every advised receiver gets
    // it, then it is cleared. Returns the last receiver's result.
    std::int32_t FireClick(std::shared_ptr<HtmlEventObj> event);

    std::optional<std::string> title, charset, security, fileSize, mimeType, fileUpdatedDate, url;
    std::shared_ptr<FakeFramesCollection> frames;  // nullptr: no frames collection
    bool hasParentWindow = true;
    bool failAdvise = false;  // Advise answers 0
    std::int32_t adviseCalls = 0, unadviseCalls = 0;

private:
    FakeWindow window_;
    std::map<std::uint32_t, DocumentEvents*> receivers_;
    std::uint32_t nextCookie_ = 1;
};

// --- Browser ---------------------------------------------------------------------------------

// The dispatch of a frame: its own identity, and the document loaded in it.
class FakeFrame : public Dispatch {
public:
    explicit FakeFrame(std::shared_ptr<FakeDocument> frameDocument = nullptr)
        : document(std::move(frameDocument)) {}
    bool IsWebBrowser() override { return webBrowser; }
    std::shared_ptr<HtmlDocument> Document() override { return document; }

    std::shared_ptr<FakeDocument> document;
    bool webBrowser = true;  // off: a dispatch that is neither a browser nor a frame
};

// The request arguments of a scripted BeforeNavigate2 (UTF-8 texts, the body as bytes).
struct FakeRequest {
    std::int32_t flags = 0;
    std::optional<std::string> targetFrameName = std::string();
    std::optional<std::string> postData;  // nullopt: no body
    std::optional<std::string> headers = std::string();
};

// A scripted page: the top-level document and its frames, each frame with its own dispatch and
// document (also reachable through the top document's frames collection, in this order) and the
// request that its BeforeNavigate2 carries.
struct FakePage {
    struct Frame {
        std::string url;
        std::shared_ptr<FakeFrame> dispatch;
        std::shared_ptr<FakeDocument> document;
        FakeRequest request;
    };
    std::string url;
    std::shared_ptr<FakeDocument> document;
    std::vector<Frame> frames;
};

struct FakeFrameSpec {
    std::string name;  // the frame window's name
    std::string url;
};
// A page of that URL with one frame per entry (none: a page without frames collection).
FakePage MakeFakePage(const std::string& url, const std::vector<FakeFrameSpec>& frames = {});

// What a page load did: whether the page's BeforeNavigate2 was cancelled (then nothing more
// was fired) and, per frame, whether its BeforeNavigate2 was cancelled (then that frame's later
// events were not fired).
struct FakeLoadResult {
    bool pageCancelled = false;
    std::vector<bool> frameCancelled;
};

// A browser that records the calls made to it and fires scripted events to its advised
// receivers (in advise order; a receiver unadvised during delivery gets nothing more).
class FakeBrowser : public Browser, public std::enable_shared_from_this<FakeBrowser> {
public:
    FakeBrowser() = default;
    ~FakeBrowser() override;

    std::uint32_t Advise(BrowserEvents& events) override;
    bool Unadvise(std::uint32_t cookie) override;
    void SetVisible(bool visibleNow) override { visibleCalls.push_back(visibleNow); }
    // Counts the call, then runs onGoHome.
    void GoHome() override;
    // Records the request, then runs onNavigate2 (to fire the events of the navigation).
    void Navigate2(const NavigateRequest& request) override;
    // Counts the call and, while `quitFiresOnQuit` is set, fires BrowserQuit.
    void Quit() override;
    std::shared_ptr<HtmlDocument> Document() override { return document; }
    // Hands over harLog, counting the calls.
    HarLog HarSnapshot() override {
        ++harSnapshotCalls;
        return harLog;
    }
    HarTraffic* Traffic() override { return traffic; }
    // Records the request.
    bool FetchFromPage(const PageFetchRequest& request) override {
        fetches.push_back(request);
        return true;
    }
    // Records the network, in the order given.
    bool SetNetworkThrottle(const std::optional<NetworkThrottle>& throttle) override {
        networks.push_back(throttle);
        return true;
    }

    // This browser as the dispatch of its own navigation events.
    std::shared_ptr<Dispatch> Self() { return shared_from_this(); }
    std::size_t AdvisedCount() const { return receivers_.size(); }
    bool IsAdvised(const BrowserEvents& events) const;

    // Delivers one event to every advised receiver; what they answered together.
    BrowserEventAnswer Fire(const BrowserEvent& event);
    // BeforeNavigate2 for the dispatch (the browser itself when nullptr); true when a receiver
    // cancelled it.
    bool FireBeforeNavigate2(const std::shared_ptr<Dispatch>& dispatch, const std::string& url,
                             const FakeRequest& request = {});
    void FireNavigateComplete2(const std::shared_ptr<Dispatch>& dispatch, const std::string& url);
    void FireDocumentComplete(const std::shared_ptr<Dispatch>& dispatch, const std::string& url);
    // NewWindow2: the receivers' cancel and window.
    NewWindowAnswer FireNewWindow2();
    void FireQuit();

    // A whole page load in the browser's order: BeforeNavigate2 of the page, then of each frame;
    // NavigateComplete2 of the page, then of each frame; DocumentComplete of each frame, then of
    // the page. The page's document becomes this browser's document at its NavigateComplete2.
    FakeLoadResult LoadPage(const FakePage& page, const FakeRequest& request = {});

    std::vector<bool> visibleCalls;
    std::int32_t goHomeCalls = 0;
    std::vector<NavigateRequest> navigations;
    std::function<void(FakeBrowser&)> onGoHome;
    std::function<void(FakeBrowser&, const NavigateRequest&)> onNavigate2;
    std::int32_t quitCalls = 0;
    bool quitFiresOnQuit = true;
    bool failAdvise = false;  // Advise answers 0
    std::int32_t adviseCalls = 0, unadviseCalls = 0;
    std::shared_ptr<FakeDocument> document;
    HarLog harLog;  // what HarSnapshot hands over
    std::int32_t harSnapshotCalls = 0;
    HarTraffic* traffic = nullptr;  // what Traffic hands over (not owned)
    std::vector<PageFetchRequest> fetches;
    std::vector<std::optional<NetworkThrottle>> networks;  // every SetNetworkThrottle

private:
    std::shared_ptr<Dispatch> DispatchOrSelf(const std::shared_ptr<Dispatch>& dispatch);

    std::vector<std::pair<std::uint32_t, BrowserEvents*>> receivers_;
    std::uint32_t nextCookie_ = 1;
};

// A browser factory that installs itself as the current one while it lives and keeps every
// browser it made.
class FakeBrowserFactory final : public BrowserFactory {
public:
    FakeBrowserFactory() { previous_ = SetBrowserFactory(this); }
    ~FakeBrowserFactory() override { SetBrowserFactory(previous_); }
    FakeBrowserFactory(const FakeBrowserFactory&) = delete;
    FakeBrowserFactory& operator=(const FakeBrowserFactory&) = delete;

    std::shared_ptr<Browser> CreateBrowser(std::string* errorText = nullptr) override;

    // CreateBrowser, typed, for a test that wants a browser of its own.
    std::shared_ptr<FakeBrowser> NewBrowser();
    // The next creation fails with that reason.
    void FailNextCreation(std::string reason = "the browser cannot be started") {
        failNext_ = std::move(reason);
    }
    // Runs on each new browser before CreateBrowser returns it (to fire events meanwhile, or to
    // give it a document).
    std::function<void(FakeBrowser&)> onCreate;

    const std::vector<std::shared_ptr<FakeBrowser>>& Browsers() const { return browsers_; }
    // The newest browser; nullptr when none was made.
    std::shared_ptr<FakeBrowser> Last() const {
        return browsers_.empty() ? nullptr : browsers_.back();
    }
    std::int32_t failedCreations = 0;
    // The rules last handed to the factory.
    void SetRules(std::shared_ptr<const RuleSet> set) override { rules = std::move(set); }
    std::shared_ptr<const RuleSet> rules;

    void SetRequestHolding(bool hold) override { requestHolding.push_back(hold); }
    // Every value SetRequestHolding was given, in order.
    std::vector<bool> requestHolding;
    void SetClickHolding(bool hold) override { clickHolding.push_back(hold); }
    // Every value SetClickHolding was given, in order.
    std::vector<bool> clickHolding;

private:
    BrowserFactory* previous_ = nullptr;
    std::optional<std::string> failNext_;
    std::vector<std::shared_ptr<FakeBrowser>> browsers_;
};
