// Blocking queues: order and wrap-around, full and empty blocking, several
// senders with one receiver, bad handles and the queue limit.
#include <gtest/gtest.h>

#include "death_style.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Port/COMPAT/rtos.h"

namespace {

using Clock = std::chrono::steady_clock;

// Ends the test program when a blocked queue never wakes up, instead of
// hanging the whole run.
class StallGuard
{
public:
    // The initialiser starts the watchdog thread at once. It sleeps until the destructor sets
    // m_done or the time runs out; wait_for with a predicate returns false only if m_done is still
    // false at the deadline, so a finished test never aborts.
    explicit StallGuard(int seconds)
        : m_thread([this, seconds] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_cond.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; })) {
                  fprintf(stderr, "queue test stalled: a wake-up was lost\n");
                  std::abort();
              }
          })
    {
    }
    ~StallGuard()
    {
        {
            // Setting the flag under the mutex closes the gap between the watcher testing m_done
            // and going to sleep; without it the notification could fall into that gap and be
            // missed.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_cond.notify_all();
        // A std::thread destroyed while still joinable ends the program, and the thread uses the
        // members above until it returns.
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_done = false;
    // Keep this member last: members are built in declaration order, and the thread uses the
    // mutex, the condition variable and the flag as soon as it starts.
    std::thread m_thread;
};

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class Queue : public ::testing::Test
{
protected:
    void SetUp() override { q_init(); }
};

TEST_F(Queue, KeepsOrderAcrossWrapAround)
{
    // Two pushes and two pops a round keep the count at 2 or less, so no call blocks, while 20
    // records in all pass through 3 places.
    q_handle h = q_create(sizeof(int), 3);
    ASSERT_GE(h, 0);
    int next = 0;
    int expect = 0;
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(q_push_block(h, &next), 0);
            ++next;
        }
        for (int i = 0; i < 2; ++i) {
            int got = -1;
            ASSERT_EQ(q_pop_block(h, &got), 0);
            EXPECT_EQ(got, expect++);
        }
    }
    EXPECT_EQ(q_count(h), 0);
}

TEST_F(Queue, CopiesTheWholeRecord)
{
    struct Record
    {
        U8 bytes[20];
    };
    q_handle h = q_create(sizeof(Record), 10);
    ASSERT_GE(h, 0);
    Record in;
    for (int i = 0; i < 20; ++i) {
        in.bytes[i] = static_cast<U8>(0xA0 + i);
    }
    ASSERT_EQ(q_push_wait(h, &in, 5), 0);
    // Overwriting the source after the push shows whether the pop returns 0xA0 from a copy or 0
    // from the caller's memory.
    in.bytes[0] = 0;  // the queue holds its own copy
    Record out;
    memset(&out, 0, sizeof(out));
    ASSERT_EQ(q_pop_wait(h, &out, 5), 0);
    EXPECT_EQ(out.bytes[0], 0xA0);
    EXPECT_EQ(out.bytes[19], 0xA0 + 19);
}

TEST_F(Queue, FullQueueBlocksTheNextPushUntilAPop)
{
    // A lost wake-up would leave sender.join() waiting forever; the guard turns that into an abort
    // after 120 seconds.
    StallGuard guard(120);
    q_handle h = q_create(sizeof(int), 10);
    ASSERT_GE(h, 0);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(q_push_block(h, &i), 0);
    }
    std::atomic<bool> pushed{false};
    std::thread sender([&] {
        // The loop above filled the queue with 0 to 9, so 10 is the next value in sequence and its
        // place in the order can be checked below.
        int eleventh = 10;
        q_push_wait(h, &eleventh, 1);  // the time-out has no effect
        pushed = true;
    });
    // The pause gives the sender time to reach its push. A slow machine can't make the check below
    // fail, since a sender that has not started has not set the flag either.
    SleepMs(150);
    EXPECT_FALSE(pushed.load());
    int got = -1;
    ASSERT_EQ(q_pop_block(h, &got), 0);
    EXPECT_EQ(got, 0);
    sender.join();
    EXPECT_TRUE(pushed.load());
    // Ten records, less the one popped, plus the one that was waiting. The join before this
    // ensures that the push has finished.
    EXPECT_EQ(q_count(h), 10);
    for (int i = 1; i <= 10; ++i) {
        ASSERT_EQ(q_pop_block(h, &got), 0);
        EXPECT_EQ(got, i);  // the blocked push became the newest
    }
}

TEST_F(Queue, PushWakesAReceiverBlockedOnAnEmptyQueue)
{
    StallGuard guard(120);
    q_handle h = q_create(sizeof(int), 4);
    ASSERT_GE(h, 0);
    std::atomic<bool> popped{false};
    int got = -1;
    // The receiver writes got without a lock; that is sound because the test reads it only after
    // join(), which orders the two accesses.
    std::thread receiver([&] {
        q_pop_wait(h, &got, 1);  // the time-out has no effect
        popped = true;
    });
    SleepMs(150);
    EXPECT_FALSE(popped.load());
    int value = 42;
    ASSERT_EQ(q_push_block(h, &value), 0);
    receiver.join();
    EXPECT_TRUE(popped.load());
    EXPECT_EQ(got, 42);
}

// The pair identifies each record, so the receiver can check the order per sender; the order
// between different senders is left open.
struct Item
{
    int producer;
    int sequence;
};

struct ManyToOneCase
{
    int producers;
    int perProducer;
    int capacity;
    bool slowReceiver;
};

// Queue supplies the SetUp that calls q_init, and WithParamInterface supplies GetParam without a
// second Test base.
class QueueManyToOne : public Queue, public ::testing::WithParamInterface<ManyToOneCase>
{
};

// Several senders on a (mostly) full queue and one receiver: every record
// arrives, each sender's records in order, and nobody stays asleep.
TEST_P(QueueManyToOne, EveryRecordArrivesInSenderOrder)
{
    const ManyToOneCase& c = GetParam();
    StallGuard guard(300);
    q_handle h = q_create(sizeof(Item), c.capacity);
    ASSERT_GE(h, 0);

    std::vector<std::thread> senders;
    for (int p = 0; p < c.producers; ++p) {
        // p is captured by value because the loop changes it; c may be a reference because the
        // parameter outlives the threads, which are joined before the test ends normally.
        senders.emplace_back([h, p, &c] {
            for (int s = 0; s < c.perProducer; ++s) {
                Item item{p, s};
                q_push_block(h, &item);
            }
        });
    }
    std::vector<int> nextSequence(static_cast<size_t>(c.producers), 0);
    int outOfOrder = 0;
    // The receiver stops by count, not by an end marker: 4 senders with 5000 records each make
    // 20000 pops. A lost record leaves the last pop waiting until the guard fires.
    for (int n = 0; n < c.producers * c.perProducer; ++n) {
        Item item{-1, -1};
        ASSERT_EQ(q_pop_block(h, &item), 0);
        // Both bounds are checked before producer is used as an index; the -1 it starts with shows
        // a pop that wrote nothing.
        ASSERT_GE(item.producer, 0);
        ASSERT_LT(item.producer, c.producers);
        if (item.sequence != nextSequence[static_cast<size_t>(item.producer)]) {
            ++outOfOrder;
        }
        // Expecting the number after the one received counts a gap once: if 5 is due and 7
        // arrives, one error is counted and 8 is due next.
        nextSequence[static_cast<size_t>(item.producer)] = item.sequence + 1;
        // Pausing after every 64th record lets the senders fill the queue and block again and
        // again.
        if (c.slowReceiver && n % 64 == 0) {
            SleepMs(1);
        }
    }
    for (std::thread& t : senders) {
        t.join();
    }
    EXPECT_EQ(outOfOrder, 0);
    for (int p = 0; p < c.producers; ++p) {
        EXPECT_EQ(nextSequence[static_cast<size_t>(p)], c.perProducer) << "sender " << p;
    }
    EXPECT_EQ(q_count(h), 0);
}

// Capacities 1 and 2 make nearly every push meet a full queue; the slow case pauses 94 times over
// its 6000 records.
INSTANTIATE_TEST_SUITE_P(Cases, QueueManyToOne,
                         ::testing::Values(ManyToOneCase{4, 5000, 1, false}, ManyToOneCase{8, 2000, 2, false},
                                           ManyToOneCase{3, 2000, 10, true}, ManyToOneCase{16, 500, 10, false}));

TEST_F(Queue, BadHandlesAndSizesAreRefused)
{
    int value = 1;
    EXPECT_EQ(q_push_block(-1, &value), -1);
    EXPECT_EQ(q_pop_block(-1, &value), -1);
    // Q_MAX_QUEUES is the first handle past the end, since the last one given out is Q_MAX_QUEUES
    // - 1.
    EXPECT_EQ(q_push_wait(Q_MAX_QUEUES, &value, 0), -1);
    EXPECT_EQ(q_pop_wait(1000, &value, 0), -1);
    EXPECT_EQ(q_count(-5), -1);
    EXPECT_EQ(q_create(0, 4), -1);
    EXPECT_EQ(q_create(4, 0), -1);
    EXPECT_EQ(q_create(-4, 4), -1);
    q_handle h = q_create(sizeof(int), 2);
    ASSERT_GE(h, 0);
    EXPECT_EQ(q_push_block(h, nullptr), -1);
    EXPECT_EQ(q_pop_block(h, nullptr), -1);
    EXPECT_EQ(q_push_block(h + 1, &value), -1);  // not created yet
}

// Creates queues until the list is full; in a child process, so that the
// other tests keep their free slots.
TEST(QueueList, RefusesQueuesBeyondThirtyTwoWithAMessage)
{
    PANEL_THREADSAFE_DEATH_TESTS();
    // The child's exit code tells which check failed: 2 for the last handle, 3 for a further
    // create that was not refused, 4 for the last queue not working. Passing needs code 0 and the
    // message on stderr.
    EXPECT_EXIT(
        {
            q_init();
            std::vector<q_handle> handles;
            for (;;) {
                q_handle h = q_create(sizeof(int), 1);
                if (h < 0) {
                    break;
                }
                handles.push_back(h);
            }
            if (handles.empty() || handles.back() != Q_MAX_QUEUES - 1) {
                std::exit(2);
            }
            if (q_create(sizeof(int), 1) != -1) {
                std::exit(3);
            }
            int value = 7;
            if (q_push_block(handles.back(), &value) != 0 || q_pop_block(handles.back(), &value) != 0 ||
                value != 7) {
                // Reached when the last queue can't carry a value after the refusals, which must
                // leave existing queues usable.
                std::exit(4);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "all 32 queues are in use");
}

}  // namespace
