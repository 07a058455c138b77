/*
 * Defines the get/set pair for every field in the lists of fluid_fields.h, so these definitions
 * and the declarations in fluid_accessors.h come from the same lists. Scalar and element accessors
 * read and write the record directly. The text setter frees the text it held unless it is handed
 * that same pointer, then keeps the new one.
 */
#include "properties/liquids/fluid_accessors.h"

#include <cstdlib>

extern "C" {

// The type comes from the list, so a field whose struct type differs from its listed type converts
// silently on get and set.
#define THH_DEFINE_SCALAR(type, field)                                        \
    type th_fluid_get_##field(const th_fluid* fluid) { return fluid->field; } \
    void th_fluid_set_##field(th_fluid* fluid, type value) { fluid->field = value; }
// One pair per scalar, named after the field as it stands in the list.
THH_FLUID_SCALAR_FIELDS(THH_DEFINE_SCALAR)
#undef THH_DEFINE_SCALAR

#define THH_DEFINE_ELEMENT(field, k)                                                     \
    double th_fluid_get_##field##_##k(const th_fluid* fluid) { return fluid->field[k]; } \
    void th_fluid_set_##field##_##k(th_fluid* fluid, double value) { fluid->field[k] = value; }
#define THH_DEFINE_ARRAY(field, n, repeat)                                                      \
    static_assert(sizeof(th_fluid::field) / sizeof(double) == (n), "element count of " #field); \
    repeat(THH_DEFINE_ELEMENT, field)
THH_FLUID_ARRAY_FIELDS(THH_DEFINE_ARRAY)
#undef THH_DEFINE_ARRAY
#undef THH_DEFINE_ELEMENT

#define THH_DEFINE_TEXT(field)                                                       \
    const char* th_fluid_get_##field(const th_fluid* fluid) { return fluid->field; } \
    void th_fluid_set_##field(th_fluid* fluid, char* text)                           \
    {                                                                                \
        if (fluid->field != text) free(fluid->field);                                \
        fluid->field = text;                                                         \
    }
THH_FLUID_TEXT_FIELDS(THH_DEFINE_TEXT)
#undef THH_DEFINE_TEXT

}  // extern "C"
