/*
 * Sets the icon once, at construction; other behaviour comes from MdiChild.
 */
#include "gui/windows/child_window.h"

#include "gui/res/icons.h"

ChildWindow::ChildWindow() { setWindowIcon(DocumentIcon()); }
