// A color and image module the host may meet instead of the real one: its
// Q7310_ICM cannot open a filter instance (-1) and changes nothing. Built a
// second time without the export, for a module that lacks it.
#include <cstdint>

#include "platform/os/export_table.h"

#ifndef FAKE_MODULE_WITHOUT_ICM
Q7310_EXPORT int32_t Q7310_ICM(void*, const char*, const char*) { return -1; }
#else
Q7310_EXPORT int32_t Q7310_OptimizeOutput(void*) { return 0; }
#endif
