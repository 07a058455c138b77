// String-function objects: creation from a parameter text, evaluation and release.
#include "numerics/strfun/string_functions.h"
#include "numerics/strfun/string_functions_impl.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "numerics/expressions/expression_handles.h"
#include "numerics/interpolation/multiple_spline.h"
#include "numerics/interpolation/nd_spline.h"
#include "numerics/interpolation/nd_spline_impl.h"
#include "numerics/tables/response_surface.h"
#include "numerics/tables/rsm_files.h"
#include "numerics/tables/table_file_services.h"
#include "numerics/tables/table_readers.h"
#include "core/at_end.h"
#include "core/messages.h"
#include "core/strings.h"
#include "core/zyr_system.h"

namespace zyr::numerics {

namespace {
std::vector<ExpressStructure> g_table;
}  // namespace

std::vector<ExpressStructure>& ExpressTable() { return g_table; }

}  // namespace zyr::numerics

namespace {

std::vector<ExpressStructure>& Table() { return zyr::numerics::ExpressTable(); }

// Table kinds of the file classification.
enum { kT1D = 8, kXY = 9, k0D = 10, kT3D = 11, kRsm = 12, kMultiLines = 13, kUndetermined = -1, kNoFile = -2 };
constexpr int kMaxAxes = 8;

const ExpressStructure kFreeEntry = {-1, STRFUN_FREE, 0, 0, -1, 1, 0, nullptr, 0, 0};

// The entry of a handle, or null after the routine's invalid-index lines. A freed entry is
// refused the same way, so that nothing is evaluated through a released handle.
ExpressStructure* Checked(const char* routine, int handle)
{
    auto& table = Table();
    if (handle < 0 || handle >= static_cast<int>(table.size()) || table[handle].kind == STRFUN_FREE) {
        FPrintMessage(stderr, "Call to %s with an invalid index %d\n", routine, handle);
        FPrintMessage(stderr, "No expression structure or spline has been created with this index\n");
        return nullptr;
    }
    return &table[static_cast<size_t>(handle)];
}

int Allocate(int handle, int kind, int arguments, int outputs, int tableKind, int discontinuity, int* permutation,
             int tokenCount, bool interpreted)
{
    return zyr::numerics::AllocateStringFunction(handle, kind, arguments, outputs, tableKind, discontinuity,
                                                 permutation, tokenCount, interpreted);
}

// malloc'd arrays returned by the table readers, released on every path.
struct ReadArrays {
    int* ints1 = nullptr;
    int* ints2 = nullptr;
    double* reals[4] = {nullptr, nullptr, nullptr, nullptr};
    ~ReadArrays()
    {
        std::free(ints1);
        std::free(ints2);
        for (double* p : reals) std::free(p);
    }
};

void PleaseCheck(const char* file) { FPrintMessage(stderr, "\nPlease check data from file '%s'\n", file); }

// Maps the table's axis tokens onto the caller's tokens. Returns false (after a message where
// one is due) when the lists do not match; an empty permutation when the table names no tokens.
bool MatchTokens(const char* file, int axes, char** tokens, int tokenCount, std::vector<int>& permutation)
{
    char** tableTokens = nullptr;
    int count = 0;
    if (!rtabletokens(file, &tableTokens, &count)) return false;
    struct Release {
        char** list;
        int count;
        ~Release() { FreeStringList(list, count); }
    } release{tableTokens, count};
    if (!tableTokens || count <= 0) return true;
    for (int i = 0; i < axes; ++i)
        if (i >= count || !tableTokens[i] || !*tableTokens[i]) {
            FPrintMessage(stderr, "\nError in strinit(u): token %d is missing from table.\n", i + 1);
            return false;
        }
    if (!tokens) return false;
    std::string text;
    int d;
    if (tokenCount < axes) {
        text = "the second list is too small.\n";
    } else if ((d = FindDuplicateToken(tableTokens, axes)) >= 0) {
        text = std::string("The token '") + tableTokens[d] + "' appears twice in the list.\n";
    } else if ((d = FindDuplicateToken(tokens, tokenCount)) >= 0) {
        text = std::string("The token '") + tokens[d] + "' appears twice in the list.\n";
    } else {
        for (int i = 0; i < axes && text.empty(); ++i)
            if (FindStringInList(tableTokens[i], tokens, tokenCount) < 0)
                text = std::string("The token '") + tableTokens[i] + "' belongs to one list only.\n";
    }
    if (!text.empty()) {
        FPrintMessage(stderr, "\nError in strinit(u): %s", text.c_str());
        return false;
    }
    permutation.resize(static_cast<size_t>(axes));
    for (int i = 0; i < axes; ++i) permutation[i] = FindStringInList(tableTokens[i], tokens, tokenCount);
    return true;
}

struct AxisSettings {
    int codes[2 * kMaxAxes];
    int modes[2 * kMaxAxes];
    double values[2 * kMaxAxes];
    std::vector<char*> units;  // entry 0 the value's unit, entry i axis i's; borrowed strings
    bool haveUnits = false;
};

// The caller's settings and units in the table's axis order. Settings not passed stay at
// codes -1 and values 0. The caller's unit list has one entry per token plus the value's; axes
// beyond it get no unit instead of a read past the list's end.
void SettingsInTableOrder(int axes, int tokenCount, const std::vector<int>& permutation, const int* codes,
                          const int* modes, const double* values, char** units, AxisSettings& s)
{
    std::fill(std::begin(s.codes), std::end(s.codes), -1);
    std::fill(std::begin(s.modes), std::end(s.modes), -1);
    std::fill(std::begin(s.values), std::end(s.values), 0.0);
    const int n = std::min(axes, kMaxAxes);
    for (int i = 0; i < n; ++i) {
        const int from = permutation.empty() ? i : permutation[i];
        for (int e = 0; e < 2; ++e) {
            if (codes) s.codes[2 * i + e] = codes[2 * from + e];
            if (modes) s.modes[2 * i + e] = modes[2 * from + e];
            if (values) s.values[2 * i + e] = values[2 * from + e];
        }
    }
    s.haveUnits = units != nullptr;
    if (!units) return;
    s.units.assign(static_cast<size_t>(std::max(axes, tokenCount) + 1), nullptr);
    s.units[0] = units[0];
    if (permutation.empty()) {
        for (int i = 1; i <= tokenCount; ++i) s.units[i] = units[i];
    } else {
        for (int i = 0; i < axes; ++i) s.units[i + 1] = units[permutation[i] + 1];
    }
}

int BuildNdTable(char* file, int* arguments, int interpolation, const AxisSettings& s, int* discontinuity)
{
    int dimensions = *arguments;
    int* sizes = nullptr;
    double* axisValues = nullptr;
    double* values = nullptr;
    if (!rtablendu(file, &dimensions, &sizes, &axisValues, &values, s.haveUnits ? s.units.data() : nullptr)) return -1;
    ReadArrays read;
    read.ints1 = sizes;
    read.reals[0] = axisValues;
    read.reals[1] = values;
    double* axes[kMaxAxes];
    long offset = 0;
    for (int j = 0; j < dimensions && j < kMaxAxes; ++j) {
        axes[j] = axisValues + offset;
        offset += sizes[j];
    }
    int codes[2 * kMaxAxes], modes[2 * kMaxAxes];
    double boundary[2 * kMaxAxes];
    std::copy(std::begin(s.codes), std::end(s.codes), codes);
    std::copy(std::begin(s.modes), std::end(s.modes), modes);
    std::copy(std::begin(s.values), std::end(s.values), boundary);
    int handle = -1;
    switch (interpolation) {
    case 1: handle = csplinitnd(&dimensions, sizes, axes, values, codes, discontinuity); break;
    case 2: handle = lsplinitnd(&dimensions, sizes, axes, values, codes, discontinuity); break;
    case 3: handle = cubsplinitnd(&dimensions, sizes, axes, values, codes, boundary, modes, discontinuity); break;
    default: FPrintMessage(stderr, "\nAllowed values for interpolation type are %d,%d or %d.\n", 1, 2, 3); break;
    }
    if (handle < 0) {
        FPrintMessage(stderr, "\nError in strinit(u): unable to create spline.\n");
        PleaseCheck(file);
    }
    return handle;
}

// The (top, bottom) indicators of a multiple spline's level axis from the caller's (low end, high
// end) code pair of that axis, so that a T1D or T3D file answers as the same data written as an
// N-d file: the low-end code governs below the levels and the high-end one above them, and a 3 at
// either end makes the axis cyclic. The rule of handing the pair over in its order as (top, bottom)
// would give each end the other end's code; we hand each end its own. Under cubic interpolation the
// pair holds boundary conditions (1 natural, 2 given slope, 3 periodic, 4 constant curvature), and
// an N-d table extrapolates beyond either end whatever they are: handed over as indicators, 2 held
// the end level (w = x + 10 y at (0.5, 2): 10.5 for the 2D file's 20.5) and 4 was refused; the
// levels extrapolate there too, and a code outside 1 to 4 is still refused.
// Under linear interpolation code 4 extrapolates as 1 does, as on an N-d table's axis; the level
// and member indicators know 1 to 3 only, so it is handed over as 1.
int LinearCode(int interpolation, int code) { return interpolation == 2 && code == 4 ? 1 : code; }

void LevelIndicators(const int* pair, int interpolation, int* top, int* bottom)
{
    const bool cyclic = pair[0] == 3 || pair[1] == 3;
    const bool cubic = interpolation == 3;
    auto indicator = [&](int code) {
        return cyclic ? 3 : cubic && code >= 1 && code <= 4 ? 1 : LinearCode(interpolation, code);
    };
    *top = indicator(pair[1]);
    *bottom = indicator(pair[0]);
}

int BuildMultiSpline(char* file, int kind, int interpolation, const AxisSettings& s, int* discontinuity)
{
    (void)discontinuity;  // multiple splines receive the flag at every evaluation
    const int type = interpolation == 3 ? 1 : 0;
    // A 3 at either end of x makes the members cyclic, as it makes an N-d table's axis. The rule of
    // handing the x pair over as given would hold the members' ends at a 3 on the high end alone
    // (linear) or refuse it (cubic); we make both ends cyclic.
    int xCodes[2] = {LinearCode(interpolation, s.codes[0]), LinearCode(interpolation, s.codes[1])};
    if (xCodes[0] == 3 || xCodes[1] == 3) xCodes[0] = xCodes[1] = 3;
    const int left = interpolation == 3 ? s.modes[0] : xCodes[0];
    const int right = interpolation == 3 ? s.modes[1] : xCodes[1];
    // Axis 2 (y) serves the levels of every multiple spline; axis 3 (z) the levels of a T3D file's
    // parts (the rule of giving z the pair of y would leave axis 3's pair unread; we give it its own).
    int top = 0, bottom = 0, zTop = 0, zBottom = 0;
    LevelIndicators(&s.codes[2], interpolation, &top, &bottom);
    LevelIndicators(&s.codes[4], interpolation, &zTop, &zBottom);
    char* const* units = s.haveUnits ? s.units.data() : nullptr;
    ReadArrays read;
    int handle;
    if (kind == kT1D) {
        int slices = rtablet1du(file, &read.ints1, &read.reals[0], &read.reals[1], &read.reals[2], units);
        if (slices <= 0) return -1;
        handle = CreateMultiSplineSpace(&slices, read.ints1, read.reals[0], read.reals[1], read.reals[2], &top, &bottom,
                                        &xCodes[0], &s.values[0], &xCodes[1], &s.values[1], &left, &right, &type);
        if (handle < 0) FPrintMessage(stderr, "\nError in strinit(u): unable to create multi 1D spline.\n");
    } else {
        int parts = 0;
        int slices = rtablet3du(file, &parts, &read.ints1, &read.ints2, &read.reals[0], &read.reals[1], &read.reals[2],
                                &read.reals[3], units);
        if (slices <= 0) return -1;
        handle = zyr::numerics::CreateMultiSpline3dOfAxes(
            &parts, read.ints1, read.ints2, read.reals[0], read.reals[1], read.reals[2], read.reals[3], &top, &bottom,
            &zTop, &zBottom, &xCodes[0], &s.values[0], &xCodes[1], &s.values[1], &left, &right, &type);
        if (handle < 0) FPrintMessage(stderr, "\nError in strinit(u): unable to create 3D multi 1D spline.\n");
    }
    return handle;
}

int BuildResponseSurface(char* file, int* arguments, int discontinuity)
{
    int factors = 0, responses = 1, type = -1;
    double*** matrices = nullptr;
    if (!rsmread(file, &factors, &responses, nullptr, nullptr, &matrices, nullptr, nullptr, &type)) return -1;
    int handle = -1;
    if (*arguments > 0 && *arguments != factors) {
        FPrintMessage(stderr,
                      "\nError in strinit(u): table dimension does not correspond to input value (%d and %d).\n",
                      *arguments, factors);
    } else if (responses > 1) {
        FPrintMessage(stderr, "\nError in strinit(u): rsm table contains %d outputs. Only one output allowed.\n",
                      responses);
    } else {
        if (*arguments < 0) *arguments = factors;
        handle = CreateRsmSpace(&type, &factors, &responses, matrices, nullptr, nullptr);
        if (handle < 0) FPrintMessage(stderr, "\nError in strinit(u): unable to create response surface model.\n");
    }
    FreeRsmMatrices(&type, &factors, &responses, matrices);
    if (handle < 0) {
        PleaseCheck(file);
        return -1;
    }
    return Allocate(handle, STRFUN_RESPONSE_SURFACE, factors, responses, kRsm, discontinuity, nullptr, 0, false);
}

// Arguments of a table object in the table's axis order (at most 8 of them).
inline void AxisValues(const ExpressStructure& e, const double* arguments, double* axes)
{
    PermuteArguments(e.arguments, e.tokenCount, e.permutation, arguments, axes);
}

// The table axis (1-based) that a caller's variable number feeds. The caller counts its own
// tokens; handing its number on unchanged named another axis of a table that lists its axes in
// another order, and gave the derivative with respect to the wrong variable. 0 when the
// variable is one of the caller's tokens that no axis uses; numbers outside the caller's list
// go on unchanged so that the evaluator below refuses them.
inline int AxisOfVariable(const ExpressStructure& e, int variable)
{
    if (!e.permutation || variable < 1 || variable > e.callerArguments) return variable;
    for (int i = 0; i < e.tokenCount; ++i)
        if (e.permutation[i] == variable - 1) return i + 1;
    return 0;
}

const int kAllResponses = -1;
}  // namespace

extern "C" {

int AllocateExpressStructure(int handle, int kind, int arguments, int outputs, int tableKind, int discontinuity,
                             int* permutation, int tokenCount)
{
    return zyr::numerics::AllocateStringFunction(handle, kind, arguments, outputs, tableKind, discontinuity,
                                                 permutation, tokenCount, false);
}

}  // extern "C"

int zyr::numerics::AllocateStringFunction(int handle, int kind, int arguments, int outputs, int tableKind,
                                          int discontinuity, int* permutation, int tokenCount, bool isInterpreted)
{
    auto& table = Table();
    size_t slot = table.size();
    for (size_t k = 0; k < table.size(); ++k)
        if (table[k].kind == STRFUN_FREE) {
            slot = k;
            break;
        }
    try {
        if (slot == table.size()) table.push_back(kFreeEntry);
    } catch (const std::bad_alloc&) {
        FatalAllocError("AllocateExpressStructure");
    }
    // Every system that makes an entry holds the table's release: freed with the first system's
    // end, the table would lose the entries of another instance still running (a crash there).
    static SharedAtEnd release{FreeExpressStructures, 0};
    InstallSharedAtEnd(&release);
    table[slot] = ExpressStructure{.handle = handle,
                                   .kind = kind,
                                   .arguments = arguments,
                                   .outputs = outputs,
                                   .tableKind = tableKind,
                                   .discontinuity = discontinuity,
                                   .tokenCount = tokenCount,
                                   .permutation = permutation,
                                   .interpreted = isInterpreted ? 1 : 0,
                                   .callerArguments = arguments};
    return static_cast<int>(slot);
}

extern "C" {

void FreeExpressStructures(int, int)
{
    auto& table = Table();
    for (ExpressStructure& e : table) std::free(e.permutation);
    table.clear();
    table.shrink_to_fit();
}

int FindDuplicateToken(char** tokens, int count)
{
    if (!tokens || count < 2) return -1;
    for (int i = 0; i < count - 1; ++i)
        if (tokens[i] && FindStringInList(tokens[i], tokens + i + 1, count - i - 1) >= 0) return i;
    return -1;
}

void PermuteArguments(int arguments, int tokenCount, const int* permutation, const double* values, double* axisValues)
{
    if (permutation) {
        for (int i = 0; i < tokenCount; ++i) axisValues[i] = values[permutation[i]];
    } else {
        for (int i = 0; i < arguments; ++i) axisValues[i] = values[i];
    }
}

int strinitu(char* string, int* arguments, char** tokens, int* tokenCount, int* interpolation, int* codes,
             int* extrapolationModes, double* boundaryValues, int* discontinuity, char** units)
{
    const int count = tokenCount ? *tokenCount : 0;
    int index = expinitquiet(GetCurrentSystem(), string, count, tokens, 1);
    if (index != -1) {
        if (index < 0) return -1;
        if (count > STRFUN_MAX_ARGUMENTS) {
            FPrintMessage(stderr,
                          "\nError in strinit(u): the number of variables in the expression is limited to %d.\n",
                          STRFUN_MAX_ARGUMENTS);
            // Released with the refusal: no object would ever free it, and it would stay registered.
            expfree(&index);
            return -1;
        }
        if (*discontinuity == 0) {
            int off = 0;
            exphandledisc(&index, &off);
        }
        return Allocate(index, STRFUN_EXPRESSION, count, 1, -1, *discontinuity, nullptr, 0, false);
    }

    int kind = rtablefiletype(string);
    if (kind == kUndetermined && *arguments > 0 && *arguments <= kMaxAxes) kind = TableKindOfDimension(arguments);
    switch (kind) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case kT1D:
    case kT3D: {
        const int axes = TableKindDimension(&kind);
        if (*arguments == -1) {
            if (count < axes) {
                FPrintMessage(stderr,
                              "\nError in strinit(u): table dimension (%d) does not correspond to number of tokens "
                              "(%d).\n",
                              axes, count);
                return -1;
            }
            *arguments = axes;
        } else if (*arguments >= 0 && *arguments != axes) {
            FPrintMessage(stderr,
                          "\nError in strinit(u): table dimension (%d) does not correspond to input value (dim=%d).\n",
                          axes, *arguments);
            return -1;
        }
        if (*discontinuity != 0 && *discontinuity != 1) {
            FPrintMessage(stderr, "\nError in strinit(u): discontinuity flag must be in range [0,1].\n");
            return -1;
        }
        std::vector<int> permutation;
        if (!MatchTokens(string, axes, tokens, count, permutation)) return -1;
        AxisSettings settings;
        SettingsInTableOrder(axes, count, permutation, codes, extrapolationModes, boundaryValues, units, settings);
        const int handle = kind <= 7 ? BuildNdTable(string, arguments, *interpolation, settings, discontinuity)
                                     : BuildMultiSpline(string, kind, *interpolation, settings, discontinuity);
        if (handle < 0) return -1;
        int* owned = nullptr;
        if (!permutation.empty()) {
            owned = static_cast<int*>(std::malloc(permutation.size() * sizeof(int)));
            if (!owned) FatalAllocError("strinitu");
            std::copy(permutation.begin(), permutation.end(), owned);
        }
        const int object = Allocate(handle, STRFUN_TABLE, axes, 1, kind, *discontinuity, owned,
                                    static_cast<int>(permutation.size()), false);
        // The permutation indexes the caller's whole token list, tokens that no axis uses
        // included: the variadic evaluators take one value per token, so that they neither
        // leave an axis unset nor take a value's pointer for the output's.
        if (owned) Table()[static_cast<size_t>(object)].callerArguments = count;
        return object;
    }
    case kRsm: return BuildResponseSurface(string, arguments, *discontinuity);
    case kXY: FPrintMessage(stderr, "\nError in strinit(u): XY table format not handled yet.\n"); return -1;
    case kUndetermined:
        FPrintMessage(stderr, "\nError in strinit(u): unable to determine table format.\n");
        FPrintMessage(stderr, "The file is '%s'.\n", string);
        return -1;
    case kNoFile: {
        FPrintMessage(stderr, "\nError in strinit(u): unable to open file '%s'.\n", string);
        int shown = expinit(string, count, tokens);  // prints why the text is no expression
        if (shown >= 0) expfree(&shown);
        FPrintMessage(stderr,
                      "\nError in strinit(u): unable to interpret the string '%s' as an expression or a filename.\n",
                      string);
        return -1;
    }
    default: return -1;  // 0D and MULTILINES tables cannot be evaluated as functions
    }
}

int strinit(char* string, int* arguments, char** tokens, int* tokenCount, int* interpolation, int* codes,
            int* extrapolationModes, double* boundaryValues, int* discontinuity)
{
    return strinitu(string, arguments, tokens, tokenCount, interpolation, codes, extrapolationModes, boundaryValues,
                    discontinuity, nullptr);
}

int streval(int* handle, double* arguments, double* values)
{
    // the path of every model evaluation: one bounds check, one dispatch, no allocation
    const int h = *handle;
    auto& table = Table();
    if (static_cast<unsigned>(h) >= table.size()) {
        Checked("streval", h);
        return 0;
    }
    ExpressStructure& e = table[static_cast<size_t>(h)];
    switch (e.kind) {
    case STRFUN_TABLE: {
        if (e.interpreted) {
            values[0] = zyr::numerics::InterpretedValue(e, arguments[0], e.arguments > 1 ? arguments[1] : 0.0);
            return 1;
        }
        // without a token permutation the arguments are already in axis order
        double axes[kMaxAxes];
        const double* a = arguments;
        if (e.permutation) {
            AxisValues(e, arguments, axes);
            a = axes;
        }
        switch (e.tableKind) {
        case kT1D: values[0] = getmspl_(&e.handle, &a[0], &a[1], &e.discontinuity); return 1;
        case kT3D: values[0] = getm3dspl_(&e.handle, &a[0], &a[1], &a[2], &e.discontinuity); return 1;
        default: return zyr::numerics::NdSplineValue(e.handle, a, values);
        }
    }
    case STRFUN_EXPRESSION: return expeval(&e.handle, arguments, values);
    case STRFUN_FREE: Checked("streval", h); return 0;
    default: return rsmeval(&e.handle, &kAllResponses, arguments, values);
    }
}

int strevald(int* handle, int* variable, double* arguments, double* derivative)
{
    ExpressStructure* e = Checked("strevald", *handle);
    if (!e) return 0;
    switch (e->kind) {
    case STRFUN_EXPRESSION: return expevald(&e->handle, variable, arguments, derivative);
    case STRFUN_TABLE: {
        double axes[kMaxAxes] = {};
        if (e->interpreted) {
            return zyr::numerics::InterpretedDerivative(*e, *variable, arguments[0],
                                                        e->arguments > 1 ? arguments[1] : 0.0, derivative);
        }
        int k = AxisOfVariable(*e, *variable);
        if (k == 0) {  // the table does not depend on this variable
            *derivative = 0.0;
            return 1;
        }
        AxisValues(*e, arguments, axes);
        if (e->tableKind == kT1D) {
            if (k == 1)
                *derivative = getmspdx_(&e->handle, &axes[0], &axes[1], &e->discontinuity);
            else if (k == 2)
                *derivative = getmspdy_(&e->handle, &axes[0], &axes[1], &e->discontinuity);
            else {
                *derivative = 0.0;
                return 0;
            }
            return 1;
        }
        if (e->tableKind == kT3D) {
            if (k == 1)
                *derivative = getm3dspdx_(&e->handle, &axes[0], &axes[1], &axes[2], &e->discontinuity);
            else if (k == 2)
                *derivative = getm3dspdy_(&e->handle, &axes[0], &axes[1], &axes[2], &e->discontinuity);
            else if (k == 3)
                *derivative = getmspdz_(&e->handle, &axes[0], &axes[1], &axes[2], &e->discontinuity);
            else {
                *derivative = 0.0;
                return 0;
            }
            return 1;
        }
        return splevald(&e->handle, &k, axes, derivative);
    }
    default: return rsmevald(&e->handle, &kAllResponses, variable, arguments, derivative);
    }
}

int strevald2(int* handle, int* variables, double* arguments, double* derivative)
{
    ExpressStructure* e = Checked("strevald2", *handle);
    if (!e) return 0;
    switch (e->kind) {
    case STRFUN_EXPRESSION: return expevald2(&e->handle, variables, arguments, derivative);
    case STRFUN_TABLE: {
        if (e->tableKind == kT1D || e->tableKind == kT3D || e->interpreted) {
            FPrintMessage(stderr, e->tableKind == kT3D ? "Second derivative not implemented for T3D table.\n"
                                                       : "Second derivative not implemented for T1D table.\n");
            *derivative = 0.0;
            return 0;
        }
        int pair[2] = {AxisOfVariable(*e, variables[0]), AxisOfVariable(*e, variables[1])};
        if (pair[0] == 0 || pair[1] == 0) {  // the table does not depend on one of the variables
            *derivative = 0.0;
            return 1;
        }
        double axes[kMaxAxes];
        AxisValues(*e, arguments, axes);
        return splevald2(&e->handle, pair, axes, derivative);
    }
    default: return rsmevald2(&e->handle, &kAllResponses, variables, arguments, derivative);
    }
}

int strevalv(int* handle, ...)
{
    ExpressStructure* e = Checked("strevalv", *handle);
    if (!e) return 0;
    // The arguments and results pass through arrays of 512 on the stack: an object of more
    // would write beyond them, so it is refused.
    if (e->callerArguments > STRFUN_MAX_ARGUMENTS || e->outputs > STRFUN_MAX_ARGUMENTS) {
        FPrintMessage(stderr, "Call to strevalv with more than %d arguments or outputs.\n", STRFUN_MAX_ARGUMENTS);
        return 0;
    }
    double in[STRFUN_MAX_ARGUMENTS], out[STRFUN_MAX_ARGUMENTS];
    double* targets[STRFUN_MAX_ARGUMENTS];
    va_list args;
    va_start(args, handle);
    for (int i = 0; i < e->callerArguments; ++i) in[i] = *va_arg(args, double*);
    for (int i = 0; i < e->outputs; ++i) targets[i] = va_arg(args, double*);
    va_end(args);
    const int outputs = e->outputs;
    const int status = streval(handle, in, out);
    for (int i = 0; i < outputs; ++i) *targets[i] = out[i];
    return status;
}

int strevalvd(int* handle, int* variable, ...)
{
    ExpressStructure* e = Checked("strevalvd", *handle);
    if (!e) return 0;
    // As in strevalv: more than 512 arguments or results would overrun the arrays below.
    if (e->callerArguments > STRFUN_MAX_ARGUMENTS || e->outputs > STRFUN_MAX_ARGUMENTS) {
        FPrintMessage(stderr, "Call to strevalvd with more than %d arguments or outputs.\n", STRFUN_MAX_ARGUMENTS);
        return 0;
    }
    double in[STRFUN_MAX_ARGUMENTS], out[STRFUN_MAX_ARGUMENTS];
    double* targets[STRFUN_MAX_ARGUMENTS];
    va_list args;
    va_start(args, variable);
    for (int i = 0; i < e->callerArguments; ++i) in[i] = *va_arg(args, double*);
    for (int i = 0; i < e->outputs; ++i) targets[i] = va_arg(args, double*);
    va_end(args);
    const int outputs = e->outputs;
    const int status = strevald(handle, variable, in, out);
    for (int i = 0; i < outputs; ++i) *targets[i] = out[i];
    return status;
}

int zyrstrtype(int* handle)
{
    auto& table = Table();
    if (*handle < 0 || *handle >= static_cast<int>(table.size())) {
        FPrintMessage(stderr, "Call to zyrstrtype with an invalid index %d\n", *handle);
        FPrintMessage(stderr, "No expression structure or spline has been created with this index\n");
        return -2;
    }
    return table[static_cast<size_t>(*handle)].kind;
}

int zyrstrfree(int* handle)
{
    auto& table = Table();
    if (*handle < 0 || *handle >= static_cast<int>(table.size())) {
        FPrintMessage(stderr, "Call to zyrstrfree with an invalid index %d\n", *handle);
        FPrintMessage(stderr, "No expression structure or spline has been created with this index.\n");
        return 0;
    }
    ExpressStructure& e = table[static_cast<size_t>(*handle)];
    switch (e.kind) {
    case STRFUN_EXPRESSION: expfree(&e.handle); break;
    case STRFUN_TABLE:
        if (e.interpreted) {
            zyr::numerics::InterpretedFree(e);
        } else if (e.tableKind == kT1D) {
            msplfree_(&e.handle);
        } else if (e.tableKind == kT3D) {
            m3dsplfree_(&e.handle);
        } else if (e.tableKind >= 0 && e.tableKind <= 7) {
            splfree(&e.handle);
        } else {
            FPrintMessage(stderr, "\nzyrstrfree: table format not handled yet.\n");
            return 0;
        }
        break;
    case STRFUN_RESPONSE_SURFACE: rsmfree(&e.handle); break;
    default: FPrintMessage(stderr, "Call to zyrstrfree with undefined structure (index=%d).\n", *handle); return 0;
    }
    std::free(e.permutation);
    e = kFreeEntry;
    return 1;
}

int strclassify(char* string, char** tokens, int* tokenCount)
{
    if (expinitquiet(GetCurrentSystem(), string, tokenCount ? *tokenCount : 0, tokens, 1) != -1) return 0;
    return rtablefiletype(string) == kNoFile ? -1 : 1;
}

const ExpressStructure* GetExpressStructure(int handle)
{
    auto& table = Table();
    if (handle < 0 || handle >= static_cast<int>(table.size())) return nullptr;
    return &table[static_cast<size_t>(handle)];
}

int GetExpressStructureCount(void) { return static_cast<int>(Table().size()); }

}  // extern "C"
