// The shim of thread_host_signals (thread_host_shim.cpp).
#ifndef VESKO_TEST_THREAD_HOST_SHIM_H
#define VESKO_TEST_THREAD_HOST_SHIM_H

// Raises SIGTERM at the point_number-th point passed from now on, once.
void shim_arm(int point_number);

// True once the armed point was reached.
bool shim_fired();

#endif
