// The property registry (100 per-system slots found by name) and the system's named list of
// (name, key) -> pointer entries.
#pragma once

#include "core/zyr_system.h"

extern "C" {

enum { ZYR_PROPERTY_NAMES = 56 };

int ZyrGetPropertyIndex(const char* name);
const char* ZyrGetPropertyName(int index);

SystemItem* FindSystemItem(ZYRSystem* system, const char* name, int key);
SystemItem* SetSystemItem(ZYRSystem* system, const char* name, int key, void* data);
void* GetSystemItem(ZYRSystem* system, const char* name, int key);
// 0 on success, 1 when no entry has that name and key.
int ReplaceSystemItem(ZYRSystem* system, const char* name, int key, void* data);
void FreeSystemItems(ZYRSystem* system);

}  // extern "C"
