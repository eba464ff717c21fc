// The registry of live host objects: ids are never reused, look-ups check the kind, removed objects live on
// while someone still holds them, and many threads may add, find and remove at once.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "host/handle_registry.h"

namespace {

// Decoder and Player have the same members, so a look-up can tell them apart by type alone and not
// by content.
struct Decoder {
    int value = 0;
};
struct Player {
    int value = 0;
};

// Ids run 1, 2, then 3 after id 1 was removed. The refused null pointer adds no entry, so the
// final size of 2 counts the second and third objects.
TEST(HandleRegistry, IdsGrowFromOneAndAreNeverReused) {
    host::HandleRegistry registry;
    const auto first = registry.add(std::make_shared<Decoder>());
    const auto second = registry.add(std::make_shared<Player>());
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_NE(registry.remove<Decoder>(first), nullptr);
    const auto third = registry.add(std::make_shared<Decoder>());
    EXPECT_EQ(third, 3) << "a removed id is never handed out again";
    EXPECT_EQ(registry.find<Decoder>(first), nullptr) << "a stale id names nothing";
    EXPECT_EQ(registry.add(std::shared_ptr<Decoder>()), 0) << "no object, no id";
    EXPECT_EQ(registry.size(), 2u);
}

// A miss is a null pointer, whether the id is unknown or its object has another type. The entry
// must survive such a miss, which is why the right kind is looked up again after the wrong remove.
TEST(HandleRegistry, LookUpsOfAnotherKindUnknownIdsAndZeroMiss) {
    host::HandleRegistry registry;
    auto decoder = std::make_shared<Decoder>(Decoder{7});
    const auto id = registry.add(decoder);
    EXPECT_EQ(registry.find<Decoder>(id), decoder);
    EXPECT_EQ(registry.find<Player>(id), nullptr);
    EXPECT_EQ(registry.remove<Player>(id), nullptr);
    EXPECT_EQ(registry.find<Decoder>(id), decoder) << "a remove of the wrong kind leaves the entry";
    // This registry has handed out just one id, so id + 1 is one that nobody has been given yet.
    for (host::HandleRegistry::Id bad : {host::HandleRegistry::Id{0}, host::HandleRegistry::Id{-1}, id + 1})
        EXPECT_EQ(registry.find<Decoder>(bad), nullptr) << bad;
    EXPECT_EQ(registry.remove<Decoder>(id), decoder);
    EXPECT_EQ(registry.remove<Decoder>(id), nullptr) << "a second remove finds nothing";
}

TEST(HandleRegistry, ARemovedObjectLivesUntilItsLastHolderLetsGo) {
    host::HandleRegistry registry;
    std::weak_ptr<Decoder> watch;
    host::HandleRegistry::Id id = 0;
    {
        auto decoder = std::make_shared<Decoder>();
        watch = decoder;
        // Moving the pointer in leaves the registry as the one strong holder; a copy kept here
        // would hide an early release.
        id = registry.add(std::move(decoder));
    }
    std::shared_ptr<Decoder> inUse = registry.find<Decoder>(id);  // a handler working with it
    // The returned pointer is dropped at once, so from here inUse alone keeps the object alive.
    registry.remove<Decoder>(id);
    EXPECT_FALSE(watch.expired());
    inUse->value = 5;  // still valid memory
    inUse.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(HandleRegistry, ManyThreadsAddFindAndRemoveWithoutSharingAnId) {
    host::HandleRegistry registry;
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    // Sized before the threads start. Each thread appends to its own inner vector, so the lists
    // need no lock.
    std::vector<std::vector<host::HandleRegistry::Id>> ids(kThreads);
    std::atomic<int> misses{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                const auto id = registry.add(std::make_shared<Decoder>(Decoder{i}));
                ids[t].push_back(id);
                std::shared_ptr<Decoder> found = registry.find<Decoder>(id);
                if (!found || found->value != i) ++misses;
                // Even rounds remove their entry and odd rounds leave it, so half of the objects
                // remain at the end.
                if (i % 2 == 0 && !registry.remove<Decoder>(id)) ++misses;
                // Another thread's latest id is either live or removed, never another object.
                if (registry.find<Player>(id)) ++misses;
            }
        });
    }
    // The joins must come before ids is read, since the threads write to it without a lock.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(misses.load(), 0);
    std::set<host::HandleRegistry::Id> all;
    for (const auto& list : ids)
        all.insert(list.begin(), list.end());
    // 4 threads x 2000 rounds give 8000 ids. A set of that size has no duplicates, and with 1 as
    // its smallest and 8000 as its largest member it has no gaps either.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kRounds));
    EXPECT_EQ(*all.begin(), 1);
    EXPECT_EQ(*all.rbegin(), kThreads * kRounds);
    EXPECT_EQ(registry.size(), static_cast<std::size_t>(kThreads * kRounds / 2));
}

}  // namespace
