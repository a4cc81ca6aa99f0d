// Test support: the seed of a run's random choices, the same for every test
// of the run.
#ifndef VESKO_TEST_SEED_H
#define VESKO_TEST_SEED_H

// VESKO_TEST_SEED gives it, else the clock does. Printed on standard output
// at its first use, so that a failure can be replayed.
unsigned run_seed();

#endif
