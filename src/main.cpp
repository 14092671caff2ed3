// Program entry (the start-up sequence and the command loop are being written).
int main() { return 0; }
