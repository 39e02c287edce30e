/*
 * Stores the arguments before the run, since kova::run takes none.
 */
#include "lib/process_args.h"
#include "lib/run.h"

int main(int argc, char** argv) {
  kova::set_process_args(argc, argv);
  return kova::run();
}
