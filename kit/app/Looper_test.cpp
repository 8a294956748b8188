// Loopers on real threads: order, many posters, the handler chain, quitting, and messengers
// and LockTarget against loopers that are alive, quitting and gone.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "AppDefs.h"
#include "IdleProbe.h"
#include "Looper.h"
#include "Message.h"
#include "Messenger.h"
#include "TestSupport.h"

namespace {

using ts_test::eventually;

// What a test looper saw, kept outside it so that it can be read after the looper is gone.
struct Record {
    std::mutex mutex;
    std::vector<std::string> seen;   // "name:what" for each handler that got a message
    std::vector<int32> values;       // "n" of every 'num ' message, in arrival order
    std::atomic<int> ownUnlocks{0};     // WillUnlock on the looper's thread
    std::atomic<int> otherUnlocks{0};   // and on any other
    std::atomic<bool> unlockedUnheld{false};
    std::atomic<bool> deleted{false};
    std::atomic<bool> allowQuit{true};

    void Saw(const char* name, uint32 what)
    {
        std::lock_guard<std::mutex> lock(mutex);
        char code[5] = {char(what >> 24), char(what >> 16), char(what >> 8), char(what), 0};
        seen.push_back(std::string(name) + ":" + code);
    }
    std::vector<std::string> Seen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return values.size();
    }
};

class TestHandler : public BHandler {
public:
    TestHandler(const char* name, Record* record, uint32 handles) : BHandler(name), fRecord(record), fHandles(handles) {}
    void MessageReceived(BMessage* message) override
    {
        fRecord->Saw(Name(), message->what);
        if (message->what != fHandles)
            BHandler::MessageReceived(message);
    }

private:
    Record* fRecord;
    uint32 fHandles;
};

class TestLooper : public BLooper {
public:
    explicit TestLooper(Record* record) : BLooper("looper"), fRecord(record) {}
    ~TestLooper() override { fRecord->deleted = true; }

    void MessageReceived(BMessage* message) override
    {
        switch (message->what) {
            case 'num ': {
                int32 n = -1;
                message->FindInt32("n", &n);
                std::lock_guard<std::mutex> lock(fRecord->mutex);
                fRecord->values.push_back(n);
                break;
            }
            case 'lock':
                // A nested lock inside a dispatch: its Unlock is not the outermost one.
                Lock();
                Unlock();
                break;
            case 'quit':
                Quit();
                break;
            default:
                fRecord->Saw(Name(), message->what);
                BLooper::MessageReceived(message);
        }
    }
    bool QuitRequested() override { return fRecord->allowQuit; }

protected:
    void WillUnlock() override
    {
        if (!IsLocked())
            fRecord->unlockedUnheld = true;
        (find_thread(nullptr) == Thread() ? fRecord->ownUnlocks : fRecord->otherUnlocks)++;
    }

private:
    Record* fRecord;
};

BMessage number(int32 n)
{
    BMessage m('num ');
    m.AddInt32("n", n);
    return m;
}

// Quits the looper through its messenger and joins its thread.
void quit_and_wait(const BMessenger& messenger, thread_id thread)
{
    ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
    ASSERT_EQ(wait_for_thread(thread, nullptr), B_OK);
}

// A test looper with its record and a messenger to it; it deletes itself when it quits. Tests
// name the parts with a structured binding, in this order.
struct Subject {
    Record record;
    TestLooper* looper = new TestLooper(&record);
    BMessenger messenger{looper};
    thread_id thread = -1;

    explicit Subject(bool run = true)
    {
        if (run)
            thread = looper->Run();
    }
};

} // namespace

TEST(BLooper, OneSendersMessagesArriveInOrder)
{
    ts_test::Watchdog watchdog;
    Subject subject(false);
    auto& [record, looper, messenger, thread] = subject;
    // Messages posted before Run wait in the queue.
    for (int32 i = 0; i < 100; i++) {
        BMessage m = number(i);
        ASSERT_EQ(looper->PostMessage(&m), B_OK);
    }
    thread = looper->Run();
    ASSERT_GT(thread, 0);
    EXPECT_EQ(looper->Run(), thread);
    for (int32 i = 100; i < 2000; i++) {
        BMessage m = number(i);
        ASSERT_EQ(messenger.SendMessage(&m), B_OK);
    }
    ASSERT_TRUE(eventually([&] { return record.Count() == 2000; }));
    quit_and_wait(messenger, thread);
    std::vector<int32> expected(2000);
    for (int32 i = 0; i < 2000; i++)
        expected[i] = i;
    EXPECT_EQ(record.values, expected);
}

TEST(BLooper, ManyThreadsPostingLoseNothing)
{
    ts_test::Watchdog watchdog;
    Subject subject;
    auto& [record, looper, messenger, thread] = subject;
    constexpr int kThreads = 8, kEach = 1000;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; t++) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kEach; i++) {
                BMessage m = number(t * kEach + i);
                EXPECT_EQ(BLooper::PostTo(messenger.LooperToken(), -1, m), B_OK);
            }
        });
    }
    for (auto& p : posters)
        p.join();
    ASSERT_TRUE(eventually([&] { return record.Count() == size_t(kThreads * kEach); }));
    quit_and_wait(messenger, thread);

    // Every message arrived once, and each poster's own messages kept their order.
    std::vector<int> last(kThreads, -1);
    std::vector<bool> got(kThreads * kEach, false);
    for (int32 n : record.values) {
        ASSERT_GE(n, 0);
        EXPECT_FALSE(got[n]);
        got[n] = true;
        EXPECT_GT(n % kEach, last[n / kEach]);
        last[n / kEach] = n % kEach;
    }
}

TEST(BLooper, QuitEndsTheThreadAndMessengersThenFail)
{
    ts_test::Watchdog watchdog;
    Subject subject;
    auto& [record, looper, messenger, thread] = subject;

    // Refused: the looper stays.
    record.allowQuit = false;
    ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
    BMessage m = number(1);
    ASSERT_EQ(messenger.SendMessage(&m), B_OK);
    ASSERT_TRUE(eventually([&] { return record.Count() == 1; }));
    EXPECT_FALSE(record.deleted);

    // Granted: messages behind the quit are deleted unread.
    record.allowQuit = true;
    ASSERT_TRUE(messenger.LockTarget());
    ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
    for (int32 i = 0; i < 50; i++) {
        BMessage behind = number(100 + i);
        ASSERT_EQ(messenger.SendMessage(&behind), B_OK);
    }
    looper->Unlock();
    ASSERT_EQ(wait_for_thread(thread, nullptr), B_OK);
    EXPECT_TRUE(record.deleted);
    EXPECT_EQ(record.Count(), 1u);

    EXPECT_FALSE(messenger.IsValid());
    EXPECT_EQ(messenger.SendMessage(&m), B_BAD_PORT_ID);
    EXPECT_EQ(messenger.SendMessage('none'), B_BAD_PORT_ID);
    EXPECT_EQ(wait_for_thread(thread, nullptr), B_BAD_THREAD_ID);
    EXPECT_EQ(BMessenger().SendMessage('none'), B_BAD_PORT_ID);
}

TEST(BLooper, QuitFromAnyThreadAndBeforeRunning)
{
    ts_test::Watchdog watchdog;
    {
        // From another thread, with the lock held: the caller returns, the looper ends itself.
        Subject s;
        ASSERT_TRUE(s.looper->Lock());
        s.looper->Quit();
        EXPECT_EQ(s.messenger.SendMessage('late'), B_BAD_PORT_ID);
        ASSERT_EQ(wait_for_thread(s.thread, nullptr), B_OK);
        EXPECT_TRUE(s.record.deleted);
    }
    {
        // From its own thread, in a dispatch.
        Subject s;
        ASSERT_EQ(s.looper->PostMessage('quit'), B_OK);
        ASSERT_EQ(wait_for_thread(s.thread, nullptr), B_OK);
        EXPECT_TRUE(s.record.deleted);
    }
    {
        // Never run: deleted at once, with what was queued.
        Subject s(false);
        BMessage m = number(1);
        ASSERT_EQ(s.looper->PostMessage(&m), B_OK);
        ASSERT_TRUE(s.looper->Lock());
        s.looper->Quit();
        EXPECT_TRUE(s.record.deleted);
        EXPECT_EQ(s.messenger.SendMessage(&m), B_BAD_PORT_ID);
        EXPECT_FALSE(s.messenger.LockTarget());
    }
}

TEST(BLooper, UnhandledMessagesWalkTheChainToItsEnd)
{
    ts_test::Watchdog watchdog;
    Subject subject(false);
    auto& [record, looper, toLooper, thread] = subject;
    TestHandler view("view", &record, 'view');
    TestHandler parent("parent", &record, 'prnt');
    TestHandler other("other", &record, 'othr');
    looper->AddHandler(&view);
    looper->AddHandler(&parent);
    looper->AddHandler(&other);
    view.SetNextHandler(&parent);   // parent's next handler is the looper, set by AddHandler
    EXPECT_EQ(looper->CountHandlers(), 4);
    EXPECT_EQ(view.Looper(), looper);

    BMessenger toView(&view);
    BMessenger toOther(&other, looper);
    status_t status = B_OK;
    TestHandler loose("loose", &record, 0);
    BMessenger toLoose(&loose, nullptr, &status);
    EXPECT_EQ(status, B_BAD_HANDLER);

    thread = looper->Run();
    ASSERT_EQ(toView.SendMessage('view'), B_OK);   // handled at once
    ASSERT_EQ(toView.SendMessage('prnt'), B_OK);   // handled one step on
    ASSERT_EQ(toView.SendMessage('none'), B_OK);   // through the looper to the end, dropped
    ASSERT_TRUE(toOther.LockTarget());
    BLooper* locked = nullptr;
    EXPECT_EQ(toOther.Target(&locked), &other);
    EXPECT_EQ(locked, looper);
    // A message for a handler that has gone is dropped, not given to anyone else.
    EXPECT_TRUE(looper->RemoveHandler(&other));
    EXPECT_EQ(toOther.Target(nullptr), nullptr);
    EXPECT_FALSE(looper->RemoveHandler(looper));
    looper->Unlock();
    ASSERT_EQ(toOther.SendMessage('othr'), B_OK);
    ASSERT_EQ(toView.SendMessage('last'), B_OK);
    ASSERT_TRUE(eventually([&] { return record.Seen().size() == 9; }));

    std::vector<std::string> expected = {
        "view:view",
        "view:prnt", "parent:prnt",
        "view:none", "parent:none", "looper:none",
        "view:last", "parent:last", "looper:last",
    };
    EXPECT_EQ(record.Seen(), expected);
    // The handlers go before the looper: they leave it on their way.
    ASSERT_TRUE(toView.LockTarget());
    looper->RemoveHandler(&view);
    looper->RemoveHandler(&parent);
    looper->Unlock();
    quit_and_wait(toLooper, thread);
}

TEST(BLooper, LockIsRecursiveAndWillUnlockComesOncePerOutermostUnlock)
{
    ts_test::Watchdog watchdog;
    Subject subject;
    auto& [record, looper, messenger, thread] = subject;

    ASSERT_TRUE(looper->Lock());
    ASSERT_TRUE(looper->Lock());
    EXPECT_TRUE(looper->IsLocked());
    bool lockedElsewhere = true;
    std::thread([&] { lockedElsewhere = looper->IsLocked(); }).join();
    EXPECT_FALSE(lockedElsewhere);
    looper->Unlock();
    EXPECT_EQ(record.otherUnlocks, 0);
    // Posting never waits for the lock: the display thread posts while a looper holds it.
    std::thread([&] { EXPECT_EQ(messenger.SendMessage('lock'), B_OK); }).join();
    looper->Unlock();
    EXPECT_EQ(record.otherUnlocks, 1);
    EXPECT_FALSE(looper->IsLocked());

    // One dispatch, with a nested lock inside it: one outermost unlock on the looper's thread.
    ASSERT_TRUE(eventually([&] { return record.ownUnlocks == 1; }));
    ASSERT_TRUE(looper->Lock());
    looper->Unlock();
    EXPECT_EQ(record.otherUnlocks, 2);
    looper->Unlock();   // not held: nothing happens
    EXPECT_EQ(record.otherUnlocks, 2);
    EXPECT_EQ(record.ownUnlocks, 1);
    EXPECT_FALSE(record.unlockedUnheld);
    quit_and_wait(messenger, thread);
}

TEST(BLooper, LockTargetNeverTouchesALooperThatDies)
{
    ts_test::Watchdog watchdog;
    // Threads keep locking a looper through its messenger while it quits; each either gets a
    // live looper and can use it, or is told it is gone.
    for (int round = 0; round < 20; round++) {
        Subject subject;
        auto& [record, looper, messenger, thread] = subject;
        std::atomic<int> locked{0};
        std::atomic<bool> stop{false};
        std::vector<std::thread> lockers;
        for (int t = 0; t < 4; t++) {
            lockers.emplace_back([&] {
                while (!stop) {
                    if (!messenger.LockTarget())
                        continue;
                    BLooper* target = nullptr;
                    messenger.Target(&target);
                    if (target) {
                        EXPECT_TRUE(target->IsLocked());
                        locked++;
                        target->Unlock();
                    } else {
                        ADD_FAILURE() << "locked a looper that Target cannot name";
                    }
                }
            });
        }
        ASSERT_TRUE(eventually([&] { return locked > 10; }));
        ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
        ASSERT_EQ(wait_for_thread(thread, nullptr), B_OK);
        EXPECT_FALSE(messenger.LockTarget());
        stop = true;
        for (auto& l : lockers)
            l.join();
        EXPECT_TRUE(record.deleted);
    }
}

// Idle probes waited for side by side on one looper (two waiters, or a wait that gave up with
// its probe still going round) each come to rest; a probe given up is not reached for a later
// wait on it.
TEST(BLooper, IdleProbesSideBySideAreEachReachedAndAGivenUpOneStaysForgotten)
{
    ts_test::Watchdog watchdog;
    Subject subject;
    auto& [record, looper, messenger, thread] = subject;
    // The looper is held while the probes are posted, so that both wait in its queue together.
    ASSERT_TRUE(looper->Lock());
    int64 first = kit::post_idle_probe(looper->LooperToken());
    int64 second = kit::post_idle_probe(looper->LooperToken());
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_FALSE(kit::wait_for_idle_probe(first, 20000));
    kit::forget_idle_probe(first);
    looper->Unlock();
    EXPECT_TRUE(kit::wait_for_idle_probe(second, 5000000));
    // The first went round before the second came to rest, and its waiter has gone.
    int64 third = kit::post_idle_probe(looper->LooperToken());
    EXPECT_TRUE(kit::wait_for_idle_probe(third, 5000000));
    EXPECT_FALSE(kit::wait_for_idle_probe(first, 0));
    quit_and_wait(messenger, thread);
}
