#include <string>
#include <vector>

#include "converter.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return varrowby::run_converter(args);
}
