// camera-device: device control of the simulated device from a shell or a test.
#include "tools/camera-device/device_tool.h"

#include <iostream>

int main(int argc, char** argv) {
  return device_tool::run(argc, argv, std::cout, std::cerr);
}
