#pragma once
// Where the protocol events of one browser's sessions go: each to the piece that owns its
// concern, parsed once into its struct (protocol_values.h). The browser routes its events
// through here, and so does a test that drives the pieces without a browser. UI thread only.

#include <QJsonObject>
#include <QString>

#include "chromium/browser_parts.h"
#include "chromium/event_line.h"
#include "chromium/frame_tree.h"
#include "chromium/page_listener.h"
#include "chromium/request_gate.h"

// The pieces of one browser that its protocol events reach. Not owned.
struct BrowserPieces {
    EventLine& line;
    FrameTree& frames;
    RequestGate& requests;
    PageListener& listener;
    BrowserScope& scope;
};

// Hands one event of the browser's sessions to its piece; an event that no piece reads is left.
void RouteProtocolEvent(const BrowserPieces& pieces, const QString& method,
                        const QJsonObject& params, const QString& session);
