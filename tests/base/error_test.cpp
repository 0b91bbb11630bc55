// Error objects and their texts, frames per thread, raising in bodies and handlers.
#include "base/error.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/string_ids.h"
#include "base_test_support.h"

namespace {

// Checks error objects first as data, with their id, four details and text, and then the frames
// that carry them from a raise to a handler. The frame tests nest CErrorFrame objects, raise
// inside a Run body or after Run has returned false, and ask GetCurrentErrorFrame which frame the
// thread is in. CountedError makes ownership visible: its counter shows whether an error was
// destroyed, and when. Code placed after a raise is tested both ways, skipped when a frame takes
// the error and run when there is none.
std::u16string Text(const CWString& str) {
  return std::u16string(static_cast<LPCWSTR>(str), str.GetLength());
}

std::u16string LoadText(UINT id) {
  CWString str;
  str.LoadString(id);
  return Text(str);
}

// An error that counts its destruction, to see who frees it.
struct CountedError : CErrorObject {
  explicit CountedError(int& destroyed) : m_destroyed(destroyed) {}
  ~CountedError() override { ++m_destroyed; }
  // A reference to the test's own variable, so the count can still be read once the error is gone.
  int& m_destroyed;
};

// The caller owns the result and hands it straight to RaiseError; from then on the frames decide
// when the counter rises.
std::unique_ptr<CountedError> NewCounted(int& destroyed, DWORD id) {
  auto error = std::make_unique<CountedError>(destroyed);
  SetError(error.get(), id);
  return error;
}

class ErrorTextTest : public BaseDeviceTest {};

TEST_F(ErrorTextTest, DetailsFollowTheTextAfterALineBreak) {
  const std::u16string fileText = LoadText(IDS_ERR_FILE);
  ASSERT_FALSE(fileText.empty());
  struct Case {
    DWORD details[4];
    std::u16string expected;
  };
  // Details appear together or not at all: four zeros add nothing, while a single nonzero value
  // prints all four, as in 0:0:0:4294967295. That value also shows that they are printed unsigned.
  const Case cases[] = {
      {{30001, 143, 1, 0}, fileText + u"\r\n30001:143:1:0"},
      {{0, 0, 0, 0}, fileText},
      {{0, 0, 0, 4294967295u}, fileText + u"\r\n0:0:0:4294967295"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToAscii(c.expected));
    // The text must come out the same whether Create formats it or GetErrorText builds it later.
    for (BOOL bFormatNow : {FALSE, TRUE}) {
      auto error = CErrorObject::Create(IDS_ERR_FILE, c.details[0], c.details[1], c.details[2], c.details[3],
                                        bFormatNow);
      EXPECT_EQ(Text(error->GetErrorText()), c.expected) << "format now: " << bFormatNow;
      EXPECT_EQ(error->GetErrorCode(), IDS_ERR_FILE);
      EXPECT_EQ(error->GetDetail4(), c.details[3]);
      EXPECT_TRUE(error->IsAutoDelete());
    }
  }
}

TEST_F(ErrorTextTest, AnIdWithoutStringReadsAs46001) {
  const std::u16string noText = LoadText(IDS_ERR_NO_TEXT);
  ASSERT_FALSE(noText.empty());
  auto error = CErrorObject::Create(kIdsTestMissing);
  EXPECT_EQ(Text(error->GetErrorText()), noText);
  EXPECT_EQ(error->GetErrorCode(), kIdsTestMissing) << "the id stays";
  auto withDetails = CErrorObject::Create(kIdsTestMissing, 100, 2, 0, 0);
  EXPECT_EQ(Text(withDetails->GetErrorText()), noText + u"\r\n100:2:0:0") << "read later: details appended";
  // Here the flag changes the text for the same id and details, unlike in the test above, where
  // the id has a string.
  auto formatted = CErrorObject::Create(kIdsTestMissing, 100, 2, 0, 0, TRUE);
  EXPECT_EQ(Text(formatted->GetErrorText()), noText) << "formatted at once: 46001 alone";
}

TEST_F(ErrorTextTest, FormatNowFormatsTheArgumentsAndCuts) {
  auto error = CErrorObject::Create(kIdsTestFormat, 0, 0, 0, 0, TRUE, u"Card", 12);
  EXPECT_EQ(Text(error->GetErrorText()), u"Card has 12 pictures");

  const std::u16string longName = PatternText(700);
  // The 700 characters overflow the text, so the rest of the format and the details 1 to 4 are cut
  // off too. ERROR_TEXT_CHARS counts the terminating null, hence the minus 1.
  auto longError = CErrorObject::Create(kIdsTestFormat, 1, 2, 3, 4, TRUE, longName.c_str(), 1);
  EXPECT_EQ(Text(longError->GetErrorText()), longName.substr(0, ERROR_TEXT_CHARS - 1))
      << "519 characters kept";

  // The size includes the terminating null: 8 leaves room for the 7 characters "Card ha", and 1
  // for the null alone.
  WCHAR buffer[8];
  EXPECT_TRUE(error->GetErrorMessage(buffer, 8));
  EXPECT_EQ(std::u16string(buffer), u"Card ha");
  EXPECT_TRUE(error->GetErrorMessage(buffer, 1));
  EXPECT_EQ(buffer[0], 0);
  EXPECT_TRUE(error->GetErrorMessage(nullptr, 0));
}

TEST_F(ErrorTextTest, SetErrorFillsARecordWithoutMakingItAutoDelete) {
  // A record on the stack must not be auto-delete, or a frame would delete memory that never came
  // from new.
  CErrorObject record;
  EXPECT_FALSE(record.IsAutoDelete());
  SetError(&record, kIdsTestFormat, 100, 2100, 10, 0, TRUE, u"Folder", 3);
  EXPECT_FALSE(record.IsAutoDelete());
  EXPECT_EQ(record.GetErrorCode(), kIdsTestFormat);
  EXPECT_EQ(record.GetDetail(1), 100u);
  EXPECT_EQ(record.GetDetail(2), 2100u);
  // There are four details; index 5 reads as 0.
  EXPECT_EQ(record.GetDetail(5), 0u);
  EXPECT_EQ(Text(record.GetErrorText()), u"Folder has 3 pictures\r\n100:2100:10:0");
  SetError(&record, IDS_ERR_FILE);  // refilled: the old text goes
  EXPECT_EQ(Text(record.GetErrorText()), LoadText(IDS_ERR_FILE));
  SetError(nullptr, IDS_ERR_FILE);
}

TEST(ErrorFrame, BodyWithoutErrorClosesTheFrame) {
  CErrorFrame frame;
  bool ran = false;
  EXPECT_TRUE(frame.Run([&] {
    EXPECT_EQ(GetCurrentErrorFrame(), &frame);
    ran = true;
  }));
  EXPECT_TRUE(ran);
  EXPECT_EQ(frame.Error(), nullptr);
  // The frame object still exists here, but it left the chain when its body ended without a raise.
  EXPECT_EQ(GetCurrentErrorFrame(), nullptr);
}

TEST(ErrorFrame, RaiseLeavesTheBodyAtAnyDepth) {
  int destroyed = 0;
  bool after = false;
  // A lambda cannot name itself, so it is passed in as self. Starting at depth 5, five calls each
  // hold a string when the sixth raises, and leaving the body has to unwind them all.
  auto deep = [&](auto& self, int depth) -> void {
    if (depth == 0) {
      RaiseError(NewCounted(destroyed, 46040));
      after = true;
      return;
    }
    CWString built(u"destroyed by unwinding");
    self(self, depth - 1);
  };
  {
    CErrorFrame frame;
    ASSERT_FALSE(frame.Run([&] { deep(deep, 5); }));
    EXPECT_FALSE(after);
    ASSERT_NE(frame.Error(), nullptr);
    EXPECT_EQ(frame.Error()->GetErrorCode(), 46040u);
    EXPECT_EQ(GetCurrentErrorFrame(), &frame) << "the handler runs inside the open frame";
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1) << "ending the frame destroys its auto-delete error";
  EXPECT_EQ(GetCurrentErrorFrame(), nullptr);
}

TEST(ErrorFrame, RaisingInAHandlerReachesTheOuterFrame) {
  int destroyedInner = 0;
  int destroyedOuter = 0;
  CErrorFrame outer;
  ASSERT_FALSE(outer.Run([&] {
    CErrorFrame inner;
    if (!inner.Run([&] { RaiseError(NewCounted(destroyedInner, 1)); })) {
      EXPECT_EQ(inner.Error()->GetErrorCode(), 1u);
      // The inner Run has already returned, so this raise is not caught there again: it unwinds
      // through inner and reaches outer.
      RaiseError(NewCounted(destroyedOuter, 2));
      ADD_FAILURE() << "the raise in the handler went on";
    }
  }));
  EXPECT_EQ(outer.Error()->GetErrorCode(), 2u);
  EXPECT_EQ(destroyedInner, 1) << "the handled error is destroyed on the way";
  EXPECT_EQ(destroyedOuter, 0);
  // End does what the destructor would do later, so the counter can be checked while outer is
  // still in scope.
  outer.End();
  EXPECT_EQ(destroyedOuter, 1);
  EXPECT_EQ(GetCurrentErrorFrame(), nullptr);
}

TEST(ErrorFrame, RaisingTheHandledErrorAgainKeepsIt) {
  int destroyed = 0;
  CErrorObject* raised = nullptr;
  CErrorFrame outer;
  ASSERT_FALSE(outer.Run([&] {
    CErrorFrame inner;
    if (!inner.Run([&] { RaiseError(NewCounted(destroyed, 7)); })) {
      // The address is kept to show that the very same object moves to outer. That is why the end
      // of inner does not destroy it.
      raised = inner.Error();
      RaiseError();  // pass it on
    }
  }));
  EXPECT_EQ(outer.Error(), raised);
  EXPECT_EQ(destroyed, 0);
  outer.End();
  EXPECT_EQ(destroyed, 1);
}

TEST(ErrorFrame, WithoutAFrameTheRaiseReturns) {
  int destroyed = 0;
  // With no frame on the thread, control comes back to the caller, so code that can run without a
  // frame has to cope with going on after a raise.
  RaiseError(NewCounted(destroyed, 3));
  EXPECT_EQ(destroyed, 1) << "an error nobody takes is destroyed";
  RaiseErrorCode(46014, 1, 2, 3, 4);
  RaiseError();  // nothing to raise again
  CErrorObject record;
  SetError(&record, 5);
  RaiseError(&record);  // a record is never destroyed by the mechanism
  EXPECT_EQ(record.GetErrorCode(), 5u);

  // A handler's raise with no outer frame also returns, and the handler goes on.
  bool wentOn = false;
  CErrorFrame frame;
  if (!frame.Run([&] { RaiseErrorCode(8); })) {
    // The raise leaves the current frame to look for an outer one and, finding none, returns here.
    // Error 8 is no longer held by the frame by then, so a handler must not use its error after
    // such a raise.
    RaiseErrorCode(9);
    wentOn = true;
  }
  EXPECT_TRUE(wentOn);
  EXPECT_EQ(frame.Error(), nullptr) << "the frame was left on the way";
  EXPECT_EQ(GetCurrentErrorFrame(), nullptr);
}

TEST(ErrorFrame, ARecordRaisedIsNotDestroyed) {
  int destroyed = 0;
  // Declared outside the block because the frame only points at it and the record has to outlive
  // the frame. The counter is read before the record's own destructor raises it.
  CountedError record(destroyed);
  SetError(&record, 11);
  {
    CErrorFrame frame;
    ASSERT_FALSE(frame.Run([&] { RaiseError(&record); }));
    EXPECT_EQ(frame.Error(), &record);
  }
  EXPECT_EQ(destroyed, 0);
}

TEST(ErrorFrame, RunAgainDropsTheEarlierError) {
  int destroyed = 0;
  CErrorFrame frame;
  ASSERT_FALSE(frame.Run([&] { RaiseError(NewCounted(destroyed, 1)); }));
  // A frame can be used again: the new Run first lets go of error 1, which destroys it, and this
  // body ends without an error.
  EXPECT_TRUE(frame.Run([] {}));
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(frame.Error(), nullptr);
  ASSERT_FALSE(frame.Run([&] { RaiseErrorCode(2); }));
  EXPECT_EQ(frame.Error()->GetErrorCode(), 2u);
}

TEST(ErrorFrame, BarrierKeepsARaiseInsideACallback) {
  bool afterCallback = false;
  CErrorFrame frame;
  ASSERT_FALSE(frame.Run([&] {
    {
      // As a window procedure reached through a platform call would start.
      CErrorBarrier barrier;
      EXPECT_EQ(GetCurrentErrorFrame(), nullptr);
      // The barrier hides the outer frame, so 21 finds nobody to take it and returns, and the
      // lines below still run.
      RaiseErrorCode(21);
      CErrorFrame callbackFrame;  // frames inside the barrier still work
      EXPECT_FALSE(callbackFrame.Run([] { RaiseErrorCode(22); }));
      EXPECT_EQ(callbackFrame.Error()->GetErrorCode(), 22u);
    }
    afterCallback = true;
    // The barrier ended with its block, so the outer frame is current again and takes 23.
    RaiseErrorCode(23);
  }));
  EXPECT_TRUE(afterCallback);
  EXPECT_EQ(frame.Error()->GetErrorCode(), 23u);
}

TEST(ErrorFrameThreads, EachThreadHasItsOwnChain) {
  std::vector<std::thread> threads;
  std::vector<DWORD> caught(4, 0);
  std::vector<int> returned(4, 0);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while the threads run. Each thread writes
    // only its own element of the two vectors, and they are read after the joins, so no lock is
    // needed.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        CErrorFrame frame;
        if (!frame.Run([&] {
              CErrorFrame inner;
              // The inner handler passes its error on, so 1000 + t has to arrive in the outer
              // frame of the same thread. The 200 rounds give the threads time to overlap.
              if (!inner.Run([&] { RaiseErrorCode(1000 + t); })) RaiseError();
            })) {
          caught[t] = frame.Error()->GetErrorCode();
        }
      }
      RaiseErrorCode(2000 + t);  // no frame on this thread any more: returns
      if (GetCurrentErrorFrame() == nullptr) returned[t] = 1;
    });
  }
  CErrorFrame mainFrame;
  EXPECT_TRUE(mainFrame.Run([&] {
    for (auto& thread : threads) thread.join();
  })) << "no raise of another thread reaches this one";
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(caught[t], static_cast<DWORD>(1000 + t));
    EXPECT_EQ(returned[t], 1);
  }
}

}  // namespace
