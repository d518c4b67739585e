// What the user is told when the web view cannot start, and the status the
// program ends with: each cause names what is missing and where to get it.
#include <gtest/gtest.h>

#include "platform/win32/loader.h"

namespace {

using namespace corvix::shell::platform::win32;

// Pins down how a failed start is reported: each cause maps to an exit status and a notice,
// HRESULTs are sorted into causes, and system error codes become one-line messages. The notice is
// checked by fragments, so its wording may change as long as the file, folder, error detail or
// download address stays in it.
TEST(StartFailure, EachCauseHasItsStatusAndNotice) {
  struct row {
    start_problem problem;
    int status;
    std::vector<std::string> mentions;
  };
  const row rows[] = {
      {{start_failure::loader_missing, ""}, 3, {"WebView2Loader.dll", "C:\\Apps\\corvix", "Reinstall"}},
      {{start_failure::runtime_missing, ""}, 4, {"WebView2 Runtime", "not installed", std::string(runtime_download_address)}},
      {{start_failure::environment_failed, "Access is denied. (os error 5)"}, 5,
       {"could not start", "(os error 5)", std::string(runtime_download_address)}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.status);
    EXPECT_EQ(exit_status(r.problem.cause), r.status);
    const std::string text = notice_text(r.problem, "C:\\Apps\\corvix");
    for (const auto& mention : r.mentions) EXPECT_NE(text.find(mention), std::string::npos) << mention << "\n" << text;
  }
}

TEST(StartFailure, AMissingFileMeansNoRuntime) {
  // Both this code and the access-denied one below are wrapped Win32 errors, so the classifier has
  // to look at the error number, not just the facility.
  EXPECT_EQ(classify_environment_error(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), start_failure::runtime_missing);
  EXPECT_EQ(classify_environment_error(E_FAIL), start_failure::environment_failed);
  EXPECT_EQ(classify_environment_error(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)), start_failure::environment_failed);
}

TEST(StartFailure, OsErrorsReadAsTheBridgeAnswersThem) {
  // ERROR_FILE_NOT_FOUND is 2, hence the "(os error 2)" looked for below.
  const std::string message = os_error_message(ERROR_FILE_NOT_FOUND);
  EXPECT_NE(message.find("(os error 2)"), std::string::npos);
  // System message texts normally end in a line break, which must be gone here.
  EXPECT_NE(message.back(), '\n');
  EXPECT_EQ(message.find("\r\n"), std::string::npos);
}

}  // namespace
