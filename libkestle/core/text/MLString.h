#pragma once
// CMLString: the localized string of every GUI text. Its narrow key names the text in a
// localization pack; its UTF-16 display text is what the fonts draw and the edit controls
// change. Localizing looks the key up in a pack, except that a key holding "DEBUG" is shown
// as written. Beside the string live the clipboard transfers of GUI texts.
//
// Positions and counts of the editing operations are 16-bit units of the display text from
// 0. A range error is reported (release assertion) and then clamped, never thrown.
// Narrow to wide takes each byte as its unsigned value; wide to narrow keeps the low byte.

#include "NUK/Str.h"
#include "NUK/WStr.h"

class CLocalizationPack;

class CMLString : public nuk::CStr {
public:
    CMLString();
    // The key is a copy of key (null or "": empty); display text and third string empty.
    CMLString(const char* key);  // implicit, like nuk::CStr
    CMLString(const CMLString& other);
    CMLString& operator=(const CMLString& other);
    ~CMLString() override;

    // Equal when both the key and the display text are equal.
    bool operator==(const CMLString& other) const;

    // The key becomes a copy of key (null: empty). Answers the string.
    CMLString& SetKey(const char* key);
    // The display text becomes a copy of text. Answers the display text.
    nuk::CWStr& SetText(const nuk::CWStr& text);
    // The display text becomes the key widened unit by unit (no lookup).
    void SetTextFromKey();
    // out = the display text narrowed to its low bytes. Answers out.
    nuk::CStr& GetNarrowText(nuk::CStr& out) const;

    // A key holding "DEBUG" (case-sensitive) is shown as written: true, pack untouched.
    // Otherwise pack's lookup of the key in package section sets the display text and gives
    // the answer; with no pack the display text becomes the key widened and the answer is
    // false.
    bool Localize(const nuk::CStr& section, CLocalizationPack* pack, bool reportMissing);

    // Editing of the display text; each answers the display text.
    nuk::CWStr& AppendChar(nuk::WChar c);
    // Inserts c before position pos (0 .. length-1; appending is AppendChar's). Out of range:
    // reported, then clamped (an empty text takes c at 0).
    nuk::CWStr& InsertChar(nuk::WChar c, int pos);
    // Removes the unit at pos. Out of range: reported, then clamped; an empty text stays.
    nuk::CWStr& EraseChar(int pos);
    // Removes count units from pos (negative count: to the end). pos < 0 or pos + count past
    // the end is reported; then pos < 0 counts as 0, pos at or past the end erases nothing,
    // and a count past the end stops there.
    nuk::CWStr& EraseSubstring(int pos, int count);

    // The display text (GetText, of the base, is the key).
    const nuk::CWStr& GetWText() const { return m_text; }
    nuk::CWStr& GetWText() { return m_text; }
    const nuk::CStr& GetThird() const { return m_third; }

private:
    nuk::CWStr m_text;  // display text
    nuk::CStr m_third;  // carried by copies; nothing else reads or sets it
};

// out = narrow widened byte by byte, each byte taken as its unsigned value.
void WidenText(const char* narrow, nuk::CWStr& out);

// The display text on the clipboard as UTF-16 text and, narrowed, as OEM text. False (nothing
// changed) when the clipboard cannot be opened.
bool CopyTextToClipboard(const nuk::CWStr& text);
// text, widened byte by byte, through CopyTextToClipboard.
bool CopyNarrowTextToClipboard(const nuk::CStr& text);
// The clipboard's texts: the key from the OEM text, else from the plain text; the display
// text from the UTF-16 text, else the key widened. Empty when the clipboard cannot be opened.
// No block is read past its size, whether or not it holds a terminator.
CMLString GetClipboardText();
