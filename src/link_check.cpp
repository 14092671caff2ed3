// The program of a library's link check (src/CMakeLists.txt): the library is linked whole
// with only the libraries it may use, so any call it makes upwards fails to link.
int main() { return 0; }
