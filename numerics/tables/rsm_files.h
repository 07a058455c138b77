// Readers of files that describe a whole model: response-surface files (a polynomial per
// response in a set of factors), Jacobian files (A, B, C, D of a linearised model and the state
// values at the operating point) and state-space files ("STATSP", one value per line).
// Everything they return is malloc'd and belongs to the caller.
#pragma once

extern "C" {

// Reads a response-surface file. *responses keeps the caller's value until the file's
// responses heading is read. Name lists are filled only where the caller passes a place
// (factor and response names with k and m entries; unused-input names and values with u + 1
// entries, the last NULL). Coefficient matrices: one entry per response, each an array of rows
// (k + 1 rows of k + 1 values for types 0 to 2, C(k + n, n) rows of one value for an order
// n >= 3). Returns 1 when at least one matrix was read, else 0 with everything freed.
int rsmread(const char* fileName, int* factors, int* responses, char*** factorNames, char*** responseNames,
            double**** matrices, char*** unusedNames, char*** unusedValues, int* type);
// Frees the m coefficient matrices of a surface of the given type and k factors, and the list.
void FreeRsmMatrices(const int* type, const int* factors, const int* responses, double*** matrices);

// Both: 1 when the matrices were read (states null when absent or incomplete), 0 on failure.
int zyrreadjac(const char* fileName, int* n, int* m, int* p, double** a, double** b, double** c, double** d,
               double** states);
int zyrreadssp(const char* fileName, int* n, int* m, int* p, double** a, double** b, double** c, double** d,
               double** states);

}  // extern "C"
