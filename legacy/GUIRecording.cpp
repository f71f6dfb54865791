/*
 * Turns recorded GUI frames into a keyword token stream, and loads or saves the input-state block
 * that the stream contains. SaveGUIRecord drives the writing: opening keyword, seed, starting
 * input state, then the ticks with their messages and sounds. The stream's current keyword table
 * is the state these functions share: a nested level installs its own, so code that comes back
 * from one has to install its table again before it writes another key. Copying a message also
 * copies the input state it owns.
 */
#include "legacy/GUIRecording.h"

#include "NUK/Assert.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"

namespace gui_record {
namespace {

// Words and ids pair up by position, and the counts 4, 3 and 1 passed to SetKeywords are the
// lengths of these arrays. Adding a keyword means changing words, ids and count together.
const char* const kRecordWords[] = {"GUI_SLIDESHOW_RECORD", "RANDSEED", "TICK", "END_OF_GUI_SLIDESHOW_RECORD"};
const int kRecordIds[] = {kw_record, kw_randSeed, kw_tick, kw_endOfRecord};
const char* const kTickWords[] = {"MSG", "SOUND", "END_OF_TICK"};
const int kTickIds[] = {kw_msg, kw_sound, kw_endOfTick};
const char* const kInputWords[] = {"VIRTUAL_INPUT_DEVICE"};
const int kInputIds[] = {kw_virtualInputDevice};

}  // namespace

void InstallRecordKeywords(LoadStream* stream) { stream->SetKeywords(kRecordWords, kRecordIds, nullptr, 4); }
void InstallTickKeywords(LoadStream* stream) { stream->SetKeywords(kTickWords, kTickIds, nullptr, 3); }
void InstallRecordKeywords(SaveStream* stream) { stream->SetKeywords(kRecordWords, kRecordIds, nullptr, 4); }
void InstallTickKeywords(SaveStream* stream) { stream->SetKeywords(kTickWords, kTickIds, nullptr, 3); }

}  // namespace gui_record

// ---- Input state ----------------------------------------------------------------------------

int SVirtualInputDevice::LoadFromStream(LoadStream* stream) {
    stream->SetKeywords(gui_record::kInputWords, gui_record::kInputIds, nullptr, 1);
    if (stream->GetKey() != gui_record::kw_virtualInputDevice) {
        NUK_ASSERT_RLS("Incorrect opening key in VIRTUAL_INPUT_DEVICE save\n");
        return -1;
    }
    mouseX = stream->GetInt();
    mouseY = stream->GetInt();
    int values[kKeyCount] = {};
    stream->GetInts(values, kKeyCount);
    // The stream delivers ints while the table holds bytes, so the values pass through an array.
    // Any non-zero value becomes 1: a 5 in the file loads as 1.
    for (int key = 0; key < kKeyCount; ++key) keys[key] = values[key] != 0 ? 1 : 0;
    return 0;
}

void SVirtualInputDevice::SaveToStream(SaveStream* stream) const {
    stream->SetKeywords(gui_record::kInputWords, gui_record::kInputIds, nullptr, 1);
    stream->WriteKeyInt2Line(gui_record::kw_virtualInputDevice, mouseX, mouseY);
    int values[kKeyCount];
    for (int key = 0; key < kKeyCount; ++key) values[key] = keys[key];
    stream->WriteInts(values, kKeyCount);
    stream->EndLine();
}

// ---- Messages and ticks ---------------------------------------------------------------------

CGUIRecordedMessage::CGUIRecordedMessage(const CGUIRecordedMessage& other)
    : m_kind(other.m_kind), m_a(other.m_a), m_b(other.m_b), m_c(other.m_c), m_replayed(other.m_replayed) {
    // A unique_ptr can't be copied, so a second device is allocated; without one m_input stays
    // null.
    if (other.m_input) m_input = std::make_unique<SVirtualInputDevice>(*other.m_input);
}

CGUIRecordedMessage& CGUIRecordedMessage::operator=(const CGUIRecordedMessage& other) {
    if (this == &other) return *this;
    m_kind = other.m_kind;
    m_a = other.m_a;
    m_b = other.m_b;
    m_c = other.m_c;
    m_replayed = other.m_replayed;
    // A source without a state also clears the one this message held, so no old state survives the
    // assignment.
    m_input = other.m_input ? std::make_unique<SVirtualInputDevice>(*other.m_input) : nullptr;
    return *this;
}

void CGUIRecordedMessage::SetInputState(const SVirtualInputDevice& input) {
    m_input = std::make_unique<SVirtualInputDevice>(input);
}

void SGUIRecordedTick::Clear() {
    messages.Clear();
    soundNames.Clear();
}

// ---- Writing --------------------------------------------------------------------------------

namespace {

void SaveRecordedMessage(SaveStream* stream, const CGUIRecordedMessage& message) {
    // A preceding input update leaves the input-state table installed, so the tick table goes in
    // before every MSG.
    gui_record::InstallTickKeywords(stream);
    stream->WriteKey(gui_record::kw_msg);
    const int values[4] = {message.GetKind(), message.GetA(), message.GetB(), message.GetC()};
    stream->WriteInts(values, 4);
    stream->EndLine();
    if (message.GetKind() != CGUIRecordedMessage::kUpdateInputKind) return;
    // The reader expects a state after every input update.
    const SVirtualInputDevice none;
    (message.GetInputState() != nullptr ? *message.GetInputState() : none).SaveToStream(stream);
}

}  // namespace

void SaveGUIRecord(SaveStream* stream, unsigned seed, const SVirtualInputDevice& input,
                   const nuk::CVector<SGUIRecordedTick>& ticks) {
    stream->Begin("GUI_SLIDESHOW_RECORD");
    gui_record::InstallRecordKeywords(stream);
    stream->WriteKeyLine(gui_record::kw_record);
    stream->WriteKeyIntLine(gui_record::kw_randSeed, static_cast<int>(seed));
    input.SaveToStream(stream);
    for (const SGUIRecordedTick& tick : ticks) {
        // The starting input state or the previous tick left another table installed, and TICK
        // belongs to the record table.
        gui_record::InstallRecordKeywords(stream);
        stream->WriteKey(gui_record::kw_tick);
        const int head[3] = {tick.frameTime, tick.mouseX, tick.mouseY};
        stream->WriteInts(head, 3);
        stream->EndLine();
        for (const CGUIRecordedMessage& message : tick.messages) SaveRecordedMessage(stream, message);
        // Needed whatever came before: a kind-4 message ends with the input-state table, and a
        // tick without messages still has the record table from its TICK line.
        gui_record::InstallTickKeywords(stream);
        for (const nuk::CStr& sound : tick.soundNames) stream->WriteKeyIntStringLine(gui_record::kw_sound, 0, sound);
        stream->WriteKeyLine(gui_record::kw_endOfTick);
    }
    gui_record::InstallRecordKeywords(stream);
    stream->WriteKeyLine(gui_record::kw_endOfRecord);
}
