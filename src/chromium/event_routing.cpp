#include "chromium/event_routing.h"

#include "chromium/protocol_values.h"

void RouteProtocolEvent(const BrowserPieces& pieces, const QString& method,
                        const QJsonObject& params, const QString& session) {
    FrameTree& frames = pieces.frames;
    RequestGate& requests = pieces.requests;
    PageListener& listener = pieces.listener;
    if (method == QLatin1String("Fetch.requestPaused")) {
        requests.OnRequestPaused(ParseRequestPaused(params), session);
    } else if (method == QLatin1String("Page.frameNavigated")) {
        frames.OnFrameNavigated(ParseFrameNavigated(params), session);
    } else if (method == QLatin1String("Page.frameStoppedLoading")) {
        frames.OnFrameStoppedLoading(params.value(S("frameId")).toString());
    } else if (method == QLatin1String("Page.frameAttached")) {
        const QString frameId = params.value(S("frameId")).toString();
        frames.Ensure(frameId, params.value(S("parentFrameId")).toString(), session);
        // Its first request comes in a moment, and its event needs the frame's name.
        frames.AskName(frameId, session);
    } else if (method == QLatin1String("Page.frameDetached")) {
        frames.OnFrameDetached(params.value(S("frameId")).toString(),
                               params.value(S("reason")).toString());
    } else if (method == QLatin1String("Network.requestWillBeSent")) {
        requests.OnRequestWillBeSent(ParseRequestWillBeSent(params), session);
    } else if (method == QLatin1String("Network.requestWillBeSentExtraInfo")) {
        requests.OnRequestExtraInfo(ParseRequestExtraInfo(params));
    } else if (method == QLatin1String("Network.responseReceived")) {
        requests.OnResponseReceived(ParseResponseReceived(params));
    } else if (method == QLatin1String("Network.loadingFinished") ||
               method == QLatin1String("Network.loadingFailed")) {
        requests.OnLoadingEnded(
            ParseLoadingEnded(params, method == QLatin1String("Network.loadingFailed")));
    } else if (method == QLatin1String("Network.dataReceived")) {
        requests.OnDataReceived(ParseDataReceived(params));
    } else if (method == QLatin1String("Page.downloadWillBegin")) {
        requests.OnDownloadWillBegin(params.value(S("frameId")).toString());
    } else if (method == QLatin1String("Page.domContentEventFired")) {
        // The window's document is parsed: its title is there. The other frames listen once
        // someone advises their document.
        const QString& top = pieces.scope.TopFrameId();
        if (frames.RootOf(session) == top) listener.Install(top);
    } else if (method == QLatin1String("Page.loadEventFired")) {
        // The load event of the session's own top document: complete, as its frames are (they
        // load before it). frameStoppedLoading, which comes some time later, finds it done.
        const QString root = frames.RootOf(session);
        if (!root.isEmpty()) frames.OnFrameStoppedLoading(root);
    } else if (method == QLatin1String("Runtime.bindingCalled")) {
        listener.OnBindingCalled(ParseBindingCalled(params), session);
    } else if (method == QLatin1String("Runtime.executionContextCreated")) {
        listener.OnContextCreated(ParseContextCreated(params), session);
    } else if (method == QLatin1String("Runtime.executionContextDestroyed")) {
        listener.OnContextDestroyed(params.value(S("executionContextId")).toInt(), session);
    } else if (method == QLatin1String("Runtime.executionContextsCleared")) {
        listener.OnContextsCleared(session);
    } else if (method == QLatin1String("Inspector.targetCrashed")) {
        pieces.line.Add(RendererGoneEvent{}, QString(), pieces.scope.ArrivalTime());
    } else if (method == QLatin1String("Debugger.paused")) {
        listener.OnPaused(session);
    }
}
