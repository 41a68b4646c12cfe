// The client executable.
#include "client/app/startup.h"

int main(int argc, char** argv) {
  return lanterna::RunClient(argc, argv);
}
