// Point-to-point message queues: ends that meet by name, limits, time-outs, broken queues, waits.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/kernel.h"

namespace {

// Small default limits, four messages of 16 bytes, let a test reach them quickly. The default
// flags leave out MSGQUEUE_ALLOW_BROKEN, so a queue breaks when its other side is gone.
MSGQUEUEOPTIONS options(BOOL read, DWORD maxMessages = 4, DWORD cbMax = 16,
                        DWORD flags = MSGQUEUE_NOPRECOMMIT) {
  return MSGQUEUEOPTIONS{.dwSize = sizeof(MSGQUEUEOPTIONS),
                         .dwFlags = flags,
                         .dwMaxMessages = maxMessages,
                         .cbMaxMessage = cbMax,
                         .bReadAccess = read};
}

// The length leaves out the terminating null, so "12345678" counts as exactly 8 bytes against a
// limit. The default time-out of 0 makes a full queue fail at once instead of blocking.
bool write(HANDLE q, const char* text, DWORD timeout = 0) {
  return WriteMsgQueue(q, const_cast<char*>(text), static_cast<DWORD>(std::strlen(text)), timeout, 0) !=
         FALSE;
}

// A failure comes back as text, the error code in angle brackets, so one comparison covers both
// the payload and the reason. The 64-byte buffer is larger than the message limit of each queue
// read here, so this helper never fails for lack of room.
std::string read(HANDLE q, DWORD timeout = 0) {
  char buffer[64] = {};
  DWORD got = 0;
  DWORD flags = 0;
  if (!ReadMsgQueue(q, buffer, sizeof(buffer), &got, timeout, &flags))
    return "<" + std::to_string(GetLastError()) + ">";
  return std::string(buffer, got);
}

TEST(MsgQueue, NamedEndsMeetAndKeepOrder) {
  auto readOptions = options(TRUE);
  // The limits of 99 differ from the reader's on purpose; the info check below shows that they
  // have no effect.
  auto writeOptions = options(FALSE, 99, 99);
  HANDLE reader = CreateMsgQueue(u"PowerMsgQueue", &readOptions);
  ASSERT_NE(reader, nullptr);
  HANDLE writer = CreateMsgQueue(u"PowerMsgQueue", &writeOptions);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(write(writer, "one"));
  EXPECT_TRUE(write(writer, "two"));
  EXPECT_EQ(read(reader), "one");
  EXPECT_EQ(read(reader), "two");
  EXPECT_EQ(read(reader), "<" + std::to_string(ERROR_TIMEOUT) + ">");
  // The first creator's limits hold.
  MSGQUEUEINFO info{.dwSize = sizeof(MSGQUEUEINFO)};
  ASSERT_TRUE(GetMsgQueueInfo(writer, &info));
  EXPECT_EQ(info.dwMaxMessages, 4u);
  EXPECT_EQ(info.cbMaxMessage, 16u);
  EXPECT_EQ(info.wNumReaders, 1);
  EXPECT_EQ(info.wNumWriters, 1);
  // This is a high-water mark: "one" and "two" were queued together, and the value stays 2
  // although both have been read.
  EXPECT_EQ(info.dwMaxQueueMessages, 2u);
  // Each end does only its own job.
  EXPECT_FALSE(write(reader, "x"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(read(writer), "<" + std::to_string(ERROR_ACCESS_DENIED) + ">");
  EXPECT_TRUE(CloseMsgQueue(writer));
  EXPECT_TRUE(CloseMsgQueue(reader));
  EXPECT_FALSE(CloseMsgQueue(reader));
}

TEST(MsgQueue, SizesAndFullQueue) {
  auto readOptions = options(TRUE, 2, 8);
  // Without a name the second end cannot meet the first by name, so it is opened from the reader's
  // handle.
  HANDLE reader = CreateMsgQueue(nullptr, &readOptions);
  auto writeOptions = options(FALSE);
  HANDLE writer = OpenMsgQueue(GetCurrentProcess(), reader, &writeOptions);
  ASSERT_NE(writer, nullptr);
  EXPECT_FALSE(write(writer, "too long!"));  // 9 bytes over an 8-byte limit
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // Exactly at the 8-byte limit, so accepted. The next write fills the second and last place.
  EXPECT_TRUE(write(writer, "12345678"));
  EXPECT_TRUE(write(writer, "b"));
  const DWORD before = GetTickCount();
  EXPECT_FALSE(write(writer, "c", 20));
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
  // gives 32.
  EXPECT_GE(GetTickCount() - before, 20u);
  // A buffer too small leaves the message queued and tells its size.
  char small[4];
  DWORD got = 0;
  DWORD flags = 0;
  EXPECT_FALSE(ReadMsgQueue(reader, small, sizeof(small), &got, 0, &flags));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // The size reported is that of the whole message, not the 4 bytes offered, so a caller can retry
  // with enough room.
  EXPECT_EQ(got, 8u);
  EXPECT_EQ(read(reader), "12345678");
  EXPECT_EQ(read(reader), "b");
  CloseMsgQueue(writer);
  CloseMsgQueue(reader);
}

TEST(MsgQueue, BadOptionsAreRefused) {
  auto bad = options(TRUE);
  // The structure size is checked against the expected one, so a wrong value is refused even
  // though the other fields are good.
  bad.dwSize = 4;
  EXPECT_EQ(CreateMsgQueue(nullptr, &bad), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // A queue whose messages could hold no bytes is refused.
  bad = options(TRUE, 1, 0);
  EXPECT_EQ(CreateMsgQueue(nullptr, &bad), nullptr);
  EXPECT_EQ(CreateMsgQueue(nullptr, nullptr), nullptr);
  auto good = options(FALSE);
  EXPECT_EQ(OpenMsgQueue(GetCurrentProcess(), reinterpret_cast<HANDLE>(0x7777770), &good), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(MsgQueue, BrokenQueueFailsAfterDrainUnlessAllowed) {
  // The same steps run with and without the flag; only what the reader sees after the drain
  // differs.
  for (const DWORD flags : {DWORD{0}, MSGQUEUE_ALLOW_BROKEN}) {
    SCOPED_TRACE(flags);
    auto readOptions = options(TRUE, 4, 16, flags);
    HANDLE reader = CreateMsgQueue(nullptr, &readOptions);
    auto writeOptions = options(FALSE);
    HANDLE writer = OpenMsgQueue(GetCurrentProcess(), reader, &writeOptions);
    EXPECT_TRUE(write(writer, "last"));
    // This closes the only write end while a message is still queued, which is the moment the
    // queue breaks.
    CloseMsgQueue(writer);
    EXPECT_EQ(read(reader), "last");  // queued messages still arrive
    if (flags == 0) {
      // The read end is signalled so a waiting reader learns of it.
      EXPECT_EQ(WaitForSingleObject(reader, 0), WAIT_OBJECT_0);
      // The endless time-out is deliberate: a broken and empty queue has to fail at once, and a
      // read that missed the break would hang here.
      EXPECT_EQ(read(reader, INFINITE), "<" + std::to_string(ERROR_PIPE_NOT_CONNECTED) + ">");
    } else {
      // With the flag, a queue without a writer is merely empty: its read end is not signalled and
      // a read runs into its time-out.
      EXPECT_EQ(WaitForSingleObject(reader, 0), WAIT_TIMEOUT);
      EXPECT_EQ(read(reader, 10), "<" + std::to_string(ERROR_TIMEOUT) + ">");
    }
    CloseMsgQueue(reader);
  }
  // Without a reader a write has nowhere to go.
  auto writeOptions = options(FALSE);
  HANDLE lonely = CreateMsgQueue(nullptr, &writeOptions);
  EXPECT_FALSE(write(lonely, "x"));
  EXPECT_EQ(GetLastError(), ERROR_PIPE_NOT_CONNECTED);
  CloseMsgQueue(lonely);
}

TEST(MsgQueueThreads, ReaderWaitsWithOtherObjectsAndWriterWaitsForRoom) {
  auto readOptions = options(TRUE, 1, 16);
  HANDLE reader = CreateMsgQueue(u"WorkQueue", &readOptions);
  HANDLE exitEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  struct Context {
    HANDLE reader;
    HANDLE exitEvent;
    // Only the consumer appends, and the test reads the list after the consumer has ended, so no
    // lock is needed.
    std::vector<std::string> received;
  } context{reader, exitEvent, {}};
  // The consumer loop of a power thread: wait for the exit event or a message.
  HANDLE consumer = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* c = static_cast<Context*>(p);
        // When both are signalled, the wait reports the lower index. The exit event would then win
        // over a waiting message, so the test sets it only after the queue is empty.
        HANDLE objects[2] = {c->exitEvent, c->reader};
        for (;;) {
          const DWORD r = WaitForMultipleObjects(2, objects, FALSE, INFINITE);
          if (r == WAIT_OBJECT_0) return 0;
          // A failed wait ends the thread with code 1, which the exit code check below turns into
          // a test failure.
          if (r != WAIT_OBJECT_0 + 1) return 1;
          // A time-out of 0 is enough: the wait has just reported a message and there is no other
          // reader to take it.
          c->received.push_back(read(c->reader));
        }
      },
      &context, 0, nullptr);
  auto writeOptions = options(FALSE);
  HANDLE writer = CreateMsgQueue(u"WorkQueue", &writeOptions);
  // With room for one message, each write waits for the consumer to take the one before.
  for (const char* text : {"a", "b", "c", "d", "e"}) EXPECT_TRUE(write(writer, text, 10000));
  // Wait until the last one was taken (the write end has room again), then stop the consumer.
  EXPECT_EQ(WaitForSingleObject(writer, 10000), WAIT_OBJECT_0);
  // The count can reach 0 before the consumer has stored the text. Nothing is lost, because the
  // consumer looks at the exit event only on its next wait, after the append.
  MSGQUEUEINFO info{.dwSize = sizeof(MSGQUEUEINFO)};
  while (GetMsgQueueInfo(writer, &info) && info.dwCurrentMessages > 0) Sleep(1);
  SetEvent(exitEvent);
  EXPECT_EQ(WaitForSingleObject(consumer, 10000), WAIT_OBJECT_0);
  // Starts at 1 so that a failed query cannot pass for the expected 0.
  DWORD code = 1;
  GetExitCodeThread(consumer, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(context.received, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  CloseHandle(consumer);
  CloseMsgQueue(writer);
  CloseMsgQueue(reader);
  CloseHandle(exitEvent);
}

}  // namespace
