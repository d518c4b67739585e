// corvix-probe over the program's built-in site (or, linked with another
// table library, over that table).
#include <iostream>
#include <string>
#include <vector>

#include <corvix/site/site_table.h>

#include "probe.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const int status = corvix::probe::run(arguments, corvix::site::built_in_site(), std::cin, std::cout, std::cerr);
  std::cout.flush();
  return std::cout ? status : 1;
}
