#pragma once
// The maths routines chosen by processor, and the processor tests behind the choice.

struct CVec3;

// True when the processor reports SSE.
bool HasSSE();

// True when the processor reports 3DNow!.
bool Has3DNow();

// Picks the vector-normalise routine (g_normalizeVec3). The portable routine serves every
// processor: this build carries no 3DNow! or SSE variant, so neither flag changes the choice.
// Called once at start-up, before any worker thread uses the maths.
void ChooseMathRoutines(bool allow3DNow, bool allowSSE);

// The portable vector-normalise routine: the length in double precision; a zero vector is
// left unchanged and answers 0, any other is scaled by 1/length and answers the length.
float NormalizeVec3Portable(CVec3* v);
