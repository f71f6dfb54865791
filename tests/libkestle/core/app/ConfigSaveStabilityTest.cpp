// A saved configuration loads back to the tree it was saved from, however often it is saved
// and reloaded, in both forms: structs that would be written without entries stay out.

#include "libkestle/core/app/ConfigFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "libkestle/core/streams/SaveStream.h"
#include "tests/libkestle/core/app/ConfigTestSupport.h"

namespace {

class ConfigSaveStabilityTest : public config_test::ConfigTest {
protected:
    std::string Save(CConfigFile& cfg, const char* name, bool binary) {
        std::unique_ptr<SaveStream> ss(CreateSaveStream(vfs_.get(), name, binary, false));
        EXPECT_EQ(0, cfg.Write(ss.get()));
        EXPECT_EQ(0, ss->Close());
        ss.reset();
        return ReadTestFile(name);
    }
};

TEST_F(ConfigSaveStabilityTest, SavesAreAFixedPointInBothForms) {
    // a holds only empty structs (b holds c, which holds nothing); d holds only a key that
    // the mask keeps out; e holds a struct with a key four levels down.
    const auto fill = [](CConfigFile& cfg) {
        cfg.SetInt("k", 1);
        cfg.GetStruct("a/b/c", true);
        cfg.SetInt("d/session", 2, 0);
        cfg.SetInt("e/f/g/h/deep", 3);
        cfg.GetStruct("e/empty", true);
    };
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        CConfigFile original;
        fill(original);
        const std::string first = Save(original, "first.cfg", binary);
        std::string previous = first;
        for (int round = 0; round < 3; ++round) {
            CConfigFile loaded;
            ASSERT_EQ(0, loaded.LoadDefault(vfs_.get(), "first.cfg", 0));
            const std::string again = Save(loaded, "first.cfg", binary);
            EXPECT_EQ(previous, again) << "round " << round;
            EXPECT_EQ(3, loaded.GetInt("e/f/g/h/deep"));
            EXPECT_EQ(1, loaded.GetInt("k"));
            previous = again;
        }
    }
    CConfigFile original;
    fill(original);
    const std::string shown = Save(original, "shown.cfg", false);
    // Only the structs that lead to a written key are in the file.
    for (const char* name : {"\"e\"", "\"f\"", "\"g\"", "\"h\"", "\"deep\" INT 3", "\"k\" INT 1"})
        EXPECT_NE(std::string::npos, shown.find(name)) << name;
    for (const char* name : {"\"a\"", "\"b\"", "\"c\"", "\"d\"", "\"session\"", "\"empty\""})
        EXPECT_EQ(std::string::npos, shown.find(name)) << name;
}

}  // namespace
