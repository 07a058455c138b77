// The discontinuity protocol between submodels and integrators.
//
// Each evaluation runs in a mode: 0 free choice of branches, 1 branches locked silently, 2 branches
// locked and changes reported (any other value, such as the linear analysis' 5, behaves as 1).
// Submodels keep their branch in their own integer store, report a branch that no longer holds
// (FlagDiscon...) or schedule time events; the model evaluation merges each submodel's report into
// its evaluation flag with CheckSubmodelDisconFlag. Result states: 2 nothing, 3 a discontinuity to
// be located, 4 a discontinuity taken at the evaluation point, 5 perturbation marker of the linear
// analysis, 6 time event, 8 smooth time event (7 is accepted and ignored).
//
// Every operation except CheckSubmodelDisconFlag acts on the current system's record.
#pragma once

#include <cstdio>

#include "core/zyr_system.h"

extern "C" {

enum {
    DISCON_MODE_FREE = 0,
    DISCON_MODE_LOCKED = 1,
    DISCON_MODE_REPORTING = 2,
    DISCON_NONE = 2,
    DISCON_LOCATE = 3,
    DISCON_AT_POINT = 4,
    DISCON_PERTURBATION = 5,
    DISCON_TIME_EVENT = 6,
    DISCON_IGNORED = 7,
    DISCON_SMOOTH_TIME_EVENT = 8,
};

enum { DISCON_RING_SIZE = 20, DISCON_NAME_SIZE = 63 };

struct DisconState {
    int timeEventSearch;
    double earliestSampleTime;
    int mode;
    int resultState;
    int sharpPending;
    int smoothPending;
    int smoothAsSharp;
    int inputChange;
    int smoothEnabled;
    double sharpTime;
    double smoothTime;
    double nextEventTime;
    double stepStartTime;
    double evalTime;
    double messageTime;
    // ring of the last 20 discontinuity messages
    int messageKinds[DISCON_RING_SIZE];
    char messageNames[DISCON_RING_SIZE][DISCON_NAME_SIZE];
    int messageInstances[DISCON_RING_SIZE];
    int messageCount;
    double messageTimes[DISCON_RING_SIZE];  // chronological: position k is the k-th oldest
    int messageSlots[DISCON_RING_SIZE];     // chronological: the slot of the k-th oldest message
    int messagesSuppressed;
    int stepReductionRequested;
    int stepReductionCount;
    double lastRequestTime;
    int firstRequest;
};

struct DisconState* CreateDisconState(ZYRSystem* system);
void ResetDisconState(int status, void* record);
void FreeDisconState(ZYRSystem* system);
// The current system's record. Without a current system (before any instance exists, after
// ZYRFree) a detached record of start values: the services answer as at the start of a run, and
// what they set is dropped.
struct DisconState* CurrentDisconState(void);

void GetDisconFlagPointers(int** mode, int** state);
int GetDisconMode(void);
int GetDisconState(void);
void SetDisconModeAndState(const int* value);
void FlagDiscon(const int* changed);
void FlagDisconWithKind(const int* changed, const int* atPoint);
void FlagDisconLocal(int* state, const int* changed, const int* atPoint);
int LockedIntChoice(const int* fresh, int* stored);

void StartDisconStep(double t);
void SetEvalTime(double t);
double GetEvalTime(void);
double GetStepStartTime(void);
double GetNextEventTime(void);
void ScheduleTimeDiscon(const double* t);
void ScheduleSmoothTimeDiscon(const double* t);
void SetSmoothAsSharp(const int* value);
int GetSmoothAsSharp(void);
void DisableSmoothDiscon(void);
double GetTimeDiscon(void);
double GetTimeSmoothDiscon(void);
int IsSmoothEventInInterval(double a, double b);
double GetStepsToTimeEvent(double t, double h);

void StartTimeEventSearch(void);
void StopTimeEventSearch(void);
int IsTimeEventSearch(void);
// 1 when t is due now (first call, or the time-event search at t); else 0, noting t in reporting mode.
int RequestSampleTime(const double* t);
int IsTimeEventInInterval(double a, double b);
double GetTimeEventTime(void);

void SetInputChangeDiscon(void);
void ClearInputChangeDiscon(void);
int IsInputChangeDiscon(void);
void ScheduleInputChangeDiscon(void);
void CompareInputValues(const double* fresh, const double* previous, int n, int callNumber, int* changed);

void RequestStepReduction(void);
int TestStepReductionRequest(void);
int GetStepReductionCount(void);

void CheckSubmodelDisconFlag(ZYRSystem* system, int* evaluationFlag, int* submodelFlag, const int* startFlag,
                             const char* name, int instance, int* reductionSeen);

double DisconMin(const double* a, const double* b, int* branch);
double DisconMax(const double* a, const double* b, int* branch);
double DisconAbs(const double* x, int* branch);
double SmoothAbs(const double* x, const double* eps);

}  // extern "C"
