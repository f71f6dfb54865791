#include "libkestle/gui/controls/DraggingEdge.h"

#include "libkestle/core/streams/Loader.h"
#include "libkestle/core/streams/SaveStream.h"

namespace {

// Reading and writing number the keywords apart; both are names-mode tables, so only the
// words reach a file.
const char* const kReadWords[] = {"TOP",   "BOX_EDGE", "BOTTOM",      "LEFT",        "RIGHT",
                                  "TOP_LEFT", "TOP_RIGHT", "BOTTOM_LEFT", "BOTTOM_RIGHT"};
const int kReadIds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
enum { kReadBoxEdge = 2 };
// The edge each reading id sets (BOX_EDGE's place holds -1).
const int kEdgeOfReadId[] = {0,
                             CGUIDraggingEdge::kTop,
                             -1,
                             CGUIDraggingEdge::kBottom,
                             CGUIDraggingEdge::kLeft,
                             CGUIDraggingEdge::kRight,
                             CGUIDraggingEdge::kTopLeft,
                             CGUIDraggingEdge::kTopRight,
                             CGUIDraggingEdge::kBottomLeft,
                             CGUIDraggingEdge::kBottomRight};

const char* const kWriteWords[] = {"BOX_EDGE", "TOP",       "BOTTOM",      "LEFT",        "RIGHT",
                                   "TOP_LEFT", "TOP_RIGHT", "BOTTOM_LEFT", "BOTTOM_RIGHT"};
const int kWriteIds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
enum { kWriteBoxEdge = 1, kWriteFirstEdge = 2 };  // the edges follow in their own order

const char* const kTypeWords[] = {"DRAGGING_EDGE"};
const int kTypeIds[] = {1};

// What a drift step asks of the parent for each edge: the parent's move by the limited
// deltas (cdx, cdy) and its size change by the raw ones (dx, dy), each as a factor.
struct SEdgeResize {
    int moveX, moveY, growX, growY;
};
const SEdgeResize kEdgeResize[] = {
    {0, 1, 0, -1},   // TOP
    {0, 0, 0, 1},    // BOTTOM
    {1, 0, -1, 0},   // LEFT
    {0, 0, 1, 0},    // RIGHT
    {1, 1, -1, -1},  // TOP_LEFT
    {0, 1, 1, -1},   // TOP_RIGHT
    {1, 0, -1, 1},   // BOTTOM_LEFT
    {0, 0, 1, 1},    // BOTTOM_RIGHT
};

bool ValidEdge(int edge) { return edge >= CGUIDraggingEdge::kTop && edge <= CGUIDraggingEdge::kBottomRight; }

}  // namespace

CGUIDraggingEdge::CGUIDraggingEdge(CGUIWnd* parent) : CGUIControl(parent) {
    // The parent hands its size changes to the handle.
    SetAutoResize(true, false);
}

CGUIDraggingEdge::CGUIDraggingEdge(const CGUIDraggingEdge& other)
    : CGUIControl(other), m_edge(other.m_edge), m_boxEdge(other.m_boxEdge) {}

CGUIDraggingEdge::~CGUIDraggingEdge() = default;

GUI_CLASS_IDENTITY(CGUIDraggingEdge, CGUIControl)

CGUIWnd* CGUIDraggingEdge::ParentWnd() { return dynamic_cast<CGUIWnd*>(GetParent()); }

// ---- Resizing the parent ---------------------------------------------------------------------

void CGUIDraggingEdge::OnLButtonDown(int x, int y) {
    // The drift steps measure the mouse from the press point on.
    m_drag.lastMouseX = x;
    m_drag.lastMouseY = y;
    CGUIWnd* parent = ParentWnd();
    if (parent != nullptr) parent->MoveAndResize(0, 0, 0, 0, true);
}

void CGUIDraggingEdge::OnDrift(int x, int y, bool inside) {
    // The drawable level reports a draggable handle; the resize goes on all the same.
    CGUIControl::OnDrift(x, y, inside);
    const int dx = x - m_drag.lastMouseX;
    const int dy = y - m_drag.lastMouseY;
    m_drag.lastMouseX = x;
    m_drag.lastMouseY = y;
    CGUIWnd* parent = ParentWnd();
    if (parent == nullptr || !ValidEdge(m_edge)) return;
    int cdx = dx;
    int cdy = dy;
    parent->LimitSizeChange(cdx, cdy);
    // The size takes the raw deltas (the parent accumulates them in its requested size);
    // the position takes the limited ones, so a moving top or left edge stops at a limit.
    const SEdgeResize& r = kEdgeResize[m_edge];
    parent->MoveAndResize(r.moveX * cdx, r.moveY * cdy, r.growX * dx, r.growY * dy, false);
}

// ---- Following the parent --------------------------------------------------------------------

void CGUIDraggingEdge::CentreOnParent(bool horizontal) {
    auto* parent = dynamic_cast<CGUIDrawable*>(GetParent());
    if (parent == nullptr) return;
    if (horizontal)
        SetPosX(parent->GetWidth() / 2 - m_width / 2);
    else
        SetPosY(parent->GetHeight() / 2 - m_height / 2);
}

void CGUIDraggingEdge::MoveAndResize(int /*dx*/, int /*dy*/, int dw, int dh, bool fromCurrent) {
    switch (m_edge) {
        case kTop:
            if (m_boxEdge)
                CentreOnParent(true);
            else
                CGUIWnd::MoveAndResize(0, 0, dw, 0, fromCurrent);  // the strip keeps the parent's width
            break;
        case kBottom:
            if (m_boxEdge) {
                MoveBy(0, dh, 0);
                CentreOnParent(true);
            } else {
                CGUIWnd::MoveAndResize(0, dh, dw, 0, fromCurrent);
            }
            break;
        case kLeft:
            if (m_boxEdge)
                CentreOnParent(false);
            else
                CGUIWnd::MoveAndResize(0, 0, 0, dh, fromCurrent);
            break;
        case kRight:
            if (m_boxEdge) {
                MoveBy(dw, 0, 0);
                CentreOnParent(false);
            } else {
                CGUIWnd::MoveAndResize(dw, 0, 0, dh, fromCurrent);
            }
            break;
        case kTopRight:
            MoveBy(dw, 0, 0);
            break;
        case kBottomLeft:
            MoveBy(0, dh, 0);
            break;
        case kBottomRight:
            MoveBy(dw, dh, 0);
            break;
        default:  // the top-left corner stays where it is
            break;
    }
}

// ---- Descriptions ----------------------------------------------------------------------------

int CGUIDraggingEdge::ReadProperty(LoadStream* stream) {
    stream->SetKeywords(kReadWords, kReadIds, nullptr, 9);
    const int id = stream->GetKey();
    if (id < 1 || id > 9) return 0;
    if (id == kReadBoxEdge)
        m_boxEdge = true;
    else
        m_edge = kEdgeOfReadId[id];
    return 1;
}

int CGUIDraggingEdge::WriteTypeKeyword(SaveStream* stream) {
    stream->SetKeywords(kTypeWords, kTypeIds, nullptr, 1);
    stream->WriteKey(1);
    return 1;
}

int CGUIDraggingEdge::SaveProperties(SaveStream* stream) {
    stream->SetKeywords(kWriteWords, kWriteIds, nullptr, 9);
    if (m_boxEdge) stream->WriteKeyLine(kWriteBoxEdge);
    if (ValidEdge(m_edge)) stream->WriteKeyLine(kWriteFirstEdge + m_edge);
    return CGUIControl::SaveProperties(stream);
}

CGUIControl* CGUIDraggingEdge::Clone() { return new CGUIDraggingEdge(*this); }
