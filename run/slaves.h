// Slave executables: a submodel computed by a separate program that the master starts and
// feeds through two pipes. At the start the slave announces its four counts (real parameters,
// integer parameters, inputs, outputs) and receives its parameters; at each exchange the master
// sends the inputs and its discontinuity variable and reads the outputs and the slave's
// discontinuity flag. Values travel as native int32 and double, in a fixed order, each transfer
// of exactly the requested number of bytes.
//
// The child gets exactly its two pipe ends, as descriptors 3 (reading) and 4 (writing); the
// master closes them after the start. The end of the run: ProcessSlaveAtEnd closes the master's
// writing end, the slave's SlaveReadInputs sees end-of-file at the start of a block and reports
// SLAVE_END_OF_RUN, and the slave then answers with status 1, its final outputs, its flag and
// the termination word 1.
#pragma once

extern "C" {

// The master's record of one slave: the descriptors as the child sees them (slaveRead,
// slaveWrite) and the master's own ends. The child's process id is kept by the runtime, not here.
typedef struct SlavePipes {
    int slaveRead;
    int masterWrite;
    int masterRead;
    int slaveWrite;
} SlavePipes;

enum { SLAVE_CHILD_READ_FD = 3, SLAVE_CHILD_WRITE_FD = 4, SLAVE_END_OF_RUN = -1 };

// Host hook kept in the system's named list under "Activate_Pipe_Reading_Thread" (key 0): it
// receives the reading end of a pipe carrying the slave's standard error (stream 2) or output
// (stream 1) and owns that descriptor from then on.
typedef void (*SlaveOutputReader)(int readFd, int stream);

// Master side. name and instance name the calling submodel in messages; every failure prints
// its message and stops the run with status 1.
void StartSlaveExecutable(const char* name, const int* instance, const char* slavePath, SlavePipes* pipes,
                          const int* nReal, const double* reals, const int* nInt, const int* ints, const int* nInputs,
                          const int* nOutputs, const char* base);
// StartSlaveExecutable under its older name, which slave-starting submodels still call.
void StartSlave(const char* name, const int* instance, const char* slavePath, SlavePipes* pipes, const int* nReal,
                const double* reals, const int* nInt, const int* ints, const int* nInputs, const int* nOutputs,
                const char* base);
// Writes the pipe-number file "ZYRfileind" in the run's input directory afresh (replacing one
// left by an earlier start or run, never writing through a link) and starts the program there,
// with its path as its only argument.
void StartSlaveExecutableByFile(const char* name, const int* instance, const char* path, SlavePipes* pipes,
                                const int* nReal, const double* reals, const int* nInt, const int* ints,
                                const int* nInputs, const int* nOutputs);
void WriteSlaveInputs(const char* name, const int* instance, SlavePipes* pipes, const int* nInputs,
                      const double* inputs, const int* discon);
void WriteSlaveStepInputs(const char* name, const int* instance, SlavePipes* pipes, const int* nInputs,
                          const double* inputs, const int* discon);
void ReadSlaveOutputs(const char* name, const int* instance, SlavePipes* pipes, const int* nOutputs, double* outputs);
void ReadSlaveStepOutputs(const char* name, const int* instance, SlavePipes* pipes, const int* nOutputs,
                          double* outputs);
void ExchangeSlaveData(const char* name, const int* instance, SlavePipes* pipes, const int* nInputs,
                       const double* inputs, const int* nOutputs, double* outputs, const int* discon);
void ProcessSlaveAtEnd(const char* name, const int* instance, SlavePipes* pipes, const int* nOutputs, double* outputs);
// Runs a program and waits for it; argv may be null (the path alone). search: look the program
// up in the executable search path.
void RunExecutable(const char* name, const int* instance, const char* path, char* const* argv, const int* search);
void RunExecutableInPath(const char* name, const int* instance, const char* path, char* const* argv);
void RunExecutableFile(const char* name, const int* instance, const char* path, char* const* argv);
// At-end actions: the kill of a started slave (reaped; a slave that sent its termination word
// gets a short grace first) and the removal of the pipe-number file.
void KillChildProcess(int status, int pid);
void RemovePipeNumberFile(int status, int unused);

// Slave side.
void ReadPipeNumberFile(int* fds);
void SlaveHandshake(int* fds, const int* nReal, double* reals, const int* nInt, int* ints, const int* nInputs,
                    const int* nOutputs);
void SlaveConnect(int* fds, const int* nReal, double* reals, const int* nInt, int* ints, const int* nInputs,
                  const int* nOutputs);
// *discon: the master's discontinuity variable, or SLAVE_END_OF_RUN when the master closed the
// pipe before a block.
void SlaveReadInputs(const int* fd, const int* nInputs, double* inputs, int* discon);
void SlaveNoteDiscontinuity(const int* flag);
void SlaveWriteOutputs(const int* fd, const int* nOutputs, const double* outputs);
void ReadPipeReals(const int* fd, const int* count, double* values);
void WritePipeReals(const int* fd, const int* count, const double* values);
void ReadPipeInts(const int* fd, const int* count, int* values);
void WritePipeInts(const int* fd, const int* count, const int* values);

}  // extern "C"
