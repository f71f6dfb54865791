#pragma once
// Helpers that the shader configuration readers and writers share.

#include <cstddef>

class IConsole;
class LoadStream;
class SaveStream;
struct SParamDesc;

// The application's console, or null without an application.
IConsole* ShaderConsole();

// True when the GetKey that just answered -1 met the end of the input rather than a word
// that is not in the table (a last word right at the end counts as the end too).
bool ReachedEnd(LoadStream* s);

// "unexpected end of file in <block>: \"<file>\"\n" as a LOAD_ERROR.
void ReportTruncated(LoadStream* s, const char* block);

// For the key a GetKey answered: true (after ReportTruncated) when it is -1 at the end of the
// input.
bool EndedIn(LoadStream* s, int key, const char* block);

// The description's data when it holds exactly size x components values, else null (a
// block whose size or type changed after its DATA).
const void* MatchingParamData(const SParamDesc& desc);

// The keywords of a parameter description, as every reader and writer of one installs them.
void InstallParamKeywords(LoadStream* s);
void InstallParamKeywords(SaveStream* s);
