#pragma once
// The records of a GUI recording: the input state, one recorded GUI message and one recorded
// frame (a tick), and the keyword tables of the GUI slideshow record file that holds them.
//
// The file is a keyword token stream, text or binary, every table in names mode:
//   GUI_SLIDESHOW_RECORD RANDSEED <seed> <input state> { TICK <tick body> } END_OF_GUI_SLIDESHOW_RECORD
//   tick body:   <frame ms> <mouse x> <mouse y> { MSG <kind> <a> <b> <c> [<input state> when kind is 4]
//                                                | SOUND <int> "<name>" } END_OF_TICK
//   input state: VIRTUAL_INPUT_DEVICE <mouse x> <mouse y> <222 key states, non-zero = down>

#include <memory>

#include "NUK/Str.h"
#include "NUK/Vector.h"

class LoadStream;
class SaveStream;

// The GUI window manager's input state: the raw mouse position and the key-state table of
// virtual keys 0 .. 221 (1 = down; keys 1, 2 and 4 are the left, right and middle buttons).
struct SVirtualInputDevice {
    static constexpr int kKeyCount = 222;

    int mouseX = 0;
    int mouseY = 0;
    unsigned char keys[kKeyCount] = {};

    // Reads one input-state block. 0, or -1 after "Incorrect opening key in
    // VIRTUAL_INPUT_DEVICE save\n" (release assertion) when the block does not open with its
    // keyword. Installs the block's own table: the caller installs its table again.
    int LoadFromStream(LoadStream* stream);
    // Writes one input-state block (installs its own table).
    void SaveToStream(SaveStream* stream) const;
};

// One recorded GUI message: its kind (the GUI message id), three parameters, whether the
// replay has passed it on, and for kind 4 (read the input state again) the input state
// the message left behind.
class CGUIRecordedMessage {
public:
    static constexpr int kUpdateInputKind = 4;

    CGUIRecordedMessage() = default;
    CGUIRecordedMessage(int kind, int a, int b, int c) : m_kind(kind), m_a(a), m_b(b), m_c(c) {}
    // A copy owns a copy of the input state.
    CGUIRecordedMessage(const CGUIRecordedMessage& other);
    CGUIRecordedMessage& operator=(const CGUIRecordedMessage& other);
    ~CGUIRecordedMessage() = default;

    int GetKind() const { return m_kind; }
    int GetA() const { return m_a; }
    int GetB() const { return m_b; }
    int GetC() const { return m_c; }
    bool IsReplayed() const { return m_replayed; }
    void SetReplayed(bool replayed) { m_replayed = replayed; }
    // The input state of a kind-4 message; null when it has none.
    const SVirtualInputDevice* GetInputState() const { return m_input.get(); }
    // Takes a copy of input.
    void SetInputState(const SVirtualInputDevice& input);

private:
    int m_kind = 0;
    int m_a = 0, m_b = 0, m_c = 0;
    bool m_replayed = false;
    std::unique_ptr<SVirtualInputDevice> m_input;  // kind 4 only
};

// One recorded frame: the mouse position at its start, its length, its position in the
// recording, its messages in arrival order and the sounds it played.
struct SGUIRecordedTick {
    int mouseX = 0;
    int mouseY = 0;
    int frameTime = 0;  // ms
    int tickIndex = 0;
    nuk::CVector<CGUIRecordedMessage> messages;
    nuk::CVector<nuk::CStr> soundNames;

    // Empties the messages and the sounds.
    void Clear();
};

// Writes a whole record file body: the seed, the input state at the start and the ticks
// (the header is written too when the stream has none yet).
void SaveGUIRecord(SaveStream* stream, unsigned seed, const SVirtualInputDevice& input,
                   const nuk::CVector<SGUIRecordedTick>& ticks);

// Keyword ids of the record file's three levels (the tables themselves are the reader's).
namespace gui_record {
enum { kw_record = 1, kw_randSeed, kw_tick, kw_endOfRecord };
enum { kw_msg = 1, kw_sound, kw_endOfTick };
enum { kw_virtualInputDevice = 1 };

void InstallRecordKeywords(LoadStream* stream);
void InstallTickKeywords(LoadStream* stream);
void InstallRecordKeywords(SaveStream* stream);
void InstallTickKeywords(SaveStream* stream);
}  // namespace gui_record
