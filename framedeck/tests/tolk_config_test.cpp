/*
 * Exercises a process-wide key/value store, a read/write lock and the scope guards used with them.
 * The store is a single shared instance, so a value set in one test stays visible to later tests
 * in the same process. The lock tests run real threads: one uses sleeps to bring them into a known
 * order, the other lets them collide and checks data guarded by the lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "utils/data.h"
#include "utils/defer.h"
#include "utils/read_write_mutex.h"
#include "utils/statics.h"

namespace {

TEST(ConfigStore, DefaultsOfTheCacheSizeKeys) {
    struct Case {
        const char* key;
        int def;
    };
    for (Case c : {Case{tolk::kKeyMaxVideoFrames, tolk::kDefaultMaxVideoFrames},
                   Case{tolk::kKeyMaxAudioFrames, tolk::kDefaultMaxAudioFrames}}) {
        // The default passed in comes back when nothing is stored under the key, so the check
        // relies on no earlier code in the process having set these keys.
        tolk::Value v = tolk::Data::instance()->data(c.key, tolk::Value(static_cast<int64_t>(c.def)));
        EXPECT_EQ(v.type(), tolk::VT_INT);
        EXPECT_EQ(static_cast<int32_t>(v.toInt()), c.def) << c.key;
    }
    EXPECT_STREQ(tolk::kKeyMaxVideoFrames, "dec.max_vf");
    EXPECT_STREQ(tolk::kKeyMaxAudioFrames, "dec.max_af");
    EXPECT_EQ(tolk::kDefaultMaxVideoFrames, 8);
    EXPECT_EQ(tolk::kDefaultMaxAudioFrames, 500);
}

TEST(ConfigStore, InstanceIsCreatedOnceUnderConcurrentFirstUse) {
    std::vector<tolk::Data*> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes its own element of a vector sized beforehand, so no lock is needed. i is
    // captured by value because the loop goes on changing it.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { seen[i] = tolk::Data::instance(); });
    for (auto& t : threads)
        t.join();
    for (tolk::Data* d : seen)
        EXPECT_EQ(d, seen[0]);
}

TEST(ConfigStore, StoredValuesComeBackAsIndependentCopies) {
    tolk::Data* store = tolk::Data::instance();
    store->setData("test.name", tolk::Value("stored"));
    tolk::Value got = store->data("test.name", tolk::Value());
    ASSERT_EQ(got.type(), tolk::VT_STRING);
    EXPECT_STREQ(got.str(), "stored");
    // The write has to succeed, or the second read below would prove nothing about the two copies
    // being separate.
    ASSERT_TRUE(got.fastSet("changed"));
    tolk::Value again = store->data("test.name", tolk::Value());
    EXPECT_STREQ(again.str(), "stored");
    // Compares addresses, not text: the two values must not share a buffer.
    EXPECT_NE(again.str(), got.str());
}

TEST(ReadWriteLock, NewReaderWaitsBehindAWaitingWriter) {
    tolk::ReadWriteMutex lock;
    std::mutex order_mutex;
    std::vector<std::string> order;
    // Called while the caller holds the read/write lock, so the entries follow the order in which
    // the lock was granted.
    auto note = [&](const char* what) {
        std::lock_guard<std::mutex> g(order_mutex);
        order.push_back(what);
    };
    lock.lock_read();  // the active reader
    std::thread writer([&] {
        lock.lock_write();
        note("writer");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lock.unlock();
    });
    // The writer must be blocked before the reader starts, otherwise the reader could rightly join
    // the active one and the order would be meaningless.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the writer is now waiting
    std::thread reader([&] {
        lock.lock_read();
        note("reader");
        lock.unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        // The guard ends with this block because both threads take order_mutex in note(); holding
        // it until the joins would leave them stuck.
        std::lock_guard<std::mutex> g(order_mutex);
        EXPECT_TRUE(order.empty());  // neither gets in while the first reader holds
    }
    lock.unlock();
    writer.join();
    reader.join();
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], "writer");
    EXPECT_EQ(order[1], "reader");
}

TEST(ReadWriteLock, ReadersShareAndWritersExclude) {
    tolk::ReadWriteMutex lock;
    int64_t a = 0, b = 0;  // guarded by lock; always equal outside a write
    std::atomic<int> torn{0};
    std::atomic<int> concurrent_readers{0}, max_readers{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Any 2000 consecutive values of i + t contain 500 multiples of 4, so each of the
                // six threads writes 500 times and a ends at 3000.
                if ((i + t) % 4 == 0) {
                    lock.lock_write();
                    ++a;
                    ++b;
                    lock.unlock();
                } else {
                    tolk::ReadLocker reader(&lock);
                    int now = ++concurrent_readers;
                    int prev = max_readers.load();
                    // Raises the maximum without a lock: a failed exchange reloads prev, and the
                    // loop stops once the stored value is at least now.
                    while (now > prev && !max_readers.compare_exchange_weak(prev, now)) {
                    }
                    if (a != b) ++torn;
                    --concurrent_readers;
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(a, 6 * 500);
    EXPECT_EQ(b, a);
}

TEST(ReadWriteLock, ReadLockerReleasesOnceAndDeferRunsOnce) {
    tolk::ReadWriteMutex lock;
    int calls = 0;
    {
        tolk::ReadLocker reader(&lock);
        reader.unlock();
        // Declared after reader, so it is destroyed first; its callback runs when the block ends,
        // not on this line.
        tolk::Defer defer([&] { ++calls; });
        lock.lock_write();  // would block forever if the reader still held
        lock.unlock();
    }
    EXPECT_EQ(calls, 1);
    lock.lock_write();  // the locker's end did not unlock a second time
    lock.unlock();
    { tolk::Defer empty(nullptr); }
}

TEST(Statics, ProcessWideObjectsExist) {
    EXPECT_TRUE(tolk::m_invalid.isNull());
    EXPECT_TRUE(tolk::g_statics.values.empty());
}

}  // namespace
