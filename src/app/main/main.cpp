/*
 * Entry point; --automation is honoured only when BRIMWELL_ALLOW_AUTOMATION is defined nonzero.
 */
#include "app/run.h"

#ifndef BRIMWELL_ALLOW_AUTOMATION
#define BRIMWELL_ALLOW_AUTOMATION 0
#endif

int main(int argc, char** argv) {
  brimwell::run_application(brimwell::read_startup_options(argc, argv, BRIMWELL_ALLOW_AUTOMATION != 0));
}
