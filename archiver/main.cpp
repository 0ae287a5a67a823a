// SLArchive: runs one configuration unattended.
#include "archiver/ArchiverEntry.h"

int main(int argc, char** argv) { return stowline::RunArchiver(argc, argv); }
