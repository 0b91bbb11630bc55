// The storage list as cards come and go, and the lookups on it.
#include "camera/storage_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "naming_fixture.h"

namespace {

// Checks the list of storages as cards are inserted and removed on the simulated platform. Tests
// change the cards, call RefreshStorageList on a list they hold and compare its names in order,
// main memory first. The lookups and the storage key's stepping then work on that list by index or
// name. The list does not follow the cards by itself, so each change needs a refresh before the
// next check.
std::vector<std::string> Names(const StorageList& list) {
  std::vector<std::string> names;
  for (const StorageEntry& entry : list) names.push_back(Narrow(entry.strName));
  return names;
}

using StorageListTest = NamingTest;

TEST_F(StorageListTest, CardsJoinAfterMainMemoryAndLeaveWhenRemoved) {
  StorageList list;
  RefreshStorageList(list);
  EXPECT_EQ(Names(list), std::vector<std::string>{"Main memory"});

  ASSERT_TRUE(platform::setCardInserted(u"Storage Card", true));
  RefreshStorageList(list);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Main memory", "Storage Card"}));
  EXPECT_EQ(Narrow(list[1].strRoot), "\\Storage Card");
  // A list built from nothing must agree with one brought up to date step by step.
  EXPECT_EQ(Names(EnumerateStorage()), Names(list));

  ASSERT_TRUE(platform::setCardInserted(u"Storage Card", false));
  // Refreshing the same list has to drop the old entry, not just add new ones.
  RefreshStorageList(list);
  EXPECT_EQ(Names(list), std::vector<std::string>{"Main memory"});
}

TEST_F(StorageListTest, FoldersThatAreNotStorageAreNeverListed) {
  // All are inserted the same way, so only their names tell them apart. Storage is refused as a
  // whole name: Storage Card is listed in the test above.
  for (const char16_t* name : {u"Bluetooth", u"network", u"Storage", u"EXTENDED_ROM", u"Card A"}) {
    ASSERT_TRUE(platform::setCardInserted(name, true));
  }
  StorageList list;
  RefreshStorageList(list);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Main memory", "Card A"}));
}

TEST_F(StorageListTest, ListHoldsOnlyTheEntriesTheStorageIndexCanName) {
  for (char c = 'A'; c <= 'J'; ++c) {
    const std::u16string name = std::u16string(u"Card ") + static_cast<char16_t>(c);
    ASSERT_TRUE(platform::setCardInserted(name, true));
  }
  StorageList list;
  RefreshStorageList(list);
  ASSERT_EQ(static_cast<int>(list.size()), MAX_STORAGE_ENTRIES);
  // Ten cards and main memory would make eleven entries. The list stops at eight, so the seventh
  // card, G, is the last.
  EXPECT_EQ(Narrow(list.back().strName), "Card G");
}

TEST_F(StorageListTest, LookupsFallBackToMainMemory) {
  ASSERT_TRUE(platform::setCardInserted(u"Card A", true));
  ASSERT_TRUE(platform::setCardInserted(u"Card B", true));
  StorageList list;
  RefreshStorageList(list);
  ASSERT_EQ(list.size(), 3u);

  // Names are found without regard to case.
  EXPECT_EQ(FindStorage(list, u"card b"), 2);
  EXPECT_EQ(FindStorage(list, u"Main memory"), 0);
  EXPECT_EQ(FindStorage(list, u"Card C"), -1);
  // A null name is not found, just like an unknown one.
  EXPECT_EQ(FindStorage(list, nullptr), -1);

  EXPECT_EQ(Narrow(StorageName(list, 1)), "Card A");
  // Indexes below 0 and past the last entry, 2, give the name of main memory.
  for (int nIndex : {-1, 3, 7, 100}) EXPECT_EQ(Narrow(StorageName(list, nIndex)), "Main memory") << nIndex;
  // An entry that exists but has no name is treated like a missing one.
  list[2].strName.Empty();
  EXPECT_EQ(Narrow(StorageName(list, 2)), "Main memory");
  // With no entries there is no main memory to fall back to, so the name is empty.
  EXPECT_EQ(Narrow(StorageName(StorageList{}, 0)), "");
}

TEST_F(StorageListTest, StorageKeyVisitsEveryEntryThenMainMemory) {
  for (char c = 'A'; c <= 'J'; ++c) {
    ASSERT_TRUE(platform::setCardInserted(std::u16string(u"Card ") + static_cast<char16_t>(c), true));
  }
  StorageList list;
  RefreshStorageList(list);
  int nIndex = 0;
  std::vector<int> visited;
  // Takes as many steps as there are entries, so a full round from 0 must end at 0 with each index
  // seen once.
  for (size_t i = 0; i < list.size(); ++i) {
    nIndex = NextStorageIndex(list, nIndex);
    visited.push_back(nIndex);
  }
  EXPECT_EQ(visited, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0}));
  // An index left over from a removed card, and a list of main memory alone.
  EXPECT_EQ(NextStorageIndex(list, 9), 0);
  // With one entry, the next storage after main memory is main memory again.
  EXPECT_EQ(NextStorageIndex(StorageList(1), 0), 0);
}

}  // namespace
