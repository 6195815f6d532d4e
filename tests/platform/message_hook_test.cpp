/*
 * Covers window handles and the application message hook. WindowHandle gives each QObject a fixed
 * id that stops being valid once the object is destroyed. PostMessage, from any thread, queues a
 * WindowMessageEvent that the target handles when the event loop runs. The hook set with
 * SetApplicationOnMessage sees each posted message first and drops the ones it marks handled,
 * inside nested loops as well. HookTest saves the previous hook and restores it, so one test's
 * hook cannot reach the next test.
 */
#include "platform/last_error.h"
#include "platform/message_hook.h"
#include "platform/window_handles.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <cerrno>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// A window that records the messages that reach it.
class Window : public QObject {
public:
    std::vector<MSG> received;
    bool event(QEvent* e) override {
        // Other events go on to QObject::event, so Qt's own handling still runs.
        if (e->type() != WindowMessageEvent::EventType()) return QObject::event(e);
        received.push_back(static_cast<WindowMessageEvent*>(e)->Message());
        return true;
    }
};

// A hook that takes the messages numbered `mine` and lets the rest through.
class Hook {
public:
    uint32_t mine = WM_USER + 7;
    std::vector<uint32_t> seen;
    QEventLoop* loopToQuit = nullptr;
    void OnMessage(MSG& msg, bool& handled) {
        seen.push_back(msg.message);
        // Setting handled decides whether the message is dropped before it reaches the window.
        handled = msg.message == mine;
        // Quitting here lets the nested-loop test return as soon as the hook has seen a message.
        if (loopToQuit) loopToQuit->quit();
    }
    void Other(MSG&, bool&) {}
};

// Installs a hook for one test and puts the previous one back.
class HookTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = ApplicationOnMessage(); }
    void TearDown() override { SetApplicationOnMessage(previous_); }
    TMessageEvent previous_;
};

}  // namespace

TEST(WindowHandles, IdsBelongToObjectsForTheirLife) {
    auto a = std::make_unique<QObject>();
    QObject b;
    const HWND id = WindowHandle(a.get());
    EXPECT_NE(id, kNullWindow);
    EXPECT_EQ(WindowHandle(a.get()), id);
    EXPECT_NE(WindowHandle(&b), id);
    EXPECT_EQ(WindowObject(id), a.get());
    EXPECT_EQ(WindowHandle(nullptr), kNullWindow);
    a.reset();
    // Destroying the object ends the id. Afterwards PostMessage fails and sets the last error to
    // EINVAL.
    EXPECT_FALSE(IsWindow(id));
    SetLastError(0);
    EXPECT_FALSE(PostMessage(id, WM_USER, 0, 0)) << "a window that is gone takes no messages";
    EXPECT_EQ(GetLastError(), uint32_t(EINVAL));
}

TEST(WindowHandles, PostedMessagesArriveLaterFromAnyThread) {
    Window window;
    const HWND id = WindowHandle(&window);
    ASSERT_TRUE(PostMessage(id, WM_USER + 1, 11, -12));
    // PostMessage returns before delivery. Nothing arrives until events are processed.
    EXPECT_TRUE(window.received.empty()) << "queued, not sent";
    std::thread worker([id] { PostMessage(id, WM_USER + 2, 21, 22); });
    worker.join();
    // The main thread delivers both messages here in posting order, the worker's included.
    QCoreApplication::processEvents();
    ASSERT_EQ(window.received.size(), 2u);
    EXPECT_EQ(window.received[0].hwnd, id);
    EXPECT_EQ(window.received[0].message, WM_USER + 1);
    EXPECT_EQ(window.received[0].wParam, 11u);
    // lParam keeps its sign on the way through the queue.
    EXPECT_EQ(window.received[0].lParam, -12);
    EXPECT_EQ(window.received[1].message, WM_USER + 2);
}

TEST_F(HookTest, HandledMessagesAreDroppedAndOthersReachTheWindow) {
    Window window;
    Hook hook;
    SetApplicationOnMessage(TMessageEvent::Bind<&Hook::OnMessage>(&hook));
    PostMessage(WindowHandle(&window), hook.mine, 0, 0);
    PostMessage(WindowHandle(&window), WM_USER + 8, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(hook.seen, (std::vector<uint32_t>{WM_USER + 7, WM_USER + 8}));
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_EQ(window.received[0].message, WM_USER + 8u);

    // An empty TMessageEvent removes the hook, so the message the hook took before now reaches the
    // window.
    SetApplicationOnMessage({});
    PostMessage(WindowHandle(&window), hook.mine, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(hook.seen.size(), 2u) << "no hook, no filtering";
    EXPECT_EQ(window.received.size(), 2u);
}

TEST_F(HookTest, RunsInsideANestedEventLoop) {
    Window window;
    Hook hook;
    SetApplicationOnMessage(TMessageEvent::Bind<&Hook::OnMessage>(&hook));
    QEventLoop outer;
    bool nestedSawIt = false;
    QTimer::singleShot(0, [&] {
        // A modal dialog's loop: the message is posted and handled inside it.
        QEventLoop nested;
        hook.loopToQuit = &nested;
        PostMessage(WindowHandle(&window), hook.mine, 0, 0);
        // The 5-second timer ends the nested loop even if the hook never sees the message, so the
        // test fails instead of hanging.
        QTimer::singleShot(5000, &nested, &QEventLoop::quit);
        nested.exec();
        // This is read inside the timer callback, after the nested loop and before the outer one
        // quits, so it records what the nested loop delivered.
        nestedSawIt = hook.seen.size() == 1;
        hook.loopToQuit = nullptr;
        outer.quit();
    });
    outer.exec();
    EXPECT_TRUE(nestedSawIt);
    // The hook handled the message, so the window received nothing.
    EXPECT_TRUE(window.received.empty());
}

TEST(MessageHook, BindingsCompareByObjectAndMethod) {
    Hook a, b;
    EXPECT_EQ(TMessageEvent::Bind<&Hook::OnMessage>(&a), TMessageEvent::Bind<&Hook::OnMessage>(&a));
    EXPECT_NE(TMessageEvent::Bind<&Hook::OnMessage>(&a), TMessageEvent::Bind<&Hook::OnMessage>(&b));
    EXPECT_NE(TMessageEvent::Bind<&Hook::OnMessage>(&a), TMessageEvent::Bind<&Hook::Other>(&a));
    // A default-constructed TMessageEvent converts to false and differs from any binding.
    EXPECT_FALSE(TMessageEvent());
    EXPECT_NE(TMessageEvent(), TMessageEvent::Bind<&Hook::OnMessage>(&a));
}
