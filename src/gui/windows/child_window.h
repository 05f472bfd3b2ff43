#pragma once
// ChildWindow: the MDI child window of both kinds of document (trace and timing results), with
// the document icon and no changes of its own. Owned by the main frame's MDI area.

#include "gui/framework/mdi_frame.h"

class ChildWindow : public MdiChild {
    Q_OBJECT
public:
    ChildWindow();
};
