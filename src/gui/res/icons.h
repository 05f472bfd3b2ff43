#pragma once
// The program's images, drawn in code: the program icon (128), the document icon (129) and one
// 19 x 19 tool-bar image per button of tool bar 128.

#include <QIcon>
#include <QPixmap>

QIcon ProgramIcon();
// The program icon drawn at one size (the desktop's icon files are made from it).
QPixmap ProgramIconPixmap(int size);
QIcon DocumentIcon();
// The tool-bar image of a command of tool bar 128; a null icon for other commands.
QIcon ToolBarIcon(int commandId);
inline constexpr int kToolBarImageSize = 19;
