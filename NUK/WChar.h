#pragma once
// The wide character of the base library: one 16-bit UTF-16 unit on every platform
// (the platform's own wchar_t is 32 bits here and never used for text).

namespace nuk {

using WChar = char16_t;

}  // namespace nuk
