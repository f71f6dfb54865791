/*
 * Keeps a narrow key and a UTF-16 display text together, fills the text from a localization pack
 * or from the key itself, edits it by position and moves it to and from the clipboard. The key
 * lives in the nuk::CStr base and the text in m_text, so changing one leaves the other as it was
 * until SetTextFromKey or Localize is called. WidenText is the shared step from bytes to units,
 * used when no looked-up or pasted wide text is to be had. The clipboard functions pair each
 * successful open with a close and go through a CMLString where they need both forms.
 */
#include "libkestle/core/text/MLString.h"

#include <cstring>
#include <vector>

#include "NUK/Assert.h"
#include "libkestle/core/localization/LocalizationPack.h"
#include "platform/Clipboard.h"

void WidenText(const char* narrow, nuk::CWStr& out) {
    if (narrow == nullptr) narrow = "";
    const unsigned length = static_cast<unsigned>(std::strlen(narrow));
    // When no room can be had, the function returns before anything is written through the buffer.
    if (!out.Alloc(length)) return;
    nuk::WChar* units = out.GetBuffer();
    // The cast to unsigned char prevents sign extension: byte 0xE9 becomes unit 0x00E9, not
    // 0xFFE9.
    for (unsigned i = 0; i < length; ++i) units[i] = nuk::WChar(static_cast<unsigned char>(narrow[i]));
    units[length] = 0;
}

namespace {

// The characters of a narrow clipboard block up to its terminator or its end.
void TakeNarrowBlock(int format, nuk::CStr& out) {
    const unsigned char* data = nullptr;
    size_t size = 0;
    // On failure out is left untouched, so the caller's key stays empty.
    if (!platform::GetClipboardData(format, &data, &size)) return;
    size_t length = 0;
    while (length < size && data[length] != 0) ++length;
    out.Assign(reinterpret_cast<const char*>(data), static_cast<unsigned>(length));
}

// The units of a UTF-16 clipboard block up to its terminator or its last whole unit.
bool TakeWideBlock(nuk::CWStr& out) {
    const unsigned char* data = nullptr;
    size_t size = 0;
    if (!platform::GetClipboardData(platform::kClipboardUnicodeText, &data, &size)) return false;
    std::vector<nuk::WChar> units;
    // Stopping at at + 1 < size drops an odd last byte: a block of 5 bytes gives the units at 0
    // and 2.
    for (size_t at = 0; at + 1 < size; at += 2) {
        nuk::WChar unit;
        // Copying the bytes avoids reading a unit through a pointer that may not be aligned for
        // it.
        std::memcpy(&unit, data + at, sizeof unit);
        if (unit == 0) break;
        units.push_back(unit);
    }
    out.Assign(units.data(), static_cast<unsigned>(units.size()));
    // An empty block counts as taken too, so GetClipboardText then keeps an empty display text and
    // does not fall back to the key.
    return true;
}

}  // namespace

CMLString::CMLString() = default;

CMLString::CMLString(const char* key) : nuk::CStr(key) {}

CMLString::CMLString(const CMLString& other) : nuk::CStr(other), m_text(other.m_text), m_third(other.m_third) {}

CMLString& CMLString::operator=(const CMLString& other) {
    nuk::CStr::operator=(other);
    m_text = other.m_text;
    m_third = other.m_third;
    return *this;
}

CMLString::~CMLString() = default;

bool CMLString::operator==(const CMLString& other) const {
    // The qualified call compares the keys, which sit in the base class.
    if (!IsEqual(other.nuk::CStr::GetText())) return false;
    const unsigned length = m_text.Length();
    // The lengths are compared first, so memcmp stays inside both texts.
    return length == other.m_text.Length() &&
           std::memcmp(m_text.GetText(), other.m_text.GetText(), length * sizeof(nuk::WChar)) == 0;
}

CMLString& CMLString::SetKey(const char* key) {
    nuk::CStr::operator=(key);
    return *this;
}

nuk::CWStr& CMLString::SetText(const nuk::CWStr& text) {
    m_text = text;
    return m_text;
}

void CMLString::SetTextFromKey() { WidenText(nuk::CStr::GetText(), m_text); }

nuk::CStr& CMLString::GetNarrowText(nuk::CStr& out) const {
    out = "";
    const nuk::WChar* units = m_text.GetText();
    // The high byte is dropped: unit 0x0141 becomes byte 0x41. The loop ends at the first zero
    // unit.
    for (unsigned i = 0; units[i] != 0; ++i) out.AppendChar(static_cast<char>(units[i] & 0xFF));
    return out;
}

bool CMLString::Localize(const nuk::CStr& section, CLocalizationPack* pack, bool reportMissing) {
    if (std::strstr(nuk::CStr::GetText(), "DEBUG") != nullptr) {
        SetTextFromKey();
        return true;
    }
    // The desktop may have no pack: the key is then what is shown.
    if (pack == nullptr) {
        SetTextFromKey();
        return false;
    }
    return pack->Lookup(section, *this, m_text, reportMissing);
}

nuk::CWStr& CMLString::AppendChar(nuk::WChar c) {
    m_text.Append(c);
    return m_text;
}

nuk::CWStr& CMLString::InsertChar(nuk::WChar c, int pos) {
    const int length = static_cast<int>(m_text.Length());
    // A position equal to the length is out of range as well: inserting X at 3 into "abc" is
    // reported, moved to 2 and gives "abXc".
    if (pos < 0 || pos > length - 1) {
        NUK_ASSERT_RLS("Attempt to insert char to localized string out of range.\n");
        pos = pos < 0 || length == 0 ? 0 : length - 1;
    }
    // The result is built in a separate string because both halves are still read from m_text.
    nuk::CWStr built;
    built.Append(m_text.GetText(), static_cast<unsigned>(pos));
    built.Append(c);
    built.Append(m_text.GetText() + pos);
    m_text = built;
    return m_text;
}

nuk::CWStr& CMLString::EraseChar(int pos) {
    const int length = static_cast<int>(m_text.Length());
    if (pos < 0 || pos > length - 1) {
        NUK_ASSERT_RLS("Attempt to erase char from localized string out of range.\n");
        if (length == 0) return m_text;
        pos = pos < 0 ? 0 : length - 1;
    }
    m_text.Erase(static_cast<unsigned>(pos), 1);
    return m_text;
}

nuk::CWStr& CMLString::EraseSubstring(int pos, int count) {
    const int length = static_cast<int>(m_text.Length());
    // The sum is made in long long so that a large count cannot overflow. A negative count is a
    // valid request and is not reported.
    if (pos < 0 || (count >= 0 && static_cast<long long>(pos) + count > length))
        NUK_ASSERT_RLS("Attempt to erase substring from localized string out of range.\n");
    if (pos < 0) pos = 0;
    if (pos >= length) return m_text;
    // With length 5, pos 3 and count 10, the count becomes 2. The clamps above guarantee that
    // length - pos is at least 1 here.
    if (count < 0 || count > length - pos) count = length - pos;
    m_text.Erase(static_cast<unsigned>(pos), static_cast<unsigned>(count));
    return m_text;
}

bool CopyTextToClipboard(const nuk::CWStr& text) {
    if (!platform::OpenClipboard()) return false;
    const unsigned length = text.Length();
    // The UTF-16 text with its terminator, then the same text narrowed.
    platform::EmptyClipboard();
    // The size is in bytes and includes the terminator: two units of text make 6 bytes.
    platform::SetClipboardData(platform::kClipboardUnicodeText, text.GetText(), (length + 1) * sizeof(nuk::WChar));
    // The extra zero element remains as the terminator of the narrow text.
    std::vector<char> narrow(length + 1, 0);
    for (unsigned i = 0; i < length; ++i) narrow[i] = static_cast<char>(text.GetText()[i] & 0xFF);
    platform::SetClipboardData(platform::kClipboardOemText, narrow.data(), narrow.size());
    platform::CloseClipboard();
    return true;
}

bool CopyNarrowTextToClipboard(const nuk::CStr& text) {
    CMLString temporary(text.GetText());
    temporary.SetTextFromKey();
    return CopyTextToClipboard(temporary.GetWText());
}

CMLString GetClipboardText() {
    CMLString result;
    if (!platform::OpenClipboard()) return result;
    nuk::CStr key;
    if (platform::IsClipboardFormatAvailable(platform::kClipboardOemText))
        TakeNarrowBlock(platform::kClipboardOemText, key);
    else if (platform::IsClipboardFormatAvailable(platform::kClipboardText))
        TakeNarrowBlock(platform::kClipboardText, key);
    // The key must be set before the fallback below, since SetTextFromKey widens it.
    result.SetKey(key.GetText());
    if (!platform::IsClipboardFormatAvailable(platform::kClipboardUnicodeText) || !TakeWideBlock(result.GetWText()))
        result.SetTextFromKey();
    platform::CloseClipboard();
    return result;
}
