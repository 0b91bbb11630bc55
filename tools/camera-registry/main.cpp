// camera-registry: the device registry from a shell or a test.
#include "tools/camera-registry/registry_tool.h"

#include <iostream>

int main(int argc, char** argv) {
  return registry_tool::run(argc, argv, std::cout, std::cerr);
}
