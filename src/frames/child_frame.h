#pragma once
// CChildFrame: the MDI child window of both kinds of document (trace and timing results), with
// the document icon and no changes of its own. Owned by the main frame's MDI area.

#include "framework/mdi_frame.h"

class CChildFrame : public MdiChild {
    Q_OBJECT
public:
    CChildFrame();
};
