// Activity indexes: the time integral of the absolute value of a submodel quantity (typically a
// power), accumulated at each print evaluation and written into the submodel's output variable.
// One list per system, in the registry slot "ACTIVITY".
#pragma once

extern "C" {

typedef struct ActivityEntry {
    char* key;  // "<submodel>_<variable>_<instance>"
    char* submodel;
    int instance;
    char* category;
    char* variable;
    double activity;
    double previousValue;
    double previousTime;
    double* output;
} ActivityEntry;

typedef struct ActivityList {
    ActivityEntry* entries;
    int count;
    int capacity;
} ActivityList;

// First call (handle 0) registers the quantity and stores its handle; later calls accumulate.
// Both return the handle (1-based); a bad text or instance at registration stops the run.
int setactivity(int* handle, double* output, const double* value, const char* submodel, const int* instance,
                const char* category, const char* variable);
int setactivity_(int* handle, double* output, const double* value, const int* instance, const char* submodel,
                 const char* category, const char* variable, int submodelLength, int categoryLength,
                 int variableLength);
int GetActivityCount(void);
double GetActivity(const int* index);
void ResetActivities(void);
void PrintActivityIndexList(void);

}  // extern "C"
