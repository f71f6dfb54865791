// End-to-end tests of both converters on input that another program holds: a file under
// another program's lease (a file server's oplock or delegation) is read once the holder lets
// the lease go, as a plain open reads it, while a pipe at a model's name holds no run.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MorvaneApp/ConverterTestSupport.h"
#include "support/LeaseHolder.h"

namespace {

using converter_test::Contains;
using converter_test::kExampleConverters;
using converter_test::SExampleConverter;
using test_support::LeaseHolder;
using test_support::SProgramResult;


class LeasedInputTest : public converter_test::ConverterTest {
protected:
    void SetUp() override {
        ConverterTest::SetUp();
        CopyBothExamples();
        CopyShipsEffectList();
    }

    SProgramResult RunBounded(const char* program, const std::vector<std::string>& args) {
        SProgramResult r = test_support::RunProgram(program, args, root_.string());
        converter_test::DropStartUpReport(r.out);
        return r;
    }

    // Starts a holder of a lease on each of paths: "" when each holds its lease, else why
    // not (*noLeases when the file system takes none).
    static std::string HoldLeases(const std::vector<std::string>& paths,
                                  std::vector<std::unique_ptr<LeaseHolder>>& holders, bool* noLeases) {
        for (const std::string& path : paths) {
            holders.push_back(std::make_unique<LeaseHolder>(path));
            LeaseHolder& holder = *holders.back();
            if (holder.Held()) continue;
            *noLeases = LeaseHolder::NoLeasesHere(holder.error());
            return "no lease on " + path + ": " + std::strerror(holder.error());
        }
        return "";
    }

    // Runs b's converter with args while another program holds a lease on each of leased:
    // the run must end 0 with each output (of outputs) the model as it was, nothing it read
    // refused, and each holder reached by the run and let go. The outputs are removed after.
    void ExpectConvertedUnderLeases(const SExampleConverter& b, const std::vector<std::string>& leased,
                                    const std::vector<std::string>& args, const std::vector<std::string>& outputs) {
        std::vector<std::unique_ptr<LeaseHolder>> holders;
        bool noLeases = false;
        const std::string why = HoldLeases(leased, holders, &noLeases);
        if (noLeases) GTEST_SKIP() << why;
        ASSERT_EQ("", why);
        const SProgramResult r = RunBounded(b.program, args);
        // Each holder ends before the test reads what it held: its own open would break the lease.
        for (size_t i = 0; i < holders.size(); ++i)
            EXPECT_EQ(LeaseHolder::lh_letGo, holders[i]->Finish()) << leased[i] << " was not opened under its lease";
        EXPECT_EQ(0, r.exitCode) << r.out << r.err;
        for (const char* refusal : {"Can't open", "can't open", "Unable to open", "Can't load", "can't be loaded"})
            EXPECT_FALSE(Contains(r.out, refusal)) << refusal << "\n" << r.out;
        const std::string model = ReadTestFile(b.model);
        for (const std::string& output : outputs) {
            EXPECT_TRUE(ReadTestFile(output) == model) << output << " is not the model as it was";
            std::filesystem::remove(output);
        }
    }
};

// A model held under a lease by another program is read once its holder lets go: the
// conversion ends 0 with the model as it was.
TEST_F(LeasedInputTest, AModelUnderALeaseConverts) {
    for (const SExampleConverter& b : kExampleConverters) {
        SCOPED_TRACE(b.name);
        ExpectConvertedUnderLeases(b, {b.model}, {"tt", b.model, "out.txt"}, {"out.txt"});
    }
}

// A texture held under a lease by another program is loaded once its holder lets go, as the
// conversion of its model reads it: no refusal to open it, and the model comes back as it was.
TEST_F(LeasedInputTest, ATextureUnderALeaseLoads) {
    for (const SExampleConverter& b : kExampleConverters) {
        SCOPED_TRACE(b.name);
        ExpectConvertedUnderLeases(b, {b.texture}, {"tt", b.model, "out.txt"}, {"out.txt"});
    }
}

// A batch list held under a lease by another program is read once its holder lets go: every
// command of it converts.
TEST_F(LeasedInputTest, ABatchListUnderALeaseConvertsItsCommands) {
    for (const SExampleConverter& b : kExampleConverters) {
        SCOPED_TRACE(b.name);
        WriteTestFile("list.txt", std::string("tt ") + b.model + " first.txt\ntt first.txt second.txt\n");
        ExpectConvertedUnderLeases(b, {"list.txt"}, {"batchfile", "list.txt"}, {"first.txt", "second.txt"});
    }
}

// A pipe put at a leased model's name while the converter waits for the lease (after the open
// that began the lease's break, before its next look at the name) holds no run: what stands at
// the name is opened without waiting for a peer, and the model refused as one that cannot be
// opened.
TEST_F(LeasedInputTest, APipePutAtALeasedModelsNameHoldsNoRun) {
    converter_test::PreloadScope preload(PIPE_AFTER_REFUSED_OPEN, "verify_asan_link_order=0");
    converter_test::EnvironmentScope name("MORVANE_PIPE_AFTER_REFUSED_OPEN", "leased.txt");
    for (const SExampleConverter& b : kExampleConverters) {
        SCOPED_TRACE(b.name);
        WriteTestFile("leased.txt", ReadTestFile(b.model));
        std::vector<std::unique_ptr<LeaseHolder>> holders;
        bool noLeases = false;
        const std::string why = HoldLeases({"leased.txt"}, holders, &noLeases);
        if (noLeases) GTEST_SKIP() << why;
        ASSERT_EQ("", why);
        const SProgramResult r = RunBounded(b.program, {"tt", "leased.txt", "out.txt"});
        EXPECT_EQ(LeaseHolder::lh_letGo, holders[0]->Finish());
        // The pipe stands at the name: the run met it where a second look would.
        EXPECT_TRUE(std::filesystem::is_fifo("leased.txt"));
        EXPECT_EQ(2, r.exitCode) << r.out << r.err;
        EXPECT_TRUE(Contains(r.out, "Unable to open \"leased.txt\"")) << r.out;
        EXPECT_FALSE(Exists("out.txt"));
        std::filesystem::remove("leased.txt");
    }
}

// A pipe at a model's name holds no run, whether a writer holds its other end (with a model
// written into it, never taken) or nobody does: it is refused as no regular file, at once.
TEST_F(LeasedInputTest, APipeAtAModelsNameHoldsNoRun) {
    ASSERT_EQ(0, mkfifo("piped.txt", 0600));
    for (const SExampleConverter& b : kExampleConverters) {
        for (const bool withWriter : {false, true}) {
            SCOPED_TRACE(std::string(b.name) + (withWriter ? ", with a writer" : ", without a writer"));
            // Open for reading and writing, the pipe opens at once and has a writer.
            const int writer = withWriter ? open("piped.txt", O_RDWR | O_CLOEXEC) : -1;
            if (withWriter) {
                ASSERT_GE(writer, 0) << std::strerror(errno);
                const std::string model = ReadTestFile(b.model);
                ASSERT_EQ(static_cast<ssize_t>(model.size()), write(writer, model.data(), model.size()));
            }
            const SProgramResult r = RunBounded(b.program, {"tt", "piped.txt", "out.txt"});
            if (writer >= 0) close(writer);
            EXPECT_EQ(2, r.exitCode) << r.out << r.err;
            EXPECT_TRUE(Contains(r.out, "\"piped.txt\": not a regular file")) << r.out;
            EXPECT_TRUE(Contains(r.out, "Unable to open \"piped.txt\"")) << r.out;
            EXPECT_FALSE(Exists("out.txt"));
            EXPECT_TRUE(std::filesystem::is_fifo("piped.txt"));
        }
    }
}

}  // namespace
