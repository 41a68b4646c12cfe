// A second copy for the single-instance tests: claims the name given as the
// argument and exits 0 when a running copy was found (and woken), 1 otherwise.
#include "client/platform/single_instance.h"

int main(int argc, char** argv) {
  if (argc != 2)
    return 2;
  return lanterna::SingleInstance::Claim(argv[1]) == lanterna::SingleInstance::Outcome::kAnotherRuns
             ? 0
             : 1;
}
