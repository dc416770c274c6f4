/*
 * Program entry point that passes the arguments to ProgramMain and returns its result.
 */
#include "app/main/program_main.h"

int main(int argc, char** argv) { return quillane::ProgramMain(argc, argv); }
