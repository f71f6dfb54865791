/*
 * Draws one row of a tree view and turns presses on it into expanding or collapsing the node it
 * shows. UpdateCanvas decides when to draw: a due canvas that is out of view is put off, and its
 * place is remembered so that later calls can stop early. DrawTree paints the background and
 * leaves guides, box and sign to DrawNodeLines. OnLButtonDownClick tests the same box that
 * DrawNodeLines draws, so their geometry must change together.
 */
#include "libkestle/gui/controls/TreeControl.h"

#include <cstdint>

#include "libkestle/core/render/Canvas.h"
#include "libkestle/core/streams/SaveStream.h"
#include "libkestle/gui/controls/TreeView.h"
#include "libkestle/gui/WndManager.h"
#include "platform/GuiSystem.h"

namespace {

const char* const kTreeControlWords[] = {"TREE_CONTROL"};
const int kTreeControlIds[] = {1};

// Window colours of the drawing.
enum { kWindowColour = 0, kHighlightColour = 1, kShadowColour = 3, kLightColour = 4 };
constexpr float kLineDepth = 0.7f;

// A system colour (0x00BBGGRR) as three floats.
void SystemColour(int index, float out[3]) {
    // Red sits in the lowest byte: 0x00FF8000 gives 0, 128 / 255 = 0.502 and 1.
    const uint32_t c = platform::GetSysColor(index);
    out[0] = static_cast<float>(c & 0xFF) / 255.0f;
    out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
}

void Line(CCanvas& canvas, float x1, float y1, float x2, float y2) {
    const float a[3] = {x1, y1, kLineDepth}, b[3] = {x2, y2, kLineDepth};
    canvas.AddLine(a, b);
}

}  // namespace

CGUITreeControl::CGUITreeControl(CGUIWnd* parent) : CGUIControl(parent) {}

// Only the base is copied; the drawing state starts from its initialisers, so a copy of a put-off
// item decides for itself whether it is in view.
CGUITreeControl::CGUITreeControl(const CGUITreeControl& other) : CGUIControl(other) {}

CGUITreeControl::~CGUITreeControl() = default;

GUI_CLASS_IDENTITY(CGUITreeControl, CGUIControl)

CGUIControl* CGUITreeControl::Clone() { return new CGUITreeControl(*this); }

int CGUITreeControl::WriteTypeKeyword(SaveStream* stream) {
    stream->SetKeywords(kTreeControlWords, kTreeControlIds, nullptr, 1);
    stream->WriteKey(1);
    return 1;
}

// The cast is unchecked: the user data of a tree control must be a CGUITreeNode or null.
CGUITreeNode* CGUITreeControl::GetNode() const { return static_cast<CGUITreeNode*>(GetUserData()); }

void CGUITreeControl::OnStateChanged() {
    CGUIControl::OnStateChanged();
    // Compared with the look last drawn, not the previous state, so a selection that flips and
    // returns before a drawing asks for nothing more here.
    if (IsSelected() != m_drawnSelected) SetCanvasDirty(true);
}

// ---- Drawing ---------------------------------------------------------------------------------------

void CGUITreeControl::Draw() { DrawTree(true); }

void CGUITreeControl::UpdateCanvas() {
    if (!IsCanvasDirty() && !GetGraphicsRoot()->IsFullRebuildPending()) {
        CGUIControl::UpdateCanvas();
        return;
    }
    // An item comes into view only when it moves or its parent's clipping changes (a list
    // moves its items, not its view): until then a put-off drawing costs one comparison.
    const CGUIDrawable* parent = dynamic_cast<const CGUIDrawable*>(GetParent());
    SViewPlace place = {m_posX, m_posY, m_width, m_height, 0, 0, 0, 0};
    if (parent != nullptr) {
        place.clipX = parent->GetClipX(), place.clipY = parent->GetClipY();
        place.clipWidth = parent->GetClipWidth(), place.clipHeight = parent->GetClipHeight();
    }
    // The canvas was left dirty when the drawing was put off, which is why the next call gets past
    // the first test and reaches this one. Any of the eight numbers changing leads to a new
    // culling test.
    if (m_drawDeferred && place == m_deferredAt) return;
    m_drawDeferred = false;
    if (!IsHidden() && IsCulled()) {
        // Drawn when it comes into view; the canvas stays due until then.
        SetCanvasDirty(true);
        m_drawDeferred = true;
        m_deferredAt = place;
        return;
    }
    CGUIControl::UpdateCanvas();
}

void CGUITreeControl::DrawTree(bool upload) {
    if (m_canvas == nullptr) return;
    CCanvas& canvas = *m_canvas;
    canvas.Clear();
    if (m_dummyStyle == kStyleNoDummy) return;
    const bool selected = IsSelected();
    m_drawnSelected = selected;
    const float w = static_cast<float>(m_width);
    const float h = static_cast<float>(m_height);

    float colour[3];
    GetWinColor(selected ? kHighlightColour : kWindowColour, colour);
    canvas.SetColor(colour[0], colour[1], colour[2]);
    // Counter-clockwise on the screen (y down), the winding the desktop keeps.
    const float a[3] = {0, h, 0}, b[3] = {w, h, 0}, c[3] = {w, 0, 0}, d[3] = {0, 0, 0};
    canvas.AddQuad(a, b, c, d);

    const CGUITreeNode* node = GetNode();
    if (node != nullptr) DrawNodeLines(*node, h);
    if (upload) canvas.Upload();
}

void CGUITreeControl::DrawNodeLines(const CGUITreeNode& node, float h) {
    CCanvas& canvas = *m_canvas;
    const bool selected = IsSelected();
    // For depth 2 in an item 16 high: indent 8, column 16, box from 12 to 20, stub end 24, m 8,
    // bottom 15.
    const float indent = static_cast<float>((node.GetDepth() - 1) * kIndent);
    const float column = indent + 8;  // L: this node's guide column
    const float boxLeft = indent + 4;
    const float boxRight = indent + 12;
    const float stubEnd = indent + 16;  // E: the children's guide column
    // Halved as an integer, as in OnLButtonDownClick: a height of 17 gives 8 in both, so the
    // pressed box is the drawn one.
    const float m = static_cast<float>(m_height / 2);
    const float bottom = h - 1;

    float colour[3];
    GetWinColor(selected ? kLightColour : kShadowColour, colour);
    canvas.SetColor(colour[0], colour[1], colour[2]);

    // The guides of the ancestors whose runs of siblings go on below this item.
    for (const CGUITreeNode* a = node.GetParent(); a != nullptr && a->GetDepth() >= 1; a = a->GetParent()) {
        if (!a->HasLaterVisibleSibling()) continue;
        const float x = static_cast<float>((a->GetDepth() - 1) * kIndent + 8);
        Line(canvas, x, 0, x, bottom);
    }

    const bool laterSibling = node.HasLaterVisibleSibling();
    if (!node.HasChildren()) {
        // The last sibling's guide stops at its own stub; otherwise it runs down to meet the next
        // item.
        Line(canvas, column, 0, column, laterSibling ? bottom : m);
        Line(canvas, column + 1, m, stubEnd, m);
        return;
    }

    Line(canvas, boxLeft, m - 4, boxRight, m - 4);
    Line(canvas, boxRight, m - 4, boxRight, m + 4);
    Line(canvas, boxRight, m + 4, boxLeft, m + 4);
    Line(canvas, boxLeft, m + 4, boxLeft, m - 4);
    Line(canvas, boxRight + 1, m, stubEnd, m);
    // The stub end is the guide column of the children, so this line joins the first child's guide
    // below.
    if (node.IsExpanded()) Line(canvas, stubEnd, m, stubEnd, bottom);
    // Only the first top-level node has nothing above it to join.
    if (node.GetPrevSibling() != nullptr || node.GetDepth() > 1) Line(canvas, column, m - 5, column, 0);
    if (laterSibling) Line(canvas, column, m + 5, column, bottom);

    // The sign: "-" for an expanded node, "+" for a collapsed one.
    SystemColour(selected ? platform::kColorHighlightText : platform::kColorWindowText, colour);
    canvas.SetColor(colour[0], colour[1], colour[2]);
    Line(canvas, column - 2, m, column + 2, m);
    if (!node.IsExpanded()) Line(canvas, column, m - 2, column, m + 2);
}

// ---- Presses ---------------------------------------------------------------------------------------

int CGUITreeControl::OnLButtonDownClick(int /*x*/, int /*y*/) {
    CGUITreeNode* node = GetNode();
    if (node == nullptr) return 1;
    const int mouseX = GetMouseX();
    const int mouseY = GetMouseY();
    // After a press at 1000, one at 1499 counts as the second and one at 1500 does not. The sum
    // below is taken in 64 bits, so a time near INT_MAX cannot overflow it.
    const int now = static_cast<int>(GetGUITime());
    const int left = GetAbsPosX() + (node->GetDepth() - 1) * kIndent + 4;
    const int top = GetAbsPosY() + m_height / 2 - 4;
    const bool onBox = left <= mouseX && mouseX <= left + 8 && top <= mouseY && mouseY <= top + 8;
    // A last press of 0 is no press at all (a GUI clock that has just started is not a
    // second press).
    const bool quickSecond =
        m_lastClickTime != 0 && static_cast<int64_t>(m_lastClickTime) + kDoublePressMs > static_cast<int64_t>(now);
    if (!onBox && !quickSecond) {
        m_lastClickTime = now;
        return 1;
    }
    Toggle(*node);
    // Forgetting the press keeps a quick third one from toggling again: it starts a new pair.
    m_lastClickTime = 0;
    return 1;
}

void CGUITreeControl::Toggle(CGUITreeNode& node) {
    if (!node.HasChildren()) return;
    node.SetExpanded(!node.IsExpanded(), false);
    CGUITreeView* view = node.GetTreeView();
    if (view != nullptr) view->UpdateTree(&node);
}

// ---- Text tree control -----------------------------------------------------------------------------

GUI_CLASS_IDENTITY(CGUITextTreeControl, CGUITreeControl)

CGUIControl* CGUITextTreeControl::Clone() { return new CGUITextTreeControl(*this); }

// The style test must come before DrawTree, which clears the canvas before making its own test.
void CGUITextTreeControl::Draw() {
    if (m_dummyStyle == kStyleNoDummy || m_canvas == nullptr) return;
    DrawTree(false);
    m_canvas->Upload();
}
