// The description blocks that belong to a component's text part and window model.

#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/app/Console.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/gui/GUIModel.h"
#include "libkestle/gui/GUIText.h"
#include "libkestle/gui/Wnd.h"

namespace {

// Indexed by model part, so the order must follow the part numbers. Raising kPartCount without
// adding a message would leave a null pointer to be printed.
const char* const kPartFailures[CGUIModel::kPartCount] = {
    "Failed to load model0 in CGUIWnd::LoadFromSream()\n",
    "Failed to load model1 in CGUIWnd::LoadFromSream()\n",
    "Failed to load model2 in CGUIWnd::LoadFromSream()\n",
};

}  // namespace

// Returns 0 on success. The text is rebuilt just when the whole block was read.
int CGUIWnd::ReadTextBlock(LoadStream* stream) {
    if (m_textPart->LoadFromSream(stream) != 0) return -1;
    RebuildText();
    return 0;
}

int CGUIWnd::ReadModelBlock(LoadStream* stream) {
    // The block replaces the window model; one that fails to read is not kept half-read.
    SetWindowModel(nullptr);
    // The model stays local until its block has been read, so after a failure the component has no
    // window model at all.
    auto* model = new CGUIModel(this);
    if (model->LoadFromSream(*stream) != 0) {
        delete model;
        return -1;
    }
    SetWindowModel(model);
    return 0;
}

void CGUIWnd::LoadModelParts() {
    CGUIModel* model = GetWindowModel();
    if (model == nullptr) return;
    // A model that names no part needs no loading, and its bounding box is left as it is.
    bool named = false;
    for (int i = 0; i < CGUIModel::kPartCount; ++i) named = named || !model->GetPartName(i).IsEmpty();
    if (!named) return;
    {
        // GUI textures load unfiltered and without mipmaps.
        CGUIModelTextureDefaults defaults(GetOwner() != nullptr ? GetOwner()->GetTextureManager() : nullptr);
        for (int i = 0; i < CGUIModel::kPartCount; ++i) {
            const nuk::CStr name(model->GetPartName(i));
            // A part that cannot be loaded is reported and the loop goes on, so the other parts
            // still appear and the component itself does not fail.
            if (name.IsEmpty() || model->SetModelPart(i, name) != nullptr) continue;
            CBasicApp* app = GetThisApp();
            if (app != nullptr) CConsole::Printf(app->GetConsole(), MT_GUI_ERROR, 0, "%s", kPartFailures[i]);
        }
    }
    UpdateBoundingBox();
}

void CGUIWnd::SetTextBoxSize(int width, int height) {
    // A negative size means leave that limit alone, which lets WIDTH and HEIGHT be applied
    // separately; 0 is a real limit.
    if (width >= 0) m_textPart->SetMaxWidth(width);
    if (height >= 0) m_textPart->SetMaxHeight(height);
}

const char* CGUIWnd::GetTextKey() const { return m_textPart->GetText().GetText(); }

void CGUIWnd::WriteTextBlock(SaveStream* stream) { m_textPart->SaveToStream(stream); }

// Needs a window model; callers must check for one first.
void CGUIWnd::WriteModelBlock(SaveStream* stream) { m_windowModel->SaveToStream(*stream); }
