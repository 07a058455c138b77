#include "runtime/system_parts.h"

#include <cstdlib>

#include "linear_analysis/ala.h"
#include "numerics/expression_handles.h"
#include "runtime/discon_log.h"
#include "runtime/discontinuity.h"
#include "runtime/file_names.h"
#include "runtime/fixed_step.h"
#include "runtime/global_params.h"
#include "runtime/realtime.h"
#include "runtime/results_file.h"
#include "runtime/run_flags.h"
#include "runtime/run_statistics.h"
#include "runtime/sim_options.h"

// The kernel's sub-records, created in the order of the system record's constructor: options,
// file names, global parameters and run flags; then the discontinuity record, the real-time
// clock, the run statistics, the linear-analysis state and the discontinuity log. A record
// whose part is not built yet keeps a null pointer in the system record.

extern "C" {

int CreateSystemParts(ZYRSystem* s)
{
    s->options = zyr::runtime::NewSImOptions();
    s->masterOptions = zyr::runtime::NewSImOptions();
    s->fileNames = CreateFileNames();
    s->globalParams = CreateZYRGlobalParams();
    s->runFlags = zyr::runtime::NewZYRRunFlags();
    if (!s->options || !s->masterOptions || !s->fileNames || !s->runFlags) return 1;
    if (!CreateDisconState(s)) return 1;
    s->realTimeClock = zyr::runtime::NewRealTimeClock();
    s->statistics = CreateRunStatistics();
    if (!s->realTimeClock || !s->statistics) return 1;
    // Like the system constructor, the linear-analysis state is kept unchecked: a missing one
    // reads as an analysis that is switched off.
    s->alaState = ALA_Create();
    s->disconLog = CreateDiscLog();
    if (!s->disconLog) return 1;
    InstallResultsCallbacks(s);
    return 0;
}

void ResetSystemParts(ZYRSystem* s)
{
    ResetSImOptions(s->options);
    ResetSImOptions(s->masterOptions);
    ResetZYRRunFlags(s->runFlags);
    ResetRealTimeClock(0, s->realTimeClock);
}

void FreeSystemParts(ZYRSystem* s)
{
    FreeSImOptions(s->options);
    s->options = nullptr;
    FreeSImOptions(s->masterOptions);
    s->masterOptions = nullptr;
    FreeFileNames(s->fileNames);
    free(s->fileNames);
    s->fileNames = nullptr;
    FreeZYRGlobalParams(&s->globalParams);
    // The registered expressions are emptied at the end of each run; the table record itself
    // lives in the registry slot until the system goes.
    DeleteBinaryTreeList(s);
    FreeZYRRunFlags(s->runFlags);
    s->runFlags = nullptr;
    FreeRunStatistics(s->statistics);
    s->statistics = nullptr;
    FreeDisconState(s);
    FreeRealTimeClock(s->realTimeClock);
    s->realTimeClock = nullptr;
    FreeResultsStream(s->results);
    s->results = nullptr;
    FreeFixedStepState(s);
    ALA_Free(s->alaState);
    s->alaState = nullptr;
    // The discontinuity log is normally released when the performance log closes; a system
    // deleted without that still releases it here.
    if (s->disconLog) {
        free(s->disconLog->sorted);
        free(s->disconLog->entries);
        free(s->disconLog);
        s->disconLog = nullptr;
    }
}

}  // extern "C"
