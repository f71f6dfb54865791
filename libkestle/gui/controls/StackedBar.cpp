/*
 * Divides a bar's length among child controls laid end to end, each record pairing a child with
 * its percentage. Loading appends records with share 0; Initialize then evens the shares out,
 * which marks the layout as pending, and the layout step turns shares into pixel positions and
 * sizes. The records belong to the bar while the controls belong to the child list, so loading and
 * copying must keep the two in step.
 */
#include "libkestle/gui/controls/StackedBar.h"

#include <cmath>

#include "libkestle/core/stats/MemUsage.h"
#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/gui/GUIModel.h"
#include "libkestle/gui/GUINumbers.h"
#include "libkestle/gui/controls/ProgressBar.h"

namespace {

const int kIds[] = {1};
const char* const kPropertyWords[] = {"DRAW_NOTHING_WHEN_ZERO"};
const char* const kSegmentWords[] = {"BAR"};
const char* const kTypeWords[] = {"STACKEDBAR"};

// Shares closer than this to the equal share are left as they are.
constexpr float kShareTolerance = 0.01f;
constexpr float kPercent = 0.01f;

}  // namespace

CGUIStackedBar::CGUIStackedBar(CGUIWnd* parent) : CGUIControl(parent) {}

CGUIStackedBar::CGUIStackedBar(const CGUIStackedBar& other)
    : CGUIControl(other), m_drawNothingWhenZero(other.m_drawNothingWhenZero), m_layoutPending(other.m_layoutPending) {
    for (const SSegment* segment : other.m_segments)
        m_segments.Insert(m_segments.end(), 1,
                          new SSegment{gui_bars::CopiedChild(other, *this, segment->control), segment->percentage});
}

CGUIStackedBar::~CGUIStackedBar() {
    // The segment controls are children: the window level deletes them.
    for (SSegment* segment : m_segments) delete segment;
    m_segments.Clear();
}

GUI_CLASS_IDENTITY(CGUIStackedBar, CGUIControl)

CGUIControl* CGUIStackedBar::Clone() { return new CGUIStackedBar(*this); }

void CGUIStackedBar::Initialize() {
    // The flag reaches the segments only here, so setting it later through SetDrawNothingWhenZero
    // has no effect on them until the next Initialize.
    if (m_drawNothingWhenZero)
        for (SSegment* segment : m_segments) gui_bars::DrawNothingWhenZero(segment->control);
    CGUIControl::Initialize();
    EqualizeSegments();
}

// ---- Shares and layout -------------------------------------------------------------------------

void CGUIStackedBar::EqualizeSegments() {
    if (m_segments.Size() == 0) return;
    const float share = 100.0f / static_cast<float>(m_segments.Size());
    bool changed = false;
    for (SSegment* segment : m_segments) {
        // Two freshly loaded segments hold 0 while the equal share is 50, so both are set and laid
        // out. A bar whose shares are already equal keeps its present layout.
        if (std::fabs(segment->percentage - share) <= kShareTolerance) continue;
        segment->percentage = share;
        changed = true;
    }
    if (!changed) return;
    m_layoutPending = true;
    LayoutSegments();
}

bool CGUIStackedBar::RunsDown() const {
    // The first segment alone decides for the whole bar. With no segments, a null control or no
    // window model the answer is false and the bar runs along its width.
    const CGUIControl* first = m_segments.Size() > 0 ? m_segments[0]->control : nullptr;
    const CGUIModel* model = first != nullptr ? first->GetWindowModel() : nullptr;
    return model != nullptr && model->GetOrientation() == CGUIModel::MO_topDown;
}

void CGUIStackedBar::LayoutSegments() {
    if (!m_layoutPending || m_segments.Size() == 0) return;
    const bool down = RunsDown();
    const int length = down ? GetHeight() : GetWidth();
    const double total = static_cast<double>(length);
    float end = 0.0f;
    for (unsigned i = 0; i < m_segments.Size(); ++i) {
        const SSegment& segment = *m_segments[i];
        CGUIControl* control = segment.control;
        // A null control is skipped before the running end moves, so its share takes no room and
        // the next segment joins the previous one.
        if (control == nullptr) continue;
        // Shares are set in code and may be of any size: the ends are brought into ints checked.
        const int start = gui_numbers::FloatToInt(end);
        // The ends add up in single precision, each step formed in double, so that equal
        // shares give the same pixels on every machine.
        end = static_cast<float>(static_cast<double>(end) +
                                 static_cast<double>(segment.percentage) * static_cast<double>(kPercent) * total);
        // The end never passes the bar, and the last segment takes whatever is left. At width 200
        // four shares of 25 end at 50, 100, 150 and 200. Shares of 80, 60 and 30 at width 100 end
        // at 80, 100 and 100, which gives the sizes 80, 20 and 0.
        if (end > static_cast<float>(length) || i + 1 == m_segments.Size()) end = static_cast<float>(length);
        // The size is the difference of two converted ends, not a converted share: the next
        // segment starts at this same end, so rounding leaves no gap or overlap between
        // neighbours.
        const int size = gui_numbers::SaturatingSub(gui_numbers::FloatToInt(end), start);
        if (down)
            control->SetPosY(start);
        else
            control->SetPosX(start);
        CGUIModel* model = control->GetWindowModel();
        if (model != nullptr && model->GetOrientation() != CGUIModel::MO_none) {
            // A model bar repeats its middle part once per pixel of its length.
            model->SetInitialSize(size);
            control->UpdateBoundingBox();
        } else if (down) {
            control->SetHeight(size, true);
        } else {
            control->SetWidth(size, true);
        }
    }
    // Further calls return at once until a share changes again.
    m_layoutPending = false;
}

// ---- Descriptions ------------------------------------------------------------------------------

int CGUIStackedBar::ReadProperty(LoadStream* stream) {
    stream->SetKeywords(kPropertyWords, kIds, nullptr, 1);
    if (stream->GetKey() != 1) return 0;
    m_drawNothingWhenZero = true;
    return 1;
}

int CGUIStackedBar::LoadControlFromStream(LoadStream* stream) {
    stream->SetKeywords(kSegmentWords, kIds, nullptr, 1);
    if (stream->GetKey() != 1) return 0;
    CGUIControl* control = gui_bars::LoadBar(stream, this, "Failed to load segment of stacked bar.\n");
    if (control == nullptr) return -1;
    m_segments.Insert(m_segments.end(), 1, new SSegment{control, 0.0f});
    AddControl(control, true);
    return 1;
}

int CGUIStackedBar::WriteTypeKeyword(SaveStream* stream) {
    stream->SetKeywords(kTypeWords, kIds, nullptr, 1);
    stream->WriteKey(1);
    return 1;
}

int CGUIStackedBar::SaveProperties(SaveStream* stream) {
    stream->SetKeywords(kPropertyWords, kIds, nullptr, 1);
    // The keyword carries no value: its presence means true, so false is saved by leaving it out.
    if (m_drawNothingWhenZero) stream->WriteKeyLine(1);
    return CGUIControl::SaveProperties(stream);
}

// Shares are not written: a bar loaded from the result starts with 0 everywhere and gets equal
// shares again at initialisation.
int CGUIStackedBar::SaveControls(SaveStream* stream) {
    for (const SSegment* segment : m_segments)
        if (segment->control != nullptr) gui_bars::SaveBar(stream, segment->control, kSegmentWords[0]);
    return 0;
}

CMemUsageList& CGUIStackedBar::GetMemUsage(CMemUsageList& list) {
    CGUIControl::GetMemUsage(list);
    list.AddEntry(48, "GUIProgressBar", false);
    for (const SSegment* segment : m_segments)
        if (segment->control != nullptr) segment->control->GetMemUsage(list);
    return list;
}
