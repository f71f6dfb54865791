// The GUI window manager's sound: the engines it creates with itself, their set-up by Init
// from the configuration, and their shutdown when it is destroyed; its random generator.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "libkestle/core/app/BasicApp.h"
#include "libkestle/core/render/DesktopWnd.h"
#include "libkestle/gui/WndManager.h"
#include "libkestle/multimedia/MusicEngine.h"
#include "libkestle/multimedia/NewSoundEngine.h"
#include "libkestle/multimedia/SoundTestSupport.h"
#include "support/TempDir.h"

namespace {

using namespace sound_test;

using WndManagerSoundTest = SoundTest;

TEST_F(WndManagerSoundTest, ConstructedAndDestroyedWithoutInitTheEnginesCloseQuietly) {
    auto gui = std::make_unique<CGUIWndManager>();
    ASSERT_NE(nullptr, gui->GetSoundEngine());
    ASSERT_NE(nullptr, gui->GetMusicEngine());
    EXPECT_FALSE(gui->GetSoundEngine()->IsInitialized());
    EXPECT_FALSE(gui->GetMusicEngine()->IsInitialized());
    gui.reset();
    EXPECT_EQ(0, RlsTotal());
    EXPECT_EQ(0, capture_->FatalCount());
    const std::string text = console_.AllText();
    EXPECT_EQ(std::string::npos, text.find("SoundEngine thread killed"));
    // The last line of every run.
    const std::string last = "Sound engine closed\n";
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(last, text.substr(text.size() - last.size()));
}

TEST_F(WndManagerSoundTest, InitBringsUpBothEnginesAndTheGUISoundSource) {
    auto gui = std::make_unique<CGUIWndManager>();
    gui->Init(nullptr);
    CSoundEngine* sound = gui->GetSoundEngine();
    EXPECT_TRUE(sound->IsInitialized());
    EXPECT_EQ(2, sound->GetMode());  // hardware unless "system/sound" asks for software
    EXPECT_TRUE(gui->GetMusicEngine()->IsInitialized());
    const SSoundSource* source = sound->FindSource(gui->GetGUISoundSource());
    ASSERT_NE(nullptr, source);
    EXPECT_FALSE(source->reserved);
    EXPECT_EQ(2, source->userValue);
    EXPECT_TRUE(source->relative);
    EXPECT_EQ(3, sound->GetSourceCount());  // the music engine's two and the GUI's
    gui.reset();
    EXPECT_EQ(0, RlsTotal());
    const std::string text = console_.AllText();
    EXPECT_NE(std::string::npos, text.find("MusicEngine thread killed\n"));
    EXPECT_NE(std::string::npos, text.find("SoundEngine thread killed\n"));
    EXPECT_LT(text.find("MusicEngine thread killed\n"), text.find("Sound engine closed\n"));
}

TEST_F(WndManagerSoundTest, TheGeneratorStartsAtTheSeedAndSeedsTheMusicEngine) {
    CGUIWndManager gui;
    EXPECT_EQ(0, gui.Rand());
    EXPECT_EQ(1, Rls("RandSeedGenerator has not been created yet\n"));
    gui.Init(nullptr);
    // Seed 0; without a main window the music engine does not reach this generator.
    EXPECT_EQ(38, gui.Rand());
    EXPECT_EQ(0u, gui.GetRandomSeed());
    std::unique_ptr<unsigned> state(gui.CreateRandSeedGenerator());
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(7719u, *state);
}

TEST_F(WndManagerSoundTest, TheMusicEngineDrawsFromTheMainWindowsGenerator) {
    {
        CBasicApp app(nullptr, "");
        CDesktopWnd* desktop = new CDesktopWnd(nullptr, nullptr, 0, 0, 64, 48);
        app.AddWindow(desktop);
        app.SetMainWnd(desktop);
        CGUIWndManager* gui = desktop->GetGUIWndManager();
        ASSERT_NE(nullptr, gui);
        gui->Init(desktop);
        ASSERT_TRUE(gui->GetMusicEngine()->IsInitialized());
        // The music engine's state is the GUI's first number, 38; the GUI goes on with its second.
        EXPECT_EQ(7719, gui->Rand());
        EXPECT_EQ(static_cast<int>(((38u * 214013u + 2531011u) >> 16) & 0x7FFFu), CMusicEngine::Random());
    }  // the application destroys the desktop, which deletes its GUI and both engines
    EXPECT_EQ(0, RlsTotal());
    EXPECT_NE(std::string::npos, console_.AllText().find("Sound engine closed\n"));
}

// With the application's configuration: "nosound" and "system/sound".
class WndManagerConfigTest : public test_support::TempDirTest {
protected:
    static constexpr SMsgTypeSetting kToConsole = {1, 5, 0};
    // Runs a manager's Init and destruction under an application with commandLine; answers
    // what the console printed.
    template <class Check>
    std::string Run(const char* commandLine, Check check) {
        SMsgTypeSetting types[LAST_MSG];
        for (SMsgTypeSetting& type : types) type = kToConsole;
        testing::internal::CaptureStdout();
        {
            CBasicApp app(nullptr, commandLine);
            app.Init(0, nullptr, LAST_MSG, types, 0, "1.0", "tester");
            auto gui = std::make_unique<CGUIWndManager>();
            gui->Init(nullptr);
            check(*gui);
        }
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(WndManagerConfigTest, NoSoundLeavesTheEnginesDownButRegistersTheGUISource) {
    const std::string out = Run("--option nosound=TRUE", [](CGUIWndManager& gui) {
        EXPECT_FALSE(gui.GetSoundEngine()->IsInitialized());
        EXPECT_FALSE(gui.GetMusicEngine()->IsInitialized());
        EXPECT_TRUE(gui.GetSoundEngine()->IsSourceValid(gui.GetGUISoundSource()));
    });
    EXPECT_NE(std::string::npos, out.find("Sound engine closed"));
    EXPECT_EQ(std::string::npos, out.find("unregistered"));
    EXPECT_EQ(std::string::npos, out.find("ASSERT"));
}

TEST_F(WndManagerConfigTest, SystemSoundChoosesTheSoftwareDevice) {
    const std::string out = Run("--option system/sound=TRUE", [](CGUIWndManager& gui) {
        EXPECT_TRUE(gui.GetSoundEngine()->IsInitialized());
        EXPECT_EQ(1, gui.GetSoundEngine()->GetMode());
    });
    EXPECT_NE(std::string::npos, out.find("Trying to open sound device \"Generic Software\"..."));
    EXPECT_NE(std::string::npos, out.find("Sound engine initialized (device 'Generic Software')"));
    EXPECT_EQ(std::string::npos, out.find("ASSERT"));
}

}  // namespace
