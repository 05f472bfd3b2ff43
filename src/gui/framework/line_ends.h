#pragma once
// Line ends of the program's text. Files are written with CR LF, as text mode gives on the
// original platform; an entry that carries line ends of its own (CR LF or LF) must not become
// CR CR LF. Widgets want LF alone.

#include <string>
#include <string_view>

// Every CR LF, lone LF and lone CR becomes CR LF.
std::string ToCrLf(std::string_view text);
// Every CR LF and lone CR becomes LF.
std::string ToLf(std::string_view text);

// Appends line and CR LF to a batch of lines waiting for the views. Room for both is made first,
// so that a megabyte line is copied once (not a second time when the CR LF no longer fits).
void AppendLineCrLf(std::string& batch, std::string_view line);
// Empties a batch after it was shown; one that held a long value gives its memory back.
void ClearBatch(std::string& batch);
