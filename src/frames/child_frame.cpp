/*
 * Gives each MDI child window the document icon at construction.
 */
#include "frames/child_frame.h"

#include "res/icons.h"

CChildFrame::CChildFrame() { setWindowIcon(DocumentIcon()); }
