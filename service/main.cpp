// SLService: the scheduler.
int main() { return 0; }
