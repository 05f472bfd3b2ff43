#include "e2e/test_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>

#include "e2e/local_server.h"

namespace {

// Header names are case-insensitive in HTTP, and the recorded headers sit in a plain multimap that
// compares case, so lookups go through this comparison.
bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // The cast matters for bytes of 0x80 and above: std::tolower is undefined for a negative
        // char value.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

const char kHtml[] = "text/html";

// Pastes its arguments in unescaped, so callers can pass markup, scripts and raw bytes of another
// encoding. Text that must not be read as HTML has to be escaped by the caller.
std::string Page(const std::string& title, const std::string& body,
                 const std::string& head = std::string()) {
    return "<!DOCTYPE html><html><head><title>" + title + "</title>" + head + "</head><body>" +
           body + "</body></html>";
}

}  // namespace

// The /plain.html handler sends this same string, so a test can compare what the browser received
// with it byte for byte.
std::string TestServer::PlainPage() { return Page("Plain page", "<p id=\"text\">plain</p>"); }

// With a repeated header the first match in the multimap's order wins, and the others have to be
// read from `headers`. An absent header gives nullopt, which differs from one sent with an empty
// value.
std::optional<std::string> ReceivedRequest::Header(const std::string& name) const {
    for (const auto& [k, v] : headers) {
        if (EqualsNoCase(k, name)) return v;
    }
    return std::nullopt;
}

// The mutex guards `requests`, which server threads append to while the test reads. slowMs is
// atomic instead, so a handler can read it without the lock.
struct TestServer::Impl {
    httplib::Server server;
    std::thread thread;
    mutable std::mutex mutex;
    std::vector<ReceivedRequest> requests;
    std::atomic<int> slowMs{3000};
};

TestServer::TestServer() : impl_(std::make_unique<Impl>()) {
    httplib::Server& s = impl_->server;
    Impl* impl = impl_.get();
    // A thread serves one connection until it closes, and each browser keeps idle connections
    // open to both origins for seconds: with fewer threads than those connections, a new one
    // waits until an idle one times out (several Chromiums at once, in the benchmarks).
    s.new_task_queue = [] { return new httplib::ThreadPool(64); };
    // The logger runs after the body was read.
    s.set_logger([impl](const httplib::Request& req, const httplib::Response&) {
        ReceivedRequest r;
        r.arrived = std::chrono::steady_clock::now();
        r.method = req.method;
        r.path = req.path;
        size_t q = req.target.find('?');
        if (q != std::string::npos) r.query = req.target.substr(q + 1);
        for (const auto& [k, v] : req.headers) r.headers.emplace(k, v);
        r.body = req.body;
        std::lock_guard<std::mutex> lock(impl->mutex);
        impl->requests.push_back(std::move(r));
    });
    const int* portPtr = &port_;
    auto other = [portPtr](const std::string& path) {
        return "http://localhost:" + std::to_string(*portPtr) + path;
    };

    s.Get("/plain.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Last-Modified", "Wed, 01 Dec 2004 10:20:30 GMT");
        res.set_content(PlainPage(), "text/html; charset=utf-8");
    });
    // A form in EUC-JP that sends itself on load: its body bytes are the browser's encoding.
    // "日本語" in EUC-JP is C6 FC CB DC B8 EC.
    s.Get("/form-euc.html", [](const httplib::Request&, httplib::Response& res) {
        std::string word = "\xC6\xFC\xCB\xDC\xB8\xEC";
        res.set_content(
            Page("EUC form",
                 "<form method=\"post\" action=\"/submit\"><input name=\"word\" value=\"" + word +
                     "\"><input name=\"n\" value=\"a b&c\"></form>"
                     "<script>document.forms[0].submit();</script>",
                 "<meta charset=\"EUC-JP\">"),
            "text/html; charset=EUC-JP");
    });
    s.Post("/submit", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("Submitted", "<p>ok</p>"), kHtml);
    });
    s.Get("/frameset.html", [other](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "<!DOCTYPE html><html><head><title>Frameset</title></head>"
            "<frameset cols=\"50%,50%\"><frame name=\"left\" src=\"/left.html\">"
            "<frame name=\"right\" src=\"" +
                other("/right.html") + "\"></frameset></html>",
            kHtml);
    });
    s.Get("/left.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("Left", "<p>left</p>"), kHtml);
    });
    s.Get("/right.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("Right", "<p>right</p>"), kHtml);
    });
    // Not there, with a page of its own that says so.
    s.Get("/gone.html", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content(Page("Gone", "<p>gone</p>"), kHtml);
    });
    // A frameset whose second frame is not there (404).
    s.Get("/missing-frame.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "<!DOCTYPE html><html><head><title>Missing frame</title></head>"
            "<frameset cols=\"50%,50%\"><frame name=\"left\" src=\"/left.html\">"
            "<frame name=\"gone\" src=\"/missing.html\"></frameset></html>",
            kHtml);
    });
    // A frameset whose second frame comes from /slow.
    s.Get("/slow-frameset.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "<!DOCTYPE html><html><head><title>Slow frameset</title></head>"
            "<frameset cols=\"50%,50%\"><frame name=\"left\" src=\"/left.html\">"
            "<frame name=\"slow\" src=\"/slow?frame\"></frameset></html>",
            kHtml);
    });
    s.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/plain.html?redirected", 302);
    });
    s.Get("/setcookie.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "first=one; Path=/");
        res.headers.emplace("Set-Cookie", "second=two; Path=/; Max-Age=3600");
        res.set_content(Page("Cookies", "<p>cookies</p>"), kHtml);
    });
    // Cookies set only after its request left: by its response (one of them HttpOnly) and by
    // its own inline script, each with the value of the query.
    s.Get("/cookies-later.html", [](const httplib::Request& req, httplib::Response& res) {
        const std::string n = req.target.substr(req.target.find('?') + 1);
        res.set_header("Set-Cookie", "served=" + n + "; Path=/");
        res.headers.emplace("Set-Cookie", "hidden=" + n + "; Path=/; HttpOnly");
        res.set_content(Page("Cookies later",
                             "<script>document.cookie = 'scripted=" + n + "; path=/';</script>"),
                        kHtml);
    });
    // Pages whose cookies change while they load: an image that sets an HttpOnly cookie, a load
    // listener set up after the document was parsed that sets one by script, and a frameset of a
    // same-origin and a cross-origin frame that each set cookies as /cookies-later.html does.
    s.Get("/cookie-image.html", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(
            Page("Cookie image",
                 "<img src=\"/cookie-pixel?" + req.target.substr(req.target.find('?') + 1) + "\">"),
            kHtml);
    });
    s.Get("/cookie-pixel", [](const httplib::Request& req, httplib::Response& res) {
        res.set_header("Set-Cookie", "imaged=" + req.target.substr(req.target.find('?') + 1) +
                                         "; Path=/; HttpOnly");
        res.set_content("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\"></svg>",
                        "image/svg+xml");
    });
    s.Get("/cookie-listener.html", [](const httplib::Request& req, httplib::Response& res) {
        const std::string n = req.target.substr(req.target.find('?') + 1);
        res.set_content(Page("Cookie listener",
                             "<script>document.addEventListener('DOMContentLoaded', () => "
                             "window.addEventListener('load', () => { document.cookie = "
                             "'listened=" +
                                 n + "; path=/'; }));</script>"),
                        kHtml);
    });
    s.Get("/cookie-frames.html", [other](const httplib::Request& req, httplib::Response& res) {
        const std::string n = req.target.substr(req.target.find('?') + 1);
        res.set_content(
            "<!DOCTYPE html><html><head><title>Cookie frames</title></head>"
            "<frameset cols=\"50%,50%\"><frame name=\"left\" "
            "src=\"/cookies-later.html?left" +
                n + "\"><frame name=\"right\" src=\"" + other("/cookies-later.html?right" + n) +
                "\"></frameset></html>",
            kHtml);
    });
    s.Get("/echo", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("Echo", "<p>echo</p>"), kHtml);
    });
    s.Post("/echo", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("Echo", "<p>echo</p>"), kHtml);
    });
    // Elements at fixed places, for clicks by coordinates.
    s.Get("/popup-link.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("Popup link",
                             "<a id=\"link\" href=\"/plain.html?popup-link\" target=\"_blank\" "
                             "style=\"position:absolute;left:0;top:0;width:200px;height:100px;"
                             "display:block\">open</a>"),
                        kHtml);
    });
    s.Get("/popup-script.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            Page("Popup script",
                 "<button id=\"b\" onclick=\"window.open('/plain.html?popup-script','w1')\" "
                 "style=\"position:absolute;left:0;top:0;width:200px;height:100px\">open</button>"),
            kHtml);
    });
    s.Get("/popup-close.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            Page("Popup that closes",
                 "<button id=\"b\" onclick=\"window.open('/selfclose.html')\" "
                 "style=\"position:absolute;left:0;top:0;width:200px;height:100px\">open</button>"),
            kHtml);
    });
    s.Get("/click.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            Page("Click",
                 "<form name=\"f1\" action=\"/echo\" method=\"get\">"
                 "<a id=\"anchor\" name=\"an\" href=\"#here\" target=\"_self\">"
                 "<img id=\"pic\" class=\"big round\" title=\"Picture\" src=\"/pixel.svg\" "
                 "style=\"position:absolute;left:0;top:0;width:200px;height:100px\"></a></form>"),
            kHtml);
    });
    // A link, a submit button and an element with an onclick handler (with a debugger statement
    // of its own), each at a fixed place and each making a request of its own; a button that
    // opens a popup; and a frameset with the same page in its cross-origin frame.
    s.Get("/hold.html", [](const httplib::Request&, httplib::Response& res) {
        const std::string box = "position:absolute;left:0;width:200px;height:50px;";
        res.set_content(
            Page("Hold",
                 "<a id=\"link\" href=\"/echo?link\" style=\"" + box +
                     "top:0;display:block\">link</a>"
                     "<form action=\"/echo\" method=\"get\"><input type=\"hidden\" name=\"q\" "
                     "value=\"submit\"><input id=\"go\" type=\"submit\" value=\"go\" style=\"" +
                     box +
                     "top:60px\"></form>"
                     "<div id=\"handler\" onclick=\"debugger; document.title='clicked'; "
                     "fetch('/effect?onclick')\" style=\"" +
                     box +
                     "top:120px\">handler</div>"
                     "<button id=\"popup\" onclick=\"window.open('/echo?popup')\" style=\"" +
                     box + "top:180px\">popup</button>"),
            kHtml);
    });
    s.Get("/hold-frames.html", [other](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "<!DOCTYPE html><html><head><title>Hold frames</title></head>"
            "<frameset cols=\"50%,50%\"><frame name=\"left\" src=\"/left.html\">"
            "<frame name=\"right\" src=\"" +
                other("/hold.html") + "\"></frameset></html>",
            kHtml);
    });
    s.Get("/pixel.svg", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\"></svg>",
                        "image/svg+xml");
    });
    s.Get("/selfclose.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("Closing", "<script>setTimeout(() => window.close(), 100);</script>"),
                        kHtml);
    });
    s.Get("/slow", [impl](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(impl->slowMs.load()));
        res.set_content(Page("Slow", "<p>slow</p>"), kHtml);
    });

    // A frameset whose frames answer late: the left one after 600 ms, the right one after
    // 100 ms with a cookie of its own. The frameset itself sets a cookie for the site, which
    // both frames' requests carry.
    s.Get("/late-frames.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "site=top; Path=/");
        res.set_content(
            "<!DOCTYPE html><html><head><title>Late frames</title></head>"
            "<frameset cols=\"50%,50%\"><frame name=\"left\" src=\"/late?ms=600\">"
            "<frame name=\"right\" src=\"/late?ms=100&amp;cookie=frame\"></frameset></html>",
            kHtml);
    });
    // Answers after ms milliseconds, with the cookie NAME=1 when asked for one.
    s.Get("/late", [](const httplib::Request& req, httplib::Response& res) {
        const int ms = req.has_param("ms") ? std::stoi(req.get_param_value("ms")) : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        if (req.has_param("cookie"))
            res.set_header("Set-Cookie", req.get_param_value("cookie") + "=1; Path=/");
        res.set_content(Page("Late " + std::to_string(ms), "<p>late</p>"), kHtml);
    });
    s.Get("/chain", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(
            ChainPage(std::stoi(req.get_param_value("n")), std::stoi(req.get_param_value("last"))),
            kHtml);
    });
    // Five frames that a script sends somewhere else as fast as timers run, without end.
    s.Get("/frame-loop.html", [](const httplib::Request&, httplib::Response& res) {
        std::string frames;
        for (int i = 0; i < 5; ++i)
            frames += "<iframe name=\"f" + std::to_string(i) + "\" src=\"/plain.html\"></iframe>";
        res.set_content(Page("Frame loop", frames + "<script>let n = 0; setInterval(() => {"
                                                    "for (let i = 0; i < 5; ++i) "
                                                    "frames[i].location = '/plain.html?' + n++;"
                                                    "}, 0);</script>"),
                        kHtml);
    });
    // Pages that are a script only.
    struct ScriptPage {
        const char* path;
        const char* title;
        const char* script;
    };
    for (const ScriptPage& page : {
             // Keeps its renderer busy in slices of a second once it has loaded: a navigation
             // away from it commits only when a slice ends.
             ScriptPage{"/busy.html", "Busy",
                        "addEventListener('load', () => setInterval(() => {"
                        "const t = Date.now(); while (Date.now() - t < 1000);}, 10));"},
             // Changes its title without end.
             ScriptPage{"/title-loop.html", "Title loop",
                        "let n = 0; setInterval(() => { document.title = 'Title ' + n++; }, 0);"},
         }) {
        const std::string content =
            Page(page.title, std::string("<script>") + page.script + "</script>");
        s.Get(page.path, [content](const httplib::Request&, httplib::Response& res) {
            res.set_content(content, kHtml);
        });
    }
    // Frames that load without a request: about:blank and a data: URL.
    s.Get("/requestless-frames.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("Requestless frames",
                             "<iframe name=\"blank\" src=\"about:blank\"></iframe>"
                             "<iframe name=\"data\" src=\"" +
                                 RequestlessDataUrl() + "\"></iframe>"),
                        kHtml);
    });

    ServeLikeAPlainServer(s);
    port_ = s.bind_to_any_port("127.0.0.1");
    impl_->thread = std::thread([impl] { impl->server.listen_after_bind(); });
}

// For n=2 and last=3 the page has an onload that goes to "/chain?n=3&last=3"; at n=3 there is no
// onload and the chain ends. The paragraph holds n letters, so n must not be negative: the cast
// would turn it into a huge length.
std::string TestServer::ChainPage(int n, int last) {
    // Each page is a few bytes longer than the one before, so that its size names it.
    const std::string next =
        n < last ? "/chain?n=" + std::to_string(n + 1) + "&last=" + std::to_string(last)
                 : std::string();
    const std::string leave =
        next.empty() ? std::string() : " onload=\"location.href='" + next + "'\"";
    return "<!DOCTYPE html><html><head><title>Chain " + std::to_string(n) + "</title></head><body" +
           leave + "><p>" + std::string(static_cast<size_t>(n), 'x') + "</p></body></html>";
}

std::string TestServer::RequestlessDataUrl() {
    // The angle brackets are percent-encoded, so the URL can be put into a src attribute as it is.
    return "data:text/html,%3Ctitle%3EData%3C/title%3E%3Cp%3Edata%3C/p%3E";
}

TestServer::~TestServer() {
    // stop() makes listen_after_bind return, which lets the join end. The join has to come before
    // impl_ is destroyed, since destroying a joinable std::thread ends the process and handlers
    // still use the state.
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

// Returns 0 when no socket could be made or bound, which callers can tell from a real port.
int TestServer::RefusingPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    // Zeroed, so sin_port is 0 and the kernel picks a free port; getsockname then reads back which
    // one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    // Bound but never listening, then closed: the kernel refuses connections to it.
    close(fd);
    return port;
}

std::string TestServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// The same server under another host name, which a browser treats as a different origin. It works
// because localhost resolves to the loopback address the server is bound to.
std::string TestServer::OtherOriginUrl(const std::string& path) const {
    return "http://localhost:" + std::to_string(port_) + path;
}

// Returns a copy made under the lock, so the caller can walk it while further requests are
// recorded. A test that waits for a request has to call this again each time.
std::vector<ReceivedRequest> TestServer::Requests() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->requests;
}

std::vector<ReceivedRequest> TestServer::RequestsFor(const std::string& path) const {
    std::vector<ReceivedRequest> out;
    for (auto& r : Requests()) {
        // The query is not part of the path, so "/echo" finds "/echo?link" and "/echo?popup"
        // alike, and GET and POST together.
        if (r.path == path) out.push_back(r);
    }
    return out;
}

// A request still being handled is recorded when its handler is done, so one waiting in /slow
// shows up after the list was cleared.
void TestServer::ClearRequests() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->requests.clear();
}

void TestServer::SetSlowDelay(std::chrono::milliseconds delay) {
    impl_->slowMs = static_cast<int>(delay.count());
}

struct TlsTestServer::Impl {
    // Stays null until the key and certificate exist, which the destructor has to allow for.
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
};

TlsTestServer::TlsTestServer() : impl_(std::make_unique<Impl>()) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (!key || !cert) return;
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    impl_->server = std::make_unique<httplib::SSLServer>(cert, key);
    // The server's context holds its own references.
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!impl_->server->is_valid()) return;
    impl_->server->Get("/secure.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("Secure", "<p>secure</p>"), kHtml);
    });
    ServeLikeAPlainServer(*impl_->server);
    port_ = impl_->server->bind_to_any_port("127.0.0.1");
    Impl* impl = impl_.get();
    impl_->thread = std::thread([impl] { impl->server->listen_after_bind(); });
}

TlsTestServer::~TlsTestServer() {
    // After an early return in the constructor there is no server and the thread was not started,
    // so both steps are conditional.
    if (impl_->server) impl_->server->stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::string TlsTestServer::Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

// The callback moves into the handler and lives as long as the server keeps it. It runs on a
// server thread, so what it touches must be synchronized with the test and must outlive the
// server.
void ServeCountedUploads(httplib::Server& server, const std::string& path,
                         std::function<void(std::size_t)> received) {
    server.Post(path,
                [received = std::move(received)](const httplib::Request&, httplib::Response& res,
                                                 const httplib::ContentReader& reader) {
                    std::size_t size = 0;
                    // Called once per piece of the body, and the pieces are dropped after
                    // counting: 4096, 4096 and 1808 bytes add up to 10000. Returning true asks for
                    // the next piece; false would break off the read.
                    reader([&](const char*, std::size_t n) {
                        size += n;
                        return true;
                    });
                    // Reported before the answer is filled in, so the count is known by the time
                    // the browser shows the "done" page.
                    received(size);
                    res.set_content("<html><head><title>done</title></head><body>ok</body></html>",
                                    "text/html; charset=utf-8");
                });
}
