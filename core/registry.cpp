/*
 * Maps property names to fixed slots of a table and keeps, for each ZYRSystem, a singly linked
 * list of named items that hold opaque data pointers. An item is identified by its name together
 * with an int key. SetSystemItem either updates an existing item or pushes a new one at the head
 * of the list. FindSystemItem, GetSystemItem and ReplaceSystemItem only look items up or update
 * them. FreeSystemItems releases the names and the nodes, but never the data they point to.
 */
#include "core/registry.h"

#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "core/strings.h"

namespace {

// The slot of a name is its position in this table; position 0 is not a valid name.
const char* const kPropertyNames[] = {"Zero position is not used",
                                      "ZYR_STATE_STATUS",
                                      "AERO_Aircraft_Props",
                                      "AERO_Env_Props",
                                      "GTE_CombProps",
                                      "HYD_Index",
                                      "HYD_Fluid",
                                      "PFROMRHO_TABLES",
                                      "THH_HHX",
                                      "THH_Fluid",
                                      "THH_RB_Props",
                                      "THH_Nodes",
                                      "THH_Flows",
                                      "THH_Discontinuity",
                                      "EM_MagnetProps",
                                      "ESG_Profiles",
                                      "PN_Gas_Props",
                                      "GM_Cnum",
                                      "GM_Mixtures",
                                      "GM_Diffusion_Data",
                                      "MA_Condensates",
                                      "CS_AirVelocity",
                                      "CS_GMV",
                                      "CS_IOVAR",
                                      "TH_Material",
                                      "TH_Air",
                                      "TH_AmbProps",
                                      "FI_Gas",
                                      "FI_Pdrop",
                                      "SUBSYSTEM",
                                      "ACTIVITY",
                                      "BINARYTREE",
                                      "INITIAL_STATE_REGISTER",
                                      "ENG_Fuel",
                                      "ENG_Gprops",
                                      "ENG_Globals",
                                      "ENG_Turb_Globals",
                                      "EXH_chemform",
                                      "TPF_flow",
                                      "TPF_humidair",
                                      "TPF_system",
                                      "TPF_sigma",
                                      "TPF_ELEM_data",
                                      "AC_moistair",
                                      "CFD1D_CfgMgr",
                                      "PLM_assembly",
                                      "M6DOF_assembly",
                                      "TR_OIL",
                                      "DRV_Vars",
                                      "DRV_Veh",
                                      "DRV_Veh2",
                                      "DRV_Env",
                                      "ACF_Nodes",
                                      "ACF_Flows",
                                      "Modular_Piping",
                                      "GAS_system",
                                      "XCD_Notches",
                                      nullptr};

// The table holds ZYR_PROPERTY_NAMES names, plus the unused slot 0 and the null terminator, so
// adding a name without raising that count fails to compile.
static_assert(sizeof(kPropertyNames) / sizeof(kPropertyNames[0]) == ZYR_PROPERTY_NAMES + 2);

}  // namespace

extern "C" {

// A linear search that returns the slot of an exact, case-sensitive match. A null or unknown name
// prints a message and calls ExitSimulation(1).
int ZyrGetPropertyIndex(const char* name)
{
    // The search starts at slot 1 and stops at the null terminator, so the text of slot 0 never
    // matches.
    if (name)
        for (int i = 1; kPropertyNames[i]; ++i)
            if (strcmp(name, kPropertyNames[i]) == 0) return i;
    FPrintMessage(stderr,
                  "ZyrGetPropertyIndex: Asked for an unknown property (%s)- probably mismatch in "
                  "library versions\n",
                  name ? name : "(null)");
    ExitSimulation(1);
}

const char* ZyrGetPropertyName(int index)
{
    // Any index outside 1..ZYR_PROPERTY_NAMES gives null, including 0 and the terminator's slot:
    // for example, ZYR_PROPERTY_NAMES + 1.
    return index >= 1 && index <= ZYR_PROPERTY_NAMES ? kPropertyNames[index] : nullptr;
}

// An item matches only when both its key and its name are equal, so one name under two keys makes
// two separate items. The walk starts at the head, where the newest items stand.
SystemItem* FindSystemItem(ZYRSystem* system, const char* name, int key)
{
    if (!system || !name) return nullptr;
    for (SystemItem* item = system->namedList; item; item = item->next)
        if (item->key == key && strcmp(item->name, name) == 0) return item;
    return nullptr;
}

SystemItem* SetSystemItem(ZYRSystem* system, const char* name, int key, void* data)
{
    if (!system || !name) return nullptr;
    // An existing item keeps its name and its place in the list; only its data pointer changes,
    // and the previous pointer is not freed.
    if (SystemItem* item = FindSystemItem(system, name, key)) {
        item->data = data;
        return item;
    }
    // calloc zeroes every field. The name is copied with strdup, so the caller's string need not
    // outlive the item, and the new node becomes the list's head.
    SystemItem* item = static_cast<SystemItem*>(calloc(1, sizeof(SystemItem)));
    if (!item) FatalAllocError("SetSystemItem");
    item->name = strdup(name);
    // The node is freed before the fatal error when copying the name fails.
    if (!item->name) {
        free(item);
        FatalAllocError("SetSystemItem");
    }
    item->key = key;
    item->data = data;
    item->next = system->namedList;
    system->namedList = item;
    return item;
}

void* GetSystemItem(ZYRSystem* system, const char* name, int key)
{
    SystemItem* item = FindSystemItem(system, name, key);
    return item ? item->data : nullptr;
}

// Returns 1 when no item matches and 0 after replacing the data. Unlike SetSystemItem, it never
// creates an item.
int ReplaceSystemItem(ZYRSystem* system, const char* name, int key, void* data)
{
    SystemItem* item = FindSystemItem(system, name, key);
    if (!item) return 1;
    item->data = data;
    return 0;
}

// Each node's name and the node itself are freed, but not the data. The list is left empty, so a
// later SetSystemItem starts a new one.
void FreeSystemItems(ZYRSystem* system)
{
    if (!system) return;
    SystemItem* item = system->namedList;
    while (item) {
        SystemItem* next = item->next;
        free(item->name);
        free(item);
        item = next;
    }
    system->namedList = nullptr;
}

}  // extern "C"
