#pragma once
// Path helpers shared by the directory and the container file systems. Paths may use '/' or
// '\' between components; the file systems work with '/'. Every output is written into a
// caller's buffer of bounded size and always terminated; a null input path reads as "".

namespace nuk {

// Longest path (in characters) that the file systems' fixed buffers hold for rename and move
// targets and for directory children.
constexpr int kMaxVfsPath = 260;

// Splits path at its last '/' or '\' into directory and rest, and the rest at its last '.'
// into name and extension; neither separator belongs to any part. The directory is empty when
// there is no separator or it is the first character; the extension is empty without a dot.
// Each output may be null; a non-null one is cut to its size minus one and terminated.
void SplitPath(const char* path, char* directory, char* name, char* extension,
               int directorySize, int nameSize, int extensionSize);

// When base is not empty, not longer than path and begins path (compared without regard to
// ASCII case), writes the rest of path after base, skipping one separator that follows it
// unless base ends with one, and answers true (path equal to base gives ""). Otherwise writes
// the whole path and answers false. out holds size characters plus the terminator.
bool MakeRelativePath(const char* path, const char* base, char* out, int size);

// Copies path turning '/' and '\' into separator and dropping a separator that follows one
// already written. out holds size characters plus the terminator. Answers false when the
// text was cut to fit.
bool ConvertSeparators(const char* path, char* out, char separator, int size);

// ConvertSeparators with '/', then drops a final '/'. Answers false when the text was cut.
bool NormalizePath(const char* path, char* out, int size);

// NormalizePath of path with its last component (after the last '/', or the whole text)
// replaced by newLast. out holds size characters plus the terminator, and never more than
// kMaxVfsPath characters. Answers false (out holds the cut text) when the result did not fit.
bool ReplaceFileName(const char* path, const char* newLast, char* out, int size);

}  // namespace nuk
