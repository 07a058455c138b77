// State locks: explicit states that keep their value while the consistent-initialisation step
// looks for a steady or consistent starting point. The locks come from the text file
// "<base path>.lock" (one integer per explicit state) and live in the system record as one
// int per explicit state (1 locked, 0 free).
#pragma once

#include "core/zyr_system.h"

extern "C" {

void ReadStateLockFile(const char* basePath);
int IsStateLocked(int index);
// 0 on success, 1 without a lock array or with fewer flags than explicit states.
int SetStateLocks(ZYRSystem* system, int count, const int* flags);

}  // extern "C"
