// Sends data-copy messages to a running instance's receiver window, as a
// later launch does, but with any tag and text: for the tests (tags other
// than the hand-off's) and the hand-off benchmark (round trips).
//
//   corvix-handoff-sender IDENTIFIER TAG TEXT [ROUNDS]
//
// Prints the receiver's answer to the last message and, with ROUNDS, the
// median round trip in microseconds. Exit status 1 when no receiver exists.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/win32/text.h"

int main(int argc, char** argv) {
  using namespace corvix::shell::platform;
  const auto arguments = command_line_arguments(argc, argv);
  if (arguments.size() < 4) {
    std::fputs("usage: corvix-handoff-sender IDENTIFIER TAG TEXT [ROUNDS]\n", stderr);
    return 2;
  }
  const std::wstring identifier = win32::to_wide(arguments[1]);
  HWND receiver = FindWindowW((identifier + L"-sic").c_str(), (identifier + L"-siw").c_str());
  if (receiver == nullptr) {
    std::puts("no receiver");
    return 1;
  }
  std::string data = arguments[3];
  data.push_back('\0');
  COPYDATASTRUCT copied{};
  copied.dwData = std::stoul(arguments[2]);
  copied.cbData = static_cast<DWORD>(data.size());
  copied.lpData = data.data();
  const int rounds = arguments.size() > 4 ? std::max(1, std::stoi(arguments[4])) : 1;
  std::vector<double> micros;
  DWORD_PTR answer = 0;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    SendMessageTimeoutW(receiver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copied), SMTO_NORMAL, 30000, &answer);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(micros.begin(), micros.end());
  std::printf("answer=%llu\n", static_cast<unsigned long long>(answer));
  if (rounds > 1) std::printf("median_us=%.1f rounds=%d\n", micros[micros.size() / 2], rounds);
  return 0;
}
