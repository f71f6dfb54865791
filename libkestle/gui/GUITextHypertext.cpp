// The hypertext mode of CGUIText: the display text parsed as hypertext, laid out to the text's
// max width and built into a model of the main window's model manager, which is drawn in
// place of the plain text.

#include <GL/gl.h>

#include <memory>

#include "NUK/Assert.h"
#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/materials/IMaterialManager.h"
#include "libkestle/core/models/BasicModel.h"
#include "libkestle/core/models/Mesh.h"
#include "libkestle/core/models/ModelManager.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/core/text/HTElem.h"
#include "libkestle/gui/GUIText.h"

namespace {

constexpr int kModelKind = 257;
constexpr const char* kModelName = "GUITextModel.txt";
// Narrower widths leave no room for wrapping; the text is still laid out.
constexpr int kMinWrapWidth = 10;

// The model manager of the application's main window, or of the text's own desktop when the
// application has none.
CModelManager* MainModelManager(CBasicOglWnd* desktop) {
    CBasicOglWnd* main = thisApp != nullptr ? thisApp->GetMainWnd() : nullptr;
    if (main == nullptr) main = desktop;
    return main != nullptr ? main->GetModelManager() : nullptr;
}

// Sets the alpha of every material of model; with check, a material without a colour or whose
// alpha is not 1 is reported.
void SetMaterialAlpha(CBasicModelBase* model, float alpha, bool check) {
    IMaterialManager* materials = model->GetMaterialManager();
    if (materials == nullptr) return;
    for (int i = 0; i < model->GetMeshCount(); ++i) {
        const int id = model->GetMaterialId(i);
        float* colour = materials->GetColorPtr(id);
        if (colour == nullptr || (check && colour[3] != 1.0f)) {
            NUK_ASSERT_RLS("No color or alpha not 1");
            continue;
        }
        materials->SetColor(id, colour[0], colour[1], colour[2], alpha);
    }
}

}  // namespace

void CGUIText::ReleaseModel() {
    // The manager that made the model deletes it; it outlives the GUI.
    if (m_model != nullptr && m_modelManager != nullptr) m_modelManager->ReleaseModel(m_model, true);
    m_model = nullptr;
    m_modelManager = nullptr;
}

bool CGUIText::BuildHypertextModel() {
    m_dirty = false;
    if (!m_hypertext) return true;
    ReleaseModel();
    if (m_text.GetWText().IsEmpty()) return true;
    if (m_maxWidth <= kMinWrapWidth)
        NUK_ASSERT_RLS("Requested width %i for HT wrapping is too small (< %i)", m_maxWidth, kMinWrapWidth);

    CModelManager* models = MainModelManager(Desktop());
    if (models == nullptr) return false;
    auto root = std::make_unique<CHTRootElem>();
    root->SetWidth(m_maxWidth);
    root->SetTextOut(TextOut());
    root->SetText(m_text.GetWText());
    m_model = models->CreateModel(kModelKind, false, true);
    if (m_model == nullptr) return false;
    m_modelManager = models;
    m_model->SetName(kModelName);
    m_model->SetFileName(kModelName);

    SHTFontState start;
    start.font = m_font;
    start.red = static_cast<float>(m_colors[0].r) / 255.0f;
    start.green = static_cast<float>(m_colors[0].g) / 255.0f;
    start.blue = static_cast<float>(m_colors[0].b) / 255.0f;
    start.alignment = hta_left;
    start.style = hts_plain;
    root->SetFontState(start);

    if (root->Parse(m_parseFlag, false) < 0) {
        NUK_ASSERT_RLS("error in hypertext parsing");
        ReleaseModel();
        return false;
    }
    if (!root->Layout(m_layoutFlag)) {
        NUK_ASSERT_RLS("error in hypertext wrapping");
        ReleaseModel();
        return false;
    }
    return root->BuildModel(m_model, 0.f, 0.f);
}

void CGUIText::RenderHypertext(float z) {
    PrepareForDrawing();
    if (m_model == nullptr) return;
    glPushMatrix();
    glTranslatef(static_cast<float>(m_x), static_cast<float>(m_y), z);
    const GLboolean texturing = glIsEnabled(GL_TEXTURE_2D);
    const GLboolean blending = glIsEnabled(GL_BLEND);
    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    const bool faded = m_alpha != 1.0f;
    if (faded) SetMaterialAlpha(m_model, m_alpha, true);
    IMaterialManager* materials = m_model->GetMaterialManager();
    for (int i = 0; i < m_model->GetMeshCount(); ++i)
        if (CMesh* mesh = m_model->GetMesh(i)) mesh->Show(materials, 0, m_model->GetMaterialId(i), nullptr, 0);
    if (faded) SetMaterialAlpha(m_model, 1.0f, false);
    if (!texturing) glDisable(GL_TEXTURE_2D);
    if (!blending) glDisable(GL_BLEND);
    if (depthTest) glEnable(GL_DEPTH_TEST);
    glPopMatrix();
}
