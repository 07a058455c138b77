/*
 * Forwards each call to the current system's run-services table. It gives a neutral value when
 * there is no current system, no table or no entry for the service.
 */
#include "core/run_services.h"

namespace {

const ZYRRunServices* Services(ZYRSystem** system)
{
    ZYRSystem* s = GetCurrentSystem();
    if (system) *system = s;
    return s ? s->runServices : nullptr;
}

}  // namespace

extern "C" {

int ZyrRunOutputOptions(void)
{
    ZYRSystem* s;
    const ZYRRunServices* r = Services(&s);
    // outputOptions takes the current system as its argument, which is why Services hands it back
    // through the out parameter.
    return r && r->outputOptions ? r->outputOptions(s) : 0;
}

double ZyrRunStartTime(void)
{
    const ZYRRunServices* r = Services(nullptr);
    return r && r->startTime ? r->startTime() : 0.0;
}

int ZyrRunSetMaxStep(const double* h)
{
    const ZYRRunServices* r = Services(nullptr);
    return r && r->setMaxStep ? r->setMaxStep(h) : 0;
}

void ZyrRunReportOf(ZYRRunReport* report)
{
    *report = ZYRRunReport{};
    ZYRSystem* s;
    const ZYRRunServices* r = Services(&s);
    if (r && r->report) r->report(s, report);
}

void ZyrRunSetErrorTestMode(const double* stateValue, unsigned int mode)
{
    const ZYRRunServices* r = Services(nullptr);
    if (r && r->setErrorTestMode) r->setErrorTestMode(stateValue, mode);
}

}  // extern "C"
