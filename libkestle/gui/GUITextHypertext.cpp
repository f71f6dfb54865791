// The hypertext mode of CGUIText: the model that the laid-out hypertext is built into, and
// its drawing. The model belongs to the main window's model manager.

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/models/BasicModel.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/render/BasicOglWnd.h"
#include "libkestle/gui/GUIText.h"

namespace {

CModelManager* MainModelManager() {
    CBasicOglWnd* main = thisApp != nullptr ? thisApp->GetMainWnd() : nullptr;
    return main != nullptr ? main->GetModelManager() : nullptr;
}

}  // namespace

void CGUIText::ReleaseModel() {
    if (m_model == nullptr) return;
    CModelManager* models = MainModelManager();
    if (models == nullptr || !models->ReleaseModel(m_model, true)) {
        // A model no manager knows any longer is this text's alone.
        delete m_model;
    }
    m_model = nullptr;
}

bool CGUIText::BuildHypertextModel() {
    m_dirty = false;
    if (!m_hypertext) return true;
    ReleaseModel();
    if (m_text.GetWText().IsEmpty()) return true;
    if (m_maxWidth < 11) NUK_ASSERT_RLS("Requested width %i for HT wrapping is too small (< %i)", m_maxWidth, 10);
    return true;
}

void CGUIText::RenderHypertext(float z) {
    PrepareForDrawing();
    (void)z;
}
