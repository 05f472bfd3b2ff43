#pragma once
// The program's images, drawn in code: the program icon (128), the document icon (129) and one
// 19 x 19 tool-bar image per button of tool bar 128.

#include <QIcon>

QIcon ProgramIcon();
QIcon DocumentIcon();
// The tool-bar image of a command of tool bar 128; a null icon for other commands.
QIcon ToolBarIcon(int commandId);
inline constexpr int kToolBarImageSize = 19;
