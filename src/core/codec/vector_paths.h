#pragma once
// Which vector code the escape decoder uses. By default the widest that the processor has
// (AVX-512 with VBMI2, else SSE2, else plain loops); tests pin each one to compare them with the
// byte-by-byte rules. Internal to codec/ and its tests.

enum class VectorPaths { Widest, Sse2, None };

// Pins the paths for every later call, process-wide (calls already running keep theirs).
void SetVectorPaths(VectorPaths paths);
// Whether the processor runs the AVX-512 path.
bool HasAvx512Path();
