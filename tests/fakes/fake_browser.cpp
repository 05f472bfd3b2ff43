#include "fakes/fake_browser.h"

// --- Document model --------------------------------------------------------------------------

std::shared_ptr<FakeElement> FakeElement::Make(const std::string& tag,
                                               std::shared_ptr<HtmlElement> parentElement) {
    auto element = std::make_shared<FakeElement>();
    element->tagName = tag;
    element->parent = std::move(parentElement);
    return element;
}

std::shared_ptr<FakeEventObj> FakeEventObj::At(std::int32_t x, std::int32_t y,
                                               std::shared_ptr<HtmlElement> element) {
    auto event = std::make_shared<FakeEventObj>();
    event->offsetX = x;
    event->offsetY = y;
    event->srcElement = std::move(element);
    return event;
}

std::shared_ptr<HtmlDocument> FakeWindow::Document() {
    if (documentLocked) return nullptr;
    // Locks the document that contains this window, so the caller shares its ownership; the result
    // is nullptr when no shared_ptr manages the document.
    return owner_.weak_from_this().lock();
}

std::shared_ptr<HtmlWindow> FakeFramesCollection::Item(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return nullptr;
    return items[static_cast<std::size_t>(index)];
}

std::shared_ptr<FakeDocument> FakeDocument::Make(const std::string& documentUrl,
                                                 std::optional<std::string> windowName) {
    auto document = std::make_shared<FakeDocument>();
    document->url = documentUrl;
    document->Window().name = std::move(windowName);
    return document;
}

// The aliasing constructor stores the address of window_ even when the lock is empty, so an
// unmanaged document still gives a non-null pointer, valid only while that document lives.
std::shared_ptr<HtmlWindow> FakeDocument::ParentWindow() {
    if (!hasParentWindow) return nullptr;
    // The window is part of the document: it shares the document's ownership (none for a
    // document that no shared_ptr manages).
    return std::shared_ptr<HtmlWindow>(weak_from_this().lock(), &window_);
}

std::uint32_t FakeDocument::Advise(DocumentEvents& events) {
    ++adviseCalls;
    if (failAdvise) return 0;
    const std::uint32_t cookie = nextCookie_++;
    receivers_[cookie] = &events;
    return cookie;
}

bool FakeDocument::Unadvise(std::uint32_t cookie) {
    ++unadviseCalls;
    // erase tells how many entries went, so an unknown cookie or a second Unadvise gives false.
    return receivers_.erase(cookie) == 1;
}

void FakeDocument::AddFrame(const std::shared_ptr<FakeDocument>& frameDocument) {
    if (!frames) frames = std::make_shared<FakeFramesCollection>();
    // Points to the window but owns the whole frame document. frameDocument must not be null, as
    // it is dereferenced here.
    frames->items.push_back(std::shared_ptr<HtmlWindow>(frameDocument, &frameDocument->Window()));
}

std::int32_t FakeDocument::FireClick(std::shared_ptr<HtmlEventObj> event) {
    const auto keep = weak_from_this().lock();
    window_.event = std::move(event);
    std::int32_t result = 0;
    std::vector<std::uint32_t> cookies;
    for (const auto& [cookie, receiver] : receivers_) cookies.push_back(cookie);
    for (std::uint32_t cookie : cookies) {
        auto it = receivers_.find(cookie);
        if (it == receivers_.end()) continue;
        result = it->second->DocumentClicked();
    }
    window_.event.reset();
    return result;
}

// --- Browser ---------------------------------------------------------------------------------

FakePage MakeFakePage(const std::string& url, const std::vector<FakeFrameSpec>& frames) {
    FakePage page;
    page.url = url;
    page.document = FakeDocument::Make(url);
    for (const FakeFrameSpec& wanted : frames) {
        FakePage::Frame frame;
        frame.url = wanted.url;
        frame.document = FakeDocument::Make(wanted.url, wanted.name);
        // The dispatch, the page entry and the frames collection all share this one document, so a
        // property set through one is seen through the others.
        frame.dispatch = std::make_shared<FakeFrame>(frame.document);
        page.document->AddFrame(frame.document);
        page.frames.push_back(std::move(frame));
    }
    return page;
}

FakeBrowser::~FakeBrowser() = default;

std::uint32_t FakeBrowser::Advise(BrowserEvents& events) {
    ++adviseCalls;
    if (failAdvise) return 0;
    const std::uint32_t cookie = nextCookie_++;
    receivers_.emplace_back(cookie, &events);
    return cookie;
}

bool FakeBrowser::Unadvise(std::uint32_t cookie) {
    ++unadviseCalls;
    for (auto it = receivers_.begin(); it != receivers_.end(); ++it) {
        if (it->first == cookie) {
            receivers_.erase(it);
            return true;
        }
    }
    return false;
}

bool FakeBrowser::IsAdvised(const BrowserEvents& events) const {
    for (const auto& [cookie, receiver] : receivers_) {
        if (receiver == &events) return true;
    }
    return false;
}

void FakeBrowser::GoHome() {
    ++goHomeCalls;
    if (onGoHome) onGoHome(*this);
}

void FakeBrowser::Navigate2(const NavigateRequest& request) {
    navigations.push_back(request);
    // The hook gets the caller's request and not the stored copy, which could move if the hook
    // navigated again and the vector grew.
    if (onNavigate2) onNavigate2(*this, request);
}

void FakeBrowser::Quit() {
    ++quitCalls;
    if (quitFiresOnQuit) FireQuit();
}

BrowserEventAnswer FakeBrowser::Fire(const BrowserEvent& event) {
    // A receiver may release this browser (BrowserQuit disconnects): stay alive to the end.
    const auto keep = weak_from_this().lock();
    std::vector<std::uint32_t> cookies;
    for (const auto& [cookie, receiver] : receivers_) cookies.push_back(cookie);
    BrowserEventAnswer answer;
    for (std::uint32_t cookie : cookies) {
        for (const auto& [advised, receiver] : receivers_) {
            if (advised != cookie) continue;
            DeliverBrowserEvent(*receiver, event, answer);
            break;
        }
    }
    return answer;
}

std::shared_ptr<Dispatch> FakeBrowser::DispatchOrSelf(const std::shared_ptr<Dispatch>& dispatch) {
    return dispatch ? dispatch : Self();
}

bool FakeBrowser::FireBeforeNavigate2(const std::shared_ptr<Dispatch>& dispatch,
                                      const std::string& url, const FakeRequest& request) {
    BeforeNavigate2Event event;
    event.dispatch = DispatchOrSelf(dispatch);
    event.url = url;
    event.flags = request.flags;
    event.targetFrameName = request.targetFrameName;
    event.postData = request.postData;
    event.headers = request.headers;
    return Fire(std::move(event)).cancel;
}

void FakeBrowser::FireNavigateComplete2(const std::shared_ptr<Dispatch>& dispatch,
                                        const std::string& url) {
    NavigateComplete2Event event;
    event.dispatch = DispatchOrSelf(dispatch);
    event.url = url;
    Fire(std::move(event));
}

void FakeBrowser::FireDocumentComplete(const std::shared_ptr<Dispatch>& dispatch,
                                       const std::string& url) {
    DocumentCompleteEvent event;
    event.dispatch = DispatchOrSelf(dispatch);
    event.url = url;
    Fire(std::move(event));
}

NewWindowAnswer FakeBrowser::FireNewWindow2() {
    const BrowserEventAnswer answer = Fire(NewWindow2Event{});
    return {answer.cancel, answer.window};
}

void FakeBrowser::FireQuit() { Fire(BrowserQuitEvent{}); }

FakeLoadResult FakeBrowser::LoadPage(const FakePage& page, const FakeRequest& request) {
    const auto keep = weak_from_this().lock();
    FakeLoadResult result;
    // Sized before any event, so frameCancelled has an entry per frame even if the page itself is
    // cancelled.
    result.frameCancelled.assign(page.frames.size(), false);
    if (FireBeforeNavigate2(Self(), page.url, request)) {
        result.pageCancelled = true;
        return result;
    }
    // Frames are asked before document is switched to the new page. With two frames and the first
    // cancelled, the later events are NavigateComplete2 for the page and the second frame, then
    // DocumentComplete for the second frame and the page.
    for (std::size_t i = 0; i < page.frames.size(); ++i) {
        result.frameCancelled[i] = FireBeforeNavigate2(page.frames[i].dispatch, page.frames[i].url,
                                                       page.frames[i].request);
    }
    document = page.document;
    FireNavigateComplete2(Self(), page.url);
    for (std::size_t i = 0; i < page.frames.size(); ++i) {
        if (!result.frameCancelled[i]) {
            FireNavigateComplete2(page.frames[i].dispatch, page.frames[i].url);
        }
    }
    for (std::size_t i = 0; i < page.frames.size(); ++i) {
        if (!result.frameCancelled[i]) {
            FireDocumentComplete(page.frames[i].dispatch, page.frames[i].url);
        }
    }
    FireDocumentComplete(Self(), page.url);
    return result;
}

// --- Factory ---------------------------------------------------------------------------------

std::shared_ptr<Browser> FakeBrowserFactory::CreateBrowser(std::string* errorText) {
    if (failNext_) {
        if (errorText) *errorText = *failNext_;
        // One failure per request: the next creation succeeds again. A failed one neither runs
        // onCreate nor adds to browsers_.
        failNext_.reset();
        ++failedCreations;
        return nullptr;
    }
    auto browser = std::make_shared<FakeBrowser>();
    // Stored before the hook runs, so Last() already answers this browser inside onCreate.
    browsers_.push_back(browser);
    if (onCreate) onCreate(*browser);
    return browser;
}

std::shared_ptr<FakeBrowser> FakeBrowserFactory::NewBrowser() {
    // The cast holds because CreateBrowser makes nothing but FakeBrowser objects; after
    // FailNextCreation the result is nullptr.
    return std::static_pointer_cast<FakeBrowser>(CreateBrowser());
}
