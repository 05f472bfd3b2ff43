#pragma once
// Resource, command and timer numbers of the program (the framework's standard commands are in
// gui/framework/command_ids.h).

#include "gui/framework/command_ids.h"

// Main frame: menu, accelerators, icon, caption string, tool bar.
inline constexpr int kIdrMainFrame = 128;
// Both document templates: menu, icon, document string.
inline constexpr int kIdrDocumentType = 129;
// The menu that no window shows; its two numbers serve as command and timer numbers.
inline constexpr int kIdrHiddenMenu = 136;
// The About box.
inline constexpr int kIddAboutBox = 100;

// String table: the program's title.
inline constexpr int kIdsProgramTitle = 57344;

// Commands of the "ﾄﾚｰｽ(&T)" and "表示(&V)" menus.
inline constexpr int kIdTraceContents = 32772;
inline constexpr int kIdTimingResults = 32774;
inline constexpr int kIdBreakPoints = 32775;
inline constexpr int kIdSettings = 32777;
// Menu 136: the trace view's repeated-navigation command, the number of the break dialog's timer.
inline constexpr int kIdRepeatNavigation = 32776;
inline constexpr int kIdDelayedActivate = 32778;

// Finding in the text of a window: the find bar, then its next and previous match.
// The trace window's "HAR形式で保存(&H)..." (32790-32799 are the archive's).
inline constexpr int kIdFileSaveHar = 32790;
inline constexpr int kIdEditFind = 32800;
inline constexpr int kIdEditFindNext = 32801;
inline constexpr int kIdEditFindPrevious = 32802;
// The picture of the waterfall of the timing results, saved as PNG.
inline constexpr int kIdFileSaveImage = 32803;
// The request list of a trace window: shown and hidden, its request copied as a cURL command,
// and sent again.
inline constexpr int kIdRequestList = 32810;
inline constexpr int kIdEditCopyAsCurl = 32811;
inline constexpr int kIdRequestResend = 32812;
// The rules of every request ("ﾙｰﾙの設定(&R)..." in the "ﾄﾚｰｽ(&T)" menu).
inline constexpr int kIdRules = 32815;
// The trace window's "通信速度の制限(&N)...": the network of its browser.
inline constexpr int kIdNetworkThrottle = 32825;
