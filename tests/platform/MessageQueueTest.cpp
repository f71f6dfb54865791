/*
 * Tests the message queue that belongs to each thread and the window objects that receive from it.
 * Posting puts a message in the target thread's queue, peek or get takes it out there, and
 * dispatch hands it to the window's procedure; sending calls the procedure directly and skips the
 * queue. The tests run on one thread and so share its queue, which is why several of them empty it
 * first.
 */
#include "platform/MessageQueue.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records what reaches it and answers id + 1.
class RecordingWindow : public platform::WindowProcedure {
public:
    intptr_t HandleMessage(platform::WindowHandle window, unsigned id, uintptr_t wParam,
                           intptr_t lParam) override {
        received.push_back(platform::Message{window, id, wParam, lParam});
        // Adding 1 sets a handled message apart from the 0 that dispatch and send give when no
        // handler ran.
        return static_cast<intptr_t>(id) + 1;
    }
    // Has no lock: handlers are expected to run only on the window's own thread, which is also the
    // one that reads this.
    std::vector<platform::Message> received;
};

// Peek accepts a null message and simply drops what it removes, whereas GetMessage answers -1 for
// one.
void DrainQueue() {
    while (platform::PeekMessage(nullptr, 0, 0, 0, true)) {}
}

// Lives on the test's stack while the worker reads it, so the worker must be joined before the
// test returns.
struct SPostRequest {
    platform::ThreadId thread;
    platform::WindowHandle window;
};

// Posts two thread messages and one window message from another thread.
void PostFromWorker(platform::Worker&, void* userData) {
    const auto* request = static_cast<const SPostRequest*>(userData);
    platform::PostToThread(request->thread, platform::kMsgAppWake, 1, 2);
    platform::PostToWindow(request->window, platform::kMsgChar, 'a', 3);
    platform::PostToThread(request->thread, platform::kMsgAppEndLoop, 42, 0);
}

}  // namespace

TEST(MessageQueue, PostsFromAnotherThreadArriveInOrderAndDispatch) {
    RecordingWindow procedure;
    const platform::WindowHandle window = platform::CreateWindowObject(&procedure);
    ASSERT_NE(0u, window);
    EXPECT_EQ(platform::CurrentThreadId(), platform::WindowThread(window));

    SPostRequest request{platform::CurrentThreadId(), window};
    platform::Worker worker;
    ASSERT_TRUE(worker.Start(&PostFromWorker, &request));

    platform::Message message;
    std::vector<unsigned> ids;
    // Ends only when the message posted last is taken, so it relies on nothing being lost; a
    // missing end message would leave GetMessage blocking for good.
    do {
        ASSERT_EQ(1, platform::GetMessage(&message));  // blocks until the worker posts
        ids.push_back(message.id);
        platform::DispatchMessage(message);
    } while (message.id != platform::kMsgAppEndLoop);
    worker.Join();

    EXPECT_EQ((std::vector<unsigned>{platform::kMsgAppWake, platform::kMsgChar, platform::kMsgAppEndLoop}), ids);
    // `message` still holds the last one taken, so this is the 42 posted with the end message.
    EXPECT_EQ(42u, message.wParam);
    ASSERT_EQ(1u, procedure.received.size());  // thread messages reach no window
    EXPECT_EQ(window, procedure.received[0].window);
    EXPECT_EQ('a', static_cast<int>(procedure.received[0].wParam));
    EXPECT_EQ(3, procedure.received[0].lParam);
    platform::DestroyWindowObject(window);
}

TEST(MessageQueue, PeekFiltersByWindowAndIdRange) {
    // A leftover message would be the first one the unfiltered peeks below find.
    DrainQueue();
    RecordingWindow first, second;
    const platform::WindowHandle a = platform::CreateWindowObject(&first);
    const platform::WindowHandle b = platform::CreateWindowObject(&second);
    // The wParam values 1 to 4 number the messages in posting order, so each can be told apart
    // later.
    ASSERT_TRUE(platform::PostToWindow(a, platform::kMsgKeyDown, 1, 0));
    ASSERT_TRUE(platform::PostToWindow(b, platform::kMsgChar, 2, 0));
    ASSERT_TRUE(platform::PostToWindow(a, platform::kMsgSysChar, 3, 0));
    ASSERT_TRUE(platform::PostToWindow(a, platform::kMsgImeChar, 4, 0));

    platform::Message message;
    // Without removal the same message is seen again.
    ASSERT_TRUE(platform::PeekMessage(&message, 0, 0, 0, false));
    EXPECT_EQ(platform::kMsgKeyDown, message.id);
    ASSERT_TRUE(platform::PeekMessage(&message, 0, 0, 0, false));
    EXPECT_EQ(platform::kMsgKeyDown, message.id);

    // Window a's character messages, skipping b's and a's key message.
    ASSERT_TRUE(platform::PeekMessage(&message, a, platform::kMsgChar, platform::kMsgSysDeadChar, true));
    EXPECT_EQ(platform::kMsgSysChar, message.id);
    EXPECT_FALSE(platform::PeekMessage(&message, a, platform::kMsgChar, platform::kMsgSysDeadChar, true));
    ASSERT_TRUE(platform::PeekMessage(&message, a, platform::kMsgImeChar, platform::kMsgImeChar, true));
    EXPECT_EQ(4u, message.wParam);
    // Messages 3 and 4 are gone; 1 and 2 remain, and taking others from behind them has not
    // disturbed them.
    EXPECT_EQ(2u, platform::QueuedMessageCount());

    ASSERT_TRUE(platform::PeekMessage(&message, b, 0, 0, true));
    EXPECT_EQ(platform::kMsgChar, message.id);
    ASSERT_TRUE(platform::PeekMessage(&message, 0, 0, 0, true));
    EXPECT_EQ(platform::kMsgKeyDown, message.id);
    EXPECT_FALSE(platform::PeekMessage(&message, 0, 0, 0, true));
    platform::DestroyWindowObject(a);
    platform::DestroyWindowObject(b);
}

TEST(MessageQueue, QuitMessageEndsGet) {
    DrainQueue();
    platform::PostQuit(7);
    platform::Message message;
    // Quit answers 0 but still fills in the message, so its exit code can be read from wParam. The
    // error answer is -1, so a loop that runs while the result is not 0 would not stop on an
    // error.
    EXPECT_EQ(0, platform::GetMessage(&message));
    EXPECT_EQ(platform::kMsgQuit, message.id);
    EXPECT_EQ(7u, message.wParam);
    EXPECT_EQ(-1, platform::GetMessage(nullptr));
}

TEST(MessageQueue, DestroyingAWindowDropsItsMessagesAndRefusesPosts) {
    DrainQueue();
    RecordingWindow kept, gone;
    const platform::WindowHandle keep = platform::CreateWindowObject(&kept);
    const platform::WindowHandle drop = platform::CreateWindowObject(&gone);
    platform::PostToWindow(drop, platform::kMsgKeyDown, 1, 0);
    platform::PostToWindow(keep, platform::kMsgKeyUp, 2, 0);
    platform::PostToWindow(drop, platform::kMsgChar, 3, 0);
    // Built by hand to stand for a message that was already out of the queue when its window went,
    // where destroying the window cannot reach it.
    const platform::Message stale{drop, platform::kMsgClose, 0, 0};

    // Has to remove the first and third messages and leave the one between them, which is for the
    // other window.
    ASSERT_TRUE(platform::DestroyWindowObject(drop));
    EXPECT_FALSE(platform::DestroyWindowObject(drop));
    EXPECT_FALSE(platform::IsWindowObject(drop));
    EXPECT_FALSE(platform::PostToWindow(drop, platform::kMsgKeyDown, 1, 0));
    EXPECT_EQ(0, platform::DispatchMessage(stale));  // a message taken before the destroy

    platform::Message message;
    ASSERT_TRUE(platform::PeekMessage(&message, 0, 0, 0, true));
    EXPECT_EQ(keep, message.window);
    EXPECT_EQ(platform::kMsgKeyUp + 1, platform::DispatchMessage(message));
    EXPECT_FALSE(platform::PeekMessage(&message, 0, 0, 0, true));
    EXPECT_TRUE(gone.received.empty());
    platform::DestroyWindowObject(keep);
}

namespace {
struct SSendRequest {
    platform::WindowHandle window;
    intptr_t answer;
};
void SendFromWorker(platform::Worker&, void* userData) {
    auto* request = static_cast<SSendRequest*>(userData);
    request->answer = platform::SendToWindow(request->window, platform::kMsgApp, 1, 2);
}
}  // namespace

TEST(MessageQueue, SendCallsTheHandlerOnlyOnTheWindowsThread) {
    RecordingWindow procedure;
    const platform::WindowHandle window = platform::CreateWindowObject(&procedure);
    // On the window's own thread the handler runs inside the call and its answer comes straight
    // back; nothing has to be taken from the queue.
    EXPECT_EQ(platform::kMsgApp + 1, platform::SendToWindow(window, platform::kMsgApp, 5, 6));
    ASSERT_EQ(1u, procedure.received.size());

    // The -1 is an answer no path should give, so the 0 checked below must have come from the
    // worker's send.
    SSendRequest request{window, -1};
    platform::Worker worker;
    ASSERT_TRUE(worker.Start(&SendFromWorker, &request));
    // This thread handles no messages while it joins, so a send that waited for the window's
    // thread would hang here. It has to fail at once instead, with the handler's count still at 1.
    worker.Join();
    EXPECT_EQ(0, request.answer);
    EXPECT_EQ(1u, procedure.received.size());
    platform::DestroyWindowObject(window);
    EXPECT_EQ(0, platform::SendToWindow(window, platform::kMsgApp, 5, 6));
    EXPECT_EQ(0u, platform::CreateWindowObject(nullptr));
}

TEST(MessageQueue, AFullQueueRefusesMorePosts) {
    // The loop expects exactly kMaxQueuedMessages posts to fit, so a single leftover would make
    // its last one fail.
    DrainQueue();
    const platform::ThreadId self = platform::CurrentThreadId();
    for (size_t i = 0; i < platform::kMaxQueuedMessages; ++i)
        ASSERT_TRUE(platform::PostToThread(self, platform::kMsgApp, i, 0));
    EXPECT_FALSE(platform::PostToThread(self, platform::kMsgApp, 0, 0));
    platform::Message message;
    ASSERT_TRUE(platform::PeekMessage(&message, 0, 0, 0, true));
    // The refused post pushed nothing out: the oldest message, with i = 0, is still at the front.
    // Taking it frees one place for the next post.
    EXPECT_EQ(0u, message.wParam);
    EXPECT_TRUE(platform::PostToThread(self, platform::kMsgApp, 0, 0));
    // A queue left full would make the posts of later tests fail.
    DrainQueue();
}

namespace {
void ReportOwnThread(platform::Worker&, void* userData) {
    // Makes sure the thread really had a queue, so that the refusal after the join comes from its
    // end and not from a queue that never existed.
    platform::EnsureMessageQueue();
    *static_cast<platform::ThreadId*>(userData) = platform::CurrentThreadId();
}
}  // namespace

TEST(MessageQueue, PostingToAThreadWithoutAQueueFails) {
    platform::ThreadId ended = 0;
    platform::Worker worker;
    ASSERT_TRUE(worker.Start(&ReportOwnThread, &ended));
    worker.Join();
    // The thread had a queue, but it went with the thread.
    EXPECT_FALSE(platform::PostToThread(ended, platform::kMsgApp, 0, 0));
    EXPECT_FALSE(platform::PostToThread(0, platform::kMsgApp, 0, 0));
}
