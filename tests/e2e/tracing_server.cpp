/*
 * Runs an HTTP server on a loopback port in a thread of its own and keeps a record of the requests
 * it answers. The constructor registers the routes, then binds, then starts the thread, so the
 * port is settled before a test builds its first URL. Several pages carry a script that starts the
 * next request by itself, which lets a test drive a chain such as cookie, form and submit by
 * opening the first page. Server threads append to the record while the test's thread copies
 * matches out of it, both under one mutex.
 */
#include "e2e/tracing_server.h"

#include <httplib.h>

#include <mutex>
#include <thread>

#include "e2e/local_server.h"

namespace {

// `head` comes before the title, so a charset declaration there is read before any text. Nothing
// is escaped: callers pass finished HTML, such as "a b&amp;c" for the value "a b&c".
std::string Page(const std::string& title, const std::string& body,
                 const std::string& head = std::string()) {
    return "<!DOCTYPE html><html><head>" + head + "<title>" + title + "</title></head><body>" +
           body + "</body></html>";
}

// Runs the script a moment after the page has loaded, so that the page's DocumentComplete comes
// before the navigation that the script starts.
std::string AfterLoad(const std::string& script) {
    return "<script>window.addEventListener('load', () => setTimeout(() => {" + script +
           "}, 200));</script>";
}

// Keeps a missing header apart from an empty one; get_header_value alone gives an empty string for
// both.
std::optional<std::string> Header(const httplib::Request& req, const char* name) {
    if (!req.has_header(name)) return std::nullopt;
    return req.get_header_value(name);
}

}  // namespace

// `requests` is guarded by `mutex`. `port` needs no lock, being written once before the thread
// that serves the pages starts.
struct TracingServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::vector<TracingRequest> requests;
};

TracingServer::TracingServer() : impl_(std::make_unique<Impl>()) {
    Impl* impl = impl_.get();
    httplib::Server& s = impl->server;
    // httplib calls the logger once the response has been written, so the browser may have a page
    // shortly before its request is recorded; tests have to wait for the entry. Paths without a
    // route are recorded too.
    s.set_logger([impl](const httplib::Request& req, const httplib::Response&) {
        // `path` lacks the query and `target` keeps it: "/found?word=edited&n=1" is recorded with
        // the path "/found".
        TracingRequest r{
            req.method, req.path, req.body, Header(req, "Cookie"), Header(req, "Content-Type"),
            req.target};
        std::lock_guard<std::mutex> lock(impl->mutex);
        impl->requests.push_back(std::move(r));
    });

    // A session cookie for the whole site, then on to the form.
    s.Get("/cookie.html", [](const httplib::Request&, httplib::Response& res) {
        // Without Expires or Max-Age the browser holds this as a session cookie.
        res.set_header("Set-Cookie", "session=abc; Path=/");
        res.set_content(Page("Cookie", "<p>cookie</p>" + AfterLoad("location.href='/form.html'")),
                        "text/html; charset=utf-8");
    });
    // "日本語" in EUC-JP is C6 FC CB DC B8 EC. The form posts itself once it has loaded.
    s.Get("/form.html", [](const httplib::Request&, httplib::Response& res) {
        const std::string word = "\xC6\xFC\xCB\xDC\xB8\xEC";
        // The browser encodes the fields in the page's charset, so the body arrives as
        // word=%C6%FC%CB%DC%B8%EC&n=a+b%26c.
        res.set_content(Page("EUC form",
                             "<form method=\"post\" action=\"/submit\">"
                             "<input name=\"word\" value=\"" +
                                 word + "\"><input name=\"n\" value=\"a b&amp;c\"></form>" +
                                 AfterLoad("document.forms[0].submit()"),
                             "<meta charset=\"EUC-JP\">"),
                        "text/html; charset=EUC-JP");
    });
    s.Post("/submit", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("Submitted", "<p>ok</p>", "<meta charset=\"EUC-JP\">"),
                        "text/html; charset=EUC-JP");
    });
    // A GET form of two fields that sends itself once it has loaded.
    s.Get("/query.html", [](const httplib::Request&, httplib::Response& res) {
        // Unedited, the form requests /found?word=original&n=1.
        res.set_content(Page("Query",
                             "<form method=\"get\" action=\"/found\">"
                             "<input name=\"word\" value=\"original\">"
                             "<input name=\"n\" value=\"1\"></form>" +
                                 AfterLoad("document.forms[0].submit()")),
                        "text/html; charset=utf-8");
    });
    s.Get("/found", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("Found", "<p>found</p>"), "text/html; charset=utf-8");
    });
    s.Get("/frameset.html", [impl](const httplib::Request&, httplib::Response& res) {
        // The port is read when the page is requested, because it is not yet known when this route
        // is registered. The right frame uses the other host name, so it belongs to another site
        // than the frameset.
        res.set_content(
            "<!DOCTYPE html><html><head><title>Frameset</title></head>"
            "<frameset cols=\"50%,50%\"><frame name=\"left\" src=\"/left.html\">"
            "<frame name=\"right\" src=\"http://localhost:" +
                std::to_string(impl->port) + "/right.html\"></frameset></html>",
            "text/html; charset=utf-8");
    });
    for (const char* side : {"left", "right"}) {
        // `side` is captured by value: the handler runs long after the loop variable is gone,
        // while the string literal it points to remains.
        s.Get(std::string("/") + side + ".html",
              [side](const httplib::Request&, httplib::Response& res) {
                  res.set_content(Page(side, std::string("<p>") + side + "</p>"),
                                  "text/html; charset=utf-8");
              });
    }
    s.Get("/popup.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            Page("Opener", "<p>opener</p>" + AfterLoad("window.open('/popped.html', 'w1')")),
            "text/html; charset=utf-8");
    });
    s.Get("/popped.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("Popped", "<p>popped</p>"), "text/html; charset=utf-8");
    });

    // A hostile page: a cookie and URL arguments whose decoded text holds a line break and a
    // heading of the trace, an argument named like one, and UTF-8 that is ill-formed (a lead
    // byte without its continuation, an overlong CR LF).
    s.Get("/forge.html", [](const httplib::Request&, httplib::Response& res) {
        // The doubled backslashes leave \r\n as an escape for the page's script. A real line break
        // inside the quotes would be a syntax error there.
        const std::string forged = "'\\r\\n[全体更新開始] : URL=http://forged.example/'";
        // The cookie is set before the navigation, so the request for /forged carries it. The
        // bytes of `b` are written as escapes by hand, since encodeURIComponent yields only
        // well-formed UTF-8.
        res.set_content(Page("Forge",
                             "<p>forge</p>" +
                                 AfterLoad("document.cookie = 'f=' + encodeURIComponent(" + forged +
                                           ") + '; path=/';"
                                           "location.href = '/forged?a=' + encodeURIComponent(" +
                                           forged +
                                           ") + '&' + encodeURIComponent('[全体更新開始] : URL') + "
                                           "'=http://forged.example/&b=%C3abc%C0%8D%C0%8A';"),
                             "<meta charset=\"utf-8\">"),
                        "text/html; charset=utf-8");
    });
    s.Get("/forged", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Page("Forged", "<p>forged</p>"), "text/html; charset=utf-8");
    });

    // A link, a submit button and an element with an onclick handler, at fixed places, each
    // making a request of its own when clicked.
    s.Get("/clicks.html", [](const httplib::Request&, httplib::Response& res) {
        // Boxes 50 px high at tops 0, 60 and 120 leave gaps of 10 px, so a click at (100, 85) hits
        // the submit button alone.
        const std::string box = "position:absolute;left:0;width:200px;height:50px;";
        res.set_content(
            Page("Clicks", "<a id=\"link\" href=\"/clicked.html\" style=\"" + box +
                               "top:0;display:block\">link</a>"
                               "<form name=\"f\" action=\"/submitted\" method=\"get\">"
                               "<input type=\"hidden\" name=\"q\" value=\"1\">"
                               "<input id=\"go\" name=\"go\" type=\"submit\" style=\"" +
                               box +
                               "top:60px\"></form>"
                               "<div id=\"handler\" onclick=\"document.title='clicked'; "
                               "fetch('/effect')\" style=\"" +
                               box + "top:120px\">handler</div>"),
            "text/html; charset=utf-8");
    });
    for (const char* path : {"/clicked.html", "/submitted", "/effect"}) {
        s.Get(path, [](const httplib::Request&, httplib::Response& res) {
            res.set_content(Page("Clicked", "<p>clicked</p>"), "text/html; charset=utf-8");
        });
    }

    ServeLikeAPlainServer(s);
    // The system picks a free port, so servers of tests running side by side do not collide.
    impl->port = s.bind_to_any_port("127.0.0.1");
    impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
}

// The thread and the handlers use the raw `impl` pointer, so the server is stopped and the thread
// joined before the members are freed. Destroying a thread that is still joinable would end the
// program.
TracingServer::~TracingServer() {
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::string TracingServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}

// The same server under another host name, which makes it another origin to the browser.
std::string TracingServer::OtherOriginUrl(const std::string& path) const {
    return "http://localhost:" + std::to_string(impl_->port) + path;
}

// Compares the whole path without its query, and returns copies in the order of recording, which
// stay valid while further requests arrive.
std::vector<TracingRequest> TracingServer::RequestsFor(const std::string& path) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::vector<TracingRequest> found;
    for (const TracingRequest& r : impl_->requests)
        if (r.path == path) found.push_back(r);
    return found;
}
