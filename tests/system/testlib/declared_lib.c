/* A small library for the declared-routine tests to bind. */
int declared_add(int a, int b) { return a + b; }

int declared_twice(int a) { return 2 * a; }

int declared_negate(int a) { return -a; }
