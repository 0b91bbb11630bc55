// ShowErrorBox: the message it builds, the style mapping and the answer, through the system box.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/string_ids.h"
#include "base_test_support.h"
#include "platform/linux/window/message_boxes.h"
#include "platform/winuser.h"

namespace {

// Shows the system message box on the test thread, which stays in the call until a button is
// chosen, while a second thread gives the answer. An observer set in SetUp appends each opened box
// to m_opened under m_mutex and signals m_changed; the answering thread waits for that signal,
// takes the id of the box and answers it. After the join the tests compare the recorded box with
// texts loaded from the string table.
std::u16string LoadText(UINT id) {
  CWString str;
  str.LoadString(id);
  return std::u16string(static_cast<LPCWSTR>(str), str.GetLength());
}

// Answers each system box from a second thread as soon as it opens, and keeps what it showed.
class ErrorBoxThreads : public BaseDeviceTest {
 protected:
  void SetUp() override {
    BaseDeviceTest::SetUp();
    InitErrorReporting(nullptr, nullptr, 35000);
    platform::setMessageBoxObserver([this](const platform::SystemMessageBox& box, bool open) {
      if (!open) return;
      std::lock_guard lock(m_mutex);
      m_opened.push_back(box);
      m_changed.notify_all();
    });
  }
  // The observer holds this, so it has to be removed before the fixture is destroyed.
  void TearDown() override { platform::setMessageBoxObserver(nullptr); }

  // Shows the box on this thread while another thread answers it with button.
  template <typename Show>
  int ShowAnswered(int button, Show&& show) {
    // Counted before the thread starts: a box that opens before the thread gets to its wait then
    // still satisfies the condition, and no signal is lost.
    size_t before = OpenedCount();
    std::thread answerer([&, before] {
      std::unique_lock lock(m_mutex);
      if (!m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_opened.size() > before; }))
        return;
      DWORD boxId = m_opened.back().id;
      // The id is copied under the lock, which is then released so that the call into the platform
      // does not hold up the observer or the test thread.
      lock.unlock();
      std::string error;
      EXPECT_TRUE(platform::answerMessageBox(button, &error, boxId)) << error;
    });
    int result = show();
    answerer.join();
    return result;
  }
  size_t OpenedCount() {
    std::lock_guard lock(m_mutex);
    return m_opened.size();
  }
  platform::SystemMessageBox LastBox() {
    std::lock_guard lock(m_mutex);
    return m_opened.empty() ? platform::SystemMessageBox{} : m_opened.back();
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<platform::SystemMessageBox> m_opened;
};

TEST_F(ErrorBoxThreads, MessageIsBuiltFromTextsDetailsAndTheError) {
  auto error = CErrorObject::Create(IDS_ERR_NO_MEMORY, 38000, 39, 102, 0);
  int result = ShowAnswered(IDOK, [&] {
    // The 5 fills the %d of the first text. The parts follow in order, each on its own line: first
    // text, second text, the three details, then the error's text with its own four details.
    return ShowErrorBox(nullptr, kIdsTestBoxFormat, IDS_ERR_DISK_FULL, 0, 30001, 143, 1, error.get(), 5);
  });
  EXPECT_EQ(result, IDOK);
  platform::SystemMessageBox box = LastBox();
  EXPECT_EQ(box.caption, LoadText(35000));
  EXPECT_EQ(box.text, u"Box 5\r\n" + LoadText(IDS_ERR_DISK_FULL) + u"\r\n30001:143:1\r\n" +
                          LoadText(IDS_ERR_NO_MEMORY) + u"\r\n38000:39:102:0");
}

TEST_F(ErrorBoxThreads, MissingTextsAndNoDetails) {
  ShowAnswered(IDOK,
               [&] { return ShowErrorBox(nullptr, kIdsTestMissing, kIdsTestMissing, 0, 0, 7, 7, nullptr); });
  EXPECT_EQ(LastBox().text, LoadText(IDS_ERR_NO_TEXT))
      << "46001 alone: detail 1 is 0, the second id has no text";
}

TEST_F(ErrorBoxThreads, StyleMapping) {
  struct Case {
    UINT style;
    int answer;
    UINT shownStyle;
    std::vector<int> buttons;
  };
  // Style 0 gets the warning icon and an OK button. Abort-retry-ignore is shown as retry-cancel,
  // so the caller receives IDRETRY or IDCANCEL. The third style passes through unchanged.
  const Case cases[] = {
      {0, IDOK, MB_ICONWARNING | MB_OK, {IDOK}},
      {MB_ABORTRETRYIGNORE | MB_ICONERROR, IDRETRY, MB_RETRYCANCEL | MB_ICONERROR, {IDRETRY, IDCANCEL}},
      {MB_ICONQUESTION | MB_OKCANCEL, IDCANCEL, MB_ICONQUESTION | MB_OKCANCEL, {IDOK, IDCANCEL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    int result = ShowAnswered(
        c.answer, [&] { return ShowErrorBox(nullptr, IDS_ERR_FILE, 0, c.style, 0, 0, 0, nullptr); });
    EXPECT_EQ(result, c.answer);
    platform::SystemMessageBox box = LastBox();
    EXPECT_EQ(box.style, c.shownStyle);
    EXPECT_EQ(box.buttons, c.buttons);
    EXPECT_EQ(box.text, LoadText(IDS_ERR_FILE));
  }
}

TEST_F(ErrorBoxThreads, LongMessageIsCutTo1023Characters) {
  // The 3000 characters fill the message by themselves, so the words that follow %s in the format
  // do not appear.
  const std::u16string longText = PatternText(3000);
  ShowAnswered(IDOK, [&] {
    return ShowErrorBox(nullptr, kIdsTestFormat, 0, 0, 0, 0, 0, nullptr, longText.c_str(), 1);
  });
  EXPECT_EQ(LastBox().text, longText.substr(0, 1023));
}

}  // namespace
