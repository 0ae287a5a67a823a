// SLArchive: runs one configuration unattended.
int main() { return 0; }
