// The accessor family over th_fluid: th_fluid_get_<field>(record) and
// th_fluid_set_<field>(record, value), generated from the field list of fluid_fields.h.
#pragma once

#include "properties/liquids/fluid_fields.h"
#include "properties/liquids/thh_types.h"

extern "C" {

#define THH_DECLARE_SCALAR(type, field)               \
    type th_fluid_get_##field(const th_fluid* fluid); \
    void th_fluid_set_##field(th_fluid* fluid, type value);
THH_FLUID_SCALAR_FIELDS(THH_DECLARE_SCALAR)
#undef THH_DECLARE_SCALAR

#define THH_DECLARE_ELEMENT(field, k)                         \
    double th_fluid_get_##field##_##k(const th_fluid* fluid); \
    void th_fluid_set_##field##_##k(th_fluid* fluid, double value);
#define THH_DECLARE_ARRAY(field, n, repeat) repeat(THH_DECLARE_ELEMENT, field)
THH_FLUID_ARRAY_FIELDS(THH_DECLARE_ARRAY)
#undef THH_DECLARE_ARRAY
#undef THH_DECLARE_ELEMENT

// A text setter takes the text itself, not a copy: the text must come from malloc, and the
// record owns it from then on (it frees the text it held before, and its texts at the end of
// the run). A null text clears the field.
#define THH_DECLARE_TEXT(field)                              \
    const char* th_fluid_get_##field(const th_fluid* fluid); \
    void th_fluid_set_##field(th_fluid* fluid, char* text);
THH_FLUID_TEXT_FIELDS(THH_DECLARE_TEXT)
#undef THH_DECLARE_TEXT

}  // extern "C"
