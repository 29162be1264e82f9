// Program entry: the real start-up, loop and shutdown calls.
#include "programCalls.h"

int main(int argc, char** argv) {
  static const AppCalls calls = program_calls();
  return app_main(argc, argv, calls);
}
