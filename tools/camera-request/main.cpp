// camera-request: a capture request to the running camera from a shell or a test.
#include "tools/camera-request/request_tool.h"

#include <iostream>

int main(int argc, char** argv) {
  return request_tool::run(argc, argv, std::cout, std::cerr);
}
